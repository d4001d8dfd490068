/*
 * Exercises the report centre's rules from end to end: shipments, customers and invoices are put
 * in through the fixture, one rule is run, and its visible results are read back. Those results
 * are workbook rows and headers, a DBF file, message boxes, printed documents and calls to
 * registered programs. Most tests build their own centre, set the filters or replace the callbacks
 * on its rules, and then make the call. Two things are shared beyond the single call: the
 * session's open cursors, checked through left_open, and the process-wide globals, which must be
 * blank again once a report has run.
 */
#include "reporting/report_centre_fixture.h"

#include "platform/dbf.h"

#include <QFile>
#include <QTest>
#include <tuple>

using namespace report_centre_test;
using reporting::report_period;
using reporting::riportok_rules;

namespace {

// Reads the file in binary mode, so no line ending is translated and offsets into the result match
// the bytes on disk. A file that can't be opened gives an empty array, just as an empty file does,
// so callers compare with known content.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest finds the tests through the private slots, so a new test has to be declared among them. A
// slot whose name ends in _data fills the table for the slot of the same name without that ending,
// which then runs once for each row.
class test_riportok : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and again before each data row, so the database
    // requirement is checked every time and not once for the whole run.
    void init() { PAKRO_NEED_DATABASE(); }

    // The date is picked so that going back crosses month ends: one day before 1 March 2024 is 29
    // February, because 2024 is a leap year, and 90 days before it is 2 December 2023.
    void opening_dates()
    {
        const riportok_rules::start_dates d = riportok_rules::opening_dates(QDate(2024, 3, 1));
        QCOMPARE(d.today, QDate(2024, 3, 1));
        QCOMPARE(d.noon, QDate(2024, 2, 29));
        QCOMPARE(d.uninvoiced_first, QDate(2023, 12, 2));
        // A period is passed on as text with both ends included: it starts at midnight of its
        // first day and ends at 23:59:59 of its last, so a one-day period covers that whole day.
        QCOMPARE(report_period::of(QDate(2024, 3, 1), QDate(2024, 3, 2)).from(), QStringLiteral("2024-03-01 00:00:00"));
        QCOMPARE(report_period::day(QDate(2024, 3, 1)).until(), QStringLiteral("2024-03-01 23:59:59"));
    }

