/*
 * Takes a scanned parcel from identifier to stored arrival. enter() splits the scan, looks the
 * waybill up and goes on to unexpected_parcel() or known_shipment(); the latter runs
 * propose_measures() and assign_courier() while the shipment's cursor is open. save() then works
 * from the fields these steps left behind, so it needs an enter() before it. suly_ok links the
 * scale to both: while it is set, a scan keeps the weight in the box instead of proposing one.
 * unsaved_ marks a parcel taken by enter() but not stored, so that replacing or dropping it leaves
 * a log line.
 */
#include "depot/arrival_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace depot {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

const QString shipment_cursor = QStringLiteral("cPickup");

int int_or(const Value &v, int otherwise)
{
    return v.is_null() ? otherwise : static_cast<int>(v.to_int(otherwise));
}

// A depot group as the panel keeps it: trimmed, null when blank.
Value depot_of(const Value &v)
{
    if (v.is_null())
        return {};
    const QString t = v.to_text().trimmed();
    // A group of blanks such as "  " becomes null, so save() passes it on exactly like a missing
    // one; " B1 " becomes "B1".
    return t.isEmpty() ? Value() : Value(t);
}

} // namespace

// A null hooks pointer is replaced by the object's own no_hooks_, so hooks_ can be called without
// a test. The hooks are not owned and must outlive this object.
arrival_rules::arrival_rules(scan_rules &station, arrival_hooks *hooks) : station_(station), hooks_(hooks ? hooks : &no_hooks_) {}

Decimal arrival_rules::dsuly() const
{
    const Decimal divisor = services::globals().dimenzionalissulyoszto;
    // A divisor of zero or below gives the weight 0 instead of a division.
    if (divisor.is_zero() || divisor.is_negative())
        return Decimal();
    // The factors become Decimal before they are multiplied: three sides of 9999 give about 10^12,
    // too much for a 32-bit int. With a divisor of 5000, 40 × 30 × 20 = 24000 gives 4.8.
    const Decimal volume = Decimal::from_int(x) * Decimal::from_int(y) * Decimal::from_int(z);
    return volume.divided(divisor, 1);
}

QString arrival_rules::dsuly_text() const
{
    return QString::number(dsuly().to_int64()) + QStringLiteral(" Kg");
}

QString arrival_rules::current_identifier() const
{
    // Package 0 means a scan without a package number. Waybill 12345678 with package 3 gives
    // 12345678_3, with package 0 just 12345678.
    return csomagsorszam > 0 ? fuvarlevelszam + u'_' + QString::number(csomagsorszam) : fuvarlevelszam;
}

void arrival_rules::other_key()
{
    save_enabled = false;
}

// Reads the parcel's fields to name it, so callers run it before they overwrite or clear them. The
// flag falls either way, so a second call writes no second line.
void arrival_rules::log_dropped()
{
    if (unsaved_ && !fuvarlevelszam.isEmpty())
        log(QStringLiteral("Mentés nélkül elvetve: ") + current_identifier());
    unsaved_ = false;
}

void arrival_rules::drop_scan()
{
    log_dropped();
    // The weight, suly_ok and the counter are left alone: a scale reading taken before Esc still
    // serves the next scan.
    scan_text.clear();
    fuvarlevelszam.clear();
    csomagsorszam = 0;
    pickup_id = 0;
    package_label.clear();
    save_enabled = false;
}

void arrival_rules::start_new_identifier(const QString &first_key)
{
    // Only the box's text changes. The current parcel's fields stay until the next enter(), whose
    // log_dropped() can therefore still name it.
    scan_text = first_key.left(max_identifier);
    other_key();
}

void arrival_rules::scale_reading(const Decimal &kg)
{
    weight = kg;
    // From here on propose_measures() and unexpected_parcel() leave the weight alone, until a save
    // or a new chunk clears the flag.
    suly_ok = true;
}

void arrival_rules::scale_chunk(const std::vector<Decimal> &readings, int merleg_tipus)
{
    // Cleared before the loop, so a chunk without readings keeps the number in the box but no
    // longer protects it: the next scan proposes its own weight.
    suly_ok = false;
    for (const Decimal &kg : readings) {
        if (bell)
            bell();
        scale_reading(kg);
        log(merleg_tipus == 2 ? QStringLiteral("Suly frissites 7") : QStringLiteral("Suly frissites 6"));
    }
}

