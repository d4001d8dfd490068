/*
 * Tests for the editing of one waybill: the checks before a save, the events it records, access by
 * user level, and conflicts between two workstations. A test builds a fixture, which empties the
 * tables and resets the global settings, then adds a shipment and opens it through a workstation's
 * form_on(). The edits go through the rules object, either by its handlers, which mark a change,
 * or straight into fields(). After mentes() the test looks at the saved flag, the message boxes,
 * the stored row and the codes in package_history. The last two tests drive the real window in the
 * same way, with keys and clicks.
 */
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "waybills/szallitolevel_adatai_sql.h"
#include "waybills/szallitolevel_adatai_sql_form.h"
#include "waybills/szallitolevel_adatai_sql_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <map>

using core::Value;
using waybills::szallitolevel_adatai_sql_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// One user's seat: its own connection and its own session of cursors, so two of them can work on
// the same database in one test. The members are built in the order they are declared. ini needs
// the session and the folder, and ca needs the connection, the session and ini, so they must not
// be reordered.
struct workstation {
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};

    explicit workstation(std::unique_ptr<db::Connection> c) : conn(std::move(c)) {}

    // The caller's part: cPickup open on the shipment, then the form's opening.
    std::unique_ptr<szallitolevel_adatai_sql_rules> form_on(int pickup_id, bool uj = false, bool tiltas = false, bool kp = false)
    {
        // Closing first lets a test call this again for a second opening. On the first call there
        // is nothing to close.
        ca.close_pickup();
        ca.open_pickup(db::filter("where pickup_id = ?", {Value(pickup_id)}));
        auto r = std::make_unique<szallitolevel_adatai_sql_rules>(ca);
        // Replaces real printing by a record of what was asked for. The function keeps a pointer
        // to this workstation, so the workstation must outlive the rules object it returns.
        r->print_waybill = [this, r = r.get()](const QString &number) {
            printed << number;
            // Which cursors are open is noted at the moment of printing, since a check made
            // afterwards could not see those closed again after the print.
            for (const char *alias : {"cCustomer", "cConsignee", "cPickup"})
                if (session.used(QString::fromLatin1(alias)))
                    printed_with << QString::fromLatin1(alias);
            Q_UNUSED(r);
        };
        // A refused opening gives a null pointer, so a test that goes on to use the result depends
        // on the opening having succeeded.
        if (!r->open(uj, tiltas, kp))
            return nullptr;
        return r;
    }
    QStringList printed, printed_with;
};

// Stays null when no database is available. The fixture dereferences it, so a test has to run
// PAKRO_NEED_DATABASE() before it builds one.
std::unique_ptr<test::test_database> shared_database;

// A fixed moment that the fixture installs as the program's clock, so "today" in the code and in
// the expected values is the same day whenever the tests run.
const QDateTime now_at = core::wall_clock(QDate(2024, 3, 5), QTime(10, 20));
const QDate today = now_at.date();

// The date columns are compared as full date-times, so a plain day is expressed as its midnight.
Value midnight(const QDate &d)
{
    return Value(core::wall_clock(d, QTime(0, 0)));
}

// The text must be a valid decimal with a point, such as "12.5", because the parsed result is used
// without a check.
Value kg(const char *text)
{
    return Value(*core::Decimal::parse(QString::fromLatin1(text)));
}

// Three couriers, a cash and a bank customer, the customer allowed service 15
// and one outside that list, a consignee of the bank customer.
struct fixture {
    // Declared before the workstation, whose initializer connects through it. Swapping the two
    // would use the reference before it is bound.
    test::test_database &db = *shared_database;
    workstation a{db.connect()};
    int cash = 0, bank = 0, quv = 354098, not_quv = 354099;
    int consignee = 0;

    fixture()
    {
        db::Connection &c = db.conn();
        // Tables that carry the id of another go first: pickup before consignee, courier and
        // customer, and consignee before customer. No row is left pointing to a deleted one on the
        // way.
        for (const char *table : {"package_history", "package", "phone_call", "pickup", "consignee", "shipper", "third_party",
                                  "customer", "courier", "postal_code"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Each active courier has a depot group of its own, BP, VP and SZ, so a changed group
        // tells which courier decided it. Number 14 is inactive.
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES "
                                 "(11, 'Anna', 1, 'BP'), (12, 'Béla', 1, 'VP'), (13, 'Cecil', 1, 'SZ'), (14, 'Régi', 0, 'BP')"));
        // The last argument is the payment type: 1 for the cash customer and 2 for the others. The
        // fee check depends on this difference.
        cash = add_customer(1001, 1);
        bank = add_customer(1002, 2);
        add_customer(quv, 2);
        add_customer(not_quv, 2);
        consignee = static_cast<int>(
            c.query(QStringLiteral("INSERT INTO consignee (name, postal_code, city, street, phone, contact, email, customer_id) "
                                   "VALUES ('Címzett Kft.', 1111, 'Budapest', 'Kő utca 2.', '1/222', 'Kovács', 'c@d.hu', ?) "
                                   "RETURNING consignee_id"),
                    {Value(bank)})
                .scalar()
                .to_int());
        // These settings are shared by the whole process. A test that needs another level or depot
        // must set it after building the fixture, because this constructor overwrites it.
        services::program_globals &g = services::globals();
        g.alk_jog = 2;
        g.alk_kod = 7;
        g.alk_depo.reset();
        g.clock = [] { return now_at; };
        g.dimenzionalissulyoszto = core::Decimal::from_int(5000);
    }
    ~fixture()
    {
        // The clock, level and user are put back, so nothing that runs between two tests sees the
        // fixed day. The depot and the divisor are not touched here; the next constructor sets
        // them.
        services::program_globals &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.alk_kod = 0;
    }

    int add_customer(int id, int payment_type)
    {
        db.conn().execute(QStringLiteral("INSERT INTO customer (customer_id, name, postal_code, city, street, payment_type, active) "
                                         "VALUES (?, ?, 1111, 'Budapest', 'Fő utca 1.', ?, 1)"),
                          {Value(id), Value(QStringLiteral("Ügyfél %1").arg(id)), Value(payment_type)});
        return id;
    }

