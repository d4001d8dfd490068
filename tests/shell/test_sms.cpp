/*
 * Drives the manual SMS form, its rules object and the list of waiting SMS with Qt Test, against
 * the database that test::notice_queue sets up. Text typed into the form, or handed straight to
 * ment, ends up as notification_log rows; queued_sms or the list's own cursor reads them back. The
 * form is modal, so a modal_driver has to exist before open is called and must close the form, or
 * open would not return. The access level in services::globals() and the recorded message boxes
 * are shared state, which is why the level is set before open and the boxes are checked after it.
 */
#include "notice_queue_fixture.h"
#include "shell/sms_ertesitesek.h"
#include "shell/sms_kuldes.h"
#include "shell/sms_rules.h"
#include "shell_fixture.h"
#include "ui/list_grid/list_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

using core::Value;
using shell::sms_kuldes_rules;

namespace {

// Types as the keyboard does, Hungarian letters included.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // keyClicks works out a key code from an ASCII character. A letter such as á goes as an
        // event with an unknown key and its text; a line edit inserts the text, so the key code
        // does not matter.
        if (c.unicode() < 128)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Every waiting SMS row, as the gateway would read it.
struct queued {
    // A row stored by the SMS form is expected to hold 2 here and 0 in pickup_id.
    int notification_type;
    int pickup_id;
    QString mobile;
    QString sms_text;
    // True when processed reads as 0; no_time is true when delivery_date is NULL.
    bool waiting;
    bool no_time;
};

// Reads the whole log in id order, with no filter on type or on processed, so a check on the
// number of rows also notices an e-mail or a delivered row that should not be there.
std::vector<queued> queued_sms(db::Connection &c)
{
    std::vector<queued> out;
    const auto r = c.query(QStringLiteral("SELECT notification_type, pickup_id, mobile, sms_text, processed, delivery_date "
                                          "FROM notification_log ORDER BY id"));
    // The indexes follow the column order of the SELECT and the braces follow the member order of
    // queued, so a change to one of the three must be made in the others.
    for (const auto &row : r.rows)
        out.push_back({static_cast<int>(row[0].to_int()), static_cast<int>(row[1].to_int()), row[2].to_text(),
                       row[3].to_text(), row[4].to_int() == 0, row[5].is_null()});
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies rows to the
// slot of the same name, which runs once for each row, with init before and cleanup after each
// run.
class test_sms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Points the grid store at the temporary folder, so opening a grid here does not use a store
    // file left by another program run.
    void init() { ui::list_grid::set_store_file(store_.filePath(QStringLiteral("grids.ini"))); }
    // Runs after a failed test too, so a level set in alk_jog does not leak into the next one.
    void cleanup() { services::globals().clear_login(); }

    void the_manual_sms_opens_from_level_four_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opens");
        // 3 and 4 sit on the two sides of the limit; 5 shows that the check is "at least 4" and
        // not "exactly 4".
        QTest::newRow("central manager") << 3 << false;
        QTest::newRow("director") << 4 << true;
        QTest::newRow("chief executive") << 5 << true;
    }
    void the_manual_sms_opens_from_level_four()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, opens);
        test::notice_queue q;
        services::globals().alk_jog = level;
        bool shown = false;
        // With level 3 the cast finds no form, so shown stays false. With 4 and 5 the reject ends
        // the modal form and lets open return.
        test::modal_driver driver([&](QWidget *w) {
            if (auto *f = qobject_cast<shell::sms_kuldes *>(w)) {
                shown = f->windowTitle() == QString::fromUtf8("SMS küldés");
                f->reject();
            }
        });
        shell::sms_kuldes::open(*q.ca);
        QCOMPARE(shown, opens);
        if (opens) {
            QVERIFY(q.boxes.boxes.empty());
        } else {
            // A refusal is exactly one warning box with an empty title; an allowed opening shows
            // none.
            QCOMPARE(q.boxes.boxes.size(), size_t(1));
            QCOMPARE(q.boxes.boxes.front().i, platform::messages::icon::warning);
            QCOMPARE(q.boxes.boxes.front().title, QString());
            QCOMPARE(q.boxes.boxes.front().text, QString::fromUtf8("Ehhez nincs jogosultságod!"));
        }
    }

    // The form's main path: a message with an apostrophe is queued cleaned, the
    // message box empties and the number stays; with the number emptied, nothing
    // is stored and the message is kept.
    void a_director_queues_a_free_sms()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        services::globals().alk_jog = 4;
        // The values are collected inside the driver and compared after open returns. A failing
        // QCOMPARE returns from the function it stands in, so inside the lambda it would leave the
        // form open.
        QStringList after_save;
        QStringList after_empty_number;
        QString tooltip;
        int max_number = 0, max_message = 0;
        bool message_focused = false;
        bool window_active = false;
        test::modal_driver driver([&](QWidget *w) {
            auto *f = qobject_cast<shell::sms_kuldes *>(w);
            if (!f)
                return;
            tooltip = f->txtTelefonszam->toolTip();
            max_number = f->txtTelefonszam->maxLength();
            max_message = f->txtUzenet->maxLength();
            // With its leading space the number is 13 characters long, so it fits the limit of 14
            // uncut.
            type(f->txtTelefonszam, QStringLiteral(" +36301234567"));
            type(f->txtUzenet, QString::fromUtf8("Kovács's pack "));
            // Qt delivers an Alt shortcut only in the active window, so the key press below must
            // wait for the activation. The result is checked after the form has closed.
            f->activateWindow();
            window_active = QTest::qWaitForWindowActive(f);
            QTest::keyClick(f->focusWidget(), Qt::Key_M, Qt::AltModifier);
            // Waits at most about 2 seconds (100 times 20 ms) for the message box to empty, which
            // is the sign that the save went through, and leaves as soon as it has.
            for (int i = 0; i < 100 && !f->txtUzenet->text().isEmpty(); ++i)
                QTest::qWait(20);
            after_save = {f->txtTelefonszam->text(), f->txtUzenet->text()};
            message_focused = f->txtUzenet->hasFocus() || QApplication::focusWidget() == f->txtUzenet;
            // The second save has a message but no number. It goes through the button, while the
            // first went through the keyboard.
            f->txtTelefonszam->clear();
            type(f->txtUzenet, QStringLiteral("Masodik"));
            f->cmdMentes->click();
            after_empty_number = {f->txtTelefonszam->text(), f->txtUzenet->text()};
            QTest::keyClick(f, Qt::Key_Escape);
        });
        shell::sms_kuldes::open(*q.ca);

        QVERIFY(window_active);
        QCOMPARE(tooltip, QString::fromUtf8("Nemzetközi formában kell megadni a számot, pl: +36301234567"));
        QCOMPARE(max_number, 14);
        QCOMPARE(max_message, 254);
        // The box keeps the number as typed, space included; only the stored value, checked below,
        // is trimmed.
        QCOMPARE(after_save, QStringList({QStringLiteral(" +36301234567"), QString()}));
        QVERIFY(message_focused);
        QCOMPARE(after_empty_number, QStringList({QString(), QStringLiteral("Masodik")}));
        const auto rows = queued_sms(q.db.conn());
        // Two saves, one row: the one without a number left nothing behind.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].notification_type, 2);
        QCOMPARE(rows[0].pickup_id, 0);
        QCOMPARE(rows[0].mobile, QStringLiteral("+36301234567"));
        // The apostrophe becomes a backtick and the trailing space is gone.
        QCOMPARE(rows[0].sms_text, QString::fromUtf8("Kovács`s pack"));
        QVERIFY(rows[0].waiting);
        QVERIFY(rows[0].no_time);
        // Only the first save reports; the second one shows no box.
        QCOMPARE(q.boxes.boxes.size(), size_t(1));
        QCOMPARE(q.boxes.boxes.front().i, platform::messages::icon::information);
        QCOMPARE(q.boxes.boxes.front().title, QString());
        QCOMPARE(q.boxes.boxes.front().text, QString::fromUtf8("Az üzenet hamarosan kézbesítve lesz."));
    }

    void nothing_is_queued_without_a_number_and_a_message_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        // One side is missing or blank in each row while the other is valid, so neither check can
        // hide behind the other. Text made of spaces counts as empty.
        QTest::newRow("no number") << "" << "Holnap hozzuk.";
        QTest::newRow("blank number") << "   " << "Holnap hozzuk.";
        QTest::newRow("no message") << "+36301234567" << "";
        QTest::newRow("blank message") << "+36301234567" << "  ";
    }
    void nothing_is_queued_without_a_number_and_a_message()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, number);
        QFETCH(QString, message);
        test::notice_queue q;
        // Calls ment with no form and no access level set, so the result depends on the two texts
        // alone.
        sms_kuldes_rules rules(*q.ca);
        // The refusal is silent: an outcome of nothing, no row and no message box.
        QCOMPARE(rules.ment(number, message), sms_kuldes_rules::outcome::nothing);
        QCOMPARE(q.rows(), 0);
        QVERIFY(q.boxes.boxes.empty());
    }

    // A refused insert: the facade's box, and both fields keep what was typed.
    void a_failed_insert_keeps_both_fields()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        services::globals().alk_jog = 4;
        QStringList fields;
        test::modal_driver driver([&](QWidget *w) {
            auto *f = qobject_cast<shell::sms_kuldes *>(w);
            if (!f)
                return;
            type(f->txtTelefonszam, QStringLiteral("+36301234567"));
            type(f->txtUzenet, QStringLiteral("Holnap hozzuk."));
            // Renamed after the form has opened, so the insert is the step that meets the missing
            // table, on a connection that otherwise still works.
            q.db.conn().execute_script(QStringLiteral("ALTER TABLE notification_log RENAME TO notification_log_old"));
            f->cmdMentes->click();
            // Read before reject, while the form is certain to exist.
            fields = {f->txtTelefonszam->text(), f->txtUzenet->text()};
            f->reject();
        });
        shell::sms_kuldes::open(*q.ca);
        QCOMPARE(fields, QStringList({QStringLiteral("+36301234567"), QStringLiteral("Holnap hozzuk.")}));
        QCOMPARE(q.boxes.boxes.size(), size_t(1));
        QCOMPARE(q.boxes.boxes.front().title, QStringLiteral("execute_sql_command HIBA"));
    }

    // The view: the queued SMS in the grid with no delivery time, the delivered
    // one only counted; closing it closes cSMS and gives the toolbar back.
    void the_view_lists_the_waiting_sms_and_counts_the_delivered()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        QMainWindow main;
        ui::create_toolbar(main);
        // Queues through the real rules, so the grid is checked with text that ment has already
        // cleaned.
        QCOMPARE(sms_kuldes_rules(*q.ca).ment(QStringLiteral("+36301234567"), QString::fromUtf8("Kovács's pack")),
                 sms_kuldes_rules::outcome::queued);
        // One delivered SMS and one e-mail: the first may show up only in the delivered count, the
        // second in neither count.
        q.sms(QStringLiteral("Kézbesítve."), 1);
        q.email(QStringLiteral("kovacs@example.hu"), QStringLiteral("Csomagja megérkezett"));
        // Drops the box that ment showed, so the check further down speaks of the view alone.
        q.boxes.clear();

        // The form is not modal, so open returns with it still alive. The QPointer turns null when
        // the form is deleted, which is how the test sees the closing.
        QPointer<shell::sms_ertesitesek> form = shell::sms_ertesitesek::open(*q.ca);
        QCOMPARE(form->objectName(), QStringLiteral("sms_ertesitok"));
        QCOMPARE(form->windowTitle(), QString::fromUtf8("SMS értesítések"));
        QVERIFY(!form->isModal());
        QVERIFY(!ui::tbar()->buttons_enabled());
        QAbstractItemModel *m = form->grdSms->view()->model();
        QCOMPARE(m->rowCount(), 1);
        // Columns are looked up by field name, so the test does not depend on their order in the
        // grid.
        const int kezbesiteni = form->grdSms->model()->column_of(QStringLiteral("kezbesiteni"));
        const int szoveg = form->grdSms->model()->column_of(QStringLiteral("szoveg"));
        QCOMPARE(m->index(0, kezbesiteni).data().toString(), QString());
        QCOMPARE(m->index(0, szoveg).data().toString(), QString::fromUtf8("Kovács`s pack"));
        QCOMPARE(form->lblInfo->text(),
                 QString::fromUtf8("Összesen várakozó SMS: 1 db., Eddig kézbesített SMS-ek száma összesen: 1 db."));
        QVERIFY(q.session.used(QStringLiteral("cSMS")));
        QVERIFY(q.boxes.boxes.empty());

        form->cmdBezaras->click();
        // The deletion may need the event loop, so this waits for it; the cursor name and the
        // toolbar are checked only once the form is gone.
        QTRY_VERIFY(form.isNull());
        QVERIFY(!q.session.used(QStringLiteral("cSMS")));
        QVERIFY(ui::tbar()->buttons_enabled());
    }

    // Waiting is empty or 0; a claimed e-mail and delivered rows are not; the
    // text is trimmed and cut to its first 254 characters.
    void the_list_holds_only_the_waiting_sms()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        shell::sms_ertesitesek_rules rules(*q.ca);
        // An empty list is not a failure: load succeeds and both counts read 0.
        QVERIFY(rules.load());
        QCOMPARE(rules.info(),
                 QString::fromUtf8("Összesen várakozó SMS: 0 db., Eddig kézbesített SMS-ek száma összesen: 0 db."));
        rules.close();

        // 300 letters with two spaces on either side. Trimming first and cutting second leaves 254
        // letters; the other way round, the two leading spaces would use up part of the cut and
        // leave 252. As ő takes two bytes in UTF-8, the cut must count characters.
        const QString long_text = QString(300, u'ő');
        const int empty = q.sms(QStringLiteral("  ") + long_text + QStringLiteral("  "));
        q.db.conn().execute(QStringLiteral("UPDATE notification_log SET processed = NULL WHERE id = ?"), {Value(empty)});
        q.sms(QStringLiteral("Nulla"));
        q.sms(QStringLiteral("Egy"), 1);
        q.sms(QStringLiteral("Kettő"), 1);
        const int claimed = q.email(QStringLiteral("kovacs@example.hu"), QStringLiteral("Csomagja megérkezett"));
        // With processed at 2 the e-mail is neither waiting nor delivered, and must not change the
        // counts below.
        q.db.conn().execute(QStringLiteral("UPDATE notification_log SET processed = 2 WHERE id = ?"), {Value(claimed)});

        QVERIFY(rules.load());
        core::Cursor *c = rules.list();
        QCOMPARE(c->count(), 2);
        QStringList texts;
        for (c->go_top(); !c->eof(); c->skip())
            texts << c->get(QStringLiteral("szoveg")).to_text();
        // Sorted here because the order of the list is not part of this check.
        texts.sort();
        QCOMPARE(texts, QStringList({QStringLiteral("Nulla"), long_text.left(254)}));
        // Two waiting are the NULL row and "Nulla"; two delivered are "Egy" and "Kettő".
        QCOMPARE(rules.info(),
                 QString::fromUtf8("Összesen várakozó SMS: 2 db., Eddig kézbesített SMS-ek száma összesen: 2 db."));
        rules.close();
        QVERIFY(!q.session.used(QStringLiteral("cSMS")));
    }

private:
    // Lives as long as the test object, so the grid store is shared by its tests and removed at
    // the end.
    QTemporaryDir store_;
};

QTEST_MAIN(test_sms)
#include "test_sms.moc"
