/*
 * Runs the charge code chooser on a database, through its rules first and through its form at the
 * end. Each test writes customers and codes with people_fixture, opens the rules, acts, and
 * compares the list, the result key and the rows on the server. The result is -1 while nothing is
 * chosen, 0 after a refused insert and a positive key after a successful one. Message boxes get
 * their answers in advance from scripted_messages, and timers work the modal forms from inside
 * their event loops.
 */
#include "customers/ugyfel_koltsegkod_v.h"
#include "customers/ugyfel_koltsegkod_v_form.h"
#include "customers/ugyfel_koltsegkod_v_rules.h"
#include "people_fixture.h"
#include "support/scripted_messages.h"
#include "ui/dialogs/input_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using core::Value;
using customers::ugyfel_koltsegkod_v_rules;
using filter_result = ugyfel_koltsegkod_v_rules::filter_result;
using answer = platform::messages::answer;

namespace {

// Follows the visible rows of the list, so both its filter and its current order show in the
// returned names.
QStringList codes(const ugyfel_koltsegkod_v_rules &r)
{
    QStringList out;
    const core::Cursor *c = r.list();
    const int column = c->column_index(QStringLiteral("charge_code"));
    for (int recno : c->visible_rows())
        out << c->value(recno, column).to_text();
    return out;
}

} // namespace

