/*
 * Checks a subcontractor's price rows at three levels: the stored procedure that creates them, the
 * rules object that loads, changes and saves them, and the form on top. The database tests start
 * from beta, which adds a company without prices to the two of the fixture. A rules object is
 * opened before a choice is made; choosing creates missing rows, set_price holds a value in
 * memory, and save writes it. What should be stored is read back with separate queries, so a value
 * that merely shows on the screen does not pass.
 */
#include "tariffs/alvallalkozo_tarifalas.h"
#include "tariffs/subcontractor_fixture.h"
#include "ui/combo_boxes.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <barrier>
#include <thread>

using namespace subcontractor_test;
using rules_t = tariffs::alvallalkozo_tarifalas_rules;

namespace {

// Béta has no price rows yet.
struct beta : subcontractors {
    int id = 0;
    // The base constructor has run by now, so Alfa and Gamma already have their prices and Béta
    // alone starts without rows.
    beta() { id = insert("subcontractor", {{"name", Value("Béta Bt")}}, "subcontractor_id"); }
    int rows(const char *table)
    {
        return static_cast<int>(
            scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE subcontractor_id = ?").arg(QLatin1String(table)), {Value(id)}).to_int());
    }
    Value option(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM tariff_subcontractor_delivery_options WHERE subcontractor_id = ?").arg(QLatin1String(column)),
                      {Value(id)});
    }
};

// The position in option_price_fields is also the index that price_text, set_price and the form's
// prices take, so tests can name a column instead of a number. An unknown column gives -1, which
// is no valid index.
int field_of(const char *column)
{
    const auto &fields = tariffs::option_price_fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (QByteArray(fields[i].column) == column)
            return static_cast<int>(i);
    return -1;
}

// Lists the rows the cursor shows, in its order, as plain decimal text: "0.00" with a point,
// unlike price_text, which writes a comma.
QStringList prices(core::Cursor &c)
{
    QStringList out;
    for (int recno : c.visible_rows())
        out << c.value(recno, c.column_index("price")).to_text();
    return out;
}

} // namespace

