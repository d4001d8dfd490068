/*
 * Drives postal_code_assist without a form: each test fills a local cPostal_Code, opens the
 * assistant on a code, feeds it codes or list choices, and compares the returned step and the
 * lists. A step carries what the form should do next: a city text, a code, a list to unfold, a
 * jump to the street. The tests play the form's part and apply the city themselves. The assistant
 * works in the fixture's session, so the fixture is declared first and outlives it.
 */
#include "adapters/order_tables.h"
#include "core/data_session.h"
#include "customers/postal_code_assist.h"

#include <QTest>

using core::Value;
using customers::postal_code_assist;
using drop_down = postal_code_assist::drop_down;
using host = postal_code_assist::host;

// addColumn and QFETCH carry these values, so both types must be known to the meta-type system.
Q_DECLARE_METATYPE(drop_down)
Q_DECLARE_METATYPE(host)

namespace {

// A local cPostal_Code as open_postal_code leaves it (ordered by code), with a
// code of three rows, one row naming two towns and a code of Budapest.
struct postal_fixture {
    core::DataSession session;

    postal_fixture()
    {
        core::Cursor &c = session.create(QStringLiteral("cPostal_Code"), adapters::postal_code.schema());
        // The values stand in the order of the schema; the code and the town are what differs
        // between rows.
        auto row = [](int code, const char *city) {
            return std::vector<Value>{Value(code), Value(QString::fromUtf8(city)), Value(QStringLiteral("VP")), Value(12)};
        };
        // The rows of 8300 are loaded out of alphabetical order, so that a test can tell loading
        // order (Tapolca, Raposka, Hegymagas) from name order.
        c.load({row(1011, "Budapest"), row(2013, "Szentendre, Pomáz,"), row(8200, "Veszprém"), row(8300, "Tapolca"),
                row(8300, "Raposka"), row(8300, "Hegymagas"), row(8230, "Ábrahámhegy")});
        c.add_tag({QStringLiteral("irsz"), core::key::column(QStringLiteral("postal_code"))});
        c.set_order(QStringLiteral("irsz"));
    }
};

QStringList entries(const postal_code_assist &a)
{
    // The last comma in "Szentendre, Pomáz, 2013" comes from the town text of the row, not from
    // this format.
    QStringList out;
    for (int i = 0; i < a.postal_count(); ++i)
        out << QStringLiteral("%1 %2").arg(a.postal_town(i)).arg(a.postal_code_at(i));
    return out;
}

// Types the code digit by digit, as the field reports each keystroke, into a
// form whose city box holds "Eredeti".
struct typed_form {
    // Changes when a step brings a city, so "Eredeti" at the end shows that no keystroke touched
    // the box.
    QString city = QStringLiteral("Eredeti");
    // The step of the latest keystroke; earlier steps leave their trace in the city alone.
    postal_code_assist::step last;

    void type(postal_code_assist &a, const QString &digits)
    {
        for (int n = 1; n <= digits.size(); ++n) {
            // For "8300" the calls are 8, 83, 830 and 8300, so the shorter numbers are looked up
            // as codes too.
            last = a.code_changed(digits.left(n).toInt());
            if (last.city)
                city = *last.city;
        }
    }
};

// Ordered by town with Á beside A; a comparison of bare character codes would put Ábrahámhegy
// last.
const QStringList every_town = {"Ábrahámhegy 8230", "Budapest 1011", "Hegymagas 8300", "Raposka 8300",
                                "Szentendre, Pomáz, 2013", "Tapolca 8300", "Veszprém 8200"};

} // namespace

