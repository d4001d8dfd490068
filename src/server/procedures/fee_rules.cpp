#include "server/procedures/fee_rules.h"

#include "server/objects/tariff_version.h"

#include <QStringList>
#include <memory>
#include <unordered_map>

namespace server {
namespace {

// A rule that cannot price: the error code travels up to the procedure's result.
struct refusal {
    int code;
};

[[noreturn]] void refuse_with(int code)
{
    throw refusal{code};
}

Decimal code_of(int code)
{
    return Decimal(static_cast<std::int64_t>(code) * 100, 2);
}

bool is_set(const Value &v)
{
    return !v.is_null() && v.to_int() != 0;
}

// Bands carry one decimal and each starts 0.1 above the one before: a measure is
// rounded up to that precision so that it never falls between two bands.
Decimal rounded_up_to_tenth(const Decimal &x)
{
    Decimal r = x.rounded(1);
    if (r < x)
        r += Decimal(1, 1);
    return r;
}

// The whole steps that cover `over`; a part of a step counts as a step.
Decimal steps_covering(const Decimal &over, const Decimal &step)
{
    std::int64_t n = over.divided(step, 0).mantissa();
    while (Decimal::from_int(n) * step < over)
        ++n;
    while (n > 1 && Decimal::from_int(n - 1) * step >= over)
        --n;
    return Decimal::from_int(n);
}

// The tariff rows that the fee rules have read on one connection, while the
// tariff version (server/objects/tariff_version.h) stays: pricing a run of
// consignments then costs one statement each (the version and the payer's
// set) instead of half a dozen. PostgreSQL signals every change of the rows
// or of a customer's set to the listening connections, so that while none has
// come the kept rows and sets stand without that statement. A computation that
// takes part in a write transaction reads past all of it, since what it sees
// may be rows of its own that are not committed yet.
const char tariff_cache_key = 0;

struct tariff_rows_cache {
    std::int64_t version = -1;
    std::optional<std::uint64_t> mark;   // the connection's notice mark when the version was read
    std::unordered_map<QString, std::vector<std::vector<Value>>> rows;
    // payer: customer_id, tariff_id, tariff_type_id; empty when there is no such customer
    std::unordered_map<std::int64_t, std::vector<Value>> customers;
};

class tariff_reader {
public:
    explicit tariff_reader(db::Connection &c) : c_(c) {}

    // Whether the kept rows and sets stand as they are: no change has been
    // signalled since the version was read. Asked before any statement.
    bool trusted()
    {
        if (c_.in_write_transaction())
            return false;
        mark_ = c_.notice_mark(QString::fromLatin1(fee_tariff_channel));
        tariff_rows_cache *kept = existing();
        if (!mark_ || !kept || kept->mark != mark_ || kept->version < 0)
            return false;
        cache_ = kept;
        return true;
    }

    // The version this computation read; none when the server has no version
    // row (the rows are then read every time).
    void begin(const Value &version)
    {
        if (version.is_null() || c_.in_write_transaction())
            return;
        std::shared_ptr<void> &slot = c_.kept(&tariff_cache_key);
        if (!slot)
            slot = std::make_shared<tariff_rows_cache>();
        cache_ = static_cast<tariff_rows_cache *>(slot.get());
        if (cache_->version != version.to_int() || cache_->rows.size() > 20000)
            cache_->rows.clear();
        cache_->customers.clear();
        cache_->version = version.to_int();
        cache_->mark = mark_;
    }

    const std::vector<Value> *kept_customer(std::int64_t payer) const
    {
        if (!cache_)
            return nullptr;
        auto it = cache_->customers.find(payer);
        return it == cache_->customers.end() ? nullptr : &it->second;
    }
    void keep_customer(std::int64_t payer, std::vector<Value> row)
    {
        if (cache_ && cache_->customers.size() < 20000)
            cache_->customers[payer] = std::move(row);
    }

