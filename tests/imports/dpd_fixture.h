/*
 * Sets up what the DPD tests share: a seeded database with a fixed clock, a loopback web service
 * with prepared answers, and helpers that turn boxes and cursor rows into lists to compare. A test
 * stages parcels through dpd_db, runs the import rules on its facade, then reads the columns back
 * by SQL. The clock, folder, business line and login sit in the process-wide services::globals(),
 * so two dpd_db objects alive at once would overwrite each other's values.
 */
#pragma once

#include "dpd_rows.h"
#include "imports/dpd_feladasok_rules.h"
#include "platform/installation_key.h"
#include "services/test_shipment_fixture.h"
#include "support/http_fixture.h"
#include "support/scripted_messages.h"

#include <QStringList>

namespace dpd_test {

using shipment_test::columns;

// The answers of DPD's service.
inline const QByteArray ok_answer = R"({"status":"ok", "errlog":"", "pl_number":["16807012345678"]})";
inline const QByteArray refused_answer = R"({"status":"err", "errlog":"Hibás irányítószám"})";

// A database with the DPD accounts of both business lines (passwords sealed
// under the working folder's key), a user of level 4 on the non-zub line, and
// the clock at 2024.05.17 10:15:42.
struct dpd_db : shipment_test::facade {
    // Blanks, "+" and "&" change in a form's encoding; the account keeps its blanks.
    static inline const QString password = QStringLiteral("Tit0k+ jel&szó");
    // Stays 0 until the constructor has inserted the user row; login() copies it, so the insert
    // must come before login(4).
    int user = 0;

    dpd_db()
    {
        auto &g = services::globals();
        g.clock = [] { return core::wall_clock(QDate(2024, 5, 17), QTime(10, 15, 42)); };
        g.home = home.path();
        g.zub = false;
        const auto key = platform::installation_key::open_or_create(home.path());
        // The stored name and password carry outer blanks, while `password` is the text without
        // them, so a comparison shows which form was sent.
        account(false, QStringLiteral("  dpduser "), key.seal(QStringLiteral(" ") + password + QStringLiteral(" ")));
        account(true, QStringLiteral("zubuser"), key.seal(QStringLiteral("masik")));
        user = insert("[user]", {{"login_id", Value("dpdes")}, {"name", Value("DPD Dóra")}, {"access_level", Value(4)},
                                 {"password_hash", Value("$argon2id$x")}},
                      "user_id");
        login(4);
    }
    ~dpd_db()
    {
        // The globals outlive the fixture. Resetting the clock here also drops a clock that a test
        // put in place of the fixed one.
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.clear_login();
    }

    // The business line's settings row (the seed may have made it) with its account.
    void account(bool zub, const QString &username, const QString &sealed)
    {
        // Update first, insert only when no row matched: this keeps one settings row per business
        // line whether or not the seed made it.
        const long long n = conn().execute(QStringLiteral("UPDATE global_settings SET dpd_username = ?, dpd_password = ? WHERE zub = ?"),
                                           {Value(username), Value(sealed), Value(zub ? 1 : 0)})
                                .rows_affected;
        if (n == 0)
            insert("global_settings", {{"zub", Value(zub ? 1 : 0)}, {"dpd_username", Value(username)}, {"dpd_password", Value(sealed)}},
                   "id");
    }

    // Can be called again within a test to change the level; the user stays the same.
    void login(int level)
    {
        services::globals().alk_kod = user;
        services::globals().alk_jog = level;
    }

    // A staged parcel: the delivery row with the changes; its id.
    int parcel(const QStringList &changes = {})
    {
        columns values;
        // Owns the column names whose pointers go into `values`, so it must live until the insert
        // below has run.
        std::vector<QByteArray> names;
        // With {"city=Győr", "cod_value=0"} the default Budapest is replaced, and cod_value, which
        // the default row lacks, is appended. typed() then converts each text by the column's
        // declared kind.
        const auto row = changed(delivery_row(), changes);
        names.reserve(row.size());
        for (const auto &[column, text] : row) {
            names.push_back(column.toLatin1());
            values.emplace_back(names.back().constData(), typed(column, text));
        }
        return insert("dpd_parcel", values, "id");
    }

    Value column(int id, const char *name)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; the id is
        // bound.
        return scalar(QStringLiteral("SELECT %1 FROM dpd_parcel WHERE id = ?").arg(QString::fromLatin1(name)), {Value(id)});
    }
    void set(int id, const char *name, const Value &v)
    {
        // Writes past the rules, to build a state they would not produce themselves. After
        // refuse_updates() this fails too.
        conn().execute(QStringLiteral("UPDATE dpd_parcel SET %1 = ? WHERE id = ?").arg(QString::fromLatin1(name)), {v, Value(id)});
    }