arrival_rules::focus_target arrival_rules::enter()
{
    const scanned_identifier id = split_identifier(scan_text, scan_panel::arrival);
    // An empty scan changes nothing, and the parcel in progress stays as it is.
    if (id.identifier.isEmpty())
        return focus_target::none;
    // A scan too long for a number is told and left in the box as it came,
    // never taken cut: the parcel in progress is left as it is.
    if (const QString why = scan_refusal(id.identifier); !why.isEmpty()) {
        log(why);
        platform::current_messages().warning(QStringLiteral("HIBA"), why);
        save_enabled = false;
        return focus_target::scan_box;
    }

    // From here the previous parcel is replaced. This comes after the two early returns, which
    // keep it, and before fuvarlevelszam is overwritten, which the log line needs.
    log_dropped();
    // Step 1: the identifier as it will be read, the counter, a fresh parcel.
    invoice_header_id = 0;
    scan_text = id.identifier;
    log(QStringLiteral("Fuvarlevélszám: ") + id.identifier);
    save_enabled = true;
    // Counts accepted scans, not saves: a failed lookup or a refused shipment further down has
    // already been counted.
    ++szamlalo;
    fuvarlevelszam = id.identifier;
    csomagsorszam = 0;
    // Must not survive from the parcel before: save() takes a pickup_id other than 0 as a known
    // shipment and would compute a fee and send notices for it.
    pickup_id = 0;
    email_kuldes = sms_kuldes = false;

    // Step 2: the package number.
    if (id.numbered) {
        // For waybill 12345678 and package 3 the box shows 12345678 and the label 3, while
        // current_identifier() joins them again for the save.
        fuvarlevelszam = id.waybill;
        csomagsorszam = id.package;
        scan_text = id.waybill;
        package_label = QString::number(id.package);
        log(QStringLiteral("Többcsomagos küldemény: ") + QString::number(id.package));
    } else {
        package_label.clear();
    }

    // Step 3: the server's answer. A failed lookup is no unexpected parcel: the
    // number may well be on file, and its arrival must not make a second row.
    const int key = station_.ca().waybill_exists(Value(fuvarlevelszam));
    if (key < 0) {
        save_enabled = false;
        log(QStringLiteral("Fuvarlevélszám lekérdezése nem sikerült!"));
        return focus_target::none;
    }
    // Below zero the lookup failed, zero means the number is not on file, and a positive answer is
    // the shipment's pickup_id.
    if (key == 0) {
        unexpected_parcel();
    } else if (!known_shipment(key)) {
        return focus_target::none;
    }
    // Set only once the parcel is really taken. The failures above leave it false, so the next
    // scan does not log them as dropped.
    unsaved_ = true;
    return shipment_type == 3 ? focus_target::pallet_eur : focus_target::save_button;
}

// pickup_id is still 0 from enter(), which later makes save() skip the fee and the notices.
void arrival_rules::unexpected_parcel()
{
    log(QStringLiteral("Váratlan küldemény"));
    darab = 1;
    if (!suly_ok) {
        weight = Decimal::from_int(1);
        log(QStringLiteral("Suly frissites 1"));
    }
    x = y = z = 0;
    depo = Value();
    // 0 stands for no type chosen; save() hands it on as null.
    shipment_type = 0;
    platform::current_messages().warning(blank_title, QStringLiteral("Váratlan csomag!"));
    // Comes last because the hook gets the whole panel and should find the measures and the empty
    // depot already in place.
    hooks_->routing_label(*this);
}

