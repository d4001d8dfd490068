/*
 * Exercises the courier editor and the courier chooser twice over: first through their rules
 * objects alone, then through the real windows driven by key presses and clicks. A database test
 * builds its own courier_fixture, adds couriers, opens a rules object or a form on it, and
 * compares what is shown with what q47_courier holds afterwards. Message boxes are collected by a
 * scripted_messages object, which is created before the code that may raise one and then read for
 * count, icon and text. Several tests end by checking that closing released the cursor aliases in
 * the fixture's session.
 */
#include "adapters/instant_tables.h"
#include "adapters/order_tables.h"
#include "instant/futarok_q47.h"
#include "instant/futarok_q47_form.h"
#include "instant/futarok_q47_rules.h"
#include "instant_fixture.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"
#include "ui/controls/mycontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QTimer>

using core::Value;
using instant::courier_fields;
using instant::futarok_q47_rules;
using instant::futarok_q47_v_rules;
using icon = platform::messages::icon;

namespace {

// Supplies the reference rows on which the expected values rest. The two vehicle types are
// numbered in the order of insertion, so the tests pass Value(1) for "Kerékpár" and Value(2) for
// "Motor"; a type inserted in front of them would shift both ids.
struct courier_fixture : test::instant_fixture {
    courier_fixture()
        : instant_fixture({&adapters::q47_courier, &adapters::q47_transportation_type, &adapters::postal_code})
    {
        // Level 2 is enough to open the editor, as the access test shows. The level is a global
        // that outlives the fixture, so the destructor puts it back to 0.
        services::globals().alk_jog = 2;
        db.conn().execute_script(QStringLiteral("INSERT INTO q47_transportation_type (description) VALUES ('Kerékpár')"));
        db.conn().execute_script(QStringLiteral("INSERT INTO q47_transportation_type (description) VALUES ('Motor')"));
        // The rows serve different cases: 2000 has a single settlement, 8200 holds three in one
        // comma-separated text whose closing comma must not yield a fourth, and 7100 makes the
        // order by settlement differ from the order by code.
        for (const auto &[code, city] : std::vector<std::pair<int, const char *>>{
                 {1117, "Budapest"},
                 {2000, "Szentendre"},
                 {8200, "Veszprém, Veszprém - Hely, Veszprém - Falu,"},
                 {7100, "Szekszárd"}})
            db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (?, ?)"),
                              {Value(code), Value(QString::fromUtf8(city))});
    }
    ~courier_fixture() { services::globals().alk_jog = 0; }

