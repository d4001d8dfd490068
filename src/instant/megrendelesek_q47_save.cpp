// The buttons of the instant order form that store an order or rework its
// route: the save, storno, forget, copy, inserting and deleting stops, the
// charge code for all stops, the orderer from a stop, and the two maps.

#include "adapters/table_adapter.h"
#include "instant/megrendelesek_q47_rules.h"
#include "instant/megrendelesek_q47_stops.h"
#include "instant/route_map.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/utils.h"

#include <QRegularExpression>

#include <map>

namespace instant {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");
// The address book's nev column.
constexpr int book_name_length = 50;

void box(icon i, const QString &title, const QString &text)
{
    platform::current_messages().box(i, title, text);
}

// Null becomes an empty text, so callers can trim and compare without a null test of their own.
QString text_of(const Value &v)
{
    return v.is_null() ? QString() : v.to_text();
}

// Null counts as 0, which lets one test such as "<= 0" catch both a missing key and a key of 0.
int int_of(const Value &v)
{
    return v.is_null() ? 0 : static_cast<int>(v.to_int());
}

Decimal decimal_of(const Value &v)
{
    return v.is_null() ? Decimal() : v.to_decimal();
}

QString safe(const QString &text)
{
    return services::cutils::SafeString(Value(text)).to_text();
}

// Both the look-up and the insert of the address book use this form, so a name is found again
// under the form it was stored in. The stop row itself is stored through safe() alone.
QString book_text(const QString &text)
{
    return services::cutils::RemoveDupSpaces(safe(text).trimmed());
}

// In the cursor 0 means that no courier is set; the table gets null for it instead of a key 0.
Value positive_or_null(int v)
{
    return v != 0 ? Value(v) : Value();
}

// A coordinate the map form handed back: a decimal number within the range.
std::optional<Decimal> coordinate(const QString &text, int limit)
{
    // The pattern runs before the parser and narrows what reaches it: an optional sign, one to
    // three digits and a fraction after a point. "47.4979" passes, while "47,4979", "1e2" and an
    // empty text do not.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+]?\d{1,3}(\.\d+)?\s*$)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    // The pattern lets a leading plus through, so it is taken off before parsing. Both ends of the
    // range belong to it: with limit 90 the values 90 and -90 pass and 90.5 is refused.
    const auto d = Decimal::parse(text.trimmed().remove(u'+'));
    if (!d || *d > Decimal::from_int(limit) || *d < Decimal::from_int(-limit))
        return std::nullopt;
    return d->rounded(8);
}

// The hand-over record that a stop row carries (written by the hand-over form).
const char *const handover_columns[] = {"receiver", "receiver_title", "receiver_date",
                                        "extra_cost", "extra_cost_amount", "extra_cost_total"};

} // namespace

