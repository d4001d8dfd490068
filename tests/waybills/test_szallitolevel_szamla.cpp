/*
 * Checks how the waybill form treats invoicing: asking for a fee, issuing and printing the
 * invoice, linking one by its typed number, unlinking, and saving a form that another workstation
 * has overtaken. The tests share one database, opened once; each test builds its own fixture,
 * which adds a fresh customer and consignee and sets process-wide globals. A workstation carries
 * the connection, session and tables on which the form's rules open, and the results are read back
 * through the database's own connection. The last test drives the real window instead of the rules
 * alone.
 */
#include "db/procedures.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "waybills/szallitolevel_adatai_sql_form.h"
#include "waybills/szallitolevel_adatai_sql_rules.h"
#include "waybills/szamla_generalas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using core::Decimal;
using core::Value;
using waybills::szallitolevel_adatai_sql_rules;
using icon = platform::messages::icon;

namespace {

// Stays null when no database is available. The fixture dereferences it, so PAKRO_NEED_DATABASE()
// stands before the fixture in each test.
std::unique_ptr<test::test_database> shared_database;

// One user's place, with a connection, session and settings folder of its own. Members are built
// in the order they are declared, and ini and ca are built from the ones above them, so that order
// must stay.
struct workstation {
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};
    explicit workstation(std::unique_ptr<db::Connection> c) : conn(std::move(c)) {}

    // The caller's part: cPickup open on the shipment, then the form's rules opened.
    std::unique_ptr<szallitolevel_adatai_sql_rules> form_on(int pickup_id)
    {
        // Closing first lets one workstation open a second form, as fee_request does when it comes
        // back at another level.
        ca.close_pickup();
        ca.open_pickup(db::filter("where pickup_id = ?", {Value(pickup_id)}));
        auto r = std::make_unique<szallitolevel_adatai_sql_rules>(ca);
        // A refused open gives the caller a null pointer, and the rules object is destroyed here
        // with r.
        if (!r->open(false, false, false))
            return nullptr;
        return r;
    }
};

// What the server's fee request answers, in place of the fee rules: a fee, an
// error code, or a failed call; it notes the fee the row held when asked.
struct fee_answer {
    Value answer;
    bool fail = false;
    Value fee_when_asked;
    // Copied before the constructor body replaces the registration, so that the destructor can put
    // it back. The lookup result is dereferenced, so the procedures must be registered by then,
    // which initTestCase does.
    db::procedure_fn original = *db::find_procedure(QStringLiteral("get_transportation_cost"));

    fee_answer()
    {
        // The registered function holds this, so the object must stay in place until its
        // destructor has replaced the registration.
        db::register_procedure(QStringLiteral("get_transportation_cost"), [this](db::Connection &c, std::vector<db::proc_param> &p) {
            // p[0] brings the shipment's id and p[1] takes the fee back. The row is read before
            // anything is answered, over the connection of the call, and so shows what the form
            // had stored by then.
            fee_when_asked = c.query("SELECT transportation_cost FROM pickup WHERE pickup_id = ?", {p[0].value}).scalar();
            if (fail)
                throw db::error(db::error::kind::general, QStringLiteral("A díjszámítás nem érhető el"));
            p[1].value = answer;
            return db::proc_result{};
        });
    }
    ~fee_answer() { db::register_procedure(QStringLiteral("get_transportation_cost"), original); }
};

// Both business lines with company data and a logo; a bank customer with a
// consignee; the user on workstation a logged in at level 3 on Tuesday 2024-03-05.
struct fixture {
    test::test_database &db = *shared_database;
    QTemporaryDir files;
    // Works over a connection of its own, apart from db.conn(), which the fixture's helpers use to
    // add rows and read them back.
    workstation a{db.connect()};
    int customer = 0, consignee = 0;

