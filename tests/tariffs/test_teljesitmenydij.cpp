/*
 * Checks how a subcontractor's cost row gets its fee and how the same work is exported to a
 * spreadsheet. Four passes feed both: ordinary stops, the last tries of final returns, the final
 * returns themselves, and pickups. The fixtures write the shipments and scans, the spy records the
 * pricing calls and can replace their answers, and the sheet catches what the rules report through
 * their hooks. A test puts a cost row current with on_cost_row() before it calculates or exports,
 * because both work on the current row.
 */
#include "platform/spreadsheet.h"
#include "tariffs/alvallalkozok_rules.h"
#include "tariffs/subcontractor_fixture.h"

#include <QFile>
#include <numeric>
#include <QTest>

using namespace subcontractor_test;

namespace {

using spy = courier_cost_spy;

// Alfa's day: three shipments to one address (one stop of 6 packs, with cash on
// delivery and a pickup request that must not be paid), one final return handed
// to Kovácsné and last tried by Kettő, two pickups; and what must stay out: a
// stop of Gamma's courier, a deleted shipment, one without a receiver, the
// stops of the days before and after, Gamma's pickup, another day's pickup and
// another kind of scan.
struct alfa_day : subcontractors {
    // The id of Alfa's sealed cost row for day 5, and the id of shipment A100, which one pickup
    // refers to and the export gives back.
    int cost = 0, a100 = 0;
    alfa_day()
    {
        // One consignee shared by three shipments makes them a single stop: 1 + 2 + 3 = 6 packs,
        // and 1.5 + 2 = 3.5 of measured weight, as A200 brings none.
        const int x = consignee("Béla Bolt", 6720);
        a100 = delivered("A100", x, kovacsne,
                         {{"shipment_packs", Value(1)}, {"delivery_sms_notification", Value(1)}, {"delivery_pay_at_delivery", Value(1)},
                          {"shipment_pay_at_delivery_amount", money("5000")}, {"delivery_pickup_request", Value(1)},
                          {"shipment_weight_measured", money("1.5")}});
        delivered("A150", x, kovacsne, {{"shipment_packs", Value(2)}, {"shipment_weight_measured", money("2")}});
        delivered("A200", x, kovacsne, {{"shipment_packs", Value(3)}});
        // Delivered by one courier and last tried by another, so it is paid twice: the last try to
        // Kettő and the final return to Kovácsné.
        delivered("V300", consignee("Vera Vendéglő", 6725), kovacsne,
                  {{"shipment_packs", Value(1)}, {"delivery_final_return", Value(1)}, {"final_return_courier_id", Value(ketto)},
                   {"delivery_sms_notification", Value(1)}});
        delivered("G400", consignee("Gábor", 6726), gamma_courier);
        delivered("D500", consignee("Dénes", 6727), kovacsne, {{"deleted_record", Value(1)}});
        delivered("E600", consignee("Elemér", 6728), kovacsne, {{"receiver", Value("")}});
        // The two nearest misses around day 5: midnight already belongs to day 6, and 23:59:59
        // still belongs to day 4.
        delivered("N700", consignee("Nándor", 6729), kovacsne, {{"receiver_date", Value(at(6, 0))}});
        delivered("P800", consignee("Piroska", 6730), kovacsne, {{"receiver_date", Value(at(4, 23, 59, 59))}});
        pickup_event(kovacsne, at(5, 9), Value(a100), Value(41));
        // This pickup has no shipment, so its exported line has an empty waybill number but still
        // carries phone call 42.
        pickup_event(ketto, at(5, 16), Value(), Value(42));
        pickup_event(gamma_courier, at(5, 10));
        pickup_event(kovacsne, at(6, 0));
        pickup_event(kovacsne, at(5, 11), Value(), Value(), 3);
        // The row is sealed, so it has to be looked up with the sealed view switched on.
        cost = cost_row(alfa, Value(day(5)), {{"sealed", Value(1)}, {"courier_daily_cost", Value(8000)}});
    }
};

// The sheet of Alfa with the status texts and the failure lists it showed.
struct sheet {
    tariffs::alvallalkozok_rules rules;
    QStringList statuses;
    // Each entry is a title with its rows copied value by value, because the cursor is only lent
    // for the length of the callback.
    std::vector<std::pair<QString, std::vector<std::vector<Value>>>> lists;
    QStringList asked_files;
    // What the file chooser will answer; a test sets it before the export. asked_files records
    // each question, so an empty list shows that the export stopped before asking.
    QString export_path;
    QStringList opened;

