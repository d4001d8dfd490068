/*
 * Holds the rules behind a settings page that edits two records: the open cglobal_settings row and
 * the workstation's own settings record. The row's setters end in set_value() and the record's in
 * set_record_text(); both change only the open cursor and refuse when editable() is false. SMTP
 * and DPD passwords go into the row sealed with the installation's key and are unsealed only for
 * display. On closing, put_in_force() and record_in_force() copy the edited values into the
 * program globals. The first needs the row still open, while the second opens and closes the
 * record itself.
 */
#include "shell/egyeb_beallitasok_rules.h"

#include "platform/installation_key.h"
#include "platform/messages.h"
#include "services/globals.h"
#include "services/utils.h"
#include "shell/first_start.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

namespace shell {

using core::Value;

namespace {

const QString hiba = QStringLiteral("HIBA");

QString column_name(const char *c)
{
    return QString::fromLatin1(c);
}

} // namespace

// Each preset lives in its own group, smtp_preset1 for index 0. A missing key falls back to the
// starting value: without a port the first preset gets 26, the other two 25.
std::array<smtp_preset, 3> load_smtp_presets(QSettings &settings)
{
    // The starting flags and ports of the three presets.
    const bool auth[3] = {true, true, false};
    const int port[3] = {26, 25, 25};
    std::array<smtp_preset, 3> out;
    for (int i = 0; i < 3; ++i) {
        settings.beginGroup(QStringLiteral("smtp_preset%1").arg(i + 1));
        smtp_preset &p = out[static_cast<size_t>(i)];
        p.name = settings.value(QStringLiteral("name")).toString().trimmed();
        p.host = settings.value(QStringLiteral("host")).toString().trimmed();
        p.from = settings.value(QStringLiteral("from")).toString().trimmed();
        p.auth = settings.value(QStringLiteral("auth"), auth[i]).toBool();
        p.port = settings.value(QStringLiteral("port"), port[i]).toInt();
        p.plain_login = settings.value(QStringLiteral("plain_login"), false).toBool();
        if (i < 2) {
            p.login = settings.value(QStringLiteral("login")).toString().trimmed();
            p.password = settings.value(QStringLiteral("password")).toString().trimmed();
            // A password typed in by hand is sealed and written back at once, as the FTP account's.
            if (!p.password.isEmpty() && !platform::installation_key::is_sealed(p.password)) {
                try {
                    p.password = platform::installation_key::open_or_create(services::globals().home).seal(p.password);
                    // The group is still open here, so the key written is the one just read, for
                    // example smtp_preset1/password. If sealing throws, this line is skipped and
                    // the plain text stays both in the settings and in the preset.
                    settings.setValue(QStringLiteral("password"), p.password);
                } catch (const platform::secret_error &e) {
                    // The preset's button tries again, and says why.
                    qWarning().noquote() << "smtp_preset:" << e.message();
                }
            }
        }
        if (p.name.isEmpty())
            p.name = QStringLiteral("SMTP %1").arg(i + 1);
        settings.endGroup();
    }
    settings.sync();
    return out;
}

egyeb_beallitasok_rules::egyeb_beallitasok_rules(services::catables &ca, std::array<smtp_preset, 3> presets)
    : ca_(ca), presets_(std::move(presets))
{
}

// The field lists are built at the first call and live until the program ends, so callers may keep
// the reference. A column must be spelt as in the cursor, since text() and set_text() look it up
// by this name.
const std::vector<settings_field> &egyeb_beallitasok_rules::company_fields()
{
    static const std::vector<settings_field> f = {
        {"Számlázási név:", "nev1", 50}, {"", "nev2", 50}, {"Cím:", "cim1", 50}, {"", "cim2", 50},
        {"Telefon:", "tel1", 25},        {"Web:", "www", 25}, {"Adószám:", "ado1", 30}, {"", "ado2", 30},
        {"Bank neve:", "bank1", 30},     {"Bankszámlaszám:", "bank2", 30},
    };
    return f;
}

const std::vector<settings_field> &egyeb_beallitasok_rules::invoicing_fields()
{
    static const std::vector<settings_field> f = {{"Logo:", "logo", 128}, {"Számla sablon:", "szamlariport", 30}};
    return f;
}

const std::vector<settings_field> &egyeb_beallitasok_rules::operation_fields()
{
    static const std::vector<settings_field> f = {{"Lapolvasó mentések:", "lapolvaso_ut", 128}};
    return f;
}

const std::vector<settings_field> &egyeb_beallitasok_rules::mail_fields()
{
    static const std::vector<settings_field> f = {
        {"SMTP kiszolgáló:", "smtp", 128},      {"SMTP felhasználónév:", "smtp_user", 128},
        {"SMTP jelszó:", "smtp_pass", 32},      {"Feladó email címe:", "email1", 128},
        {"Web Service URL:", "webserviceurl", 200}, {"SMS értesítés vége:", "sms_vege", 50},
        {"Ügyfélszolgálat e-mail címe:", "customer_service_email", 128},
    };
    return f;
}

const std::vector<settings_field> &egyeb_beallitasok_rules::dpd_fields()
{
    static const std::vector<settings_field> f = {{"DPD felhasználónév:", "dpd_username", 30},
                                                  {"DPD jelszó:", "dpd_password", 30}};
    return f;
}

const std::vector<settings_field> &egyeb_beallitasok_rules::import_fields()
{
    static const std::vector<settings_field> f = {{"Zenobi fuvarlevélszám előtag:", "zenobi_prefix", 2}};
    return f;
}

// These names are fields of the settings record, read with record_text() and not with text().
// Among them report_path can be shown but is refused by set_record_text().
const std::vector<settings_field> &egyeb_beallitasok_rules::record_fields()
{
    static const std::vector<settings_field> f = {{"Helyi verzió fájl:", "helyiverziofajl", 128},
                                                  {"Távoli verzió fájl:", "tavoliverziofajl", 128},
                                                  {"Számlán kiírt telefon:", "tel2", 25},
                                                  {"Címkenyomtató portja:", "label_port", 128},
                                                  {"Riport fájlok helye:", "report_path", 128}};
    return f;
}

// set_text() asks this to decide what must be sealed. A further password column has to be added
// here, or its plain text would go into the row.
bool egyeb_beallitasok_rules::is_password(const char *column)
{
    return qstrcmp(column, "smtp_pass") == 0 || qstrcmp(column, "dpd_password") == 0;
}

// The cursor is looked up at every call and not kept, so a list closed in the meantime gives
// nullptr and not a dangling pointer. A cursor standing past its last row counts as no row.
core::Cursor *egyeb_beallitasok_rules::row() const
{
    core::Cursor *c = ca_.session().find(QStringLiteral("cglobal_settings"));
    return c && !c->eof() ? c : nullptr;
}

core::Cursor *egyeb_beallitasok_rules::record() const
{
    return ca_.ini_opened() ? ca_.ini().cursor() : nullptr;
}

// The row is required for the record's fields too, because set_record_text() asks the same
// question.
bool egyeb_beallitasok_rules::editable() const
{
    return services::globals().alk_jog >= lowest_level && row();
}

// For a password column this gives the sealed form; password() gives the plain one.
QString egyeb_beallitasok_rules::text(const char *column) const
{
    const core::Cursor *r = row();
    return r ? r->get(column_name(column)).to_text() : QString();
}

// The common gate of the row's setters: it checks the right to edit again, whatever the caller has
// checked, and turns a value the column cannot take into a message and false.
bool egyeb_beallitasok_rules::set_value(const char *column, const Value &v)
{
    core::Cursor *r = row();
    if (!r || !editable())
        return false;
    try {
        r->set(column_name(column), v);
    } catch (const core::value_error &e) {
        platform::current_messages().warning(hiba, e.message());
        return false;
    }
    return true;
}

bool egyeb_beallitasok_rules::set_text(const char *column, const QString &value)
{
    if (is_password(column))
        return set_password(column, value);
    return set_value(column, Value(value));
}

// An empty result can mean that no password is stored or that it could not be unsealed, so it must
// not be written back unless the user has typed something.
QString egyeb_beallitasok_rules::password(const char *column) const
{
    const QString stored = text(column).trimmed();
    if (stored.isEmpty())
        return {};
    try {
        return platform::installation_key::open(services::globals().home).unseal(stored);
    } catch (const platform::secret_error &) {
        // The box stays empty; the stored form is kept unless a new password is typed.
        return {};
    }
}

bool egyeb_beallitasok_rules::set_password(const char *column, const QString &plain)
{
    // Tested before the key is touched, so that a user without the right to edit does not reach
    // open_or_create().
    if (!editable())
        return false;
    QString stored;
    // An empty password is stored as empty text and not as a sealed empty one, so password()
    // recognises it without the key.
    if (!plain.isEmpty()) {
        try {
            stored = platform::installation_key::open_or_create(services::globals().home).seal(plain);
        } catch (const platform::secret_error &e) {
            platform::current_messages().warning(hiba, e.message());
            return false;
        }
    }
    return set_value(column, Value(stored));
}

Value egyeb_beallitasok_rules::number(const char *column) const
{
    const core::Cursor *r = row();
    return r ? r->get(column_name(column)) : Value();
}

bool egyeb_beallitasok_rules::set_number(const char *column, int value)
{
    return set_value(column, Value(value));
}

// Blanks around the number are allowed: " 5000 " gives 5000, while an empty text, "0", "12.5" and
// "100000" give none.
std::optional<int> egyeb_beallitasok_rules::divisor(const QString &typed)
{
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > divisor_limit)
        return std::nullopt;
    return n;
}