    fixture()
    {
        db::Connection &c = db.conn();
        const QString logo = files.filePath(QStringLiteral("logo.png"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkRed);
        img.save(logo);
        // Without a WHERE each row of global_settings gets the same company data. The logo lies in
        // files, a folder that goes with the fixture, so the next fixture writes a new path.
        c.execute("UPDATE global_settings SET nev1 = 'Pakró Futárszolgálat Kft.', cim1 = '1097 Budapest, Raktár utca 1.', "
                  "logo = ?, szamlariport = 'szamla'",
                  {Value(logo)});
        customer = static_cast<int>(
            c.execute("INSERT INTO customer (name, payment_type, active) VALUES ('Feladó Kft.', 2, 1) RETURNING customer_id")
                .new_id.to_int());
        consignee = static_cast<int>(c.execute("INSERT INTO consignee (name, postal_code, city, street, customer_id) "
                                               "VALUES ('Címzett Bt.', 6720, 'Szeged', 'Kárász u. 5.', ?) RETURNING consignee_id",
                                               {Value(customer)})
                                         .new_id.to_int());
        // These globals belong to the whole process, so two workstations in one test share the
        // login. A test that needs another level sets alk_jog after building the fixture and
        // before opening its form.
        services::program_globals &g = services::globals();
        g.alk_jog = 3;
        g.alk_kod = 7;
        g.zub = false;
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 5), QTime(10, 20)); };
        // Must follow the UPDATE above, or the loaded settings would lack the company data and the
        // logo.
        services::utils().LoadGlobalSettings(false, c, a.session);
    }
    ~fixture()
    {
        // The globals outlive the fixture, so the fixed clock and the login would stay in force if
        // they were not put back here.
        services::program_globals &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.alk_kod = 0;
    }

    // A consignee-paid consignment as a save accepts it: 2 kg, 1 pack, fee 900.
    int add_shipment(const QString &number)
    {
        // RETURNING hands the new key back through new_id. The fee of 900 differs from the 1 saved
        // before a fee request and from the 1200 typed by hand, so a check on the row can tell
        // which of them was stored.
        return static_cast<int>(
            db.conn()
                .execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, contact, shipment_packs, "
                         "shipment_weight, shipment_type_id, service_id, expense_incuring_consignee, transportation_cost, "
                         "consignee_invoice_1, consignee_invoice_2) "
                         "VALUES (?, ?, ?, 'Kiss Anna', 1, 2, 2, 3, 1, 900, 'Címzett Bt.', '6720 Szeged, Kárász u. 5.') "
                         "RETURNING pickup_id",
                         {Value(number), Value(customer), Value(consignee)})
                .new_id.to_int());
    }
    Value stored(int id, const char *column)
    {
        // A placeholder can bind a value but not a column name, so the name goes into the text
        // itself. Callers pass literals.
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(id)})
            .scalar();
    }
    // An invoice of the invoice run: its header names a stamp, its line the shipment.
    int add_run_invoice(int pickup_id)
    {
        // The number is the highest header so far plus 5001: with 12 as the highest it is 5013,
        // and with no header at all it is 5001.
        const int number = static_cast<int>(db.conn().query("SELECT COALESCE(MAX(invoice_header_id), 0) + 1 FROM invoice_header").scalar().to_int()) + 5000;
        db.conn().execute("INSERT INTO invoice_header (invoice_header_id, pickup_id) VALUES (?, 20240301120000)", {Value(number)});
        db.conn().execute("INSERT INTO invoice_detail (invoice_header_id, name, pickup_id) VALUES (?, 'tétel', ?)",
                          {Value(number), Value(pickup_id)});
        return number;
    }
    // Takes a statement with exactly one placeholder, to which v is bound.
    int count(const char *sql, const Value &v) { return static_cast<int>(db.conn().query(sql, {v}).scalar().to_int()); }
};

} // namespace

