/*
 * Tests the contact chooser and its editor on a database. ugyfel_kontakt_v_rules lists
 * cCustomer_Contact by the caller's filter and keeps a highlighted row; ugyfel_kontakt_m_rules
 * edits that row, so the list has to be open first. Additions, deletions and saves reach the
 * server at once, while edits left without a save must be gone after close. Refusals by the server
 * are staged with the fixture and read back from scripted message boxes. The last two tests work
 * the modal forms from timers, with a step counter that keeps their input in order.
 */
#include "customers/ugyfel_kontakt_v.h"
#include "customers/ugyfel_kontakt_v_form.h"
#include "customers/ugyfel_kontakt_v_rules.h"
#include "people_fixture.h"
#include "support/scripted_messages.h"
#include "ui/dialogs/input_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using core::Value;
using customers::ugyfel_kontakt_m_rules;
using customers::ugyfel_kontakt_v_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// Condition and order travel together, with the customer bound to the question mark. The order by
// matters to the tests: it decides where a new contact lands and which row follows a deleted one.
db::filter of_customer(int id)
{
    return db::filter("where customer_id = ? order by contact_name", {Value(id)});
}

// The highlight is the current row of the list, so reading a column without a row number gives the
// highlighted contact.
QString name_of(const ugyfel_kontakt_v_rules &r)
{
    return r.list()->get(QStringLiteral("contact_name")).to_text();
}

// Returns the names in list order, so a comparison checks the sorting as well as the content.
QStringList names(const ugyfel_kontakt_v_rules &r)
{
    QStringList out;
    const core::Cursor *c = r.list();
    const int column = c->column_index(QStringLiteral("contact_name"));
    for (int recno : c->visible_rows())
        out << c->value(recno, column).to_text();
    return out;
}

} // namespace