class test_postal_code_assist : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The city column is the text after the whole typing, while opened and focus_street describe
    // the last step.
    void a_typed_code_gives_its_town_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("city");
        QTest::addColumn<drop_down>("opened");
        QTest::addColumn<bool>("focus_street");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("towns");
        // Below 2000 and missing: Budapest, the focus stays.
        QTest::newRow("8") << "8" << "Budapest" << drop_down::none << false << QStringList{"Veszprém 8200"} << QStringList{};
        QTest::newRow("82") << "82" << "Budapest" << drop_down::none << false << QStringList{"Veszprém 8200"} << QStringList{};
        QTest::newRow("820") << "820" << "Budapest" << drop_down::none << false << QStringList{"Veszprém 8200"} << QStringList{};
        // 8, 82 and 820 have put Budapest in the box; 8200 matches one row, replaces it and sends
        // the focus on.
        QTest::newRow("one row") << "8200" << "Veszprém" << drop_down::none << true << QStringList{"Veszprém 8200"}
                                 << QStringList{};
        // The city is the same as for a missing code, but here a row is found, so the focus moves
        // and the list narrows to it.
        QTest::newRow("a Budapest code of the table") << "1011" << "Budapest" << drop_down::none << true
                                                      << QStringList{"Budapest 1011"} << QStringList{};
        // The box takes the whole text, comma included, and the town list opens; the focus waits
        // for the choice.
        QTest::newRow("one row of two towns") << "2013" << "Szentendre, Pomáz," << drop_down::town_list << false
                                              << QStringList{"Szentendre, Pomáz, 2013"} << QStringList{"Szentendre", "Pomáz"};
        // The city of the first row is filled in at once, and the postal list opens to offer the
        // others.
        QTest::newRow("three rows") << "8300" << "Tapolca" << drop_down::postal_list << false
                                    << QStringList{"Tapolca 8300", "Raposka 8300", "Hegymagas 8300"} << QStringList{};
        QTest::newRow("0: every town by name") << "0" << "Eredeti" << drop_down::postal_list << false << every_town
                                               << QStringList{};
        // 2500 passes 2, 25 and 250 (Budapest) on its way; the code itself changes nothing.
        QTest::newRow("missing from 2000 on") << "2500" << "Budapest" << drop_down::none << false
                                              << QStringList{"Veszprém 8200"} << QStringList{};
    }
    void a_typed_code_gives_its_town()
    {
        QFETCH(QString, typed);
        QFETCH(QString, city);
        QFETCH(drop_down, opened);
        QFETCH(bool, focus_street);
        QFETCH(QStringList, list);
        QFETCH(QStringList, towns);
        postal_fixture f;
        postal_code_assist a(f.session, host::customer_editor);
        // This filter leaves one entry, which is why the rows with missing codes still expect
        // "Veszprém 8200".
        a.open(8200);
        QVERIFY(a.hint_visible());
        typed_form form;
        form.type(a, typed);
        QCOMPARE(form.city, city);
        QCOMPARE(form.last.open, opened);
        QCOMPARE(form.last.focus_street, focus_street);
        // Typing sends no code back to the field; a chosen list entry does.
        QVERIFY(!form.last.postal_code);
        QCOMPARE(entries(a), list);
        QCOMPARE(a.postal_list_visible(), opened == drop_down::postal_list);
        QCOMPARE(a.town_list_visible(), opened == drop_down::town_list);
        QCOMPARE(a.aHelyseg(), towns);
        QCOMPARE(a.postal_selected(), 0);
        QVERIFY(!a.hint_visible());
    }

    void a_missing_code_keeps_the_typed_city()
    {
        postal_fixture f;
        postal_code_assist a(f.session, host::address_entry);
        a.open(8200);
        // Called with 2500 at once, without the shorter numbers that would bring Budapest, so the
        // empty step is that of the code itself.
        const postal_code_assist::step s = a.code_changed(2500);
        QCOMPARE(s, postal_code_assist::step{});
        QCOMPARE(a.irsz_szuro(), 8200);
        QVERIFY(!a.known(2500));
        QVERIFY(a.known(8300));
        // An emptied field hides the lists and does nothing else.
        a.code_changed(0);
        QVERIFY(a.postal_list_visible());
        QCOMPARE(a.code_changed(std::nullopt), postal_code_assist::step{});
        QVERIFY(!a.postal_list_visible());
    }

    // The index counts in the list the typing left behind: after "8300" entry 1 is Raposka, after
    // "0" entry 6 of seven is Veszprém. The same choice moves the focus to the street in the
    // customer editor but not in the address entry.
    void choosing_an_entry_of_the_postal_list_data()
    {
        QTest::addColumn<host>("where");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("focus_street");
        QTest::newRow("editor, the second of three") << host::customer_editor << "8300" << 1 << "Raposka" << 8300 << true;
        QTest::newRow("entry, the second of three") << host::address_entry << "8300" << 1 << "Raposka" << 8300 << false;
        QTest::newRow("editor, a town of every town") << host::customer_editor << "0" << 6 << "Veszprém" << 8200 << true;
        QTest::newRow("entry, a town of every town") << host::address_entry << "0" << 0 << "Ábrahámhegy" << 8230 << false;
    }
    void choosing_an_entry_of_the_postal_list()
    {
        QFETCH(host, where);
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(QString, city);
        QFETCH(int, code);
        QFETCH(bool, focus_street);
        postal_fixture f;
        postal_code_assist a(f.session, where);
        a.open(8200);
        typed_form form;
        form.type(a, typed);
        QCOMPARE(form.last.open, drop_down::postal_list);
        const postal_code_assist::step s = a.postal_entry_chosen(index);
        QCOMPARE(s.city, std::optional<QString>(city));
        QCOMPARE(s.postal_code, std::optional<int>(code));
        QCOMPARE(s.focus_street, focus_street);
        // One past the last entry is no choice and gives an empty step.
        QCOMPARE(a.postal_entry_chosen(a.postal_count()), postal_code_assist::step{});
    }

    void the_town_drop_down_hands_its_town_to_the_city()
    {
        postal_fixture f;
        postal_code_assist a(f.session, host::address_entry);
        a.open(8200);
        a.code_changed(2013);
        QCOMPARE(a.town_selected(), 0);
        // The index picks from the split text of 2013: 0 is Szentendre, 1 is Pomáz. Here the focus
        // moves on even in the address entry, unlike after a choice from the postal list.
        const postal_code_assist::step s = a.town_list_left(1);
        QCOMPARE(s.city, std::optional<QString>(QStringLiteral("Pomáz")));
        QVERIFY(s.focus_street);
        QVERIFY(!a.town_list_visible());
    }

    void the_split_of_a_city_text_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QStringList>("towns");
        QTest::newRow("trailing comma") << "Szentendre, Pomáz," << QStringList{"Szentendre", "Pomáz"};
        QTest::newRow("trailing comma and blank") << " A ,B , " << QStringList{"A", "B"};
        QTest::newRow("no trailing comma") << "A,B" << QStringList{"A", "B"};
        // The pieces are "A", "", "B" and ""; the last is dropped, the inner one stays.
        QTest::newRow("only the last empty piece goes") << "A,,B," << QStringList{"A", "", "B"};
    }
    void the_split_of_a_city_text()
    {
        QFETCH(QString, city);
        QFETCH(QStringList, towns);
        QCOMPARE(postal_code_assist::split_towns(city), towns);
    }

    void an_empty_or_zero_field_unfolds_every_town()
    {
        postal_fixture f;
        postal_code_assist a(f.session, host::customer_editor);
        a.open(8300);
        QCOMPARE(entries(a).size(), 3);
        // The result tells whether the list was refilled: a real code leaves the three entries
        // alone.
        QVERIFY(!a.postal_list_opening(8300));
        QCOMPARE(entries(a).size(), 3);
        QVERIFY(a.postal_list_opening(std::nullopt));
        QCOMPARE(entries(a), every_town);
        // Opened on 8300 again, so that zero is also tried on a filtered list and not on the one
        // just unfolded.
        a.open(8300);
        QVERIFY(a.postal_list_opening(0));
        QCOMPARE(entries(a), every_town);
        QCOMPARE(a.irsz_szuro(), 0);
    }

    void closing_closes_the_working_list_only()
    {
        postal_fixture f;
        {
            postal_code_assist a(f.session, host::address_entry);
            a.open(8200);
            QVERIFY(f.session.used(QStringLiteral("irsztmp")));
            a.close();
            QVERIFY(!f.session.used(QStringLiteral("irsztmp")));
            // Opened again and left open: this time the destructor at the end of the block has to
            // close irsztmp.
            a.open(8200);
        }
        QVERIFY(!f.session.used(QStringLiteral("irsztmp")));
        QVERIFY(f.session.used(QStringLiteral("cPostal_Code")));
    }
};

QTEST_GUILESS_MAIN(test_postal_code_assist)
#include "test_postal_code_assist.moc"