    // The hooks capture this, so a sheet has to stay where it was built. They are all in place
    // before rules.open() runs.
    explicit sheet(services::catables &ca) : rules(ca)
    {
        rules.status = [this](const QString &t) { statuses << t; };
        rules.show_failures = [this](const QString &title, core::Cursor &rows) {
            std::vector<std::vector<Value>> got;
            for (int recno : rows.visible_rows()) {
                std::vector<Value> row;
                for (int i = 0; i < rows.schema().size(); ++i)
                    row.push_back(rows.value(recno, i));
                got.push_back(row);
            }
            lists.emplace_back(title, got);
        };
        rules.choose_export_file = [this] {
            asked_files << export_path;
            return export_path;
        };
        rules.open_file = [this](const QString &p) { opened << p; };
        rules.open();
    }
    // Puts the cost row of that key current, in the view that shows it.
    void on_cost_row(int id, bool sealed_view)
    {
        // The sealed switch decides which rows the view holds, so it is set before the search. The
        // loop returns with the cursor standing on the row it found, and that position is what the
        // calculation and the export use.
        rules.set_show_sealed(sealed_view);
        core::Cursor *c = rules.costs();
        for (c->go_top(); !c->eof(); c->skip())
            if (c->get("subcontractor_cost_id").to_int() == id)
                return;
        QFAIL("no such cost row in the view");
    }
};

// The lines of an exported file, by the fields of the line cursor.
std::unique_ptr<core::Cursor> read_lines(const QString &path)
{
    // Built on the schema of the export's own lines, so the tests can read each value by its field
    // name.
    auto c = std::make_unique<core::Cursor>("tmpE", tariffs::teljesitmenydij::line_schema());
    QStringList names;
    for (const core::column &col : c->schema().columns())
        names << col.name;
    const platform::worksheet_list sheets = platform::list_worksheets(path);
    // A file that cannot be listed, has no sheet or cannot be read gives nullptr; the tests check
    // for that before using the lines.
    if (!sheets.ok() || sheets.names.isEmpty())
        return nullptr;
    const platform::sheet_read_result r = platform::read_worksheet(path, sheets.names.front(), names, *c, names);
    if (!r.ok())
        return nullptr;
    c->go_top();
    return c;
}

// Collects one field of all lines as text. It leaves the cursor behind the last line, so a caller
// that wants a single record has to go to the top again.
QStringList column(core::Cursor &c, const char *name)
{
    QStringList out;
    for (c.go_top(); !c.eof(); c.skip())
        out << c.get(name).to_text();
    return out;
}

} // namespace