    // The server's local day, as the archive counts it.
    QDate server_today()
    {
        // Asks the database rather than the globals' clock, which stands at a fixed day. Both
        // queries give yyyy-MM-dd text, which Qt::ISODate reads.
        const QString sql = db.backend() == db::backend::postgres ? QStringLiteral("SELECT CAST(CAST(server_local_now() AS DATE) AS VARCHAR)")
                                                                  : QStringLiteral("SELECT date('now', 'localtime')");
        return QDate::fromString(scalar(sql).to_text().left(10), Qt::ISODate);
    }

    // Every update of dpd_parcel refused by the server from now on.
    void refuse_updates()
    {
        // Row triggers fire for each row about to change, so inserts still pass and an update that
        // matches no row succeeds. PostgreSQL needs a separate function for the trigger to call,
        // SQLite takes the body inline; both raise the same text.
        if (db.backend() == db::backend::postgres) {
            conn().execute_script(QStringLiteral(
                "CREATE FUNCTION dpd_parcel_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "RAISE EXCEPTION 'a tábla zárolva'; END $$;\n"
                "CREATE TRIGGER dpd_parcel_refuse BEFORE UPDATE ON dpd_parcel FOR EACH ROW EXECUTE FUNCTION dpd_parcel_refuse()"));
        } else {
            conn().execute_script(QStringLiteral("CREATE TRIGGER dpd_parcel_refuse BEFORE UPDATE ON dpd_parcel "
                                                 "BEGIN SELECT RAISE(ABORT, 'a tábla zárolva'); END"));
        }
    }
};

// A loopback HTTPS service that plays DPD's web-label import.
struct dpd_service_fixture {
    test::http_fixture server{test::http_fixture::scheme::https};

    explicit dpd_service_fixture(const QByteArray &body = ok_answer) { answer(body); }

    void answer(const QByteArray &body, qsizetype split_at = -1)
    {
        test::http_fixture::answer a;
        a.content_type = "application/json";
        a.body = body;
        a.split_at = split_at;
        server.serve(QString::fromLatin1(imports::dpd_service::path), a);
    }
    void answer(const test::http_fixture::answer &a) { server.serve(QString::fromLatin1(imports::dpd_service::path), a); }
    // One JSON answer per body, handed over in the given order, for tests that send several posts
    // and expect different results.
    void answers_in_turn(const std::vector<QByteArray> &bodies)
    {
        std::vector<test::http_fixture::answer> all;
        for (const QByteArray &b : bodies) {
            test::http_fixture::answer a;
            a.content_type = "application/json";
            a.body = b;
            all.push_back(a);
        }
        server.serve_in_turn(QString::fromLatin1(imports::dpd_service::path), all);
    }

    // Gives the client the CA file as well as the host, so that it can verify the certificate of
    // the loopback server.
    imports::dpd_service service() const { return {server.host(), server.ca_file()}; }

    std::vector<test::http_fixture::request> posts() const { return server.requests(); }
    // The value of one field of the n-th post.
    QString field(size_t post, const QString &name) const
    {
        // Posts count from 0, and at() throws when the n-th post was not received. The first field
        // of that name wins; "-" means that the field is absent, which an empty value does not.
        for (const auto &[n, v] : posts().at(post).form())
            if (n == name)
                return v;
        return QStringLiteral("-");
    }
    QStringList order_numbers() const
    {
        // Flattens the posts in the order received: one with K1 and K2 followed by one with K3
        // gives K1, K2, K3.
        QStringList out;
        for (const auto &p : posts())
            for (const auto &[n, v] : p.form())
                if (n == QLatin1String("order_number"))
                    out << v;
        return out;
    }
};

inline QStringList texts(const test::scripted_messages &m)
{
    // A box without a title gives " | text", so expected lists must keep the leading blank.
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.title + " | " + b.text;
    return out;
}

inline QList<int> ids_of(const core::Cursor *c)
{
    QList<int> out;
    // A null cursor gives an empty list, the same as a cursor with no visible rows.
    if (!c)
        return out;
    const int i = c->column_index(QStringLiteral("id"));
    for (int recno : c->visible_rows())
        out << static_cast<int>(c->value(recno, i).to_int());
    return out;
}

} // namespace dpd_test
