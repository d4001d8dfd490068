/*
 * Checks how a waybill gets its consignee, shipper, third party and paying partner, whether found
 * in a book, newly entered or copied from a customer, and what a save then stores. Some tests call
 * the rules object with scripted answers in place of the dialogs, others work the real form and
 * chooser by key and mouse. Each test builds a fixture that empties and refills the tables of one
 * shared database, so that database has to exist first. Results are compared both in the fields of
 * the rules and in rows read back from the tables.
 */
#include "customers/cim_f_form.h"
#include "customers/cim_v_form.h"
#include "customers/cim_v_rules.h"
#include "invoicing/szamla_fuvarlevel.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"
#include "waybills/szallitolevel_adatai_sql_form.h"
#include "waybills/szallitolevel_adatai_sql_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using core::Value;
using waybills::focus_target;
using waybills::party_book;
using waybills::szallitolevel_adatai_sql_rules;
using icon = platform::messages::icon;

namespace {

// Stays null when the test database is unavailable. The fixture dereferences it without a check,
// so each test runs PAKRO_NEED_DATABASE before it builds one.
std::unique_ptr<test::test_database> shared_database;
// The program clock is held at this moment while a fixture lives, and inserted addresses carry it
// as their last activity, so no result depends on when the tests run.
const QDateTime now_at = core::wall_clock(QDate(2024, 3, 5), QTime(10, 20));

// The screens behind the buttons, scripted: what each returns, and how often each was opened.
struct scripted_screens {
    // A number is the key of the chosen address. No value at all stands for an empty book, on
    // which party_find goes on to the entry screen.
    std::optional<int> chosen = -1;
    // In created and customer, -1 means that the screen was left without a record.
    int created = -1;
    int customer = -1;
    QList<party_book> chooser_books, entry_books;
    // Runs while the scripted entry counts as open, before created is read, so it can insert a row
    // and put the new key into created.
    std::function<void()> entry_work;

    // The callbacks capture this object and read its members at the time of the call, so a test
    // can change the answers after the form is open. The object has to outlive the rules it is
    // installed in.
    void install(szallitolevel_adatai_sql_rules &r)
    {
        r.address_chooser = [this](party_book b, int) {
            chooser_books << b;
            return chosen;
        };
        r.address_entry = [this](party_book b, int) {
            entry_books << b;
            if (entry_work)
                entry_work();
            return created;
        };
        r.customer_chooser = [this] { return customer; };
    }
};

// A bank customer with a consignee in Veszprém, the postal codes with their
// couriers, and a shipment as the new-package entry leaves it (no consignee yet).
struct fixture {
    // Members are built in the order they are declared, and later ones use earlier ones: ini takes
    // session and home, ca takes conn, session and ini. Moving ca up would make it use objects
    // that do not exist yet.
    test::test_database &db = *shared_database;
    // The code under test works on this connection, while the setup and the checks of the tables
    // go through db.conn().
    std::unique_ptr<db::Connection> conn = db.connect();
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};
    // The customer owns the shipment and its address books. The partner is the one copied from, or
    // the one who pays.
    int customer = 1002, partner = 1003;
    // Key of the consignee Címzett Bt., the one record in the consignee book until a test adds
    // more.
    int fo_utca = 0;
    int pickup = 0;
    scripted_screens screens;

