#include "adapters/order_tables.h"
#include "adapters/party_tables.h"
#include "customers/cim_f.h"
#include "customers/cim_f_form.h"
#include "customers/cim_f_rules.h"
#include "customers/cim_v_form.h"
#include "customers/cim_v_rules.h"
#include "customers/postal_code_controls.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/narrow_list.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using customers::address_book;
using customers::address_fields;
using customers::cim_f_rules;
using customers::cim_v_rules;
using icon = platform::messages::icon;

Q_DECLARE_METATYPE(address_book)
Q_DECLARE_METATYPE(cim_f_rules::box)

namespace {

const QDateTime now_at = core::wall_clock(QDate(2024, 5, 14), QTime(9, 30));

const char *table_of(address_book b)
{
    switch (b) {
    case address_book::consignee: return "consignee";
    case address_book::shipper: return "shipper";
    case address_book::third_party: return "third_party";
    }
    return "";
}

// The three books, two customers and a postal-code table on a fresh database.
struct book_fixture {
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    QDateTime base = core::wall_clock(QDate(2024, 5, 1), QTime(12, 0));
    int owner = 501, other = 502;

    book_fixture()
    {
        server::register_procedures();
        server::create_tables(db.conn(), {&adapters::customer, &adapters::consignee, &adapters::shipper, &adapters::third_party,
                                          &adapters::postal_code});
        for (int id : {owner, other})
            db.conn().execute(QStringLiteral("INSERT INTO customer (customer_id, name, active) VALUES (?, ?, 1)"),
                              {Value(id), Value(QStringLiteral("Ügyfél %1").arg(id))});
        db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES "
                                         "(8200, 'Veszprém', 'VP', 12), (2013, 'Szentendre, Pomáz,', 'SZ', 13)"));
        services::globals().clock = [] { return now_at; };
    }
    ~book_fixture() { services::globals().clock = [] { return core::now(); }; }

    int add(address_book b, int customer, const QString &name, const QString &city = QStringLiteral("Veszprém"),
            const QString &street = QStringLiteral("Fő utca 1"), int minutes_ago = 0)
    {
        const QString sql = QStringLiteral("INSERT INTO %1 (customer_id, name, city, street, postal_code, contact, "
                                           "last_activity_date, active) VALUES (?, ?, ?, ?, 8200, 'Kapcsolat', ?, 1) RETURNING %1_id")
                                .arg(QString::fromLatin1(table_of(b)));
        return static_cast<int>(db.conn()
                                    .query(sql, {Value(customer), Value(name), Value(city), Value(street),
                                                 Value(base.addSecs(-60 * minutes_ago))})
                                    .scalar()
                                    .to_int());
    }
    int rows(address_book b)
    {
        return static_cast<int>(
            db.conn().query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table_of(b)))).scalar().to_int());
    }
    Value stored(address_book b, int key, const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM %2 WHERE %2_id = ?").arg(QString::fromLatin1(column), QString::fromLatin1(table_of(b))),
                   {Value(key)})
            .scalar();
    }
};

QStringList names_in(core::Cursor *c)
{
    QStringList out;
    if (!c)
        return out;
    const int i = c->column_index(QStringLiteral("name"));
    for (int r : c->visible_rows())
        out << c->value(r, i).to_text().trimmed();
    return out;
}

address_fields complete_address()
{
    address_fields f;
    f.name = QStringLiteral("Kovács Bt.");
    f.contact = QStringLiteral("Kovács Éva");
    f.city = QStringLiteral("Veszprém");
    f.street = QStringLiteral("Fő utca 1");
    f.phone = QStringLiteral("88/123");
    f.email = QStringLiteral("eva@kovacs.hu");
    f.code = QStringLiteral("K-7");
    f.postal_code = 8200;
    return f;
}

} // namespace

class test_address_books : public QObject {
    Q_OBJECT
private:
    QTemporaryDir grids_;

private Q_SLOTS:
    void initTestCase() { ui::list_grid::set_store_file(grids_.filePath(QStringLiteral("grids.ini"))); }