    const std::vector<std::vector<Value>> &rows(const QString &sql, const std::vector<Value> &params)
    {
        if (!cache_) {
            uncached_ = std::move(c_.query(sql, params).rows);
            return uncached_;
        }
        QString key = sql;
        for (const Value &v : params) {
            key += QChar(0x1f);
            key += QChar(u'0' + static_cast<int>(v.type()));
            key += v.to_text();
        }
        auto it = cache_->rows.find(key);
        if (it == cache_->rows.end())
            it = cache_->rows.emplace(std::move(key), std::move(c_.query(sql, params).rows)).first;
        return it->second;
    }

private:
    tariff_rows_cache *existing() const { return static_cast<tariff_rows_cache *>(c_.kept(&tariff_cache_key).get()); }

    db::Connection &c_;
    tariff_rows_cache *cache_ = nullptr;
    std::optional<std::uint64_t> mark_;
    std::vector<std::vector<Value>> uncached_;
};

// Which rows of a tariff table a consignment reads: an own set's rows, or, for a
// table where the own set has none, the normal base set's; else one base set.
// Plain statements on the (customer_id, tariff_id) index: they are quick to
// prepare, which is most of a fee's cost.
struct tariff_set {
    std::optional<std::int64_t> own;
    int base = 1;

    // The set's rows of `table` that also meet `condition` (with `params`), in
    // `order`; good until the next read.
    const std::vector<std::vector<Value>> &rows(tariff_reader &c, const char *table, const QString &columns,
                                                const QString &condition, const std::vector<Value> &params,
                                                const QString &order) const
    {
        static const std::vector<std::vector<Value>> none;
        const QString tail = (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition)
            + QStringLiteral(" ORDER BY ") + order;
        const QString name = QString::fromLatin1(table);
        int base_set = base;
        if (own) {
            std::vector<Value> p = {Value(*own)};
            p.insert(p.end(), params.begin(), params.end());
            const auto &r = c.rows(QStringLiteral("SELECT %1 FROM %2 WHERE customer_id = ?").arg(columns, name) + tail, p);
            if (!r.empty())
                return r;
            if (!condition.isEmpty()
                && !c.rows(QStringLiteral("SELECT 1 FROM %1 WHERE customer_id = ? LIMIT 1").arg(name), {Value(*own)}).empty())
                return none;
            base_set = 1;
        }
        std::vector<Value> p = {Value(base_set)};
        p.insert(p.end(), params.begin(), params.end());
        return c.rows(QStringLiteral("SELECT %1 FROM %2 WHERE customer_id IS NULL AND tariff_id = ?").arg(columns, name) + tail, p);
    }
};

// The error codes of one band family, in the order of docs/fees.md.
struct band_codes {
    int no_band, unheld, no_price, no_step_row, no_step, no_step_price;
};
constexpr band_codes freight_codes{-20, -21, -22, -23, -24, -25};
constexpr band_codes pay_at_delivery_codes{-50, -51, -52, -53, -54, -55};
constexpr band_codes insurance_plus_codes{-60, -61, -62, -63, -64, -65};
constexpr band_codes rshipment_codes{-70, -71, -72, -73, -74, -75};

struct band {
    Decimal min, max;
    Value price;
};

// Bands ordered by their upper bound, so that a bound two bands share goes to the
// band that closes at it and the last band is the top band.
std::vector<band> bands_of(const std::vector<std::vector<Value>> &rows)
{
    std::vector<band> out;
    for (const auto &row : rows)
        if (!row[0].is_null() && !row[1].is_null())  // a row without both bounds is no band
            out.push_back({row[0].to_decimal(), row[1].to_decimal(), row[2]});
    return out;
}

struct step_row {
    Value step, price;
};

// The price of a measure by its bands: the band that holds it, or above the top
// band the top band's price and each further step at the step row's price.
Decimal banded_price(const std::vector<band> &bands, const Decimal &measure, const band_codes &codes,
                     const std::function<std::optional<step_row>()> &step_of)
{
    if (bands.empty())
        refuse_with(codes.no_band);
    const Decimal m = rounded_up_to_tenth(measure);
    for (const band &b : bands) {
        if (b.min <= m && m <= b.max) {
            if (b.price.is_null())
                refuse_with(codes.no_price);
            return b.price.to_decimal();
        }
    }
    const band &top = bands.back();
    if (m <= top.max)
        refuse_with(codes.unheld);
    if (top.price.is_null())
        refuse_with(codes.no_price);
    const std::optional<step_row> s = step_of();
    if (!s)
        refuse_with(codes.no_step_row);
    if (s->step.is_null() || s->step.to_decimal() <= Decimal())
        refuse_with(codes.no_step);
    if (s->price.is_null())
        refuse_with(codes.no_step_price);
    return top.price.to_decimal() + steps_covering(m - top.max, s->step.to_decimal()) * s->price.to_decimal();
}

int postal_code(const Value &v)
{
    const std::int64_t n = v.is_null() ? 0 : v.to_int();
    if (n < 1000 || n > 9999)
        refuse_with(-12);
    return static_cast<int>(n);
}

// 0 Budapest-Budapest (price_bpbp), 1 one end in Budapest (price), 2 neither (price_vv).
int relation(const consignment &k)
{
    const bool from_budapest = postal_code(k.pickup_postal_code) < 2000;
    const bool to_budapest = postal_code(k.consignee_postal_code) < 2000;
    if (from_budapest && to_budapest)
        return 0;
    return from_budapest || to_budapest ? 1 : 2;
}

const char *const relation_column[] = {"price_bpbp", "price", "price_vv"};

// The columns of the set's tariff_extra row that the rules read, in this order.
enum extra_column {
    pay_at_delivery_step, pay_at_delivery_step_price, insurance_plus_step, insurance_plus_step_price,
    rshipment_step, rshipment_step_price, value_minimum, value_percent, value_maximum, extra_column_count
};

class fee_computation {
public:
    fee_computation(db::Connection &c, const consignment &k) : c_(c), k_(k), reader_(c) {}

