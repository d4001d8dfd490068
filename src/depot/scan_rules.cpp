/*
 * Holds the state that the panels of a scan station share: working dates, courier cursors, scale
 * port settings and one log per panel. Free functions measure a scan and split it into waybill and
 * package. open() reads the settings and couriers, then sets the three dates and rearms the
 * nightly turn; from then on tick() has to be called often enough to meet the minute 03:00.
 * close() releases the cursors again.
 */
#include "depot/scan_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace depot {

using core::Value;

namespace {

const QString courier_copy = QStringLiteral("cCourier2");
const QString all_couriers = QStringLiteral("tmpFutarok");

// Stops at the first character that is not an ASCII digit: "12ab" gives 12, "007" gives 7, and
// "ab" or an empty text gives 0.
int leading_number(const QString &text)
{
    qsizetype digits = 0;
    // Nine digits at most: the number always fits an int.
    while (digits < text.size() && digits < 9 && text[digits].unicode() >= '0' && text[digits].unicode() <= '9')
        ++digits;
    return digits ? text.left(digits).toInt() : 0;
}

// A missing column and a null both give `otherwise`, while a stored number is clamped to 1..16: 0
// becomes 1 and 40 becomes 16.
int port_field(const core::Cursor &r, const char *name, int otherwise)
{
    const int i = r.schema().index_of(QString::fromLatin1(name));
    if (i < 0 || r.get(i).is_null())
        return otherwise;
    return static_cast<int>(std::clamp<std::int64_t>(r.get(i).to_int(otherwise), 1, 16));
}

QString text_field(const core::Cursor &r, const char *name)
{
    const int i = r.schema().index_of(QString::fromLatin1(name));
    return i < 0 ? QString() : r.get(i).to_text().trimmed();
}

} // namespace

int bare_package(scan_panel p)
{
    return p == scan_panel::hand_over || p == scan_panel::stock_check ? 1 : 0;
}

scanned_identifier split_identifier(const QString &typed, scan_panel p)
{
    scanned_identifier s;
    s.identifier = typed.trimmed();
    // Blanks must become "_" before the cut is searched: at arrival "123 2" is waybill 123,
    // package 2, while elsewhere the blank stays in the waybill.
    if (p == scan_panel::arrival)
        s.identifier.replace(u' ', u'_');
    const qsizetype cut = s.identifier.indexOf(u'_');
    s.numbered = cut >= 0;
    s.waybill = s.numbered ? s.identifier.left(cut) : s.identifier;
    // Only the first "_" cuts: "123_4_5" gives package 4. A bare "123_" counts as numbered and
    // gives 0, even in the panels where plain "123" stands for parcel 1.
    s.package = s.numbered ? leading_number(s.identifier.mid(cut + 1)) : bare_package(p);
    return s;
}

QString scan_refusal(const QString &identifier)
{
    const qsizetype length = core::text_length(identifier);
    if (length <= max_scanned_identifier)
        return {};
    // The identifier is filled in last, so a "%1" within the scan is shown as typed and not taken
    // for a placeholder.
    return QStringLiteral("A beolvasott azonosító legfeljebb %1 karakter lehet (most %2), nem vettem fel: %3")
        .arg(max_scanned_identifier)
        .arg(length)
        .arg(identifier);
}

scan_rules::scan_rules(services::catables &ca) : ca_(ca) {}

scan_rules::~scan_rules() = default;

void scan_rules::open()
{
    read_scale_settings();
    load_couriers();
    const QDate day = working_date_at(services::globals().now());
    DeliDate = DepoDate = RaktDate = day;
    date_minimum = day.addYears(-1);
    date_maximum = day.addYears(1);
    harom_oras_valtas_volt = false;
}

void scan_rules::read_scale_settings()
{
    // A record that was open before the call stays open for its other user; only one opened here
    // is closed here.
    const bool held = ca_.ini_opened();
    try {
        if (!held)
            ca_.open_ini();
        if (const core::Cursor *r = ca_.ini().cursor(); r && !r->eof()) {
            scale_settings.comport = port_field(*r, "comport", 3);
            scale_settings.comsettings = text_field(*r, "comsettings");
            scale_settings.comrthreshold = port_field(*r, "comrthreshold", 1);
            scale_settings.comsthreshold = port_field(*r, "comsthreshold", 1);
            scale_settings.merleg_tipus = port_field(*r, "merleg_tipus", 1) == 2 ? 2 : 1;
            scale_settings.comdevice = text_field(*r, "comdevice");
            scale_start_enabled = true;
        }
        if (!held)
            ca_.close_ini();
    } catch (const services::settings_error &) {
        // Without the record the scale cannot be started; the panel works with typed weights.
        scale_start_enabled = false;
    }
}

