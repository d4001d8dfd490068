/*
 * Decides from the caller's argument whether a waybill number is asked for first, then opens the
 * register with the resulting text and keeps it running until it is closed.
 */
#include "waybills/nyilvantartas.h"

#include "ui/base_form.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "waybills/nyilvantartas_sql.h"

namespace waybills {

using core::Value;

std::optional<QString> nyilvantartas_argument(const Value &arg, const std::function<Value()> &ask)
{
    // The argument's value is not read, just its kind: 5 and 12.5 both lead to the question.
    const bool number = arg.type() == Value::kind::integer || arg.type() == Value::kind::decimal;
    if (!number)
        return QString();
    const Value answer = ask ? ask() : Value();
    const QString typed = answer.is_null() ? QString() : answer.to_text();
    // Spaces alone count as no answer, yet an accepted number keeps the spaces around it.
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    return typed;
}

Value ask_waybill_number(QWidget *parent)
{
    ui::InputForm d(Value(QStringLiteral("Adja meg a keresett fuvarlevélszámot")), Value(QStringLiteral("    Rendben   ")),
                    Value(QStringLiteral("Fuvarlevélszám: ")), Value(QString()), parent);
    // Searched against the shipments' numbers, as the register's own number box.
    ui::limit_to_column(d.box(), "pickup", "tracking_number");
    d.exec();
    return d.retval();
}

void nyilvantartas(services::catables &ca, QWidget *parent, const Value &arg)
{
    // Checked first, so a refused user is not asked for a number.
    if (!ui::alap::access_allowed(1))
        return;
    const std::optional<QString> number = nyilvantartas_argument(arg, [parent] { return ask_waybill_number(parent); });
    if (!number)
        return;
    nyilvantartas_sql form(ca, parent);
    form.open(Value(*number));
    form.run();
}

} // namespace waybills