    // A shipment as the new-package entry leaves it, with a consignee unless told otherwise.
    int add_shipment(int customer, const QString &number, bool with_consignee = true)
    {
        // The row has no pickup date, payer flag or weight, which the tests use to see what the
        // opening fills in and what a save refuses. The delivery date is tomorrow, the pickup
        // courier is 11 with group BP, and the service is 3. Without a consignee the column is
        // null.
        return static_cast<int>(
            db.conn()
                .query(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, contact, shipment_packs, shipment_type_id, "
                                      "service_id, pickup_courier_id, depot_group, delivery_date, consignee_id) "
                                      "VALUES (?, ?, 'Kiss Anna', 1, 2, 3, 11, 'BP', ?, ?) RETURNING pickup_id"),
                       {Value(number), Value(customer), midnight(today.addDays(1)), with_consignee ? Value(consignee) : Value()})
                .scalar()
                .to_int());
    }

    void set(int id, const char *column, const Value &v)
    {
        // Writes straight to the table, past the form and its events. Called before form_on() it
        // prepares the state that the opening reads. The column name becomes part of the
        // statement, so it must come from the test.
        db.conn().execute(QStringLiteral("UPDATE pickup SET %1 = ? WHERE pickup_id = ?").arg(QString::fromLatin1(column)),
                          {v, Value(id)});
    }
    Value stored(int id, const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(id)})
            .scalar();
    }
    // The events recorded for the shipment, the scans (code 1, the courier given, and the depot's) left out.
    QList<int> events(int id)
    {
        // Ordered by id, so the list gives the order of recording and shows a repeated event
        // twice. An empty list means that the save recorded nothing.
        QList<int> codes;
        for (const auto &r :
             db.conn().query(QStringLiteral("SELECT scan_type FROM package_history WHERE pickup_id = ? AND scan_type >= 12 ORDER BY id"),
                             {Value(id)}).rows)
            codes << static_cast<int>(r[0].to_int());
        return codes;
    }
    // A filled-in consignment at level 2: what the checks require.
    static void fill(szallitolevel_adatai_sql_rules &r)
    {
        // These go directly into the fields and not through the handlers. The fee of 900 therefore
        // leaves no event 25 behind, as the_opening_fills_what_the_row_lacks shows by expecting 23
        // alone.
        r.fields().weight = kg("2.0");
        r.fields().packs = Value(1);
        r.fields().fee = Value(900);
    }
};

} // namespace

