/*
 * Tests how the exceptions of a shipment are listed, added, corrected and deleted, mostly through
 * kivetelek_rules without a window and once through the form on screen. initTestCase starts the
 * database before the first fixture, and exceptions_fixture then sets up the codes, an inactive
 * courier and two shipments. A test calls open(), which chooses the first page, then
 * new_exception() or edit(), fills in the public fields and saves, and ends with close(). Results
 * are checked in the state of the rules, in the message boxes and, with separate SQL, in the
 * tables themselves.
 */
#include "register_fixture.h"
#include "support/scripted_messages.h"
#include "ui/list_grid/list_grid.h"
#include "waybills/kivetelek.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using register_test::at;
using waybills::kivetelek_rules;
using answer = platform::messages::answer;
using icon = platform::messages::icon;
using page = kivetelek_rules::page;

namespace {

// Two codes; courier 13 is inactive, so that the couriers' rule leaves it out.
struct exceptions_fixture : register_test::fixture {
    // Collects the boxes and plays the scripted answers for as long as the fixture lives.
    test::scripted_messages msgs;
    // id is the shipment the tests open; other exists so that its exceptions can be seen to stay
    // out of the list.
    int id = 0, other = 0;

    exceptions_fixture()
    {
        // Deleting before inserting gives each test exactly these two codes, which the counts of 2
        // and 3 further down rely on.
        db.conn().execute(QStringLiteral("DELETE FROM exception_code"));
        // Courier 13 is inserted with a fixed key, so an earlier row with that key has to go
        // first.
        db.conn().execute(QStringLiteral("DELETE FROM courier WHERE courier_id = 13"));
        db.conn().execute(QStringLiteral("INSERT INTO exception_code (exception_code, description, VV, EV) VALUES "
                                         "('NE', 'Nem elérhető', 0, 0), ('CR', 'Címhiba', 0, 0)"));
        db.conn().execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (13, 'Régi', 0, 'BP')"));
        id = shipment("K1");
        other = shipment("K2");
    }
    // Writes straight to the table, past the rules, and returns the new key. Call it before
    // open(), which is when the list is read.
    int exception(int pickup, const char *code, const QDateTime &when, const Value &courier = Value(11), const Value &notes = {})
    {
        return insert("exception", {{"pickup_id", Value(pickup)}, {"exception_code", Value(code)}, {"exception_date", Value(when)},
                                    {"courier_id", courier}, {"notes", notes}},
                      "exception_id");
    }
    // Asks the server and not the form's cursor, so it shows what was really stored. The column
    // name becomes part of the SQL, only the key is a parameter.
    Value of(int exception_id, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM exception WHERE exception_id = ?").arg(QString::fromLatin1(column)),
                      {Value(exception_id)});
    }
    // The codes come in the order of the visible rows, so a comparison checks the sorting as well
    // as the content.
    QStringList list_codes(const kivetelek_rules &r) const
    {
        QStringList out;
        core::Cursor *c = r.list();
        for (int recno : c->visible_rows())
            out << c->value(recno, c->column_index(QStringLiteral("exception_code"))).to_text().trimmed();
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : msgs.boxes)
            out << b.text;
        return out;
    }
};

} // namespace

// The rules keep their cursors in the session of the fixture, so the tests close them before the
// fixture goes away.
class test_kivetelek : public QObject {
    Q_OBJECT

