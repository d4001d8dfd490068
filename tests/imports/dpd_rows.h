#pragma once

#include "adapters/town_tables.h"
#include "core/cursor.h"
#include "core/decimal.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace dpd_test {

using core::Value;

// A staged delivery as the delivery list writes it (2024.05.17, courier 3);
// "column=value" texts change it ("column=" is NULL).
inline std::vector<std::pair<QString, QString>> delivery_row()
{
    return {
        {"parcel_type", "D"},
        {"parcel_weight", "2.5"},
        {"parcel_reference", "K00001"},
        {"address_name1", "Címzett Kft."},
        {"address_name2", "Nagy Éva"},
        {"address1", "Fő utca 1."},
        {"country_code", "H"},
        {"postal_code", "1111"},
        {"city", "Budapest"},
        {"phone_number", "06-1-234-5678"},
        {"email", "cimzett@example.hu"},
        {"number_of_parcels", "2"},
        {"delta_service", "N"},
        {"who_prints", "F"},
        {"ki_a_felado_a_cimken", "X"},
        {"aznapi_felvetel", "N"},
        {"shipment_date", "2024.05.17"},
        {"courier_id", "3"},
        {"courier_name", "Futó"},
        {"pickup_id", "501"},
    };
}

// The row with the changes applied, each "column=value" ("column=" is NULL).
inline std::vector<std::pair<QString, QString>> changed(std::vector<std::pair<QString, QString>> row, const QStringList &changes)
{
    for (const QString &change : changes) {
        const qsizetype eq = change.indexOf(u'=');
        const QString column = change.left(eq);
        const QString value = change.mid(eq + 1);
        bool found = false;
        for (auto &[c, v] : row)
            if (c == column) {
                v = value;
                found = true;
            }
        if (!found)
            row.emplace_back(column, value);
    }
    return row;
}

// A text as the value of a dpd_parcel column; empty is NULL.
inline Value typed(const QString &column, const QString &text)
{
    if (text.isEmpty())
        return {};
    const adapters::table_def &d = adapters::dpd_parcel;
    const core::field_type t = d.columns[static_cast<size_t>(d.column_index(column.toLatin1().constData()))].type;
    switch (t.kind) {
    case core::field_kind::I: return Value(text.toLongLong());
    case core::field_kind::N: return Value(core::Decimal::parse(text).value());
    case core::field_kind::L: return Value(text.toInt());
    case core::field_kind::T: return Value(core::parse_datetime(text).value());
    default: return Value(text);
    }
}

// One cursor row of the staged parcel, without a database.
inline void append(core::Cursor &c, const std::vector<std::pair<QString, QString>> &row)
{
    std::vector<Value> values(static_cast<size_t>(c.schema().size()));
    for (const auto &[column, text] : row)
        values[static_cast<size_t>(c.column_index(column))] = typed(column, text);
    c.append(values);
}

} // namespace dpd_test