class test_szallitolevel_adatai_sql : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Leaves the pointer null, and each test then meets PAKRO_NEED_DATABASE() before it
        // touches the database.
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    void cleanupTestCase() { shared_database.reset(); }

    void without_a_shipment_row_there_is_no_form()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        // Nothing has opened cPickup in this session, so open() has no row to work on. It must say
        // so and return false.
        szallitolevel_adatai_sql_rules r(f.a.ca);
        QVERIFY(!r.open(true, false, false));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A cPickup tábla nincs nyitva!"));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].i, icon::stop);
        // The entry point used by the program refuses in the same way: one more box, and no window
        // left on screen.
        waybills::szallitolevel_adatai_sql(f.a.ca, nullptr, true, false, false);
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QVERIFY(QApplication::topLevelWidgets().empty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget *w) { return w->isVisible(); }));
    }

    // The checks run in their order; a refused save writes nothing and records nothing.
    void checks_in_order_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("consignee");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<int>("bearer");
        QTest::addColumn<bool>("billing");
        QTest::addColumn<int>("fee");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("message");
        // Both the consignee and the weight are missing, yet only the consignee is complained
        // about: the first failed check ends the save.
        QTest::newRow("no consignee and no weight") << "bank" << false << "0" << 0 << false << 900 << 3
                                                    << "Válassz címzettet először!";
        // Bearer 1 is the consignee. The fee is given, so the missing billing data is the only
        // thing wrong.
        QTest::newRow("a paying consignee without billing address")
            << "bank" << true << "2.0" << 1 << false << 900 << 3 << "A címzett fizet, ezért a számlázási címet kötelező megadni!";
        QTest::newRow("a paying consignee without fee") << "bank" << true << "2.0" << 1 << true << 0 << 3
                                                        << "A fuvardíjat kötelező megadni!";
        QTest::newRow("a cash sender without fee") << "cash" << true << "2.0" << 0 << false << 0 << 3
                                                   << "A fuvardíjat kötelező megadni!";
        // The same input as the row above but for the customer, which also decides the last flag
        // given to form_on(). A fee of 0 stops a cash sender and passes for a bank sender. An
        // empty message stands for a save that succeeds.
        QTest::newRow("a bank sender without fee") << "bank" << true << "2.0" << 0 << false << 0 << 3 << "";
        QTest::newRow("service 15 of a listed customer") << "quv" << true << "2.0" << 0 << false << 900 << 15 << "";
        // Differs from the row above in the customer alone: 354098 may use service 15 and 354099
        // may not.
        QTest::newRow("service 15 of another customer") << "not_quv" << true << "2.0" << 0 << false << 900 << 15
                                                        << "Ezt a szállítási módot ez az ügyfél nem használhatja!";
    }
    void checks_in_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, customer);
        QFETCH(bool, consignee);
        QFETCH(QString, weight);
        QFETCH(int, bearer);
        QFETCH(bool, billing);
        QFETCH(int, fee);
        QFETCH(int, service);
        QFETCH(QString, message);
        fixture f;
        // The data rows name the customer by a word because the ids come from the fixture, which
        // does not exist yet when the rows are made.
        const std::map<QString, int> customers = {{"cash", f.cash}, {"bank", f.bank}, {"quv", f.quv}, {"not_quv", f.not_quv}};
        const int id = f.add_shipment(customers.at(customer), QStringLiteral("W1"), consignee);
        test::scripted_messages msgs;
        auto r = f.a.form_on(id, true, false, customer == QLatin1String("cash"));
        QVERIFY(r);
        r->fields().weight = kg(weight.toLatin1().constData());
        r->fields().packs = Value(1);
        r->cost_bearer_clicked(bearer);
        if (billing) {
            r->fields().billing_name = QStringLiteral("Címzett Kft.");
            r->fields().billing_address = QStringLiteral("1111 Budapest, Kő utca 2.");
        }
        r->fee_typed(Value(fee));
        r->service_chosen(service);
        // The note is null in the new row, so it later shows whether a refused save wrote
        // anything.
        r->fields().note = QStringLiteral("megjegyzés");
        r->mentes();
        // The rows that succeed end here; the checks below are for refusals only.
        if (message.isEmpty()) {
            QVERIFY(r->saved);
            QCOMPARE(msgs.boxes.size(), size_t(0));
            QCOMPARE(f.stored(id, "service_id").to_int(), service);
            return;
        }
        QVERIFY(!r->saved);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, message);
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QVERIFY(f.stored(id, "note").is_null());
        // The opening sets a payer on the form, and a refused save must not commit even that
        // default.
        QVERIFY(f.stored(id, "expense_incuring_shipper").is_null());
        QCOMPARE(f.events(id), QList<int>{});
    }

    // A typed text longer than its column (or holding a NUL) is refused at its
    // box before anything is written: the server's "value too long" and an
    // address row's refusal after the shipment stood are not reached.
    void a_text_that_does_not_fit_is_refused_at_its_box_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        // Each length is one over the limit, 51 for 50, 101 for 100 and 181 for 180, so a limit
        // that is off by one would show.
        QTest::newRow("a consignee phone of 51") << "consignee_phone" << QString(51, u'6') << "txtCimzettTelefon"
                                                 << "A(z) Címzett telefonszám mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a note of 101") << "note" << QString(101, u'm') << "txtMegjegyzes"
                                       << "A(z) Megjegyzés mező legfeljebb 100 karakter lehet (most 101)!";
        QTest::newRow("a billing address of 181") << "billing_address" << QString(181, u'c') << "edtSzamlaCim"
                                                  << "A(z) Számlázási cím mező legfeljebb 180 karakter lehet (most 181)!";
        // The NUL is added as a QChar, since inside the literal it could end the text early. What
        // follows it must not be cut off unnoticed, so the whole text is refused.
        QTest::newRow("a NUL in the shipper's contact") << "shipper_contact" << QStringLiteral("a") + QChar(0) + "' OR 1=1 --"
                                                        << "txtFeladoKapcsolat" << "A(z) Felvételi hely kapcsolattartó mező szövegében NUL";
    }
    void a_text_that_does_not_fit_is_refused_at_its_box()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QString, message);
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W30"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id, true);
        QVERIFY(r);
        fixture::fill(*r);
        r->service_chosen(3);
        auto &in = r->fields();
        // A billing address matters when the consignee pays. That bearer is chosen for this row
        // and a name is given, so the save gets past the check for missing billing data and
        // reaches the length check.
        if (field == u"billing_address") {
            r->cost_bearer_clicked(1);
            in.billing_name = QStringLiteral("Címzett Kft.");
        } else {
            r->cost_bearer_clicked(0);
        }
        // The map holds the addresses of the form's own fields, so assigning through it edits the
        // form. It may be used only while r is alive.
        const std::map<QString, QString *> fields = {{"consignee_phone", &in.consignee.phone},
                                                     {"note", &in.note},
                                                     {"billing_address", &in.billing_address},
                                                     {"shipper_contact", &in.shipper.contact}};
        *fields.at(field) = typed;
        // Drops whatever the preparation may have shown, so the single box counted below belongs
        // to mentes().
        msgs.clear();
        r->mentes();
        QVERIFY(!r->saved);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        // The data row for the NUL holds only the beginning of its message, hence startsWith for
        // every row.
        QVERIFY2(msgs.boxes[0].text.startsWith(message), qPrintable(msgs.boxes[0].text));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        // focus() gives the kind of target and focus_box() the name of the box. Both are needed to
        // send the user to the text that was refused.
        QCOMPARE(r->focus(), waybills::focus_target::text_box);
        QCOMPARE(QString::fromLatin1(r->focus_box()), box);
        QVERIFY(f.stored(id, "note").is_null());
        QCOMPARE(f.events(id), QList<int>{});
        // Mended, the same save goes through.
        *fields.at(field) = QStringLiteral("rendben");
        r->mentes();
        QVERIFY(r->saved);
    }

    // The first save stores the weight both as declared and as measured. Later saves change only
    // the measured one, so the sender's declaration survives a correction.
    void weights_are_declared_once_and_measured_at_every_save()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W2"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id, true);
        fixture::fill(*r);
        // 12.5 is expected as Decimal(125, 1), the digits 125 with one decimal place. Both columns
        // must hold it after the first save.
        r->fields().weight = kg("12.5");
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(f.stored(id, "shipment_weight").to_decimal(), core::Decimal(125, 1));
        QCOMPARE(f.stored(id, "shipment_weight_measured").to_decimal(), core::Decimal(125, 1));
        QCOMPARE(r->fields().declared_weight.to_decimal(), core::Decimal(125, 1));
        // Now 13.0 goes into shipment_weight_measured, while shipment_weight keeps 12.5.
        r->fields().weight = kg("13.0");
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(f.stored(id, "shipment_weight").to_decimal(), core::Decimal(125, 1));
        QCOMPARE(f.stored(id, "shipment_weight_measured").to_decimal(), core::Decimal(13, 0));
        // A later opening shows the measured weight and keeps the declaration.
        r->close();
        // The old object is destroyed only by the assignment, after form_on() has already reopened
        // cPickup. That is why it is closed beforehand.
        r = f.a.form_on(id);
        QCOMPARE(r->fields().weight.to_decimal(), core::Decimal(13, 0));
        QCOMPARE(r->fields().declared_weight.to_decimal(), core::Decimal(125, 1));
    }

    void dimensional_weight_data()
    {
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QString>("shown");
        // 40 x 30 x 20 is 24000. Divided by 5000 that gives 4.8, and by 6000 in the next row 4.0.
        QTest::newRow("divisor 5000") << 5000 << "4.8";
        QTest::newRow("divisor 6000") << 6000 << "4.0";
        // With 0 nothing can be divided, so the value typed by hand has to remain.
        QTest::newRow("divisor 0 leaves the field") << 0 << "7.7";
    }
    void dimensional_weight()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, divisor);
        QFETCH(QString, shown);
        fixture f;
        services::globals().dimenzionalissulyoszto = core::Decimal::from_int(divisor);
        const int id = f.add_shipment(f.bank, QStringLiteral("W3"));
        auto r = f.a.form_on(id, true);
        // Typed before the dimensions, so each case starts from a known value: a real divisor must
        // replace 7.7, and 0 must leave it.
        r->dweight_typed(kg("7.7"));
        r->dimension_typed(0, Value(40));
        r->dimension_typed(1, Value(30));
        r->dimension_typed(2, Value(20));
        QCOMPARE(r->fields().dweight.to_decimal(), *core::Decimal::parse(shown));
    }

    // A to B, then B to C in one opening: the code-1 rows and the telephone
    // order follow, and each save records its own event 20 and nothing again.
    void a_new_pickup_courier_takes_the_history_and_the_telephone_order()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W4"));
        const int other = f.add_shipment(f.bank, QStringLiteral("W5"));
        db::Connection &c = f.db.conn();
        // The rows are chosen so that an update that is too wide shows: the code 3 row of the same
        // shipment and the code 1 row of the other one must both keep courier 11.
        for (const auto &[pickup, code, courier] : {std::tuple{id, 1, 11}, std::tuple{id, 1, 11}, std::tuple{id, 3, 11},
                                                     std::tuple{other, 1, 11}})
            c.execute(QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, courier_id) VALUES (?, ?, ?)"),
                      {Value(pickup), Value(code), Value(courier)});
        c.execute(QStringLiteral("INSERT INTO phone_call (tracking_number, courier_id) VALUES ('W4', 11)"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        fixture::fill(*r);
        // Reads the couriers of one shipment and one code in order of recording, straight from the
        // table, so it shows what the save left there.
        auto couriers = [&](int pickup, int code) {
            QList<int> ids;
            for (const auto &row : c.query(QStringLiteral("SELECT courier_id FROM package_history WHERE pickup_id = ? AND scan_type = ? "
                                                          "ORDER BY id"),
                                           {Value(pickup), Value(code)}).rows)
                ids << static_cast<int>(row[0].to_int());
            return ids;
        };

        r->pickup_courier_chosen(Value(12));
        // The group changes in the open row as soon as the courier is chosen, before any save:
        // courier 12 belongs to VP.
        QCOMPARE(r->row_value("depot_group").to_text(), QStringLiteral("VP"));
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(couriers(id, 1), (QList<int>{12, 12}));
        QCOMPARE(couriers(id, 3), QList<int>{11});
        QCOMPARE(couriers(other, 1), QList<int>{11});
        auto call = c.query(QStringLiteral("SELECT courier_id, courier_assigned_by, courier_assigned_date FROM phone_call"));
        QCOMPARE(call.rows[0][0].to_int(), 12);
        // 7 is the user the fixture logged in, recorded as the one who assigned the courier.
        QCOMPARE(call.rows[0][1].to_int(), 7);
        QCOMPARE(core::parse_datetime(call.rows[0][2].to_text())->date(), today);
        QCOMPARE(f.events(id), QList<int>{20});
        QCOMPARE(f.stored(id, "pickup_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "depot_group").to_text(), QStringLiteral("VP"));

        // The form was not reopened. The rows now carry 12 and no longer the 11 that was there at
        // the opening, and they must follow once more.
        r->pickup_courier_chosen(Value(13));
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(couriers(id, 1), (QList<int>{13, 13}));
        QCOMPARE(c.query(QStringLiteral("SELECT courier_id FROM phone_call")).scalar().to_int(), 13);
        QCOMPARE(f.events(id), (QList<int>{20, 20}));
        // A save with nothing new records nothing.
        r->mentes();
        QCOMPARE(f.events(id), (QList<int>{20, 20}));
    }

    // Each value typed by hand leaves one event at the next save. After that save its mark is
    // gone, so a later save records only what was typed since.
    void the_typed_values_record_their_events_once()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W6"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        fixture::fill(*r);
        // From here on the handlers are used and not fields(), because they mark the values as
        // changed and so bring the events.
        r->delivery_courier_chosen(Value(12));
        r->pickup_date_typed(today.addDays(-1));
        r->delivery_date_typed(today.addDays(2));
        r->fee_typed(Value(1200));
        r->service_chosen(1);
        r->mentes();
        QVERIFY(r->saved);
        // The codes come in rising order, not in the order of typing. 25 belongs to the fee, as
        // the second save shows, 23 to the delivery date and 26 to the service; 21 and 22 remain
        // for the delivery courier and the pickup date.
        QCOMPARE(f.events(id), (QList<int>{21, 22, 23, 25, 26}));
        QCOMPARE(f.stored(id, "pickup_date"), midnight(today.addDays(-1)));
        QCOMPARE(f.stored(id, "delivery_date"), midnight(today.addDays(2)));
        QCOMPARE(f.stored(id, "transportation_cost").to_decimal(), core::Decimal::from_int(1200));
        QCOMPARE(f.stored(id, "delivery_courier_id").to_int(), 12);
        // Before the arrival scan the delivery courier leaves the depot group to the pickup courier.
        QCOMPARE(f.stored(id, "depot_group").to_text(), QStringLiteral("BP"));
        // Only the fee is typed again, so the list grows by a single 25.
        r->fee_typed(Value(1300));
        r->mentes();
        QCOMPARE(f.events(id), (QList<int>{21, 22, 23, 25, 26, 25}));
    }

    // Defaults of the opening: a sender-paid row, a hidden service kept, today
    // for missing dates (the delivery date with its event at level 2).
    void the_opening_fills_what_the_row_lacks()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W7"));
        // Service 9 has no visible button on the form. The opening must still keep it, or a save
        // would change the service without the user knowing.
        f.set(id, "service_id", Value(9));
        // add_shipment() gives a delivery date, so it is removed here to make the opening supply
        // one.
        f.set(id, "delivery_date", Value());
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        QVERIFY(r->fields().shipper_pays);
        QVERIFY(!r->fields().consignee_pays);
        QCOMPARE(r->fields().service, 9);
        QCOMPARE(r->fields().pickup_date, today);
        QCOMPARE(r->fields().delivery_date, today);
        // Marked by the opening itself though nobody typed a date, which is why the save below
        // records event 23.
        QVERIFY(r->marks.deliverydate_changed);
        const auto states = r->states();
        QVERIFY(!states.at(QStringLiteral("optSzolg9")).visible);
        QVERIFY(states.at(QStringLiteral("optSzolg1")).visible);
        fixture::fill(*r);
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(f.stored(id, "service_id").to_int(), 9);
        // The row had no payer at all; the sender becomes the payer by default and the consignee
        // gets an explicit 0.
        QCOMPARE(f.stored(id, "expense_incuring_shipper").to_int(), 1);
        QCOMPARE(f.stored(id, "expense_incuring_consignee").to_int(), 0);
        QCOMPARE(f.stored(id, "pickup_date"), midnight(today));
        QCOMPARE(f.stored(id, "delivery_date"), midnight(today));
        QCOMPARE(f.events(id), QList<int>{23});
    }

    // Level 1 checks nothing and records nothing: the couriers, the depot
    // group and the opening's defaults are committed, nothing of the fields.
    void a_depot_save_commits_only_the_bound_values()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // Set after the fixture, which would otherwise put the level back to 2 and clear the
        // depot.
        services::globals().alk_jog = 1;
        services::globals().alk_depo = QStringLiteral("VP");
        // There is no consignee and no weight is entered later. At level 2 this save would be
        // refused, so its success shows that level 1 skips the checks.
        const int id = f.add_shipment(f.bank, QStringLiteral("W8"), false);
        f.set(id, "delivery_date", Value());
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        // The depot's couriers only, in name order.
        QCOMPARE(f.a.session.find(QStringLiteral("cCourier"))->count(), 1);
        // Both courier lists are limited to the depot. Of the four couriers only number 12 belongs
        // to VP.
        QCOMPARE(f.a.session.find(QStringLiteral("deliverycourier"))->count(), 1);
        const auto states = r->states();
        QVERIFY(!states.at(QStringLiteral("txtFuvardij")).visible);
        QVERIFY(!states.at(QStringLiteral("cmdFuvardijSzamitas")).visible);
        QVERIFY(!states.at(QStringLiteral("txtSuly")).enabled);
        QVERIFY(!states.at(QStringLiteral("cmdSzamlaNyomtatas")).enabled);
        QVERIFY(states.at(QStringLiteral("cboFelvetelFutar")).enabled);
        QVERIFY(states.at(QStringLiteral("cmdNyomtatas")).enabled);
        QVERIFY(states.at(QStringLiteral("cmdMentes")).enabled);
        r->pickup_courier_chosen(Value(12));
        // Written into the fields to prove that they are not committed at this level; the column
        // is expected to stay null.
        r->fields().note = QStringLiteral("nem mentődik");
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(msgs.boxes.size(), size_t(0));
        QCOMPARE(f.stored(id, "pickup_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "depot_group").to_text(), QStringLiteral("VP"));
        // The pickup date is a default of the opening and reaches the table at level 1 too.
        QCOMPARE(f.stored(id, "pickup_date"), midnight(today));
        QCOMPARE(f.stored(id, "expense_incuring_shipper").to_int(), 1);
        QCOMPARE(f.stored(id, "shipment_weight").to_int(), 0);
        QVERIFY(f.stored(id, "note").is_null());
        // At level 2 a missing delivery date is filled with today, but here it stays empty and
        // brings no event 23.
        QVERIFY(f.stored(id, "delivery_date").is_null());
        QCOMPARE(f.events(id), QList<int>{});
        // The fixture's destructor does not clear the depot, so the test does it for itself.
        services::globals().alk_depo.reset();
    }

    // Each row names the controls to look at and the state expected of them. Disabled and
    // read-only are separate: a read-only box can still be entered and its text copied.
    void access_by_level_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("state");   // delivered, final, invoiced, new
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("read_only");
        const QStringList buttons_and_lists = {"cmdNyomtatas", "cmdMaiDatum", "cboFelvetelFutar", "cboKiszallitoFutar"};
        // After delivery, level 2 finds the data boxes read-only and the buttons and lists
        // disabled. "Mentés" stays enabled, since it is also the way out of the form.
        QTest::newRow("delivered at level 2") << 2 << "delivered" << QStringList{"cmdMentes"} << buttons_and_lists
                                              << QStringList{"txtSuly", "txtAtvevo", "chkFelado", "optSzolg1", "chk_fixed_cost"};
        QTest::newRow("finally returned at level 2") << 2 << "final" << QStringList{"cmdMentes"}
                                                     << QStringList{"cmdNyomtatas", "cboFelvetelFutar"} << QStringList{"txtSuly"};
        // Level 3 may still correct the receiver and the weight of a delivered shipment, but not
        // change its couriers.
        QTest::newRow("delivered at level 3")
            << 3 << "delivered" << QStringList{"cmdMentes", "cmdNyomtatas", "txtAtvevo", "txtAtvetelDatum", "cmdMaiDatum", "txtSuly"}
            << QStringList{"cboFelvetelFutar", "cboKiszallitoFutar"} << QStringList{};
        QTest::newRow("invoiced") << 3 << "invoiced" << QStringList{"cmdMentes", "txtSuly"}
                                  << QStringList{"txtFuvardij", "cmdFuvardijSzamitas", "txtAtvevo"} << QStringList{};
        // The same invoiced state as above seen from level 2, where the two invoice ticks can be
        // read but not changed.
        QTest::newRow("invoice link read-only below level 3")
            << 2 << "invoiced" << QStringList{"cmdNyomtatas"} << QStringList{"txtFuvardij"}
            << QStringList{"chk_szamlazva", "chk_invoice_is_consolidated"};
        QTest::newRow("a new package") << 2 << "new" << QStringList{"txtSuly", "cmdMentes"}
                                       << QStringList{"cboFelvetelFutar", "cboKiszallitoFutar", "txtKapcsolattarto", "txtCsereAtvevo",
                                                      "cmdCsereMaiDatum", "txtAtvevo"}
                                       << QStringList{"txtFuvarlevelszam", "chk_delivery_final_return"};
    }
    // Brings the shipment into the named state directly in the table, opens the form at the given
    // level and compares the states it reports. For "new" the row is left alone and the first flag
    // of form_on() makes the difference.
    void access_by_level()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(QString, state);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, read_only);
        fixture f;
        services::globals().alk_jog = level;
        const int id = f.add_shipment(f.bank, QStringLiteral("W9"));
        if (state == QLatin1String("delivered")) {
            f.set(id, "receiver", Value("Nagy Péter"));
            f.set(id, "receiver_date", midnight(today));
        } else if (state == QLatin1String("final")) {
            f.set(id, "delivery_final_return", Value(1));
        }
        // Inserted for every row of the data, though only "invoiced" links the shipment to it.
        f.db.conn().execute(QStringLiteral("INSERT INTO invoice_header (invoice_header_id) VALUES (501)"));
        if (state == QLatin1String("invoiced"))
            f.set(id, "invoice_header_id", Value(501));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id, state == QLatin1String("new"));
        const auto states = r->states();
        // The control name is passed on as the failure text; without it a failed row would not
        // tell which control was wrong.
        for (const QString &n : enabled)
            QVERIFY2(states.at(n).enabled, qPrintable(n));
        for (const QString &n : disabled)
            QVERIFY2(!states.at(n).enabled, qPrintable(n));
        for (const QString &n : read_only)
            QVERIFY2(states.at(n).read_only, qPrintable(n));
        if (state == QLatin1String("invoiced")) {
            // Unticking and ticking "Fix" leaves the fee button off.
            r->fix_clicked(true);
            r->fix_clicked(false);
            QVERIFY(!r->states().at(QStringLiteral("cmdFuvardijSzamitas")).enabled);
        }
        // The fixture does not empty this table, and the next data row inserts 501 again.
        f.db.conn().execute(QStringLiteral("DELETE FROM invoice_header"));
    }

    // Checks what changes while the form is open, without any save: the payer, the shipment type,
    // the cash on delivery tick, the fixed fee and the depot group.
    void live_rules_follow_the_edits()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W10"));
        // Set before the opening, because a recorded arrival decides which courier's depot group
        // counts.
        f.set(id, "arrival_scan", Value(now_at));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id, false, true);
        auto s = r->states();
        QVERIFY(!s.at(QStringLiteral("optSzolg8")).enabled);
        QVERIFY(!s.at(QStringLiteral("txtEur")).visible);
        QVERIFY(s.at(QStringLiteral("txtSzamlaNev")).read_only);
        QVERIFY(!s.at(QStringLiteral("cmdPartnerKeres")).enabled);

        r->cost_bearer_clicked(1);
        // Clicking the chosen payer again must not switch it off, so that exactly one payer is
        // left.
        r->cost_bearer_clicked(1);
        QVERIFY(r->fields().consignee_pays && !r->fields().shipper_pays && !r->fields().third_party_pays && !r->fields().partner_pays);
        r->shipment_type_chosen(3);
        // states() returns a copy of the current picture. It has to be asked again after every
        // edit; the old copy does not follow.
        s = r->states();
        QVERIFY(!s.at(QStringLiteral("txtSzamlaNev")).read_only);
        QVERIFY(s.at(QStringLiteral("cmdSzamlaNyomtatas")).enabled);
        QVERIFY(s.at(QStringLiteral("txtEur")).visible);
        QVERIFY(!s.at(QStringLiteral("txtRaklapDarab")).enabled);
        // Bearer 3 is the partner: its search button comes on, and the invoice print that was
        // available for a paying consignee goes off.
        r->cost_bearer_clicked(3);
        QVERIFY(r->states().at(QStringLiteral("cmdPartnerKeres")).enabled);
        QVERIFY(!r->states().at(QStringLiteral("cmdSzamlaNyomtatas")).enabled);

        // Looks up the position of the tick by its column name, so the test does not depend on the
        // order of the ticks.
        const int cod = waybills::tick_index("delivery_pay_at_delivery");
        // The amount drives the tick: 5000 switches it on and 0 switches it off again, with no
        // click on it.
        r->cod_amount_typed(Value(5000));
        QVERIFY(r->fields().ticks[cod]);
        r->cod_amount_typed(Value(0));
        QVERIFY(!r->fields().ticks[cod]);

        // A fixed fee must not be recalculated, so the button is off for as long as "Fix" is
        // ticked.
        r->fix_clicked(true);
        QVERIFY(!r->states().at(QStringLiteral("cmdFuvardijSzamitas")).enabled);
        r->fix_clicked(false);
        QVERIFY(r->states().at(QStringLiteral("cmdFuvardijSzamitas")).enabled);

        // After the arrival scan the delivery courier decides the depot group, the pickup courier does not.
        r->pickup_courier_chosen(Value(13));
        // Courier 13 belongs to SZ, so a change would show here. The group keeps the BP it was
        // created with.
        QCOMPARE(r->row_value("depot_group").to_text(), QStringLiteral("BP"));
        r->delivery_courier_chosen(Value(12));
        QCOMPARE(r->row_value("depot_group").to_text(), QStringLiteral("VP"));
        QCOMPARE(r->marks.receiver_changed, false);
    }

    // A correction of the receiver at level 3, then the print, then "Mentés és
    // bezárás": one event 12; "Mai dátum" alone records none.
    void a_receiver_correction_records_its_event_once()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 3;
        const int id = f.add_shipment(f.bank, QStringLiteral("W11"));
        // Only the name is set. The receiver date stays empty, so mai_datum() has something to
        // fill in.
        f.set(id, "receiver", Value("Nagy Péter"));
        test::scripted_messages msgs;
        {
            // The block ends the first opening, with its object destroyed, before the second form
            // opens the same shipment.
            auto r = f.a.form_on(id);
            fixture::fill(*r);
            r->mai_datum();
            QVERIFY(r->mentes_es_bezaras());
            r->close();
        }
        QCOMPARE(f.stored(id, "receiver_date"), midnight(today));
        QCOMPARE(f.events(id), QList<int>{});

        auto r = f.a.form_on(id);
        r->receiver_typed(QStringLiteral("Nagy Pál"));
        // Printing saves first, so the corrected name is already stored when the waybill is
        // printed.
        r->nyomtatas();
        QVERIFY(r->saved);
        QCOMPARE(f.a.printed, QStringList{"W11"});
        // The customer was loaded for the print and closed after it.
        QVERIFY(f.a.printed_with.contains(QStringLiteral("cCustomer")));
        QVERIFY(f.a.printed_with.contains(QStringLiteral("cConsignee")));
        QVERIFY(!f.a.session.used(QStringLiteral("cCustomer")));
        // The print's save does not record the receiver event yet. It comes with the final save
        // below, so the two saves together leave a single 12.
        QCOMPARE(f.events(id), QList<int>{});
        QVERIFY(r->mentes_es_bezaras());
        QCOMPARE(f.events(id), QList<int>{12});
        QCOMPARE(f.stored(id, "receiver").to_text(), QStringLiteral("Nagy Pál"));
        QCOMPARE(msgs.boxes.size(), size_t(0));
    }

    // The row gone from the server: nothing of the save stays, the retry
    // question comes, and No then Yes leaves with nothing committed.
    void a_failed_commit_leaves_nothing_behind()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W12"));
        // A telephone order for the same number, so the test can see whether the change of courier
        // reached the second table although the shipment failed.
        f.db.conn().execute(QStringLiteral("INSERT INTO phone_call (tracking_number, courier_id) VALUES ('W12', 11)"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        fixture::fill(*r);
        r->pickup_courier_chosen(Value(12));
        r->fee_typed(Value(1500));
        // Removed after the form was opened: the checks pass and only the write fails.
        f.db.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(id)});
        // Queued in the order of the boxes: OK to the failure, No to another try, Yes to leaving.
        msgs.script(answer::ok);
        msgs.script(answer::no);
        msgs.script(answer::yes);
        // True means only that the form may close, because the user chose to leave. Whether the
        // data was stored is told by saved.
        QVERIFY(r->mentes_es_bezaras());
        QVERIFY(!r->saved);
        QCOMPARE(msgs.boxes.size(), size_t(3));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Nem sikerült a szállítólevél adatainak mentése!\n")));
        // Longer than the fixed part, so the reason for the failure was added after it.
        QVERIFY(msgs.boxes[0].text.size() > QStringLiteral("Nem sikerült a szállítólevél adatainak mentése!\n").size());
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("Megpróbáljuk újra a mentést?"));
        QCOMPARE(msgs.boxes[1].i, icon::question);
        QCOMPARE(msgs.boxes[2].text, QStringLiteral("Ki akar lépni a szállítólevél szerkesztésből?"));
        QCOMPARE(f.events(id), QList<int>{});
        // Still courier 11: the telephone order must not move to 12 when the shipment itself could
        // not be saved.
        QCOMPARE(f.db.conn().query(QStringLiteral("SELECT courier_id FROM phone_call")).scalar().to_int(), 11);
        // The buffer keeps what the user chose, for a retry.
        QCOMPARE(r->row_value("pickup_courier_id").to_int(), 12);
        // The marks are kept after a failure. If they were cleared, a successful retry would save
        // the values without their events.
        QVERIFY(r->marks.pickup_courier_changed && r->marks.transportation_cost_changed);
    }

    // Two workstations on one waybill: each save writes only what its form
    // changed and refuses a column that the other changed meanwhile.
    void two_workstations_on_one_waybill()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The second seat, with its own connection. It is declared before the form opened on it,
        // so it is destroyed later than that form.
        workstation b{f.db.connect()};
        const int id = f.add_shipment(f.bank, QStringLiteral("W13"));
        test::scripted_messages msgs;
        auto ra = f.a.form_on(id);
        // Opened before the first form saves, so the second one holds the values from before that
        // save.
        auto rb = b.form_on(id);
        fixture::fill(*ra);
        ra->fee_typed(Value(1500));
        ra->mentes();
        QVERIFY(ra->saved);

        // B's fee stays as its form showed it at opening.
        rb->fields().weight = kg("2.0");
        // Filled in by hand, since fill() would also put 900 into the fee, which this form has to
        // leave as it was at the opening.
        rb->fields().packs = Value(1);
        rb->fields().note = QStringLiteral("B megjegyzése");
        rb->mentes();
        QVERIFY2(rb->saved, msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        // The fee saved from the first seat survives: the second save did not send its own older
        // value.
        QCOMPARE(f.stored(id, "transportation_cost").to_decimal(), core::Decimal::from_int(1500));
        QCOMPARE(f.stored(id, "note").to_text(), QStringLiteral("B megjegyzése"));

        // An arrival scan meanwhile keeps its measured weight when B saves without touching the weight.
        std::vector<db::proc_param> scan = {Value("W13"), Value(now_at), kg("3.7"), Value(1), {}, {}, {}, {}, Value("BP"), {}};
        // Stands for a depot scanning the parcel while the form is open. It stores a measured
        // weight of 3.7, which the form does not know.
        f.db.conn().call_procedure(QStringLiteral("dbo.arrival_scan3"), scan);
        rb->fields().note = QStringLiteral("B újra");
        rb->mentes();
        QVERIFY(rb->saved);
        QCOMPARE(f.stored(id, "shipment_weight_measured").to_decimal(), core::Decimal(37, 1));
        QCOMPARE(f.stored(id, "note").to_text(), QStringLiteral("B újra"));

        // B's fee over A's: refused, nothing of that save stored.
        msgs.clear();
        // The form last saw the fee from before 1500 was stored, and now it wants to change that
        // same column. This is the conflict that must be refused.
        rb->fee_typed(Value(2000));
        rb->fields().note = QStringLiteral("B harmadszor");
        rb->mentes();
        QVERIFY(!rb->saved);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("másik munkaállomás")));
        QCOMPARE(f.stored(id, "transportation_cost").to_decimal(), core::Decimal::from_int(1500));
        // The note was changed in the same save and had no conflict of its own, yet it is not
        // stored either: a save goes through whole or not at all.
        QCOMPARE(f.stored(id, "note").to_text(), QStringLiteral("B újra"));
        // The one 25 is from the first seat; the refused fee left no event.
        QCOMPARE(f.events(id), QList<int>{25});
    }

    // The contact is kept twice, in the address row and in the shipment. A save updates both, and
    // from then on the shipment's own copy is the one shown.
    void the_address_rows_take_the_edited_contact_data()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W14"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        QCOMPARE(r->fields().consignee.name, QStringLiteral("Címzett Kft."));
        // The shipment has no contact of its own yet, so the one in the address row is shown.
        QCOMPARE(r->fields().consignee.contact, QStringLiteral("Kovács"));
        QVERIFY(r->consigneestored);
        fixture::fill(*r);
        r->fields().consignee.phone = QStringLiteral("1/999");
        r->fields().consignee.contact = QStringLiteral("Szabó");
        r->mentes();
        QVERIFY(r->saved);
        const auto row = f.db.conn().query(QStringLiteral("SELECT phone, contact FROM consignee WHERE consignee_id = ?"),
                                           {Value(f.consignee)});
        QCOMPARE(row.rows[0][0].to_text(), QStringLiteral("1/999"));
        QCOMPARE(row.rows[0][1].to_text(), QStringLiteral("Szabó"));
        QCOMPARE(f.stored(id, "consignee_contact").to_text(), QStringLiteral("Szabó"));
        r->close();
        // The shipment's own contact wins at the next opening.
        f.db.conn().execute(QStringLiteral("UPDATE consignee SET contact = 'Más' WHERE consignee_id = ?"), {Value(f.consignee)});
        r = f.a.form_on(id);
        QCOMPARE(r->fields().consignee.contact, QStringLiteral("Szabó"));
    }

    // One row for each of the two date fields, since each has its own warning text.
    void a_date_the_field_cannot_take_opens_as_today_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("pickup date") << "pickup_date" << "A felvételi dátum vezérlő beállítása nem sikerült!";
        QTest::newRow("delivery date") << "delivery_date" << "A kiszállítási dátum vezérlő beállítása nem sikerült!";
    }
    // The opening goes on in spite of the bad date: it warns once, shows today and leaves the
    // stored value alone. Today is only a display value here and must not slip into the table with
    // a save of other fields.
    void a_date_the_field_cannot_take_opens_as_today()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, column);
        QFETCH(QString, message);
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W16"));
        // The pointer from toLatin1() is valid only until the end of this statement, which is long
        // enough for the call.
        f.set(id, column.toLatin1().constData(), Value(core::wall_clock(QDate(1899, 12, 30), QTime(0, 0))));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        QVERIFY(r);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, message);
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(column == QLatin1String("pickup_date") ? r->fields().pickup_date : r->fields().delivery_date, today);
        // Shown as today, stored as it was until the user types a date.
        fixture::fill(*r);
        r->mentes();
        QVERIFY(r->saved);
        // Only the date part is compared, the first ten characters, so the form in which the time
        // is returned does not matter.
        QCOMPARE(f.stored(id, column.toLatin1().constData()).to_text().left(10), QStringLiteral("1899-12-30"));
    }

    // A shipper chosen while the form is open goes onto the shipment and its
    // telephone order; an address row refused after the commit is told, and the
    // shipment stays saved.
    void the_shipper_and_a_refused_address_row()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W17"));
        db::Connection &c = f.db.conn();
        const int shipper = static_cast<int>(
            c.query(QStringLiteral("INSERT INTO shipper (name, postal_code, city, street, contact, customer_id) "
                                   "VALUES ('Telephely', 2000, 'Szentendre', 'Ipar út 3.', 'Tóth', ?) RETURNING shipper_id"),
                    {Value(f.bank)})
                .scalar()
                .to_int());
        c.execute(QStringLiteral("INSERT INTO phone_call (tracking_number, courier_id) VALUES ('W17', 11)"));
        test::scripted_messages msgs;
        auto r = f.a.form_on(id);
        fixture::fill(*r);
        // Fills the shipper's fields from the address row, the contact included. The save then
        // stores that contact, 'Tóth', in the shipment.
        r->load_party(waybills::party_book::shipper, shipper);
        QCOMPARE(r->fields().shipper.city, QStringLiteral("Szentendre"));
        r->fields().shipper.phone = QStringLiteral("26/111");
        r->fields().consignee.phone = QStringLiteral("1/333");
        // Deleted while the form is open, so updating the consignee's phone will find no row. The
        // shipment itself is still there.
        c.execute(QStringLiteral("DELETE FROM consignee WHERE consignee_id = ?"), {Value(f.consignee)});
        r->mentes();
        // Saved in spite of the message: the address rows are written after the shipment is
        // committed, so their failure cannot undo it.
        QVERIFY(r->saved);
        QCOMPARE(f.stored(id, "shipper_id").to_int(), shipper);
        QCOMPARE(f.stored(id, "shipper_contact").to_text(), QStringLiteral("Tóth"));
        QCOMPARE(c.query(QStringLiteral("SELECT shipper_id FROM phone_call")).scalar().to_int(), shipper);
        // The shipper's row was updated although the consignee's was refused; one failure does not
        // stop the other.
        QCOMPARE(c.query(QStringLiteral("SELECT phone FROM shipper")).scalar().to_text(), QStringLiteral("26/111"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("A címzett adatait nem sikerült frissíteni!\n")));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
    }

    // The main path on screen: a bank customer's new row with its consignee,
    // weight and packs typed, a service picked, "Mentés és bezárás".
    void the_form_saves_and_closes()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W15"));
        test::scripted_messages msgs;
        // The window is built directly and not through form_on(), so the test has to do the
        // caller's part and open cPickup itself.
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        waybills::szallitolevel_adatai_sql_form form(f.a.ca);
        QVERIFY(form.open(true, false, false));
        QCOMPARE(form.windowTitle(), QStringLiteral("Fuvarlevél adatainak kitöltése (SQL)"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettNev")))->text(), QStringLiteral("Címzett Kft."));
        QVERIFY(qobject_cast<QCheckBox *>(form.control(QStringLiteral("chkFelado")))->isChecked());
        // Opened as a new package, so the waybill number is fixed.
        QVERIFY(!form.control(QStringLiteral("txtFuvarlevelszam"))->isEnabled());

        auto *weight = qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtSuly")));
        weight->setFocus();
        // The shown value has to be selected, or the typed digits would be added to it.
        weight->selectAll();
        // Typed with a decimal comma; the stored weight below must be 12.5.
        QTest::keyClicks(weight, "12,5");
        QTest::keyClick(weight, Qt::Key_Return);
        auto *packs = qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtDarabszam")));
        packs->setFocus();
        packs->selectAll();
        QTest::keyClicks(packs, "2");
        // On its indicator: a radio button takes clicks on its indicator and caption only.
        auto *service = qobject_cast<QRadioButton *>(form.control(QStringLiteral("optSzolg2")));
        QTest::mouseClick(service, Qt::LeftButton, {}, QPoint(8, service->height() / 2));
        // A typed phone stops at its column's width.
        auto *phone = qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettTelefon")));
        phone->setFocus();
        phone->selectAll();
        // Sixty digits are typed and fifty stay, so on screen the length check of the save is not
        // even reached for this field.
        QTest::keyClicks(phone, QString(60, u'6'));
        QCOMPARE(phone->text(), QString(50, u'6'));
        // The window's own close is refused before a save.
        form.close();
        QVERIFY(form.isVisible());
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdMentes"))), Qt::LeftButton);
        // On failure the last message box is printed, since it usually tells why the form stayed
        // open.
        QVERIFY2(!form.isVisible(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        QCOMPARE(msgs.boxes.size(), size_t(0));
        QCOMPARE(f.stored(id, "shipment_weight").to_decimal(), core::Decimal(125, 1));
        QCOMPARE(f.stored(id, "shipment_packs").to_int(), 2);
        QCOMPARE(f.stored(id, "service_id").to_int(), 2);
        QCOMPARE(f.stored(id, "consignee_id").to_int(), f.consignee);
        QCOMPARE(f.db.conn().query("SELECT phone FROM consignee WHERE consignee_id = ?", {Value(f.consignee)}).scalar().to_text(),
                 QString(50, u'6'));
        // Only the service picked on screen has an event. The weight, the packs and the phone are
        // saved without one.
        QCOMPARE(f.events(id), QList<int>{26});
        // cPickup belongs to the caller and stays open after the form is gone, while the two
        // courier cursors the form opened itself must be closed.
        QVERIFY(f.a.session.used(QStringLiteral("cPickup")));
        QVERIFY(!f.a.session.used(QStringLiteral("cCourier")));
        QVERIFY(!f.a.session.used(QStringLiteral("deliverycourier")));
    }

    // Esc runs "Mentés és bezárás": a refused check, No to the retry and No
    // to leaving keep the form open with the focus on the field to fill.
    void escape_saves_and_a_refusal_keeps_the_form()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.add_shipment(f.bank, QStringLiteral("W18"));
        test::scripted_messages msgs;
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        waybills::szallitolevel_adatai_sql_form form(f.a.ca);
        QVERIFY(form.open(false, false, false));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Only an active window can have a focus widget, which is checked after the refusal.
        QApplication::setActiveWindow(&form);
        // OK to the warning, No to another try and No to leaving. The last answer is what keeps
        // the form open.
        msgs.script(answer::ok);
        msgs.script(answer::no);
        msgs.script(answer::no);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(msgs.boxes.size(), size_t(3));
        // The shipment was created without a weight and nothing has been filled in, so this check
        // stops the save.
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A súly megadása kötelező!"));
        QCOMPARE(QApplication::focusWidget(), form.control(QStringLiteral("txtSuly")));

        // Entering the field selected it whole: the typed weight replaces the shown one.
        QCoreApplication::processEvents();
        QTest::keyClicks(form.control(QStringLiteral("txtSuly")), "3");
        // No answer is queued this time because no question should come: the packs and the service
        // are already in the row, and a bank customer needs no fee.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(f.stored(id, "shipment_weight_measured").to_decimal(), core::Decimal::from_int(3));
    }
};

// The widgets of the last two tests need the QApplication that this main() creates.
QTEST_MAIN(test_szallitolevel_adatai_sql)
#include "test_szallitolevel_adatai_sql.moc"