    QTemporaryDir layouts;

private Q_SLOTS:
    void initTestCase()
    {
        register_test::start_database();
        // Keeps the grid's stored layout in a temporary directory, so a test run depends on no
        // earlier layout and leaves none behind.
        ui::list_grid::set_store_file(layouts.filePath(QStringLiteral("grids.ini")));
    }
    // Released here, while the application object of the test still exists.
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // Only this shipment's exceptions are read, oldest first; a courier that is
    // not among the loaded ones shows an empty name. No argument but a number opens.
    void opening()
    {
        PAKRO_NEED_DATABASE();
        exceptions_fixture f;
        // at() takes a day, an hour and optionally minutes: at(5, 9) is 2024.03.05 09:00. The 11
        // o'clock row goes in before the 9 o'clock one, so the expected order CR, NE proves
        // sorting by date and not by key.
        f.exception(f.id, "NE", at(5, 11));
        f.exception(f.id, "CR", at(5, 9), Value(13));
        f.exception(f.other, "NE", at(5, 10));
        kivetelek_rules r(f.a.ca);
        // K1 is the tracking number, not the key. The refusal has to come before any cursor is
        // opened, which the next check confirms.
        QVERIFY(!r.open(Value("K1")));
        QVERIFY(!f.a.session.find(QStringLiteral("cException")));
        QVERIFY(r.open(Value(f.id)));
        QCOMPARE(r.current_page(), page::list);
        QCOMPARE(f.a.session.find(QStringLiteral("cException"))->count(), 2);
        QCOMPARE(f.list_codes(r), (QStringList{QStringLiteral("CR"), QStringLiteral("NE")}));
        core::Cursor *l = r.list();
        // The first row is the one of courier 13, who is inactive and so not loaded. The exception
        // is still listed, with a null in place of the name.
        QVERIFY(l->value(l->visible_rows()[0], l->column_index(QStringLiteral("courier_name"))).is_null());
        QCOMPARE(l->value(l->visible_rows()[1], l->column_index(QStringLiteral("courier_name"))).to_text().trimmed(),
                 QStringLiteral("Anna"));
        // Couriers 11 and 12; the inactive 13 is left out.
        QCOMPARE(r.couriers().size(), size_t(2));
        r.close();
        QVERIFY(f.a.session.aliases().empty());

        kivetelek_rules none(f.a.ca);
        const int third = f.shipment("K3");
        // A shipment without exceptions opens all the same and starts on the empty page instead of
        // the list.
        QVERIFY(none.open(Value(third)));
        QCOMPARE(none.current_page(), page::empty);
        none.close();
    }