bool egyeb_beallitasok_rules::set_divisor(const QString &typed)
{
    // Without the right to edit the method ends silently; the message about the range is for those
    // who could have stored the number.
    if (!editable())
        return false;
    const std::optional<int> n = divisor(typed);
    if (!n) {
        // The waybill divides the volume by it: 0 or nothing would make no weight.
        platform::current_messages().warning(
            QString(), QStringLiteral("A dimenzionális osztó 1 és %1 közötti egész szám lehet!").arg(divisor_limit));
        return false;
    }
    return set_value("dimenzionalis_oszto", Value(*n));
}

// 0 is the mark of an empty box, so a typed "0" is refused like "-3" or "abc"; " 42 " gives 42.
std::optional<int> egyeb_beallitasok_rules::tarvo_customer(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

bool egyeb_beallitasok_rules::set_tarvo_customer(const QString &typed)
{
    if (!editable())
        return false;
    const auto n = tarvo_customer(typed);
    if (!n) {
        platform::current_messages().warning(QString(), QStringLiteral("A Tarvo ügyfél azonosítója pozitív egész szám lehet!"));
        return false;
    }
    // The 0 of an empty box is stored as an empty Value, so that no customer number 0 gets into
    // the row.
    return set_value("tarvo_customer_id", *n > 0 ? Value(*n) : Value());
}

bool egyeb_beallitasok_rules::smtp_auth() const
{
    const core::Cursor *r = row();
    return r && r->get(QStringLiteral("smtp_auth")).to_bool();
}

bool egyeb_beallitasok_rules::set_smtp_auth(bool on)
{
    return set_value("smtp_auth", Value(on));
}

bool egyeb_beallitasok_rules::smtp_plain_login() const
{
    const core::Cursor *r = row();
    return r && r->get(QStringLiteral("smtp_plain_login")).to_bool();
}

bool egyeb_beallitasok_rules::set_smtp_plain_login(bool on)
{
    return set_value("smtp_plain_login", Value(on));
}

// A field that the record's schema does not have reads as empty text, the same as when no record
// is open.
QString egyeb_beallitasok_rules::record_text(const char *field) const
{
    const core::Cursor *r = record();
    if (!r)
        return {};
    const int i = r->schema().index_of(column_name(field));
    return i < 0 ? QString() : r->get(i).to_text();
}

bool egyeb_beallitasok_rules::set_record_text(const char *field, const QString &value)
{
    core::Cursor *r = record();
    // The report folder is shown only.
    if (!r || !editable() || qstrcmp(field, "report_path") == 0)
        return false;
    try {
        r->set(column_name(field), Value(value));
    } catch (const core::value_error &e) {
        platform::current_messages().warning(hiba, e.message());
        return false;
    }
    return true;
}

// The flag is kept as text, and only the exact lower-case "true" counts as on; an empty or missing
// field means off.
bool egyeb_beallitasok_rules::kereses() const
{
    return record_text("kereses") == u"true";
}

bool egyeb_beallitasok_rules::set_kereses(bool on)
{
    return set_record_text("kereses", on ? QStringLiteral("true") : QStringLiteral("false"));
}

// The index is tested before the array is read, so a wrong number gives false. apply_preset()
// relies on this test for its own access.
bool egyeb_beallitasok_rules::preset_enabled(int i) const
{
    return i >= 0 && i < 3 && editable() && !presets_[static_cast<size_t>(i)].host.isEmpty();
}

bool egyeb_beallitasok_rules::apply_preset(int i)
{
    if (!preset_enabled(i))
        return false;
    const smtp_preset &p = presets_[static_cast<size_t>(i)];
    // Sealing comes before the first column is set, so a failure here leaves the account in the
    // row as it was. It also catches a password that load_smtp_presets() could not seal.
    QString stored = p.password.trimmed();
    if (!stored.isEmpty() && !platform::installation_key::is_sealed(stored)) {
        try {
            stored = platform::installation_key::open_or_create(services::globals().home).seal(stored);
        } catch (const platform::secret_error &e) {
            platform::current_messages().warning(hiba, e.message());
            return false;
        }
    }
    // smtp_pass goes through set_value() because set_text() would seal the sealed form once more.
    // The chain ends at the first refused value, so the user sees one message. The third preset
    // has no login or password, so it empties both columns.
    return set_value("smtp", Value(p.host)) && set_value("smtp_user", Value(p.login)) &&
           set_value("smtp_pass", Value(stored)) && set_value("email1", Value(p.from)) &&
           set_value("smtp_auth", Value(p.auth)) && set_value("smtp_port", Value(p.port)) &&
           set_value("smtp_plain_login", Value(p.plain_login));
}

void egyeb_beallitasok_rules::put_in_force() const
{
    const core::Cursor *r = row();
    if (!r)
        return;
    // The login's loader, so that every value of the row (the SMS closing text and
    // the customer-service address too) is in force at once, not from the next login.
    services::cutils::apply_global_settings(r);
    // The seeded rows have no folder, and an empty one would find no layout.
    if (const QString folder = text("report_path").trimmed(); !folder.isEmpty())
        services::globals().reportpath = folder;
}

// The record must be open before record_text() and kereses() are called, as both read it through
// record(). If it cannot be opened, the globals keep their earlier values.
void egyeb_beallitasok_rules::record_in_force() const
{
    try {
        ca_.open_ini();
    } catch (const services::settings_error &e) {
        platform::current_messages().warning(hiba, e.message());
        return;
    }
    services::program_globals &g = services::globals();
    core::Cursor *r = ca_.ini().cursor();
    if (r) {
        QString remote = record_text("tavoliverziofajl").trimmed();
        // The start-up's rule: a full address in the field gives way to the server's path.
        if (remote.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
            remote = QString::fromLatin1(default_manifest_path);
            r->set(QStringLiteral("tavoliverziofajl"), Value(remote));
        }
        g.verziofajlurl = g.supdateurl + remote;
        // An empty field keeps the start-up's path; a relative one lies in the working folder.
        if (const QString local = record_text("helyiverziofajl").trimmed(); !local.isEmpty())
            g.verziofajlhelyi = QDir(g.home).filePath(local);
        g.sregtel2 = record_text("tel2").trimmed();
        g.lkereso = kereses();
    }
    // The globals are already set at this point, so a failure to close the record is told but the
    // new values stay in force for this run.
    try {
        ca_.close_ini();
    } catch (const services::settings_error &e) {
        platform::current_messages().warning(hiba, e.message());
    }
}

} // namespace shell
