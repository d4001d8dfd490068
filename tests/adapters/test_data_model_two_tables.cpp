/*
 * Compares the invoice, tariff, reference, subcontractor, payment, claim, instant and town table
 * definitions with literal expectations, and checks the catalogue that find_table() searches. Data
 * slots feed the shape and type checks row by row, while the remaining slots cover duplicates, the
 * group lists, reading from a view and the room for stored secrets. No database connection is
 * opened and no state passes between slots. A new table in one of these groups needs a row in
 * shape_data() and, for the tariff and instant groups, a new count.
 */
#include "adapters/claim_tables.h"
#include "adapters/instant_tables.h"
#include "adapters/invoice_tables.h"
#include "adapters/payment_tables.h"
#include "adapters/reference_tables.h"
#include "adapters/subcontractor_tables.h"
#include "adapters/table_def.h"
#include "adapters/tariff_tables.h"
#include "adapters/town_tables.h"
#include "platform/installation_key.h"
#include "platform/password_hash.h"

#include <QSet>
#include "support/table_shape.h"

#include <QTest>

using namespace adapters;

// Needed for the two enum columns of shape_data(), whose cells QTest stores in QVariant.
Q_DECLARE_METATYPE(adapters::match_rule)
Q_DECLARE_METATYPE(adapters::variant)

namespace {

// Returns a default field_type for a missing column, which by itself does not say that the name
// was wrong. types() therefore checks column_index() before it calls this.
field_type type_of(const table_def &t, const char *column)
{
    const int i = t.column_index(column);
    return i < 0 ? field_type{} : t.columns[static_cast<size_t>(i)].type;
}

} // namespace

class test_data_model_two_tables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shape_data();
    void shape();
    void types_data();
    void types();
    void catalogue_holds_every_table_once();
    void division_reads_the_view_and_writes_the_table();
    void secret_columns_hold_their_stored_forms();
};