// Qt Test runs a slot once for each row of its _data partner. The database is kept between rows
// and tests, so each run works on a shipment it has just added.
class test_szallitolevel_szamla : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (test::test_database::unavailable())
            return;
        // Registering comes before any test runs, because fee_answer looks up the procedure it
        // replaces.
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Released here, while the application object of QTEST_MAIN still exists, and not among the
    // static objects after main has ended.
    void cleanupTestCase() { shared_database.reset(); }

    // "Számítás" saves the fee 1 first, then shows what the server says.
    void fee_request_data()
    {
        QTest::addColumn<Value>("answer");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<Value>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("box_icon");
        // 123450 with two decimals is 1234.50, which the form shows as 1235, the half rounded up.
        QTest::newRow("a fee, whole forints") << Value(Decimal(123450, 2)) << false << Value(Decimal(1235, 0)) << QString() << 0;
        // A negative answer is an error code: -300 with two decimals is -3.00, reported as -3. The
        // fee shown stays at the 1 that was saved before the request.
        QTest::newRow("an error code") << Value(Decimal(-300, 2)) << false << Value(1) << "Hibakód: -3" << int(icon::warning);
        QTest::newRow("a failed call") << Value() << true << Value(1) << "A díjszámítás nem érhető el" << int(icon::none);
    }
    void fee_request()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, answer);
        QFETCH(bool, fail);
        QFETCH(Value, shown);
        QFETCH(QString, message);
        QFETCH(int, box_icon);
        fixture f;
        fee_answer server;
        server.answer = answer;
        server.fail = fail;
        const int id = f.add_shipment(QStringLiteral("FEE%1").arg(f.customer));
        auto r = f.a.form_on(id);
        test::scripted_messages msgs;

        r->fuvardij_szamitas();

        QVERIFY(r->saved);
        // add_shipment stored 900, so reading 1 here proves that the save ran before the request
        // and not after it.
        QCOMPARE(server.fee_when_asked.to_decimal(), Decimal::from_int(1));
        QVERIFY(r->fields().fee.to_decimal() == shown.to_decimal());
        QCOMPARE(msgs.boxes.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(msgs.boxes.front().text, message);
            QCOMPARE(int(msgs.boxes.front().i), box_icon);
            // Only the error code comes under a title; the text of a failed call is shown with
            // neither title nor icon.
            QCOMPARE(msgs.boxes.front().title, box_icon == int(icon::warning) ? QStringLiteral("HIBA") : QString());
        }
        // The computed fee reaches the row with the next save.
        r->mentes();
        // When the request brought no fee, shown is 1, so the row ends with 1 and does not return
        // to 900.
        QCOMPARE(f.stored(id, "transportation_cost").to_decimal(), shown.to_decimal());
        r->close();

        // The level changes only after the first form has closed, and the second form opens under
        // it on the same workstation and shipment.
        services::globals().alk_jog = 1;
        auto depot = f.a.form_on(id);
        QVERIFY(!depot->states().at(QStringLiteral("cmdFuvardijSzamitas")).visible);
        depot->close();
    }

    // The invoice button issues, links and prints; the form then behaves as invoiced.
    void the_invoice_button_links_and_locks_the_fee()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 2;
        const int id = f.add_shipment(QStringLiteral("INV1"));
        auto r = f.a.form_on(id);
        test::scripted_messages msgs;
        test::recording_report_output printers;

        r->szamla_nyomtatas();

        // front() needs a box to exist, so the text is fetched only when the list is not empty.
        QVERIFY2(msgs.boxes.empty(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.front().text));
        QVERIFY(r->saved);
        QVERIFY(r->invoiced());
        // The number is taken from the row and then compared with the form's, so the two must
        // agree on the invoice.
        const Value number = f.stored(id, "invoice_header_id");
        QVERIFY(!number.is_null());
        QCOMPARE(r->szamlaszam.to_int(), number.to_int());
        QVERIFY(r->fields().ticks[static_cast<size_t>(waybills::tick_index("szamlazva"))]);
        const auto states = r->states();
        QVERIFY(!states.at(QStringLiteral("txtFuvardij")).enabled);
        QVERIFY(!states.at(QStringLiteral("cmdFuvardijSzamitas")).enabled);
        QCOMPARE(printers.documents.size(), size_t(1));
        QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE pickup_id = ? AND scan_type = 24", Value(id)), 1);

        // A later save of the same form keeps the link it made.
        r->fields().note = QStringLiteral("Utólag");
        r->mentes();
        QVERIFY(r->saved);
        QCOMPARE(f.stored(id, "invoice_header_id"), number);
        r->close();
    }

    // Linking by the number typed at the tick (level 3).
    void the_tick_asks_for_the_number_data()
    {
        QTest::addColumn<QString>("typed");  // "#": the number of an invoice that exists
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        // The number of the run invoice is known only once the fixture has made it, so "#" stands
        // for it until the question is answered.
        QTest::newRow("an existing invoice") << "#" << true << QString();
        QTest::newRow("no such invoice") << "987654" << false << "Nem létező számlaszámot adtál meg!";
        // An empty answer or a zero leaves the tick on without a box, yet the save stores no link
        // for either.
        QTest::newRow("nothing typed") << "" << true << QString();
        QTest::newRow("zero") << "0" << true << QString();
    }
    void the_tick_asks_for_the_number()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        fixture f;
        const int id = f.add_shipment(QStringLiteral("TICK%1").arg(f.customer));
        const int run = f.add_run_invoice(id);
        auto r = f.a.form_on(id);
        QStringList asked;
        // Takes the place of the input box and notes what was asked. It refers to locals of this
        // test, and must be set before the click that calls it.
        r->ask_invoice_number = [&](const QString &prompt, const QString &title) {
            asked << prompt << title;
            return typed == u"#" ? QString::number(run) : typed;
        };
        test::scripted_messages msgs;

        r->szamlazva_clicked(true);

        QCOMPARE(asked, (QStringList{QStringLiteral("Számla sorszáma: "), QStringLiteral("Pakro")}));
        QCOMPARE(r->fields().ticks[static_cast<size_t>(waybills::tick_index("szamlazva"))], ticked);
        QCOMPARE(msgs.boxes.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(msgs.boxes.front().text, message);
            QCOMPARE(msgs.boxes.front().title, QStringLiteral("HIBA"));
            QCOMPARE(msgs.boxes.front().i, icon::warning);
        }
        r->mentes();
        QVERIFY(r->saved);
        // The tick alone makes no link: of the four rows only "#" leaves a number in the shipment,
        // and the other three leave null.
        QCOMPARE(f.stored(id, "invoice_header_id"), typed == u"#" ? Value(run) : Value());
        // Linking moves no invoice row.
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE pickup_id = ?", Value(id)), 1);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE pickup_id = 20240301120000 AND invoice_header_id = ?",
                         Value(run)),
                 1);
        r->close();
    }

    // Unticked by the user: the row's link and its invoice rows' shipment key go;
    // "Konszolid." is written with it.
    void unticking_unlinks_at_the_save()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        const int id = f.add_shipment(QStringLiteral("UNL1"));
        // Issued without a form, so that the form opened next finds the shipment already invoiced.
        const Value number = waybills::szamla_kiallitas(f.a.ca, id, f.customer, false).szamlaszam;
        QVERIFY(!number.is_null());
        auto r = f.a.form_on(id);
        QVERIFY(r->invoiced());

        // The click changes only the form; the row is checked after mentes() has run.
        r->szamlazva_clicked(false);
        r->fields().ticks[static_cast<size_t>(waybills::tick_index("invoice_is_consolidated"))] = true;
        r->mentes();

        QVERIFY(r->saved);
        QVERIFY(f.stored(id, "invoice_header_id").is_null());
        QVERIFY(f.stored(id, "invoice_is_consolidated").to_bool());
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE pickup_id = ?", Value(id)), 0);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE pickup_id = ?", Value(id)), 0);
        // The line still exists under its invoice number. Unlinking clears the shipment key in the
        // invoice rows and deletes none of them.
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE invoice_header_id = ?", number), 1);
        r->close();
    }

    // A form opened before another workstation issued the invoice and saved
    // after it leaves link and fee as issued; a fee typed there is refused.
    void a_form_opened_before_the_invoice_data()
    {
        QTest::addColumn<bool>("fee_typed");
        QTest::newRow("the note only") << false;
        QTest::newRow("a fee typed") << true;
    }
    void a_form_opened_before_the_invoice()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, fee_typed);
        fixture f;
        // A second connection and session on the same database, which issues the invoice behind
        // the first form's back.
        workstation b{f.db.connect()};
        test::scripted_messages msgs;
        test::recording_report_output printers;
        const int id = f.add_shipment(fee_typed ? QStringLiteral("OLD2") : QStringLiteral("OLD1"));
        // Opened while the row has no invoice yet, so what this form holds is out of date once b
        // has issued one.
        auto stale = f.a.form_on(id);
        const Value number = waybills::szamla_kiallitas(b.ca, id, f.customer, false).szamlaszam;
        QVERIFY(!number.is_null());
        QVERIFY(msgs.boxes.empty());

        stale->fields().note = QStringLiteral("Régi ablak");
        if (fee_typed)
            stale->fee_typed(Value(1200));
        stale->mentes();

        // Only a typed fee makes the save fail. With just the note changed it goes through, and
        // the link, which the form never saw, must survive it.
        QCOMPARE(stale->saved, !fee_typed);
        QCOMPARE(f.stored(id, "invoice_header_id"), number);
        QCOMPARE(f.stored(id, "transportation_cost").to_decimal(), Decimal::from_int(900));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE pickup_id = ?", Value(id)), 1);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE pickup_id = ?", Value(id)), 1);
        if (fee_typed) {
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QVERIFY(msgs.boxes.front().text.startsWith(QStringLiteral("Nem sikerült a szállítólevél adatainak mentése!\n")));
            QVERIFY(msgs.boxes.front().text.contains(QStringLiteral("A fuvardíj nem módosítható: a küldeményt közben számlázták")));
            // The refusal covers the whole save: the note typed together with the fee is not
            // stored either.
            QVERIFY(f.stored(id, "note").is_null());
        } else {
            QCOMPARE(f.stored(id, "note").to_text(), QStringLiteral("Régi ablak"));
        }
        stale->close();
    }

    // The window: "Számla nyomtatás" on a consignee-paid shipment ticks
    // "Számlázva" and disables the fee.
    void the_window_invoices_a_consignee_paid_shipment()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        services::globals().alk_jog = 2;
        const int id = f.add_shipment(QStringLiteral("WIN1"));
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // The window expects cPickup to be open on the shipment, the part that form_on plays for
        // the rules alone.
        f.a.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        waybills::szallitolevel_adatai_sql_form form(f.a.ca);
        QVERIFY(form.open(false, false, false));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *invoice = qobject_cast<QAbstractButton *>(form.control(QStringLiteral("cmdSzamlaNyomtatas")));
        auto *fee = qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtFuvardij")));
        auto *tick = qobject_cast<QCheckBox *>(form.control(QStringLiteral("chk_szamlazva")));
        // The state before the click is checked too, so that the changes found after it are known
        // to come from the click.
        QVERIFY(invoice->isEnabled());
        QVERIFY(fee->isEnabled());
        QVERIFY(form.control(QStringLiteral("cmdFuvardijSzamitas"))->isEnabled());
        QVERIFY(!tick->isChecked());

        // A real mouse event, so the button's wiring to the rules is tested as well as the rules.
        QTest::mouseClick(invoice, Qt::LeftButton);

        QVERIFY2(msgs.boxes.empty(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.front().text));
        QVERIFY(tick->isChecked());
        QVERIFY(!fee->isEnabled());
        QVERIFY(!form.control(QStringLiteral("cmdFuvardijSzamitas"))->isEnabled());
        QCOMPARE(printers.documents.size(), size_t(1));
        QVERIFY(!f.stored(id, "invoice_header_id").is_null());
        form.close();
    }
};

// Widgets need a QApplication, which this macro creates when Qt Widgets is in use. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(test_szallitolevel_szamla)
#include "test_szallitolevel_szamla.moc"
