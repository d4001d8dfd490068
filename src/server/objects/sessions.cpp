#include "server/objects/sessions.h"

#include "server/procedures/fee_rules.h"

#include <deque>

namespace server {
namespace {

const char *kept(const QString &sql)
{
    static std::deque<QByteArray> store;
    store.push_back(sql.toUtf8());
    return store.back().constData();
}

} // namespace

const adapters::table_def login_to = {
    .name = "login_to",
    .key = {"login_to_id"},
    .identity = true,
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::inline_,
    .columns = {
        {"login_to_id", adapters::type::I, false},
        {"gep_nev", adapters::type::V(64)},
        {"verzio", adapters::type::V(10)},
        {"alk_kod", adapters::type::I},
        {"alk_jog", adapters::type::I},
        {"datum", adapters::type::T},
        {"aktiv", adapters::type::L},
        {"logout_datum", adapters::type::T},
    },
};

// The users who write the release notes and mark a release as a mandatory
// update. The mandatory flag stops every workstation that runs an older
// version, so the list is kept on the server, not in a workstation's file.
// Empty after --init-db; the administrator fills it.
const adapters::table_def release_note_editor = {
    .name = "release_note_editor",
    .key = {"user_id"},
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::inline_,
    .columns = {
        {"user_id", adapters::type::I},
    },
};

schema_group sessions_group()
{
    return {
        "sessions",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {&login_to, &release_note_editor};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            static const std::vector<server_object> objects = {
                // The logout looks for the open session of its workstation and
                // user; the versions screen deletes by age.
                {server_object::kind::index, "login_to_open_session",
                 {.both = "CREATE INDEX IF NOT EXISTS login_to_open_session ON login_to (gep_nev, alk_kod, aktiv)"}},
                {server_object::kind::index, "login_to_datum",
                 {.both = "CREATE INDEX IF NOT EXISTS login_to_datum ON login_to (datum)"}},
                {server_object::kind::view, "logins",
                 {.both = "CREATE VIEW logins AS SELECT l.gep_nev, l.verzio, u.name, l.datum, l.aktiv "
                          "FROM login_to l LEFT JOIN [user] u ON u.user_id = l.alk_kod"}},
                {server_object::kind::step, "get_courier_cost_delivery_options_by_values",
                 {.postgres = kept(pickup_function_postgres_sql())}},
            };
            return objects;
        },
    };
}

} // namespace server
