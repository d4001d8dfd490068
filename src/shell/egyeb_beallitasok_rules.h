#pragma once

#include "services/catables.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

class QSettings;

namespace shell {

// One mail account that a button fills in at once. The presets are settings
// of the installation: nothing of them is built in but their starting flags
// and ports.
struct smtp_preset {
    QString name;
    QString host;
    QString login;
    QString password;  // as stored: sealed, or plain where it was typed in by hand
    QString from;
    bool auth = true;
    int port = 25;
    bool plain_login = false;  // the password may go without TLS
};

// "smtp_preset1" to "smtp_preset3" of the installation settings (name, host,
// login, password, from, auth, port, plain_login); the third has no login or
// password. A password found as typed is sealed and written back.
std::array<smtp_preset, 3> load_smtp_presets(QSettings &settings);

// A text field of the page: its caption, its column and its input limit.
struct settings_field {
    const char *caption;
    const char *column;
    int limit;
};

// "Egyéb beállítások": the business line's global_settings row and the
// workstation's settings record. Only directors and above change anything.
class egyeb_beallitasok_rules {
public:
    egyeb_beallitasok_rules(services::catables &ca, std::array<smtp_preset, 3> presets);

    static constexpr int lowest_level = 4;
    static constexpr int divisor_limit = 99999;

    // The text fields of the row, by heading.
    static const std::vector<settings_field> &company_fields();
    static const std::vector<settings_field> &invoicing_fields();
    static const std::vector<settings_field> &operation_fields();   // after the pickup hours and the divisor
    static const std::vector<settings_field> &mail_fields();        // smtp_pass and dpd_password among them
    static const std::vector<settings_field> &dpd_fields();
    // The partner imports: Zenobi's waybill prefix (the Tarvo customer is a number, below).
    static const std::vector<settings_field> &import_fields();
    static const std::vector<settings_field> &record_fields();      // the settings record's texts
    static bool is_password(const char *column);

    // The open row of the user's business line; nullptr when there is none.
    core::Cursor *row() const;
    core::Cursor *record() const;
    bool editable() const;

    QString text(const char *column) const;
    // False when the page may not be changed or the value does not fit.
    bool set_text(const char *column, const QString &value);
    // A password in plain form for its masked box; "" when it cannot be opened here.
    QString password(const char *column) const;
    // Stored sealed; an empty password stays empty.
    bool set_password(const char *column, const QString &plain);
    core::Value number(const char *column) const;
    bool set_number(const char *column, int value);
    // The dimensional-weight divisor, 1 to 99999: anything else is told and not stored.
    bool set_divisor(const QString &typed);
    static std::optional<int> divisor(const QString &typed);
    // The customer that Tarvo's waybills are booked under: empty for none, or a
    // customer's key; anything else is told and not stored.
    bool set_tarvo_customer(const QString &typed);
    // The key typed, 0 for an empty box, none when it is no key.
    static std::optional<int> tarvo_customer(const QString &typed);
    bool smtp_auth() const;
    bool set_smtp_auth(bool on);
    // The SMTP password may go without TLS: a server on this machine or a trusted network.
    bool smtp_plain_login() const;
    bool set_smtp_plain_login(bool on);

    QString record_text(const char *field) const;
    bool set_record_text(const char *field, const QString &value);
    bool kereses() const;
    bool set_kereses(bool on);

    const std::array<smtp_preset, 3> &presets() const { return presets_; }
    // A preset without a host would empty the account: its button stays off.
    bool preset_enabled(int i) const;
    // Host, login, password, sender, authentication and port from the preset.
    bool apply_preset(int i);

    // Closing, steps 1 and 2: the company identity, the invoice template, the
    // report folder, the divisor and the mailer from the edited row.
    void put_in_force() const;
    // Closing, step 4: the record opened again for the update paths, the
    // invoice telephone and the register's search box; closed (written) again.
    void record_in_force() const;

private:
    bool set_value(const char *column, const core::Value &v);

    services::catables &ca_;
    std::array<smtp_preset, 3> presets_;
};

} // namespace shell