// Returns false, with the cursor closed and "Mentés" disabled, when the row is gone or the
// shipment is refused. On success the panel's fields hold what save() needs.
bool arrival_rules::known_shipment(int key)
{
    services::catables &ca = station_.ca();
    ca.close_pickup();
    ca.open_pickup(db::filter("where pickup_id = ?", {Value(key)}));
    core::Cursor *c = ca.session().find(shipment_cursor);
    if (!c || c->eof()) {
        // Gone since the lookup (deleted meanwhile): nothing to scan it against.
        ca.close_pickup();
        save_enabled = false;
        log(QStringLiteral("Fuvarlevélszám lekérdezése nem sikerült!"));
        return false;
    }
    pickup_id = int_or(c->get(QStringLiteral("pickup_id")), key);
    email_kuldes = c->get(QStringLiteral("delivery_email_notification")).to_bool();
    sms_kuldes = c->get(QStringLiteral("delivery_sms_notification")).to_bool();
    invoice_header_id = int_or(c->get(QStringLiteral("invoice_header_id")), 0);
    log(QStringLiteral("Pickup_ID: ") + QString::number(pickup_id));

    // A filled receiver refuses the shipment. The test stands before the measures and the courier,
    // so a refused shipment gets neither.
    if (!c->get(QStringLiteral("receiver")).to_text().trimmed().isEmpty()) {
        const QString refused = QStringLiteral("Visszaírt küldemény nem módosítható!!!");
        platform::current_messages().warning(QStringLiteral("HIBA"), refused);
        log(refused);
        ca.close_pickup();
        save_enabled = false;
        return false;
    }
    // Only a warning: a shipment of 3 packs scanned without a package number goes on as a whole
    // shipment.
    if (csomagsorszam == 0 && int_or(c->get(QStringLiteral("shipment_packs")), 0) > 1)
        platform::current_messages().warning(QStringLiteral("FIGYELEM"),
                                             QStringLiteral("A küldemény több csomagból áll, de egy csomagos fuvarlevélszámot adott meg!"));
    propose_measures(*c);
    shipment_type = int_or(c->get(QStringLiteral("shipment_type_id")), 0);
    const auto &user_depot = services::globals().alk_depo;
    // A depot set in the globals goes before the shipment's own group. assign_courier() may still
    // replace either, and returns to this value if its storing fails.
    depo = user_depot && !user_depot->trimmed().isEmpty() ? Value(user_depot->trimmed()) : depot_of(c->get(QStringLiteral("depot_group")));
    // Needs the cursor still open on the shipment's row, because it writes to that row.
    assign_courier(*c);
    ca.close_pickup();
    return true;
}

void arrival_rules::propose_measures(const core::Cursor &c)
{
    // Without a package number the proposal comes from the shipment's row; a numbered package
    // takes only its dimensions, from its own package row.
    if (csomagsorszam == 0) {
        darab = int_or(c.get(QStringLiteral("shipment_weight_measured_count")), 1);
        if (!suly_ok) {
            const Value measured = c.get(QStringLiteral("shipment_weight_measured"));
            // A measured weight of 0 counts as not measured. With measured 0 and stored 12.34 the
            // box gets 12.3; with both missing it gets 1 kg.
            if (!measured.is_null() && !measured.to_decimal().is_zero()) {
                weight = measured.to_decimal().rounded(1);
                log(QStringLiteral("Suly frissites 3"));
            } else {
                const Value stored = c.get(QStringLiteral("shipment_weight"));
                weight = stored.is_null() ? Decimal::from_int(1) : stored.to_decimal().rounded(1);
                log(QStringLiteral("Suly frissites 2"));
            }
        }
        x = int_or(c.get(QStringLiteral("dimension_x")), 0);
        y = int_or(c.get(QStringLiteral("dimension_y")), 0);
        z = int_or(c.get(QStringLiteral("dimension_z")), 0);
        return;
    }
    darab = 1;
    if (!suly_ok) {
        weight = Decimal::from_int(1);
        log(QStringLiteral("Suly frissites 4"));
    }
    x = y = z = 0;
    services::catables &ca = station_.ca();
    const std::vector<Value> parcel = {Value(pickup_id), Value(csomagsorszam)};
    // A COUNT always answers with a row; the scalar query would box on none.
    const Value rows = ca.execute_scalar_sql_command(QStringLiteral("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND number = ?"), parcel);
    // No row for this package yet: the dimensions stay 0 and the package cursor is not opened.
    if (rows.is_null() || rows.to_int(0) == 0)
        return;
    ca.close_package();
    ca.open_package(db::filter("where pickup_id = ? and number = ?", parcel));
    if (const core::Cursor *p = ca.session().find(QStringLiteral("cpackage")); p && !p->eof()) {
        x = int_or(p->get(QStringLiteral("dimension_x")), 0);
        y = int_or(p->get(QStringLiteral("dimension_y")), 0);
        z = int_or(p->get(QStringLiteral("dimension_z")), 0);
    }
    ca.close_package();
}

