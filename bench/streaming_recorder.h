#pragma once

// The recorder of bare_replay.h, passing a list's rows on the way the program's
// own connections do: straight into the cursor (query_into) rather than through
// a whole result set first, so that the figure is the program's and not the
// recorder's.
#include "bare_replay.h"
#include "db/sqlite_connection.h"

namespace bare {

class streaming_recorder : public recording_connection {
public:
    explicit streaming_recorder(db::Connection &inner) : recording_connection(inner), inner_(inner) {}

    void query_into(const QString &sql, const std::vector<core::Value> &params, core::cell_sink &into) override
    {
        if (recording)
            recorded.push_back({sql, params});
        inner_.query_into(sql, params, into);
    }

private:
    db::Connection &inner_;
};

// The bare handle with the page cache the program's connections have, so that
// both read the same pages from memory.
inline void same_page_cache(sqlite_replay &replay)
{
    replay.run({statement{QStringLiteral("PRAGMA cache_size=-%1").arg(db::sqlite_connection::page_cache_kib), {}}});
}

} // namespace bare
