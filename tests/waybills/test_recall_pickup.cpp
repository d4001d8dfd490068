/*
 * Tests for flagging a shipment as deleted and for recalling it, run against a real database
 * through the rule objects and through the widgets. Most tests build a fixture, insert shipments,
 * drive the code, then read the pickup row back with stored() and compare the recorded message
 * boxes. Answers to questions are queued in scripted_messages before the call that asks them,
 * because the question comes up inside that call. The tests of the dialog and of the refused form
 * queue a timer first, since a modal window would otherwise block the test.
 */
#include "register_fixture.h"
#include "ui/dialogs/input_form.h"
#include "support/scripted_messages.h"
#include "waybills/delete_pickup.h"
#include "waybills/nyilvantartas_sql_rules.h"
#include "waybills/recall_pickup.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

using core::Value;
using register_test::at;
using register_test::fixture;
using answer = platform::messages::answer;
using icon = platform::messages::icon;
using waybills::recall_pickup_rules;

namespace {

// Collects the box texts in the order they were shown, so that one QCOMPARE checks the wording,
// the order and the number of boxes together.
QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.text;
    return out;
}

Value stored(fixture &f, int id, const char *column)
{
    // The column name is pasted into the statement because a placeholder can only carry a value;
    // the id is bound. Pass only column names written in the test.
    return f.scalar(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(id)});
}

// Flags the shipment as delete_pickup does, on its own cPickup.
bool delete_softly(fixture &f, int id)
{
    // delete_pickup works on the row that is open in cPickup, so the filter must select exactly
    // the shipment meant. The cursor is closed again whether or not the flagging succeeded.
    f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
    const bool ok = waybills::delete_pickup(f.a.ca);
    f.a.ca.close_pickup();
    return ok;
}

} // namespace