class test_ugyfel_kontakt_v : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::open_people_database(); }
    void cleanupTestCase() { test::people_database().reset(); }

    void the_contact_named_by_the_order_form_is_highlighted_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("kontaktnev");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("the beginning of the third") << true << QStringLiteral("Ker") << QStringLiteral("Kerekes Béla");
        QTest::newRow("letter case aside") << true << QStringLiteral("kerekes") << QStringLiteral("Kerekes Béla");
        // A name without a match falls back to the first row, just as an empty one does.
        QTest::newRow("no name begins with it") << true << QStringLiteral("Zoltán") << QStringLiteral("Antal Éva");
        QTest::newRow("empty") << true << QString() << QStringLiteral("Antal Éva");
        // The same "Ker" as in the first case, but with the flag off the name is not used.
        QTest::newRow("the order form is closed") << false << QStringLiteral("Ker") << QStringLiteral("Antal Éva");
    }
    void the_contact_named_by_the_order_form_is_highlighted()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, exists);
        QFETCH(QString, kontaktnev);
        QFETCH(QString, highlighted);
        test::people_fixture f;
        // Added out of name order, so the third place of Kerekes Béla comes from the filter's
        // order by.
        f.add_contact(f.customer, QStringLiteral("Kerekes Béla"));
        f.add_contact(f.customer, QStringLiteral("Antal Éva"), QStringLiteral("Csak délelőtt"));
        f.add_contact(f.customer, QStringLiteral("Bodnár Ildikó"));
        // Begins with "Ker" too and would sort ahead of Kerekes Béla, so it would take the
        // highlight if the customer condition failed.
        f.add_contact(f.add_customer(QStringLiteral("Másik Kft.")), QStringLiteral("Kerekes Adél"));
        // The name is handed over in globals that outlast a single test, so both are set for each
        // data row, before the list opens.
        services::globals().kontaktnev = kontaktnev;
        services::globals().kontaktnev_exists = exists;
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        QCOMPARE(names(r), QStringList({"Antal Éva", "Bodnár Ildikó", "Kerekes Béla"}));
        QCOMPARE(name_of(r), highlighted);
        // The note follows the highlighted row; Antal Éva is the one contact that was given one.
        QCOMPARE(r.note(), highlighted == u"Antal Éva" ? QStringLiteral("Csak délelőtt") : QString());
        r.close();
        QVERIFY(!f.open("cCustomer_Contact"));
    }

    void without_a_condition_every_contact_is_listed_in_key_order()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.add_contact(f.customer, QStringLiteral("Zsolt"));
        f.add_contact(f.add_customer(QStringLiteral("Másik Kft.")), QStringLiteral("Anna"));
        // The first nullopt is the missing condition, the second the missing customer. Without a
        // condition the list runs by key, so Zsolt, added first, precedes Anna; without a customer
        // adding is refused.
        ugyfel_kontakt_v_rules r(f.ca, std::nullopt, std::nullopt);
        r.open();
        QCOMPARE(names(r), QStringList({"Zsolt", "Anna"}));
        QVERIFY(!r.can_add());
        QVERIFY(!r.add(QStringLiteral("Senki")));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_contact")), 2);
        r.close();
    }

    void a_new_contact_is_written_at_once_and_highlighted_in_the_callers_order_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("listed");
        // The expected position counted from 0; -1 marks an answer that must add nothing, and the
        // result expected of add is derived from it.
        QTest::addColumn<int>("highlighted");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList({"Antal Éva", "Kerekes Béla"}) << -1;
        QTest::newRow("between the two, trimmed")
            << QStringLiteral("  Bodnár Ildikó ") << QStringList({"Antal Éva", "Bodnár Ildikó", "Kerekes Béla"}) << 1;
        // A name already there is stored as a second row, and the highlight is expected on the
        // first of the two.
        QTest::newRow("a name already there")
            << QStringLiteral("Antal Éva") << QStringList({"Antal Éva", "Antal Éva", "Kerekes Béla"}) << 0;
        // The 60 letters are cut to 50 and sort behind Kerekes Béla, at position 2.
        QTest::newRow("longer than the column") << QString(60, QLatin1Char('X'))
                                                << QStringList({"Antal Éva", "Kerekes Béla", QString(50, QLatin1Char('X'))}) << 2;
    }
    void a_new_contact_is_written_at_once_and_highlighted_in_the_callers_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, answer);
        QFETCH(QStringList, listed);
        QFETCH(int, highlighted);
        test::people_fixture f;
        f.add_contact(f.customer, QStringLiteral("Kerekes Béla"));
        f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        QCOMPARE(r.add(answer), highlighted >= 0);
        // The list shows the new row in its place by name straight away, whereas the charge code
        // chooser closes after an addition and leaves its list as it was.
        QCOMPARE(names(r), listed);
        // Counted before close, so the row must already be on the server.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_contact WHERE customer_id = ?"), {Value(f.customer)}),
                 listed.size());
        if (highlighted >= 0)
            QCOMPARE(r.position(), highlighted);
        r.close();
    }

    void a_deletion_asks_and_keeps_the_position_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("No keeps the row") << 2 << false << QStringList({"A", "B", "C"}) << QStringLiteral("C");
        // Position 1 is kept: with B gone, C moves up into it and takes the highlight.
        QTest::newRow("the middle one") << 1 << true << QStringList({"A", "C"}) << QStringLiteral("C");
        // Nothing is left at position 2, so the highlight falls back to the new last row, B.
        QTest::newRow("the last one") << 2 << true << QStringList({"A", "B"}) << QStringLiteral("B");
    }
    void a_deletion_asks_and_keeps_the_position()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, at);
        QFETCH(bool, yes);
        QFETCH(QStringList, left);
        QFETCH(QString, highlighted);
        test::people_fixture f;
        for (const char *n : {"A", "B", "C"})
            f.add_contact(f.customer, QString::fromLatin1(n));
        test::scripted_messages msgs;
        msgs.script(yes ? answer::yes : answer::no);
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        r.highlight_position(at);
        QCOMPARE(r.remove(), yes);
        // The question is the one box in each case: neither a "no" nor a successful deletion is
        // reported.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Töröljem ezt a rekordot?"));
        QCOMPARE(msgs.boxes[0].i, icon::question);
        QCOMPARE(names(r), left);
        QCOMPARE(name_of(r), highlighted);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_contact")), left.size());
        r.close();
    }

    void a_refused_deletion_shows_the_servers_text_and_keeps_the_row()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.add_contact(f.customer, QStringLiteral("Marad Mária"));
        f.refuse("DELETE", "customer_contact");
        test::scripted_messages msgs;
        msgs.script(answer::yes);
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        r.remove();
        // The first box is the question, so the server's text can only come in a later one; back()
        // reads the last.
        QVERIFY(msgs.boxes.size() >= 2);
        QVERIFY(msgs.boxes.back().text.contains(QStringLiteral("A szerver nem engedi.")));
        QCOMPARE(names(r), QStringList({"Marad Mária"}));
        r.close();
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_contact")), 1);
        QVERIFY(!f.open("cCustomer_Contact"));
    }

    void the_editor_saves_by_key_and_a_refusal_keeps_it_open()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int id = f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        {
            test::scripted_messages msgs;
            // The editor gets no key: it takes the highlighted row of the open list, here the
            // single contact.
            ugyfel_kontakt_m_rules m(f.ca);
            QCOMPARE(m.value(QStringLiteral("contact_name")), QStringLiteral("Antal Éva"));
            // The contact was added without a phone, and the missing value reads as empty text.
            QCOMPARE(m.value(QStringLiteral("phone")), QString());
            m.set_value(QStringLiteral("phone"), QStringLiteral("+36 1 555 0101"));
            m.set_value(QStringLiteral("note"), QStringLiteral("Hétfőn nem"));
            QVERIFY(m.save());
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QCOMPARE(msgs.boxes[0].text, QStringLiteral("Az adatok elmentve."));
            QCOMPARE(msgs.boxes[0].i, icon::information);
        }
        QCOMPARE(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE customer_contact_id = ?"), {Value(id)}).to_text(),
                 QStringLiteral("+36 1 555 0101"));
        // The list shows the saved note without being opened again.
        QCOMPARE(r.note(), QStringLiteral("Hétfőn nem"));

        // Set after the successful save, so the number then on the server tells the two attempts
        // apart.
        f.refuse("UPDATE", "customer_contact");
        {
            test::scripted_messages msgs;
            ugyfel_kontakt_m_rules m(f.ca);
            m.set_value(QStringLiteral("phone"), QStringLiteral("06 30 111 2222"));
            QVERIFY(!m.save());
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
            QCOMPARE(msgs.boxes[0].i, icon::warning);
            QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Nem sikerült a kapcsolattartó adatainak mentése!\n")));
            QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("A szerver nem engedi.")));
            // What was typed stays in the fields for another try.
            QCOMPARE(m.value(QStringLiteral("phone")), QStringLiteral("06 30 111 2222"));
        }
        // Lifted before closing: if close still sent the rejected number, the update would now
        // succeed and the check below would find "06 30 111 2222".
        f.drop_refusal();
        r.close();
        QCOMPARE(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE customer_contact_id = ?"), {Value(id)}).to_text(),
                 QStringLiteral("+36 1 555 0101"));
    }

    void typing_left_with_escape_never_reaches_the_server()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int first = f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        f.add_contact(f.customer, QStringLiteral("Bodnár Ildikó"));
        ugyfel_kontakt_v_rules r(f.ca, of_customer(f.customer), f.customer);
        r.open();
        {
            // The editor goes out of scope with a changed name and no call of save, which stands
            // for leaving it with Escape.
            ugyfel_kontakt_m_rules m(f.ca);
            m.set_value(QStringLiteral("contact_name"), QStringLiteral("Elgépelt"));
        }
        // Moving to another row and closing the list both come before the look at the server,
        // because a pending change could be written at either point.
        r.highlight_position(1);
        r.close();
        QCOMPARE(f.value(QStringLiteral("SELECT contact_name FROM customer_contact WHERE customer_contact_id = ?"), {Value(first)})
                     .to_text(),
                 QStringLiteral("Antal Éva"));
    }

    void escape_returns_nothing_and_keeps_what_was_added()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int first = f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        test::scripted_messages msgs;
        // 0 presses the button for a new contact, 1 answers the question for its name, 2 leaves
        // the chooser with Escape, and 3 means done.
        int step = 0;
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *input = qobject_cast<ui::InputForm *>(w); input && step == 1) {
                // The name's question takes the column's width.
                QCOMPARE(input->box()->maxLength(), 50);
                QTest::keyClicks(input->box(), QStringLiteral("Új Ember"));
                QTest::keyClick(input->box(), Qt::Key_Return);
                // From here on the ticks pass over the input box and wait for the chooser to be
                // the active window again.
                step = 2;
            } else if (auto *form = qobject_cast<customers::ugyfel_kontakt_v_form *>(w)) {
                if (step == 0) {
                    QVERIFY(form->cmdUj->isEnabled());
                    step = 1;
                    // Queued: a timer does not fire again while its own slot runs the input box.
                    QMetaObject::invokeMethod(form->cmdUj, "click", Qt::QueuedConnection);
                } else if (step == 2) {
                    step = 3;
                    // After an addition the focus waits on this button, ready to accept the new
                    // contact; Escape goes to the form instead.
                    QCOMPARE(form->focusWidget(), form->cmdRendben);
                    QTest::keyClick(form, Qt::Key_Escape);
                }
            }
        });
        typist.start();
        // Escape gives -1 although a contact was added in between; the count below shows that the
        // addition is not taken back.
        QCOMPARE(customers::ugyfel_kontakt_v(f.ca, nullptr, of_customer(f.customer), f.customer), -1);
        QCOMPARE(step, 3);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_contact WHERE contact_name = ?"), {Value(QStringLiteral("Új Ember"))}),
                 1);
        QVERIFY(!f.open("cCustomer_Contact"));

        // Enter on the highlighted row chooses it.
        services::globals().kontaktnev = QStringLiteral("Antal");
        services::globals().kontaktnev_exists = true;
        // The first handler has no branch for 10, so it leaves the second chooser alone; the new
        // handler starts from this value.
        step = 10;
        QTimer chooser;
        chooser.setInterval(10);
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            if (auto *form = qobject_cast<customers::ugyfel_kontakt_v_form *>(QApplication::activeModalWidget()); form && step == 10) {
                step = 11;
                // The name in the globals puts the highlight on Antal Éva, so Return on the list
                // gives her key.
                QTest::keyClick(form->lstUgyfelek->view(), Qt::Key_Return);
            }
        });
        typist.stop();
        chooser.start();
        QCOMPARE(customers::ugyfel_kontakt_v(f.ca, nullptr, of_customer(f.customer), f.customer), first);
    }

    void the_editor_left_with_escape_changes_nothing_and_the_chooser_returns()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int id = f.add_contact(f.customer, QStringLiteral("Antal Éva"));
        test::scripted_messages msgs;
        int step = 0;
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            // While the editor is open it is the active modal widget, not the chooser beneath it.
            // Once Escape has closed it the chooser is active again, and step 2 applies.
            if (auto *editor = qobject_cast<customers::ugyfel_kontakt_m_form *>(w); editor && step == 1) {
                step = 2;
                QCOMPARE(editor->txtname->text(), QStringLiteral("Antal Éva"));
                QTest::keyClicks(editor->txtPhone, QStringLiteral("06 1 999 9999"));
                QTest::keyClick(editor, Qt::Key_Escape);
            } else if (auto *form = qobject_cast<customers::ugyfel_kontakt_v_form *>(w)) {
                if (step == 0) {
                    step = 1;
                    QMetaObject::invokeMethod(form->cmdSzerkesztes, "click", Qt::QueuedConnection);
                } else if (step == 2) {
                    step = 3;
                    // The button returns the highlighted contact, which shows that the chooser
                    // still works after an abandoned edit.
                    QMetaObject::invokeMethod(form->cmdRendben, "click", Qt::QueuedConnection);
                }
            }
        });
        typist.start();
        QCOMPARE(customers::ugyfel_kontakt_v(f.ca, nullptr, of_customer(f.customer), f.customer), id);
        QCOMPARE(step, 3);
        // The contact was added without a phone, so the column has to be null still; even an empty
        // text would mean that something was written.
        QVERIFY(f.value(QStringLiteral("SELECT phone FROM customer_contact WHERE customer_contact_id = ?"), {Value(id)}).is_null());
        // Leaving the editor with typed changes brings neither a question nor the message about
        // saved data.
        QVERIFY(msgs.boxes.empty());
    }
};

QTEST_MAIN(test_ugyfel_kontakt_v)
#include "test_ugyfel_kontakt_v.moc"
