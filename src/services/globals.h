#pragma once

#include "core/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace services {

// The mail account of the current business line, as the settings loader sets it.
// The password stays in its sealed stored form; the sender opens it into the
// platform's mail settings only when it sends. Never shown or logged.
struct mail_account {
    QString smtp_host;
    int smtp_port = 25;
    QString auth_login;
    QString auth_password;  // sealed (platform::installation_key)
    QString from;
    QString from_name;
    QString smtp_helo;      // installation setting; empty: the workstation's host name
    // The password may go without TLS (a server on this machine or a trusted network).
    bool allow_plain_login = false;
};

// The program-wide values of one run: the login values, the program values, the
// company identity of the current business line and the report variables. One
// object, owned by the application and reached through globals().
struct program_globals {
    // Login values; 0, 0, none and false before a login.
    int alk_kod = 0;                 // the logged-in user's user_id
    int alk_jog = 0;                 // access level: 0 disabled ... 99 developer
    std::optional<QString> alk_depo; // depot group, none for all depots
    bool zub = false;                // business-line flag
    bool kulcs_rendben = false;      // a user has logged in this run

    // Program values.
    QString verzioszam = QStringLiteral(PAKRO_VERSION);
    QString supdateurl;
    QString verziofajlurl;           // the update manifest's address: supdateurl + the record's path
    QString verziofajlhelyi;         // the downloaded manifest: adatok/verzio.dbf in the working folder
    QString reportpath = QStringLiteral("reports/");
    QString cc1, cc2, cc3, cc5, cc6, cc7, cc8, cc9;
    QString proxysettings;
    bool lkereso = false;
    QString workstation;             // host name, " # ", the operating system's user name
    QString home;                    // the working folder
    // Users who get the waybill's print preview instead of the printer dialog.
    std::vector<int> preview_users = {499, 500};
    // Customers that may send with service 15 ("QUV belső posta").
    std::vector<int> quv_customers = {354098, 354862, 354112};
    // The firm's own customer account (global settings): it owns the temporary
    // senders of telephone orders.
    static constexpr int default_house_customer_id = 354098;
    int house_customer_id = default_house_customer_id;

    // Company identity of the current business line (loaded from the global settings).
    QString sregnev1, sregnev2, sregcim1, sregcim2, sregtel1, sregtel2, sregwww, sregado1, sregado2, sregbank1,
        sregbank2, logofajl, sszamlariport, ssms_vege, sinfo;
    // The business line's customer-service e-mail address, which the notice e-mails print.
    QString customer_service_email;
    core::Decimal dimenzionalissulyoszto;
    mail_account omail;

    // Report variables: set by a caller before a report or a feeder runs, cleared after.
    QString couriername, RiportCim, depo, szamlatipus, kontaktnev;
    // kontaktnev exists only while the instant-line order form is open (it
    // creates it empty and removes it on closing); the customer chooser's
    // contact search writes it only then.
    bool kontaktnev_exists = false;
    QDate fromdate, untildate, dtol, dig, from_date;

    // The clock every date rule reads; tests replace it.
    std::function<QDateTime()> clock = [] { return core::now(); };
    QDateTime now() const { return clock(); }
    QDate today() const { return clock().date(); }

    void clear_login()
    {
        alk_kod = 0;
        alk_jog = 0;
        alk_depo.reset();
        zub = false;
        kulcs_rendben = false;
    }
    void clear_report_variables()
    {
        couriername.clear();
        RiportCim.clear();
        depo.clear();
        szamlatipus.clear();
        kontaktnev.clear();
        fromdate = untildate = dtol = dig = from_date = QDate();
    }
};

program_globals &globals();

} // namespace services
