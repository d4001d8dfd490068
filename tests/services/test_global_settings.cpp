/*
 * Runs LoadGlobalSettings against a test database and checks what it leaves in
 * services::globals(). A test inserts global_settings rows, calls the loader with a business line
 * flag, then reads the identity fields and the mailer account omail. The globals outlive a test,
 * so init resets omail and builds a new table before each one, and cleanup drops the database
 * afterwards. The session's cglobal_settings cursor is also part of the contract: the loader reads
 * one that is already open and leaves none behind.
 */
#include "adapters/payment_tables.h"
#include "adapters/table_adapter.h"
#include "server/schema.h"
#include "services/globals.h"
#include "services/utils.h"
#include "support/test_database.h"

#include <QTest>

using core::Value;
using services::cutils;

namespace {

// Holds the columns that differ between tests; insert fixes the others it lists. Port and auth
// flag are Values so that a default Value() can store NULL.
struct settings_row {
    bool zub;
    Value smtp_port;
    Value smtp_auth;
    const char *name;
};

void insert(db::Connection &c, const settings_row &r)
{
    // The placeholders take zub, nev1, smtp_port and smtp_auth in that order, while the struct
    // keeps the name last. Several literals have outer blanks that the tests expect to be gone: '
    // logo.png ' is read back as logo.png. bank2 is NULL and must arrive as an empty string.
    c.execute(QStringLiteral("INSERT INTO global_settings (zub, nev1, nev2, cim1, cim2, tel1, www, ado1, ado2, bank1, bank2, "
                             "logo, smtp, smtp_port, smtp_user, smtp_pass, email1, smtp_auth, szamlariport, "
                             "dimenzionalis_oszto, sms_vege, invoice_id, customer_service_email) "
                             "VALUES (?, ?, ' Második sor ', '1111 Budapest', ' Fő utca 1. ', '+36 1 234 5678 ', 'www.pakro.hu', "
                             "'12345678-2-41', '', 'OTP 1177', NULL, ' logo.png ', ' smtp.pakro.hu ', ?, ' posta ', ' sb1:xyz ', "
                             "' iroda@pakro.hu ', ?, ' szamla.frx ', 6000, ' Üdv: Pakro ', 0, ' ugyfel@pakro.hu ')"),
              {Value(r.zub ? 1 : 0), Value(QString::fromUtf8(r.name)), r.smtp_port, r.smtp_auth});
}

} // namespace

class test_global_settings : public QObject {
    Q_OBJECT

    std::unique_ptr<test::test_database> db;

private Q_SLOTS:
    void init()
    {
        PAKRO_NEED_DATABASE();
        db = std::make_unique<test::test_database>();
        server::create_tables(db->conn(), {&adapters::global_settings});
        // A reference, so the lines below change the shared account itself. The korabbi login is a
        // marker: finding it after a load proves that the loader left the login alone.
        auto &m = services::globals().omail;
        m = services::mail_account();
        m.auth_login = QStringLiteral("korabbi");
        m.auth_password = QStringLiteral("sb1:korabbi");
        m.smtp_helo = QStringLiteral("pakro-gep");
    }
    void cleanup() { db.reset(); }