// Qt Test runs a slot ending in _data first and then the slot without that ending once for each
// row it added.
class test_alvallalkozo_tarifalas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void only_central_managers_and_above_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("central user") << 2 << false;
        QTest::newRow("central manager") << 3 << true;
    }
    void only_central_managers_and_above()
    {
        QFETCH(int, level);
        QFETCH(bool, allowed);
        test::scripted_messages m;
        services::globals().alk_jog = level;
        QCOMPARE(rules_t::access_allowed(), allowed);
        // The refusal is one box without a title, hence the text that begins with " | "; an
        // allowed user sees no box.
        QCOMPARE(texts(m), allowed ? QStringList() : QStringList({" | Ehhez a menüponthoz nincs jogosultsága!"}));
    }

    // The first choice makes the rows: no prices on page 1, every shipment
    // type and service at 0 on page 2; later choices make nothing more, not
    // even for a shipment type added meanwhile.
    void a_first_choice_makes_the_price_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        beta f;
        rules_t r(*f.ca);
        // Opening already chooses a company: Alfa, whose final return price of 300 comes from the
        // fixture.
        r.open();
        QCOMPARE(r.chosen(), Value(f.alfa));
        QCOMPARE(r.price_text(field_of("delivery_final_return")), QStringLiteral("300,00"));

        r.choose(Value(f.id));
        // Page 1 starts empty and not at 0: the 20 prices read as not given although their row now
        // exists.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(r.price_text(i), QStringLiteral("Nincs megadva"));
        QCOMPARE(f.rows("tariff_subcontractor_delivery_options"), 1);
        QCOMPARE(prices(*r.shipment_type_prices()), QStringList({"0.00", "0.00", "0.00"}));
        QCOMPARE(r.service_prices()->count(), 16);
        QCOMPARE(f.rows("tariff_subcontractor_service_type"), 16);
        core::Cursor *types = r.shipment_type_prices();
        QStringList ids;
        for (int recno : types->visible_rows())
            ids << types->value(recno, types->column_index("shipment_type_id")).to_text();
        QCOMPARE(ids, QStringList({"1", "2", "3"}));

        // Béta's rows exist by now, so the new type 4 must not get one. Alfa is chosen in between
        // to make the return to Béta a real second choice; creating rows for it again would show
        // as 4 instead of 3.
        f.insert("shipment_type", {{"shipment_type_id", Value(4)}, {"description", Value("Zsák")}}, "shipment_type_id");
        r.choose(Value(f.alfa));
        r.choose(Value(f.id));
        QCOMPARE(f.rows("tariff_subcontractor_shipment_type"), 3);
        QCOMPARE(f.rows("tariff_subcontractor_delivery_options"), 1);
        QVERIFY(m.boxes.empty());
    }

    void two_workstations_choose_it_at_once()
    {
        PAKRO_NEED_DATABASE();
        beta f;
        constexpr int workers = 4;
        std::barrier start(workers);
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                // Each worker has its own connection and opens it before waiting at the barrier,
                // so that the four calls start close together and the time spent connecting does
                // not spread them out.
                auto conn = f.db.connect();
                std::vector<db::proc_param> p = {{Value(f.id)}};
                start.arrive_and_wait();
                // An exception that left the thread function would end the whole program, so
                // errors are counted and judged after the join.
                try {
                    conn->call_procedure(QStringLiteral("dbo.create_subcontractor_tariff_rows"), p);
                } catch (const db::error &) {
                    ++failed;
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failed.load(), 0);
        // The same numbers as for a single caller. If two workers had both made rows, they would
        // show here as 2, 6 and 32.
        QCOMPARE(f.rows("tariff_subcontractor_delivery_options"), 1);
        QCOMPARE(f.rows("tariff_subcontractor_shipment_type"), 3);
        QCOMPARE(f.rows("tariff_subcontractor_service_type"), 16);
    }

    // A subcontractor that another workstation removed meanwhile: nothing is
    // made and both messages come.
    void rows_that_cannot_be_made()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        beta f;
        rules_t r(*f.ca);
        r.open();
        // Drops anything reported so far, so the boxes counted below come from the choice alone.
        m.clear();
        // The company goes after the rules object was opened, so the choice below still names an
        // id that was valid at that time.
        f.conn().execute("DELETE FROM subcontractor WHERE subcontractor_id = ?", {Value(f.id)});
        r.choose(Value(f.id));
        QCOMPARE(m.boxes.size(), size_t(2));
        // Only the start is compared, because the rest of the text is the error message, which
        // differs between database backends.
        QVERIFY(m.boxes[0].text.startsWith("Hiba történt a rekord mentésekor. A hibaüzenet: \n"));
        QCOMPARE(texts(m)[1], QStringLiteral("HIBA | Nem sikerült az alvállalkozó addicionális díjainak létrehozása!"));
        // Counts cannot be negative, so a sum of 0 proves that none of the three tables kept a
        // row.
        QCOMPARE(f.rows("tariff_subcontractor_delivery_options") + f.rows("tariff_subcontractor_shipment_type") +
                     f.rows("tariff_subcontractor_service_type"),
                 0);
        QCOMPARE(r.price_text(0), QStringLiteral("Nincs megadva"));
    }

    void the_limits_of_a_price_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");
        // The cases come in pairs around a limit: 50000 is the highest return price and 50000,01
        // already too much, while the other price tested may reach 99999,99. Point and comma are
        // both taken as the decimal sign, and an empty text is a valid entry that clears the
        // price.
        QTest::newRow("return at its limit") << "delivery_return" << "50000" << true << "50000,00";
        QTest::newRow("return above it") << "delivery_return" << "50000,01" << false << "Nincs megadva";
        QTest::newRow("another at five digits") << "delivery_sms" << "99999.99" << true << "99999,99";
        QTest::newRow("six digits") << "delivery_sms" << "100000" << false << "Nincs megadva";
        QTest::newRow("negative") << "delivery_sms" << "-1" << false << "Nincs megadva";
        QTest::newRow("three decimals") << "delivery_sms" << "1,005" << false << "Nincs megadva";
        QTest::newRow("decimal comma") << "delivery_sms" << "12,5" << true << "12,50";
        QTest::newRow("emptied") << "delivery_sms" << "" << true << "Nincs megadva";
    }
    void the_limits_of_a_price()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        beta f;
        rules_t r(*f.ca);
        r.open();
        r.choose(Value(f.id));
        // delivery_sms in the data rows is short for delivery_sms_notification; other names are
        // used as they stand.
        const int field = field_of(column == "delivery_sms" ? "delivery_sms_notification" : column.toLatin1().constData());
        QCOMPARE(r.set_price(field, Value(typed)), taken);
        // A refused entry leaves the field as it was. Béta's prices start empty, so after "100000"
        // the field still reads as not given.
        QCOMPARE(r.price_text(field), shown);
    }

    // "Mentés" writes page 1 only; a price left empty stays empty, and what
    // was typed for the previous choice without saving is dropped.
    void saving_page_one()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        beta f;
        rules_t r(*f.ca);
        r.open();
        r.choose(Value(f.id));
        QVERIFY(r.set_price(field_of("delivery_pickup_request"), Value("250")));
        QVERIFY(r.set_price(field_of("delivery_return"), Value("1200,5")));
        // An edit in the grid's cursor, on its first row, which is shipment type 1. It is left
        // pending here; the query at the end of the test finds it stored once the other choices
        // have closed the cursor.
        r.shipment_type_prices()->go_top();
        r.shipment_type_prices()->set("price", money("150"));
        QVERIFY(r.save());
        QCOMPARE(texts(m), QStringList({" | A mentés megtörtént."}));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::information);
        QCOMPARE(f.option("delivery_pickup_request").to_decimal(), Decimal(250, 0));
        // Decimal takes the digits and the number of decimals: 12005 with 1 is 1200.5, the value
        // typed with a comma.
        QCOMPARE(f.option("delivery_return").to_decimal(), Decimal(12005, 1));
        QVERIFY(f.option("delivery_sms_notification").is_null());
        QVERIFY(f.option("delivery_final_return").is_null());

        // typed and not saved, then another choice
        QVERIFY(r.set_price(field_of("delivery_sms_notification"), Value("30")));
        r.choose(Value(f.alfa));
        // Alfa's own price of 20 from the fixture shows, and not the 30 typed for Béta.
        QCOMPARE(r.price_text(field_of("delivery_sms_notification")), QStringLiteral("20,00"));
        r.choose(Value(f.id));
        QCOMPARE(r.price_text(field_of("delivery_sms_notification")), QStringLiteral("Nincs megadva"));
        QVERIFY(f.option("delivery_sms_notification").is_null());
        // the grid's edit went when its cursor closed
        QCOMPARE(f.scalar("SELECT price FROM tariff_subcontractor_shipment_type WHERE subcontractor_id = ? AND shipment_type_id = 1",
                          {Value(f.id)})
                     .to_decimal(),
                 Decimal(150, 0));
    }

    // The form: choose Béta, type a price, "Mentés".
    void the_form_saves_a_typed_price()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        beta f;
        tariffs::alvallalkozo_tarifalas form(*f.ca);
        form.show();
        QCOMPARE(form.lstAlvallalkozo->currentText(), QStringLiteral("Alfa Kft"));
        QCOMPARE(form.pages->tabText(0), QStringLiteral("Addicionális szolgáltatások díjai"));

        const int row = form.lstAlvallalkozo->findText("Béta Bt");
        form.lstAlvallalkozo->setCurrentIndex(row);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user,
        // so the test sends it to make the form react.
        Q_EMIT form.lstAlvallalkozo->activated(row);
        QCOMPARE(form.rules().chosen(), Value(f.id));
        // An empty price is an empty box with the words as its placeholder, so the user can type
        // without deleting them first.
        for (QLineEdit *box : form.prices) {
            QVERIFY(box->text().isEmpty());
            QCOMPARE(box->placeholderText(), QStringLiteral("Nincs megadva"));
        }
        QTableView *g = form.g->view();
        QCOMPARE(g->model()->rowCount(), 3);
        QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Díj         "));
        // The model holds the type's id and the column's delegate turns it into the name, so the
        // test asks the delegate. Row 1 is type 2, "Csomag".
        QCOMPARE(static_cast<QStyledItemDelegate *>(g->itemDelegateForColumn(0))->displayText(g->model()->index(1, 0).data(), QLocale()), QStringLiteral("Csomag"));
        QCOMPARE(g->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(212, 208, 200));
        QCOMPARE(g->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(form.h->view()->model()->rowCount(), 16);

        QLineEdit *sms = form.prices[static_cast<size_t>(field_of("delivery_sms_notification"))];
        sms->setFocus();
        QTest::keyClicks(sms, "45,5");
        QCOMPARE(sms->text(), QStringLiteral("45,5"));
        QLineEdit *ret = form.prices[static_cast<size_t>(field_of("delivery_return"))];
        // The box refuses a key that would break the limit: after "6000" the last zero would make
        // 60000, above 50000, and is not taken. The 6000 that remains is what gets saved.
        QTest::keyClicks(ret, "60000");
        QCOMPARE(ret->text(), QStringLiteral("6000"));
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(texts(m), QStringList({" | A mentés megtörtént."}));
        QCOMPARE(f.option("delivery_sms_notification").to_decimal(), Decimal(455, 1));
        QCOMPARE(f.option("delivery_return").to_decimal(), Decimal(6000, 0));
        QVERIFY(f.option("delivery_email_notification").is_null());

        // Escape closes the form, and closing has to release its cursors; the session must no
        // longer know their names.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!f.session.used("cSubcontractor"));
        QVERIFY(!f.session.used("ctariff_subcontractor_shipment_type"));
        QVERIFY(!f.session.used("cService"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output is included after it; without that
// the program would not link.
QTEST_MAIN(test_alvallalkozo_tarifalas)
#include "test_alvallalkozo_tarifalas.moc"