// Keeps the address book in step with a stop, identified by name, postal code and address
// together: no match inserts a row, a match may refresh its coordinates. It reports nothing back,
// so the caller goes on to store the stop whatever happens here.
void megrendelesek_q47_rules::address_book_entry(int position, const QString &name, int postal_code,
                                                 const QString &address, const Decimal &lat, const Decimal &lng)
{
    const QString nev = book_text(name);
    const QString cim = book_text(address);
    // The length is measured on the normalised name, the one that would be stored: 50 characters
    // still fit, 51 do not.
    if (nev.size() > book_name_length) {
        // Kept out of the book with one warning; the stop itself is stored.
        box(icon::warning, QString(),
            QStringLiteral("A %1. sor neve hosszabb %2 karakternél, ezért nem került a címjegyzékbe.")
                .arg(position)
                .arg(book_name_length));
        return;
    }
    const QString found = QStringLiteral("cq47_cimtar");
    // This runs once for each stop of a save under the same cursor name, so a cursor left from an
    // earlier round is closed first.
    ca_.close_table(found);
    if (!ca_.sql_query_to_cursor(QStringLiteral("SELECT q47_address_id, ltd, lng FROM q47_address "
                                                "WHERE nev = ? AND irsz = ? AND cim = ? ORDER BY q47_address_id"),
                                 found, {Value(nev), Value(postal_code), Value(cim)}))
        return;
    core::Cursor *c = ca_.session().find(found);
    // A new entry takes the coordinates as they are, even 0; the whole-degree test further down
    // guards only values already stored.
    if (!c || c->count() == 0) {
        ca_.close_table(found);
        ca_.execute_sql_command(QStringLiteral("INSERT INTO q47_address (nev, irsz, cim, ltd, lng) VALUES (?, ?, ?, ?, ?)"),
                                {Value(nev), Value(postal_code), Value(cim), Value(lat.rounded(8)), Value(lng.rounded(8))});
        return;
    }
    c->go_top();
    // The query sorts by key, so among several equal entries the one with the lowest key is
    // updated. The key is read before the cursor is closed.
    const int key = int_of(c->get(0));
    ca_.close_table(found);
    // Only a coordinate that is not 0 in whole degrees replaces the stored one.
    const bool take_lat = lat.rounded(0).to_int64() != 0;
    const bool take_lng = lng.rounded(0).to_int64() != 0;
    // The two coordinates are judged apart. With 47.4979 and 0.3 the rounded values are 47 and 0,
    // so only ltd is written; with 0 and 0 the entry stays as it is.
    if (take_lat && take_lng)
        ca_.execute_sql_command(QStringLiteral("UPDATE q47_address SET ltd = ?, lng = ? WHERE q47_address_id = ?"),
                                {Value(lat.rounded(8)), Value(lng.rounded(8)), Value(key)});
    else if (take_lat)
        ca_.execute_sql_command(QStringLiteral("UPDATE q47_address SET ltd = ? WHERE q47_address_id = ?"),
                                {Value(lat.rounded(8)), Value(key)});
    else if (take_lng)
        ca_.execute_sql_command(QStringLiteral("UPDATE q47_address SET lng = ? WHERE q47_address_id = ?"),
                                {Value(lng.rounded(8)), Value(key)});
}

