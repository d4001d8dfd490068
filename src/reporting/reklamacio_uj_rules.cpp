/*
 * Carries a new claim from the choice of a customer to its stored rows. The choosing methods fill
 * customer_, input_ and handler_moment_, which save() then checks and writes. save() runs the
 * checks on the page's own values first and asks the database about the reference after them, so
 * the transaction opens only for input that has passed. The claim and its detail row share that
 * one transaction, and the page is emptied only after the commit has succeeded.
 */
#include "reporting/reklamacio_uj_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "services/utils.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTime>

namespace reporting {

namespace {

using icon = platform::messages::icon;

QString trimmed_text(const core::Cursor &c, const char *column)
{
    return c.get(QString::fromLatin1(column)).to_text().trimmed();
}

} // namespace

reklamacio_uj_rules::reklamacio_uj_rules(reklamacio_rules &window) : window_(window), ca_(window.ca()) {}

// The chosen type goes back to null while reference_label_ still shows the last type's text, so
// the next save() is refused until a type is chosen again.
void reklamacio_uj_rules::clear()
{
    customerstored_ = false;
    customerid_ = 0;
    customer_ = {};
    input_ = {};
    handler_moment_ = {};
}

bool reklamacio_uj_rules::pick_customer()
{
    // A chooser that was never set counts as a cancel, because calling an empty std::function
    // would throw.
    if (!choose_customer)
        return false;
    const int id = choose_customer();
    if (id == -1)
        return false;
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(id)}));
    core::Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    // Nothing of the page has been changed up to here, so a customer that cannot be read leaves
    // the earlier choice, customerstored_ and the typed inputs as they were.
    if (!c || c->eof()) {
        ca_.close_customer();
        return false;
    }
    customer_.name = trimmed_text(*c, "name");
    // The outer trim removes the joining space when the postal code or the city is empty.
    customer_.address = (c->get(QStringLiteral("postal_code")).to_text() + u' ' + c->get(QStringLiteral("city")).to_text()).trimmed();
    customer_.street = trimmed_text(*c, "street");
    customer_.phone = trimmed_text(*c, "phone");
    customer_.fax = trimmed_text(*c, "fax");
    customer_.email = trimmed_text(*c, "email");
    customer_.mobile = trimmed_text(*c, "mobile_phone");
    // The contact goes into the inputs rather than the customer box, because it is only a proposal
    // that the user may overwrite before save().
    input_.contact_name = trimmed_text(*c, "contact");
    customerstored_ = true;
    customerid_ = id;
    // The stamp is set in the cursor's row and then sent with table_update(), so the cursor may be
    // closed only after both.
    c->set(QStringLiteral("last_activity_date"), Value(services::globals().now()));
    ca_.table_update(QStringLiteral("cCustomer"));
    ca_.close_customer();
    return true;
}

// The id is taken over even when the type list is not open or has no such row; only the label then
// keeps its earlier text. A description "Fuvarlevél" gives the label "Fuvarlevélszám:", which
// save() also uses in its messages.
void reklamacio_uj_rules::choose_type(const Value &claim_type_id)
{
    input_.type_id = claim_type_id;
    const core::Cursor *types = window_.local(QStringLiteral("claim_type"));
    if (!types)
        return;
    const int id_col = types->column_index(QStringLiteral("claim_type_id"));
    const int text_col = types->column_index(QStringLiteral("description"));
    for (int recno : types->visible_rows())
        if (types->value(recno, id_col) == claim_type_id) {
            reference_label_ = types->value(recno, text_col).to_text().trimmed() + QStringLiteral("szám:");
            return;
        }
}

void reklamacio_uj_rules::choose_handler(const Value &user_id)
{
    input_.handler_id = user_id;
    QDateTime now = services::globals().now();
    // Seconds are dropped: 10:42:37 becomes 10:42:00, and save() stores this same value.
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    // Taking the handler back also clears the stamp, so the two stay paired.
    handler_moment_ = user_id.is_null() ? QDateTime() : now;
}

QString reklamacio_uj_rules::handler_stamp_text() const
{
    return handler_moment_.isValid() ? moment_text(Value(handler_moment_)) : QString();
}

// The text is cut at the line breaks before SafeString sees it and joined again afterwards, so the
// breaks do not depend on what SafeString does with them. "a\nb" makes two calls and comes back as
// two lines.
QString reklamacio_uj_rules::stored_text(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        lines << services::cutils::SafeString(Value(line)).to_text();
    return lines.join(u'\n');
}

reklamacio_uj_rules::outcome reklamacio_uj_rules::refused(const QString &message, control focus) const
{
    platform::current_messages().box(icon::warning, QString(), message);
    return {false, focus};
}

// Type 1 is looked up among the pickups and leaves both output parameters untouched; other types
// take the invoice branch, which sets number only for a whole number.
bool reklamacio_uj_rules::reference_exists(int type, const QString &reference, bool *is_number, qint64 *number) const
{
    if (type == 1) {
        const Value n = ca_.execute_scalar_sql_command(QStringLiteral("SELECT count(*) FROM pickup WHERE tracking_number = ?"),
                                                       {Value(reference)});
        return n.to_int() > 0;
    }
    // An invoice number is a whole number; any other text matches no invoice.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,18}$"));
    *is_number = whole.match(reference).hasMatch();
    // At most 18 digits pass the pattern and the largest qint64 has 19, so the conversion below
    // cannot overflow. "007" is looked up as 7.
    if (!*is_number)
        return false;
    *number = reference.toLongLong();
    const Value n = ca_.execute_scalar_sql_command(
        QStringLiteral("SELECT count(*) FROM invoice_header WHERE invoice_header_id = ?"), {Value(*number)});
    return n.to_int() > 0;
}

