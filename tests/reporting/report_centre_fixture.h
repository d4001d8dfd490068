/*
 * Builds one fixed setting for tests of the report centre: seeded customers and couriers, globals
 * with a stopped clock, and the rules tied to their own registry. A test creates the fixture, adds
 * shipments through its helpers, runs the rules, and then checks the message texts, the cursors
 * still open or a written workbook. The globals outlive the fixture, so the constructor sets them
 * before it inserts rows and the destructor gives the clock, alk_jog and zub values for whoever
 * comes next. The two readers at the end turn a workbook into a cursor and a cursor column into
 * texts.
 */
#pragma once

#include "platform/spreadsheet.h"
#include "reporting/feed_table.h"
#include "reporting/riportok_rules.h"
#include "services/test_shipment_fixture.h"
#include "shell/local_database.h"
#include "support/recording_list_output.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "support/xlsx_header_row.h"
#include "ui/command_registry.h"

#include <QDir>

namespace report_centre_test {

using core::Decimal;
using core::Value;
using shipment_test::columns;

// Leaving out the time gives midnight, so at(day) is the start of that day and at(day, 7, 30) is
// 07:30:00.
inline QDateTime at(QDate d, int h = 0, int m = 0, int s = 0) { return core::wall_clock(d, QTime(h, m, s)); }
// The amount is given as text so that no binary floating point comes between the literal and the
// Decimal. The text must parse, since the result is unwrapped at once.
inline Value money(const char *text) { return Value(Decimal::parse(QString::fromLatin1(text)).value()); }

// A server with two senders (Alfa 88 on the business line, Béta 89 off it), a
// courier of depot group "BP", and the report centre's rules over it with a
// registry of its own and the workstation's local database in the test's home.
struct centre : shipment_test::facade {
    static constexpr int alfa = 88, beta = 89, courier = 7;
    // The same date as the stopped clock in the constructor; change both together, or the
    // shipments below are no longer delivered "today".
    QDate day{2024, 3, 6};
    test::scripted_messages messages;
    test::recording_shell shell;
    test::recording_report_output printed;
    ui::command_registry registry;
    // Declared after the registry, so it is destroyed first and its pointer to the registry holds
    // for its whole life.
    reporting::riportok_rules rules{*ca};
    int next_consignee = 0;