    // Returns the new key from the same statement, so a test can go on with exactly this row. A
    // null type stands for a courier without a vehicle. The fixed password text lets the save test
    // see whether saving touches that column.
    int add(const QString &number, const QString &name, const Value &type, int active = 1)
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO q47_courier (number, name, transportation_type_id, active, "
                                                          "password, street) VALUES (?, ?, ?, ?, 'hash$1', 'Fő u. 1') "
                                                          "RETURNING courier_id"),
                                           {Value(number), Value(name), type, Value(active)})
                                    .scalar()
                                    .to_int());
    }
    // Reads the table directly and not through the cursors of the rules, so a test sees what was
    // really stored. The column name is put into the SQL text because a placeholder can stand only
    // for a value; the id is bound.
    Value column(int id, const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM q47_courier WHERE courier_id = ?").arg(QLatin1String(column)), {Value(id)})
            .scalar();
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with a partner named
// *_data runs once for each row the partner adds, and QFETCH reads that row's values by column
// name.
class test_futarok_q47 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Levels 1 and 2 lie on the two sides of the limit; 99 shows that higher levels pass as well.
    void the_editor_opens_from_level_2_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opens");
        QTest::newRow("depot") << 1 << false;
        QTest::newRow("central user") << 2 << true;
        QTest::newRow("developer") << 99 << true;
    }
    void the_editor_opens_from_level_2()
    {
        QFETCH(int, level);
        QFETCH(bool, opens);
        test::scripted_messages msgs;
        services::globals().alk_jog = level;
        QCOMPARE(futarok_q47_rules::access_allowed(), opens);
        QVERIFY(msgs.boxes.empty());  // refused without a message
        // No courier_fixture exists here whose destructor would reset the global level, so the
        // test does it itself.
        services::globals().alk_jog = 0;
    }

    // Both couriers are edge cases of the listing: the first has no vehicle and must still appear,
    // with an empty "jarmu", and the second is inactive. The first row is the selected one after
    // opening.
    void the_grid_lists_every_courier_with_its_vehicle()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        const int first = f.add(QStringLiteral("A1"), QStringLiteral("Gyalogos Gábor"), Value());
        f.add(QStringLiteral("B2"), QStringLiteral("Motoros Márk"), Value(2), 0);
        test::scripted_messages msgs;
        futarok_q47_rules rules(f.ca);
        rules.open();
        QCOMPARE(test::column_of(rules.grid(), "name"), QStringList({"Gyalogos Gábor", "Motoros Márk"}));
        QCOMPARE(test::column_of(rules.grid(), "jarmu"), QStringList({"", "Motor"}));
        QCOMPARE(rules.selected().to_int(), first);
        const courier_fields shown = rules.fields();
        QCOMPARE(shown.number.to_text(), QStringLiteral("A1"));
        QVERIFY(!shown.transportation_type_id);  // no selection in the vehicle-type list
        QCOMPARE(rules.vehicle_types().size(), size_t(2));
        // The rules open with the postal filter at 8200, so the postal list has one row. Its city
        // text is split at the commas and trimmed; the empty piece after the last comma is
        // dropped, which leaves three settlements.
        QCOMPARE(rules.irsz_szuro(), 8200);
        QCOMPARE(rules.settlements(), QStringList({"Veszprém", "Veszprém - Hely", "Veszprém - Falu"}));
        QCOMPARE(test::column_of(rules.postal_list(), "irsz"), QStringList({"8200"}));
        rules.close();
        // After close() none of these aliases may stay in use in the session, or a later opening
        // would meet them. QVERIFY2 prints the alias that failed.
        for (const char *alias : {"cq47_courier", "cq47_transportation_type", "cPostal_Code", "futarok", "irsztmp"})
            QVERIFY2(!f.session.used(QString::fromLatin1(alias)), alias);
    }

    // The values in "typed" are fed in order and the other columns describe the result of the last
    // one. "list_rows" is the content of the postal list at the end, which an unknown code leaves
    // at the 8200 it opened with.
    void the_postal_code_assists_data()
    {
        QTest::addColumn<QList<int>>("typed");
        QTest::addColumn<QString>("city");
        QTest::addColumn<bool>("settlements");
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("street");
        QTest::addColumn<QStringList>("list_rows");
        QTest::newRow("digit by digit to a code with three settlements")
            << QList<int>({8, 82, 820, 8200}) << "Veszprém, Veszprém - Hely, Veszprém - Falu," << true << false << false
            << QStringList({"8200"});
        QTest::newRow("a code of one settlement") << QList<int>({2, 20, 200, 2000}) << "Szentendre" << false << false << true
                                                  << QStringList({"2000"});
        // Neither 1999 nor 3000 is in postal_code, so the number alone decides: below 2000 the
        // city becomes Budapest, from 2000 upwards it stays empty.
        QTest::newRow("below 2000 and unknown") << QList<int>({1999}) << "Budapest" << false << false << false
                                                << QStringList({"8200"});
        QTest::newRow("2000 or more and unknown") << QList<int>({3000}) << "" << false << false << false
                                                  << QStringList({"8200"});
        // By settlement the order is Budapest, Szekszárd, Szentendre, Veszprém, hence 1117, 7100,
        // 2000, 8200 and not the numeric order.
        QTest::newRow("0 lists every code by settlement")
            << QList<int>({0}) << "" << false << true << false << QStringList({"1117", "7100", "2000", "8200"});
    }
    void the_postal_code_assists()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QList<int>, typed);
        QFETCH(QString, city);
        QFETCH(bool, settlements);
        QFETCH(bool, list);
        QFETCH(bool, street);
        QFETCH(QStringList, list_rows);
        courier_fixture f;
        test::scripted_messages msgs;
        futarok_q47_rules rules(f.ca);
        rules.open();
        instant::postal_lookup r;
        // Imitates a number box that reports a change at each digit: typing 8200 sends 8, 82, 820
        // and 8200. The variable r keeps the result of the last call, which the comparisons after
        // the loop use.
        for (int value : typed) {
            r = rules.postal_code_changed(value);
            // the first digits of a code form numbers below 2000
            if (value != typed.back() && value > 0 && value < 2000)
                QCOMPARE(r.city.value_or(QString()), QStringLiteral("Budapest"));
        }
        QCOMPARE(r.city.value_or(QString()), city);
        QCOMPARE(r.offer_settlements, settlements);
        QCOMPARE(r.open_postal_list, list);
        QCOMPARE(r.focus_street, street);
        QCOMPARE(test::column_of(rules.postal_list(), "irsz"), list_rows);
        if (settlements)
            QCOMPARE(rules.settlements(), QStringList({"Veszprém", "Veszprém - Hely", "Veszprém - Falu"}));
        if (list)
            QCOMPARE(rules.irsz_szuro(), 0);
    }

    // The name column takes 50 characters, so 51 is the shortest name that is too long.
    void a_new_courier_is_stored_at_once_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        QTest::newRow("a name") << "Új Ödön" << true;
        QTest::newRow("empty or cancelled") << "" << false;
        QTest::newRow("longer than the column") << QString(51, u'x') << false;
    }
    void a_new_courier_is_stored_at_once()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, name);
        QFETCH(bool, added);
        courier_fixture f;
        f.add(QStringLiteral("A1"), QStringLiteral("Első"), Value(1));
        test::scripted_messages msgs;
        futarok_q47_rules rules(f.ca);
        rules.open();
        // A refused name must leave both the table and the grid at one row. An empty name is
        // treated as a cancelled question and raises no message, while the 51 characters cost
        // exactly one.
        QCOMPARE(rules.add(name), added);
        const qint64 rows = f.scalar(QStringLiteral("SELECT count(*) FROM q47_courier")).to_int();
        QCOMPARE(rows, added ? 2 : 1);
        QCOMPARE(rules.grid()->count(), int(rows));
        QCOMPARE(msgs.boxes.size(), size_t(name.size() > 50 ? 1 : 0));
        if (!added)
            return;
        // Keys grow with each insert, so the highest one belongs to the courier just added.
        const int id = static_cast<int>(f.scalar(QStringLiteral("SELECT max(courier_id) FROM q47_courier")).to_int());
        QCOMPARE(f.column(id, "name").to_text(), name);
        QCOMPARE(f.column(id, "active").to_int(), 1);
        QCOMPARE(rules.selected().to_int(), id);
        QCOMPARE(rules.grid()->get(QStringLiteral("courier_id")).to_int(), id);  // the last row
    }

    void saving_writes_the_fields_of_the_selected_courier()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        const int id = f.add(QStringLiteral("A1"), QStringLiteral("Első"), Value(2));
        f.add(QStringLiteral("B2"), QStringLiteral("Második"), Value(1));
        test::scripted_messages msgs;
        futarok_q47_rules rules(f.ca);
        rules.open();
        QVERIFY(rules.select(Value(id)));
        // Starts from the loaded fields, so whatever the test does not change goes back as it was
        // read.
        courier_fields typed = rules.fields();
        QCOMPARE(*typed.transportation_type_id, Value(2));
        typed.number = Value(QStringLiteral("C3"));
        typed.postal_code = Value(8200);
        typed.city = Value(QStringLiteral("Veszprém - Hely"));
        // Sixty characters for a street that is read back as fifty: save() cuts the text and
        // succeeds, unlike add(), which refuses a name that is too long.
        typed.street = Value(QString(60, u'u'));
        typed.manufacturing_year = Value(2015);
        typed.active = Value(false);
        typed.transportation_type_id.reset();  // no vehicle type chosen: the stored one stays
        QVERIFY(rules.save(typed));
        QCOMPARE(f.column(id, "number").to_text(), QStringLiteral("C3"));
        QCOMPARE(f.column(id, "postal_code").to_int(), 8200);
        QCOMPARE(f.column(id, "street").to_text(), QString(50, u'u'));
        QCOMPARE(f.column(id, "manufacturing_year").to_int(), 2015);
        QCOMPARE(f.column(id, "active").to_int(), 0);
        QCOMPARE(f.column(id, "transportation_type_id").to_int(), 2);
        // The password is not among the values set above, so the save has to leave the stored text
        // alone.
        QCOMPARE(f.column(id, "password").to_text(), QStringLiteral("hash$1"));
        QCOMPARE(test::column_of(rules.grid(), "number"), QStringList({"C3", "B2"}));
        // The grid has to stay on the saved courier, already showing the new number, and not jump
        // to another row.
        QCOMPARE(rules.grid()->get(QStringLiteral("courier_id")).to_int(), id);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::information);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Az adatok elmentve."));
    }

    void a_refused_save_gives_the_changes_back()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        const int id = f.add(QStringLiteral("A1"), QStringLiteral("Első"), Value(2));
        test::scripted_messages msgs;
        futarok_q47_rules rules(f.ca);
        rules.open();
        courier_fields typed = rules.fields();
        typed.name = Value(QStringLiteral("Átnevezett"));
        // Removes the row behind the open cursor. The rules still hold the courier they loaded, so
        // the save finds nothing to update, which is a sure way to make it fail.
        f.db.conn().execute(QStringLiteral("DELETE FROM q47_courier WHERE courier_id = ?"), {Value(id)});
        QVERIFY(!rules.save(typed));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Nem sikerült a futár adatainak mentése!\n")));
        // A text longer than the fixed first line means that a reason follows it.
        QVERIFY(msgs.boxes[0].text.size() > QStringLiteral("Nem sikerült a futár adatainak mentése!\n").size());
        // The edit must not stay behind in the cursor. With nothing pending, fields() gives the
        // name as it was loaded, not the typed one.
        QVERIFY(!rules.couriers()->has_pending());
        QCOMPARE(rules.fields().name.to_text(), QStringLiteral("Első"));
    }

    // "AB" is a whole code and also the beginning of "ABC", so a prefix search would find two rows
    // where one is expected, and would find rows for "A" where none is. The typed text is matched
    // without regard to case or trailing blanks.
    void the_chooser_finds_whole_codes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("whole code") << "AB" << QStringList({"AB"});
        QTest::newRow("in small letters") << "ab " << QStringList({"AB"});
        QTest::newRow("only the beginning of a code") << "A" << QStringList();
        QTest::newRow("an inactive courier") << "X9" << QStringList({"X9"});
    }
    void the_chooser_finds_whole_codes()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        courier_fixture f;
        f.add(QStringLiteral("ABC"), QStringLiteral("Hosszú kódú"), Value(1));
        f.add(QStringLiteral("AB"), QStringLiteral("Rövid kódú"), Value(1));
        f.add(QStringLiteral("X9"), QStringLiteral("Kilépett"), Value(1), 0);
        test::scripted_messages msgs;
        futarok_q47_v_rules rules(f.ca);
        rules.open();
        QCOMPARE(test::column_of(rules.list(), "number"), QStringList({"ABC", "AB", "X9"}));
        // A text of blanks does not count as a search: the list keeps its three rows, and not_run
        // tells this apart from a search that found nothing.
        QCOMPARE(rules.search(QStringLiteral("  ")), futarok_q47_v_rules::search_result::not_run);
        QCOMPARE(rules.count(), 3);
        QCOMPARE(rules.search(typed),
                 found.isEmpty() ? futarok_q47_v_rules::search_result::none : futarok_q47_v_rules::search_result::found);
        QCOMPARE(test::column_of(rules.list(), "number"), found);
        // With no row found a null is chosen and the result becomes 0; otherwise the result is the
        // courier's id, which is above 0.
        rules.choose(found.isEmpty() ? Value() : rules.list()->get(QStringLiteral("courier_id")));
        QCOMPARE(rules.result() > 0, !found.isEmpty());
        QCOMPARE(rules.result() == 0, found.isEmpty());
        rules.close();
        QVERIFY(!f.session.used(QStringLiteral("cq47_courier")));
    }

    // The editor: the postal-code assistance in the window, "ÚJ" and "Mentés".
    // The editor's boxes and the chooser's code box name their columns (the
    // code and the plate take fewer characters); the new name's question
    // takes the name's width, typed.
    void the_boxes_take_what_their_columns_take()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        f.add(QStringLiteral("A1"), QStringLiteral("Első"), Value());
        test::scripted_messages msgs;
        instant::futarok_q47_form form(f.ca);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const test::bound_boxes b = test::bound_boxes_of(&form);
        QCOMPARE(b.too_wide, QStringList{});
        for (const char *e : {"txtKod=q47_courier.number", "txtFrsz=q47_courier.license_number", "txtNev=q47_courier.name"})
            QVERIFY2(b.bound.contains(QString::fromLatin1(e)), e);
        QCOMPARE(form.txtKod->maxLength(), 3);
        QCOMPARE(form.txtFrsz->maxLength(), 7);
        // A QPointer turns null when its dialog is deleted, so a later dialog that gets the same
        // address is not taken for the one already served.
        QPointer<QWidget> last;
        // ask_name() blocks in the dialog's own event loop, so the keys have to come from a timer
        // that fires inside that loop. It looks every 10 ms for an active input dialog with a line
        // edit and types into each dialog once.
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            auto *box = d ? d->findChild<QLineEdit *>() : nullptr;
            if (!box || d == last)
                return;
            last = d;
            QTest::keyClicks(box, QString(60, u'n'));
            QTest::keyClick(box, Qt::Key_Return);
        });
        typist.start();
        // Sixty characters are typed and fifty come back: the question stops at the width of the
        // name column.
        QCOMPARE(form.ask_name(), QString(50, u'n'));
        form.reject();

        instant::futarok_q47_v_form chooser(f.ca);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(test::bound_boxes_of(&chooser).bound, QStringList{"txtFutarkod=q47_courier.number"});
        // The code box stops at fifty characters too and turns the small letters into capitals
        // while they are typed.
        QTest::keyClicks(chooser.txtFutarkod, QString(60, u'k'));
        QCOMPARE(chooser.txtFutarkod->text(), QString(50, u'K'));
        chooser.reject();
    }

    void the_editor_main_path()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        const int id = f.add(QStringLiteral("A1"), QStringLiteral("Első"), Value());
        test::scripted_messages msgs;
        instant::futarok_q47_form form(f.ca);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Futárok szerkesztése (SQL)"));
        QCOMPARE(form.grdFutarok->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Jármű"));
        QCOMPARE(form.txtNev->text(), QStringLiteral("Első"));
        QCOMPARE(form.cboJarmu->currentIndex(), -1);
        // The courier has no manufacturing year, yet the box has to show a number. The check after
        // the save makes sure that this 2000 is not written to the table.
        QCOMPARE(form.spnEv->value(), 2000);
        QVERIFY(form.lblIrszTipp->isVisible());

        form.spnIrsz->setFocus();
        // With the old value selected, the first digit replaces it instead of being added to it.
        // The 8 alone is an unknown code below 2000, hence Budapest.
        form.spnIrsz->selectAll();
        QTest::keyClicks(form.spnIrsz, "8");
        QVERIFY(!form.lblIrszTipp->isVisible());
        QCOMPARE(form.txtHelyseg->text(), QStringLiteral("Budapest"));
        // Completes the number to 8200, whose three settlements are then offered in a list.
        QTest::keyClicks(form.spnIrsz, "200");
        QVERIFY(form.cboHelyseg->isVisible());
        QCOMPARE(form.cboHelyseg->count(), 3);
        form.cboHelyseg->hidePopup();
        form.cboHelyseg->setCurrentIndex(1);
        // Leaving the settlement list accepts the entry at index 1. The focus ends in the street
        // box although the code box was asked for; QTRY_VERIFY lets the event loop run until the
        // list is hidden.
        form.txtKod->setFocus();
        QTRY_VERIFY(!form.cboHelyseg->isVisible());
        QCOMPARE(form.txtHelyseg->text(), QStringLiteral("Veszprém - Hely"));
        QCOMPARE(form.focusWidget(), form.txtUtca);

        // 0 offers every code; a chosen row fills code and settlement
        form.spnIrsz->setFocus();
        form.spnIrsz->selectAll();
        QTest::keyClicks(form.spnIrsz, "0");
        QVERIFY(form.cboIrsz->isVisible());
        QCOMPARE(form.cboIrsz->count(), 4);
        form.cboIrsz->hidePopup();
        // The signal is sent by hand because setting the index from code does not raise
        // activated(). Index 2 is the third code by settlement: 1117, 7100, then 2000.
        Q_EMIT form.cboIrsz->activated(2);
        QCOMPARE(form.spnIrsz->value(), 2000);
        QCOMPARE(form.txtHelyseg->text(), QStringLiteral("Szentendre"));

        form.cmdMentes->click();
        QCOMPARE(f.column(id, "postal_code").to_int(), 2000);
        QCOMPARE(f.column(id, "city").to_text(), QStringLiteral("Szentendre"));
        QVERIFY(f.column(id, "manufacturing_year").is_null());  // the year shown stood for none
        QVERIFY(f.column(id, "transportation_type_id").is_null());
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("Az adatok elmentve."));

        // Replaces the modal name dialog, so the click returns without anyone typing. The empty
        // text stands for a cancelled question and must add no row.
        form.ask_name = [] { return QString(); };
        form.cmdUj->click();
        QCOMPARE(form.grdFutarok->model()->rowCount(), 1);
        form.ask_name = [] { return QStringLiteral("Második"); };
        form.cmdUj->click();
        QCOMPARE(form.grdFutarok->model()->rowCount(), 2);
        QCOMPARE(form.txtNev->text(), QStringLiteral("Második"));
        QVERIFY(form.chkAktiv->isChecked());

        // The key goes to the grid's view and not to the form, which shows that Escape closes the
        // editor from inside the grid as well.
        QTest::keyClick(form.grdFutarok->view(), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!f.session.used(QStringLiteral("cq47_courier")));
    }

    void the_chooser_main_path()
    {
        PAKRO_NEED_DATABASE();
        courier_fixture f;
        f.add(QStringLiteral("ABC"), QStringLiteral("Hosszú kódú"), Value(1));
        const int ab = f.add(QStringLiteral("AB"), QStringLiteral("Rövid kódú"), Value(1));
        test::scripted_messages msgs;
        {
            instant::futarok_q47_v_form form(f.ca);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.windowTitle(), QStringLiteral("Futár választás"));
            QCOMPARE(form.lstFutarok->model()->rowCount(), 2);
            QTest::keyClicks(form.txtFutarkod, "ab");
            QCOMPARE(form.txtFutarkod->text(), QStringLiteral("AB"));
            // Return in the code box runs the search and moves the focus to the list, so a second
            // Return chooses the row found. No mouse is needed between them.
            QTest::keyClick(form.txtFutarkod, Qt::Key_Return);
            QCOMPARE(form.lstFutarok->model()->rowCount(), 1);
            QCOMPARE(QApplication::focusWidget(), form.lstFutarok->view());
            QTest::keyClick(form.lstFutarok->view(), Qt::Key_Return);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), ab);
        }
        {
            // The first chooser has left its scope and is destroyed before this one opens on the
            // same session. Escape gives -1, which differs from the 0 of a choice made without a
            // row.
            instant::futarok_q47_v_form form(f.ca);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::keyClick(form.txtFutarkod, Qt::Key_Escape);
            QCOMPARE(form.rules().result(), -1);
            QVERIFY(!f.session.used(QStringLiteral("cq47_courier")));
        }
    }
};

// Supplies main() with a QApplication, which the windows need. The .moc file is included because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(test_futarok_q47)
#include "test_futarok_q47.moc"