    // 250 addresses of the customer: the first list holds the 200 most recently used, by name.
    void the_first_list_is_the_most_recent_by_name()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        QStringList recent;
        for (int i = 0; i < 250; ++i) {
            const QString name = QStringLiteral("CÍMZETT %1").arg((i * 37) % 250, 3, 10, QChar(u'0'));
            f.add(address_book::consignee, f.owner, name, QStringLiteral("Veszprém"), QStringLiteral("Fő utca 1"), i);
            if (i < 200)
                recent << name;
        }
        f.add(address_book::consignee, f.other, QStringLiteral("MÁSÉ"), QStringLiteral("Veszprém"), QStringLiteral("Fő utca"), -5);
        std::sort(recent.begin(), recent.end());
        cim_v_rules rules(f.ca, address_book::consignee, f.owner);
        QVERIFY(rules.init());
        QCOMPARE(rules.caption(), QStringLiteral("Címzett keresés"));
        QCOMPARE(names_in(rules.list()), recent);
        QCOMPARE(rules.result(), std::optional<int>(-1));

        // Cleared boxes list up to 200 addresses of the customer again.
        rules.search(QString(), QString(), QString());
        QCOMPARE(rules.count(), 200);
        QVERIFY(!names_in(rules.list()).contains(QStringLiteral("MÁSÉ")));

