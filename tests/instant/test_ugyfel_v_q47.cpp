/*
 * Checks the customer chooser: the rules that load, search, deactivate and choose customers, and
 * the window on top of them. A fixture inserts customers with a chosen age, flags and codes. A
 * database test then opens the rules or the form, searches with a set of boxes, and compares the
 * listed names, the status text and the result. The list and the contacts live in two cursors of
 * one session, cCustomer and ccustomer_contact, and several tests check when these are open or
 * closed. The result stays -1 until a customer is chosen.
 */
#include "adapters/party_tables.h"
#include "instant/ugyfel_v_q47_form.h"
#include "instant/ugyfel_v_q47_rules.h"
#include "instant_fixture.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"
#include "support/narrow_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

using core::Value;
using instant::ugyfel_v_q47_rules;
using boxes = ugyfel_v_q47_rules::boxes;
using search_result = ugyfel_v_q47_rules::search_result;
using answer = platform::messages::answer;

namespace {

// Tests fill this by position or by field name. Named fields must be given in the order declared
// here, and a new field in the middle would shift the positional ones. In the integer fields
// marked so, -1 stands for NULL, which an int cannot hold.
struct customer_row {
    QString name;
    int minutes_ago = 0;  // last activity before the base time; -1: none
    int active = 1;       // -1: NULL
    int q47 = 1;          // -1: NULL
    QString city = QStringLiteral("Budapest");
    int postal_code = 1117;
    QString street = QStringLiteral("Irinyi József utca 4.");
    QString contact = QStringLiteral("Nagy Péter");
    QString phone = QStringLiteral("06-1-111-1111");
    QString mobile = QString();
    QString fax = QString();
    int q47_customer_id = 0;  // 0: none
    int customer_id = 0;      // 0: the server's
};

struct chooser_fixture : test::instant_fixture {
    // A fixed moment, so the order by last activity does not depend on the clock of the machine.
    QDateTime base = core::wall_clock(QDate(2024, 5, 14), QTime(12, 0));

    chooser_fixture() : instant_fixture({&adapters::customer, &adapters::customer_contact})
    {
        // The contact search leaves its text in this global, so it is emptied before each database
        // test.
        services::globals().kontaktnev.clear();
    }

    int add(const customer_row &r)
    {
        auto nullable = [](int v) { return v < 0 ? Value() : Value(v); };
        auto text = [](const QString &t) { return t.isEmpty() ? Value() : Value(t); };
        // The twelve values must stay in the order of the column lists in both INSERTs below. An
        // empty phone, mobile or fax goes in as NULL. A minutes_ago of 5 gives 11:55 on the base
        // day, a negative one NULL.
        const std::vector<Value> values = {
            Value(r.name), Value(r.city), Value(r.postal_code), Value(r.street), Value(r.contact), text(r.phone),
            text(r.mobile), text(r.fax), nullable(r.active), nullable(r.q47),
            r.minutes_ago < 0 ? Value() : Value(base.addSecs(-60 * r.minutes_ago)),
            r.q47_customer_id ? Value(r.q47_customer_id) : Value()};
        // A fixed key is put in front of the same values, matching customer_id as the first
        // column; the other INSERT lets the server number the row and reads the key back.
        if (r.customer_id) {
            std::vector<Value> with_id = {Value(r.customer_id)};
            with_id.insert(with_id.end(), values.begin(), values.end());
            db.conn().execute(QStringLiteral("INSERT INTO customer (customer_id, name, city, postal_code, street, contact, phone, "
                                             "mobile_phone, fax, active, q47, last_activity_date, q47_customer_id) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              with_id);
            return r.customer_id;
        }
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer (name, city, postal_code, street, contact, phone, "
                                                          "mobile_phone, fax, active, q47, last_activity_date, q47_customer_id) "
                                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING customer_id"),
                                           values)
                                    .scalar()
                                    .to_int());
    }
    void contact(int customer_id, const QString &name)
    {
        db.conn().execute(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name, phone) VALUES (?, ?, '1')"),
                          {Value(customer_id), Value(name)});
    }
    Value active_of(int id) { return scalar(QStringLiteral("SELECT active FROM customer WHERE customer_id = ?"), {Value(id)}); }
    bool open(const char *alias) const { return session.used(QString::fromLatin1(alias)); }
};

QStringList names(const ugyfel_v_q47_rules &r)
{
    return test::column_of(r.list(), "name");
}

} // namespace