class test_ugyfel_koltsegkod_v : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the first test and cleanupTestCase after the last, so the tests of
    // the class share one database.
    void initTestCase() { test::open_people_database(); }
    void cleanupTestCase() { test::people_database().reset(); }

    void the_codes_of_the_customer_or_of_everyone()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        const int other = f.add_customer(QStringLiteral("Másik Kft."));
        const int empty = f.add_customer(QStringLiteral("Kódtalan Bt."));
        // RAKTÁR is added before BÜFÉ, so the expected list shows an order by name and not by key.
        f.add_code(f.customer, QStringLiteral("RAKTÁR"));
        f.add_code(other, QStringLiteral("IRODA"));
        f.add_code(f.customer, QStringLiteral("BÜFÉ"));

        ugyfel_koltsegkod_v_rules own(f.ca, f.customer);
        own.open();
        QCOMPARE(codes(own), QStringList({"BÜFÉ", "RAKTÁR"}));
        QVERIFY(own.can_add());
        QVERIFY(own.delete_enabled());
        // Right after opening the highlight is on the first listed code, although it was added
        // last.
        QCOMPARE(own.highlighted().to_int(), f.value(QStringLiteral("SELECT customer_charge_code_id FROM customer_charge_code "
                                                                    "WHERE charge_code = 'BÜFÉ'"))
                                                 .to_int());
        own.close();
        QVERIFY(!f.open("cCustomer_Charge_Code"));

        // Without a customer the codes of both owners are listed, but a new code would have nobody
        // to belong to: add refuses and the result stays -1.
        ugyfel_koltsegkod_v_rules all(f.ca, std::nullopt);
        all.open();
        QCOMPARE(codes(all).size(), 3);
        QVERIFY(!all.can_add());
        QVERIFY(!all.add(QStringLiteral("SEHOVA")));
        QCOMPARE(all.result(), -1);
        all.close();

        // An empty list disables deletion but not adding, and choosing without a row leaves the
        // result at -1.
        ugyfel_koltsegkod_v_rules none(f.ca, empty);
        none.open();
        QCOMPARE(none.count(), 0);
        QVERIFY(!none.delete_enabled());
        QVERIFY(none.can_add());
        QVERIFY(!none.remove());
        none.choose();
        QCOMPARE(none.result(), -1);
        none.close();
    }

    // An empty stored column marks an answer that must write nothing. The 25 letters A to Y are
    // cut to the first 20, A to T.
    void a_new_code_is_the_result_at_once_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
        QTest::newRow("trimmed") << QStringLiteral("  Szerviz ") << QStringLiteral("Szerviz");
        QTest::newRow("25 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY") << QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        // A name the customer already has is no obstacle: add succeeds and gives a positive key.
        QTest::newRow("a name the customer has") << QStringLiteral("RAKTÁR") << QStringLiteral("RAKTÁR");
    }
    void a_new_code_is_the_result_at_once()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        test::people_fixture f;
        f.add_code(f.customer, QStringLiteral("RAKTÁR"));
        ugyfel_koltsegkod_v_rules r(f.ca, f.customer);
        r.open();
        QCOMPARE(r.add(answer), !stored.isEmpty());
        if (stored.isEmpty()) {
            QCOMPARE(r.result(), -1);
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 1);
        } else {
            // The row is looked up by this key before close, so the insert must have been sent by
            // the time add returns.
            QVERIFY(r.result() > 0);
            QCOMPARE(f.value(QStringLiteral("SELECT charge_code FROM customer_charge_code WHERE customer_charge_code_id = ?"),
                             {Value(r.result())})
                         .to_text(),
                     stored);
            QCOMPARE(f.value(QStringLiteral("SELECT customer_id FROM customer_charge_code WHERE customer_charge_code_id = ?"),
                             {Value(r.result())})
                         .to_int(),
                     f.customer);
            // The list is not loaded again: the chooser closes.
            QCOMPARE(codes(r), QStringList({"RAKTÁR"}));
        }
        r.close();
    }

    void a_refused_insert_closes_without_a_key()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.refuse("INSERT", "customer_charge_code");
        test::scripted_messages msgs;
        ugyfel_koltsegkod_v_rules r(f.ca, f.customer);
        r.open();
        // True does not mean that a row was stored. The refused insert also returns true and
        // leaves 0 as the key, which can be told from the -1 of a chooser left without a choice.
        QVERIFY(r.add(QStringLiteral("TILTOTT")));
        QCOMPARE(r.result(), 0);
        // QCOMPARE leaves the function on a mismatch, so boxes[0] is read only when a box exists.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("A szerver nem engedi.")));
        r.close();
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 0);
    }

    void the_filter_finds_a_part_of_the_name_in_key_order_data()
    {
        QTest::addColumn<QString>("text");
        // The outcome travels as an int, so its type needs no meta-type declaration.
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("listed");
        // Blanks count as an empty box: no search runs and the list keeps its order by name.
        QTest::newRow("empty box") << QStringLiteral("  ") << int(filter_result::not_run)
                                   << QStringList({"ABC", "MABCD", "XABCY", "ZZZ"});
        // Letter case is ignored and the hits come in the order they were added: XABCY, ABC,
        // MABCD. By name ABC would be first.
        QTest::newRow("in the middle") << QStringLiteral("abc") << int(filter_result::found)
                                       << QStringList({"XABCY", "ABC", "MABCD"});
        QTest::newRow("nothing") << QStringLiteral("QQ") << int(filter_result::none) << QStringList();
        // As a wildcard % would match each of the four codes; as a plain character it matches
        // none.
        QTest::newRow("a wildcard is a letter") << QStringLiteral("%") << int(filter_result::none) << QStringList();
    }
    void the_filter_finds_a_part_of_the_name_in_key_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QStringList, listed);
        test::people_fixture f;
        for (const char *code : {"XABCY", "ZZZ", "ABC", "MABCD"})
            f.add_code(f.customer, QString::fromLatin1(code));
        // The same name at another customer must stay out of the hits; it also makes the fifth row
        // counted below.
        f.add_code(f.add_customer(QStringLiteral("Másik Kft.")), QStringLiteral("ABC"));
        ugyfel_koltsegkod_v_rules r(f.ca, f.customer);
        r.open();
        QCOMPARE(int(r.filter(text)), result);
        QCOMPARE(codes(r), listed);
        // "Törlés" keeps the state of the opening.
        QVERIFY(r.delete_enabled());
        if (!listed.isEmpty()) {
            QCOMPARE(r.list()->get(QStringLiteral("charge_code")).to_text(), listed.first());
        } else {
            // "Rendben" and "Törlés" on the emptied list do nothing, not even ask.
            test::scripted_messages msgs;
            r.choose();
            QCOMPARE(r.result(), -1);
            QVERIFY(!r.remove());
            QVERIFY(msgs.boxes.empty());
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 5);
        }
        r.close();
    }

    void deleting_asks_and_the_last_code_disables_the_button()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.add_code(f.customer, QStringLiteral("EGYETLEN"));
        test::scripted_messages msgs;
        ugyfel_koltsegkod_v_rules r(f.ca, f.customer);
        r.open();
        // A remove that gets as far as asking needs an answer, so one is scripted before each
        // call.
        msgs.script(answer::no);
        QVERIFY(!r.remove());
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("Biztos, hogy törölni akarod?"));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 1);
        QVERIFY(r.delete_enabled());

        f.refuse("DELETE", "customer_charge_code");
        msgs.script(answer::yes);
        QVERIFY(!r.remove());
        // The question comes first and the error after it, so the last box is the one with the
        // server's text.
        QVERIFY(msgs.boxes.back().text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: ")));
        QCOMPARE(codes(r), QStringList({"EGYETLEN"}));
        QVERIFY(r.delete_enabled());
        // Lifted so that the next deletion can go through.
        f.drop_refusal();

        msgs.script(answer::yes);
        QVERIFY(r.remove());
        QCOMPARE(r.count(), 0);
        // A deletion works out the button's state anew, whereas a filter leaves it as it was at
        // opening.
        QVERIFY(!r.delete_enabled());
        r.close();
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM customer_charge_code")), 0);
    }

    void the_form_filters_chooses_and_adds()
    {
        PAKRO_NEED_DATABASE();
        test::people_fixture f;
        f.add_code(f.customer, QStringLiteral("RAKTÁR"));
        const int wanted = f.add_code(f.customer, QStringLiteral("XABCY"));
        test::scripted_messages msgs;
        bool typed = false;
        QTimer typist;
        typist.setInterval(10);
        // The chooser blocks the test until it closes, so the keys come from a timer running in
        // its event loop. A failed check in here leaves the lambda, not the test function.
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *form = qobject_cast<customers::ugyfel_koltsegkod_v_form *>(QApplication::activeModalWidget());
            if (!form || typed)
                return;
            // Set before the first key, so that a later tick does not type again.
            typed = true;
            QVERIFY(form->cmdUj->isEnabled());
            QVERIFY(form->cmdTorles->isEnabled());
            QTest::keyClicks(form->txtKoltsegkod, QStringLiteral("abc"));
            QCOMPARE(form->txtKoltsegkod->text(), QStringLiteral("ABC"));
            // The first Return filters and moves the focus to the list; the second chooses the
            // highlighted hit, XABCY.
            QTest::keyClick(form->txtKoltsegkod, Qt::Key_Return);
            QCOMPARE(form->focusWidget(), form->lstKoltsegkod->view());
            QTest::keyClick(form->lstKoltsegkod->view(), Qt::Key_Return);
        });
        typist.start();
        QCOMPARE(customers::ugyfel_koltsegkod_v(f.ca, nullptr, f.customer), wanted);
        QVERIFY(!f.open("cCustomer_Charge_Code"));

        int step = 0;
        QTimer adder;
        adder.setInterval(10);
        QObject::connect(&adder, &QTimer::timeout, [&] {
            // The step makes each window get its input once: 0 presses the button on the chooser,
            // 1 fills the input box, and at 2 the ticks do nothing.
            QWidget *w = QApplication::activeModalWidget();
            if (auto *form = qobject_cast<customers::ugyfel_koltsegkod_v_form *>(w); form && step == 0) {
                step = 1;
                // Queued: a timer does not fire again while its own slot runs the input box.
                QMetaObject::invokeMethod(form->cmdUj, "click", Qt::QueuedConnection);
            } else if (auto *input = qobject_cast<ui::InputForm *>(w); input && step == 1) {
                step = 2;
                // The accented letter is sent as the text of a key event with an unknown key; a
                // line edit inserts that text.
                QTest::sendKeyEvent(QTest::Click, input->box(), Qt::Key_unknown, QString::fromUtf8("Ú"), Qt::NoModifier);
                // The box takes the code's 20 characters and no more.
                QTest::keyClicks(input->box(), QStringLiteral("j kod") + QString(20, u'x'));
                QTest::keyClick(input->box(), Qt::Key_Return);
            }
        });
        typist.stop();
        adder.start();
        const int added = customers::ugyfel_koltsegkod_v(f.ca, nullptr, f.customer);
        QCOMPARE(step, 2);
        // 26 characters were sent: 1, then 5, then 20. "Új kod" takes 6 of the 20 places, which
        // leaves 14 for the x. Small letters stay small here, unlike in the filter box.
        QCOMPARE(f.value(QStringLiteral("SELECT charge_code FROM customer_charge_code WHERE customer_charge_code_id = ?"), {Value(added)})
                     .to_text(),
                 QStringLiteral("Új kod") + QString(14, u'x'));
    }
};

// The form test needs widgets, so this main sets up a QApplication.
QTEST_MAIN(test_ugyfel_koltsegkod_v)
#include "test_ugyfel_koltsegkod_v.moc"