void scan_rules::load_couriers()
{
    ca_.close_table(all_couriers);
    ca_.sql_query_to_cursor(QStringLiteral("SELECT * FROM courier WHERE active = 1 ORDER BY name"), all_couriers);

    ca_.close_courier();
    // Only with alk_jog 1 and a non-blank alk_depo is cCourier narrowed to that depot group;
    // tmpFutarok above holds the active couriers of every group.
    db::filter active("where active = 1");
    const auto &depot = services::globals().alk_depo;
    if (services::globals().alk_jog == 1 && depot && !depot->trimmed().isEmpty())
        active.and_where("trim(depot_group) = ?", {Value(depot->trimmed())});
    ca_.open_courier(active);

    // cCourier2 gets rows of its own, so moving through one list does not move the other. The old
    // copy is dropped before the early return, so no stale list remains when cCourier is not
    // there.
    ca_.session().close(courier_copy, core::DataSession::unwritten::drop);
    core::Cursor *couriers = ca_.session().find(QStringLiteral("cCourier"));
    if (!couriers)
        return;
    couriers->set_order(QStringLiteral("name"));
    core::Cursor &copy = ca_.session().create(courier_copy, couriers->schema());
    std::vector<std::vector<Value>> rows;
    for (int r : couriers->visible_rows()) {
        std::vector<Value> row;
        for (int col = 0; col < couriers->schema().size(); ++col)
            row.push_back(couriers->value(r, col));
        rows.push_back(std::move(row));
    }
    copy.load(std::move(rows));
    copy.go_top();
    couriers->go_top();
}

void scan_rules::close()
{
    try {
        ca_.close_tables();
    } catch (const std::exception &) {
        // The settings record that cannot be written back has told why; the window closes all the same.
    }
    ca_.close_table(all_couriers);
    ca_.session().close(courier_copy, core::DataSession::unwritten::drop);
}

QDate scan_rules::working_date_at(const QDateTime &now) const
{
    const QTime t = now.time();
    // Seconds are ignored: Tuesday 03:00:59 still gives Tuesday, while 03:01 asks for the next
    // working day. Monday skips the night branch, so even 01:00 asks for it.
    const bool night = t.hour() < 3 || (t.hour() == 3 && t.minute() == 0);
    if (night && now.date().dayOfWeek() != Qt::Monday)
        return now.date();
    return ca_.KovetkezoMunkanap(now.date());
}

bool scan_rules::tick()
{
    const QDateTime now = services::globals().now();
    if (now.time().hour() != 3 || now.time().minute() != 0 || harom_oras_valtas_volt)
        return false;
    DeliDate = DepoDate = RaktDate = ca_.KovetkezoMunkanap(now.date());
    // Set before the message, so a tick that arrives while the message is showing returns at once
    // instead of moving the dates and warning again.
    harom_oras_valtas_volt = true;
    platform::current_messages().warning(QString(), QStringLiteral("A dátumok átállítása megtörtént. Ellenőrizd!"));
    return true;
}

Value scan_rules::get_delivery_date() const
{
    return Value(core::wall_clock(DeliDate, QTime(0, 0)));
}

void scan_rules::append(scan_panel p, const QString &text)
{
    logs_[static_cast<size_t>(p)].append(text);
    if (logged)
        logged(p, text);
}

void scan_rules::naplozd(const QString &text, bool second)
{
    append(second ? scan_panel::release : scan_panel::hand_over, text);
}

void scan_rules::naplozd3(const QString &text, bool second)
{
    append(second ? scan_panel::stock_check : scan_panel::arrival, text);
}

bool scan_rules::visszairt(const QString &waybill)
{
    // COALESCE turns a NULL receiver into a blank one, so such a shipment is not counted as
    // delivered.
    const Value n = ca_.execute_scalar_sql_command(
        QStringLiteral("SELECT COUNT(*) FROM pickup WHERE tracking_number = ? AND TRIM(COALESCE(receiver, '')) <> ''"),
        {Value(waybill)});
    return !n.is_null() && n.to_int(0) > 0;
}

} // namespace depot