// Writes the header and then the stops inside the transaction that rogzites has opened. It neither
// commits nor rolls back: false tells the caller to do the latter. header_inserted says whether
// the order is new, and new_keys pairs each cursor row with the key its stop was stored under.
bool megrendelesek_q47_rules::save_in_unit(bool &header_inserted, std::vector<std::pair<int, int>> &new_keys)
{
    auto &g = services::globals();
    header_inserted = false;
    int key = pickup_id;
    if (key == 0) {
        // A new order first gets a row with nothing but its customer, to obtain the key. The other
        // columns are then filled through the same cursor path as for an existing order.
        const Value id = ca_.execute_sql_command_ex(QStringLiteral("INSERT INTO q47_pickup (customer_id) VALUES (?)"),
                                                    {Value(new_customer_id)});
        key = int_of(id);
        header_inserted = true;
    } else {
        // Locks the header row first, so that two saves of one order follow each other.
        const QString lock = QStringLiteral("cq47_lock");
        ca_.close_table(lock);
        // A failed lock sets the key to 0, which skips opening the header and ends in the common
        // message below.
        if (!ca_.sql_query_to_cursor(QStringLiteral("SELECT q47_pickup_id FROM q47_pickup WHERE q47_pickup_id = ?") +
                                         ca_.connection().for_update(),
                                     lock, {Value(key)}))
            key = 0;
        ca_.close_table(lock);
    }
    core::Cursor *h = nullptr;
    if (key > 0) {
        ca_.close_q47_pickup();
        ca_.open_q47_pickup(db::filter("where q47_pickup_id = ?", {Value(key)}));
        h = ca_.session().find(QStringLiteral("cq47_pickup"));
    }
    // Catches three cases at once: the insert gave no key, the lock failed, or no header row has
    // that key.
    if (!h || h->count() == 0) {
        box(icon::warning, hiba, QStringLiteral("Nem sikerült rögzíteni az adatokat!"));
        ca_.close_q47_pickup();
        return false;
    }
    // The new key waits in saved_key_ and reaches pickup_id only after the commit. The form values
    // set next are already changed here, which is why rogzites keeps their old state and restores
    // it on failure.
    saved_key_ = key;
    header.fuvarszam = QString::number(key);
    vissza = key;
    buttons.storno = true;

    h->go_top();
    // An index outside the list, such as -1 for no selection, gives null and so clears the column.
    auto id_of = [](const std::vector<list_entry> &list, int index) {
        return index >= 0 && index < static_cast<int>(list.size()) ? Value(list[static_cast<size_t>(index)].id) : Value();
    };
    core::Cursor &t = *tmpmeg_;
    // The header's fixed_row_price comes from the stop that is current when the save starts, so
    // the caller has to put the cursor on the user's row beforehand.
    bool fixed_row = false;
    if (t.recno() >= 0 && !t.eof())
        fixed_row = t.get(QStringLiteral("fixsorar")).to_bool();
    try {
        // One requested time fills all three date columns; without a valid one they are set to
        // null.
        const Value requested = header.requested.isValid() ? Value(header.requested) : Value();
        h->set(QStringLiteral("sos"), Value(header.sos));
        h->set(QStringLiteral("pickup_date"), requested);
        h->set(QStringLiteral("delivery_date"), requested);
        h->set(QStringLiteral("planned_delivery_date"), requested);
        h->set(QStringLiteral("q47_transportation_type_id"), id_of(vehicle_types, header.vehicle_index));
        h->set(QStringLiteral("q47_pickup_type_id"), id_of(pickup_types, header.pickup_type_index));
        h->set(QStringLiteral("other_expense"), Value(header.other_expense));
        h->set(QStringLiteral("contact_id"), Value(contact_id));
        h->set(QStringLiteral("notification_email"), Value(header.email));
        h->set(QStringLiteral("notification_sms"), Value(header.sms));
        h->set(QStringLiteral("notification_email_expense_incuring"), Value(header.email_cost_bearer));
        h->set(QStringLiteral("document_handling"), Value(header.document_return));
        bool ok = false;
        const int bearer = header.cost_bearer.trimmed().toInt(&ok);
        // An empty, non-numeric or zero entry does not clear the column: the value already in the
        // row stays.
        if (ok && bearer != 0)
            h->set(QStringLiteral("expense_incuring_id"), Value(bearer));
        h->set(QStringLiteral("payment_type"), id_of(payment_types, header.payment_index));
        h->set(QStringLiteral("note"), Value(header.note));
        h->set(QStringLiteral("transportation_cost"), Value(header.total));
        // Only one of the two user columns is written in a save, so the creator of an order
        // survives later changes.
        h->set(header_inserted ? QStringLiteral("inserted_by") : QStringLiteral("modified_by"), Value(g.alk_kod));
        h->set(QStringLiteral("receiver"), Value(header.receiver));
        h->set(QStringLiteral("receiver_title"), Value(header.receiver_title));
        // Unlike the requested date, an invalid receipt date leaves the stored value alone instead
        // of writing null.
        if (header.receiver_date.isValid())
            h->set(QStringLiteral("receiver_date"), Value(header.receiver_date));
        h->set(QStringLiteral("bridge"), Value(header.bridge));
        h->set(QStringLiteral("fixed_price"), Value(header.fixed_price));
        // The value -1 stands for no courier and must not be written as a key; the column then
        // keeps what it had.
        if (courier_id != -1)
            h->set(QStringLiteral("courier_id"), Value(courier_id));
        h->set(QStringLiteral("other_fee"), Value(header.other_fee));
        h->set(QStringLiteral("fixed_row_price"), Value(fixed_row));
        h->set(QStringLiteral("original_tracking_number"), Value(header.original_tracking_number));
        h->set(QStringLiteral("pay_at_delivery_amount"), Value(header.pay_at_delivery));
    } catch (const std::exception &e) {
        box(icon::warning, hiba, QString::fromUtf8(e.what()));
        ca_.close_q47_pickup();
        return false;
    }
    adapters::table_adapter *a = ca_.holder(QStringLiteral("q47_pickup"));
    // The error text is fetched before the revert, so that the message can still name the cause.
    if (!a || !a->save(true, false)) {
        const QString message = a ? a->last_error() : QString();
        if (a)
            a->revert(true);
        box(icon::warning, hiba, QStringLiteral("Nem sikerült a fejléc adatok mentése!\n") + message);
        ca_.close_q47_pickup();
        return false;
    }
    ca_.close_q47_pickup();

    // The hand-over records of the stored stops, by their keys, before the rows go.
    std::map<int, std::vector<Value>> handover;
    const QString old_rows = QStringLiteral("cq47_regi");
    ca_.close_table(old_rows);
    if (!ca_.sql_query_to_cursor(QStringLiteral("SELECT q47_pickup_detail_id, receiver, receiver_title, receiver_date, "
                                                "extra_cost, extra_cost_amount, extra_cost_total "
                                                "FROM q47_pickup_detail WHERE q47_pickup_id = ?"),
                                 old_rows, {Value(key)}))
        return false;
    // The map is keyed by the old detail key in column 0. Columns 1 to 6 keep the order of the
    // SELECT, which has to match the last six columns of the INSERT below.
    if (core::Cursor *o = ca_.session().find(old_rows))
        for (int recno : o->visible_rows()) {
            std::vector<Value> v;
            for (int i = 1; i <= 6; ++i)
                v.push_back(o->value(recno, i));
            handover[int_of(o->value(recno, 0))] = std::move(v);
        }
    ca_.close_table(old_rows);
    // Stops are not updated one by one: the old rows go and the cursor's rows are inserted anew,
    // which covers added, removed and renumbered stops alike. As a result every stop gets a new
    // key at each save.
    if (!ca_.execute_sql_command(QStringLiteral("DELETE FROM q47_pickup_detail WHERE q47_pickup_id = ?"), {Value(key)})) {
        box(icon::warning, hiba, QStringLiteral("Nem sikerült az adatok mentése!\n"));
        return false;
    }

    // The user's row is remembered here and restored on both ways out of the loop below.
    const int current = t.recno();
    const std::vector<int> rows = t.visible_rows();
    auto col = [&t](int recno, const char *name) { return t.value(recno, t.column_index(QString::fromLatin1(name))); };
    for (int recno : rows) {
        const int position = int_of(col(recno, "poz"));
        const QString name = text_of(col(recno, "Nev"));
        const QString address = text_of(col(recno, "Utca"));
        const int postal_code = int_of(col(recno, "Irsz"));
        const Decimal lat = decimal_of(col(recno, "ltd"));
        const Decimal lng = decimal_of(col(recno, "lng"));
        address_book_entry(position, name, postal_code, address, lat, lng);

        // A stop whose regi_id matches no old row, such as a newly inserted one with 0, gets six
        // nulls here.
        std::vector<Value> carried(6);
        if (auto it = handover.find(int_of(col(recno, "regi_id"))); it != handover.end())
            carried = it->second;
        // The order is fixed by the column list of the INSERT: these 18 values come first, then
        // the six carried ones. A new column has to be added at the same place in the list, the
        // marks and this vector.
        std::vector<Value> params = {
            Value(key),
            Value(position),
            col(recno, "Allomas"),
            Value(safe(name.trimmed())),
            Value(safe(address)),
            Value(text_of(col(recno, "Feladat"))),
            Value(text_of(col(recno, "KoltsegkodNeve"))),
            col(recno, "Koltsegkod"),
            Value(decimal_of(col(recno, "Ar"))),
            Value(int_of(col(recno, "Tavolsag"))),
            Value(new_customer_id),
            positive_or_null(int_of(col(recno, "Atvevo"))),
            positive_or_null(int_of(col(recno, "Atado"))),
            Value(lat),
            Value(lng),
            Value(postal_code),
            Value(text_of(col(recno, "formazottcim"))),
            Value(col(recno, "fixsorar").to_bool()),
        };
        params.insert(params.end(), carried.begin(), carried.end());
        const Value id = ca_.execute_sql_command_ex(
            QStringLiteral("INSERT INTO q47_pickup_detail (q47_pickup_id, position, stop_type_id, name, address, note, "
                           "charge_code, charge_code_id, price, distance, customer_id, pickup_courier_id, "
                           "delivery_courier_id, ltd, lng, postal_code, validated_address, fixed_row_price, "
                           "receiver, receiver_title, receiver_date, extra_cost, extra_cost_amount, extra_cost_total) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            params);
        // One stop that cannot be stored ends the whole save; the rows inserted before it
        // disappear with the caller's rollback.
        if (int_of(id) <= 0) {
            box(icon::warning, hiba, QStringLiteral("A %1. sort nem sikerült tárolni!").arg(position));
            if (current >= 0)
                t.go_to(current);
            return false;
        }
        // The keys are only collected here. Writing them into the cursor before the commit would
        // leave it pointing at rows that a rollback removes.
        new_keys.emplace_back(recno, int_of(id));
    }
    if (current >= 0)
        t.go_to(current);
    return true;
}

// Runs the checks in a fixed order; the first that fails shows its box, sets the focus and returns
// before the database is written. Then the save runs as one transaction, and the form's fields are
// updated or restored according to its result.
bool megrendelesek_q47_rules::rogzites(bool quiet_ok)
{
    focus_request = focus_to::none;
    core::Cursor &t = *tmpmeg_;
    const int current = t.recno();
    // The demand comes from the orderer: if charge codes are needed, a single visible stop with a
    // blank caption stops the save.
    if (charge_code_needed)
        for (int recno : t.visible_rows())
            if (text_of(t.value(recno, t.column_index(QStringLiteral("KoltsegkodNeve")))).trimmed().isEmpty()) {
                box(icon::warning, QString(), QStringLiteral("Van olyan sor, ahol nem lett költségkód megadva!"));
                focus_request = focus_to::charge_code_column;
                return false;
            }
    if (contact_id < 1) {
        box(icon::warning, QString(), QStringLiteral("Kontakt személyt meg kell adni!"));
        focus_request = focus_to::contact;
        return false;
    }
    // A resolved number is not enough: the customer is looked up again at the moment of saving.
    if (new_customer_id <= 0 || !customer_by_id(new_customer_id)) {
        box(icon::warning, QString(), QStringLiteral("Ismeretlen ügyfélkód!"));
        focus_request = focus_to::orderer;
        return false;
    }
    // Pricing is demanded only once a courier code is entered. An order with total 0 and no
    // courier code can be stored.
    if (header.total.is_zero() && filled(header.courier_code)) {
        box(icon::warning, QString(), QStringLiteral("Az árazás még nem történt meg!"));
        focus_request = focus_to::arazas;
        return false;
    }
    // save_in_unit reads the fixed-price mark from the current row, so the user's row must be
    // current again before it starts.
    if (current >= 0)
        t.go_to(current);

    // What the save changes on the form, to give back when it fails.
    const int was_pickup_id = pickup_id, was_vissza = vissza;
    const QString was_fuvarszam = header.fuvarszam;
    const bool was_storno = buttons.storno;
    const QString was_inserted = header.inserted_by, was_modified = header.modified_by;

    bool inserted = false;
    std::vector<std::pair<int, int>> new_keys;
    ca_.begin_work();
    bool ok = save_in_unit(inserted, new_keys);
    // A failed commit counts as a failed save and takes the same way through rollback and
    // restoring.
    if (ok && !ca_.commit_work())
        ok = false;
    if (!ok) {
        ca_.rollback_work();
        ca_.close_q47_pickup();
        pickup_id = was_pickup_id;
        vissza = was_vissza;
        header.fuvarszam = was_fuvarszam;
        buttons.storno = was_storno;
        header.inserted_by = was_inserted;
        header.modified_by = was_modified;
        // This box follows the one in which save_in_unit has named the cause, if it got that far.
        box(icon::warning, hiba, QStringLiteral("A rögzítés sikertelen volt!"));
        notify();
        return false;
    }
    // From here on the form holds a stored order: the next save finds a key other than 0 and
    // updates instead of inserting.
    pickup_id = saved_key_;
    stored_key = saved_key_;
    const QString user = QString::number(services::globals().alk_kod);
    (inserted ? header.inserted_by : header.modified_by) = user;
    // The next save carries the hand-over records of the rows stored now.
    const int regi = t.column_index(QStringLiteral("regi_id"));
    const int detail = t.column_index(QStringLiteral("detail_id"));
    for (const auto &[recno, id] : new_keys) {
        // A stop stored as 812 now has regi_id 812. The next save reads the hand-over record of
        // row 812, deletes that row and inserts the stop under a new key with the record attached.
        t.set_loaded_value(recno, regi, Value(id));
        t.set_loaded_value(recno, detail, Value(id));
    }
    if (current >= 0)
        t.go_to(current);
    if (!quiet_ok)
        box(icon::information, QString(), QStringLiteral("A rögzítés OK."));
    notify();
    return true;
}

// Marks the order as cancelled and keeps its rows. With a level below 3 or without a stored key it
// returns false without a message.
bool megrendelesek_q47_rules::storno()
{
    if (services::globals().alk_jog < 3 || vissza <= 0)
        return false;
    const int i = header.pickup_type_index;
    // The type is judged by the entry selected on the form, where id 3 is a quotation.
    if (i >= 0 && i < static_cast<int>(pickup_types.size()) && pickup_types[static_cast<size_t>(i)].id == 3) {
        box(icon::warning, QString(), QStringLiteral("Árajánlatot nem stornózunk!"));
        return false;
    }
    if (!platform::current_messages().ask(QString(),
                                          QStringLiteral("Biztos, hogy törölni akarod ezt a fuvart? Ezt nem lehet visszavonni később!")))
        return false;
    // A failed update has shown the facade's box; the form closes all the same.
    ca_.execute_sql_command(QStringLiteral("UPDATE q47_pickup SET storno = ? WHERE q47_pickup_id = ?"), {Value(true), Value(vissza)});
    // The update above needs the order's key from vissza, so the closing code may overwrite it
    // only now.
    vissza = -2;
    return true;
}

// Nothing has to be undone in the database: edits stay in the cursor and the header until rogzites
// writes them.
bool megrendelesek_q47_rules::elfelejt()
{
    if (!platform::current_messages().ask(QString(), QStringLiteral("Biztos, hogy eldobod a változásokat?")))
        return false;
    vissza = -2;
    return true;
}

// Loads the source order into the form, cuts its tie to the old key, moves its dates to the next
// day and stores it as a new order.
void megrendelesek_q47_rules::bemasolas()
{
    if (!input_value)
        return;
    const QString answer =
        input_value(QStringLiteral("Adja meg a fuvarszámot"), QStringLiteral("    Rendben   "), QStringLiteral("Fuvarszám: "), QString())
            .trimmed();
    if (answer.isEmpty())
        return;
    bool ok = false;
    const int key = answer.toInt(&ok);
    // The number is checked before loading, so an unknown one leaves the order on the form
    // untouched. A text that is not a positive number counts as not found without a query.
    const Value found = ok && key > 0
                            ? ca_.execute_scalar_sql_command(QStringLiteral("SELECT COUNT(*) FROM q47_pickup WHERE q47_pickup_id = ?"),
                                                             {Value(key)})
                            : Value(0);
    if (int_of(found) <= 0) {
        box(icon::warning, QString(), QStringLiteral("Ismeretlen fuvarszám!"));
        return;
    }
    betolt(key);
    // With key 0 the save inserts a new header; with the loaded key it would overwrite the source
    // order.
    pickup_id = 0;
    header.fuvarszam = QStringLiteral("0");
    const QDateTime now = services::globals().now();
    const QDate tomorrow = now.date().addDays(1);
    header.felvetel = QDateTime(tomorrow, QTime(0, 0));
    header.befejezes = tomorrow;
    const QDateTime later = now.addSecs(24 * 3600);
    // Building the time from hour and minute drops the seconds. A copy made on Monday at 14:35:20
    // is requested for Tuesday 14:35, while felvetel is Tuesday 00:00 and befejezes Tuesday.
    header.requested = QDateTime(later.date(), QTime(later.time().hour(), later.time().minute()));
    // The index depends on the order of the list, so the entry is searched by its id 2. If the
    // list has none, the loaded type stays.
    for (size_t i = 0; i < pickup_types.size(); ++i)
        if (pickup_types[i].id == 2)
            header.pickup_type_index = static_cast<int>(i);
    core::Cursor &t = *tmpmeg_;
    // The copied stops must not refer to the source order's rows; 0 marks them as never stored.
    for (int recno : t.visible_rows())
        t.set_loaded_value(recno, t.column_index(QStringLiteral("regi_id")), Value(0));
    t.go_top();
    // Every warning and error of this save shows; only the closing OK does not.
    rogzites(true);
    // A focus requested by a failed check takes precedence, so that the user lands on the field to
    // be filled in.
    focus_request = focus_request == focus_to::none ? focus_to::requested : focus_request;
    notify();
}

// Makes room before the current stop by moving it and all later ones up by one. On a route 1, 2,
// 3, 4 with 3 current, 3 and 4 become 4 and 5 and the new stop gets 3.
bool megrendelesek_q47_rules::beszuras()
{
    core::Cursor &t = *tmpmeg_;
    if (t.recno() < 0 || t.eof())
        return false;
    // Read before the loop, which changes the current row. Position 1 is refused, so nothing can
    // be put in front of the first stop.
    const int position = int_of(t.get(QStringLiteral("poz")));
    if (position <= 1)
        return false;
    const int poz = t.column_index(QStringLiteral("poz"));
    for (int recno : t.visible_rows()) {
        const int p = int_of(t.value(recno, poz));
        if (p >= position) {
            t.go_to(recno);
            t.set(poz, Value(p + 1));
        }
    }
    // The new row is appended to the cursor rather than placed between its neighbours; its place
    // on the route comes from poz alone. Code that needs route order therefore has to sort by poz.
    t.append_blank();
    for (const char *zero : {"Ar", "Atvevo", "Atado", "Tavolsag", "ltd", "lng", "detail_id", "regi_id", "Partner", "Irsz"})
        t.set(QString::fromLatin1(zero), Value(0));
    t.set(QStringLiteral("modositva"), Value(false));
    t.set(QStringLiteral("fixsorar"), Value(false));
    t.set(QStringLiteral("Allomas"), Value(2));
    t.set(poz, Value(position));
    focus_request = focus_to::partner_cell;
    notify();
    return true;
}

// Removes the current stop, closes the gap in the numbering and moves to the stop that took its
// place. The first stop cannot be deleted.
bool megrendelesek_q47_rules::delete_record()
{
    core::Cursor &t = *tmpmeg_;
    if (t.recno() < 0 || t.eof())
        return false;
    const int position = int_of(t.get(QStringLiteral("poz")));
    if (position <= 1)
        return false;
    t.delete_current();
    const int poz = t.column_index(QStringLiteral("poz"));
    std::vector<int> rows = t.visible_rows();
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return int_of(t.value(a, poz)) < int_of(t.value(b, poz)); });
    int n = 0;
    int next = -1;
    // Positions are given again from 1 in route order, and only rows whose number differs are
    // written. After deleting 2 from 1, 2, 3, 4 the old 3 and 4 become 2 and 3, and the row now at
    // 2 is selected.
    for (int recno : rows) {
        ++n;
        if (int_of(t.value(recno, poz)) != n) {
            t.go_to(recno);
            t.set(poz, Value(n));
        }
        if (n == position)
            next = recno;
    }
    // When the last stop was deleted, no row has its old position, so the new last one is
    // selected.
    if (next < 0 && !rows.empty())
        next = rows.back();
    if (next >= 0)
        t.go_to(next);
    focus_request = focus_to::partner_cell;
    notify();
    return true;
}