    Decimal run()
    {
        choose_set();
        Decimal fee = mode_ == 3 ? commission() : freight();
        fee += services();
        return fee.rounded(2);
    }

private:
    // One statement reads the tariff version and the payer's set: the tariff
    // rows after it are read at least as new as that version. While nothing
    // has been signalled since (PostgreSQL), the kept version and sets stand.
    void choose_set()
    {
        const bool payer = !k_.payer.is_null() && k_.payer.to_int() != 0;
        const std::int64_t who = payer ? k_.payer.to_int() : 0;
        std::vector<Value> customer;   // customer_id, tariff_id, tariff_type_id; empty: no such customer
        if (reader_.trusted()) {
            if (!payer)
                return;
            if (const std::vector<Value> *kept = reader_.kept_customer(who)) {
                customer = *kept;
            } else {
                db::result_set r = c_.query(QStringLiteral("SELECT customer_id, tariff_id, tariff_type_id FROM customer WHERE customer_id = ?"),
                                            {k_.payer});
                if (!r.rows.empty())
                    customer = std::move(r.rows[0]);
                reader_.keep_customer(who, customer);
            }
        } else {
            db::result_set r = c_.query(QStringLiteral("SELECT v.version, c.customer_id, c.tariff_id, c.tariff_type_id "
                                                       "FROM tariff_version v LEFT JOIN customer c ON c.customer_id = ? "
                                                       "WHERE v.id = 1"),
                                        {payer ? k_.payer : Value()});
            if (!r.rows.empty()) {
                reader_.begin(r.rows[0][0]);
                if (!r.rows[0][1].is_null())
                    customer.assign(r.rows[0].begin() + 1, r.rows[0].end());
            } else if (payer) {
                // no version row: the payer alone
                r = c_.query(QStringLiteral("SELECT customer_id, tariff_id, tariff_type_id FROM customer WHERE customer_id = ?"), {k_.payer});
                if (!r.rows.empty())
                    customer = std::move(r.rows[0]);
            }
            if (!payer)
                return;
            reader_.keep_customer(who, customer);
        }
        if (customer.empty())
            refuse_with(-10);
        const Value &kind = customer[1];
        switch (kind.is_null() ? 2 : kind.to_int()) {
        case 1: set_.base = 1; break;
        case 2: set_.own = k_.payer.to_int(); break;
        case 3: set_.base = 3; break;
        default: refuse_with(-11);
        }
        mode_ = customer[2].is_null() ? 1 : static_cast<int>(customer[2].to_int());
    }

