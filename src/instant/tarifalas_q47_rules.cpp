/*
 * Keeps the price cursor's life between open and close, apart from any widget. The cursor belongs
 * to the session and is looked up by name at each use, so its absence shows as a null that the
 * methods here test for.
 */
#include "instant/tarifalas_q47_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace instant {

namespace {

const QString price_cursor = QStringLiteral("cq47_transportation_type");
const QString key_column = QStringLiteral("q47_transportation_type_id");

} // namespace

tarifalas_q47_rules::tarifalas_q47_rules(services::catables &ca) : ca_(ca) {}

bool tarifalas_q47_rules::access_allowed()
{
    if (services::globals().alk_jog >= 3)
        return true;
    platform::current_messages().box(platform::messages::icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultságod!"));
    return false;
}

void tarifalas_q47_rules::open()
{
    ca_.open_q47_transportation_type();
    if (core::Cursor *c = prices())
        c->go_top();
}

core::Cursor *tarifalas_q47_rules::prices() const
{
    return ca_.session().find(price_cursor);
}

std::vector<QString> tarifalas_q47_rules::shown_columns() const
{
    std::vector<QString> out;
    // Without an open cursor the list stays empty. The key is matched in any letter case and left
    // out.
    if (const core::Cursor *c = prices())
        for (int i = 0; i < c->schema().size(); ++i)
            if (c->schema().at(i).name.compare(key_column, Qt::CaseInsensitive) != 0)
                out.push_back(c->schema().at(i).name);
    return out;
}

bool tarifalas_q47_rules::close()
{
    core::Cursor *c = prices();
    // The order matters: the update runs only for an open cursor with pending changes, and a
    // failed one returns before the close that would end the cursor.
    if (c && c->has_pending() && !ca_.table_update(price_cursor))
        return false;
    ca_.close_q47_transportation_type();
    return true;
}

} // namespace instant