    fixture()
    {
        db::Connection &c = db.conn();
        // The database is shared, so rows of earlier tests have to go, or the counts of consignees
        // and third parties would be off. The pickup rows go before the customers, parties and
        // couriers whose keys they hold.
        for (const char *table : {"package_history", "package", "phone_call", "pickup", "consignee", "shipper", "third_party",
                                  "customer", "courier", "postal_code"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES "
                                 "(11, 'Anna', 1, 'BP'), (12, 'Béla', 1, 'VP'), (13, 'Cecil', 1, 'SZ')"));
        // Three cases for the courier that follows a shipper's code: 8200 leads to courier 12 and
        // depot VP, 2000 to 13 and SZ, and 9021 has a depot but no courier. The shipment itself
        // starts with courier 11 and depot BP, so each change is visible.
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES "
                                 "(8200, 'Veszprém', 'VP', 12), (2000, 'Szentendre', 'SZ', 13), (9021, 'Győr', 'GY', NULL)"));
        // The partner has the same postal code, city and street as the consignee below, so a
        // chosen and a copied record can be compared with the same address. Name and contact
        // differ and tell which record was taken.
        c.execute(QStringLiteral("INSERT INTO customer (customer_id, name, contact, postal_code, city, street, phone, email, "
                                 "payment_type, active) VALUES "
                                 "(1002, 'Feladó Kft.', 'Nagy Ödön', 1111, 'Budapest', 'Fő utca 1.', '1/111', 'a@b.hu', 2, 1), "
                                 "(1003, 'Partner Zrt.', 'Kiss Ilona', 8200, 'Veszprém', 'Fő utca 1', '88/200', 'p@r.hu', 2, 1)"));
        fo_utca = address("consignee", QStringLiteral("Címzett Bt."), 8200, QStringLiteral("Veszprém"), QStringLiteral("Fő utca 1"));
        pickup = static_cast<int>(
            c.query(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, contact, shipment_packs, shipment_type_id, "
                                   "service_id, pickup_courier_id, depot_group) VALUES ('P1', ?, 'Kiss Anna', 1, 2, 3, 11, 'BP') "
                                   "RETURNING pickup_id"),
                    {Value(customer)})
                .scalar()
                .to_int());
        services::program_globals &g = services::globals();
        g.alk_jog = 2;
        g.alk_kod = 7;
        g.alk_depo.reset();
        g.clock = [] { return now_at; };
    }
    // The globals outlive the fixture, so the fixed clock and the two codes set for the test are
    // put back here and do not leak into the next one.
    ~fixture()
    {
        services::program_globals &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.alk_kod = 0;
    }

    // Inserts an address for the fixture's customer and returns its key. The table name also forms
    // the key column, so "shipper" returns shipper_id. The contact Kovács and the phone 88/1 are
    // the same for each row, and later checks rely on them.
    int address(const char *table, const QString &name, int postal_code, const QString &city, const QString &street)
    {
        return static_cast<int>(
            db.conn()
                .query(QStringLiteral("INSERT INTO %1 (customer_id, name, postal_code, city, street, contact, phone, active, "
                                      "last_activity_date) VALUES (?, ?, ?, ?, ?, 'Kovács', '88/1', 1, ?) RETURNING %1_id")
                           .arg(QString::fromLatin1(table)),
                       {Value(customer), Value(name), Value(postal_code), Value(city), Value(street), Value(now_at)})
                .scalar()
                .to_int());
    }
    // Opens the shipment afresh and returns the rules on it, or null when open refuses, which the
    // tests check before use. The pickup cursor has to be open before the rules are, and the
    // scripted screens and the empty print callback are set before that too, so no dialog or
    // printout can come up.
    std::unique_ptr<szallitolevel_adatai_sql_rules> form()
    {
        ca.close_pickup();
        ca.open_pickup(db::filter("where pickup_id = ?", {Value(pickup)}));
        auto r = std::make_unique<szallitolevel_adatai_sql_rules>(ca);
        r->print_waybill = [](const QString &) {};
        screens.install(*r);
        if (!r->open(false, false, false))
            return nullptr;
        return r;
    }
    // Reads the saved row rather than the open cursor, so a value that was set but not saved does
    // not pass. A column name cannot be a bound parameter and is put into the text, so pass
    // literals.
    Value stored(const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(pickup)})
            .scalar();
    }
    int count(const char *table)
    {
        return static_cast<int>(
            db.conn().query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).scalar().to_int());
    }
    // Lists the shipment's history codes from 12 up. The query sets no order, so compare the
    // result by content, not by position.
    QList<int> events()
    {
        QList<int> codes;
        for (const auto &r : db.conn()
                                 .query(QStringLiteral("SELECT scan_type FROM package_history WHERE pickup_id = ? AND scan_type >= 12"),
                                        {Value(pickup)})
                                 .rows)
            codes << static_cast<int>(r[0].to_int());
        return codes;
    }
    // Sets the weight, packs and fee directly, without typing. Each test that calls mentes does
    // this first, so that a refusal comes from the party under test and not from an empty amount.
    static void fill(szallitolevel_adatai_sql_rules &r)
    {
        r.fields().weight = Value(*core::Decimal::parse(QStringLiteral("2.0")));
        r.fields().packs = Value(1);
        r.fields().fee = Value(900);
    }
};

// City, street and postal code, each on its own line and parted by carriage returns: the billing
// address after a find or a click on the billing title.
const QString three_lines = QStringLiteral("Veszprém\rFő utca 1\r8200");
// The same address as a created or copied consignee gives it, with the postal code in front.
const QString one_line = QStringLiteral("8200 Veszprém, Fő utca 1");

} // namespace

