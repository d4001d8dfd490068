/*
 * Sets up a depot workstation for tests of the hand-over, release and stock check panels, and
 * gives them helpers to seed shipments and read back what the panels did. A test adds rows with
 * shipment() and set_package(), drives a panel, then looks at the log, the database rows, the
 * message boxes or the recorded print jobs. The login and report settings live in
 * services::globals(), so they are set before the panels are built and cleared when the fixture
 * goes.
 */
#pragma once

#include "depot/hand_over_rules.h"
#include "depot/release_rules.h"
#include "depot/stock_check_rules.h"
#include "platform/report/output.h"
#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"
#include "support/recording_list_output.h"

#include <QStringList>

namespace panel_test {

using namespace shipment_test;
using test::recording_shell;

// The working day of the tests: Wednesday 6 March 2024.
inline QDate day(int d = 6)
{
    return QDate(2024, 3, d);
}

// Records the documents sent to the printers and the preview.
struct recording_output : platform::report::report_output {
    // Both lists grow together in print(), so modes[i] is the mode in which documents[i] was sent.
    std::vector<platform::report::document> documents;
    std::vector<platform::report::print_mode> modes;
    recording_output() { platform::report::install_report_output(this); }
    // The destructor installs nullptr and not whatever was there before, so two recorders should
    // not overlap in one test.
    ~recording_output() override { platform::report::install_report_output(nullptr); }
    platform::report::print_result print(const platform::report::document &d, platform::report::print_mode mode) override
    {
        documents.push_back(d);
        modes.push_back(mode);
        return {};
    }
};

// One workstation of the depot: the facade over a database with the schema and
// the server procedures, the three panels with one log each, and the couriers
// Kiss Béla (7, depot 2) and Tóth Ede (8, depot 1).
struct panels : facade {
    QTemporaryDir local_home;
    // The panels' callbacks hold references to these logs. Members are destroyed in reverse order,
    // so declaring the logs first keeps them alive until the panels are gone.
    QStringList hand_over_log, release_log, stock_log;
    // Held by pointer so that each panel can be built in the constructor's body, after the globals
    // and the couriers are in place.
    std::unique_ptr<depot::hand_over_rules> hand_over;
    std::unique_ptr<depot::release_rules> release;
    std::unique_ptr<depot::stock_check_rules> stock;
    // These must match the ids written out in the constructor's INSERT.
    static constexpr int kiss = 7, toth = 8;

    panels()
    {
        auto &g = services::globals();
        g.alk_jog = 2;
        g.alk_kod = 11;
        g.alk_depo = QStringLiteral("2");
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
        conn().execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (7, ?, 1, '2'), (8, ?, 1, '1')"),
                       {Value(QString::fromUtf8("Kiss Béla")), Value(QString::fromUtf8("Tóth Ede"))});
        // Opened only after the INSERT, so that both couriers are there to be read.
        ca->open_courier(db::filter("where active = 1"));
        hand_over = std::make_unique<depot::hand_over_rules>(*ca);
        release = std::make_unique<depot::release_rules>(*ca);
        // Each call gives the panel a new connection of its own to the same file, so what one
        // opening stored is found by the next.
        release->local_database = [this] { return open_local(); };
        stock = std::make_unique<depot::stock_check_rules>(*ca);
        wire(*hand_over, hand_over_log);
        wire(*release, release_log);
        wire(*stock, stock_log);
    }
    ~panels() { services::globals().clear_login(); services::globals().clear_report_variables(); }

    // The workstation's local database, a file that outlives each opening.
    std::unique_ptr<db::Connection> open_local()
    {
        db::connection_string cs;
        cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        cs.set(QStringLiteral("Data Source"), local_home.filePath(QStringLiteral("adatok.db")));
        return db::open(cs);
    }

    // Both callbacks keep references, one to the log and one to this fixture, so a wired panel
    // must not be used after either is gone.
    void wire(depot::panel_rules &p, QStringList &log)
    {
        p.log = [&log](const QString &t) { log << t; };
        // The station's test: a shipment counts as written back once its receiver is not blank.
        p.written_back = [this](const QString &w) {
            // A receiver that is NULL, empty or only blanks gives a count of 0, and the shipment
            // is then not written back.
            return ca->execute_scalar_sql_command(
                          QStringLiteral("SELECT COUNT(*) FROM pickup WHERE tracking_number = ? AND TRIM(COALESCE(receiver, '')) <> ''"),
                          {Value(w)})
                       .to_int(0) > 0;
        };
    }

    // A shipment of `packs` parcels recorded for a depot, to be delivered on the day.
    int shipment(const char *number, const Value &depot, int packs = 1, columns more = {})
    {
        // These four columns are appended without replacing anything, so `more` should not name
        // any of them itself.
        more.emplace_back("tracking_number", Value(number));
        more.emplace_back("depot_group", depot);
        more.emplace_back("shipment_packs", Value(packs));
        more.emplace_back("deleted_record", Value(0));
        const int id = insert("pickup", more, "pickup_id");
        // Parcels are numbered from 1: packs = 3 gives numbers 1, 2 and 3, all active.
        for (int n = 1; n <= packs; ++n)
            insert("package", {{"pickup_id", Value(id)}, {"number", Value(n)}, {"active", Value(1)}}, "package_id");
        return id;
    }
    // The column goes into the SQL as text because a name cannot be bound; only its value is a
    // parameter. The text " = ?" follows it, so it has to end in a column name.
    void set_package(int pickup_id, int number, const char *assignment, const Value &v)
    {
        conn().execute(QStringLiteral("UPDATE package SET %1 = ? WHERE pickup_id = ? AND number = ?").arg(QString::fromLatin1(assignment)),
                       {v, Value(pickup_id), Value(number)});
    }
    // The column list may draw on both tables, k for package and p for pickup; a name found in
    // both, such as pickup_id, needs its prefix. The result is empty when no parcel matches, so
    // check that before indexing.
    std::vector<Value> package_row(const char *number, int parcel, const char *columns)
    {
        const db::result_set r = conn().query(
            QStringLiteral("SELECT %1 FROM package k JOIN pickup p ON p.pickup_id = k.pickup_id WHERE p.tracking_number = ? AND k.number = ?")
                .arg(QString::fromLatin1(columns)),
            {Value(number), Value(parcel)});
        return r.rows.empty() ? std::vector<Value>{} : r.rows.front();
    }
    // As package_row, but on pickup alone and without an alias.
    std::vector<Value> pickup_row(const char *number, const char *columns)
    {
        const db::result_set r = conn().query(
            QStringLiteral("SELECT %1 FROM pickup WHERE tracking_number = ?").arg(QString::fromLatin1(columns)), {Value(number)});
        return r.rows.empty() ? std::vector<Value>{} : r.rows.front();
    }
};

inline QDateTime midnight(int d = 6)
{
    return core::wall_clock(day(d), QTime(0, 0));
}

// Title and text are joined into one string per box, so a test can compare the whole run of
// messages, in order, with one list.
inline QStringList boxes(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.title + QStringLiteral(" | ") + b.text;
    return out;
}

// A column of a list, as texts, in the list's order.
inline QStringList column(const core::Cursor &c, const char *name)
{
    // Reads by record number through visible_rows(), so the cursor's current row is not moved.
    QStringList out;
    const int i = c.column_index(QString::fromLatin1(name));
    for (int recno : c.visible_rows())
        out << c.value(recno, i).to_text();
    return out;
}

inline QStringList column_names(const core::Cursor &c)
{
    QStringList out;
    for (const core::column &col : c.schema().columns())
        out << col.name;
    return out;
}

} // namespace panel_test