// Null for a null key or when no row is found. Any book other than "consignee" and "shipper" reads
// the customer.
Value arrival_rules::postal_code_of(const char *book, const Value &key)
{
    if (key.is_null())
        return {};
    services::catables &ca = station_.ca();
    const QString which = QString::fromLatin1(book);
    Value code;
    // Has to run between the open and the close of its book, since it reads the open cursor's row.
    auto read = [&](const char *alias) {
        if (const core::Cursor *c = ca.session().find(QString::fromLatin1(alias)); c && !c->eof())
            code = c->get(QStringLiteral("postal_code"));
    };
    if (which == u"consignee") {
        ca.close_consignee();
        ca.open_consignee(db::filter("where consignee_id = ?", {key}));
        read("cConsignee");
        ca.close_consignee();
    } else if (which == u"shipper") {
        ca.close_shipper();
        ca.open_shipper(db::filter("where shipper_id = ?", {key}));
        read("cshipper");
        ca.close_shipper();
    } else {
        ca.close_customer();
        ca.open_customer(db::filter("where customer_id = ?", {key}));
        read("cCustomer");
        ca.close_customer();
    }
    return code;
}

void arrival_rules::assign_courier(core::Cursor &c)
{
    services::catables &ca = station_.ca();
    // Without a reverse shipment date the parcel goes to the consignee, whose postal code decides.
    // With one, the place of dispatch decides: the shipper if there is one, else the customer.
    const bool normal = c.get(QStringLiteral("delivery_replacement_reverse_shipment_date")).is_null();
    const Value shipper = c.get(QStringLiteral("shipper_id"));
    Value postal_code;
    if (normal) {
        log(futarnak_atadassal ? QStringLiteral("Normál küldemény futárnak átadással...") : QStringLiteral("Normál küldemény futár beállítás"));
        postal_code = postal_code_of("consignee", c.get(QStringLiteral("consignee_id")));
    } else {
        log(futarnak_atadassal ? QStringLiteral("Cserecsomag futárnak átadással...") : QStringLiteral("Cserecsomag futár beállítás"));
        if (!shipper.is_null()) {
            log(futarnak_atadassal ? QStringLiteral("Más feladási hely szerint.") : QStringLiteral("Más feladási hely szerint"));
            postal_code = postal_code_of("shipper", shipper);
        } else {
            log(futarnak_atadassal ? QStringLiteral("Feladó helye szerint.") : QStringLiteral("Feladó helye szerint"));
            postal_code = postal_code_of("customer", c.get(QStringLiteral("customer_id")));
        }
    }
    // The lookups above may have moved the session's selection, never cPickup's row.
    const Value found = ca.FutarKorzetBeallitasKiszallitashoz(postal_code, Value(normal));
    // Without a courier found, depo keeps what known_shipment() chose and neither the update nor
    // the hand-over below is tried.
    if (found.is_null() || !found.to_bool())
        return;

    // Kept so that a refused update or hand-over can put the panel back to the depot it showed
    // before.
    const Value depot_before = depo;
    depo = depot_of(c.get(QStringLiteral("depot_group")));
    if (!futarnak_atadassal) {
        // The courier alone; table_update has told a refusal and given the row back.
        if (!ca.table_update(shipment_cursor))
            depo = depot_before;
        return;
    }

    const Value courier = c.get(QStringLiteral("delivery_courier_id"));
    const Value day = station_.get_delivery_date();
    c.set(QStringLiteral("prepared_for_delivery_courier_id"), courier);
    c.set(QStringLiteral("prepared_for_delivery"), day);
    // The shipment's courier and day and the parcel's hand-over are one step: a
    // parcel is never handed to a courier that the shipment does not name.
    ca.begin_work();
    bool ok = ca.table_update(shipment_cursor);
    // Runs only after an accepted update. A scan without a package number is handed over as
    // package 1.
    ok = ok && ca.delivery_package_scan(Value(fuvarlevelszam), courier, day, Value(services::globals().alk_kod),
                                        Value(csomagsorszam == 0 ? 1 : csomagsorszam), c.get(QStringLiteral("depot_group")),
                                        Value(0));
    if (ok) {
        // The commit's own answer counts as well: if it fails, the undo below runs just as after a
        // refused step.
        ok = ca.commit_work();
    } else {
        ca.rollback_work();
    }
    if (!ok) {
        // The rollback concerns the database; the revert is for the row held here, which was given
        // the courier and the day above.
        if (adapters::table_adapter *a = ca.popickup())
            a->revert(true);
        depo = depot_before;
        log(QStringLiteral("FÁ: ") + fuvarlevelszam + QStringLiteral(": nem sikerült!"));
        return;
    }
    log(normal ? QStringLiteral("FÁ: ") + fuvarlevelszam + QStringLiteral(": OK - ") + courier.to_text()
               : QStringLiteral("FÁ: ") + fuvarlevelszam + QStringLiteral(": OK"));
}

