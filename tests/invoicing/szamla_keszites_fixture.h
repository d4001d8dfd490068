/*
 * Prepares a database in which both business lines have company data and a customer to bill, and
 * gives tests short reads plus a way to make the database reject a write. The base fixture is
 * built first, so its connection and workstation are already there when this constructor runs. The
 * company rows are written before the settings are loaded over the same connection.
 */
#pragma once

#include "services/utils.h"
#include "szamlazas_fixture.h"

#include <QImage>

namespace invoice_test {

// Both business lines with company texts of their own, a logo that exists and
// the project's report folder; the buyer 7 with its addresses and tax number,
// and the buyer 11 of the other line (cash).
struct issue_fixture : run_fixture {
    // Holds the logo whose path goes into both settings rows, so that path is valid only while
    // this fixture lives.
    QTemporaryDir files;

    static constexpr int other_line_buyer = 11;

    issue_fixture()
    {
        const QString logo = files.filePath(QStringLiteral("logo.png"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        img.save(logo);
        for (int line : {0, 1}) {
            const QString name = line ? QStringLiteral("Pakró Expressz Zrt.") : QStringLiteral("Pakró Futárszolgálat Kft.");
            conn().execute("UPDATE global_settings SET nev1 = ?, cim1 = ?, cim2 = ?, ado1 = ?, ado2 = ?, bank1 = ?, "
                           "bank2 = ?, logo = ?, szamlariport = 'szamla' WHERE zub = ?",
                           {Value(name), Value(QStringLiteral("1097 Budapest")), Value(QStringLiteral("Raktár utca %1.").arg(line + 1)),
                            Value(QStringLiteral("Adószám: 1234567%1-2-43").arg(line)), Value(QStringLiteral("EU: HU1234567%1").arg(line)),
                            Value(QStringLiteral("OTP 11700000-1%1").arg(line)), Value(QStringLiteral("K&H 10400000-2%1").arg(line)),
                            Value(logo), Value(line)});
        }
        auto &g = services::globals();
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        g.zub = false;
        services::utils().LoadGlobalSettings(false, conn(), here->session);
        // The postal and invoice addresses differ in name, postal code and street, so a test can
        // tell which one was used. The trailing blanks in postal_name are part of the data.
        conn().execute("UPDATE customer SET postal_name = 'Hétpróba Kft.  ', postal_city = 'Budapest', "
                       "postal_street = 'Fő utca 7.', postal_postal_code = 1111, vat_id = '11111111-2-41', "
                       "invoice_name = 'Hétpróba Kft. Pénzügy', invoice_postal_code = 1112, invoice_city = 'Budapest', "
                       "invoice_street = 'Számla út 2.' WHERE customer_id = ?",
                       {Value(buyer)});
        add_customer(other_line_buyer, {{"name", Value("Gyors Bt.")},
                                        {"postal_name", Value("Gyors Bt.")},
                                        {"postal_city", Value("Szeged")},
                                        {"postal_street", Value("Kárász u. 5.")},
                                        {"postal_postal_code", Value(6720)},
                                        {"payment_type", Value(1)},
                                        {"tariff_id", Value(1)},
                                        {"zub", Value(true)}});
    }
    // The globals outlive the fixture, and this body runs before the temporary directory is
    // removed.
    ~issue_fixture() { services::globals().logofajl.clear(); }

    // Queries the database on each call, so reads before and after issuing can be compared.
    Value counter(int line)
    {
        return scalar(QStringLiteral("SELECT invoice_id FROM global_settings WHERE zub = ?"), {Value(line)});
    }
    std::int64_t count(const QString &sql, const std::vector<Value> &params = {}) { return scalar(sql, params).to_int(); }
    Value pickup_invoice(int pickup_id)
    {
        return scalar(QStringLiteral("SELECT invoice_header_id FROM pickup WHERE pickup_id = ?"), {Value(pickup_id)});
    }

    // A server-side refusal of inserts into (or updates of) a table, raised
    // when `condition` holds for the new row.
    void refuse(const char *table, const char *when, const char *condition)
    {
        const QString t = QString::fromLatin1(table);
        const QString c = QString::fromLatin1(condition);
        // Table, event and condition are spliced in as SQL text, and the condition names columns
        // through NEW. The trigger name comes from the table alone, so a database takes one
        // refusal per table. A condition that yields NULL lets the row through.
        if (conn().kind() == db::backend::postgres) {
            // RETURN NEW matters because a BEFORE row trigger returning NULL would silently skip
            // the row.
            conn().execute(QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                          "IF %2 THEN RAISE EXCEPTION 'a próba visszautasította'; END IF; RETURN NEW; END $$")
                               .arg(t, c));
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 FOR EACH ROW EXECUTE FUNCTION refuse_%1()")
                               .arg(t, QString::fromLatin1(when)));
        } else {
            // ABORT undoes the statement but leaves the transaction open, whereas the PostgreSQL
            // exception blocks further statements until a rollback.
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 WHEN %3 BEGIN "
                                          "SELECT RAISE(ABORT, 'a próba visszautasította'); END")
                               .arg(t, QString::fromLatin1(when), c));
        }
    }
};

} // namespace invoice_test