    centre()
    {
        auto &g = services::globals();
        g.home = home.path();
        g.alk_jog = 2;
        g.alk_depo.reset();
        g.zub = true;
        // The date is repeated here instead of read from the member, so the lambda keeps no
        // pointer to the fixture.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 6), QTime(12, 0)); };
        insert("customer",
               {{"customer_id", Value(alfa)}, {"name", Value("Alfa Kft.")}, {"contact", Value("Alfa Anna")}, {"postal_code", Value(1111)},
                {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")}, {"active", Value(1)}},
               "customer_id");
        insert("customer",
               {{"customer_id", Value(beta)}, {"name", Value("Béta Bt.")}, {"city", Value("Győr")}, {"active", Value(0)},
                {"pay_at_delivery_days", Value(3)}},
               "customer_id");
        insert("courier", {{"courier_id", Value(courier)}, {"name", Value("Kiss Péter")}, {"active", Value(1)}, {"depot_group", Value("BP")}},
               "courier_id");
        // One courier of another depot group and one inactive courier of "BP", so a filter on
        // either column has a row to drop.
        insert("courier", {{"courier_id", Value(8)}, {"name", Value("Nagy Pál")}, {"active", Value(1)}, {"depot_group", Value("GY")}},
               "courier_id");
        insert("courier", {{"courier_id", Value(9)}, {"name", Value("Old Ottó")}, {"active", Value(0)}, {"depot_group", Value("BP")}},
               "courier_id");
        rules.registry = &registry;
        rules.reports_folder = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
        // Captures this, so the fixture must stay where it was built while the rules can call it.
        rules.local_database = [this] { return shell::local_database::open(home.path()); };
        shell.answer = QDir(home.path()).filePath(QStringLiteral("ki.xlsx"));
    }
    ~centre()
    {
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.zub = false;
    }

    // Returns the new consignee's id. The counter makes the addresses differ: the first call gives
    // "Fehérvári út 1.", the second "Fehérvári út 2.", even under the same name.
    int consignee(const char *name, const Value &postal_code = Value(1117), int of = alfa)
    {
        return insert("consignee",
                      {{"customer_id", Value(of)}, {"name", Value(name)}, {"postal_code", postal_code}, {"city", Value("Budapest")},
                       {"street", Value(QStringLiteral("Fehérvári út %1.").arg(++next_consignee))}, {"phone", Value("1/222")},
                       {"mobile_phone", Value("30/222")}, {"contact", Value("Nagy Béla")}},
                      "consignee_id");
    }
    // Columns in more replace those of the same name in c, so none is listed twice in the insert.
    // With {"zub", 0} in more, the default zub of 1 is erased and the 0 is appended at the end.
    // Names are compared as text and case matters.
    static columns with(columns c, const columns &more)
    {
        for (const auto &m : more)
            std::erase_if(c, [&](const auto &e) { return QByteArray(e.first) == m.first; });
        c.insert(c.end(), more.begin(), more.end());
        return c;
    }
    // A shipment of Alfa delivered on the fixture's day at 09:05:59.
    int shipment(const char *number, const columns &more = {})
    {
        // A consignee is inserted even when more brings its own consignee_id, so the street
        // counter moves on with each shipment.
        const int to = consignee("Cimzett Zrt.");
        columns c = {{"tracking_number", Value(number)},
                     {"customer_id", Value(alfa)},
                     {"consignee_id", Value(to)},
                     {"pickup_date", Value(at(day.addDays(-2), 9))},
                     {"insert_date", Value(at(day.addDays(-2), 8))},
                     {"deleted_record", Value(0)},
                     {"shipment_packs", Value(1)},
                     {"zub", Value(1)},
                     {"prepared_for_delivery", Value(at(day, 7, 30))},
                     {"prepared_for_delivery_courier_id", Value(courier)},
                     {"receiver", Value("Átvevő Ágnes")},
                     {"receiver_date", Value(at(day, 9, 5, 59))}};
        return insert("pickup", with(c, more), "pickup_id");
    }

    std::unique_ptr<db::Connection> local() { return shell::local_database::open(home.path()); }
    QString path(const char *name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }

    // The shared cursors that no press may leave open.
    QStringList left_open() const
    {
        // Returns the names rather than a flag, so a failed comparison shows which cursor was left
        // open.
        QStringList out;
        for (const char *a : {"cpickups", "cdelivered", "cPickup", "cCustomer", "cDelivery", "tmpKintlevoseg", "tmpKezbesitettek"})
            if (session.find(QString::fromLatin1(a)))
                out << QString::fromLatin1(a);
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : messages.boxes)
            out << b.text;
        return out;
    }
};

// The columns of the written sheet's rows, read back by their headers.
inline std::unique_ptr<core::Cursor> sheet(const QString &xlsx, const QStringList &headers)
{
    std::vector<core::column> cols;
    for (const QString &h : headers)
        cols.push_back({h, core::type::M});
    auto out = std::make_unique<core::Cursor>(QStringLiteral("sheet"), core::Schema(cols));
    const platform::worksheet_list sheets = platform::list_worksheets(xlsx);
    // A workbook that cannot be listed, has no worksheet or fails to read gives a null pointer, so
    // test the result before using it. Just the first worksheet is read.
    if (!sheets.ok() || sheets.names.isEmpty())
        return nullptr;
    if (!platform::read_worksheet(xlsx, sheets.names.constFirst(), headers, *out, headers).ok())
        return nullptr;
    return out;
}

inline QStringList column(const core::Cursor &c, const QString &name)
{
    QStringList out;
    const int i = c.column_index(name);
    // Follows visible_rows(), so rows the cursor hides do not appear in the result.
    for (const int recno : c.visible_rows())
        out << c.value(recno, i).to_text();
    return out;
}

} // namespace report_centre_test