    void the_business_line_row_fills_the_identity_and_the_mailer()
    {
        insert(db->conn(), {false, Value(587), Value(1), " Pakro Kft. "});
        insert(db->conn(), {true, Value(), Value(0), " Pakro Zrt. "});
        core::DataSession session;
        cutils u;

        // This load must come first, because the login checked after the second load is the one it
        // leaves behind.
        u.LoadGlobalSettings(false, db->conn(), session);
        auto &g = services::globals();
        QCOMPARE(g.sregnev1, QStringLiteral("Pakro Kft."));
        QCOMPARE(g.sregnev2, QStringLiteral("Második sor"));
        QCOMPARE(g.sregcim2, QStringLiteral("Fő utca 1."));
        QCOMPARE(g.sregbank2, QString());
        QCOMPARE(g.logofajl, QStringLiteral("logo.png"));
        QCOMPARE(g.sszamlariport, QStringLiteral("szamla.frx"));
        QCOMPARE(g.dimenzionalissulyoszto, core::Decimal::from_int(6000));
        QCOMPARE(g.ssms_vege, QStringLiteral("Üdv: Pakro"));
        QCOMPARE(g.customer_service_email, QStringLiteral("ugyfel@pakro.hu"));
        // Name, address with phone, and web address are joined by a bare carriage return. The
        // values are already trimmed here, so no blank stands before a comma or a break.
        QCOMPARE(g.sinfo, QStringLiteral("Pakro Kft.\r1111 Budapest, Fő utca 1., Tel: +36 1 234 5678\rwww.pakro.hu"));
        QCOMPARE(g.omail.smtp_host, QStringLiteral("smtp.pakro.hu"));
        QCOMPARE(g.omail.smtp_port, 587);
        QCOMPARE(g.omail.auth_login, QStringLiteral("posta"));
        QCOMPARE(g.omail.auth_password, QStringLiteral("sb1:xyz"));
        QCOMPARE(g.omail.from, QStringLiteral("iroda@pakro.hu"));
        QCOMPARE(g.omail.from_name, QStringLiteral("Pakro Kft."));
        // The inserted row has no column for this, so the value from init must survive the load.
        QCOMPARE(g.omail.smtp_helo, QStringLiteral("pakro-gep"));
        QVERIFY(!session.used(QStringLiteral("cglobal_settings")));

        // The other line: its port is empty and it logs in to nothing, so the
        // mailer keeps the login it held.
        u.LoadGlobalSettings(true, db->conn(), session);
        QCOMPARE(g.sregnev1, QStringLiteral("Pakro Zrt."));
        QCOMPARE(g.omail.from_name, QStringLiteral("Pakro Zrt."));
        // A NULL port falls back to 25 and does not keep the 587 of the previous load.
        QCOMPARE(g.omail.smtp_port, 25);
        QCOMPARE(g.omail.auth_login, QStringLiteral("posta"));
        QCOMPARE(g.omail.auth_password, QStringLiteral("sb1:xyz"));
    }

    void a_null_auth_flag_counts_as_false()
    {
        // The row still carries the login posta, so only the NULL flag can explain why init's
        // login stays.
        insert(db->conn(), {false, Value(25), Value(), "Pakro"});
        core::DataSession session;
        cutils().LoadGlobalSettings(false, db->conn(), session);
        QCOMPARE(services::globals().omail.auth_login, QStringLiteral("korabbi"));
        QCOMPARE(services::globals().omail.auth_password, QStringLiteral("sb1:korabbi"));
    }

    void an_open_cursor_is_read_as_it_stands_and_closed()
    {
        insert(db->conn(), {false, Value(25), Value(0), "Első"});
        insert(db->conn(), {false, Value(25), Value(0), "Második"});
        core::DataSession session;
        auto *open = new adapters::table_adapter(db->conn(), session, adapters::global_settings);
        // Detaching before the delete leaves the cursor in the session, where find still returns
        // it by name.
        open->detach();
        delete open;
        core::Cursor *c = session.find(QStringLiteral("cglobal_settings"));
        QVERIFY(c);
        // Both rows belong to the false line and the loader is asked for true. Második can
        // therefore only come from the row the cursor stands on, not from a new query.
        c->go_bottom();
        cutils().LoadGlobalSettings(true, db->conn(), session);
        QCOMPARE(services::globals().sregnev1, QStringLiteral("Második"));
        QVERIFY(!session.used(QStringLiteral("cglobal_settings")));
    }

    void the_house_customer_comes_from_the_row_or_the_default()
    {
        insert(db->conn(), {false, Value(25), Value(0), "Pakro Kft."});
        insert(db->conn(), {true, Value(25), Value(0), "Pakro Zrt."});
        // insert leaves this column out, so only the zub = 0 row gets a value. The second load
        // must then give the default 354098 and not hold on to 400100.
        db->conn().execute(QStringLiteral("UPDATE global_settings SET house_customer_id = 400100 WHERE zub = 0"));
        core::DataSession session;
        cutils u;
        auto &g = services::globals();
        u.LoadGlobalSettings(false, db->conn(), session);
        QCOMPARE(g.house_customer_id, 400100);
        u.LoadGlobalSettings(true, db->conn(), session);
        QCOMPARE(g.house_customer_id, 354098);
    }

    void a_missing_row_empties_the_identity()
    {
        insert(db->conn(), {false, Value(25), Value(0), "Pakro Kft."});
        core::DataSession session;
        cutils u;
        u.LoadGlobalSettings(false, db->conn(), session);
        // No row exists for this line. The fields filled by the load above must be emptied, or the
        // caller would go on with the other line's name and sender.
        u.LoadGlobalSettings(true, db->conn(), session);
        auto &g = services::globals();
        QCOMPARE(g.sregnev1, QString());
        QCOMPARE(g.omail.smtp_host, QString());
        QCOMPARE(g.omail.from, QString());
        QCOMPARE(g.omail.smtp_port, 25);
    }
};

QTEST_GUILESS_MAIN(test_global_settings)
#include "test_global_settings.moc"
