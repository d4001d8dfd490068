/*
 * Runs the customer editor's contact, charge code and portal user rules against a real database,
 * checking both the answer each call gives and the rows it leaves there. Most tests drive the
 * rules objects directly: open a customer, act, then compare the cursor, the recorded message
 * boxes and a fresh SQL query. One test drives the real form instead, with timers that type and
 * click while the modal call blocks. Portal users, contacts and codes are written at once or on a
 * row change, whereas the customer's own active flag waits for the editor's save. Cursors belong
 * to the fixture's shared table object, so tests end by closing them and checking that none stays
 * open.
 */
#include "customers/ugyfel_m.h"
#include "customers/ugyfel_m_form.h"
#include "customers/ugyfel_m_people.h"
#include "customers/ugyfel_m_rules.h"
#include "people_fixture.h"
#include "support/scripted_messages.h"
#include "ui/dialogs/input_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using core::Value;
using customers::ugyfel_m_online_rules;
using customers::ugyfel_m_people_rules;
using customers::ugyfel_m_rules;
using add_result = ugyfel_m_online_rules::add_result;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// Gives the digest as lower-case hex text, the form in which the password column is compared
// below.
QString md5_of(const char *text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex());
}

// Reads by record number instead of moving through the rows, so the current row stays where it
// was. That matters because later checks read the current row after listing a column.
QStringList column_of(const core::Cursor *c, const char *column)
{
    QStringList out;
    const int i = c->column_index(QString::fromLatin1(column));
    for (int recno : c->visible_rows())
        out << c->value(recno, i).to_text();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test builds its own fixture and message recorder, so customers,
// cursors and boxes are not carried over in local state.
class test_ugyfel_m_people : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Called once before the first test, as cleanupTestCase is called once after the last, so the
    // database is opened per run and not per test.
    void initTestCase() { test::open_people_database(); }
    void cleanupTestCase() { test::people_database().reset(); }

    void a_portal_user_is_checked_and_stored_with_the_portal_digest_data()
    {
        // Column names must match the QFETCH names in the test. The expected result travels as an
        // int and the test casts the enum to int to compare it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("told");
        QTest::newRow("no name") << QStringLiteral("  ") << QStringLiteral("kiss") << QStringLiteral("titkos1")
                                 << int(add_result::name_missing) << QStringLiteral("A teljes név nem lehet üres!");
        QTest::newRow("no login") << QStringLiteral("Kiss Anna") << QString() << QStringLiteral("titkos1")
                                  << int(add_result::login_missing) << QStringLiteral("A login név nem lehet üres!");
        QTest::newRow("6 characters") << QStringLiteral("Kiss Anna") << QStringLiteral("kiss") << QStringLiteral("titkos")
                                      << int(add_result::password_short)
                                      << QStringLiteral("A jelszó legalább 7 karakter hosszú kell, hogy legyen!");
        // Ten characters as typed but six once trimmed, so this row fails if the length is ever
        // measured before trimming.
        QTest::newRow("6 characters among blanks")
            << QStringLiteral("Kiss Anna") << QStringLiteral("kiss") << QStringLiteral("  titkos  ") << int(add_result::password_short)
            << QStringLiteral("A jelszó legalább 7 karakter hosszú kell, hogy legyen!");
        QTest::newRow("blanks only") << QStringLiteral("Kiss Anna") << QStringLiteral("kiss") << QStringLiteral("          ")
                                     << int(add_result::password_short)
                                     << QStringLiteral("A jelszó legalább 7 karakter hosszú kell, hogy legyen!");
        // The smallest accepted password: nine characters typed, seven after trimming. Name and
        // login are padded too, so the stored row shows that all three are trimmed.
        QTest::newRow("7 characters among blanks") << QStringLiteral(" Kiss Anna ") << QStringLiteral(" kiss ")
                                                   << QStringLiteral(" titkos1 ") << int(add_result::added)
                                                   << QStringLiteral("Az on-line felhasználó sikeresen hozzáadva.");
    }
    void a_portal_user_is_checked_and_stored_with_the_portal_digest()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, name);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(QString, told);
        test::people_fixture f;
        // Stands in for the message boxes: text, title and icon are collected in boxes, and
        // answers to questions are queued beforehand with script().
        test::scripted_messages msgs;
        ugyfel_m_rules editor(f.ca);
        QVERIFY(editor.open(f.customer));
        // Takes the editor as well as the tables, because a successful add() leaves its mark on
        // the editor's activate_customer.
        ugyfel_m_online_rules online(f.ca, editor);
        online.load();
        QVERIFY(online.can_add());
        QCOMPARE(online.users()->count(), 0);
        online.teljes_nev = name;
        online.login_nev = login;
        online.jelszo = password;
        QCOMPARE(int(online.add()), result);
        // Exactly one box per attempt, for success and refusal alike.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, told);
        QCOMPARE(msgs.boxes[0].title, QString());
        // One flag decides the rest: a success means an information icon, the activation mark and
        // one row, and any refusal means a warning, no mark and no row.
        const bool added = result == int(add_result::added);
        QCOMPARE(msgs.boxes[0].i, added ? icon::information : icon::warning);
        QCOMPARE(editor.activate_customer, added);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM online_user")), added ? 1 : 0);
        if (added) {
            const db::result_set row = f.db.conn().query(
                QStringLiteral("SELECT contact_name, login_name, password, customer_id FROM online_user"));
            QCOMPARE(row.rows[0][0].to_text(), QStringLiteral("Kiss Anna"));
            QCOMPARE(row.rows[0][1].to_text(), QStringLiteral("kiss"));
            // The digest is taken over the trimmed password: " titkos1 " is stored as the digest
            // of "titkos1".
            QCOMPARE(row.rows[0][2].to_text(), md5_of("titkos1"));
            QCOMPARE(row.rows[0][3].to_int(), f.customer);
            // Listed at once, with no last login yet.
            QCOMPARE(column_of(online.users(), "login_name"), QStringList({"kiss"}));
            QVERIFY(online.users()->get(QStringLiteral("last_login_date")).is_null());
            // The fields keep what was typed.
            QCOMPARE(online.jelszo, password);
        }
        // Closing the editor has to close the portal user cursor too, although the online rules
        // loaded it.
        editor.close();
        QVERIFY(!f.open("OnlineUsers"));
    }

    void the_customer_is_activated_by_the_next_save_only_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("Mégse") << false;
        QTest::newRow("Mentés") << true;
    }
    void the_customer_is_activated_by_the_next_save_only()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, saved);
        test::people_fixture f;
        // The customer starts inactive, so a true value at the end can come only from the save.
        f.db.conn().execute(QStringLiteral("UPDATE customer SET active = ? WHERE customer_id = ?"), {Value(false), Value(f.customer)});
        test::scripted_messages msgs;
        {
            ugyfel_m_rules editor(f.ca);
            QVERIFY(editor.open(f.customer));
            ugyfel_m_online_rules online(f.ca, editor);
            online.load();
            online.teljes_nev = QStringLiteral("Kiss Anna");
            online.login_nev = QStringLiteral("kiss");
            online.jelszo = QStringLiteral("titkos12");
            QCOMPARE(online.add(), add_result::added);
            // Adding the user only marks the editor. Without a save the mark is lost on close and
            // the customer stays inactive.
            if (saved)
                QCOMPARE(editor.save(), ugyfel_m_rules::save_result::saved);
            editor.close();
        }
        // The portal user is there in both rows of the test: leaving the editor without saving
        // does not take it back.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM online_user")), 1);
        QCOMPARE(f.value(QStringLiteral("SELECT active FROM customer WHERE customer_id = ?"), {Value(f.customer)}).to_bool(), saved);
    }

    void a_new_customer_gets_no_portal_user()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        test::scripted_messages msgs;
        ugyfel_m_rules editor(f.ca);
        // No id means a customer still being created, so there is nothing yet for a portal user to
        // belong to.
        QVERIFY(editor.open(std::nullopt));
        ugyfel_m_online_rules online(f.ca, editor);
        online.load();
        QVERIFY(!online.can_add());
        // users() is null here even after load(), so callers must check it before use.
        QVERIFY(!online.users());
        // All three inputs are valid, which leaves the missing customer as the reason for the
        // "nothing" result. That result is silent: no box and no row.
        online.teljes_nev = QStringLiteral("Kiss Anna");
        online.login_nev = QStringLiteral("kiss");
        online.jelszo = QStringLiteral("titkos12");
        QCOMPARE(online.add(), add_result::nothing);
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM online_user")), 0);
        editor.close();
    }

    void two_workstations_adding_one_login_make_one_account()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int other = f.add_customer(QStringLiteral("Másik Kft."));
        // The second workstation has its own connection, session and tables, and shares just the
        // database with the first. It also edits another customer, so the login must be unique
        // across customers and not merely within one.
        std::unique_ptr<db::Connection> second_conn = f.db.connect();
        core::DataSession second_session;
        services::catables second(*second_conn, second_session, f.ini);
        test::scripted_messages msgs;
        ugyfel_m_rules first_editor(f.ca), second_editor(second);
        QVERIFY(first_editor.open(f.customer));
        QVERIFY(second_editor.open(other));
        ugyfel_m_online_rules a(f.ca, first_editor), b(second, second_editor);
        // Both sides load before either adds, so the second one's list cannot already show the
        // first one's login and the clash comes up at the insert.
        for (ugyfel_m_online_rules *r : {&a, &b}) {
            r->load();
            r->teljes_nev = QStringLiteral("Kiss Anna");
            r->login_nev = QStringLiteral("kiss");
            r->jelszo = QStringLiteral("titkos12");
        }
        QCOMPARE(a.add(), add_result::added);
        // Drops the first side's success box, so the count below covers the second attempt alone.
        msgs.clear();
        QCOMPARE(b.add(), add_result::refused);
        // A refusal by the server gives two boxes in this order: the SQL error first, then the
        // plain warning from the rules.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("execute_sql_command HIBA"));
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("Az on-line felhasználót NEM sikerült hozzáadni!"));
        QCOMPARE(msgs.boxes[1].i, icon::warning);
        QVERIFY(!second_editor.activate_customer);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM online_user WHERE login_name = 'kiss'")), 1);
        first_editor.close();
        second_editor.close();
    }

    void charge_codes_are_added_and_deleted_at_once()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int empty = f.add_customer(QStringLiteral("Kódtalan Bt."));
        test::scripted_messages msgs;
        ugyfel_m_people_rules r(f.ca);
        r.open(empty);
        QCOMPARE(r.codes()->count(), 0);
        QVERIFY(!r.delete_enabled());
        // Blanks trim to nothing, and an empty code is turned down before any row is written.
        QVERIFY(!r.add_code(QStringLiteral("   ")));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 0);

        // Twenty-five letters, A to Y, are cut to the first twenty, so the stored code ends in T.
        // The call still succeeds.
        QVERIFY(r.add_code(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY")));
        QVERIFY(r.add_code(QStringLiteral(" RAKTÁR ")));
        QVERIFY(r.delete_enabled());
        QCOMPARE(column_of(r.codes(), "charge_code"), QStringList({"ABCDEFGHIJKLMNOPQRST", "RAKTÁR"}));
        // The new row is current, with the key the server gave it.
        QCOMPARE(r.codes()->get(QStringLiteral("charge_code")).to_text(), QStringLiteral("RAKTÁR"));
        // Deleting needs the server's key in the cursor row; a row added without it could not be
        // found again for the delete.
        QCOMPARE(r.codes()->get(QStringLiteral("customer_charge_code_id")).to_int(),
                 f.value(QStringLiteral("SELECT customer_charge_code_id FROM customer_charge_code WHERE charge_code = 'RAKTÁR'")).to_int());
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code WHERE customer_id = ?"), {Value(empty)}), 2);

        // The answer must be queued before remove_code(), which asks its question during the call.
        // "No" returns false and leaves both rows.
        msgs.script(answer::no);
        QVERIFY(!r.remove_code());
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("Biztos, hogy törölni akarod?"));
        QCOMPARE(msgs.boxes.back().i, icon::question);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 2);

        // Makes the server reject the delete after the user has agreed. The row must then stay in
        // the grid as well, or the list would differ from the table.
        f.refuse("DELETE", "customer_charge_code");
        msgs.script(answer::yes);
        QVERIFY(!r.remove_code());
        QVERIFY(msgs.boxes.back().text.contains(QStringLiteral("A szerver nem engedi.")));
        QCOMPARE(r.codes()->count(), 2);
        f.drop_refusal();

        // Two codes need two confirmations. The second pass works only if a remaining row is
        // current after the first delete.
        for (int i = 0; i < 2; ++i) {
            msgs.script(answer::yes);
            QVERIFY(r.remove_code());
        }
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 0);
        QVERIFY(!r.delete_enabled());
        // Adding to a list that has just been emptied must work and enable deleting again.
        QVERIFY(r.add_code(QStringLiteral("ÚJRA")));
        QVERIFY(r.delete_enabled());
        ca_close(f);
    }

    void an_edited_cell_reaches_the_server_when_another_row_becomes_current()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int first = f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        f.add_contact(f.customer, QStringLiteral("Bodnár Ildikó"));
        const int code = f.add_code(f.customer, QStringLiteral("RAKTÁR"));
        f.add_code(f.customer, QStringLiteral("IRODA"));
        // A contact of another customer, which must not show up in the opened list.
        f.add_contact(f.add_customer(QStringLiteral("Másik Kft.")), QStringLiteral("Idegen"));
        test::scripted_messages msgs;
        ugyfel_m_people_rules r(f.ca);
        r.open(f.customer);
        QCOMPARE(column_of(r.contacts(), "contact_name"), QStringList({"Antal Éva", "Bodnár Ildikó"}));
        // set() changes the cursor row alone; the phone is still null on the server until the row
        // is left.
        r.contacts()->set(QStringLiteral("phone"), Value(QStringLiteral("+36 1 555 0101")));
        r.codes()->set(QStringLiteral("charge_code"), Value(QStringLiteral("RAKTÁR 2")));
        QVERIFY(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE customer_contact_id = ?"), {Value(first)}).is_null());
        // Moving to the second contact triggers the write of the first. It touches the contacts
        // only, so the code edited above stays pending.
        r.contacts()->go_to(r.contacts()->visible_rows()[1]);
        QCOMPARE(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE customer_contact_id = ?"), {Value(first)}).to_text(),
                 QStringLiteral("+36 1 555 0101"));
        // The edit still pending in the other grid is written at the editor's end.
        QCOMPARE(f.value(QStringLiteral("SELECT charge_code FROM customer_charge_code WHERE customer_charge_code_id = ?"), {Value(code)})
                     .to_text(),
                 QStringLiteral("RAKTÁR"));
        // The edited code is still the current row, so no row change would write it. This call
        // does, and returns true when the write succeeds.
        QVERIFY(r.write_pending());
        QCOMPARE(f.value(QStringLiteral("SELECT charge_code FROM customer_charge_code WHERE customer_charge_code_id = ?"), {Value(code)})
                     .to_text(),
                 QStringLiteral("RAKTÁR 2"));
        QVERIFY(msgs.boxes.empty());
        ca_close(f);
    }

    void the_editors_tab_adds_a_contact_and_edits_its_phone()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        test::scripted_messages msgs;
        // The steps run 0: editor just opened, 1: waiting for the input box, 2: name entered, 3:
        // phone typed. The counter is shared by the timers below, which use higher numbers.
        int step = 0, waited = 0;
        QTimer typist;
        typist.setInterval(10);
        // The editor call blocks in its own event loop, so the user's part has to run from a timer
        // inside it. A failed QCOMPARE or QVERIFY in here records the failure but leaves just this
        // handler, not the test.
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            // The step advances before the keys are sent, so a later tick cannot answer the box a
            // second time.
            if (auto *input = qobject_cast<ui::InputForm *>(w); input && step == 1) {
                step = 2;
                QCOMPARE(input->question()->text(), QStringLiteral("Új kapcsolattartó neve: "));
                QCOMPARE(input->box()->maxLength(), 50);  // the contact's name column
                QTest::keyClicks(input->box(), QStringLiteral("Kerekes Bela"));
                QTest::keyClick(input->box(), Qt::Key_Return);
                return;
            }
            auto *form = qobject_cast<customers::ugyfel_m_form *>(w);
            if (!form)
                return;
            if (step == 0) {
                form->pgfLapok->setCurrentIndex(6);
                QVERIFY(form->pgfLapok->isTabEnabled(6));
                QVERIFY(!form->cmdTorles->isEnabled());
                step = 1;
                // Queued so that this handler returns before the input box opens. A direct click
                // would open the box from inside the handler and hold it up, while a later tick is
                // what has to fill the box in.
                QMetaObject::invokeMethod(form->cmdUjKapcsolattarto, "click", Qt::QueuedConnection);
            } else if (step == 2) {
                // Waits while the grid has fewer than two rows, for at most 99 ticks of 10 ms,
                // about a second. On the hundredth it goes on and lets the row count check fail
                // instead of waiting forever.
                QAbstractItemView *view = form->grdKapcsolattarto->view();
                // The input box may be gone before the contact is written.
                if (form->grdKapcsolattarto->model()->rowCount() < 2 && ++waited < 100)
                    return;
                // Set before the checks so they run once. The timer below has the form as its
                // context, so it is dropped if the form is destroyed first.
                step = 3;
                // A failed check below leaves the editor open: it closes all the same.
                QTimer::singleShot(2000, form, [form] { form->reject(); });
                QCOMPARE(form->grdKapcsolattarto->model()->rowCount(), 2);
                // The new contact is current; its phone typed in its cell.
                const QModelIndex phone = form->grdKapcsolattarto->model()->index(view->currentIndex().row(), 1);
                QCOMPARE(form->grdKapcsolattarto->model()->index(phone.row(), 0).data().toString(), QStringLiteral("Kerekes Bela"));
                view->setCurrentIndex(phone);
                // Opens the cell's editor, which must be a line edit for the typing below to reach
                // it.
                view->edit(phone);
                auto *cell = qobject_cast<QLineEdit *>(view->indexWidget(phone));
                QVERIFY(cell);
                QCOMPARE(cell->maxLength(), 50);  // the phone column
                // Blanks are typed on both sides, and the value read back from the table is
                // without them.
                QTest::keyClicks(cell, QStringLiteral("  06 30 123 4567 "));
                QTest::keyClick(cell, Qt::Key_Return);
                // The grid takes the cell's text in a queued call: "Mégse" comes after it.
                QMetaObject::invokeMethod(form->cmdMegse, "click", Qt::QueuedConnection);
            }
        });
        typist.start();
        // Blocks until the form closes. It returns -1 on cancel, yet the phone typed before that
        // is in the table: cancelling does not discard grid edits.
        QCOMPARE(customers::ugyfel_m(f.ca, nullptr, f.customer), -1);
        // Proves the script reached its last step, since a handler that never ran would otherwise
        // report nothing.
        QCOMPARE(step, 3);
        QCOMPARE(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE contact_name = 'Kerekes Bela'")).to_text(),
                 QStringLiteral("06 30 123 4567"));
        QVERIFY(!f.open("ccustomer_contact"));

        // Reopened, the editor shows both.
        step = 10;
        // The form is gone once the call returns, so what it showed is copied out here from within
        // the handler.
        QStringList shown;
        bool online_enabled = false, masked = false;
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto *form = qobject_cast<customers::ugyfel_m_form *>(QApplication::activeModalWidget());
            if (!form || step != 10)
                return;
            // Advanced first so the form is read once, even if another tick comes before it
            // closes.
            step = 11;
            online_enabled = form->cmdUjOnline->isEnabled();
            masked = form->txtJelszo->echoMode() == QLineEdit::Password;
            const QAbstractItemModel *m = form->grdKapcsolattarto->model();
            // Joins name and phone as "name/phone"; a contact with no phone gives "Antal Éva/"
            // with nothing after the slash.
            for (int row = 0; row < m->rowCount(); ++row)
                shown << m->index(row, 0).data().toString() + u'/' + m->index(row, 1).data().toString();
            form->reject();
        });
        // One script at a time: the earlier timer is stopped before the next one starts, as both
        // look for the same active form.
        typist.stop();
        reader.start();
        customers::ugyfel_m(f.ca, nullptr, f.customer);
        QCOMPARE(shown, QStringList({"Antal Éva/", "Kerekes Bela/06 30 123 4567"}));
        QVERIFY(online_enabled);
        QVERIFY(masked);

        // A customer being created has no portal users to add yet.
        step = 20;
        QTimer creator;
        creator.setInterval(10);
        QObject::connect(&creator, &QTimer::timeout, [&] {
            auto *form = qobject_cast<customers::ugyfel_m_form *>(QApplication::activeModalWidget());
            if (!form || step != 20)
                return;
            step = 21;
            // Still true from the previous run, so the false expected at the end can come only
            // from this assignment.
            online_enabled = form->cmdUjOnline->isEnabled();
            form->reject();
        });
        reader.stop();
        creator.start();
        QCOMPARE(customers::ugyfel_m(f.ca, nullptr, std::nullopt), -1);
        QCOMPARE(step, 21);
        QVERIFY(!online_enabled);
    }

private:
    // Closes the two cursors that open() on the people rules leaves in the shared tables, then
    // checks that they are gone. For the tests that use those rules without an editor, it must be
    // the last step, because the rules' cursors are unusable after it.
    static void ca_close(test::people_fixture &f)
    {
        f.ca.close_customer_charge_code();
        f.ca.close_customer_contact();
        QVERIFY(!f.open("ccustomer_charge_code"));
        QVERIFY(!f.open("ccustomer_contact"));
    }
};

// Supplies main() with the application object that the form test needs. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(test_ugyfel_m_people)
#include "test_ugyfel_m_people.moc"
