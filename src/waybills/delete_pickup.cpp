/*
 * Marks a shipment as deleted while its row stays in the table. delete_pickup flags the current
 * row of cPickup and saves it; delete_pickup_program provides that row. If cPickup is already
 * open, the program uses it and leaves it open. Otherwise it asks for a number, looks it up, loads
 * the shipment, and closes the cursor when done.
 */
#include "waybills/delete_pickup.h"

#include "adapters/table_adapter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"

namespace waybills {

using core::Value;

bool delete_pickup(services::catables &ca)
{
    core::Cursor *c = ca.session().find(QStringLiteral("cPickup"));
    adapters::table_adapter *a = ca.popickup();
    if (!c || !a || c->eof() || c->bof())
        return false;
    c->set(QStringLiteral("deleted_record"), Value(true));
    c->set(QStringLiteral("deleted_by"), Value(services::globals().alk_kod));
    if (a->save(true, false))
        return true;
    // Read before the revert, so that the revert cannot affect the text shown to the user.
    const QString message = a->last_error();
    a->revert(true);
    platform::current_messages().warning(QStringLiteral("HIBA"),
                                         QStringLiteral("A fuvarlevél nem törölhető. A hibaüzenet: \n") + message);
    return false;
}

void delete_pickup_program(services::catables &ca, QWidget *parent, const std::function<Value()> &ask)
{
    if (ca.pickup_opened()) {
        delete_pickup(ca);
        return;
    }
    const Value answer = ask ? ask() : [parent] {
        ui::InputForm d(Value(QStringLiteral("Fuvarlevél törlése")), Value(QStringLiteral("    Rendben   ")),
                        Value(QStringLiteral("Fuvarlevélszám: ")), Value(QString()), parent);
        // An identifier as the look-up takes it (up to 32 characters): a longer
        // number is refused by the look-up, never cut into another one.
        d.box()->setMaxLength(32);
        d.box()->setValidator(new ui::nul_free_validator(nullptr, d.box()));
        d.exec();
        return d.retval();
    }();
    // A null answer and a blank one both end the program without a message.
    const QString number = answer.is_null() ? QString() : answer.to_text().trimmed();
    if (number.isEmpty())
        return;
    const int id = ca.waybill_exists(Value(number));
    // Negative means that the look-up itself failed, which says nothing about the number, so the
    // "does not exist" warning is kept for 0.
    if (id < 0)
        return;
    auto unknown = [] {
        platform::current_messages().warning(QString(), QStringLiteral("A fuvarlevélszám nem létezik!"));
    };
    if (id == 0) {
        unknown();
        return;
    }
    ca.open_pickup(db::filter("where tracking_number = ?", {Value(number)}));
    core::Cursor *c = ca.session().find(QStringLiteral("cPickup"));
    if (c && c->count() > 0) {
        c->go_top();
        delete_pickup(ca);
    } else {
        // A package identifier names the shipment on the server but no row of its own.
        unknown();
    }
    ca.close_pickup();
}

} // namespace waybills