    Decimal freight()
    {
        const char *bands = "tariff_weight";
        const char *steps = "tariff_weight_extra";
        const char *step_column = "n_kg";
        Decimal measure = k_.weight;
        const bool pallet = mode_ == 4 && !k_.shipment_type_id.is_null() && k_.shipment_type_id.to_int() == 3;
        if (mode_ == 2 || pallet) {
            bands = mode_ == 2 ? "tariff_tray" : "tariff_pallet";
            steps = mode_ == 2 ? "tariff_tray_extra" : "tariff_pallet_extra";
            step_column = "n_pcs";
            measure = k_.packs.is_null() ? Decimal() : Decimal::from_int(k_.packs.to_int());
        }
        if (measure <= Decimal())
            refuse_with(-13);
        const int rel = relation(k_);
        const QString group = QStringLiteral("shipment_type_id = ? AND service_id = ?");
        const std::vector<Value> group_params = {k_.shipment_type_id, k_.service_id};
        const std::vector<band> found = bands_of(
            set_.rows(reader_, bands, QStringLiteral("value_min, value_max, ") + QString::fromLatin1(relation_column[rel]), group,
                      group_params, QStringLiteral("value_max, id")));
        return banded_price(found, measure, freight_codes, [&]() -> std::optional<step_row> {
            const auto &r = set_.rows(reader_, steps,
                                     QString::fromLatin1(step_column) + QStringLiteral(", ") + QString::fromLatin1(relation_column[rel]),
                                     group, group_params, QStringLiteral("id LIMIT 1"));
            if (r.empty())
                return std::nullopt;
            return step_row{r[0][0], r[0][1]};
        });
    }

    Decimal commission()
    {
        const std::vector<Value> &extra = extra_row(-30);
        if (extra[value_percent].is_null())
            refuse_with(-31);
        Decimal fee = (k_.shipment_value * extra[value_percent].to_decimal()).divided(Decimal::from_int(100), 2);
        if (!extra[value_minimum].is_null() && fee < extra[value_minimum].to_decimal())
            fee = extra[value_minimum].to_decimal();
        if (!extra[value_maximum].is_null() && fee > extra[value_maximum].to_decimal())
            fee = extra[value_maximum].to_decimal();
        return fee;
    }

    // The first three flags (cash on delivery, insurance plus, replacement parcel)
    // are priced by their bands; the others by the set's additional-service row.
    static constexpr size_t banded_services = 3;

    Decimal services()
    {
        const auto &flags = fee_flags();
        Decimal sum;
        bool priced_by_row = false;
        for (size_t i = banded_services; i < flags.size(); ++i)
            priced_by_row = priced_by_row || k_.flags[i];
        if (priced_by_row) {
            QStringList columns;
            for (const fee_flag &f : flags)
                columns << QString::fromLatin1(f.column);
            const auto &r = set_.rows(reader_, "tariff_delivery_options", columns.join(QStringLiteral(", ")), QString(), {},
                                     QStringLiteral("id LIMIT 1"));
            if (r.empty())
                refuse_with(-40);
            for (size_t i = banded_services; i < flags.size(); ++i) {
                if (!k_.flags[i])
                    continue;
                if (r[0][i].is_null())
                    refuse_with(-41);
                sum += r[0][i].to_decimal();
            }
        }
        if (k_.flags[0])
            sum += value_banded("tariff_pay_at_delivery", k_.pay_at_delivery_amount, pay_at_delivery_codes,
                                pay_at_delivery_step, pay_at_delivery_step_price);
        if (k_.flags[1])
            sum += value_banded("tariff_insurance_plus", k_.shipment_value, insurance_plus_codes, insurance_plus_step,
                                insurance_plus_step_price);
        if (k_.flags[2])
            sum += value_banded("tariff_rshipment", k_.weight, rshipment_codes, rshipment_step, rshipment_step_price);
        return sum;
    }

