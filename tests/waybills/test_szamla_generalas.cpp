/*
 * Checks the issuing of an invoice for a single shipment: its amounts, the stored header and line,
 * printing it again, undoing a refused step, refusals, and several workstations at once. A test
 * builds an invoice_fixture, adds a shipment, calls szamla_kiallitas and then reads the counter,
 * the link and the invoice rows back. The concurrent test calls szamla_generalas from threads
 * instead, each with its own connection. The database lasts for the whole run and its counters go
 * on from test to test, so numbers are compared with a value read just before the call.
 */
#include "platform/test_report_tools.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "waybills/szamla_generalas.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <thread>

using core::Decimal;
using core::Value;
using waybills::szamla_generalas_eredmeny;
using allapot = szamla_generalas_eredmeny::allapot;

namespace {

// Reads an exact decimal from text, so no fee passes through floating point. The result is
// dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Null until initTestCase has found a database. The fixture binds a reference through it, so
// PAKRO_NEED_DATABASE() has to come first in a test.
std::unique_ptr<test::test_database> shared_database;

// Works over a connection it does not own, which must outlive it. ini and ca are built from the
// members above them, so the order of declaration matters.
struct workstation {
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca;
    explicit workstation(db::Connection &conn) : ca(conn, session, ini) {}
};

// Boxes from several threads at once.
class locked_messages : public platform::messages {
public:
    // Installs itself for the whole process and leaves no handler behind when destroyed, so it
    // must outlive the threads that may show a box.
    locked_messages() { platform::install_messages(this); }
    ~locked_messages() override { platform::install_messages(nullptr); }
    answer box(icon, const QString &, const QString &text, buttons) override
    {
        // Appending to a QStringList from several threads at once is a data race, so each box
        // waits for the lock.
        std::lock_guard<std::mutex> hold(m_);
        texts << text;
        return answer::ok;
    }
    void passing(const QString &) override {}
    // Goes through box(), so a timed message is recorded under the same lock and counts like any
    // other.
    void timed(icon i, const QString &title, const QString &text, int) override { box(i, title, text, buttons::ok); }
    // Written under the lock. The test reads it without one, which holds only because all threads
    // have been joined by then.
    QStringList texts;

private:
    std::mutex m_;
};

// The whole schema once; the two business lines with their company data,
// counters and a logo that exists; the user of the ordinary line logged in on
// Monday 2024-03-04. Each test takes shipments of its own.
struct invoice_fixture {
    // The database's main connection, used both by the workstation in here and by the checks. Only
    // the concurrent test opens others.
    db::Connection &conn = shared_database->conn();
    QTemporaryDir files;
    std::unique_ptr<workstation> here;
    int customer = 0, consignee = 0;

