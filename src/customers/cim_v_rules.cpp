#include "customers/cim_v_rules.h"

#include "services/catables.h"

namespace customers {

using core::Value;

namespace {

const QString top_rows = QStringLiteral("TOP %1").arg(cim_v_rules::row_limit);

} // namespace

cim_v_rules::cim_v_rules(services::catables &ca, address_book book, std::optional<int> customer_id)
    : ca_(ca), book_(book), customer_id_(customer_id)
{
}

core::Cursor *cim_v_rules::list() const
{
    return ca_.session().find(names_of(book_).alias);
}

int cim_v_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

int cim_v_rules::key_of(int recno) const
{
    const core::Cursor *c = list();
    if (!c || recno < 0 || recno >= c->physical_count())
        return -1;
    return static_cast<int>(c->value(recno, c->column_index(names_of(book_).key)).to_int(-1));
}

db::filter cim_v_rules::owner() const
{
    db::filter f;
    if (customer_id_)
        f.and_where("customer_id = ?", {Value(*customer_id_)});
    // A consignee without a name (the invoice run's waybill record before its
    // address is set) is no address to send to: Enter on it would put a blank
    // consignee on a waybill.
    if (book_ == address_book::consignee)
        f.and_where("name is not null and trim(name) <> ''");
    return f;
}

void cim_v_rules::load(db::filter where)
{
    close_book(ca_, book_);
    open_book(ca_, book_, std::move(where), top_rows);
    // The facade leaves the name order in force; the first row is the current one.
    if (core::Cursor *c = list()) {
        c->set_order(QStringLiteral("name"));
        c->go_top();
    }
}

bool cim_v_rules::init()
{
    db::filter f = owner();
    f.append("order by last_activity_date desc nulls last");
    load(std::move(f));
    shown_ = count() > 0;
    vissza_ = -1;
    return shown_;
}

void cim_v_rules::search(const QString &nev, const QString &utca, const QString &telepules)
{
    db::filter f = owner();
    // Names are compared without regard to case, as the server's collation does.
    if (const QString t = nev.trimmed(); !t.isEmpty())
        f.and_where("upper(name) like ? escape '\\'", {Value(db::like_begins(t.toUpper()))});
    if (const QString t = utca.trimmed(); !t.isEmpty())
        f.and_where("upper(street) like ? escape '\\'", {Value(db::like_begins(t.toUpper()))});
    if (const QString t = telepules.trimmed(); !t.isEmpty())
        f.and_where("upper(city) like ? escape '\\'", {Value(db::like_begins(t.toUpper()))});
    load(std::move(f));
}

void cim_v_rules::choose(int key)
{
    vissza_ = key;
    close_book(ca_, book_);
}

} // namespace customers