        // Without a customer: the whole book's most recent.
        cim_v_rules every(f.ca, address_book::consignee, std::nullopt);
        QVERIFY(every.init());
        QCOMPARE(every.count(), 200);
        QVERIFY(names_in(every.list()).contains(QStringLiteral("MÁSÉ")));
    }

    // A customer's most recent addresses come in an index's order on either
    // backend: the server sorts none of the book's rows to find them.
    void the_most_recent_come_in_the_order_of_an_index()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        server::init_db(f.db.conn());
        for (int i = 0; i < 30; ++i)
            f.add(address_book::consignee, i % 2 ? f.owner : f.other, QStringLiteral("CÍMZETT %1").arg(i), QStringLiteral("Veszprém"),
                  QStringLiteral("Fő utca 1"), i % 5 ? i : -1);
        cim_v_rules rules(f.ca, address_book::consignee, f.owner);
        QVERIFY(rules.init());
        const adapters::table_adapter &a = *f.ca.holder(QStringLiteral("consignee"));
        const QString plan = test::plan_of(f.db.conn(), a.statement(), a.statement_params());
        QVERIFY2(!test::plan_sorts(plan), qPrintable(plan));
    }

    void the_search_narrows_by_prefixes_data()
    {
        QTest::addColumn<QString>("nev");
        QTest::addColumn<QString>("utca");
        QTest::addColumn<QString>("telepules");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name and town") << "KO" << "" << "VE" << QStringList{"KOCSIS", "Kovács Bt.", "KOVÁCS KFT"};
        QTest::newRow("trimmed boxes") << " ko " << "" << " ve" << QStringList{"KOCSIS", "Kovács Bt.", "KOVÁCS KFT"};
        QTest::newRow("street") << "" << "PETŐFI" << "" << QStringList{"KISS"};
        QTest::newRow("a Hungarian letter in any case") << "ková" << "" << "" << QStringList{"Kovács Bt.", "KOVÁCS KFT", "KOVÁCS ZRT"};
        QTest::newRow("a percent is only itself") << "100%" << "" << "" << QStringList{"100% KFT"};
        QTest::newRow("an underscore is only itself") << "A_" << "" << "" << QStringList{"A_B"};
        QTest::newRow("nothing") << "ZZ" << "" << "" << QStringList{};
    }
    void the_search_narrows_by_prefixes()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, nev);
        QFETCH(QString, utca);
        QFETCH(QString, telepules);
        QFETCH(QStringList, names);
        book_fixture f;
        const auto b = address_book::consignee;
        f.add(b, f.owner, QStringLiteral("KOVÁCS KFT"), QStringLiteral("Veszprém"));
        f.add(b, f.owner, QStringLiteral("Kovács Bt."), QStringLiteral("VESZPRÉM"));
        f.add(b, f.owner, QStringLiteral("KOCSIS"), QStringLiteral("Veszprém"));
        f.add(b, f.owner, QStringLiteral("KOVÁCS ZRT"), QStringLiteral("Budapest"));
        f.add(b, f.owner, QStringLiteral("KISS"), QStringLiteral("Veszprém"), QStringLiteral("Petőfi utca 3"));
        f.add(b, f.owner, QStringLiteral("100% KFT"));
        f.add(b, f.owner, QStringLiteral("1000 KFT"));
        f.add(b, f.owner, QStringLiteral("A_B"));
        f.add(b, f.owner, QStringLiteral("AXB"));
        f.add(b, f.other, QStringLiteral("KOVÁCS MÁSÉ"), QStringLiteral("Veszprém"));
        cim_v_rules rules(f.ca, b, f.owner);
        QVERIFY(rules.init());
        rules.search(nev, utca, telepules);
        QCOMPARE(names_in(rules.list()), names);
    }

    // A consignee without a name is offered neither at first nor by a search;
    // a book that holds only such rows shows no chooser, so the entry opens.
    void a_consignee_without_a_name_is_not_offered()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        const auto b = address_book::consignee;
        f.add(b, f.owner, QString());
        f.add(b, f.owner, QStringLiteral("   "));
        const int unnamed = f.add(b, f.owner, QStringLiteral("X"));
        f.db.conn().execute(QStringLiteral("UPDATE consignee SET name = NULL WHERE consignee_id = ?"), {Value(unnamed)});
        cim_v_rules only_blank(f.ca, b, f.owner);
        QVERIFY(!only_blank.init());

        const int kiss = f.add(b, f.owner, QStringLiteral("KISS"), QStringLiteral("Veszprém"), QStringLiteral("Fő utca 1"), 5);
        cim_v_rules rules(f.ca, b, f.owner);
        QVERIFY(rules.init());
        QCOMPARE(names_in(rules.list()), QStringList{"KISS"});
        QCOMPARE(rules.key_of(rules.list()->recno()), kiss);
        rules.search(QString(), QString(), QString());
        QCOMPARE(names_in(rules.list()), QStringList{"KISS"});
        rules.search(QString(), QStringLiteral("FŐ"), QStringLiteral("VE"));
        QCOMPARE(names_in(rules.list()), QStringList{"KISS"});
    }

    void an_empty_book_shows_no_chooser_data()
    {
        QTest::addColumn<address_book>("book");
        QTest::addColumn<QString>("caption");
        QTest::newRow("consignees") << address_book::consignee << "Címzett keresés";
        QTest::newRow("shippers") << address_book::shipper << "Feladó keresés";
        QTest::newRow("third parties") << address_book::third_party << "Harmadik fél";
    }
    void an_empty_book_shows_no_chooser()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(address_book, book);
        QFETCH(QString, caption);
        book_fixture f;
        // Another customer's address does not count.
        f.add(book, f.other, QStringLiteral("MÁSÉ"));
        test::scripted_messages msgs;
        cim_v_rules rules(f.ca, book, f.owner);
        QCOMPARE(rules.caption(), caption);
        QVERIFY(!rules.init());
        QCOMPARE(rules.result(), std::nullopt);
        QVERIFY(rules.list());
        QCOMPARE(rules.count(), 0);
        QCOMPARE(customers::cim_v(f.ca, nullptr, book, f.owner), std::nullopt);
    }

    // "Kiválasztás" returns the key and closes the book's cursor; Escape returns -1 and keeps the rows listed.
    void the_chooser_window_chooses_or_cancels()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        const auto b = address_book::shipper;
        f.add(b, f.owner, QStringLiteral("BÉKÉS"));
        const int kiss = f.add(b, f.owner, QStringLiteral("KISS"));
        f.add(b, f.owner, QStringLiteral("KOVÁCS"));
        {
            customers::cim_v_form form(f.ca, b, f.owner);
            QVERIFY(form.init());
            QCOMPARE(form.windowTitle(), QStringLiteral("Feladó keresés"));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.g->model()->columnCount(), adapters::shipper.schema().size());
            QCOMPARE(form.g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
            QTest::keyClicks(form.txtNev, "K");
            QCOMPARE(form.g->model()->rowCount(), 2);
            QTest::keyClicks(form.txtNev, "I");
            QCOMPARE(form.g->model()->rowCount(), 1);
            QVERIFY(form.imgLetoltes->isHidden());
            QTest::mouseClick(form.cmdOK, Qt::LeftButton);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), std::optional<int>(kiss));
            QVERIFY(!f.session.used(QStringLiteral("cshipper")));
        }
        {
            customers::cim_v_form form(f.ca, b, f.owner);
            QVERIFY(form.init());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Nothing to choose in an empty list: the chooser stays.
            QTest::keyClicks(form.txtTelepules, "X");
            QCOMPARE(form.g->model()->rowCount(), 0);
            QTest::mouseClick(form.cmdOK, Qt::LeftButton);
            QVERIFY(form.isVisible());
            QTest::keyClick(form.txtTelepules, Qt::Key_Backspace);
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), std::optional<int>(-1));
            QCOMPARE(names_in(f.session.find(QStringLiteral("cshipper"))), (QStringList{"BÉKÉS", "KISS", "KOVÁCS"}));
        }
    }

    // The checks in their order: each refused one tells its own message, puts
    // the focus in its box and stores nothing.
    void a_refused_address_stores_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<cim_f_rules::box>("focus");
        QTest::newRow("no name") << " " << "" << "" << "a@b" << "A név megadása kötelező!" << cim_f_rules::box::name;
        QTest::newRow("no city") << "N" << "" << "" << "a@b" << "A település megadása kötelező!" << cim_f_rules::box::city;
        QTest::newRow("no street") << "N" << "V" << " " << "a@b" << "A cím megadása kötelező!" << cim_f_rules::box::street;
        QTest::newRow("no dot") << "N" << "V" << "U" << "a@b" << "Az email cím érvénytelen!" << cim_f_rules::box::email;
        QTest::newRow("no at") << "N" << "V" << "U" << "a.b" << "Az email cím érvénytelen!" << cim_f_rules::box::email;
    }
    void a_refused_address_stores_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, name);
        QFETCH(QString, city);
        QFETCH(QString, street);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(cim_f_rules::box, focus);
        book_fixture f;
        test::scripted_messages msgs;
        cim_f_rules rules(f.ca, address_book::consignee, std::nullopt, f.owner);
        QVERIFY(rules.init());
        rules.fields().name = name;
        rules.fields().city = city;
        rules.fields().street = street;
        rules.fields().email = email;
        QVERIFY(!rules.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, message);
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(rules.focus(), focus);
        QCOMPARE(rules.result(), -1);
        QCOMPARE(f.rows(address_book::consignee), 0);
    }

    // A new address of each book: the procedure's values, a long street whole, and the code typed with it.
    void a_new_address_is_created_by_its_book_data()
    {
        QTest::addColumn<address_book>("book");
        QTest::addColumn<QString>("email");
        QTest::newRow("consignee") << address_book::consignee << "x.y@z";
        QTest::newRow("shipper") << address_book::shipper << "";
        QTest::newRow("third party") << address_book::third_party << "@.";
    }
    void a_new_address_is_created_by_its_book()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(address_book, book);
        QFETCH(QString, email);
        book_fixture f;
        test::scripted_messages msgs;
        const QString street = QString(72, u'ő') + QStringLiteral(" utca 1.");
        {
            cim_f_rules rules(f.ca, book, std::nullopt, f.owner);
            QVERIFY(rules.init());
            QCOMPARE(rules.fields().postal_code, 8200);
            rules.fields() = complete_address();
            rules.fields().street = street;
            rules.fields().email = email;
            QVERIFY2(rules.save(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
            const int key = rules.result();
            QVERIFY(key > 0);
            QCOMPARE(f.stored(book, key, "street").to_text(), street);
            QCOMPARE(f.stored(book, key, "name").to_text(), QStringLiteral("Kovács Bt."));
            QCOMPARE(f.stored(book, key, "customer_id").to_int(), f.owner);
            QCOMPARE(f.stored(book, key, "postal_code").to_int(), 8200);
            QCOMPARE(f.stored(book, key, "contact").to_text(), QStringLiteral("Kovács Éva"));
            QCOMPARE(f.stored(book, key, "email").to_text().trimmed(), email);
            QCOMPARE(f.stored(book, key, "code").to_text(), QStringLiteral("K-7"));
            QCOMPARE(f.stored(book, key, "online").to_int(), 0);
            QCOMPARE(core::conform(f.stored(book, key, "last_activity_date"), core::type::T).as_datetime(), now_at);
        }
        QCOMPARE(msgs.boxes.size(), size_t(0));
        QCOMPARE(f.rows(book), 1);
    }

    // A creation that the procedure refuses: its message under "HIBA", -1, the entry stays open.
    void a_refused_creation_keeps_the_entry()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        cim_f_rules rules(f.ca, address_book::consignee, std::nullopt, f.owner);
        QVERIFY(rules.init());
        rules.fields() = complete_address();
        rules.fields().name = QString(60, u'N');
        QVERIFY(!rules.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("@name")));
        QCOMPARE(rules.result(), -1);
        QCOMPARE(rules.fields().name, QString(60, u'N'));
        QCOMPARE(f.rows(address_book::consignee), 0);
    }

    void an_edit_writes_through_the_cursor()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        const auto b = address_book::third_party;
        const int key = f.add(b, f.owner, QStringLiteral("RÉGI NÉV"), QStringLiteral("Győr"), QStringLiteral("Kis utca"), 60);
        const Value activity = f.stored(b, key, "last_activity_date");
        const QString street = QString(80, u'ű');
        {
            cim_f_rules rules(f.ca, b, key, f.owner);
            QVERIFY(rules.init());
            QCOMPARE(rules.result(), key);
            QCOMPARE(rules.fields().name, QStringLiteral("RÉGI NÉV"));
            QCOMPARE(rules.fields().city, QStringLiteral("Győr"));
            QCOMPARE(rules.fields().contact, QStringLiteral("Kapcsolat"));
            rules.fields().name = QStringLiteral("ÚJ NÉV");
            rules.fields().street = street;
            rules.fields().code = QStringLiteral("KÓD1");
            rules.fields().postal_code = 9021;
            QVERIFY(rules.save());
            QCOMPARE(rules.result(), key);
        }
        QCOMPARE(msgs.boxes.size(), size_t(0));
        QCOMPARE(f.stored(b, key, "name").to_text(), QStringLiteral("ÚJ NÉV"));
        QCOMPARE(f.stored(b, key, "street").to_text(), street);
        QCOMPARE(f.stored(b, key, "code").to_text(), QStringLiteral("KÓD1"));
        QCOMPARE(f.stored(b, key, "postal_code").to_int(), 9021);
        QCOMPARE(f.stored(b, key, "last_activity_date"), activity);
        QVERIFY(!f.session.used(QStringLiteral("cthird_party")));
    }

    // The row went meanwhile: the commit is refused, the typed values stay, the key is still the result.
    void a_refused_edit_keeps_the_typed_values()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        const auto b = address_book::consignee;
        const int key = f.add(b, f.owner, QStringLiteral("RÉGI"));
        cim_f_rules rules(f.ca, b, key, f.owner);
        QVERIFY(rules.init());
        f.db.conn().execute(QStringLiteral("DELETE FROM consignee WHERE consignee_id = ?"), {Value(key)});
        rules.fields().name = QStringLiteral("ÚJ");
        QVERIFY(!rules.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Az adatok nem menthetők!"));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(rules.fields().name, QStringLiteral("ÚJ"));
        QCOMPARE(f.session.find(QStringLiteral("cConsignee"))->get(QStringLiteral("name")).to_text(), QStringLiteral("RÉGI"));
        QCOMPARE(rules.result(), key);
    }

    void an_unknown_key_opens_no_entry()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        f.ca.open_consignee();
        test::scripted_messages msgs;
        cim_f_rules rules(f.ca, address_book::consignee, 4711, f.owner);
        QVERIFY(!rules.init());
        QVERIFY(!f.session.used(QStringLiteral("cConsignee")));
        QCOMPARE(customers::cim_f(f.ca, nullptr, address_book::consignee, 4711, f.owner), std::nullopt);
        QCOMPARE(msgs.boxes.size(), size_t(0));
    }

    // On screen: a postal code typed digit by digit gives its town and the
    // focus goes to the street; "Mentés" stores; the closing closes the
    // caller's postal codes and the book's cursor too.
    void the_entry_window_creates_an_address()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        f.ca.open_postal_code();
        f.ca.open_shipper();
        customers::cim_f_form form(f.ca, address_book::shipper, std::nullopt, f.owner);
        QVERIFY(form.init());
        QCOMPARE(form.windowTitle(), QString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Label4->isVisible());
        QTest::keyClicks(form.txtname, "  Telephely  ");
        form.txtPostal_Code->setFocus();
        form.txtPostal_Code->selectAll();
        QTest::keyClick(form.txtPostal_Code, Qt::Key_Delete);
        QTest::keyClicks(form.txtPostal_Code, "820");
        QCOMPARE(form.txtCity->text(), QStringLiteral("Budapest"));
        QVERIFY(!form.Label4->isVisible());
        QTest::keyClicks(form.txtPostal_Code, "0");
        QCOMPARE(form.txtCity->text(), QStringLiteral("Veszprém"));
        QCOMPARE(QApplication::focusWidget(), form.txtstreet);
        QTest::keyClicks(form.txtstreet, "Ipari park ");
        QTest::sendKeyEvent(QTest::Click, form.txtstreet, Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
        QTest::keyClicks(form.txtCode, "T1");
        QTest::mouseClick(form.cmdOK, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        const int key = form.rules().result();
        QVERIFY(key > 0);
        QCOMPARE(f.stored(address_book::shipper, key, "name").to_text(), QStringLiteral("Telephely"));
        QCOMPARE(f.stored(address_book::shipper, key, "street").to_text(), QStringLiteral("Ipari park ő"));
        QCOMPARE(f.stored(address_book::shipper, key, "postal_code").to_int(), 8200);
        QCOMPARE(f.stored(address_book::shipper, key, "city").to_text(), QStringLiteral("Veszprém"));
        QVERIFY(!f.session.used(QStringLiteral("cPostal_Code")));
        QVERIFY(!f.session.used(QStringLiteral("cshipper")));
        QVERIFY(!f.session.used(QStringLiteral("irsztmp")));
        QCOMPARE(msgs.boxes.size(), size_t(0));
    }

    // On screen, an edit: a stored name longer than the box's 50 characters
    // stays whole; Escape returns the key and writes nothing.
    void the_entry_window_edits_an_address()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        const auto b = address_book::consignee;
        const QString long_name = QString(60, u'Ő');
        const int key = f.add(b, f.owner, long_name);
        {
            customers::cim_f_form form(f.ca, b, key, f.owner);
            QVERIFY(form.init());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.txtname->text(), long_name);
            form.txtstreet->setFocus();
            form.txtstreet->selectAll();
            QTest::keyClicks(form.txtstreet, "Uj utca 2");
            QTest::mouseClick(form.cmdOK, Qt::LeftButton);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), key);
        }
        QCOMPARE(f.stored(b, key, "name").to_text(), long_name);
        QCOMPARE(f.stored(b, key, "street").to_text(), QStringLiteral("Uj utca 2"));
        {
            customers::cim_f_form form(f.ca, b, key, f.owner);
            QVERIFY(form.init());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::keyClicks(form.txtstreet, "X");
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), key);
        }
        QCOMPARE(f.stored(b, key, "street").to_text(), QStringLiteral("Uj utca 2"));
        QCOMPARE(msgs.boxes.size(), size_t(0));
    }

    // A code of one row naming two towns: the town drop-down takes the city's
    // place; leaving it puts the town chosen into the city box. Escape on a new address gives -1.
    void the_town_drop_down_fills_the_city()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        test::scripted_messages msgs;
        customers::cim_f_form form(f.ca, address_book::consignee, std::nullopt, f.owner);
        QVERIFY(form.init());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        form.txtPostal_Code->setFocus();
        form.txtPostal_Code->selectAll();
        QTest::keyClicks(form.txtPostal_Code, "2013");
        QVERIFY(form.combohelyseg->isVisible());
        QVERIFY(!form.txtCity->isVisible());
        QCOMPARE(form.combohelyseg->count(), 2);
        form.combohelyseg->hidePopup();
        form.combohelyseg->setCurrentIndex(1);
        form.txtphone->setFocus();
        QVERIFY(!form.combohelyseg->isVisible());
        QVERIFY(form.txtCity->isVisible());
        QCOMPARE(form.txtCity->text(), QStringLiteral("Pomáz"));
        QCOMPARE(QApplication::focusWidget(), form.txtstreet);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.rules().result(), -1);
        QCOMPARE(f.rows(address_book::consignee), 0);
    }
};

QTEST_MAIN(test_address_books)
#include "test_address_books.moc"
