/*
 * Builds the list of unpaid invoices and registers it as a procedure that only reads. The database
 * filters, sorts and computes the outstanding sum; the loop then adds the days overdue to each row
 * and converts the money columns to decimals. The result gets its own column list, so the order of
 * the SELECT, that list and the row indexes in the loop must be changed together.
 */
#include "server/procedures/register.h"

#include "db/error.h"
#include "db/procedures.h"

#include <QDate>
#include <algorithm>

namespace server {
namespace {

using core::Value;
namespace type = core::type;

// The receivables list: every issued invoice that is neither reversed nor a
// storno document and still has money outstanding, by customer name and
// deadline; optionally for one customer. One statement, so one consistent read.
db::proc_result invoice_aging_report(db::Connection &c, std::vector<db::proc_param> &p)
{
    // A null paid_sum has to count as 0, because total minus null is null and the unpaid invoice
    // would drop out of the list. A part payment stays in: 10000 with 2500 paid leaves 7500
    // outstanding.
    QString sql = QStringLiteral(
        "SELECT customer_id, customer_name, invoice_header_id, creation_date, payment_deadline, total, "
        "COALESCE(paid_sum, 0) AS paid_sum, total - COALESCE(paid_sum, 0) AS outstanding "
        "FROM invoice_header WHERE COALESCE(storno, 0) = 0 AND prev_invoice_header_id IS NULL "
        "AND COALESCE(paid_off, 0) = 0 AND total - COALESCE(paid_sum, 0) > 0");
    std::vector<Value> bound;
    // No argument or a null one lists all customers.
    if (!p.empty() && !p[0].value.is_null()) {
        bool ok = false;
        // The code may come as a number or as text: " 42 " is read as 42, while "abc" ends in the
        // error below.
        const int customer = p[0].value.to_text().trimmed().toInt(&ok);
        if (!ok)
            throw db::error(db::error::kind::general, QStringLiteral("Az invoice_aging_report paramétere ügyfélkód kell legyen."));
        sql += QStringLiteral(" AND customer_id = ?");
        bound.emplace_back(customer);
    }
    // The invoice key settles ties, so invoices with the same name and deadline keep a stable
    // order.
    sql += QStringLiteral(" ORDER BY customer_name, payment_deadline, invoice_header_id");
    db::result_set r = c.query(sql, bound);
    db::proc_result out;
    out.rows.columns = {{QStringLiteral("customer_id"), type::I},          {QStringLiteral("customer_name"), type::V(250)},
                        {QStringLiteral("invoice_header_id"), type::I},    {QStringLiteral("creation_date"), type::T},
                        {QStringLiteral("payment_deadline"), type::T},     {QStringLiteral("total"), type::N(10, 0)},
                        {QStringLiteral("paid_sum"), type::N(10, 2)},      {QStringLiteral("outstanding"), type::N(12, 2)},
                        {QStringLiteral("days_overdue"), type::I}};
    // Read once, so that all rows are measured against the same day even if midnight passes during
    // the loop.
    const QDate today = QDate::currentDate();
    for (auto &row : r.rows) {
        // This reference points into the row and may dangle once emplace_back() below grows it, so
        // the date is copied into due first.
        const Value &deadline = row[4];
        QDate due;
        if (deadline.type() == Value::kind::datetime)
            due = deadline.as_datetime().date();
        else if (deadline.type() == Value::kind::date)
            due = deadline.as_date();
        // The ninth cell, days_overdue, starts as null and stays null when the invoice has no
        // usable deadline.
        row.emplace_back();
        // A deadline ten days ago gives 10; one still ahead gives a negative difference, which is
        // raised to 0.
        if (due.isValid())
            row.back() = Value(std::max<qint64>(0, due.daysTo(today)));
        // Cells 5, 6 and 7 are total, paid_sum and outstanding, declared above as decimal columns.
        for (int i : {5, 6, 7})
            row[static_cast<size_t>(i)] = Value(row[static_cast<size_t>(i)].to_decimal());
        out.rows.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace

void register_receivables_procedure()
{
    db::register_procedure(QStringLiteral("invoice_aging_report"), invoice_aging_report, db::procedure_access::reads);
}

} // namespace server