    // Level 2 ignores depots. Level 1 narrows the list to the depot group if there is one and
    // falls back to all active couriers if there is none. The spaces around the depot value are
    // deliberate: it has to match in spite of them.
    void couriers_by_level_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("depot");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("office user: every active courier by name") << 2 << QString() << QStringList{"Kiss Péter", "Nagy Pál"};
        QTest::newRow("depot user: the depot group's") << 1 << QStringLiteral(" bp ") << QStringList{"Kiss Péter"};
        QTest::newRow("depot user without a group: all active") << 1 << QString() << QStringList{"Kiss Péter", "Nagy Pál"};
    }
    void couriers_by_level()
    {
        QFETCH(int, level);
        QFETCH(QString, depot);
        QFETCH(QStringList, names);
        centre f;
        // Taken by reference, since the rules read the level and the depot from these same globals
        // while they load.
        auto &g = services::globals();
        g.alk_jog = level;
        // The rows without a depot leave the setting untouched instead of storing an empty string,
        // so they cover the unset state.
        if (!depot.isEmpty())
            g.alk_depo = depot;
        f.rules.load_couriers();
        // Reset before the first check, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave the depot set for whatever runs next.
        g.alk_depo.reset();
        QVERIFY(f.rules.couriers());
        QCOMPARE(column(*f.rules.couriers(), QStringLiteral("name")), names);
        // The settlement page has a courier cursor of its own; both must be filtered by the same
        // level and depot.
        QCOMPARE(column(*f.rules.settlement_couriers(), QStringLiteral("name")), names);
        f.rules.close_window();
        // Closing the window has to take the courier cursor out of the session as well, or its
        // alias would stay occupied.
        QVERIFY(!f.session.find(QStringLiteral("cCourier")));
    }

    // Choosing a customer does two things at once: it writes the id into the property passed in
    // and returns the name to show.
    void customer_choice()
    {
        centre f;
        // Starts from a value that is neither the expected id nor zero, so both checks below prove
        // that the property was really written.
        int property = 5;
        QCOMPARE(f.rules.choose_customer(property, Value(f.beta)), QStringLiteral("Béta Bt."));
        QCOMPARE(property, int(f.beta));
        // An id with no customer behind it gives an empty name and sets the property to 0, the
        // value the selections use for all customers. The earlier choice must not survive.
        QCOMPARE(f.rules.choose_customer(property, Value(-1)), QString());
        QCOMPARE(property, 0);
        QVERIFY(f.left_open().isEmpty());
    }

    // The morning and noon programs get their day and flag, and the title only while they run.
    void morning_and_noon_call_their_programs()
    {
        centre f;
        QStringList calls;
        auto record = [&](const char *name) {
            f.registry.add(ui::command_kind::program, QString::fromLatin1(name), [&, name](const ui::command_context &, const ui::command_args &a) {
                QStringList parts{QString::fromLatin1(name), services::globals().RiportCim};
                for (const Value &v : a)
                    parts << v.to_text();
                calls << parts.join(u'|');
            });
        };
        record("riport_reggeli");
        record("riport_deli");
        f.rules.morning_print(f.day, true);
        f.rules.morning_print(f.day, false);
        f.rules.noon_print(f.day.addDays(-1));
        // The morning program gets the day and the flag as 1 or 0, the noon program gets the day
        // alone. The fixture's day is 2024-03-06, so the noon call for the day before carries
        // 2024-03-05.
        QCOMPARE(calls, (QStringList{"riport_reggeli|REGGELI RIPORT|2024-03-06|1", "riport_reggeli|REGGELI RIPORT|2024-03-06|0",
                                     QStringLiteral("riport_deli|DÉLI RIPORT|2024-03-05")}));
        // The title was present in each recorded call and is gone here, which shows that it is set
        // around the call and cleared afterwards.
        QVERIFY(services::globals().RiportCim.isEmpty());
    }

    void missing_program_gets_the_registry_box()
    {
        // Nothing is registered under the noon program's name in this centre, so the call has to
        // end in a single box that names the program.
        centre f;
        f.rules.noon_print(f.day);
        QCOMPARE(f.messages.boxes.size(), size_t(1));
        QVERIFY(f.messages.boxes[0].text.contains(QStringLiteral("riport_deli")));
    }

    // The export writes the workstation's own last run, whatever day that run had.
    void feed_export_is_the_workstations_last_run()
    {
        centre a;
        QTemporaryDir other;
        // Opens the second workstation's database afresh from its own folder on each call. The
        // temporary directory is declared first and outlives the lambda that refers to it.
        auto b_local = [&] { return shell::local_database::open(other.path()); };
        a.registry.add(ui::command_kind::program, QStringLiteral("riport_reggeli"), [&](const ui::command_context &, const ui::command_args &args) {
            core::Cursor rows(QStringLiteral("r"), core::Schema({{QStringLiteral("FELADÓ"), core::type::V(50)}, {QStringLiteral("CÍMSZÁM"), core::type::I}}));
            rows.append({Value(args[0].to_text()), Value(1)});
            // The workstation that runs the report is the one whose local database the centre uses now.
            reporting::feed_table::refill(*a.rules.local_database(), QStringLiteral("reggeli_riport"), rows);
        });
        // Exported before the report has run, so the feed table doesn't exist yet. That is a
        // silent no-op with neither a file dialog nor a message, unlike a table that exists but is
        // empty.
        a.rules.export_feed(QStringLiteral("reggeli_riport"));
        QCOMPARE(a.shell.asked, 0);  // never made: nothing happens
        QVERIFY(a.messages.boxes.empty());

        // A copy of the callback is kept, since the member is overwritten below and has to be put
        // back to return to workstation A.
        const auto a_local = a.rules.local_database;
        a.rules.morning_print(QDate(2024, 3, 4), true);  // Monday on A
        a.rules.local_database = b_local;
        a.rules.morning_print(QDate(2024, 3, 5), true);  // Tuesday on B
        a.rules.local_database = a_local;
        // Tuesday's run was the later one but went into B's database, so the export on A still has
        // to give Monday, 2024-03-04.
        a.rules.export_feed(QStringLiteral("reggeli_riport"));
        auto rows = sheet(a.shell.answer, {QStringLiteral("FELADÓ")});
        // Checked before the pointer is dereferenced; a workbook that could not be read would
        // otherwise crash the run instead of failing the test.
        QVERIFY(rows);
        QCOMPARE(column(*rows, QStringLiteral("FELADÓ")), QStringList{"2024-03-04"});
        a.rules.local_database = b_local;
        a.rules.export_feed(QStringLiteral("reggeli_riport"));
        rows = sheet(a.shell.answer, {QStringLiteral("FELADÓ")});
        QCOMPARE(column(*rows, QStringLiteral("FELADÓ")), QStringList{"2024-03-05"});
    }

    // Takes a local feed table through its life: made by the first refill, emptied by a refill
    // without rows, and not made at all if the first refill has no rows.
    void feed_table_refill_and_empty()
    {
        centre f;
        auto local = f.local();
        // The columns cover text, a decimal with two places and a date with time, with accented
        // names, so that the schema comparison below tests types, widths and names together.
        core::Cursor rows(QStringLiteral("r"), core::Schema({{QStringLiteral("név"), core::type::V(20)}, {QStringLiteral("összeg"), core::type::N(10, 2)},
                                                              {QStringLiteral("napja"), core::type::T}}));
        // Rows go in as b, then a, and must come back in that order: the table keeps the order of
        // the report and doesn't sort. The second row also carries an empty date.
        rows.append({Value("b"), money("1.50"), Value(at(f.day, 10))});
        rows.append({Value("a"), money("2.25"), Value()});
        reporting::feed_table::refill(*local, QStringLiteral("t"), rows);
        auto back = reporting::feed_table::open(*local, QStringLiteral("t"));
        QVERIFY(back);
        QCOMPARE(back->schema().text(), rows.schema().text());
        QCOMPARE(column(*back, QStringLiteral("név")), (QStringList{"b", "a"}));
        QCOMPARE(back->value(0, 1).to_decimal(), Decimal::parse(QStringLiteral("1.50")).value());
        QCOMPARE(back->value(0, 2).as_datetime(), at(f.day, 10));
        // The empty cursor has a different schema on purpose. The existing table must lose its
        // rows but keep its three columns, and not take over the single column x.
        core::Cursor none(QStringLiteral("r"), core::Schema({{QStringLiteral("x"), core::type::I}}));
        reporting::feed_table::refill(*local, QStringLiteral("t"), none);
        back = reporting::feed_table::open(*local, QStringLiteral("t"));
        QVERIFY(back);
        QCOMPARE(back->count(), 0);
        QCOMPARE(back->schema().text(), rows.schema().text());  // emptied, not re-made
        // With no rows and no earlier table there is nothing to empty, so the refill must not
        // create one; open then gives null.
        reporting::feed_table::refill(*local, QStringLiteral("never"), none);
        QVERIFY(!reporting::feed_table::open(*local, QStringLiteral("never")));
        // The table exists but has no rows, so here the user is told that there is no result.
        f.rules.export_feed(QStringLiteral("t"));
        QCOMPARE(f.texts(), QStringList{"A lekérdezésnek nincs eredménye!"});
    }

    // "R": both business lines, shipments with a receiver handed over that day, senders with an active value.
    void noon_details()
    {
        centre f;
        // The customer is inserted without a value for active, which must count as not active and
        // keep shipment N4 out.
        f.insert("customer", {{"customer_id", Value(90)}, {"name", Value("Gamma")}}, "customer_id");  // active empty
        // N1 and N2 differ in customer and zub and both belong in the list. The other three each
        // miss one condition: N3 has no receiver, N4 has the customer without an active value, and
        // N5 was handed over at 23:59 on the day before, one minute too early.
        f.shipment("N1", {{"transportation_cost", money("1200.00")}, {"expense_incuring_consignee", Value(1)}});
        f.shipment("N2", {{"customer_id", Value(f.beta)}, {"zub", Value(0)}});
        f.shipment("N3", {{"receiver", Value()}, {"receiver_date", Value()}});
        f.shipment("N4", {{"customer_id", Value(90)}});
        f.shipment("N5", {{"prepared_for_delivery", Value(at(f.day.addDays(-1), 23, 59))}});
        f.rules.noon_details(f.day);
        QVERIFY(f.left_open().isEmpty());
        const QStringList headers{QStringLiteral("Feladó"), QStringLiteral("Fuvarlevélszám"), QStringLiteral("Kiszállítás_dátuma"),
                                  QStringLiteral("Átvétel_időpontja"), QStringLiteral("Csomagszám"), QStringLiteral("Súly"),
                                  QStringLiteral("Utánvét"), QStringLiteral("Fuvardíj"), QStringLiteral("CímzettFizet")};
        QCOMPARE(test::xlsx_header_row(f.shell.answer), headers);
        auto rows = sheet(f.shell.answer, headers);
        QVERIFY(rows);
        // The export promises no row order, so the rows are indexed by waybill number here before
        // they are compared. Both later column checks rely on this order.
        rows->add_tag({QStringLiteral("n"), core::key::column(QStringLiteral("Fuvarlevélszám"))});
        rows->set_order(QStringLiteral("n"));
        QCOMPARE(column(*rows, QStringLiteral("Fuvarlevélszám")), (QStringList{"N1", "N2"}));
        QCOMPARE(column(*rows, QStringLiteral("Feladó")), (QStringList{"Alfa Kft.", QStringLiteral("Béta Bt.")}));
        // The sheet holds dates as text with dots, the handover as a day alone and the receipt
        // with its time down to the second.
        QCOMPARE(column(*rows, QStringLiteral("Kiszállítás_dátuma")).first(), QStringLiteral("2024.03.06"));
        QCOMPARE(column(*rows, QStringLiteral("Átvétel_időpontja")).first(), QStringLiteral("2024.03.06 09:05:59"));
    }

    void delivery_list_needs_a_courier()
    {
        centre f;
        QStringList calls;
        f.registry.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
                       [&](const ui::command_context &, const ui::command_args &a) {
                           // The name and the start date are read from the globals and the other
                           // three from the arguments, because the program gets its input by both
                           // routes. Reading them inside the handler shows what is set while it
                           // runs.
                           calls << services::globals().couriername + u'|' + a[0].to_text() + u'|' + a[1].to_text() + u'|' + a[2].to_text() + u'|' +
                                        services::globals().fromdate.toString(Qt::ISODate);
                       });
        f.rules.load_couriers();
        // No courier is chosen yet, so the rule must stop with its message before it reaches the
        // program. The empty call list proves that it did.
        f.rules.delivery_list(f.day, false);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("Először jelöld ki a futárt a listából!")});
        QVERIFY(calls.isEmpty());
        f.rules.courierid = f.courier;
        f.rules.delivery_list(f.day, false);
        f.rules.delivery_list(f.day, true);
        // The two calls differ in the last argument alone, 0 or 1. The name belongs to courier 7
        // and is looked up in the list loaded above, so load_couriers has to come first.
        QCOMPARE(calls, (QStringList{QStringLiteral("Kiss Péter|2024-03-06|7|0|2024-03-06"), QStringLiteral("Kiss Péter|2024-03-06|7|1|2024-03-06")}));
        QVERIFY(services::globals().couriername.isEmpty());
    }

    // A customer matches either as sender or as paying partner: D2 is sent by Alfa and paid by
    // Béta and so turns up under both. Customer 0 means no filter, and 4242 exists nowhere.
    void delivered_selection_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all customers") << 0 << QStringList{"D1", "D2", "D3"};
        QTest::newRow("as sender") << int(centre::alfa) << QStringList{"D1", "D2", "D3"};
        QTest::newRow("as paying partner") << int(centre::beta) << QStringList{"D2"};
        QTest::newRow("another customer") << 4242 << QStringList{};
    }
    // Deleted ones never; finally returned ones without a receiver always.
    void delivered_selection()
    {
        QFETCH(int, customer);
        QFETCH(QStringList, numbers);
        centre f;
        f.shipment("D1");
        f.shipment("D2", {{"expense_incuring_partner_id", Value(f.beta)}, {"receiver_date", Value(at(f.day, 9, 6))}});
        // D3 has neither receiver nor receipt date. It gets into the day by its final return, with
        // the last exception dated that day at 11:00.
        f.shipment("D3", {{"receiver", Value()}, {"receiver_date", Value()}, {"delivery_final_return", Value(1)},
                          {"exception_last", Value(at(f.day, 11))}});
        f.shipment("D4", {{"deleted_record", Value(1)}, {"receiver_date", Value(at(f.day, 9, 7))}});
        f.rules.customerid = customer;
        f.rules.delivered_excel(report_period::day(f.day));
        QVERIFY(f.left_open().isEmpty());
        // An empty selection must be noticed before the file dialog: one message, and the shell is
        // not asked for a name.
        if (numbers.isEmpty()) {
            QCOMPARE(f.texts(), QStringList{"A feltételeknek egy rekord sem felelt meg!"});
            QCOMPARE(f.shell.asked, 0);
            return;
        }
        const QStringList headers{"felado_azon", "fuvar_szam", "szlaszam", "datum", "atvet_datum", "atvet_ido", "atvet_nev", "atvet_ft",
                                  "cimzett_ceg", "cimzett_nev", "cimzett_irszam", "cimzett_varos", "cimzett_utca", "cimzett_tel",
                                  "darab", "suly", "visszaru", "utanvet_ft", "sztorno", "atvet_egyeb", "felado_ceg", "kod",
                                  "bizonylatszam", "fuvardij", "kuldemeny_erteke", "Arufelvetel_telepules"};
        // The whole header row is compared, so adding, renaming or moving a column in the export
        // breaks this check.
        QCOMPARE(test::xlsx_header_row(f.shell.answer), headers);
        auto rows = sheet(f.shell.answer, {"fuvar_szam", "atvet_ido", "datum", "visszaru", "sztorno", "atvet_egyeb", "kod", "cimzett_tel",
                                           "Arufelvetel_telepules"});
        QVERIFY(rows);
        // Compared without sorting first, so the order of the rows in the sheet is part of what is
        // tested.
        QCOMPARE(column(*rows, "fuvar_szam"), numbers);
        if (customer == 0) {
            // The returned shipment D3 has an empty receipt time, while D1 shows the fixture's
            // default and D2 the 9:06 given above.
            QCOMPARE(column(*rows, "atvet_ido"), (QStringList{"09:05:59", "09:06:00", ""}));
            QCOMPARE(column(*rows, "datum").first(), QStringLiteral("2024.03.04"));
            // These columns change together for a finally returned shipment: the code V09, a true
            // sztorno, the return text and a return mark of 1. The delivered ones have an empty
            // code and False.
            QCOMPARE(column(*rows, "kod"), (QStringList{"", "", "V09"}));
            QCOMPARE(column(*rows, "sztorno"), (QStringList{"False", "False", "True"}));
            QCOMPARE(column(*rows, "atvet_egyeb").last(), QStringLiteral("VÉGLEG VISSZA"));
            QCOMPARE(column(*rows, "visszaru").last(), QStringLiteral("1"));
            // Two phone numbers share one cell, separated by a space.
            QCOMPARE(column(*rows, "cimzett_tel").first(), QStringLiteral("1/222 30/222"));
            QCOMPARE(column(*rows, "Arufelvetel_telepules").first(), QStringLiteral("Budapest"));
        }
    }

    // The sheet and the file read a narrow list (their columns only); their
    // rows equal those of the whole list, value for value, on a few hundred shipments.
    void delivered_rows_of_the_narrow_list_equal_the_wide_ones()
    {
        centre f;
        // Every fifth shipment, 60 of the 300, is a final return without a receiver. The other 240
        // get receipt times spread from 8:00 to 17:59, all on the tested day, so each one belongs
        // in the list.
        for (int i = 0; i < 300; ++i) {
            const QByteArray number = QByteArray("W") + QByteArray::number(i);
            if (i % 5 == 0)
                f.shipment(number.constData(), {{"receiver", Value()}, {"receiver_date", Value()}, {"delivery_final_return", Value(1)},
                                                {"exception_last", Value(at(f.day, 11))}});
            else
                f.shipment(number.constData(), {{"receiver_date", Value(at(f.day, 8 + i % 10, i % 60))}});
        }
        const report_period p = report_period::day(f.day);
        const core::Cursor *wide = f.rules.delivered_list(p);
        QVERIFY(wide);
        // Both results are built from the whole list before the narrow one is requested. The list
        // comes back as a plain pointer that the caller doesn't own, while the built rows are held
        // here and stay valid after the list is closed.
        const std::unique_ptr<core::Cursor> sheet_wide = f.rules.delivered_sheet_rows(*wide);
        const std::unique_ptr<core::Cursor> file_wide = f.rules.confirmation_rows(*wide);
        const core::Cursor *narrow = f.rules.delivered_list(p, riportok_rules::delivered_columns());
        // Makes sure that the second list really is narrow; if it were loaded whole, the
        // comparison below would pass without proving anything.
        QVERIFY(!f.ca->holder(QStringLiteral("delivered"))->narrow_columns().empty());
        const std::unique_ptr<core::Cursor> sheet_narrow = f.rules.delivered_sheet_rows(*narrow);
        const std::unique_ptr<core::Cursor> file_narrow = f.rules.confirmation_rows(*narrow);
        f.ca->close_delivered();
        for (const auto &[a, b] : {std::pair{sheet_wide.get(), sheet_narrow.get()}, std::pair{file_wide.get(), file_narrow.get()}}) {
            QVERIFY(a && b);
            QCOMPARE(b->count(), a->count());
            // Guards against two empty results, which would be equal too.
            QVERIFY(a->count() >= 300);
            // Rows are paired by their position among the visible ones, not by raw row number, so
            // the two cursors may number them differently. Their order still has to agree.
            const std::vector<int> ra = a->visible_rows(), rb = b->visible_rows();
            // A mismatch is reported with the name of the column, as the position alone would say
            // little in a list this long.
            for (size_t i = 0; i < ra.size(); ++i)
                for (int c = 0; c < a->schema().size(); ++c)
                    QVERIFY2(a->value(ra[i], c) == b->value(rb[i], c), qPrintable(a->schema().at(c).name));
        }
    }

    void confirmation_file()
    {
        centre f;
        // The amounts are chosen to show rounding in the whole-number fields: weight 7.5 becomes 8
        // and 1499.50 becomes 1500, while 2.4 in the next shipment becomes 2.
        f.shipment("F1", {{"shipment_weight_measured", money("7.5")}, {"shipment_pay_at_delivery_amount", money("1499.50")},
                          {"shipment_packs", Value(2)}, {"registration_number", Value("B-1")}});
        f.shipment("F2", {{"receiver", Value()}, {"receiver_date", Value()}, {"delivery_final_return", Value(1)},
                          {"exception_last", Value(at(f.day, 11))}, {"shipment_weight_measured", money("2.4")}});
        f.shipment("F3", {{"deleted_record", Value(1)}});
        const QString target = f.path("visszaig.dbf");
        // Stands in for the save dialog. The rule writes to whatever path this returns.
        f.rules.choose_dbf_file = [&] { return target; };
        f.rules.delivered_dbf(report_period::day(f.day));
        QVERIFY(f.left_open().isEmpty());
        QCOMPARE(f.messages.boxes.size(), size_t(1));
        // The count goes in the title of the box: F1 and F2 are written, the deleted F3 is not.
        // The finished file is then opened for browsing with the same two rows.
        QCOMPARE(f.messages.boxes[0].title, QStringLiteral("Rekordok száma: 2"));
        QCOMPARE(f.messages.boxes[0].text, QStringLiteral("Az exportálás DBF fájlba sikeresen lefutott."));
        QCOMPARE(f.shell.browsed_rows, std::vector<int>{2});
        // The table must land at the chosen path alone, with no copy under the same name in the
        // data folder of the home directory.
        QVERIFY(!QFile::exists(QDir(f.home.path()).filePath(QStringLiteral("adatok/visszaig.dbf"))));

        const QByteArray bytes = file_bytes(target);
        // Read as raw bytes, since these header marks tell other programs how to read the table
        // and its accented text. They are cast to unsigned because char may be signed, and 0xC8
        // would then compare as a negative number.
        QCOMPARE(quint8(bytes.at(0)), quint8(0x03));
        QCOMPARE(quint8(bytes.at(29)), quint8(0xC8));  // the Windows 1250 mark
        const platform::dbf_table t = platform::read_dbf(target);
        QVERIFY2(t.ok(), qPrintable(t.error));
        QStringList names;
        // Puts name, type and width into one string per field, such as CSOMAGDB N3, so that a
        // single comparison fixes the layout and the order of the fields.
        for (const auto &fl : t.fields)
            names << fl.name + u' ' + QChar::fromLatin1(fl.type) + QString::number(fl.width);
        QCOMPARE(names, (QStringList{"CIM_ID N5", "FUVSZAM C30", "NEVE C25", "CEG C35", "VAROS C25", "UTCA C25", "IRSZ C4", "TEL C20",
                                     "CSOMAGDB N3", "SULY N5", "DATUM D8", "UTANVET N10", "ATVET_NEVE C20", "ATVET_DAT D8",
                                     "ATVET_IDO C6", "ATVET_FT N7", "VEGLEGVISZ L1", "VISSZARU N3", "ATVETEGYEB C50", "SZLASZAM C25",
                                     "KOD C3"}));
        QCOMPARE(t.rows.size(), size_t(2));
        // Looks a cell up by field name, so the checks don't depend on field positions. An unknown
        // name gives an empty Value; the field list compared above ensures that the names used
        // here exist.
        auto cell = [&](size_t row, const char *name) {
            for (size_t i = 0; i < t.fields.size(); ++i)
                if (t.fields[i].name == QLatin1String(name))
                    return t.rows[row][i];
            return Value();
        };
        // Character fields are padded to their full width, F1 to 30 places here, so they are
        // trimmed before the comparison.
        QCOMPARE(cell(0, "FUVSZAM").to_text().trimmed(), QStringLiteral("F1"));
        QCOMPARE(cell(0, "CIM_ID").to_int(), 133);
        // The field is six characters wide, so the time 09:05:59 keeps its first six, the second
        // colon included.
        QCOMPARE(cell(0, "ATVET_IDO").to_text(), QStringLiteral("09:05:"));
        QCOMPARE(cell(0, "SULY").to_int(), 8);
        QCOMPARE(cell(0, "UTANVET").to_int(), 1500);
        QCOMPARE(cell(0, "ATVET_FT").to_int(), 1500);
        QCOMPARE(cell(0, "CSOMAGDB").to_int(), 2);
        QCOMPARE(cell(0, "ATVET_DAT").as_date(), f.day);
        // The date is that of an earlier step of the shipment, two days before the receipt:
        // 2024-03-04 against 2024-03-06.
        QCOMPARE(cell(0, "DATUM").as_date(), f.day.addDays(-2));
        QCOMPARE(cell(0, "NEVE").to_text().trimmed(), QStringLiteral("Nagy Béla"));
        QCOMPARE(cell(0, "VEGLEGVISZ").to_bool(), false);
        QCOMPARE(cell(1, "FUVSZAM").to_text().trimmed(), QStringLiteral("F2"));
        QCOMPARE(cell(1, "KOD").to_text(), QStringLiteral("V09"));
        QCOMPARE(cell(1, "VEGLEGVISZ").to_bool(), true);
        // F2 has no amount to collect, and that comes out as 0.
        QCOMPARE(cell(1, "UTANVET").to_int(), 0);
        QCOMPARE(cell(1, "SULY").to_int(), 2);
        QCOMPARE(cell(1, "CIM_ID").to_int(), 133);
    }

    // A number too wide for its field writes nothing: the earlier file stays whole.
    void confirmation_file_refuses_a_number_too_wide()
    {
        centre f;
        // The package count goes into a numeric field three digits wide, so 999 is the largest
        // value that fits and 1000 is the first that doesn't.
        f.shipment("W1", {{"shipment_packs", Value(1000)}});
        const QString target = f.path("regi.dbf");
        {
            // The inner block ends the life of the QFile, which flushes and closes it, so the text
            // is on disk before the export looks at the path.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier file");
        }
        f.rules.choose_dbf_file = [&] { return target; };
        f.rules.delivered_dbf(report_period::day(f.day));
        QCOMPARE(f.messages.boxes.size(), size_t(1));
        // The box holds the general sentence, a line break and then the reason. The reason's
        // wording is left open; the next check only demands that there is one.
        QVERIFY(f.messages.boxes[0].text.startsWith(QStringLiteral("Az exportálás nem sikerült!\n")));
        QVERIFY(f.messages.boxes[0].text.size() > QStringLiteral("Az exportálás nem sikerült!\n").size());
        // The old content has to survive byte for byte, so the numbers must be checked before the
        // target is replaced.
        QCOMPARE(file_bytes(target), QByteArray("earlier file"));
        QVERIFY(f.shell.browsed.isEmpty());
        QVERIFY(f.left_open().isEmpty());
    }

    void confirmation_file_cancelled_writes_nothing()
    {
        centre f;
        f.shipment("C1");
        // An empty path is how the dialog reports a cancel. The rule must then end quietly,
        // without a message and with its cursors closed.
        f.rules.choose_dbf_file = [] { return QString(); };
        f.rules.delivered_dbf(report_period::day(f.day));
        QVERIFY(f.messages.boxes.empty());
        QVERIFY(f.left_open().isEmpty());
    }

    // The address has three sources. Normally it is the consignee; for a shipment going back it is
    // the shipper if there is one, otherwise the customer. A missing postal code leaves its comma
    // in place, so the text starts with a comma.
    void delivery_place_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<bool>("with_shipper");
        QTest::addColumn<bool>("postal_code");
        QTest::addColumn<QString>("nev");
        QTest::addColumn<QString>("cim");
        QTest::newRow("consignee") << false << false << true << "Cimzett Zrt." << QStringLiteral("1117, Budapest, Fehérvári út 1.");
        QTest::newRow("no postal code") << false << false << false << "Cimzett Zrt." << QStringLiteral(", Budapest, Fehérvári út 1.");
        QTest::newRow("back to the customer") << true << false << true << "Alfa Kft." << QStringLiteral("1111, Budapest, Fő utca 1.");
        QTest::newRow("back to the shipper") << true << true << true << QStringLiteral("Feladó Hely") << QStringLiteral("9021, Győr, Baross út 2.");
    }
    void delivery_place()
    {
        QFETCH(bool, reverse);
        QFETCH(bool, with_shipper);
        QFETCH(bool, postal_code);
        QFETCH(QString, nev);
        QFETCH(QString, cim);
        centre f;
        const int to = f.consignee("Cimzett Zrt.", postal_code ? Value(1117) : Value());
        columns c = {{"consignee_id", Value(to)}};
        // The reverse date is what turns the shipment round; without it the consignee's address is
        // used.
        if (reverse)
            c.push_back({"delivery_replacement_reverse_shipment_date", Value(at(f.day, 8))});
        if (with_shipper)
            c.push_back({"shipper_id", Value(f.insert("shipper",
                                                      {{"customer_id", Value(f.alfa)}, {"name", Value("Feladó Hely")}, {"postal_code", Value(9021)},
                                                       {"city", Value("Győr")}, {"street", Value("Baross út 2.")}},
                                                      "shipper_id"))});
        f.shipment("P1", c);
        f.rules.uninvoiced_export(report_period::of(f.day.addDays(-1), f.day));
        QVERIFY(f.left_open().isEmpty());
        auto rows = sheet(f.shell.answer, {"tracking_number", "nev", "cim"});
        QVERIFY(rows);
        QCOMPARE(column(*rows, "nev"), QStringList{nev});
        QCOMPARE(column(*rows, "cim"), QStringList{cim});
    }

    // As in the delivered selection, both roles count: U2 is sent by Alfa and paid by Béta, and U3
    // is sent by Béta.
    void uninvoiced_selection_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all") << 0 << QStringList{"U1", "U2", "U3"};
        QTest::newRow("sender") << int(centre::alfa) << QStringList{"U1", "U2"};
        QTest::newRow("paying partner") << int(centre::beta) << QStringList{"U2", "U3"};
    }
    void uninvoiced_selection()
    {
        QFETCH(int, customer);
        QFETCH(QStringList, numbers);
        centre f;
        QStringList status;
        // Collects the status texts in order, so that the clearing at the end can be checked as
        // well as the count.
        f.rules.status = [&](const QString &t) { status << t; };
        f.shipment("U1");
        f.shipment("U2", {{"expense_incuring_partner_id", Value(f.beta)}});
        f.shipment("U3", {{"customer_id", Value(f.beta)}, {"zub", Value(0)}});
        // Entered in 2009, far outside the 90 days asked for, so it must stay out although it has
        // no invoice.
        f.shipment("OLD", {{"insert_date", Value(at(QDate(2009, 9, 29), 23, 59))}});
        f.insert("invoice_header", {{"invoice_header_id", Value(501)}, {"customer_id", Value(f.alfa)}}, "invoice_header_id");
        // The only thing that keeps this shipment out is its link to the invoice inserted just
        // before.
        f.shipment("INV", {{"invoice_header_id", Value(501)}});
        f.rules.customerid_szamlazatlan = customer;
        f.rules.uninvoiced_export(report_period::of(f.day.addDays(-90), f.day));
        auto rows = sheet(f.shell.answer, {"tracking_number"});
        QVERIFY(rows);
        // The export's order is not under test here, so the rows are sorted by tracking number
        // before the comparison.
        rows->add_tag({QStringLiteral("n"), core::key::column(QStringLiteral("tracking_number"))});
        rows->set_order(QStringLiteral("n"));
        QCOMPARE(column(*rows, "tracking_number"), numbers);
        QCOMPARE(test::xlsx_header_row(f.shell.answer).size(), 18);
        // The status line first shows the count and is then set to empty, so no stale text remains
        // after the export.
        QCOMPARE(status, (QStringList{QString::number(numbers.size()) + QStringLiteral(" küldemény."), QString()}));
    }

    void settlement()
    {
        centre f;
        f.rules.load_couriers();
        // Courier 0 means that none is chosen, which is refused with a request to choose one. The
        // print below has a courier but no shipments yet, and that gives a different message.
        f.rules.settlement_export(report_period::day(f.day), 0);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("Először jelöld ki a futárt a listából!")});
        f.messages.clear();
        f.rules.settlement_print(report_period::day(f.day), f.courier);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("A lekérdezésnek egy rekord sem felelt meg!")});
        f.messages.clear();
        f.shipment("S1", {{"shipment_pay_at_delivery_amount", money("1000.00")}});
        // S2 belongs to courier 8 and S3 is deleted, so S1 alone is left for the chosen courier 7.
        f.shipment("S2", {{"prepared_for_delivery_courier_id", Value(8)}});
        f.shipment("S3", {{"deleted_record", Value(1)}});
        f.rules.settlement_export(report_period::day(f.day), f.courier);
        QVERIFY(f.messages.boxes.empty());
        QCOMPARE(test::xlsx_header_row(f.shell.answer),
                 (QStringList{"tracking_number", "nev", "cim", "telefonszam", "kontakt", "felado", "receiver_date", "receiver",
                              "shipment_weight", "shipment_packs", "utanvet2", "fuvardij2", "note", "registration_number",
                              "service_description", "shipment_type_description", "szolgaltatasok"}));
        auto rows = sheet(f.shell.answer, {"tracking_number"});
        QCOMPARE(column(*rows, "tracking_number"), QStringList{"S1"});
        f.rules.settlement_print(report_period::day(f.day), f.courier);
        // Exactly one document also shows that the earlier print, which found no rows, sent
        // nothing to the printer.
        QCOMPARE(f.printed.documents.size(), size_t(1));
        QVERIFY(services::globals().couriername.isEmpty());
        QVERIFY(services::globals().RiportCim.isEmpty());
        QVERIFY(f.left_open().isEmpty());
    }

    void settlement_export_failure_shows_two_boxes()
    {
        centre f;
        f.rules.load_couriers();
        f.shipment("S1");
        // The folder doesn't exist, so the dialog gives a valid answer but writing the workbook
        // fails.
        f.shell.answer = f.path("nincs/ilyen/mappa/ki.xlsx");
        f.rules.settlement_export(report_period::day(f.day), f.courier);
        QCOMPARE(f.messages.boxes.size(), size_t(2));
        // The order is fixed: first the general sentence, then a box with the details, whose
        // wording is left open. A file that was not written must not be opened either.
        QCOMPARE(f.messages.boxes[0].text, QStringLiteral("Az exportálás nem sikerült!"));
        QVERIFY(!f.messages.boxes[1].text.isEmpty());
        QVERIFY(f.shell.opened.isEmpty());
    }

    void consignee_pays()
    {
        centre f;
        // C1 meets all the conditions and the others break one each: in C2 the consignee doesn't
        // pay, C3 is already on an invoice, and C4 is delivered a day later.
        f.shipment("C1", {{"delivery_date", Value(at(f.day))}, {"expense_incuring_consignee", Value(1)}});
        f.shipment("C2", {{"delivery_date", Value(at(f.day))}, {"expense_incuring_consignee", Value(0)}});
        f.insert("invoice_header", {{"invoice_header_id", Value(502)}, {"customer_id", Value(f.alfa)}}, "invoice_header_id");
        f.shipment("C3", {{"delivery_date", Value(at(f.day))}, {"expense_incuring_consignee", Value(1)}, {"invoice_header_id", Value(502)}});
        f.shipment("C4", {{"delivery_date", Value(at(f.day.addDays(1)))}, {"expense_incuring_consignee", Value(1)}});
        f.rules.consignee_pays_export(f.day);
        QCOMPARE(test::xlsx_header_row(f.shell.answer),
                 (QStringList{"customer_name", "tracking_number", "transportation_cost", "pickup_date", "delivery_date", "zub"}));
        QCOMPARE(column(*sheet(f.shell.answer, {"tracking_number"}), "tracking_number"), QStringList{"C1"});
        f.rules.consignee_pays_export(f.day.addDays(5));
        QCOMPARE(f.texts(), QStringList{QStringLiteral("A lekérdezésnek üres lett az eredménye!")});
        QVERIFY(f.left_open().isEmpty());
    }

    void receivables()
    {
        centre f;
        // Adds an invoice with common dates; the last argument carries the columns that differ,
        // such as another payment deadline or a part payment.
        auto invoice = [&](int id, int customer, const char *name, const char *total, const columns &more = {}) {
            columns c = {{"invoice_header_id", Value(id)}, {"customer_id", Value(customer)}, {"customer_name", Value(name)},
                         {"total", money(total)}, {"creation_date", Value(at(QDate(2024, 1, 10)))},
                         {"payment_deadline", Value(at(QDate(2024, 1, 18)))}};
            f.insert("invoice_header", centre::with(c, more), "invoice_header_id");
        };
        invoice(1, f.beta, "Béta Bt.", "1000");
        invoice(2, f.alfa, "Alfa Kft.", "500", {{"paid_sum", money("200.00")}, {"payment_deadline", Value(at(QDate(2024, 2, 1)))}});
        invoice(3, f.alfa, "Alfa Kft.", "700", {{"payment_deadline", Value(at(QDate(2024, 1, 5)))}});
        // A cancelled invoice and its negative counterpart point at each other by id. Neither is a
        // debt, so both have to stay out of the list, as does invoice 6, which is paid in full.
        invoice(4, f.alfa, "Alfa Kft.", "900", {{"storno", Value(1)}, {"new_invoice_header_id", Value(5)}});
        invoice(5, f.alfa, "Alfa Kft.", "-900", {{"prev_invoice_header_id", Value(4)}});
        invoice(6, f.alfa, "Alfa Kft.", "300", {{"paid_sum", money("300.00")}, {"paid_off", Value(1)}});
        f.rules.receivables_export();
        const QStringList headers{"customer_id", "customer_name", "invoice_header_id", "creation_date", "payment_deadline",
                                  "total", "paid_sum", "outstanding", "days_overdue"};
        QCOMPARE(test::xlsx_header_row(f.shell.answer), headers);
        auto rows = sheet(f.shell.answer, headers);
        // The rows are ordered by customer name and then by deadline: Alfa's invoice 3, due on 5
        // January, comes before its invoice 2, due on 1 February, and Béta's invoice 1 is last
        // although it was added first.
        QCOMPARE(column(*rows, "invoice_header_id"), (QStringList{"3", "2", "1"}));
        // 500 less the 200 already paid leaves 300.
        QCOMPARE(column(*rows, "outstanding").at(1).toDouble(), 300.0);
        // Tests the sign alone, so that the check doesn't depend on an exact number of days.
        QVERIFY(column(*rows, "days_overdue").at(0).toInt() > 0);
        f.rules.customerid_ki = f.beta;
        f.rules.receivables_export();
        QCOMPARE(column(*sheet(f.shell.answer, headers), "invoice_header_id"), QStringList{"1"});
        f.rules.customerid_ki = 4242;
        f.rules.receivables_export();
        QCOMPARE(f.texts(), QStringList{"A feltételeknek egy rekord sem felelt meg!"});
        QVERIFY(f.left_open().isEmpty());
    }

    void internal_list_and_handling()
    {
        centre f;
        // The internal list needs zub set, an amount above zero and no deletion, which leaves I1
        // and the finally returned I4. The handling export further down doesn't look at zub and so
        // takes I2 as well.
        f.shipment("I1", {{"shipment_pay_at_delivery_amount", money("100.00")}});
        f.shipment("I2", {{"shipment_pay_at_delivery_amount", money("100.00")}, {"zub", Value(0)}});
        f.shipment("I3", {{"shipment_pay_at_delivery_amount", money("0")}});
        f.shipment("I4", {{"shipment_pay_at_delivery_amount", money("100.00")}, {"receiver", Value()}, {"receiver_date", Value()},
                          {"delivery_final_return", Value(1)}, {"exception_last", Value(at(f.day, 11))}});
        f.shipment("I5", {{"shipment_pay_at_delivery_amount", money("100.00")}, {"deleted_record", Value(1)}});
        f.rules.internal_list_export(f.day);
        auto rows = sheet(f.shell.answer, {"fuvar_szam"});
        QCOMPARE(column(*rows, "fuvar_szam"), (QStringList{"I1", "I4"}));
        QCOMPARE(test::xlsx_header_row(f.shell.answer),
                 (QStringList{"felado_azon", "felado_neve", "fuvar_szam", "bizonylatszam", "atvet_ft", "utanvet_vissza", "zub"}));
        f.rules.internal_list_print(f.day);
        QCOMPARE(f.printed.documents.size(), size_t(1));
        QVERIFY(services::globals().RiportCim.isEmpty());
        // The print hands its title and start date over in the globals, and both must be cleared
        // once it is done.
        QVERIFY(!services::globals().dtol.isValid());
        f.rules.internal_list_export(f.day.addDays(1));
        // The boxes have not been cleared since the start of the test, so this list covers the
        // successful export and print above too.
        QCOMPARE(f.texts(), (QStringList{"A lekérdezésnek nem lett eredménye!", "A lekérdezésnek nincs eredménye!"}));
        f.messages.clear();

        // No customer is set yet. This export does not read that as all customers, as the other
        // selections do, but reports an empty result.
        f.rules.cod_handling_export(report_period::day(f.day));
        QCOMPARE(f.texts(), QStringList{"A lekérdezésnek nincs eredménye!"});  // no customer: nothing
        f.rules.utanvetkezelesugyfel = f.alfa;
        f.rules.cod_handling_export(report_period::day(f.day));
        QCOMPARE(test::xlsx_header_row(f.shell.answer),
                 (QStringList{"fuvarlevelszam", "bizonylatszam", "cimzett_neve", "irsz", "varos", "utca", "osszeg", "beszedes_datuma", "zub"}));
        auto handled = sheet(f.shell.answer, {"fuvarlevelszam", "beszedes_datuma"});
        QCOMPARE(column(*handled, "fuvarlevelszam"), (QStringList{"I1", "I2", "I4"}));
        QCOMPARE(column(*handled, "beszedes_datuma").first(), QStringLiteral("2024.03.06"));
        QVERIFY(f.left_open().isEmpty());
    }

    // The internal list and the handling export read a narrow delivered list;
    // their rows equal those of the whole list, value for value and in order,
    // on a few hundred shipments; a column neither loads follows the row change.
    void cod_rows_of_the_narrow_list_equal_the_wide_ones()
    {
        centre f;
        f.rules.utanvetkezelesugyfel = f.alfa;
        for (int i = 0; i < 300; ++i) {
            // 53 and 300 have no common divisor, so each number from U1000 to U1299 occurs once
            // but not in the order of insertion: i = 1 gives U1053 and i = 6 gives U1018. All have
            // four digits, so sorting as text equals sorting by number.
            const QByteArray number = QByteArray("U") + QByteArray::number(1000 + (i * 53) % 300);
            columns more = {{"shipment_pay_at_delivery_amount", i % 6 == 0 ? money("0") : Value(core::Decimal(10000 + i * 7, 2))},
                            {"customer_id", Value(i % 3 ? f.alfa : f.beta)},
                            {"zub", Value(i % 4 ? 1 : 0)},
                            {"deleted_record", Value(i % 23 == 0 ? 1 : 0)},
                            {"registration_number", Value(QStringLiteral("B%1").arg(i))},
                            {"shipment_value", Value(core::Decimal(i, 0))},
                            {"receiver_date", Value(at(f.day, 8 + i % 10, i % 60))}};
            // The two remainders overlap on purpose: multiples of 10 are final returns without a
            // receiver, while 5, 15, 25 and so on have no receiver and no final return either.
            if (i % 5 == 0)
                more.push_back({"receiver", Value()});
            if (i % 10 == 0)
                more.push_back({"delivery_final_return", Value(1)});
            if (i % 5 == 0)
                more.push_back({"exception_last", Value(at(f.day, 11))});
            f.shipment(number.constData(), more);
        }
        const report_period p = report_period::day(f.day);
        const core::Cursor *wide = f.rules.delivered_list(p);
        QVERIFY(wide);
        // Both expected results are finished from the whole list before the loop asks for narrow
        // ones, so they don't depend on what happens to the list later.
        const std::unique_ptr<core::Cursor> internal_wide = f.rules.internal_list_rows(*wide);
        const std::unique_ptr<core::Cursor> handling_wide = f.rules.cod_handling_rows(*wide);
        using rows_of = std::unique_ptr<core::Cursor> (riportok_rules::*)(const core::Cursor &) const;
        // Pairs each set of columns with the method that must manage with it and the result to
        // match, so that both exports go through the same checks.
        const std::tuple<const std::vector<QString> *, rows_of, const core::Cursor *> boxes[] = {
            {&riportok_rules::internal_list_columns(), &riportok_rules::internal_list_rows, internal_wide.get()},
            {&riportok_rules::cod_handling_columns(), &riportok_rules::cod_handling_rows, handling_wide.get()},
        };
        for (const auto &[narrow_columns, rows, want] : boxes) {
            const core::Cursor *narrow = f.rules.delivered_list(p, *narrow_columns);
            QVERIFY(narrow);
            // Neither export needs this column, so it must not be loaded. That proves the list is
            // narrow and makes it the right column for the check by key below.
            QVERIFY(!narrow->column_loaded(narrow->column_index(QStringLiteral("shipment_value"))));
            const std::unique_ptr<core::Cursor> got = (f.rules.*rows)(*narrow);
            QCOMPARE(got->count(), want->count());
            // The mix above filters many shipments out; this makes sure that enough rows remain
            // for the comparison to mean something.
            QVERIFY(want->count() >= 100);
            const std::vector<int> rw = want->visible_rows(), rg = got->visible_rows();
            for (size_t i = 0; i < rw.size(); ++i)
                for (int c = 0; c < want->schema().size(); ++c)
                    QVERIFY2(want->value(rw[i], c) == got->value(rg[i], c), qPrintable(want->schema().at(c).name));
            // the current row's other columns come by key
            core::Cursor *list = f.session.find(QStringLiteral("cdelivered"));
            list->go_top();
            // Reading the unloaded column on the first row makes the list fetch it. After the move
            // to the next row the same read has to give that row's value and not the one fetched
            // before.
            const Value first = list->get(QStringLiteral("tracking_number"));
            const Value first_value = list->get(QStringLiteral("shipment_value"));
            list->skip();
            QVERIFY(list->get(QStringLiteral("tracking_number")) != first);
            // The expected value is read straight from the table by tracking number, independently
            // of the list.
            QCOMPARE(list->get(QStringLiteral("shipment_value")).to_int(),
                     f.scalar(QStringLiteral("SELECT shipment_value FROM pickup WHERE tracking_number = ?"),
                              {list->get(QStringLiteral("tracking_number"))})
                         .to_int());
            QVERIFY(list->get(QStringLiteral("shipment_value")) != first_value);
        }
        f.ca->close_delivered();
    }

    void payouts_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("numbers");
        // Received on Thursday 2024-03-07 at 10:00: Béta (3 days) on Sunday the 10th, Alfa (none agreed: 2) on Saturday the 9th.
        QTest::newRow("Sunday") << QDate(2024, 3, 10) << QDate(2024, 3, 10) << QStringList{"B1"};
        QTest::newRow("Saturday") << QDate(2024, 3, 9) << QDate(2024, 3, 9) << QStringList{"A1"};
        QTest::newRow("the week") << QDate(2024, 3, 4) << QDate(2024, 3, 10) << QStringList{"A1", "B1"};
        // The day of receipt itself and the day after it are too early for either customer, so
        // nothing is due in this period.
        QTest::newRow("Thursday") << QDate(2024, 3, 7) << QDate(2024, 3, 8) << QStringList{};
    }
    void payouts()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, numbers);
        centre f;
        const QDateTime thursday = at(QDate(2024, 3, 7), 10);
        // A1 and B1 share one receipt time, so the different due days come from their customers
        // alone. X1 is deleted and Z1 has no amount to collect; neither may show up in any period.
        f.shipment("A1", {{"shipment_pay_at_delivery_amount", money("100.00")}, {"receiver_date", Value(thursday)}});
        f.shipment("B1", {{"customer_id", Value(f.beta)}, {"shipment_pay_at_delivery_amount", money("100.00")}, {"receiver_date", Value(thursday)}, {"zub", Value(0)}});
        f.shipment("X1", {{"shipment_pay_at_delivery_amount", money("100.00")}, {"receiver_date", Value(thursday)}, {"deleted_record", Value(1)}});
        f.shipment("Z1", {{"receiver_date", Value(thursday)}});
        int asked = 0;
        // Answer 3 sends the list to a workbook. The counter shows whether the question was put at
        // all, which must not happen when the list is empty.
        f.rules.choose_output = [&] { ++asked; return 3; };
        f.rules.payouts(report_period::of(first, last));
        QVERIFY(f.left_open().isEmpty());
        if (numbers.isEmpty()) {
            QCOMPARE(f.texts(), QStringList{"A lekérdezésnek nem lett eredménye!"});
            QCOMPARE(asked, 0);
            return;
        }
        // The notice about storing the data locally is a passing one, kept apart from the boxes
        // that the user has to close.
        QCOMPARE(f.messages.passing_texts, QStringList{"Adatok helyi tárolása..."});
        auto rows = sheet(f.shell.answer, {"fuvar_szam", "napok", "kezbesites_datuma"});
        QCOMPARE(column(*rows, "fuvar_szam"), numbers);
        QCOMPARE(test::xlsx_header_row(f.shell.answer),
                 (QStringList{"felado_azon", "felado_neve", "fuvar_szam", "bizonylatszam", "atvet_ft", "utanvet_vissza", "napok",
                              "kezbesites_datuma", "zub"}));
    }

    void payouts_print_when_the_dialog_is_escaped()
    {
        centre f;
        f.shipment("A1", {{"shipment_pay_at_delivery_amount", money("100.00")}});
        f.rules.choose_output = [] { return 2; };  // Esc gives the preselection
        // The shipment has the fixture's receipt day, 2024-03-06, and Alfa's payout comes two days
        // later, so 2024-03-08 is the one day asked for.
        f.rules.payouts(report_period::of(f.day.addDays(2), f.day.addDays(2)));
        QCOMPARE(f.printed.documents.size(), size_t(1));
        // Answer 1 shows the list on screen instead; its one row confirms that the same selection
        // is used for each kind of output.
        f.rules.choose_output = [] { return 1; };
        f.rules.payouts(report_period::of(f.day.addDays(2), f.day.addDays(2)));
        QCOMPARE(f.shell.browsed_rows, std::vector<int>{1});
        QVERIFY(services::globals().RiportCim.isEmpty());
    }
};

// Supplies main and runs the class. Since the class with Q_OBJECT is defined in this source and
// not in a header, the generated moc code has to be included after it, or the link would fail.
QTEST_MAIN(test_riportok)
#include "test_riportok.moc"