void megrendelesek_q47_rules::koltsegkod_all()
{
    core::Cursor &t = *tmpmeg_;
    if (t.recno() < 0 || t.eof())
        return;
    const int current = t.recno();
    // Key and caption are copied before the loop, which moves away from the source row. An empty
    // charge code is spread as well and so clears the other stops.
    const Value key = t.get(QStringLiteral("Koltsegkod"));
    const Value text = t.get(QStringLiteral("KoltsegkodNeve"));
    for (int recno : t.visible_rows()) {
        t.go_to(recno);
        t.set(QStringLiteral("Koltsegkod"), key);
        t.set(QStringLiteral("KoltsegkodNeve"), text);
    }
    t.go_to(current);
    focus_request = focus_to::feladat_column;
    notify();
}

// Makes the current stop's partner the orderer through orderer_changed, the handler for a changed
// number, so the dependent fields follow. A stop without a partner number changes nothing.
void megrendelesek_q47_rules::ez_legyen_a_megrendelo()
{
    core::Cursor &t = *tmpmeg_;
    if (t.recno() < 0 || t.eof())
        return;
    const int partner = int_of(t.get(QStringLiteral("Partner")));
    if (partner <= 0)
        return;
    const int current = t.recno();
    header.orderer_number = QString::number(partner);
    orderer_changed(header.orderer_number);
    t.go_to(current);
    focus_request = focus_to::grid;
    notify();
}