    Decimal value_banded(const char *table, const Decimal &measure, const band_codes &codes, extra_column step,
                         extra_column step_price)
    {
        const std::vector<band> found = bands_of(set_.rows(reader_, table, QStringLiteral("value_min, value_max, price"), QString(),
                                                           {}, QStringLiteral("value_max, id")));
        return banded_price(found, measure, codes, [&]() -> std::optional<step_row> {
            const std::vector<Value> &extra = extra_row(codes.no_step_row);
            return step_row{extra[step], extra[step_price]};
        });
    }

    const std::vector<Value> &extra_row(int missing_code)
    {
        if (!extra_) {
            const auto &r = set_.rows(reader_, "tariff_extra",
                               QStringLiteral("tariff_pay_at_delivery_extra_value, tariff_pay_at_delivery_extra_price, "
                                              "tariff_insurance_plus_extra_value, tariff_insurance_plus_extra_price, "
                                              "tariff_rshipment_extra_value, tariff_rshipment_extra_price, "
                                              "shipment_value_minimum, shipment_value_percent, shipment_value_maximum"),
                               QString(), {}, QStringLiteral("id LIMIT 1"));
            extra_ = r.empty() ? std::vector<Value>() : r[0];
        }
        if (extra_->size() != extra_column_count)
            refuse_with(missing_code);
        return *extra_;
    }