    void deleting_needs_level_two_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("level 1") << 1 << false;
        QTest::newRow("level 2") << 2 << true;
    }
    void deleting_needs_level_two()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, enabled);
        exceptions_fixture f;
        const int e = f.exception(f.id, "NE", at(5, 9));
        // Set before the rules are built, so that they see the level whenever they look at it.
        services::globals().alk_jog = level;
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        QCOMPARE(r.delete_enabled(), enabled);
        // Answers the question that remove() asks at level 2. At level 1 the answer is left
        // unused, because no question comes up.
        f.msgs.script(answer::yes);
        // Called even where deletion is disabled, to show that remove() checks the level itself
        // and does not rely on the button.
        r.remove(e);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception")).to_int(), enabled ? 0 : 1);
        if (enabled) {
            QCOMPARE(f.texts(), QStringList{QStringLiteral("Biztos, hogy törölhetem a 2024.03.05 09:00-kor rögzített NE kódot?")});
            QCOMPARE(f.msgs.boxes[0].title, QStringLiteral("Fontos"));
            QCOMPARE(f.msgs.boxes[0].i, icon::question);
            // The only exception is gone, so the page changes from the list to the empty one.
            QCOMPARE(r.current_page(), page::empty);
        } else {
            QVERIFY(f.msgs.boxes.empty());
        }
        r.close();
    }

    // The two refusals, then a save with empty notes: stamped now, the
    // shipment marked by the server, the page back on the list.
    void saving_a_new_exception()
    {
        PAKRO_NEED_DATABASE();
        exceptions_fixture f;
        // Level 1 is enough to add an exception; only deleting asks for more.
        services::globals().alk_jog = 1;
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        QCOMPARE(r.current_page(), page::empty);
        r.new_exception();
        QCOMPARE(r.current_page(), page::new_exception);
        // -1 stands for no courier chosen, the same value a combo box gives for no selection.
        QCOMPARE(r.courier, -1);
        // The returned focus tells the caller which control to go to. The code is checked before
        // the courier, so with both missing only the code is asked for.
        QCOMPARE(r.save_exception(), kivetelek_rules::focus::code_list);
        r.code = QStringLiteral("NE");
        QCOMPARE(r.save_exception(), kivetelek_rules::focus::courier_list);
        QCOMPARE(f.texts(), (QStringList{QStringLiteral("A kivételt előbb ki kell választani!"),
                                         QStringLiteral("A futárt előbb ki kell választani!")}));
        for (const auto &b : f.msgs.boxes) {
            QCOMPARE(b.title, QStringLiteral("Oppsz"));
            QCOMPARE(b.i, icon::warning);
        }
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception")).to_int(), 0);

        f.msgs.clear();
        // The code chosen above is still set after the refusals, so the courier is all that is
        // missing.
        r.courier = 12;
        QCOMPARE(r.save_exception(), kivetelek_rules::focus::none);
        QVERIFY(f.msgs.boxes.empty());
        // The saving notice is a passing text, kept apart from the boxes the user has to answer.
        QCOMPARE(f.msgs.passing_texts, QStringList{QStringLiteral("Mentés...")});
        const auto row = f.db.conn().query(QStringLiteral("SELECT exception_id, exception_code, exception_date, courier_id, notes "
                                                          "FROM exception WHERE pickup_id = ?"),
                                           {Value(f.id)}).rows;
        QCOMPARE(row.size(), size_t(1));
        QCOMPARE(row[0][1].to_text().trimmed(), QStringLiteral("NE"));
        // The date is the fixed time of the fixture, which is why it can be compared exactly.
        QCOMPARE(row[0][2], Value(register_test::now_at));
        QCOMPARE(row[0][3].to_int(), 12);
        // Empty notes are stored as null, not as an empty text.
        QVERIFY(row[0][4].is_null());
        QVERIFY(f.scalar(QStringLiteral("SELECT exception FROM pickup WHERE pickup_id = ?"), {Value(f.id)}).to_bool());
        QCOMPARE(f.scalar(QStringLiteral("SELECT exception_last FROM pickup WHERE pickup_id = ?"), {Value(f.id)}),
                 Value(register_test::now_at));
        QCOMPARE(f.scalar(QStringLiteral("SELECT exception_last_code FROM pickup WHERE pickup_id = ?"), {Value(f.id)}).to_text().trimmed(),
                 QStringLiteral("NE"));
        QCOMPARE(r.current_page(), page::list);
        // A successful save clears both choices, so the next exception does not start with the old
        // ones.
        QCOMPARE(r.courier, -1);
        QVERIFY(r.code.isEmpty());
        // The reload brought the server's key.
        core::Cursor *l = r.list();
        QCOMPARE(l->value(l->visible_rows()[0], l->column_index(QStringLiteral("exception_id"))), row[0][0]);
        r.close();
    }

    // A write the server refuses is told with its text and leaves nothing pending.
    void refused_writes_are_told_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("exception") << "exception";
        QTest::newRow("code") << "exception_code";
    }
    void refused_writes_are_told()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, table);
        exceptions_fixture f;
        // Makes the server reject inserts into this table with the text "tiltva", which is looked
        // for in the box below.
        f.refuse(table, QStringLiteral("INSERT"));
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        r.new_exception();
        if (table == u"exception") {
            r.code = QStringLiteral("NE");
            r.courier = 11;
            r.save_exception();
            // The failed save leaves the new-exception page too. Nothing was stored, so it lands
            // on the empty page and not on the list.
            QCOMPARE(r.current_page(), page::empty);
            QVERIFY(!f.a.session.find(QStringLiteral("cException"))->has_pending());
        } else {
            QVERIFY(!r.save_code(QStringLiteral("XY"), QStringLiteral("Sérült")));
            QVERIFY(!f.a.session.find(QStringLiteral("cException_code"))->has_pending());
            // The refused code has to leave the list again, or the user could pick one that the
            // server does not know.
            QCOMPARE(r.codes().size(), size_t(2));
        }
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QCOMPARE(f.msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY2(f.msgs.boxes[0].text.contains(QStringLiteral("A hibaüzenet: \ntiltva")), qPrintable(f.msgs.boxes[0].text));
        // No exception was there before, and two codes were; a refused write changes neither
        // count.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).to_int(), table == u"exception" ? 0 : 2);
        r.close();
    }

    // An empty message marks the row that must succeed. The test derives the return value, the row
    // count and the later checks from it.
    void a_new_code_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        // A single blank counts as an empty code.
        QTest::newRow("no code") << " " << "Leírás" << "Az új kivétel kódot nem lehet elmenteni, mert üres maga a kód!";
        QTest::newRow("no description") << "XY" << "" << "Az új kivétel kódot nem lehet elmenteni, mert üres a leírása!";
        // The description differs from the stored one, so the refusal is shown to depend on the
        // code alone.
        QTest::newRow("existing") << "NE" << "Más" << "Az új kivétel kódot nem lehet elmenteni, mert már létezik!";
        QTest::newRow("stored") << "XY" << "Sérült csomag" << "";
    }
    void a_new_code()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, code);
        QFETCH(QString, description);
        QFETCH(QString, message);
        exceptions_fixture f;
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        r.new_exception();
        QCOMPARE(r.save_code(code, description), message.isEmpty());
        // The fixture's two codes, plus one if the save went through.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception_code")).to_int(), message.isEmpty() ? 3 : 2);
        if (message.isEmpty()) {
            QVERIFY(f.msgs.boxes.empty());
            // The new code is chosen at once for the exception being entered.
            QCOMPARE(r.code, QStringLiteral("XY"));
            QCOMPARE(r.codes().size(), size_t(3));
            QCOMPARE(f.scalar(QStringLiteral("SELECT description FROM exception_code WHERE exception_code = 'XY'")).to_text(),
                     QStringLiteral("Sérült csomag"));
        } else {
            QCOMPARE(f.texts(), QStringList{message});
            QCOMPARE(f.msgs.boxes[0].title, QStringLiteral("HIBA"));
            QCOMPARE(f.msgs.boxes[0].i, icon::warning);
        }
        r.close();
    }

    // Page 4: a time that is no date is refused; "OK" writes the time, the notes
    // and the courier and marks the open cPickup; "Mégsem" discards;
    // "Futárról lehúzni" writes the whole row at once.
    void correcting_an_exception()
    {
        PAKRO_NEED_DATABASE();
        exceptions_fixture f;
        const int e = f.exception(f.id, "NE", at(5, 9), Value(11), Value("régi"));
        // Opened by the test in the role of the caller, so that close() can be seen to leave it
        // alone.
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(f.id)}));
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        QVERIFY(r.edit(e));
        QCOMPARE(r.current_page(), page::correction);
        QCOMPARE(r.time_text, QStringLiteral("2024.03.05 09:00"));
        QCOMPARE(r.edit_notes, QStringLiteral("régi"));
        // The exception has a courier, so there is something to take off. After unassign() this
        // turns false.
        QVERIFY(r.unassign_shown);
        QCOMPARE(r.edit_courier, 11);

        // There is no month 13. The refusal shows one box, stays on the page and leaves the stored
        // time as it was.
        r.time_text = QStringLiteral("2024.13.05 09:00");
        QVERIFY(!r.ok());
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QCOMPARE(r.current_page(), page::correction);
        QCOMPARE(f.of(e, "exception_date"), Value(at(5, 9)));

        r.time_text = QStringLiteral("2024.03.04 16:30");
        r.edit_notes = QStringLiteral("új megjegyzés");
        r.edit_courier = 12;
        QVERIFY(r.ok());
        // Still the one box from the refusal: a correction that succeeds adds none.
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QCOMPARE(f.of(e, "exception_date"), Value(at(4, 16, 30)));
        QCOMPARE(f.of(e, "notes").to_text(), QStringLiteral("új megjegyzés"));
        QCOMPARE(f.of(e, "courier_id").to_int(), 12);
        QCOMPARE(r.current_page(), page::list);
        QVERIFY(f.scalar(QStringLiteral("SELECT exception FROM pickup WHERE pickup_id = ?"), {Value(f.id)}).to_bool());
        // exception_last gets the time of the change and not the corrected time of the exception,
        // which is now 4 March 16:30.
        QCOMPARE(f.scalar(QStringLiteral("SELECT exception_last FROM pickup WHERE pickup_id = ?"), {Value(f.id)}),
                 Value(register_test::now_at));

        QVERIFY(r.edit(e));
        r.edit_notes = QStringLiteral("eldobva");
        r.cancel();
        // The notes of the last ok() are still there, so cancel() wrote nothing.
        QCOMPARE(f.of(e, "notes").to_text(), QStringLiteral("új megjegyzés"));

        QVERIFY(r.edit(e));
        // Changed before unassign() to show that it saves the other fields of the page along with
        // the courier.
        r.edit_notes = QStringLiteral("lehúzva");
        QVERIFY(r.unassign());
        QCOMPARE(f.msgs.boxes.back().text, QStringLiteral("Futárról lehúzva."));
        QCOMPARE(f.msgs.boxes.back().i, icon::information);
        QVERIFY(f.of(e, "courier_id").is_null());
        QCOMPARE(f.of(e, "notes").to_text(), QStringLiteral("lehúzva"));
        QVERIFY(!r.unassign_shown);
        QCOMPARE(r.edit_courier, -1);
        // Unlike ok(), unassign() stays on the correction page, where the courier choice is now
        // empty.
        QCOMPARE(r.current_page(), page::correction);
        r.close();
        // The caller's cursor stays open and selected again.
        QVERIFY(f.a.session.find(QStringLiteral("cPickup")));
        QCOMPARE(f.a.session.selected()->alias(), QStringLiteral("cPickup"));
        f.a.ca.close_pickup();
    }

    // The cursors the caller had open stay open; only the form's own go.
    void closing_leaves_the_callers_cursors()
    {
        PAKRO_NEED_DATABASE();
        exceptions_fixture f;
        // Opened with a single courier on purpose. The count of 1 below shows that the rules use
        // the cursor they find, since loading their own would give 2.
        f.a.ca.open_courier(db::filter("where courier_id = 11"));
        f.a.ca.open_exception_code();
        kivetelek_rules r(f.a.ca);
        QVERIFY(r.open(Value(f.id)));
        QCOMPARE(r.couriers().size(), size_t(1));
        r.close();
        QVERIFY(f.a.session.find(QStringLiteral("cCourier")));
        QVERIFY(f.a.session.find(QStringLiteral("cException_code")));
        // These two were opened by the rules themselves, so close() takes them away.
        QVERIFY(!f.a.session.find(QStringLiteral("cException")));
        QVERIFY(!f.a.session.find(kivetelek_rules::list_alias));
        f.a.ca.close_tables();
    }

    // On screen: the empty page, a new exception typed and saved, the list.
    void a_new_exception_on_screen()
    {
        PAKRO_NEED_DATABASE();
        exceptions_fixture f;
        waybills::kivetelek_form form(f.a.ca);
        QVERIFY(form.open(Value(f.id)));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Kivételek"));
        // In the form's stack index 0 is the list, 1 the empty page and 2 the new exception.
        QCOMPARE(form.pages->currentIndex(), 1);
        QTest::mouseClick(form.cmdUjUres, Qt::LeftButton);
        QCOMPARE(form.pages->currentIndex(), 2);
        QCOMPARE(form.cboFutar->currentIndex(), -1);
        // The lengths are limited in the input itself, so longer text cannot be typed at all.
        QCOMPARE(form.txtMegjegyzes->maxLength(), 50);
        QCOMPARE(form.txtUjKod->maxLength(), 2);
        form.cboKod->setCurrentIndex(form.cboKod->findData(QStringLiteral("NE")));
        form.txtMegjegyzes->setFocus();
        QTest::keyClicks(form.txtMegjegyzes, "kapu");
        // keyClicks() sends Latin-1 characters, and "ő" is not one of them, so it goes in as a key
        // event that carries its own text.
        QTest::sendKeyEvent(QTest::Click, form.txtMegjegyzes, Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
        QTest::keyClicks(form.txtMegjegyzes, "r");
        const int anna = form.cboFutar->findData(11);
        form.cboFutar->setCurrentIndex(anna);
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user, so the test emits it by hand.
        Q_EMIT form.cboFutar->activated(anna);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QVERIFY2(f.msgs.boxes.empty(), f.msgs.boxes.empty() ? "" : qPrintable(f.msgs.boxes[0].text));
        QCOMPARE(form.pages->currentIndex(), 0);
        QCOMPARE(form.grdKivetelek->view()->model()->rowCount(), 1);
        // The typed pieces "kapu", "ő" and "r" arrive as one text, with the accent kept on its way
        // to the server.
        QCOMPARE(f.scalar(QStringLiteral("SELECT notes FROM exception")).to_text(), QStringLiteral("kapuőr"));
        QApplication::setActiveWindow(&form);
        // Escape has to do all that close() does elsewhere: the window goes, and no cursor stays
        // open in the session.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(f.a.session.aliases().empty());
    }
};

// The application object that the form's widgets need comes from this macro.
QTEST_MAIN(test_kivetelek)
#include "test_kivetelek.moc"