void megrendelesek_q47_rules::megrendelot_letrehoz()
{
    if (!create_customer)
        return;
    // A result of 0 or less means that no customer was created; the present orderer then stays.
    const int key = create_customer();
    if (key <= 0)
        return;
    header.orderer_number = QString::number(key);
    orderer_changed(header.orderer_number);
    focus_request = focus_to::contact;
    notify();
}

void megrendelesek_q47_rules::terkep()
{
    core::Cursor &t = *tmpmeg_;
    if (!terkep_hook || t.recno() < 0 || t.eof())
        return;
    const int current = t.recno();
    const int postal_code = int_of(t.get(QStringLiteral("Irsz")));
    // A postal code of 0 is left out, so that the map is not asked for an address starting with 0.
    const QString address = (postal_code > 0 ? QString::number(postal_code) + u' ' : QString()) +
                            text_of(t.get(QStringLiteral("Utca"))).trimmed();
    const QString back = terkep_hook(address);
    // The answer is cut at its first comma: "47.5,19.05" gives 47.5 and 19.05. With decimal commas
    // the second part still contains a comma, and coordinate() refuses it.
    const qsizetype comma = back.indexOf(u',');
    if (back.isEmpty() || comma < 0)
        return;
    // Only coordinates that a stop can hold are taken; anything else is left as a text without a comma.
    const auto lat = coordinate(back.left(comma), 90);
    const auto lng = coordinate(back.mid(comma + 1), 180);
    // Both values are taken or neither, so a stop never gets a new latitude beside its old
    // longitude from one answer.
    if (!lat || !lng)
        return;
    t.go_to(current);
    t.set(QStringLiteral("ltd"), Value(*lat));
    t.set(QStringLiteral("lng"), Value(*lng));
    // The coordinates just chosen belong to the address as it stands, so the mark that typing in
    // the street sets is taken back.
    t.set(QStringLiteral("modositva"), Value(false));
    notify();
}