    db::Connection &c_;
    const consignment &k_;
    tariff_reader reader_;
    tariff_set set_;
    int mode_ = 1;
    std::optional<std::vector<Value>> extra_;
};

// The subcontractor price of one shipment type or one service.
Decimal subcontractor_price(db::Connection &c, const char *table, const char *column, const Value &subcontractor,
                            const Value &id, int no_row, int no_price)
{
    const db::result_set r = c.query(QStringLiteral("SELECT price FROM %1 WHERE subcontractor_id = ? AND %2 = ? "
                                                    "ORDER BY id LIMIT 1")
                                         .arg(QString::fromLatin1(table), QString::fromLatin1(column)),
                                     {subcontractor, id});
    if (r.rows.empty())
        refuse_with(no_row);
    if (r.rows[0][0].is_null())
        refuse_with(no_price);
    return r.rows[0][0].to_decimal();
}

QString integer_marker(int)
{
    return QStringLiteral("CAST(? AS INTEGER)");
}

} // namespace

const std::array<fee_flag, 25> &fee_flags()
{
    static const std::array<fee_flag, 25> flags = {{
        {"delivery_pay_at_delivery", "delivery_pay_at_delivery"},
        {"delivery_insurance_plus", "delivery_insurance_plus"},
        {"delivery_rshipment", "delivery_replacement_shipment"},
        {"delivery_guaranteed", "delivery_guaranteed"},
        {"delivery_document_handling", "delivery_document_handling"},
        {"delivery_insurance", "delivery_insurance"},
        {"delivery_confidential", "delivery_confidential"},
        {"delivery_notification", "delivery_notification"},
        {"delivery_return", "delivery_return"},
        {"delivery_fragile", "delivery_fragile"},
        {"delivery_one_by_one", "delivery_one_by_one"},
        {"delivery_pickup_failed", "delivery_pickup_failed"},
        {"delivery_fuel_surcharge", "delivery_fuel_surcharge"},
        {"delivery_sms_notification", "delivery_sms_notification"},
        {"delivery_improper_packaging", "delivery_improper_packaging"},
        {"delivery_pay_refused", "delivery_pay_refused"},
        {"delivery_distance_surcharge", "delivery_distance_surcharge"},
        {"delivery_email_notification", "delivery_email_notification"},
        {"delivery_final_return", "delivery_final_return"},
        {"delivery_live_return", "delivery_live_return"},
        {"delivery_pickup_request", "delivery_pickup_request"},
        {"delivery_pallet_replacement", "delivery_pallet_replacement"},
        {"delivery_mall", "delivery_mall"},
        {"delivery_truck1", "delivery_truck1"},
        {"delivery_truck2", "delivery_truck2"},
    }};
    return flags;
}

Decimal transportation_cost(db::Connection &c, const consignment &k)
{
    try {
        return fee_computation(c, k).run();
    } catch (const refusal &r) {
        return code_of(r.code);
    }
}

std::optional<consignment> stored_consignment(db::Connection &c, const Value &pickup_id)
{
    QStringList flags;
    for (const fee_flag &f : fee_flags())
        flags << QStringLiteral("p.") + QString::fromLatin1(f.column);
    const db::result_set r = c.query(
        QStringLiteral("SELECT p.shipment_type_id, p.service_id, p.customer_id, p.expense_incuring_partner, "
                       "p.expense_incuring_partner_id, c.expense_incuring_id, "
                       "CASE WHEN p.shipper_id IS NOT NULL AND p.shipper_id <> 0 THEN sh.postal_code ELSE c.postal_code END, "
                       "cn.postal_code, p.shipment_packs, p.shipment_weight, p.shipment_weight_measured, "
                       "p.shipment_dweight, p.shipment_dweight_measured, p.shipment_value, "
                       "p.shipment_pay_at_delivery_amount, %1 "
                       "FROM pickup p "
                       "LEFT JOIN customer c ON c.customer_id = p.customer_id "
                       "LEFT JOIN shipper sh ON sh.shipper_id = p.shipper_id "
                       "LEFT JOIN consignee cn ON cn.consignee_id = p.consignee_id "
                       "WHERE p.pickup_id = ?")
            .arg(flags.join(QStringLiteral(", "))),
        {pickup_id});
    if (r.rows.empty())
        return std::nullopt;
    const std::vector<Value> &row = r.rows[0];
    consignment k;
    k.shipment_type_id = row[0];
    k.service_id = row[1];
    // The payer as the invoice consolidation takes it: the contracted partner,
    // else the customer's cost bearer, else the customer.
    if (is_set(row[3]) && row[4].to_int() > 0)
        k.payer = row[4];
    else if (row[5].to_int() > 0)
        k.payer = row[5];
    else
        k.payer = row[2];
    k.pickup_postal_code = row[6];
    k.consignee_postal_code = row[7];
    k.packs = row[8];
    auto current = [](const Value &measured, const Value &declared) {
        return !measured.is_null() && measured.to_decimal() > Decimal() ? measured.to_decimal() : declared.to_decimal();
    };
    k.weight = std::max(current(row[10], row[9]), current(row[12], row[11]));
    k.shipment_value = row[13].to_decimal();
    k.pay_at_delivery_amount = row[14].to_decimal();
    for (size_t i = 0; i < k.flags.size(); ++i)
        k.flags[i] = is_set(row[15 + i]);
    return k;
}

Decimal courier_cost(db::Connection &c, const courier_stop &s)
{
    try {
        const db::result_set courier =
            c.query(QStringLiteral("SELECT subcontractor_id FROM courier WHERE courier_id = ?"), {s.courier_id});
        if (courier.rows.empty())
            refuse_with(-101);
        const Value subcontractor = courier.rows[0][0];
        if (subcontractor.is_null() || subcontractor.to_int() == 0)
            refuse_with(-102);
        Decimal cost = subcontractor_price(c, "tariff_subcontractor_shipment_type", "shipment_type_id", subcontractor,
                                           s.shipment_type_id, -103, -104);
        cost += subcontractor_price(c, "tariff_subcontractor_service_type", "service_type_id", subcontractor, s.service_id,
                                    -105, -106);
        std::vector<const char *> columns;
        std::vector<Value> args = {subcontractor};
        for (int i = 0; i < courier_flag_count; ++i) {
            if (s.flags[static_cast<size_t>(i)]) {
                columns.push_back(fee_flags()[static_cast<size_t>(i)].column);
                args.emplace_back(1);
            }
        }
        if (!columns.empty()) {
            const Decimal options = c.query(courier_options_sql(columns, integer_marker), args).scalar().to_decimal().rounded(2);
            if (options < Decimal())
                return options;
            cost += options;
        }
        return cost.rounded(2);
    } catch (const refusal &r) {
        return code_of(r.code);
    }
}

const std::array<const char *, 20> &pickup_function_columns()
{
    static const std::array<const char *, 20> columns = {
        "delivery_guaranteed", "delivery_document_handling", "delivery_insurance", "delivery_confidential",
        "delivery_notification", "delivery_return", "delivery_fragile", "delivery_one_by_one",
        "delivery_pickup_failed", "delivery_pay_at_delivery", "delivery_insurance_plus", "delivery_fuel_surcharge",
        "delivery_sms_notification", "delivery_improper_packaging", "delivery_pay_refused",
        "delivery_distance_surcharge", "delivery_email_notification", "delivery_final_return",
        "delivery_live_return", "delivery_pickup_request",
    };
    return columns;
}

QString courier_options_sql(std::span<const char *const> columns, const std::function<QString(int)> &placeholder)
{
    QStringList arguments = {placeholder(0) + QStringLiteral(" AS subcontractor_id")};
    QStringList missing, sum;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString flag = QStringLiteral("a.f%1").arg(i + 1);
        const QString price = QStringLiteral("o.") + QString::fromLatin1(columns[i]);
        arguments << placeholder(static_cast<int>(i) + 1) + QStringLiteral(" AS f%1").arg(i + 1);
        missing << QStringLiteral("(COALESCE(%1, 0) <> 0 AND %2 IS NULL)").arg(flag, price);
        sum << QStringLiteral("CASE WHEN COALESCE(%1, 0) <> 0 THEN %2 ELSE 0 END").arg(flag, price);
    }
    if (sum.isEmpty())
        sum << QStringLiteral("0");
    if (missing.isEmpty())
        missing << QStringLiteral("1 = 0");
    return QStringLiteral("SELECT COALESCE((SELECT CASE WHEN %1 THEN -108 ELSE %2 END "
                          "FROM (SELECT %3) a JOIN tariff_subcontractor_delivery_options o "
                          "ON o.subcontractor_id = a.subcontractor_id ORDER BY o.id LIMIT 1), -107)")
        .arg(missing.join(QStringLiteral(" OR ")), sum.join(QStringLiteral(" + ")), arguments.join(QStringLiteral(", ")));
}

QString pickup_function_postgres_sql()
{
    QStringList types;
    for (size_t i = 0; i <= pickup_function_columns().size(); ++i)
        types << QStringLiteral("integer");
    const QString body =
        courier_options_sql(pickup_function_columns(), [](int i) { return QStringLiteral("$%1").arg(i + 1); });
    return QStringLiteral("CREATE OR REPLACE FUNCTION get_courier_cost_delivery_options_by_values(%1) "
                          "RETURNS numeric LANGUAGE sql STABLE AS $fn$ %2 $fn$")
        .arg(types.join(QStringLiteral(", ")), body);
}

Value pickup_function_value(db::Connection &c, const std::vector<Value> &args)
{
    const Value v = c.query(courier_options_sql(pickup_function_columns(), integer_marker), args).scalar();
    return v.is_null() ? v : Value(v.to_decimal().rounded(2));
}

} // namespace server