class test_teljesitmenydij : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each pass prices its stops and reports; the day's total is rounded into
    // the cost row, also a sealed one.
    void a_day_of_stops_final_returns_and_pickups()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        alfa_day f;
        spy calls;
        sheet s(*f.ca);
        s.on_cost_row(f.cost, true);
        // Drops whatever was recorded during the setup, so the comparison below sees only the
        // messages of the calculation.
        m.clear();

        s.rules.calculate();

        QCOMPARE(texts(m), QStringList({
            "Nem VV-s küldemények | 1 küldeménynél sikeresen kiszámítva a futárköltség. Hiba nem volt.\rÖsszesen: 220,25 Ft",
            "VV-s küldemények, utolsó próba díjai | 1 küldeménynél sikeresen kiszámítva a futárköltség. Hiba nem volt.\r"
            "Összesen: 220,25 Ft",
            "VV-s küldemények, VV díjai | 1 küldeménynél sikeresen kiszámítva a futárköltség. Hiba nem volt.\rÖsszesen: 500,25 Ft",
            " | 2 küldeménynél sikeresen kiszámítva az árufelvétel díja. Hiba nem volt.\rÖsszesen: 500 Ft",
        }));
        for (const auto &b : m.boxes)
            QCOMPARE(b.i, platform::messages::icon::information);

        // one call per stop: the three shipments together, never cash on
        // delivery or the pickup request; the final return twice
        QCOMPARE(calls.calls.size(), size_t(3));
        const spy::call &stop = calls.calls[0];
        QCOMPARE(stop.courier, f.kovacsne);
        QCOMPARE(stop.packs, 6);
        QCOMPARE(stop.type, 2);
        QCOMPARE(stop.service, 3);
        QCOMPARE(stop.flag(spy::sms), 1);
        QCOMPARE(stop.flag(spy::pay_at_delivery), 0);
        QCOMPARE(stop.flag(spy::pickup_request), 0);
        QCOMPARE(stop.flag(spy::final_return), 0);
        // The last try is priced like an ordinary stop of the other courier: SMS still counts, and
        // the final return flag stays off.
        const spy::call &last_try = calls.calls[1];
        QCOMPARE(last_try.courier, f.ketto);
        QCOMPARE(last_try.flag(spy::sms), 1);
        QCOMPARE(last_try.flag(spy::final_return), 0);
        const spy::call &bare = calls.calls[2];
        QCOMPARE(bare.courier, f.kovacsne);
        QCOMPARE(bare.flag(spy::final_return), 1);
        // The flags add up to 1, so the final return flag is the only one set; the SMS of the same
        // shipment is not paid a second time.
        QCOMPARE(std::accumulate(bare.flags.begin(), bare.flags.end(), 0), 1);

        // 220.25 + 220.25 + 500.25 + 2 x 250 = 1440.75
        QCOMPARE(f.stored_fee(f.cost).to_int(), 1441);
        // The open cursor shows the new fee along with the table. Only the total is rounded:
        // rounding each pass first would give 220 + 220 + 500 + 500 = 1440 instead of 1441.
        QCOMPARE(s.rules.costs()->get("courier_performance_based_cost").to_int(), 1441);
        QVERIFY(!s.statuses.isEmpty());
        QVERIFY(s.statuses.contains("0,00% kalkulálva..."));
        QVERIFY(s.statuses.contains("50,00% kalkulálva..."));
        // The last status is an empty text, so the progress message is cleared when the work ends.
        QCOMPARE(s.statuses.back(), QString());
        QVERIFY(s.lists.empty());

        // again on unchanged data: the same value
        s.rules.calculate();
        // A second run replaces the fee instead of adding to it, which would have made 2882.
        QCOMPARE(f.stored_fee(f.cost).to_int(), 1441);
    }

    void one_stop_of_twenty_that_cannot_be_priced_data()
    {
        // The answer travels as an int, so its enum needs no registration as a Qt meta type. The
        // second column tells whether the stop shows up in the failure list, which also decides
        // the number of boxes and the fee on its exported line.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("listed");
        QTest::newRow("the call fails") << int(spy::answer::fail) << true;
        QTest::newRow("no value comes") << int(spy::answer::none) << false;
    }

    // The calculation adds nothing for the pass; the export leaves only that
    // stop out, and its line still comes.
    void one_stop_of_twenty_that_cannot_be_priced()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, how);
        QFETCH(bool, listed);
        test::scripted_messages m;
        subcontractors f;
        // Twenty consignees make twenty separate stops, S001 to S020, and the pack count equals
        // the number of the stop. The temporaries behind constData() live until the whole call
        // ends.
        for (int i = 1; i <= 20; ++i)
            f.delivered(QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(),
                        f.consignee(QStringLiteral("Címzett %1").arg(i).toUtf8().constData(), 6700 + i), f.kovacsne,
                        {{"shipment_packs", Value(i)}});
        const int cost = f.cost_row(f.alfa, Value(day(5)));
        spy calls;
        // Since no two stops have the same pack count, 7 packs picks out S007 alone; the other
        // stops get the real price.
        calls.decide = [how](const spy::call &c) { return c.packs == 7 ? spy::answer(how) : spy::answer::real; };
        QTemporaryDir out;
        sheet s(*f.ca);
        s.on_cost_row(cost, false);
        m.clear();

        s.rules.calculate();
        QCOMPARE(calls.calls.size(), size_t(20));
        // a call that fails is told by the facade first
        QCOMPARE(m.boxes.size(), size_t(listed ? 3 : 2));
        // Counted from the back, because the failing call puts one more box in front; the last two
        // are then the same in both cases.
        QCOMPARE(m.boxes[m.boxes.size() - 2].title, QStringLiteral("HIBA (Nem VV-s küldemények)"));
        QCOMPARE(m.boxes[m.boxes.size() - 2].i, platform::messages::icon::warning);
        QCOMPARE(m.boxes.back().title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes[m.boxes.size() - 2].text, QStringLiteral("1 küldeménynél nem lehetett kiszámítani a futárköltséget!"));
        // The failed stop takes the nineteen priced ones out of the total too. With nothing in the
        // other passes, no result is left, and the fee is 0.
        QCOMPARE(m.boxes.back().text, QStringLiteral("A lekérdezés nem hozott eredményt!!!"));
        if (listed) {
            QCOMPARE(s.lists.size(), size_t(1));
            QCOMPARE(s.lists[0].first, QStringLiteral("HIBA (Nem VV-s küldemények)"));
            QCOMPARE(s.lists[0].second.size(), size_t(1));
            // A failed call is marked by a fee of -1, here and on the exported line; a missing
            // value gives 0 there and is not listed.
            QCOMPARE(s.lists[0].second[0][0], Value(-1));
            QCOMPARE(s.lists[0].second[0][1], Value("S007"));
        } else {
            QVERIFY(s.lists.empty());
        }
        QCOMPARE(f.stored_fee(cost).to_int(), 0);

        // 19 stops of 150 + 50.25
        s.export_path = out.filePath("napi.xlsx");
        m.clear();
        s.rules.export_costs();
        // 19 x 200.25 = 3804.75, rounded to 3805. The lines show 200 each, which would add up to
        // only 3800, so the total comes from the unrounded fees.
        QCOMPARE(f.stored_fee(cost).to_int(), 3805);
        auto lines = read_lines(s.export_path);
        QVERIFY(lines);
        QCOMPARE(lines->count(), 20);
        QCOMPARE(column(*lines, "dij").count(listed ? "-1" : "0"), 1);
        QCOMPARE(column(*lines, "dij").count("200"), 19);
        QCOMPARE(s.opened, QStringList({s.export_path}));
    }

    void a_cost_row_without_a_date_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        alfa_day f;
        // The 77 is a marker: if the row were recalculated or reset, the last comparison would
        // find another value.
        const int dateless = f.cost_row(f.alfa, Value(), {{"courier_performance_based_cost", Value(77)}});
        spy calls;
        sheet s(*f.ca);
        s.on_cost_row(dateless, false);
        m.clear();
        s.rules.calculate();
        QCOMPARE(texts(m), QStringList({"HIBA | Érvénytelen dátum a költségsorban!"}));
        m.clear();
        // Answering no selects day mode, which takes its day from the cost row, so the missing
        // date is reported only after the question.
        m.script(platform::messages::answer::no);
        s.rules.export_costs();
        QCOMPARE(texts(m), QStringList({" | Időintervallumra szűrjek?", "HIBA | Érvénytelen dátum a költségsorban!"}));
        // The date is checked before any work: no stop was priced and no file name was asked for.
        QVERIFY(calls.calls.empty());
        QVERIFY(s.asked_files.isEmpty());
        QCOMPARE(f.stored_fee(dateless).to_int(), 77);
    }

    // Day mode: the lines of the four passes and the fee of the calculation.
    void the_export_of_a_day()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        alfa_day f;
        QTemporaryDir out;
        sheet s(*f.ca);
        // Given without an extension: the export appends .xlsx itself, so the file read back is
        // alfa.xlsx.
        s.export_path = out.filePath("alfa");
        s.on_cost_row(f.cost, true);
        m.clear();
        m.script(platform::messages::answer::no);
        s.rules.export_costs();

        QCOMPARE(texts(m), QStringList({" | Időintervallumra szűrjek?"}));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(f.stored_fee(f.cost).to_int(), 1441);
        const QString file = s.export_path + ".xlsx";
        QCOMPARE(s.opened, QStringList({file}));
        auto lines = read_lines(file);
        QVERIFY(lines);
        QCOMPARE(column(*lines, "kalkulacio"), QStringList({"Nem VV", "VV utolsó", "VV", "ÁF", "ÁF"}));
        // Lines carry whole amounts, 220.25 as 220 and 500.25 as 500. They add up to 1440, one
        // less than the stored 1441, which is rounded once from the exact sum.
        QCOMPARE(column(*lines, "dij"), QStringList({"220", "220", "500", "250", "250"}));
        // The courier names come back with ten characters, so the expected texts end in the middle
        // of a word.
        QCOMPARE(column(*lines, "futar"), QStringList({"Kovácsné N", "Futár Kett", "Kovácsné N", "Kovácsné N", "Futár Kett"}));
        QCOMPARE(column(*lines, "fuvarlevelszam"), QStringList({"A100", "V300", "V300", "A100", ""}));
        QCOMPARE(column(*lines, "darab"), QStringList({"6", "1", "1", "1", "1"}));
        QCOMPARE(column(*lines, "szallitasi_mod"), QStringList({"ES (16-ig)", "ES (16-ig)", "ES (16-ig)", "N/A", "N/A"}));
        QCOMPARE(column(*lines, "tipus"), QStringList({"Csomag", "Csomag", "Csomag", "N/A", "N/A"}));
        // Only pickup lines carry a phone call and a courier id; the lines of the stops have 0 in
        // both fields.
        QCOMPARE(column(*lines, "phone_call_id"), QStringList({"0", "0", "0", "41", "42"}));
        QCOMPARE(column(*lines, "courier_id"),
                 QStringList({"0", "0", "0", QString::number(f.kovacsne), QString::number(f.ketto)}));
        lines->go_top();
        // Each service is written with a space before it, hence the leading one. Cash on delivery
        // and the pickup request are listed here although the pricing call leaves them out.
        QCOMPARE(lines->get("szolgaltatasok").as_text(), QStringLiteral(" UV SMS ÁF"));
        QCOMPARE(lines->get("suly").to_decimal(), Decimal(35, 1));
        QCOMPARE(lines->get("pickup_id").to_int(), f.a100);

        // a day without stops and pickups: no file, and the fee becomes 0
        const int empty = f.cost_row(f.alfa, Value(day(12)), {{"courier_performance_based_cost", Value(99)}});
        s.on_cost_row(empty, false);
        // The export before this one has already asked for a file, so the list is emptied first.
        // The fee starts at 99 to tell a written 0 from an untouched row.
        s.asked_files.clear();
        m.clear();
        s.rules.export_costs();
        QVERIFY(s.asked_files.isEmpty());
        QCOMPARE(f.stored_fee(empty).to_int(), 0);
    }

    // An interval takes the stops and the pickups of the whole interval, and no
    // cost row changes; a file that cannot be written is told.
    void the_export_of_an_interval()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        alfa_day f;
        // A marker in the cost row: day mode would replace it with 1441, while an interval must
        // leave it alone.
        f.set_fee(f.cost, 55);
        QTemporaryDir out;
        sheet s(*f.ca);
        s.on_cost_row(f.cost, true);
        s.rules.fromdate = day(5);
        // The last day counts in full, so the stop and the pickup at midnight of day 6 are taken
        // as well.
        s.rules.untildate = day(6);
        // The folders in this path do not exist, so the writing fails after the lines have been
        // gathered.
        s.export_path = out.filePath("nincs/ilyen/mappa.xlsx");
        m.clear();
        m.script(platform::messages::answer::yes);
        s.rules.export_costs();
        QCOMPARE(texts(m), QStringList({" | Időintervallumra szűrjek?", " | Az exportálás nem sikerült!"}));
        QCOMPARE(m.boxes.back().i, platform::messages::icon::warning);
        QVERIFY(s.opened.isEmpty());
        QCOMPARE(f.stored_fee(f.cost).to_int(), 55);
        QCOMPARE(s.rules.costs()->get("courier_performance_based_cost").to_int(), 55);

        s.export_path = out.filePath("idoszak.xlsx");
        // The second export asks its question again and needs its own answer.
        m.script(platform::messages::answer::yes);
        s.rules.export_costs();
        auto lines = read_lines(s.export_path);
        QVERIFY(lines);
        // Two lines more than the day alone: N700 is the second ordinary stop and the midnight
        // pickup the third "ÁF". P800, from day 4, stays out.
        QCOMPARE(column(*lines, "kalkulacio"), QStringList({"Nem VV", "Nem VV", "VV utolsó", "VV", "ÁF", "ÁF", "ÁF"}));
        QCOMPARE(column(*lines, "fuvarlevelszam").mid(0, 2), QStringList({"A100", "N700"}));
        QCOMPARE(f.stored_fee(f.cost).to_int(), 55);
    }
};

// No widgets are made here, so an application without a GUI is enough; the hooks of the sheet take
// the place of the file chooser, the failure list and the opening of the file.
QTEST_GUILESS_MAIN(test_teljesitmenydij)
#include "test_teljesitmenydij.moc"