class test_recall_pickup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { register_test::start_database(); }
    // Released while the QApplication from QTEST_MAIN still exists, not later during static
    // destruction.
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // The flag and the user; every pending change of the cursor goes with it,
    // deleted_date stays. The active list leaves the shipment out until a recall.
    void deleting_softly_and_recalling()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 3;
        // The date is seeded in advance so that the check after the deletion can tell an untouched
        // column from one that was stamped anew.
        const int id = f.shipment("T1", {{"deleted_date", Value(at(1, 12))}});
        f.shipment("T2");
        test::scripted_messages msgs;
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        // Set on the cursor only and not yet sent. The later check on the stored note proves that
        // delete_pickup writes it together with the flag.
        f.a.session.find(QStringLiteral("cPickup"))->set(QStringLiteral("note"), Value("törlés előtt"));
        QVERIFY(waybills::delete_pickup(f.a.ca));
        f.a.ca.close_pickup();
        QVERIFY(msgs.boxes.empty());
        QVERIFY(stored(f, id, "deleted_record").to_bool());
        QCOMPARE(stored(f, id, "deleted_by").to_int(), f.user);
        QCOMPARE(stored(f, id, "deleted_date"), Value(at(1, 12)));
        QCOMPARE(stored(f, id, "note").to_text(), QStringLiteral("törlés előtt"));

        waybills::nyilvantartas_sql_rules reg(f.a.ca);
        reg.open(Value());
        QCOMPARE(fixture::numbers(reg.list()), QStringList{QStringLiteral("T2")});

        recall_pickup_rules r(f.a.ca);
        // Must be queued before entered(), which asks the question and needs the answer before it
        // returns.
        msgs.script(answer::yes);
        // The blanks around the number are dropped: " T1 " finds the shipment, and the log says
        // "T1: OK" without them.
        QCOMPARE(r.entered(QStringLiteral(" T1 ")), recall_pickup_rules::outcome::recalled);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A fuvarlevelet törölte: Kiss Péter\nTényleg vissza akarod állítani?")});
        QCOMPARE(msgs.boxes[0].i, icon::question);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(r.log(), QStringList{QStringLiteral("T1: OK")});
        QVERIFY(!stored(f, id, "deleted_record").to_bool());
        // The list was read while T1 was still flagged, so it has to be refreshed before it can
        // show the recalled row: one number before, two after.
        reg.frissites();
        QCOMPARE(fixture::numbers(reg.list()).size(), 2);
        reg.close();
    }

    // Two ways to lose the row. Gone before the cursor opens, there is nothing to flag and no
    // message; gone after it was opened, the cursor still holds a row, the update is refused and
    // the user is told.
    void a_refused_flag_is_reverted_and_told()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("T1");
        test::scripted_messages msgs;
        f.db.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(id)});
        f.a.ca.open_pickup(db::filter("where tracking_number = 'T1'"));
        QVERIFY(!waybills::delete_pickup(f.a.ca));
        // Nothing opened: no row to flag, nothing said.
        QVERIFY(msgs.boxes.empty());
        f.a.ca.close_pickup();

        const int other = f.shipment("T2");
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(other)}));
        // Deleted behind the open cursor, so delete_pickup still sees a row to flag and fails only
        // when it writes.
        f.db.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(other)});
        QVERIFY(!waybills::delete_pickup(f.a.ca));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        // Only the beginning is compared, because the text of the database error follows the line
        // break.
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("A fuvarlevél nem törölhető. A hibaüzenet: \n")),
                 qPrintable(msgs.boxes[0].text));
        // A failed flag must not stay pending on the cursor, or a later save of the same row would
        // try to send it again.
        QVERIFY(!f.a.session.find(QStringLiteral("cPickup"))->has_pending());
        f.a.ca.close_pickup();
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup")).to_int(), 0);
    }

    // From the menu bar: the number asked; an empty answer does nothing.
    void from_the_menu_bar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty") << "  " << false << QStringList{};
        QTest::newRow("unknown") << "NINCS" << false << QStringList{QStringLiteral("A fuvarlevélszám nem létezik!")};
        QTest::newRow("known, with blanks") << " B1 " << true << QStringList{};
    }
    void from_the_menu_bar()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, flagged);
        QFETCH(QStringList, messages);
        fixture f;
        const int id = f.shipment("B1");
        test::scripted_messages msgs;
        int asked = 0;
        // The function given as the last argument takes the place of the dialog. It counts its
        // calls, so a second question after an empty or unknown number would make the test fail.
        waybills::delete_pickup_program(f.a.ca, nullptr, [&] {
            ++asked;
            return Value(typed);
        });
        QCOMPARE(asked, 1);
        QCOMPARE(texts(msgs), messages);
        for (const auto &b : msgs.boxes) {
            QCOMPARE(b.i, icon::warning);
            QCOMPARE(b.title, QString());
        }
        QCOMPARE(stored(f, id, "deleted_record").to_bool(), flagged);
        // The user is recorded only together with the flag: both are set for " B1 ", neither for
        // the empty and the unknown number.
        QCOMPARE(stored(f, id, "deleted_by").is_null(), !flagged);
        // The program opens cPickup for itself and must leave none behind, on the paths that end
        // early as well.
        QVERIFY(!f.a.session.find(QStringLiteral("cPickup")));
    }

    // The bar's dialog: its texts, an empty box, the answer trimmed.
    void the_number_dialog_of_the_bar()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("B1");
        test::scripted_messages msgs;
        QString title, question, button, initial;
        int limit = 0;
        // The dialog runs its own event loop inside delete_pickup_program, so the code that fills
        // it is queued beforehand and runs once that loop starts. What it reads is copied into
        // locals, because the dialog may be gone when the call returns.
        QTimer::singleShot(0, [&] {
            ui::InputForm *d = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *i = qobject_cast<ui::InputForm *>(w); i && i->isVisible())
                    d = i;
            QVERIFY(d);
            title = d->windowTitle();
            question = d->question()->text();
            button = d->button()->text();
            initial = d->box()->text();
            limit = d->box()->maxLength();
            QTest::keyClicks(d->box(), " B1 ");
            d->button()->click();
        });
        // Without the last argument the program asks through its own dialog, which the queued
        // function answers.
        waybills::delete_pickup_program(f.a.ca, nullptr);
        QCOMPARE(title, QStringLiteral("Fuvarlevél törlése"));
        QCOMPARE(question, QStringLiteral("Fuvarlevélszám: "));
        QCOMPARE(button, QStringLiteral("    Rendben   "));
        QCOMPARE(initial, QString());
        QCOMPARE(limit, 32);   // an identifier, as the look-up takes it
        QVERIFY(msgs.boxes.empty());
        QVERIFY(stored(f, id, "deleted_record").to_bool());
    }

    // Each failed attempt: its message, then the log line; nothing changes.
    void failed_recalls_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("unknown") << "NINCS" << QStringList{QStringLiteral("A fuvarlevélszám nem létezik!")};
        QTest::newRow("not deleted") << "E1" << QStringList{QStringLiteral("A fuvarlevél nincs törölve!")};
        QTest::newRow("answered No") << "E2"
                                     << QStringList{QStringLiteral("A fuvarlevelet törölte: Kiss Péter\nTényleg vissza akarod állítani?")};
        // An identifier's parcel suffix is allowed; its number must fit the column.
        QTest::newRow("a number longer than the column") << QString(21, u'E') + QStringLiteral("_1")
                                                         << QStringList{QStringLiteral("A(z) Törölt fuvarlevél száma mező legfeljebb 20 karakter lehet (most 21)!")};
    }
    void failed_recalls()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, number);
        QFETCH(QStringList, messages);
        fixture f;
        f.shipment("E1");
        const int deleted = f.shipment("E2");
        QVERIFY(delete_softly(f, deleted));
        // No answer is queued, so the E2 row relies on an unscripted question not counting as Yes.
        test::scripted_messages msgs;
        recall_pickup_rules r(f.a.ca);
        // A blank number is no attempt at all: no box and no log line. It runs first, so the log
        // compared below holds just the one failed attempt.
        QCOMPARE(r.entered(QStringLiteral("   ")), recall_pickup_rules::outcome::nothing);
        QVERIFY(r.log().isEmpty());
        QCOMPARE(r.entered(number), recall_pickup_rules::outcome::failed);
        QCOMPARE(texts(msgs), messages);
        // The log keeps the number as it was entered. For the long one that is 21 letters and
        // "_1", 23 characters, while the message counts only the 21 before the suffix.
        QCOMPARE(r.log(), QStringList{number + QStringLiteral(": Nem sikerült!!!")});
        QVERIFY(stored(f, deleted, "deleted_record").to_bool());
    }

    // Three scans in a row on the form: three log lines, the last selected,
    // the field emptied after each success and the focus kept.
    void three_numbers_scanned_in_a_row()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 3;
        std::vector<int> ids;
        for (const char *n : {"S1", "S2", "S3"}) {
            ids.push_back(f.shipment(QString::fromLatin1(n)));
            QVERIFY(delete_softly(f, ids.back()));
        }
        test::scripted_messages msgs;
        waybills::recall_pickup form(f.a.ca);
        QCOMPARE(form.windowTitle(), QStringLiteral("Törlés visszavonása"));
        form.show();
        // The window has to be exposed and active before the field can hold the focus; without
        // that the focusWidget() checks in the loop would fail.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        form.txtFuvarlevelszam->setFocus();
        for (const char *n : {"S1", "S2", "S3"}) {
            // Each successful scan uses up one Yes, so one is queued per number.
            msgs.script(answer::yes);
            QTest::keyClicks(form.txtFuvarlevelszam, QString::fromLatin1(n));
            QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
            QCOMPARE(form.txtFuvarlevelszam->text(), QString());
            QCOMPARE(QApplication::focusWidget(), form.txtFuvarlevelszam);
        }
        QCOMPARE(form.lstNaplo->count(), 3);
        QCOMPARE(form.lstNaplo->item(2)->text(), QStringLiteral("S3: OK"));
        // Rows count from zero, so 2 is the third and newest line.
        QCOMPARE(form.lstNaplo->currentRow(), 2);
        for (int id : ids)
            QVERIFY(!stored(f, id, "deleted_record").to_bool());
        // A failure keeps the number in the field.
        QTest::keyClicks(form.txtFuvarlevelszam, "S1");
        // S1 was recalled in the loop, so it is no longer deleted and this attempt fails before
        // any question. Its log line is the fourth, index 3.
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("S1"));
        QCOMPARE(form.lstNaplo->item(3)->text(), QStringLiteral("S1: Nem sikerült!!!"));
    }

    // Level 2 gets a warning in place of the form; the other tests that need the form's level use
    // 3.
    void level_two_cannot_open_the_form()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 2;
        test::scripted_messages msgs;
        bool shown = false;
        // Queued before the call: should the form open after all, this closes it and the test
        // fails on the flag instead of hanging in a modal loop.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == u"recall_pickup" && w->isVisible()) {
                    shown = true;
                    w->close();
                }
        });
        waybills::open_recall_pickup(f.a.ca, nullptr);
        // A refusal returns without running an event loop, so the queued function gets its turn
        // here, before the flag is checked.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Ehhez nincs jogosultságod!")});
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(test_recall_pickup)
#include "test_recall_pickup.moc"