    invoice_fixture()
    {
        const QString logo = files.filePath(QStringLiteral("logo.png"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.save(logo);
        // One statement for both lines; the last placeholder picks the row by zub. The ordinary
        // line leaves its second address, tax number and bank empty, while the other line fills
        // them, so both layouts of the invoice texts are covered.
        const char *set = "UPDATE global_settings SET nev1 = ?, cim1 = ?, cim2 = ?, ado1 = ?, ado2 = ?, bank1 = ?, bank2 = ?, "
                          "logo = ?, szamlariport = 'szamla' WHERE zub = ?";
        conn.execute(set, {Value("Pakró Futárszolgálat Kft."), Value("1097 Budapest, Raktár utca 1."), Value(""),
                           Value("12345678-2-43"), Value(""), Value("OTP 11700000-12345678"), Value(""), Value(logo), Value(0)});
        conn.execute(set, {Value("Pakró Expressz Kft."), Value("1117 Budapest, Gyár utca 2."), Value("II. emelet"),
                           Value("87654321-2-43"), Value("HU87654321"), Value("K&H 10400000-1"), Value("K&H 10400000-2"),
                           Value(logo), Value(1)});
        auto &g = services::globals();
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        g.sregtel2 = QStringLiteral("06 1 555 1234");
        g.zub = false;
        g.alk_kod = 1;
        g.alk_jog = 2;
        // Ten in the morning on purpose: the invoice dates are compared with midnight of the same
        // day, so a time of day left in them would show.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 4), QTime(10, 0)); };
        services::oafa().Inicializalas(false);
        customer = static_cast<int>(
            conn.execute("INSERT INTO customer (name, active) VALUES ('Feladó Kft.', 1) RETURNING customer_id").new_id.to_int());
        consignee = static_cast<int>(conn.execute("INSERT INTO consignee (name, customer_id) VALUES ('Címzett Bt.', ?) "
                                                  "RETURNING consignee_id",
                                                  {Value(customer)})
                                         .new_id.to_int());
        // Created before the settings are loaded, because the load needs its session.
        here = std::make_unique<workstation>(conn);
        // The user's own line, as the login loads it.
        services::utils().LoadGlobalSettings(false, conn, here->session);
    }
    ~invoice_fixture()
    {
        // The globals outlast the fixture, so the clock, the login and the phone number are put
        // back. Rows written to the database stay for the following tests.
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_kod = 0;
        g.alk_jog = 0;
        g.sregtel2.clear();
    }

    // A consignee-paid shipment with its billing data.
    int add_shipment(const QString &number, const char *fee, bool zub = false)
    {
        // Only the fee and the business line vary. The link to an invoice is not set, so the
        // shipment starts as uninvoiced.
        return static_cast<int>(
            conn.execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, transportation_cost, "
                         "expense_incuring_consignee, consignee_invoice_1, consignee_invoice_2, zub) "
                         "VALUES (?, ?, ?, ?, 1, 'Címzett Bt.', '6720 Szeged, Kárász u. 5.', ?) RETURNING pickup_id",
                         {Value(number), Value(customer), Value(consignee), Value(dec(fee)), Value(zub ? 1 : 0)})
                .new_id.to_int());
    }

    // The last number issued in a line, not the next one: a counter of 70000 means that the next
    // invoice is 70001.
    Value counter(bool zub) { return conn.query("SELECT invoice_id FROM global_settings WHERE zub = ?", {Value(zub ? 1 : 0)}).scalar(); }
    // Null as long as the shipment has no invoice.
    Value link(int pickup) { return conn.query("SELECT invoice_header_id FROM pickup WHERE pickup_id = ?", {Value(pickup)}).scalar(); }
    int count(const char *sql, int pickup) { return static_cast<int>(conn.query(sql, {Value(pickup)}).scalar().to_int()); }
    // Looks for the shipment's own id in the header. A header of the invoice run carries a stamp
    // there and is not counted.
    int headers(int pickup) { return count("SELECT count(*) FROM invoice_header WHERE pickup_id = ?", pickup); }
    int lines(int pickup) { return count("SELECT count(*) FROM invoice_detail WHERE pickup_id = ?", pickup); }
    int events(int pickup) { return count("SELECT count(*) FROM package_history WHERE pickup_id = ? AND scan_type = 24", pickup); }

    db::result_set row(const char *table, int number)
    {
        // Table names cannot be bound as parameters, so the name is put into the text; the invoice
        // number is bound.
        return conn.query(QStringLiteral("SELECT * FROM %1 WHERE invoice_header_id = ?").arg(QString::fromLatin1(table)),
                          {Value(number)});
    }
    static Value col(const db::result_set &r, const char *name)
    {
        // Reads the first row, so the result must have one. The tests make sure of the invoice
        // before they ask for its columns.
        return r.rows.front()[static_cast<size_t>(r.column_index(QString::fromLatin1(name)))];
    }

    // A statement the server refuses, by a trigger on one table.
    void refuse(const char *table, const char *when)
    {
        // SQLite can raise the error inside the trigger, while PostgreSQL needs a function for it.
        // Both give the same text, so the test can look for it on either. The trigger has a fixed
        // name, so allow() must run before the next refuse().
        if (shared_database->backend() == db::backend::sqlite)
            conn.execute_script(QStringLiteral("CREATE TRIGGER refuse_it BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'A szerver "
                                               "elutasította'); END")
                                    .arg(QString::fromLatin1(when), QString::fromLatin1(table)));
        else
            conn.execute_script(QStringLiteral("CREATE FUNCTION refuse_it() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                               "'A szerver elutasította'; END $$ LANGUAGE plpgsql; CREATE TRIGGER refuse_it "
                                               "BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION refuse_it()")
                                    .arg(QString::fromLatin1(when), QString::fromLatin1(table)));
        // PostgreSQL drops a trigger by name and table, so allow() needs to know which table it
        // was.
        refused_table = QString::fromLatin1(table);
    }
    void allow()
    {
        // On PostgreSQL the trigger goes before the function, which cannot be dropped while the
        // trigger depends on it. There allow() also relies on an earlier refuse() for the table
        // name.
        if (shared_database->backend() == db::backend::sqlite)
            conn.execute_script(QStringLiteral("DROP TRIGGER IF EXISTS refuse_it"));
        else
            conn.execute_script(QStringLiteral("DROP TRIGGER IF EXISTS refuse_it ON %1; DROP FUNCTION IF EXISTS refuse_it()")
                                    .arg(refused_table));
    }
    QString refused_table;
};

} // namespace

// Qt Test repeats a slot for each row of its _data partner, and each run gets a new fixture on the
// same database.
class test_szamla_generalas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        // The ordinary line keeps the counter that the schema gives it, while the other starts at
        // 70000. A number drawn from the wrong line's counter would then stand out.
        server::init_db(shared_database->conn());
        // The lines number apart, as the firm keeps them.
        shared_database->conn().execute("UPDATE global_settings SET invoice_id = 70000 WHERE zub = 1");
    }
    void cleanupTestCase() { shared_database.reset(); }

    // VAT to two decimals, the gross sum to whole forints, the total to the nearest 5, halves up.
    void amounts_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("line_gross");
        QTest::addColumn<QString>("gross_sum");
        QTest::addColumn<QString>("total");
        // VAT is 27 percent, so 100 gives 27.00 and a gross of 127, whose nearest 5 is 125, below
        // it.
        QTest::newRow("100") << "100" << "27.00" << "127.00" << "127" << "125";
        // Here the total goes up: 101 + 27.27 is 128.27, the sum is 128 and its nearest 5 is 130.
        QTest::newRow("101") << "101" << "27.27" << "128.27" << "128" << "130";
        // The VAT of 202.50 makes 952.50, exactly half way between two forints; it becomes 953,
        // and the total is 955.
        QTest::newRow("750: halves up") << "750" << "202.50" << "952.50" << "953" << "955";
        QTest::newRow("2500") << "2500" << "675.00" << "3175.00" << "3175" << "3175";
    }
    void amounts()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, fee);
        QFETCH(QString, vat);
        QFETCH(QString, line_gross);
        QFETCH(QString, gross_sum);
        QFETCH(QString, total);
        invoice_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // The fee also goes into the tracking number, so each row's shipment has a different one.
        const int p = f.add_shipment(QStringLiteral("AM") + fee, fee.toLatin1().constData());

        const szamla_generalas_eredmeny r = waybills::szamla_kiallitas(f.here->ca, p, f.customer, false);
        QVERIFY(r.ok());
        const auto h = f.row("invoice_header", static_cast<int>(r.szamlaszam.to_int()));
        const auto d = f.row("invoice_detail", static_cast<int>(r.szamlaszam.to_int()));
        // Compares as decimals and not as text, so the expected values can be written as plain
        // strings in the table.
        auto is = [](const Value &v, const QString &text) { return v.to_decimal() == *Decimal::parse(text); };
        QVERIFY(is(f.col(h, "net_sum"), fee));
        QVERIFY(is(f.col(h, "vat_sum"), vat));
        // All of the VAT belongs to the third category, the one that the header labels 27%.
        QVERIFY(is(f.col(h, "vat_category_3_value"), vat));
        QVERIFY(is(f.col(h, "gross_sum"), gross_sum));
        QVERIFY(is(f.col(h, "total"), total));
        QVERIFY(is(f.col(d, "net_price_per_unit"), fee));
        QVERIFY(is(f.col(d, "net_price"), fee));
        QVERIFY(is(f.col(d, "vat_value"), vat));
        // The line keeps its fraction while the header's sum is rounded: for 101 the line says
        // 128.27 and the header 128.
        QVERIFY(is(f.col(d, "gross_price"), line_gross));
    }

    // The header and the line as the table of the one-line invoice says, in
    // the shipment's business line; the user's own line loaded again after.
    void issues_links_prints_and_records_data()
    {
        QTest::addColumn<bool>("zub");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("header_text");
        QTest::addColumn<QString>("bank");
        // The parts are joined by carriage returns in a fixed order: two address lines, two tax
        // numbers, phone. An empty part still leaves its line, hence the double returns here and
        // the one at the end of the bank text.
        QTest::newRow("ordinary line") << false << "Pakró Futárszolgálat Kft."
                                       << "1097 Budapest, Raktár utca 1.\r\r12345678-2-43\r\r06 1 555 1234"
                                       << "OTP 11700000-12345678\r";
        QTest::newRow("zub line") << true << "Pakró Expressz Kft."
                                  << "1117 Budapest, Gyár utca 2.\rII. emelet\r87654321-2-43\rHU87654321\r06 1 555 1234"
                                  << "K&H 10400000-1\rK&H 10400000-2";
    }
    void issues_links_prints_and_records()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, zub);
        QFETCH(QString, company);
        QFETCH(QString, header_text);
        QFETCH(QString, bank);
        invoice_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        const QString number = zub ? QStringLiteral("ZUB123") : QStringLiteral("ABC123");
        const int p = f.add_shipment(number, "100", zub);
        // The other line's counter is noted as well, to show that issuing in one line does not use
        // up a number of the other.
        const int other_line = static_cast<int>(f.counter(!zub).to_int());
        // Read before the call, because earlier tests may already have moved the counter.
        const int expected = static_cast<int>(f.counter(zub).to_int()) + 1;

        const szamla_generalas_eredmeny r = waybills::szamla_kiallitas(f.here->ca, p, f.customer, zub);

        QVERIFY2(msgs.boxes.empty(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.front().text));
        QCOMPARE(r.state, allapot::uj);
        QCOMPARE(r.szamlaszam.to_int(), expected);
        QCOMPARE(f.counter(zub).to_int(), expected);
        QCOMPARE(f.counter(!zub).to_int(), other_line);
        QCOMPARE(f.link(p).to_int(), expected);

        const auto h = f.row("invoice_header", expected);
        QCOMPARE(int(h.rows.size()), 1);
        QCOMPARE(f.col(h, "pickup_id").to_int(), p);
        QCOMPARE(f.col(h, "consignee_id").to_int(), f.consignee);
        QCOMPARE(f.col(h, "customer_id").to_int(), f.customer);
        QCOMPARE(f.col(h, "tracking_number").to_text(), number);
        // The clock says 10:00, but the three dates are expected to hold the day alone, that is
        // midnight.
        const Value monday(core::wall_clock(QDate(2024, 3, 4), QTime(0, 0)));
        // conform() brings the stored value to the same type as the expected one, so the
        // comparison does not hang on how the database returns a date.
        for (const char *date : {"creation_date", "actual_date", "payment_deadline"})
            QCOMPARE(core::conform(f.col(h, date), core::type::T), monday);
        QCOMPARE(f.col(h, "payment_type_id").to_int(), 1);
        QCOMPARE(f.col(h, "customer_name").to_text(), QStringLiteral("Címzett Bt."));
        QCOMPARE(f.col(h, "customer_address").to_text(), QStringLiteral("6720 Szeged, Kárász u. 5."));
        for (const char *empty : {"customer_vat", "customer_euvat", "customer_financial_address"})
            QCOMPARE(f.col(h, empty).to_text(), QString());
        QCOMPARE(f.col(h, "header_text").to_text(), header_text);
        QCOMPARE(f.col(h, "bank").to_text(), bank);
        QCOMPARE(f.col(h, "report_file").to_text(), QStringLiteral(PAKRO_SOURCE_DIR "/reports/szamla"));
        QCOMPARE(f.col(h, "registration_name").to_text(), company);
        QCOMPARE(f.col(h, "vat_category_1").to_text(), QStringLiteral("18%"));
        QCOMPARE(f.col(h, "vat_category_2").to_text(), QStringLiteral("25%"));
        QCOMPARE(f.col(h, "vat_category_3").to_text(), QStringLiteral("27%"));
        QCOMPARE(f.col(h, "zub").to_bool(), zub);
        QVERIFY(f.col(h, "printed_copies").is_null());

        // The line is found by the invoice number and also carries the shipment's id, which is how
        // lines() counts it.
        const auto d = f.row("invoice_detail", expected);
        QCOMPARE(int(d.rows.size()), 1);
        QCOMPARE(f.col(d, "name").to_text(), QStringLiteral("közúti áruszállítás ") + number);
        QCOMPARE(f.col(d, "gid").to_text(), QStringLiteral("4941"));
        QCOMPARE(f.col(d, "amount").to_decimal(), Decimal(1, 0));
        QCOMPARE(f.col(d, "unit").to_text(), QString());
        QCOMPARE(f.col(d, "vat_category").to_int(), 27);
        QCOMPARE(f.col(d, "tracking_number").to_text(), number);
        QCOMPARE(f.col(d, "pickup_id").to_int(), p);

        // Printed once, straight to the printer (no count is kept for it), and recorded.
        QCOMPARE(printers.documents.size(), size_t(1));
        QCOMPARE(printers.modes.front(), platform::report::print_mode::default_printer);
        // Page 0 is the first page. The texts are taken from the recorded document, so this checks
        // what would be printed and not only what was stored.
        const QStringList texts = test::page_texts(printers.documents.front(), 0);
        QVERIFY(texts.contains(QStringLiteral("SZÁMLA")));
        QVERIFY(texts.contains(QStringLiteral("közúti áruszállítás ") + number));
        QVERIFY(texts.contains(company));
        QCOMPARE(f.events(p), 1);

        // For a zub shipment the printed company is the other one, so finding the user's own name
        // here shows that the settings were loaded back.
        QCOMPARE(services::globals().sregnev1, QStringLiteral("Pakró Futárszolgálat Kft."));
        QVERIFY(services::globals().szamlatipus.isEmpty());
        // None of these names may stay behind in the session once the call is over.
        QVERIFY(f.here->session.find(QStringLiteral("cinvoice_header")) == nullptr);
        QVERIFY(f.here->session.find(QStringLiteral("cinvoice_detail")) == nullptr);
        QVERIFY(f.here->session.find(QStringLiteral("ccustomer")) == nullptr);
    }

    void a_second_press_prints_the_same_invoice()
    {
        PAKRO_NEED_DATABASE();
        invoice_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        const int p = f.add_shipment(QStringLiteral("TWICE1"), "750");
        const int first = static_cast<int>(waybills::szamla_kiallitas(f.here->ca, p, f.customer, false).szamlaszam.to_int());
        // Read after the first invoice, so any change found later would come from the second
        // press.
        const Value counter = f.counter(false);

        const szamla_generalas_eredmeny again = waybills::szamla_kiallitas(f.here->ca, p, f.customer, false);

        // The second call succeeds with the state for an existing invoice and returns the number
        // of the first.
        QCOMPARE(again.state, allapot::meglevo);
        QCOMPARE(again.szamlaszam.to_int(), first);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.front().i, platform::messages::icon::information);
        QCOMPARE(msgs.boxes.front().title, QString());
        QCOMPARE(msgs.boxes.front().text, QStringLiteral("A számla már nyomtatva lett régebben."));
        QCOMPARE(f.counter(false), counter);
        QCOMPARE(f.headers(p), 1);
        QCOMPARE(f.lines(p), 1);
        QCOMPARE(f.link(p).to_int(), first);
        // Both presses print, and each print leaves its own event, though there is only one
        // invoice.
        QCOMPARE(printers.documents.size(), size_t(2));
        QCOMPARE(f.events(p), 2);
    }

    // A refused step leaves nothing: no header, the counter as it was, the
    // shipment uninvoiced, nothing printed; the step's message with the server's text.
    void a_refused_step_leaves_nothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("message");
        QTest::newRow("the header") << "invoice_header" << "INSERT" << "Hiba történt az új számla generálásakor!\n";
        QTest::newRow("the line") << "invoice_detail" << "INSERT" << "Hiba történt az új számla adatsorának generálásakor!\n";
        // The invoice number follows this text in the box and differs from run to run, so the test
        // compares only the beginning.
        QTest::newRow("the link")
            << "pickup" << "UPDATE" << "Nem sikerult tarolni a szamlaszamot a kuldemenyhez.\nA szamla sorszama: ";
    }
    void a_refused_step_leaves_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, table);
        QFETCH(QString, when);
        QFETCH(QString, message);
        invoice_fixture f;
        // The shipment is of the zub line while the user is on the ordinary one, so the check of
        // the company name below also covers loading the settings back after a failure.
        const int p = f.add_shipment(QStringLiteral("R") + table, "100", true);
        const Value counter = f.counter(true);
        // Set only after the shipment exists, so the trigger can meet nothing but the statements
        // of the issuing.
        f.refuse(table.toLatin1().constData(), when.toLatin1().constData());
        test::scripted_messages msgs;
        test::recording_report_output printers;

        const szamla_generalas_eredmeny r = waybills::szamla_kiallitas(f.here->ca, p, f.customer, true);
        // Removed before the first check. A failing check returns from the test at once, and the
        // trigger would then stay in the shared database and refuse the statements of later tests.
        f.allow();

        QCOMPARE(r.state, allapot::hiba);
        QVERIFY(r.szamlaszam.is_null());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.front().title, QStringLiteral("HIBA"));
        QVERIFY2(msgs.boxes.front().text.startsWith(message), qPrintable(msgs.boxes.front().text));
        QVERIFY(msgs.boxes.front().text.contains(QStringLiteral("A szerver elutasította")));
        // Wherever the refusal falls, the counter and both tables must be as before. When the link
        // is refused, that includes a header and a line that were accepted on their own.
        QCOMPARE(f.counter(true), counter);
        QCOMPARE(f.headers(p), 0);
        QCOMPARE(f.lines(p), 0);
        QVERIFY(f.link(p).is_null());
        QVERIFY(printers.documents.empty());
        QCOMPARE(f.events(p), 0);
        QCOMPARE(services::globals().sregnev1, QStringLiteral("Pakró Futárszolgálat Kft."));
        QVERIFY(f.here->session.find(QStringLiteral("cinvoice_header")) == nullptr);

        // Once the server takes it, the next press issues the invoice with the number kept back.
        msgs.clear();
        // The refused attempt leaves no gap: with the counter at 70000 before it, the invoice
        // issued now is 70001.
        QCOMPARE(waybills::szamla_kiallitas(f.here->ca, p, f.customer, true).szamlaszam.to_int(), counter.to_int() + 1);
    }

    // Refusals that store nothing: a shipment linked to another invoice, and
    // a header of an earlier press that lost its line.
    void refusals_without_a_new_number_data()
    {
        QTest::addColumn<bool>("linked_elsewhere");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("linked to a run invoice")
            << true << QStringList{QStringLiteral("A küldemény már számlázva van, a számla sorszáma: 900.\nÚj számla nem készült.")};
        // The header is found first, so the notice about the earlier print comes before the one
        // about the lost line.
        QTest::newRow("a header without its line")
            << false
            << QStringList{QStringLiteral("A számla már nyomtatva lett régebben."), QStringLiteral("A számla adatsora nincs meg!")};
    }
    void refusals_without_a_new_number()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, linked_elsewhere);
        QFETCH(QStringList, messages);
        invoice_fixture f;
        const int p = f.add_shipment(linked_elsewhere ? QStringLiteral("RUN1") : QStringLiteral("LOST1"), "100");
        // A link to the run's invoice: the header holds a stamp instead of the shipment's id, so
        // only the line and the shipment's own link lead to it.
        if (linked_elsewhere) {
            f.conn.execute("INSERT INTO invoice_header (invoice_header_id, pickup_id) VALUES (900, 20240301120000)");
            f.conn.execute("INSERT INTO invoice_detail (invoice_header_id, name, pickup_id) VALUES (900, 'x', ?)", {Value(p)});
            f.conn.execute("UPDATE pickup SET invoice_header_id = 900 WHERE pickup_id = ?", {Value(p)});
        } else {
            // The header names the shipment, but there is neither a line nor a link.
            f.conn.execute("INSERT INTO invoice_header (invoice_header_id, pickup_id) VALUES (901, ?)", {Value(p)});
        }
        const Value counter = f.counter(false);
        test::scripted_messages msgs;
        test::recording_report_output printers;

        QCOMPARE(waybills::szamla_kiallitas(f.here->ca, p, f.customer, false).state, allapot::hiba);

        // The boxes are compared as one list, so their number and order count as well as their
        // texts.
        QStringList shown;
        for (const auto &b : msgs.boxes)
            shown << b.text;
        QCOMPARE(shown, messages);
        QCOMPARE(f.counter(false), counter);
        QCOMPARE(f.link(p), linked_elsewhere ? Value(900) : Value());
        QVERIFY(printers.documents.empty());
        QCOMPARE(f.events(p), 0);
        // The numbers 900 and 901 are fixed, so the rows are taken out again. The lines go first,
        // so that none is left without its header.
        f.conn.execute("DELETE FROM invoice_detail WHERE invoice_header_id IN (900, 901)");
        f.conn.execute("DELETE FROM invoice_header WHERE invoice_header_id IN (900, 901)");
    }

    // Two workstations at once: one shipment gets one invoice; two shipments of
    // a line get consecutive numbers.
    void workstations_at_once_data()
    {
        QTest::addColumn<bool>("one_shipment");
        QTest::newRow("the same shipment") << true;
        QTest::newRow("two shipments of one line") << false;
    }
    void workstations_at_once()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, one_shipment);
        invoice_fixture f;
        constexpr int stations = 4;
        std::vector<int> shipments;
        // With one shipment the first turn adds it and the others repeat its id. Otherwise each
        // turn adds its own, numbered AT20 to AT23.
        for (int i = 0; i < stations; ++i)
            shipments.push_back(one_shipment && i > 0
                                    ? shipments.front()
                                    : f.add_shipment(QStringLiteral("AT%1%2").arg(one_shipment ? 1 : 2).arg(i), "100"));
        const int counter = static_cast<int>(f.counter(false).to_int());
        // Taken once on the main thread and handed to the threads as a constant, so they all issue
        // with the same data.
        const waybills::szamla_kiallito issuer = waybills::szamla_kiallito::from_globals();
        locked_messages msgs;
        // Sized in advance, so each thread writes to an element of its own and the vector never
        // reallocates under them.
        std::vector<szamla_generalas_eredmeny> results(stations);
        std::vector<std::thread> threads;
        // i is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        for (int i = 0; i < stations; ++i)
            threads.emplace_back([&, i] {
                // Each thread opens its own connection. It is declared before the workstation that
                // uses it and is therefore closed after it.
                auto conn = shared_database->connect();
                workstation w(*conn);
                results[static_cast<size_t>(i)] = waybills::szamla_generalas(w.ca, shipments[static_cast<size_t>(i)], false, issuer);
            });
        // The results and the messages may be read only after this, and all checks are made on the
        // main thread.
        for (auto &t : threads)
            t.join();

        QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(u'\n')));
        std::vector<int> numbers;
        int issued = 0;
        for (const auto &r : results) {
            QVERIFY(r.ok());
            numbers.push_back(static_cast<int>(r.szamlaszam.to_int()));
            // Counts the calls that made a new invoice; those that found an existing one add
            // nothing.
            issued += r.state == allapot::uj ? 1 : 0;
        }
        // The threads finish in any order, so the numbers are sorted before they are compared.
        std::sort(numbers.begin(), numbers.end());
        if (one_shipment) {
            // One call issues and the other three get its number. After sorting, equal first and
            // last values mean that all four are equal.
            QCOMPARE(issued, 1);
            QCOMPARE(numbers.front(), counter + 1);
            QCOMPARE(numbers.back(), counter + 1);
            QCOMPARE(f.headers(shipments.front()), 1);
            QCOMPARE(f.lines(shipments.front()), 1);
            QCOMPARE(f.counter(false).to_int(), counter + 1);
        } else {
            // All four issue, without gaps or repeats: from a counter of 10 the numbers are 11,
            // 12, 13 and 14.
            QCOMPARE(issued, stations);
            for (int i = 0; i < stations; ++i)
                QCOMPARE(numbers[static_cast<size_t>(i)], counter + 1 + i);
            for (int p : shipments) {
                QCOMPARE(f.headers(p), 1);
                QCOMPARE(f.lines(p), 1);
            }
        }
    }
};

// Supplies main and the Qt application object. The moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(test_szamla_generalas)
#include "test_szamla_generalas.moc"