reklamacio_uj_rules::outcome reklamacio_uj_rules::save()
{
    // The inputs are trimmed in place, so after a refusal the page holds the trimmed texts. The
    // description is left alone here and is trimmed only for its emptiness test.
    input &in = input_;
    in.contact_name = in.contact_name.trimmed();
    in.contact_phone = in.contact_phone.trimmed();
    in.contact_email = in.contact_email.trimmed();
    in.reference = in.reference.trimmed();
    in.attached = in.attached.trimmed();

    if (!customerstored_)
        return refused(QStringLiteral("Válaszd ki az ügyfelet mentés előtt!"), control::customer_button);
    if (in.contact_name.isEmpty())
        return refused(QStringLiteral("A kapcsolattartó neve nem lehet üres!"), control::contact_name);
    if (in.description.trimmed().isEmpty())
        return refused(QStringLiteral("A reklamáció szövege nem lehet üres!"), control::description);
    if (in.reference.isEmpty())
        return refused(QStringLiteral("A ") + reference_label_ + QStringLiteral(" nem lehet üres!"), control::reference);
    if (in.type_id.is_null())
        return refused(QStringLiteral("A reklamáció típusát meg kell adni!"), control::type);

    // What the server would refuse (or cut at a NUL) is told here, at its box.
    const struct {
        const char *caption;
        const QString &text;
        const char *table, *column;
        control focus;
    } typed[] = {
        {"Kapcsolattartó neve:", in.contact_name, "claim", "contact_name", control::contact_name},
        {"Telefonszáma:", in.contact_phone, "claim", "contact_phone", control::contact_phone},
        {"E-mail címe:", in.contact_email, "claim", "contact_email", control::contact_email},
        {"Leírás:", in.description, "claim", "problem_statement", control::description},
        {"Csatolt fájl:", in.attached, "claim_detail", "scanned_document", control::attached},
    };
    for (const auto &t : typed)
        if (const QString why = services::text_refusal(QString::fromUtf8(t.caption), t.text, QString::fromLatin1(t.table),
                                                       QString::fromLatin1(t.column));
            !why.isEmpty())
            return refused(why, t.focus);
    // The reference is missing from the table above because its target column depends on the type;
    // only the NUL is looked for here.
    if (in.reference.contains(QChar(0)))
        return refused(services::text_refusal(reference_label_, in.reference, {}, {}), control::reference);

    // The same number selects the lookup here and the column filled in the detail insert: 1 the
    // tracking number, 2 the invoice id that reference_exists() put into invoice.
    const int type = static_cast<int>(in.type_id.to_int());
    bool is_number = false;
    qint64 invoice = 0;
    if (type == 1 && !reference_exists(1, in.reference, &is_number, &invoice))
        return refused(QStringLiteral("A megadott fuvarlevélszám nem található!"), control::reference);
    if (type == 2 && !reference_exists(2, in.reference, &is_number, &invoice))
        return refused(QStringLiteral("A megadott számlaszám nem található!"), control::reference);

    // Read before the list is loaded again, so that the same claim can be made current afterwards.
    const Value remembered = window_.current_claim_id();
    // The id and the moment are stored together or both left null; an id put directly into
    // values() without choose_handler() has no moment and is not stored.
    const bool with_handler = !in.handler_id.is_null() && handler_moment_.isValid();
    // The claim and its detail row are stored together or not at all; the input stays on a failure.
    ca_.begin_work();
    const Value claim_id = ca_.execute_sql_command_ex(
        QStringLiteral("INSERT INTO claim (online, customer_id, claim_code_id, created_by, assigned_to, contact_name, "
                       "contact_phone, contact_email, problem_statement, assigned) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {Value(false), Value(customerid_), in.code_id, Value(services::globals().alk_kod),
         with_handler ? in.handler_id : Value(), Value(in.contact_name), Value(in.contact_phone), Value(in.contact_email),
         Value(stored_text(in.description)), with_handler ? Value(handler_moment_) : Value()});
    // A null id means that the insert failed. No control is named, since no single box is the
    // cause.
    if (claim_id.is_null()) {
        ca_.rollback_work();
        return {false, control::none};
    }
    const Value detail_id = ca_.execute_sql_command_ex(
        QStringLiteral("INSERT INTO claim_detail (claim_id, claim_type_id, created_by, tracking_number, invoice_header_id, "
                       "scanned_document) VALUES (?, ?, ?, ?, ?, ?)"),
        {claim_id, in.type_id, Value(services::globals().alk_kod), type == 1 ? Value(in.reference) : Value(),
         type == 2 ? Value(invoice) : Value(), Value(in.attached)});
    // The rollback takes the claim row inserted above with it.
    if (detail_id.is_null()) {
        ca_.rollback_work();
        return {false, control::none};
    }
    if (!ca_.commit_work())
        return {false, control::none};

    // The order matters: the list must be loaded before the remembered claim can be found in it,
    // and that claim must be current before it is shown.
    window_.load_claims();
    window_.make_current(remembered);
    window_.show_current();
    clear();
    platform::current_messages().box(icon::information, QString(), QStringLiteral("A mentés sikeresen megtörtént."));
    return {true, control::none};
}

} // namespace reporting