arrival_rules::focus_target arrival_rules::save()
{
    // Needs both text in the box and a parcel taken by enter(); text that was only typed is not
    // saved.
    if (scan_text.trimmed().isEmpty() || fuvarlevelszam.isEmpty())
        return focus_target::none;
    // Stays off when the save fails: the text remains in the box and another Enter has to take the
    // parcel again.
    save_enabled = false;
    log(QStringLiteral("Érkeztetés mentése..."));
    if (csomagsorszam > 0)
        log(QStringLiteral("Súly mentése (több csomagos)..."));

    // The arrival, the parcel's measures, the pallet type and the event 29 are
    // one call: a refused step leaves none of them stored.
    services::catables &ca = station_.ca();
    using outcome = services::catables::arrival_scan_result::outcome;
    const services::catables::arrival_scan_result r =
        ca.save_arrival_scan(Value(current_identifier()), Value(services::globals().now()), Value(weight), Value(darab), Value(x),
                             Value(y), Value(z), Value(dsuly()), depo, shipment_type ? Value(shipment_type) : Value(),
                             Value(pallet_type));
    // Asked again by the save, since the shipment may have been written back after enter() looked
    // at it.
    if (r.result == outcome::written_back)
        platform::current_messages().warning(QStringLiteral("HIBA"), QStringLiteral("Visszaírt küldemény nem módosítható!!!"));
    if (r.result == outcome::failed || r.result == outcome::written_back) {
        log(QStringLiteral("CSÉ: ") + fuvarlevelszam + QStringLiteral(": Nem sikerült!!!"));
        return focus_target::scan_box;
    }
    log(QStringLiteral("CSÉ: ") + current_identifier() + QStringLiteral(": OK"));
    unsaved_ = false;

    // The fee and the notices of a shipment known at the scan; what the save
    // read of it is the latest word on its invoice and its wishes.
    if (pickup_id != 0) {
        invoice_header_id = r.invoice_header_id;
        email_kuldes = r.email_notice;
        sms_kuldes = r.sms_notice;
        if (invoice_header_id == 0) {
            log(QStringLiteral("Fuvardíj számítás és mentés..."));
            // A null or negative answer is an error and goes into the log, as "NULL" or as its
            // number, for example -2. The arrival stored above stays in either case.
            const Value fee = ca.FuvardijMentessel(Value(pickup_id));
            if (!fee.is_null() && !fee.to_decimal().is_negative())
                log(QStringLiteral("DÍJ: ") + fuvarlevelszam + QStringLiteral(": OK"));
            else
                log(QStringLiteral("DÍJ: ") + fuvarlevelszam + QStringLiteral(": Hibakód: ") +
                    (fee.is_null() ? QStringLiteral("NULL") : QString::number(fee.to_decimal().to_int64())));
        } else {
            log(QStringLiteral("Fuvardíj számítás nincs, mert már számlázva."));
        }
        // The notices go out before the fields are cleared below, because the hooks read the
        // current parcel from this panel.
        if (email_kuldes && !services::globals().omail.smtp_host.trimmed().isEmpty())
            hooks_->sendmail(*this);
        if (sms_kuldes)
            hooks_->sendsms(*this);
    }

    scan_text.clear();
    fuvarlevelszam.clear();
    csomagsorszam = 0;
    package_label.clear();
    darab = 1;
    // Only a weight from the scale is set back to 1 kg. Otherwise the number stays in the box
    // until the next scan proposes another.
    if (suly_ok) {
        weight = Decimal::from_int(1);
        log(QStringLiteral("Suly frissites 5"));
    }
    // A reading serves one save: the next scan proposes a weight unless the scale has spoken
    // again.
    suly_ok = false;
    x = y = z = 0;
    return focus_target::scan_box;
}

} // namespace depot