// Column count, key, the columns not written back, match rule and variant of
// every table, as the data model gives them.
void test_data_model_two_tables::shape_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("key");
    QTest::addColumn<bool>("identity");
    QTest::addColumn<QStringList>("not_written");
    QTest::addColumn<match_rule>("match");
    QTest::addColumn<variant>("build");

    const auto K = match_rule::key_only;
    const auto KC = match_rule::key_and_changed;
    const auto B = variant::builder;
    const auto IN = variant::inline_;
    const auto CL = variant::claims;
    // There is no separate table argument: for these definitions the name and the server table's
    // name are the same, and shape() passes the name for both.
    auto row = [&](const char *name, int cols, QStringList key, bool identity, QStringList nw, match_rule m, variant v) {
        QTest::newRow(name) << QString::fromUtf8(name) << cols << key << identity << nw << m << v;
    };

    // No identity and nothing withheld: the invoice_header_id is supplied by the client and sent
    // with the other columns. invoice_detail below is the opposite case, where the server numbers
    // the rows.
    row("invoice_header", 48, {"invoice_header_id"}, false, {}, K, IN);
    row("invoice_detail", 22, {"invoice_detail_id"}, true, {"invoice_detail_id", "insert_date"}, KC, B);

    row("tariff_delivery_options", 28, {"id"}, true, {"id"}, K, IN);
    row("tariff_extra", 16, {"id"}, true, {"id"}, KC, B);
    // Tables of the same shape share one row call. Each still becomes its own data row, tagged
    // with its table name.
    for (const char *t : {"tariff_insurance_plus", "tariff_pay_at_delivery", "tariff_rshipment"})
        row(t, 6, {"id"}, true, {"id"}, KC, B);
    for (const char *t : {"tariff_weight", "tariff_tray", "tariff_pallet"})
        row(t, 10, {"id"}, true, {"id"}, KC, B);
    for (const char *t : {"tariff_weight_extra", "tariff_tray_extra", "tariff_pallet_extra"})
        row(t, 9, {"id"}, true, {"id"}, KC, B);

    row("division", 2, {"division_id"}, true, {"division_id"}, KC, B);
    row("service", 3, {"service_id"}, true, {"service_id"}, KC, B);
    row("shipment_type", 3, {"shipment_type_id"}, true, {"shipment_type_id"}, KC, B);
    row("versions", 5, {"id"}, true, {"id"}, KC, B);

    row("subcontractor", 4, {"subcontractor_id"}, true, {"subcontractor_id"}, K, B);
    // subcontractor_id is withheld from a save although it is not part of the key.
    row("subcontractor_cost", 13, {"subcontractor_cost_id"}, true, {"subcontractor_cost_id", "subcontractor_id"}, K, B);
    row("tariff_subcontractor_delivery_options", 23, {"id"}, true, {"id"}, K, B);
    row("tariff_subcontractor_shipment_type", 4, {"id"}, true, {"id"}, KC, B);
    row("tariff_subcontractor_service_type", 4, {"id"}, true, {"id"}, KC, B);
    row("courier_cost_packs", 5, {"id"}, true, {"id"}, K, B);
    row("courier_cost_delivery_options", 23, {"id"}, true, {"id"}, K, B);

    row("invoice_payments", 6, {"id"}, true, {"id"}, KC, B);
    row("invoice_incoming", 18, {"id"}, true, {"id"}, K, IN);
    row("invoice_incoming_payments", 6, {"id"}, true, {"id"}, KC, B);
    row("invoice_incoming_scan", 3, {"id"}, true, {"id"}, KC, B);
    // 31 columns of the settings row and the two added settings
    row("global_settings", 31 + 5, {"id"}, true, {"id"}, K, IN);

    row("claim", 16, {"claim_id"}, true, {"claim_id", "insert_date"}, KC, CL);
    row("claim_detail", 13, {"claim_detail_id"}, true, {"claim_detail_id", "insert_date"}, KC, CL);
    row("claim_history", 6, {"claim_history_id"}, true, {"claim_history_id", "insert_date"}, KC, CL);
    row("claim_code", 3, {"claim_code_id"}, true, {"claim_code_id"}, KC, CL);
    row("claim_type", 2, {"claim_type_id"}, true, {"claim_type_id"}, KC, CL);

    row("q47_pickup", 35, {"q47_pickup_id"}, true, {"q47_pickup_id"}, K, IN);
    row("q47_pickup_detail", 25, {"q47_pickup_detail_id"}, true, {"q47_pickup_detail_id"}, K, IN);
    row("q47_courier", 19, {"courier_id"}, true, {"courier_id"}, K, IN);
    row("q47_transportation_type", 12, {"q47_transportation_type_id"}, true, {"q47_transportation_type_id"}, K, IN);
    row("q47_pickup_type", 3, {"q47_pickup_type_id"}, true, {"q47_pickup_type_id"}, K, IN);
    row("q47_stop_type", 2, {"stop_type_id"}, true, {"stop_type_id"}, K, IN);
    row("q47_address", 8, {"q47_address_id"}, true, {"q47_address_id"}, K, IN);
    row("q47_discounts", 8, {"q47_discount_id"}, true, {"q47_discount_id"}, K, IN);
    row("q47_pickup_scheduled", 10, {"q47_pickup_scheduled_id"}, true, {"q47_pickup_scheduled_id"}, K, IN);
    row("q47_tariff", 10, {"q47_tariff_id"}, true, {"q47_tariff_id"}, K, IN);
    row("q47_tariff_special", 6, {"q47_tariff_special_id"}, true, {"q47_tariff_special_id"}, K, IN);

    // Not being an identity does not imply being written: helyseg_id has no server numbering and
    // is still left out of a save.
    row("varos", 4, {"helyseg_id"}, false, {"helyseg_id"}, K, IN);
    // Both columns together form the key, but only honnan is withheld, so hova is sent. The two
    // lists have to be read separately.
    row("tavolsag", 3, {"honnan", "hova"}, false, {"honnan"}, K, IN);
    row("dpd_parcel", 50, {"id"}, true, {"id"}, K, IN);
    row("dpd_collect", 19, {"id"}, true, {"id"}, K, IN);
}

void test_data_model_two_tables::shape()
{
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(QStringList, key);
    QFETCH(bool, identity);
    QFETCH(QStringList, not_written);
    QFETCH(match_rule, match);
    QFETCH(variant, build);

    // The name goes in twice, once as the definition's name and once as the expected server table.
    test::check_table_shape(find_table(name), name, name, columns, key, identity, not_written, match, build);
}