class test_ugyfel_v_q47 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The opening list: 15 of the line's active customers, newest first.
    void the_opening_list_holds_the_fifteen_most_recent()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // Customer 18 is 82 minutes old and customer 01 is 99, so a higher number is more recent.
        // Odd ones get active 1 and even ones NULL, and both must count as active.
        for (int i = 1; i <= 18; ++i)
            f.add({QStringLiteral("AZONNALI %1").arg(i, 2, 10, QChar(u'0')), 100 - i, i % 2 ? 1 : -1});
        // more recent, but deactivated, of the parcel business, or without a flag
        f.add({QStringLiteral("INAKTÍV"), 1, 0});
        f.add({QStringLiteral("CSOMAGOS"), 1, 1, 0});
        f.add({QStringLiteral("JELÖLETLEN"), 1, 1, -1});
        // A customer without any activity date must not sort ahead of the dated ones.
        f.add({QStringLiteral("SOSEM HASZNÁLT"), -1});
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        const QStringList n = names(rules);
        QCOMPARE(n.size(), 15);
        QCOMPARE(n.front(), QStringLiteral("AZONNALI 18"));
        // Fifteen rows counted down from 18 end at 04, so 01 to 03 fall off.
        QCOMPARE(n.back(), QStringLiteral("AZONNALI 04"));
        QVERIFY(f.open("ccustomer_contact"));
        QCOMPARE(rules.status(), QStringLiteral("Ügyfélkód: %1").arg(rules.customer_at(0).to_int()));
        rules.close();
        QVERIFY(!f.open("cCustomer"));
        QVERIFY(!f.open("ccustomer_contact"));
    }

    // The opening list and a search with empty boxes (every active customer of
    // the line, no row limit) take only the list's and the searches' columns of
    // the wide customer rows, yet list the same customers in the same order
    // with the same values as a wide query.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        for (int i = 1; i <= 300; ++i) {
            // The flags run through 1, 0 and NULL at different steps: number 7 gets active 0 and
            // 14 NULL, number 5 gets q47 0 and 10 NULL. So listed and unlisted customers lie mixed
            // in the order.
            customer_row r{QStringLiteral("AZONNALI %1").arg(i, 3, 10, QChar(u'0')), i, i % 7 ? 1 : (i % 2 ? 0 : -1),
                           i % 5 ? 1 : (i % 2 ? 0 : -1)};
            r.fax = i % 3 ? QString() : QStringLiteral("06-1-%1").arg(i);
            r.q47_customer_id = i % 4 ? 0 : 9000 + i;
            const int id = f.add(r);
            // Gives the rows text in columns that customer_row has no field for.
            f.db.conn().execute(QStringLiteral("UPDATE customer SET email = ?, note2 = ? WHERE customer_id = ?"),
                                {Value(QStringLiteral("a%1@pelda.hu").arg(i)), Value(QStringLiteral("Megjegyzés %1").arg(i)), Value(id)});
        }
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        // Without this check the comparison could pass while the list was loaded with all columns
        // and the narrow path was never used.
        QVERIFY(!f.ca.holder(QStringLiteral("customer"))->narrow_columns().empty());
        // NULL counts as active here, but a NULL q47 does not count as this business line.
        const QString line = QStringLiteral("SELECT * FROM customer WHERE q47 = 1 AND (active = 1 OR active IS NULL) ");
        const db::result_set newest = f.db.conn().query(line + QStringLiteral("ORDER BY last_activity_date DESC LIMIT 15"));
        test::compare_with_wide(*rules.list(), newest, QStringLiteral("customer_id"), true);
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rules.search(boxes{}), search_result::found);
        const db::result_set all = f.db.conn().query(line + QStringLiteral("ORDER BY name"));
        // Guards the test data: of the 300 customers 60 drop out by q47 and another 17 by active,
        // which leaves 223, far above the 15 of the opening list.
        QVERIFY(all.rows.size() > 150);
        test::compare_with_wide(*rules.list(), all, QStringLiteral("customer_id"), true);
        rules.close();
    }

    // A column the loads leave out is there for the selected customer and
    // follows the selection to another row.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int a = f.add({QStringLiteral("ALFA"), 10});
        const int b = f.add({QStringLiteral("BÉTA"), 5});
        f.db.conn().execute(QStringLiteral("UPDATE customer SET email = 'alfa@pelda.hu' WHERE customer_id = ?"), {Value(a)});
        f.db.conn().execute(QStringLiteral("UPDATE customer SET email = 'beta@pelda.hu' WHERE customer_id = ?"), {Value(b)});
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        const auto &loaded = f.ca.holder(QStringLiteral("customer"))->narrow_columns();
        // If email were among the loaded columns, the two reads below would prove nothing about
        // fetching it later.
        QVERIFY(std::find(loaded.begin(), loaded.end(), QStringLiteral("email")) == loaded.end());
        core::Cursor &c = *rules.list();
        // BÉTA was active 5 minutes before the base time and ALFA 10, so BÉTA is the first row.
        QCOMPARE(c.get(QStringLiteral("customer_id")).to_int(), b);
        QCOMPARE(c.get(QStringLiteral("email")).to_text().trimmed(), QStringLiteral("beta@pelda.hu"));
        c.skip(1);
        // skip() moves the cursor, and highlighted() is then told the key of the new row. The
        // email read after it must belong to that row, not to the one left.
        rules.highlighted(c.get(QStringLiteral("customer_id")));
        QCOMPARE(c.get(QStringLiteral("customer_id")).to_int(), a);
        QCOMPARE(c.get(QStringLiteral("email")).to_text().trimmed(), QStringLiteral("alfa@pelda.hu"));
        rules.close();
    }

    void the_boxes_search_together_data()
    {
        QTest::addColumn<boxes>("b");
        QTest::addColumn<QStringList>("found");
        // Builds a set of boxes in which only those touched by the given function are filled; the
        // others stay empty and put no condition on the search.
        const auto with = [](auto setter) {
            boxes b;
            setter(b);
            return b;
        };
        // 123 is the customer_id of the first and the q47_customer_id of the second, so one number
        // finds both.
        QTest::newRow("code or old partner code, by name")
            << with([](boxes &b) { b.kod = QStringLiteral("123"); }) << QStringList({"BÉTA 123", "GAMMA RÉGI 123"});
        QTest::newRow("code and another box")
            << with([](boxes &b) {
                   // The boxes narrow each other: the code alone finds two customers, and the name
                   // drops BÉTA 123.
                   b.kod = QStringLiteral("123");
                   b.nev = QStringLiteral("GAM");
               })
            << QStringList({"GAMMA RÉGI 123"});
        // Taken as wildcards, these signs would also match KOVÁCS ÉS TÁRSA, since any text of at
        // least one letter could follow KOV.
        QTest::newRow("percent and underscore are letters")
            << with([](boxes &b) { b.nev = QStringLiteral("KOV%_"); }) << QStringList({"KOV%_ BT"});
        QTest::newRow("apostrophe, mixed case")
            << with([](boxes &b) { b.nev = QStringLiteral("O'BR"); }) << QStringList({"O'Brien Kft."});
        // The stored name has a small sz after the Ő, so the comparison must ignore case in
        // Hungarian text too.
        QTest::newRow("Hungarian capitals") << with([](boxes &b) { b.nev = QStringLiteral("ŐSZ"); })
                                            << QStringList({"Őszi Kft."});
        QTest::newRow("city begins with") << with([](boxes &b) { b.varos = QStringLiteral("VESZ"); })
                                          << QStringList({"KOVÁCS ÉS TÁRSA"});
        QTest::newRow("postal code equals") << with([](boxes &b) { b.irsz = QStringLiteral("8200"); })
                                            << QStringList({"KOVÁCS ÉS TÁRSA"});
        QTest::newRow("street holds") << with([](boxes &b) { b.utca = QStringLiteral("SZÉL"); })
                                      << QStringList({"Őszi Kft."});
        // The three hits hold 777 in three different columns: phone 777-1, mobile 30-777 and fax
        // 1777. The last one also shows that the number need not begin with it.
        QTest::newRow("phone, mobile or fax") << with([](boxes &b) { b.telefon = QStringLiteral("777"); })
                                              << QStringList({"BÉTA 123", "KOV%_ BT", "O'Brien Kft."});
        QTest::newRow("all boxes empty: every active one by name")
            << boxes() << QStringList({"BÉTA 123", "GAMMA RÉGI 123", "KOV%_ BT", "KOVÁCS ÉS TÁRSA", "O'Brien Kft.", "Őszi Kft."});
        QTest::newRow("nothing matches") << with([](boxes &b) { b.nev = QStringLiteral("ZZ"); }) << QStringList();
    }
    void the_boxes_search_together()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(boxes, b);
        QFETCH(QStringList, found);
        chooser_fixture f;
        // The fixed key lets the code search for 123 hit this customer by its own number.
        f.add({.name = QStringLiteral("BÉTA 123"), .phone = QStringLiteral("777-1"), .customer_id = 123});
        f.add({.name = QStringLiteral("GAMMA RÉGI 123"), .q47_customer_id = 123});
        f.add({.name = QStringLiteral("KOV%_ BT"), .mobile = QStringLiteral("30-777")});
        f.add({.name = QStringLiteral("KOVÁCS ÉS TÁRSA"), .city = QStringLiteral("Veszprém"), .postal_code = 8200});
        // Active is NULL here, and the customer is expected in the results all the same.
        f.add({.name = QStringLiteral("O'Brien Kft."), .active = -1, .fax = QStringLiteral("1777")});
        f.add({.name = QStringLiteral("Őszi Kft."), .street = QStringLiteral("Szél utca 2.")});
        // never listed: another business line, or deactivated, whatever matches
        f.add({.name = QStringLiteral("BÉTA CSOMAG"), .q47 = 0, .phone = QStringLiteral("777"), .q47_customer_id = 123});
        f.add({.name = QStringLiteral("BÉTA RÉGI"), .active = 0, .phone = QStringLiteral("777"), .customer_id = 5000});
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        const search_result r = rules.search(b);
        QCOMPARE(names(rules), found);
        QCOMPARE(r, found.isEmpty() ? search_result::none : search_result::found);
        // A box search without a hit is silent; the result value alone reports it. The contact
        // search, tested further below, shows a message instead.
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(f.ended, 0);
        if (found.isEmpty()) {
            // On an empty list the first row gives a null key, choose() refuses it, and the result
            // keeps its -1.
            QVERIFY(rules.customer_at(0).is_null());
            QVERIFY(!rules.choose(rules.customer_at(0)));
            QCOMPARE(rules.result(), -1);
        } else {
            QCOMPARE(rules.status(), QStringLiteral("Ügyfélkód: ") + rules.customer_at(0).to_text());
        }
    }

    void the_contact_search_overrides_the_boxes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("osszes");
        QTest::addColumn<QStringList>("found");
        // ALFA has two contacts named Kiss and must still be listed once. CSOMAGOS has such
        // contacts as well but belongs to another line.
        QTest::newRow("a contact person, once per customer") << "KISS" << false << QStringList({"ALFA"});
        // These names stand in the customer's own contact column, not in customer_contact, so the
        // search has to look at both places.
        QTest::newRow("the customer's own contact") << "PÉTER" << false << QStringList({"ALFA", "BÉTA"});
        QTest::newRow("deactivated only after Megszűnteket is") << "HORVÁTH" << true << QStringList({"RÉGI"});
        QTest::newRow("percent is a letter") << "100%" << false << QStringList({"BÉTA"});
    }
    void the_contact_search_overrides_the_boxes()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, osszes);
        QFETCH(QStringList, found);
        chooser_fixture f;
        const int alfa = f.add({.name = QStringLiteral("ALFA"), .contact = QStringLiteral("Nagy Péter")});
        const int beta = f.add({.name = QStringLiteral("BÉTA"), .contact = QStringLiteral("Péter 100%")});
        // With its own contact empty, this customer can be found only through its row in
        // customer_contact.
        const int regi = f.add({.name = QStringLiteral("RÉGI"), .active = 0, .contact = QString()});
        const int other = f.add({.name = QStringLiteral("CSOMAGOS"), .q47 = 0, .contact = QStringLiteral("Kiss Éva")});
        f.contact(alfa, QStringLiteral("Kiss Anna"));
        f.contact(alfa, QStringLiteral("Kiss Béla"));
        f.contact(beta, QStringLiteral("Tóth Ede"));
        f.contact(regi, QStringLiteral("Horváth Ida"));
        f.contact(other, QStringLiteral("Kiss Ottó"));
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        boxes b;
        b.nev = QStringLiteral("ZZZ");  // ignored by a contact search
        b.kapcsolattarto = typed;
        if (!osszes) {
            QCOMPARE(rules.search(b), search_result::found);
            QCOMPARE(names(rules), found);
            QVERIFY(msgs.boxes.empty());
            return;
        }
        // The same boxes are searched twice. The first time the only match is deactivated, so
        // nothing is found and one message appears; after megszunteket_is() the same search lists
        // it.
        QCOMPARE(rules.search(b), search_result::none);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        rules.megszunteket_is();
        QCOMPARE(rules.search(b), search_result::found);
        QCOMPARE(names(rules), found);
    }

    void a_contact_that_nobody_has_is_told_and_kept()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        f.add({QStringLiteral("ALFA")});
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        boxes b;
        b.kapcsolattarto = QStringLiteral("  ZZZ ");
        QCOMPARE(rules.search_from_contact_box(b), search_result::none);
        // The text is stored without its outer blanks, and it is kept although nobody matched.
        QCOMPARE(services::globals().kontaktnev, QStringLiteral("ZZZ"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Ilyen kapcsolattartó egy ügyfélnél sincs!"));
        // The miss also empties the list that open() had filled with ALFA, and the contacts cursor
        // is closed with it.
        QCOMPARE(rules.count(), 0);
        QVERIFY(!f.open("ccustomer_contact"));

        // blanks only: the box search, which lists the customer
        msgs.clear();
        b.kapcsolattarto = QStringLiteral("   ");
        QCOMPARE(rules.search(b), search_result::found);
        QCOMPARE(names(rules), QStringList({"ALFA"}));
        QVERIFY(msgs.boxes.empty());
    }

    void f3_deactivates_and_searches_again_data()
    {
        // Positions count from 0. An empty "highlighted" marks the case where nothing is
        // deactivated and no row is returned.
        QTest::addColumn<int>("position");
        QTest::addColumn<answer>("reply");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QStringList>("left");
        const QStringList all = {"A", "B", "C", "D"};
        QTest::newRow("No changes nothing") << 3 << answer::no << QString() << all;
        // Position 3 no longer exists among three rows, so it falls back to 2, which is C.
        QTest::newRow("the last row: the new last one") << 3 << answer::yes << "C" << QStringList({"A", "B", "C"});
        // B leaves position 1, and C moves up into it.
        QTest::newRow("a middle row: the same position") << 1 << answer::yes << "C" << QStringList({"A", "C", "D"});
    }
    void f3_deactivates_and_searches_again()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, position);
        QFETCH(answer, reply);
        QFETCH(QString, highlighted);
        QFETCH(QStringList, left);
        chooser_fixture f;
        std::map<QString, int> ids;
        int minutes = 0;
        // A gets 1 minute and D gets 4, so newest first gives A to D. That equals the order by
        // name, which the search after the deactivation uses, so a position means the same in both
        // lists.
        for (const char *n : {"A", "B", "C", "D"})
            ids[QString::fromLatin1(n)] = f.add({QString::fromLatin1(n), ++minutes});
        test::scripted_messages msgs;
        msgs.script(reply);
        ugyfel_v_q47_rules rules(f.ca);
        rules.open();
        QCOMPARE(names(rules), QStringList({"A", "B", "C", "D"}));
        // The name is taken before the call, because afterwards the same position may hold another
        // customer.
        const QString target = names(rules).at(position);
        // The empty second argument means that the list is searched again with no box filled. The
        // return value is the row to highlight, or -1 after No.
        const int at = rules.deactivate(position, {});
        QCOMPARE(msgs.boxes.at(0).text, QStringLiteral("Inaktiváljam ezt az ügyfelet?"));
        QCOMPARE(names(rules), left);
        QCOMPARE(f.active_of(ids[target]).to_int(-1), reply == answer::yes ? 0 : 1);
        if (highlighted.isEmpty()) {
            QCOMPARE(at, -1);
            return;
        }
        QCOMPARE(names(rules).at(at), highlighted);
        QCOMPARE(rules.status(), QStringLiteral("Ügyfélkód: %1").arg(ids[highlighted]));
        // the customer comes back only once "Megszűnteket is" is pressed
        rules.search({});
        QVERIFY(!names(rules).contains(target));
        rules.megszunteket_is();
        rules.search({});
        QVERIFY(names(rules).contains(target));
    }

    void editing_takes_the_customer_whatever_the_editor_returns()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int alfa = f.add({QStringLiteral("ALFA")});
        test::scripted_messages msgs;
        ugyfel_v_q47_rules rules(f.ca);
        std::vector<std::pair<int, bool>> opened;
        bool closed_before = false;
        // Takes the place of the real editor and looks at the cursors at the moment of the call,
        // since only then can the test tell that the list was closed before the editor started.
        rules.open_editor = [&](int id, bool azonnali) {
            closed_before = !f.open("cCustomer") && !f.open("ccustomer_contact");
            opened.emplace_back(id, azonnali);
        };
        rules.open();
        // A null key must neither open the editor nor end the choice: the next call still reads
        // the first row of the open list.
        QVERIFY(!rules.choose_with_edit(Value()));
        QVERIFY(opened.empty());
        QVERIFY(rules.choose_with_edit(rules.customer_at(0)));
        QCOMPARE(opened, (std::vector<std::pair<int, bool>>{{alfa, true}}));
        QVERIFY(closed_before);
        // The replaced editor gives nothing back, so the result can come only from the chosen row.
        QCOMPARE(rules.result(), alfa);
    }

    void the_maintenance_loop_runs_until_the_chooser_cancels()
    {
        std::vector<int> chosen = {5, 7, -1, 9};
        size_t next = 0;
        std::vector<int> edited;
        // Each chosen number is edited until -1 comes. The 9 behind it must never be asked for,
        // hence three calls of the chooser and two edits.
        instant::maintenance_loop([&] { return chosen[next++]; }, [&](int id) { edited.push_back(id); });
        QCOMPARE(edited, std::vector<int>({5, 7}));
        QCOMPARE(next, size_t(3));
    }

    // The window: the opening list, a search, the contacts, F3, an empty list, Esc.
    void the_form_main_path()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // A smaller number of minutes is more recent, so the opening list begins with BENŐ, while
        // a search by name will put BÉLA before BENŐ.
        const int anna = f.add({QStringLiteral("ANNA KFT"), 3});
        const int bela = f.add({QStringLiteral("BÉLA BT"), 2});
        const int beno = f.add({QStringLiteral("BENŐ ZRT"), 1});
        f.contact(bela, QStringLiteral("Kovács Éva"));
        f.contact(bela, QStringLiteral("Szabó Ede"));
        test::scripted_messages msgs;
        // With false as the second argument the choose-and-edit button is visible; the
        // double-click test passes true and finds it hidden.
        instant::ugyfel_v_q47_form form(f.ca, false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Ügyfél választás"));
        QCOMPARE(QApplication::focusWidget(), form.txtKapcsolattarto);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 3);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(beno));
        QVERIFY(form.cmdRendbenSzerkeszt->isVisible());

        // the search boxes take their columns' widths, the name and the street 50 of 100
        QCOMPARE(test::bound_boxes_of(&form).bound,
                 (QStringList{"txtKapcsolattarto=customer_contact.contact_name", "txtNev=customer.name", "txtTelefon=customer.phone",
                              "txtUtca=customer.street", "txtVaros=customer.city"}));
        // Sixty small letters go in and fifty capitals stay, which checks the length limit and the
        // change to capitals together.
        QTest::keyClicks(form.txtUtca, QString(60, u'u'));
        QCOMPARE(form.txtUtca->text(), QString(50, u'U'));
        form.txtUtca->clear();

        // the postal-code box takes digits only
        QTest::keyClicks(form.txtIrsz, "8a2");
        QCOMPARE(form.txtIrsz->text(), QStringLiteral("82"));
        form.txtIrsz->clear();

        QTest::keyClicks(form.txtNev, "b");
        QCOMPARE(form.txtNev->text(), QStringLiteral("B"));
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        // The B finds BÉLA and BENŐ but not ANNA. After a hit the focus goes to the list, so the
        // arrow key and F3 below work on its rows.
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 2);
        QCOMPARE(QApplication::focusWidget(), form.lstUgyfelek->view());
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(bela));
        QCOMPARE(form.grdKapcsolattartok->model()->rowCount(), 2);
        QCOMPARE(form.grdKapcsolattartok->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Név"));
        // The contacts are there to be read only, so their cells must not offer editing.
        QVERIFY(!(form.grdKapcsolattartok->model()->flags(form.grdKapcsolattartok->model()->index(0, 0)) & Qt::ItemIsEditable));

        // Moving down one row must refresh both the status text and the contacts: BÉLA has two of
        // them, BENŐ none.
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_Down);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(beno));
        QCOMPARE(form.grdKapcsolattartok->model()->rowCount(), 0);

        // F3 and Yes on the last row: the new last row
        msgs.script(answer::yes);
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_F3);
        QCOMPARE(f.active_of(beno).to_int(-1), 0);
        // The list is searched again with the B still in the name box, so only BÉLA remains and
        // ANNA does not come back.
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 1);
        QCOMPARE(form.lstUgyfelek->view()->currentIndex().row(), 0);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(bela));

        // "Megszűnteket is" stays pressed once
        form.cmdMegszunteketIs->click();
        QVERIFY(!form.cmdMegszunteketIs->isEnabled());
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        // The same search now gives two rows, as the deactivated BENŐ is listed again.
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 2);

        // a search without result: an empty list, and "Rendben" chooses nothing
        form.txtNev->clear();
        // The focus was still on the list or the button, so the name box needs it back before keys
        // are typed.
        form.txtNev->setFocus();
        QTest::keyClicks(form.txtNev, "x");
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 0);
        // After a miss the focus stays in the box, ready for another text; a hit would have moved
        // it to the list.
        QCOMPARE(QApplication::focusWidget(), form.txtNev);
        form.cmdRendben->click();
        form.cmdRendbenSzerkeszt->click();
        // With no row to choose, neither button may close the window.
        QVERIFY(form.isVisible());

        QTest::keyClick(form.txtNev, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Escape leaves the result at -1, and closing must release both cursors.
        QCOMPARE(form.rules().result(), -1);
        QVERIFY(!f.open("cCustomer"));
        QVERIFY(!f.open("ccustomer_contact"));
        Q_UNUSED(anna);
    }

    void the_form_chooses_by_double_click()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        f.add({QStringLiteral("ANNA KFT"), 2});
        const int bela = f.add({QStringLiteral("BÉLA BT"), 1});
        test::scripted_messages msgs;
        instant::ugyfel_v_q47_form form(f.ca, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.cmdRendbenSzerkeszt->isVisible());
        QTableView *v = form.lstUgyfelek->view();
        const QRect cell = v->visualRect(form.lstUgyfelek->model()->index(0, 1));
        // The view accepts a double click only on the cell that was pressed last, so a single
        // click on the same cell comes first. Both go to the viewport, because visualRect gives
        // viewport coordinates.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!form.isVisible());
        // BÉLA is the more recent customer, so row 0 is its row.
        QCOMPARE(form.rules().result(), bela);
    }
};

// Supplies main() with an application object. The moc file included after it is needed because a
// class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(test_ugyfel_v_q47)
#include "test_ugyfel_v_q47.moc"