class test_waybill_parties : public QObject {
    Q_OBJECT
private:
    QTemporaryDir grids_;

private Q_SLOTS:
    void initTestCase()
    {
        // The grids keep their settings in a temporary file that goes away with the test object,
        // so a run neither reads nor changes settings stored elsewhere.
        ui::list_grid::set_store_file(grids_.filePath(QStringLiteral("grids.ini")));
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Drops the database while the application object still exists, not later when static objects
    // are destroyed.
    void cleanupTestCase() { shared_database.reset(); }

    // A chosen consignee gives three lines of billing address, a created or a
    // copied one a single line; both fill the billing data whoever pays.
    void a_consignee_fills_the_billing_fields_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("address");
        QTest::newRow("chosen") << 0 << three_lines;
        QTest::newRow("created") << 1 << one_line;
        QTest::newRow("copied") << 2 << one_line;
    }
    void a_consignee_fills_the_billing_fields()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, button);
        QFETCH(QString, address);
        fixture f;
        test::scripted_messages msgs;
        auto r = f.form();
        QVERIFY(r);
        // All three screens get an answer, but the button decides which of them is asked, so one
        // set-up serves each row.
        f.screens.chosen = f.fo_utca;
        f.screens.created = f.fo_utca;
        f.screens.customer = f.partner;
        const int before = f.count("consignee");
        // 0 stands for the find button, 1 for new and 2 for copy, as in the data rows.
        const focus_target focus = button == 0   ? r->party_find(party_book::consignee)
                                   : button == 1 ? r->party_new(party_book::consignee)
                                                 : r->party_copy(party_book::consignee);
        QCOMPARE(focus, focus_target::packs);
        // The shipper still bears the cost here, so the billing fields checked below were filled
        // without the consignee paying.
        QVERIFY(r->fields().shipper_pays);
        QVERIFY(r->consigneestored);
        QCOMPARE(r->fields().consignee.city, QStringLiteral("Veszprém"));
        QCOMPARE(r->fields().consignee.street, QStringLiteral("Fő utca 1"));
        QCOMPARE(r->fields().consignee.postal_code, QStringLiteral("8200"));
        QCOMPARE(r->fields().billing_address, address);
        if (button == 2) {
            // The copy is a new consignee of the shipment's customer with the partner's values.
            QCOMPARE(f.count("consignee"), before + 1);
            QVERIFY(r->consigneeid != f.fo_utca);
            QCOMPARE(r->fields().billing_name, QStringLiteral("Partner Zrt."));
            QCOMPARE(r->fields().consignee.contact, QStringLiteral("Kiss Ilona"));
            QCOMPARE(r->fields().consignee.email, QStringLiteral("p@r.hu"));
            QCOMPARE(f.db.conn()
                         .query(QStringLiteral("SELECT customer_id FROM consignee WHERE consignee_id = ?"), {Value(r->consigneeid)})
                         .scalar()
                         .to_int(),
                     f.customer);
            // The partner is read through a cursor of its own, which must not stay open after the
            // copy.
            QVERIFY(!f.session.used(QStringLiteral("cCustomer")));
        } else {
            QCOMPARE(r->consigneeid, f.fo_utca);
            QCOMPARE(r->fields().billing_name, QStringLiteral("Címzett Bt."));
            QCOMPARE(r->fields().consignee.contact, QStringLiteral("Kovács"));
        }
        QCOMPARE(msgs.boxes.size(), size_t(0));
    }

    // Every copy goes through the insert procedure and takes its key; one
    // whose name the procedure refuses shows its message and changes nothing.
    void a_copy_always_inserts_and_a_refused_one_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        auto r = f.form();
        QVERIFY(r);
        f.screens.customer = f.partner;
        // A third party leaves the focus where it is even when the copy succeeds, so unchanged
        // does not mean failure here. The key shows whether a record was made.
        QCOMPARE(r->party_copy(party_book::third_party), focus_target::unchanged);
        const int first = r->third_partyid;
        QCOMPARE(r->party_copy(party_book::third_party), focus_target::unchanged);
        // The same partner copied twice gives two records, the second with a higher key, so an
        // existing copy is not reused.
        QVERIFY(first > 0 && r->third_partyid > first);
        QCOMPARE(r->fields().third_party.name, QStringLiteral("Partner Zrt."));
        QCOMPARE(r->fields().third_party.city, QStringLiteral("Veszprém"));
        // Unlike a consignee, a third party does not touch the billing data.
        QCOMPARE(r->fields().billing_address, QString());
        QCOMPARE(f.count("third_party"), 2);

        // A consignee is loaded first, so that the refused copy has values it could damage.
        f.screens.chosen = f.fo_utca;
        r->party_find(party_book::consignee);
        const waybills::waybill_fields before = r->fields();
        // A name of 60 letters is one the insert procedure refuses, with a message that names the
        // parameter @name.
        f.db.conn().execute(QStringLiteral("UPDATE customer SET name = ? WHERE customer_id = ?"),
                            {Value(QString(60, u'N')), Value(f.partner)});
        QCOMPARE(r->party_copy(party_book::consignee), focus_target::unchanged);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("@name")));
        QCOMPARE(r->consigneeid, f.fo_utca);
        QVERIFY(r->fields() == before);
        QCOMPARE(f.count("consignee"), 1);
        // A shipper is never copied.
        QCOMPARE(r->party_copy(party_book::shipper), focus_target::unchanged);
        QCOMPARE(f.count("shipper"), 0);
    }

    // An empty shipper book: the find button opens the entry instead; the
    // shipper created there is taken and the pickup courier follows its code
    // without an event at the save. A second shipper replaces it; one whose
    // code has no courier leaves the courier as it was.
    void a_shipper_brings_its_pickup_courier()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        auto r = f.form();
        QVERIFY(r);
        // No value means an empty book, so the find has to go on to the entry.
        f.screens.chosen = std::nullopt;
        f.screens.entry_work = [&] {
            // The row comes into being only while the entry is open, as it would when a user types
            // it, and its key becomes the entry's result.
            f.screens.created = f.address("shipper", QStringLiteral("Telep"), 8200, QStringLiteral("Veszprém"), QStringLiteral("Ipari 2"));
        };
        QCOMPARE(r->party_find(party_book::shipper), focus_target::unchanged);
        QCOMPARE(f.screens.chooser_books, QList<party_book>{party_book::shipper});
        QCOMPARE(f.screens.entry_books, QList<party_book>{party_book::shipper});
        QVERIFY(r->shipperstored);
        QCOMPARE(r->shipperid, f.screens.created);
        QCOMPARE(r->shipper_postal_code, 8200);
        QCOMPARE(r->fields().shipper.name, QStringLiteral("Telep"));
        // The shipper's code 8200 belongs to courier 12 in depot VP, so the shipment moves from 11
        // and BP to these.
        QCOMPARE(r->row_value("pickup_courier_id").to_int(), 12);
        QCOMPARE(r->row_value("depot_group").to_text().trimmed(), QStringLiteral("VP"));
        // The mark stays unset because the courier followed the shipper and was not picked by
        // hand. The check for code 20 after the save is the other half of this rule.
        QVERIFY(!r->marks.pickup_courier_changed);

        // Code 2000 leads to courier 13 and depot SZ.
        f.screens.chosen = f.address("shipper", QStringLiteral("Másik telep"), 2000, QStringLiteral("Szentendre"), QStringLiteral("Dózsa 1"));
        r->party_find(party_book::shipper);
        QCOMPARE(r->fields().shipper.name, QStringLiteral("Másik telep"));
        QCOMPARE(r->fields().shipper.postal_code, QStringLiteral("2000"));
        QCOMPARE(r->row_value("pickup_courier_id").to_int(), 13);
        // The second shipper takes the place of the first in the cursor. Two records there would
        // leave it open which one the shipment uses.
        QCOMPARE(f.session.find(QStringLiteral("cshipper"))->count(), 1);

        f.screens.created = f.address("shipper", QStringLiteral("Győri telep"), 9021, QStringLiteral("Győr"), QStringLiteral("Tó 3"));
        // The key is already in created. With the earlier work still set, the entry would insert
        // another Telep and overwrite that key.
        f.screens.entry_work = nullptr;
        r->party_new(party_book::shipper);
        QCOMPARE(r->shipper_postal_code, 9021);
        // Code 9021 has depot GY but no courier, so both values stay as the previous shipper left
        // them, 13 and SZ. Taking the depot alone would part it from its courier.
        QCOMPARE(r->row_value("pickup_courier_id").to_int(), 13);
        QCOMPARE(r->row_value("depot_group").to_text().trimmed(), QStringLiteral("SZ"));

        f.screens.chosen = f.fo_utca;
        r->party_find(party_book::consignee);
        fixture::fill(*r);
        // Clears the boxes so that the last one, shown if the save fails, belongs to the save.
        msgs.clear();
        r->mentes();
        QVERIFY2(r->saved, msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        QCOMPARE(f.stored("shipper_id").to_int(), f.screens.created);
        QCOMPARE(f.stored("pickup_courier_id").to_int(), 13);
        QCOMPARE(f.stored("depot_group").to_text().trimmed(), QStringLiteral("SZ"));
        QVERIFY(!f.events().contains(20));
    }

    // A chooser or an entry left without an address changes nothing; the save's
    // write-back still reaches the party's own row, not one the chooser listed.
    void a_cancelled_choice_keeps_the_party()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        // A second consignee whose name comes first in the alphabet. If a write went to the first
        // row of a list by name instead of to the party's own key, it would land here.
        const int other = f.address("consignee", QStringLiteral("AAA Első"), 2000, QStringLiteral("Szentendre"), QStringLiteral("Út 1"));
        auto r = f.form();
        QVERIFY(r);
        f.screens.chosen = f.fo_utca;
        r->party_find(party_book::consignee);
        const waybills::waybill_fields before = r->fields();
        // The real chooser's rules: its list replaces the cursor, Escape leaves it there.
        r->address_chooser = [&](party_book, int customer_id) {
            customers::cim_v_rules chooser(f.ca, customers::address_book::consignee, customer_id);
            chooser.init();
            chooser.cancel();
            return chooser.result();
        };
        QCOMPARE(r->party_find(party_book::consignee), focus_target::unchanged);
        QVERIFY(r->fields() == before);
        QCOMPARE(r->consigneeid, f.fo_utca);
        // The entry is left without a record, so party_new must not mark a third party as stored.
        f.screens.created = -1;
        QCOMPARE(r->party_new(party_book::third_party), focus_target::unchanged);
        QVERIFY(!r->third_partystored);
        f.screens.customer = -1;
        QCOMPARE(r->party_copy(party_book::consignee), focus_target::unchanged);
        QVERIFY(r->fields() == before);

        // A phone changed on the waybill is written back to the consignee's own record at the
        // save. The cancelled chooser has replaced the cursor by then, so the write has to go by
        // the key: fo_utca gets 88/999 and the other keeps 88/1.
        r->fields().consignee.phone = QStringLiteral("88/999");
        fixture::fill(*r);
        r->mentes();
        QVERIFY2(r->saved, msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        auto phone_of = [&](int id) {
            return f.db.conn().query(QStringLiteral("SELECT phone FROM consignee WHERE consignee_id = ?"), {Value(id)}).scalar().to_text();
        };
        QCOMPARE(phone_of(f.fo_utca), QStringLiteral("88/999"));
        QCOMPARE(phone_of(other), QStringLiteral("88/1"));
    }

    // The billing title overwrites billing data typed by hand with the consignee's. The partner
    // can be searched for only under the cost bearer that needs one, and the chosen one reaches
    // the saved row.
    void the_partner_and_the_billing_title()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        auto r = f.form();
        QVERIFY(r);
        // The title does nothing while no consignee is loaded.
        r->billing_from_consignee();
        QCOMPARE(r->fields().billing_name, QString());
        f.screens.chosen = f.fo_utca;
        r->party_find(party_book::consignee);
        r->fields().billing_name = QStringLiteral("Kézzel");
        r->fields().billing_address = QStringLiteral("Máshol");
        r->billing_from_consignee();
        QCOMPARE(r->fields().billing_name, QStringLiteral("Címzett Bt."));
        QCOMPARE(r->fields().billing_address, three_lines);

        // Cost bearer 3 is the choice that enables the partner button. Going back to 0 at the end
        // disables it again.
        r->cost_bearer_clicked(3);
        QVERIFY(r->states().at(QStringLiteral("cmdPartnerKeres")).enabled);
        // A customer chooser left without a choice keeps the partner key at 0.
        f.screens.customer = -1;
        r->partner_find();
        QCOMPARE(r->szerzodott_partner_id, 0);
        f.screens.customer = f.partner;
        r->partner_find();
        QCOMPARE(r->szerzodott_partner_id, f.partner);
        QCOMPARE(r->fields().partner_name, QStringLiteral("Partner Zrt."));
        fixture::fill(*r);
        r->mentes();
        QVERIFY2(r->saved, msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        // The partner is stored by key. The name in the fields is there for display.
        QCOMPARE(f.stored("expense_incuring_partner_id").to_int(), f.partner);
        r->cost_bearer_clicked(0);
        QVERIFY(!r->states().at(QStringLiteral("cmdPartnerKeres")).enabled);
    }

    // On screen: the consignee chosen in the real chooser, "Címzett" ticked,
    // weight, packs and fee typed, saved: the shipment holds the consignee's
    // key, contact and the three-line billing address.
    void the_form_takes_a_chosen_consignee()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        // The form works on the shipment that is already open in ca, so this has to come before
        // open. No scripted screens are installed, so the real chooser comes up.
        f.ca.open_pickup(db::filter("where pickup_id = ?", {Value(f.pickup)}));
        waybills::szallitolevel_adatai_sql_form form(f.ca);
        QVERIFY(form.open(false, false, false));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *find = qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdCimzettKeres")));
        QVERIFY(find->isEnabled());
        bool chooser_seen = false, form_hidden = false;
        // The chooser is modal and holds the key press below until it closes. The timer is
        // therefore set beforehand and fires inside the chooser's event loop; set afterwards, it
        // would never get to run.
        QTimer::singleShot(0, [&] {
            auto *chooser = qobject_cast<customers::cim_v_form *>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            // A failed check in here ends only this callback, so the flags are verified again
            // after the key press returns.
            chooser_seen = true;
            form_hidden = !form.isVisible();
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Címzett keresés"));
            QVERIFY(chooser->windowState().testFlag(Qt::WindowMaximized));
            // C is the first letter of Címzett Bt., the one consignee in the book, which OK then
            // takes.
            QTest::keyClicks(chooser->txtNev, "C");
            QTest::mouseClick(chooser->cmdOK, Qt::LeftButton);
        });
        // The form opens on the consignee's find button; Enter presses it.
        QApplication::setActiveWindow(&form);
        QCOMPARE(QApplication::focusWidget(), find);
        QTest::keyClick(find, Qt::Key_Return);
        QVERIFY(chooser_seen);
        QVERIFY(form_hidden);
        QVERIFY(form.isVisible());
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettNev")))->text(), QStringLiteral("Címzett Bt."));
        // The pack count is the next field to type, the same target that the rules return as
        // packs.
        QCOMPARE(form.focusWidget(), form.control(QStringLiteral("txtDarabszam")));

        auto *tick = qobject_cast<QCheckBox *>(form.control(QStringLiteral("chkCimzett")));
        // The click goes near the left edge, where the tick mark is. The middle of a wide check
        // box can lie beyond its text, where a click does nothing.
        QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
        QVERIFY(tick->isChecked());
        auto type_into = [&](const char *name, const char *text) {
            auto *e = qobject_cast<QLineEdit *>(form.control(QString::fromLatin1(name)));
            e->setFocus();
            // With the old content selected, the typed text replaces it instead of being added to
            // it.
            e->selectAll();
            QTest::keyClicks(e, text);
        };
        type_into("txtSuly", "4");
        type_into("txtDarabszam", "2");
        type_into("txtFuvardij", "1500");
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdMentes"))), Qt::LeftButton);
        // A successful save closes the form. If it is still visible, the last message box tells
        // why.
        QVERIFY2(!form.isVisible(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        QCOMPARE(f.stored("consignee_id").to_int(), f.fo_utca);
        QCOMPARE(f.stored("consignee_contact").to_text(), QStringLiteral("Kovács"));
        QCOMPARE(f.stored("consignee_invoice_1").to_text(), QStringLiteral("Címzett Bt."));
        QCOMPARE(f.stored("consignee_invoice_2").to_text(), three_lines);
        QVERIFY(f.stored("expense_incuring_consignee").to_bool());
    }

    // Choosing the customer as a buyer in the invoice run makes its invoice
    // waybill consignee without a name; on screen Enter, Enter in the chooser
    // still takes a consignee that has one, and a waybill that names the blank
    // record is refused with the focus on the consignee's button.
    void a_consignee_without_a_name_is_neither_offered_nor_saved()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        // Returns the key of a consignee made for the same customer whose name is blank, so it
        // belongs to the book that the chooser lists.
        const int blank = invoicing::szamlazasi_cimzett(f.ca, f.customer);
        QVERIFY(blank > 0);
        QVERIFY(f.db.conn()
                    .query(QStringLiteral("SELECT COALESCE(name, '') FROM consignee WHERE consignee_id = ?"), {Value(blank)})
                    .scalar()
                    .to_text()
                    .trimmed()
                    .isEmpty());

        f.ca.open_pickup(db::filter("where pickup_id = ?", {Value(f.pickup)}));
        {
            waybills::szallitolevel_adatai_sql_form form(f.ca);
            QVERIFY(form.open(false, false, false));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QStringList offered;
            QTimer::singleShot(0, [&] {
                auto *chooser = qobject_cast<customers::cim_v_form *>(QApplication::activeModalWidget());
                QVERIFY(chooser);
                for (int r = 0; r < chooser->rules().count(); ++r)
                    offered << chooser->rules().list()->value(r, chooser->rules().list()->column_index(QStringLiteral("name"))).to_text();
                // The first Enter moves the focus out of the name box and the second one, sent to
                // wherever it went, takes the record. Stopping after the first would leave the
                // chooser open and the test waiting.
                QTest::keyClick(chooser->txtNev, Qt::Key_Return);
                QVERIFY(chooser->focusWidget() != chooser->txtNev);
                QTest::keyClick(chooser->focusWidget(), Qt::Key_Return);
            });
            QApplication::setActiveWindow(&form);
            QTest::keyClick(form.control(QStringLiteral("cmdCimzettKeres")), Qt::Key_Return);
            // Two consignees exist for the customer, but the list holds just the one with a name.
            QCOMPARE(offered, QStringList{QStringLiteral("Címzett Bt.")});
            QCOMPARE(form.rules().consigneeid, f.fo_utca);
            QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettNev")))->text(), QStringLiteral("Címzett Bt."));
            form.rules().close();
        }
        f.ca.close_pickup();

        // The chooser does not offer the blank record, so it is written into the row directly,
        // while no cursor is open. The form then loads it as an existing shipment.
        f.db.conn().execute(QStringLiteral("UPDATE pickup SET consignee_id = ? WHERE pickup_id = ?"), {Value(blank), Value(f.pickup)});
        auto r = f.form();
        QVERIFY(r);
        // The blank record counts as a stored consignee, so the refusal below is about its name
        // and not about a missing party.
        QVERIFY(r->consigneestored);
        fixture::fill(*r);
        msgs.clear();
        r->mentes();
        QVERIFY(!r->saved);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A címzettnek nincs neve! Válassz olyan címzettet, akinek van neve."));
        QCOMPARE(r->focus(), focus_target::consignee_button);
        // The refused save must not leave an event in the history either.
        QVERIFY(f.events().isEmpty());
    }

    // On screen: a click on the title of the billing box fills it from the consignee.
    void the_billing_title_takes_a_click()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        // The consignee is set before the shipment is opened, so the form already has one loaded
        // and the title has something to copy.
        f.db.conn().execute(QStringLiteral("UPDATE pickup SET consignee_id = ? WHERE pickup_id = ?"), {Value(f.fo_utca), Value(f.pickup)});
        f.ca.open_pickup(db::filter("where pickup_id = ?", {Value(f.pickup)}));
        waybills::szallitolevel_adatai_sql_form form(f.ca);
        QVERIFY(form.open(false, false, false));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QGroupBox *box = nullptr;
        // The box is looked up by its title, so a changed caption has to be changed here as well.
        for (auto *b : form.findChildren<QGroupBox *>())
            if (b->title() == QStringLiteral("Címzett számlázási adatai"))
                box = b;
        QVERIFY(box);
        // Where the title lies depends on the style, so the style is asked for its rectangle. It
        // needs the text and the label part in the option to work it out.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, title.center());
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtSzamlaNev")))->text(), QStringLiteral("Címzett Bt."));
        QCOMPARE(form.rules().fields().billing_address, three_lines);
        // A click below the title is no click on it.
        form.rules().fields().billing_name.clear();
        // The same distance from the left as before but 3 pixels above the lower edge, so only the
        // height decides. The name was cleared first, so a wrong refill would show.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(title.center().x(), box->height() - 3));
        QCOMPARE(form.rules().fields().billing_name, QString());
    }
};

QTEST_MAIN(test_waybill_parties)
#include "test_waybill_parties.moc"