// Column types on which money, keys and the DPD export depend.
void test_data_model_two_tables::types_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("notation");

    auto row = [](const char *t, const char *c, const char *n) {
        QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(t, c))) << QString::fromUtf8(t) << QString::fromUtf8(c)
                                                                      << QString::fromUtf8(n);
    };
    // pickup_id is a 14-digit decimal here and an integer in invoice_detail, so code that joins
    // the two must not assume one type.
    row("invoice_header", "pickup_id", "N(14,0)");
    row("invoice_header", "gross_sum", "N(10,0)");
    row("invoice_header", "prepaid_sum", "N(10,0)");
    row("invoice_header", "total", "N(10,0)");
    // paid_sum keeps two decimals while the other sums of the header listed here keep none. A
    // payment of 100.50 fits only in the former.
    row("invoice_header", "paid_sum", "N(10,2)");
    row("invoice_detail", "pickup_id", "I");
    // The scale differs between sister tables: n_pcs has two decimals for trays and one for
    // pallets, so 1.25 would be exact only here.
    row("tariff_tray_extra", "n_pcs", "N(10,2)");
    row("tariff_pallet_extra", "n_pcs", "N(10,1)");
    row("tariff_weight_extra", "n_kg", "N(10,1)");
    row("tariff_weight", "value_min", "N(10,1)");
    row("tariff_subcontractor_shipment_type", "price", "N(12,2)");
    row("subcontractor_cost", "cost_date", "D");
    row("invoice_incoming", "gross_sum", "N(10,2)");
    row("global_settings", "customer_service_email", "V(128)");
    row("global_settings", "smtp_plain_login", "L");
    row("global_settings", "house_customer_id", "I");
    row("global_settings", "tarvo_customer_id", "I");
    row("global_settings", "zenobi_prefix", "V(2)");
    row("q47_pickup", "charge_code", "V(10)");
    row("q47_pickup_detail", "charge_code", "V(20)");
    row("q47_pickup_detail", "ltd", "N(10,8)");
    row("q47_tariff", "bp_exit_lng", "N(12,8)");
    row("q47_transportation_type", "area1_price", "I");
    row("dpd_parcel", "parcel_weight", "N(12,1)");
    row("dpd_parcel", "pickup_date", "V(10)");
    row("dpd_parcel", "shipment_date", "V(10)");
}

void test_data_model_two_tables::types()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, notation);
    const table_def *t = find_table(table);
    QVERIFY(t);
    // This must come before type_of(), so that a misspelled column is reported by name and not as
    // a differing notation.
    QVERIFY2(t->column_index(column.toUtf8().constData()) >= 0, qPrintable(column));
    QCOMPARE(type_of(*t, column.toUtf8().constData()).notation(), notation);
}

void test_data_model_two_tables::catalogue_holds_every_table_once()
{
    QSet<QString> names;
    for (const table_def *t : all_tables()) {
        // Lower case makes the comparison match the lookup, which ignores case as the upper-case
        // search below shows. Two names that differ only in case would be ambiguous there.
        const QString n = QString::fromUtf8(t->name).toLower();
        QVERIFY2(!names.contains(n), qPrintable(n));
        names.insert(n);
    }
    // The addresses of the lists are taken, so each function must return a reference to a lasting
    // object, and all of them the same type.
    for (auto *group : {&invoice_tables(), &tariff_tables(), &reference_tables(), &subcontractor_tables(),
                        &payment_tables(), &claim_tables(), &instant_tables(), &town_tables()})
        for (const table_def *t : *group)
            QCOMPARE(find_table(QString::fromUtf8(t->name).toUpper()), t);
    // The counts catch a table that was added to a group without a row in shape_data(), which has
    // eleven q47 tables and eleven tariff tables outside the subcontractor ones.
    QCOMPARE(int(instant_tables().size()), 11);
    QCOMPARE(int(tariff_tables().size()), 11);
}

void test_data_model_two_tables::division_reads_the_view_and_writes_the_table()
{
    // Reads go to divisions and table() still answers division, so the source of the SELECT and
    // the target of a save are kept apart.
    QCOMPARE(division.select_text(), QStringLiteral("division_id, name from divisions"));
    QCOMPARE(division.table(), QStringLiteral("division"));
    // A counterexample whose key lacks the table's prefix: the SELECT reads from the table of the
    // same name.
    QCOMPARE(q47_stop_type.select_text(), QStringLiteral("stop_type_id, description from q47_stop_type"));
}

// Sealed passwords and salted hashes are longer than the passwords themselves.
void test_data_model_two_tables::secret_columns_hold_their_stored_forms()
{
    for (const char *c : {"smtp_pass", "dpd_password"}) {
        // The required width comes from the constant of the sealing code. If the sealed form
        // grows, this fails before a value is cut off in the column.
        const field_type t = type_of(global_settings, c);
        QVERIFY2(t.kind == core::field_kind::V && t.length >= platform::installation_key::max_sealed_length, c);
    }
    // This column holds a password hash, not a sealed text, so another constant sets its minimum
    // width.
    QVERIFY(type_of(q47_courier, "password").length >= platform::password_hash::max_stored_length);
}

QTEST_GUILESS_MAIN(test_data_model_two_tables)
#include "test_data_model_two_tables.moc"
