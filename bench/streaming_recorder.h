#pragma once

// The recorder of bare_replay.h with the program's streaming reads
// (query_into: rows straight into a cursor's columns) passed on as such, so
// that the figure beside the bare replay is the program's own path and not
// the result-set fallback of the base connection.
#include "bare_replay.h"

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

} // namespace bare