// Joins the stops in route order, each as "%7C", the percent code of the vertical bar, then postal
// code, space, street and comma.
QString megrendelesek_q47_rules::route_markers() const
{
    const core::Cursor &t = *tmpmeg_;
    QString markers;
    std::vector<int> rows = t.visible_rows();
    const int poz = t.column_index(QStringLiteral("poz"));
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return int_of(t.value(a, poz)) < int_of(t.value(b, poz)); });
    for (int recno : rows)
        markers += QStringLiteral("%7C") + QString::number(int_of(t.value(recno, t.column_index(QStringLiteral("Irsz"))))) +
                   u' ' + text_of(t.value(recno, t.column_index(QStringLiteral("Utca")))).trimmed() + u',';
    // The comma only separates entries, so the one after the last stop is removed; for an empty
    // route there is none.
    if (markers.endsWith(u','))
        markers.chop(1);
    return services::cutils::ToASCII(markers);
}

// Works as a switch: one call fetches the image and returns its file, the next hides it and
// returns an empty text.
QString megrendelesek_q47_rules::teljes_terkep()
{
    if (tmpmeg_->count() == 0)
        return {};
    if (route_image_shown) {
        route_image_shown = false;
        return {};
    }
    if (!fetch_route_map(geocoder ? *geocoder : services::ogeocode(), route_markers(), 512, 512))
        return {};
    // Set only after the fetch has succeeded, so after a failure the next call tries again instead
    // of hiding an image that was not shown.
    route_image_shown = true;
    return route_map_file();
}

} // namespace instant
