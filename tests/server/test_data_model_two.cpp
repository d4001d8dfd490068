/*
 * Exercises the server schema and the table definitions against a live database, under Qt Test.
 * The test bodies each open a test_database of their own, build tables with server::init_db or
 * server::create_tables, and change rows by plain SQL or through a table_adapter. They then mostly
 * read the result back by SQL, so that the stored state is checked rather than the adapter's own
 * copy. Payment tests write payment rows and look at the paid columns of the invoice, which
 * nothing here sets directly except a starting paid_sum of zero on an incoming invoice. The test
 * class has no fields, and slots ending in _data supply the rows for the slot of the same name.
 */
#include "adapters/instant_tables.h"
#include "adapters/invoice_tables.h"
#include "adapters/payment_tables.h"
#include "adapters/reference_tables.h"
#include "adapters/subcontractor_tables.h"
#include "adapters/table_adapter.h"
#include "adapters/tariff_tables.h"
#include "adapters/town_tables.h"
#include "server/schema.h"
#include "support/test_database.h"

#include "db/postgres_connection.h"

#include <QTest>
#include <atomic>
#include <thread>

using adapters::table_adapter;
using core::Decimal;
using core::Value;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid decimal. Going through
// text instead of a double keeps amounts such as 0.10 exact.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Takes the first column only, in the order the query returns, so a query that can give several
// rows needs its own ORDER BY. No rows gives an empty list.
QStringList column_texts(db::Connection &c, const QString &sql)
{
    QStringList out;
    for (const auto &row : c.query(sql).rows)
        out << row[0].to_text();
    return out;
}

// A value that the column accepts, for tests that must change "some" column.
Value sample(const core::field_type &t)
{
    // Each branch returns a non-null value. The instant table test relies on that: it clears one
    // row to null and recognises the untouched row by its value still being there.
    switch (t.kind) {
    case core::field_kind::I: return Value(7);
    case core::field_kind::N: return Value(Decimal(1, 0));
    case core::field_kind::L: return Value(true);
    case core::field_kind::T: return Value(QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    case core::field_kind::D: return Value(QDate(2024, 5, 6));
    default: return Value(QStringLiteral("x"));
    }
}

// Holds borrowed pointers, so the character data must stay alive until insert_invoice returns.
struct invoice {
    int id;
    int payment_type;
    const char *gross;
    // A null pointer here is stored as SQL NULL, which is how a test describes an invoice without
    // a total.
    const char *total;
};

// Leaves the paid columns out of the insert, so whatever paid_columns reads later was put there by
// the handling of payments.
void insert_invoice(db::Connection &c, const invoice &inv)
{
    c.execute(QStringLiteral("INSERT INTO invoice_header (invoice_header_id, payment_type_id, gross_sum, total) VALUES (?, ?, ?, ?)"),
              {Value(inv.id), Value(inv.payment_type), Value(dec(inv.gross)), inv.total ? Value(dec(inv.total)) : Value()});
}

// Table and key names are spliced into the SQL text, and only the id is bound. Callers index the
// result by position: 0 paid_sum, 1 paid_off, 2 last_payment_date, 3 payment_mode. The row must
// exist, since the first one is taken without looking at the row count.
std::vector<Value> paid_columns(db::Connection &c, const char *table, const char *key, int id)
{
    const auto r = c.query(QStringLiteral("SELECT paid_sum, paid_off, last_payment_date, payment_mode FROM %1 WHERE %2 = ?")
                               .arg(QString::fromLatin1(table), QString::fromLatin1(key)),
                           {Value(id)});
    return r.rows.at(0);
}

} // namespace

class test_data_model_two : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init_db_seeds_reference_rows_once();
    void divisions_list_in_id_order();
    void invoice_header_keeps_its_stamp_and_whole_forints();
    void tariff_steps_keep_their_decimals();
    void paid_off_compares_with_the_amount_payable_data();
    void paid_off_compares_with_the_amount_payable();
    void incoming_settlements_sum_exactly();
    void removing_the_last_payment_keeps_date_and_mode();
    void any_path_that_moves_a_payment_updates_both_invoices();
    void two_workstations_paying_one_invoice_at_once_data();
    void two_workstations_paying_one_invoice_at_once();
    void instant_line_keys_never_reach_the_server_data();
    void instant_line_keys_never_reach_the_server();
    void cost_row_keeps_its_subcontractor();
    void distance_rows_are_found_by_both_towns();
    void dpd_parcel_stages_a_shipment_once();
    void arriving_rows_are_stamped();
    void own_courier_cost_tables_open();
    void claims_view_names_the_people();
};

// Runs init_db twice with edits in between. The second run must neither duplicate the seeded rows
// nor overwrite what was changed after the first.
void test_data_model_two::init_db_seeds_reference_rows_once()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    c.execute(QStringLiteral("UPDATE service SET description = ? WHERE service_id = 3"), {Value("Saját szöveg")});
    // Only row 1 gets a layout here. After the second run row 0 has the default name and row 1
    // still has this one.
    c.execute(QStringLiteral("UPDATE global_settings SET szamlariport = 'szamla_angol' WHERE zub = 1"));
    server::init_db(c);
    // the invoice layout where none is named; a named one stays
    QCOMPARE(column_texts(c, "SELECT szamlariport FROM global_settings ORDER BY zub"),
             (QStringList{"szamla", "szamla_angol"}));

    QCOMPARE(column_texts(c, "SELECT description FROM shipment_type ORDER BY shipment_type_id"),
             (QStringList{"Kiscsomag", "Csomag", "Raklapos"}));
    const auto services = c.query(QStringLiteral("SELECT service_id, description FROM service ORDER BY service_id"));
    QCOMPARE(int(services.rows.size()), 16);
    QCOMPARE(services.rows[0][1].to_text(), QStringLiteral("É (06-ig éjszaka)"));
    QCOMPARE(services.rows[2][1].to_text(), QStringLiteral("Saját szöveg"));  // an edited row is left alone
    QCOMPARE(services.rows[14][1].to_text(), QStringLiteral("QUV belső posta"));
    QCOMPARE(services.rows[15][0].to_int(), 16);
    QCOMPARE(column_texts(c, "SELECT q47_pickup_type_id FROM q47_pickup_type ORDER BY 1"), (QStringList{"1", "2", "3"}));
    QCOMPARE(column_texts(c, "SELECT stop_type_id FROM q47_stop_type ORDER BY 1"),
             (QStringList{"1", "2", "3", "4", "5", "8", "9"}));
    QCOMPARE(column_texts(c, "SELECT description FROM q47_transportation_type WHERE q47_transportation_type_id = 1"),
             QStringList{"Kerékpár"});
    QCOMPARE(column_texts(c, "SELECT description FROM payment_type ORDER BY payment_type_id"),
             (QStringList{"Készpénz", "Átutalás"}));
    QCOMPARE(column_texts(c, "SELECT description FROM claim_type WHERE claim_type_id = 1"), QStringList{"Fuvarlevél"});
    QCOMPARE(c.query("SELECT count(*) FROM claim_type").scalar().to_int(), 7);
    QCOMPARE(c.query("SELECT count(*) FROM invoice_group_type").scalar().to_int(), 2);
    QCOMPARE(column_texts(c, "SELECT description FROM scan_type WHERE scan_type_id = 34"), QStringList{"Számlázva"});
    // The count must be exactly 1: 0 means a code was not seeded, 2 means the second init_db added
    // it again. The failing code is printed, as the loop would otherwise hide which one it was.
    for (int code : {1, 3, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 34, 35})
        QVERIFY2(c.query("SELECT count(*) FROM scan_type WHERE scan_type_id = ?", {Value(code)}).scalar().to_int() == 1,
                 qPrintable(QString::number(code)));

    // Rows are ordered by zub, so the row index and the zub value have to agree in the loop below.
    const auto settings = c.query(QStringLiteral("SELECT zub, invoice_id, smtp_port, house_customer_id FROM global_settings ORDER BY zub"));
    QCOMPARE(int(settings.rows.size()), 2);
    for (int line = 0; line < 2; ++line) {
        QCOMPARE(settings.rows[line][0].to_int(), line);
        QCOMPARE(settings.rows[line][1].to_int(), 0);
        QCOMPARE(settings.rows[line][2].to_int(), 25);
        QCOMPARE(settings.rows[line][3].to_int(), 354098);
    }
    // a second settings row for a line would give two invoice counters
    QVERIFY_THROWS_EXCEPTION(db::error, c.execute("INSERT INTO global_settings (zub) VALUES (1)"));

    // identities go on above the seeded ids
    core::DataSession s;
    // Seeding used the explicit ids 1 to 3. The next generated id must be 4; an identity still at
    // its start would hand out 1 and collide with a seeded row.
    table_adapter types(c, s, adapters::q47_pickup_type);
    types.cursor().append_blank();
    types.cursor().set("description", Value("Új típus"));
    QVERIFY2(types.save(true, true), qPrintable(types.last_error()));
    QCOMPARE(c.query("SELECT max(q47_pickup_type_id) FROM q47_pickup_type").scalar().to_int(), 4);
}

void test_data_model_two::divisions_list_in_id_order()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    // init_db supplies divisions 1 and 2. The adapter below is given no filter or order, so the id
    // order has to come from its own side.
    c.execute("INSERT INTO division (division_id, name) VALUES (3, 'Aaa')");
    core::DataSession s;
    table_adapter a(c, s, adapters::division);
    auto &cur = a.cursor();
    QStringList ids;
    for (cur.go_top(); !cur.eof(); cur.skip())
        ids << cur.get("division_id").to_text();
    QCOMPARE(ids, (QStringList{"1", "2", "3"}));
}

// pickup_id holds 14 digits; gross_sum is whole forints.
void test_data_model_two::invoice_header_keeps_its_stamp_and_whole_forints()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::create_tables(c, {&adapters::invoice_header});
    core::DataSession s;
    {
        // The inner block ends this adapter before a second one opens the same table on the same
        // session.
        table_adapter a(c, s, adapters::invoice_header);
        auto &cur = a.cursor();
        cur.append_blank();
        cur.set("invoice_header_id", Value(1001));
        cur.set("pickup_id", Value(dec("20120314101530")));
        // The two amounts lie on either side of the rounding limit: 12347.4 is stored as 12347 and
        // 12347.5 as 12348.
        cur.set("gross_sum", Value(dec("12347.4")));
        cur.set("total", Value(dec("12347.5")));
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    }
    // Searching by equality finds the row only if all 14 digits were stored. The value is far
    // beyond a 32-bit integer and beyond what a single precision float can hold exactly.
    QCOMPARE(c.query("SELECT count(*) FROM invoice_header WHERE pickup_id = ?", {Value(dec("20120314101530"))}).scalar().to_int(), 1);
    QCOMPARE(c.query("SELECT count(*) FROM invoice_header WHERE gross_sum = 12347 AND total = 12348").scalar().to_int(), 1);
    table_adapter again(c, s, adapters::invoice_header, db::filter("where invoice_header_id = ?", {Value(1001)}));
    QCOMPARE(again.cursor().get("pickup_id").to_decimal().to_string(), QStringLiteral("20120314101530"));
    QCOMPARE(again.cursor().get("gross_sum").to_decimal().to_string(), QStringLiteral("12347"));
}

// Writes 2.25 into the step column of each table and checks how many decimals survive.
void test_data_model_two::tariff_steps_keep_their_decimals()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    // The expected number is the stored step times 100. The tray table keeps two decimals, so 2.25
    // gives 225; the other two keep one, so 2.25 becomes 2.3 and gives 230.
    const std::vector<std::pair<const adapters::table_def *, int>> cases = {
        {&adapters::tariff_tray_extra, 225}, {&adapters::tariff_pallet_extra, 230}, {&adapters::tariff_weight_extra, 230}};
    for (const auto &[def, hundredths] : cases) {
        server::create_tables(c, {def});
        // column_index is negative for a column the table lacks, so a table without n_pcs is
        // tested through n_kg.
        const char *step = def->column_index("n_pcs") >= 0 ? "n_pcs" : "n_kg";
        core::DataSession s;
        table_adapter a(c, s, *def);
        a.cursor().append_blank();
        a.cursor().set(QString::fromLatin1(step), Value(dec("2.25")));
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
        // Comparing whole hundredths avoids depending on how a backend prints the column. ROUND
        // comes before the cast so that a floating value just under 225 is not cut to 224.
        const Value stored = c.query(QStringLiteral("SELECT CAST(ROUND(%1 * 100) AS INTEGER) FROM %2")
                                         .arg(QString::fromLatin1(step), def->table()))
                                 .scalar();
        QVERIFY2(stored.to_int() == hundredths, def->name);
    }
}

void test_data_model_two::paid_off_compares_with_the_amount_payable_data()
{
    QTest::addColumn<int>("payment_type");
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("payments");
    QTest::addColumn<QString>("paid_sum");
    // The int column has no null of its own, so -1 stands for a paid_off that is NULL; in the same
    // way an empty paid_sum text stands for NULL.
    QTest::addColumn<int>("paid_off");  // -1: empty

    QTest::newRow("transfer paid exactly") << 2 << "12347" << "12347" << QStringList{"12000", "347"} << "12347.00" << 1;
    QTest::newRow("transfer one forint short") << 2 << "12347" << "12347" << QStringList{"12346"} << "12346.00" << 0;
    // The parts add up to exactly 100.00, so a sum that lost a hundredth on the way would leave
    // the invoice unpaid.
    QTest::newRow("transfer paid in fillér") << 2 << "100" << "100" << QStringList{"33.33", "33.33", "33.34"} << "100.00" << 1;
    // For payment type 1 the amount to reach is the total, not the gross sum: 950 settles an
    // invoice whose gross is 952, and 949 in the next row does not.
    QTest::newRow("cash paid with its rounded total") << 1 << "952" << "950" << QStringList{"950"} << "950.00" << 1;
    QTest::newRow("cash one forint short of its total") << 1 << "952" << "950" << QStringList{"949"} << "949.00" << 0;
    // The empty total is stored as NULL, so 952 is the only amount left to compare with.
    QTest::newRow("cash without a total falls back to gross") << 1 << "952" << "" << QStringList{"952"} << "952.00" << 1;
    // With no payment the paid columns stay NULL; paid_off is not false, which would mean paid in
    // part.
    QTest::newRow("no payments") << 2 << "500" << "500" << QStringList{} << "" << -1;
}

void test_data_model_two::paid_off_compares_with_the_amount_payable()
{
    QFETCH(int, payment_type);
    QFETCH(QString, gross);
    QFETCH(QString, total);
    QFETCH(QStringList, payments);
    QFETCH(QString, paid_sum);
    QFETCH(int, paid_off);
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    // These arrays own the characters that the invoice struct points at, so they have to outlive
    // the call to insert_invoice.
    const QByteArray g = gross.toLatin1(), tt = total.toLatin1();
    insert_invoice(c, {7, payment_type, g.constData(), total.isEmpty() ? nullptr : tt.constData()});
    insert_invoice(c, {8, 2, "1", "1"});  // a neighbour that must stay untouched
    // Payments go in by plain INSERT, one at a time and with no adapter, so the invoice has to be
    // brought up to date below the adapter layer after every row.
    for (const QString &p : payments)
        c.execute("INSERT INTO invoice_payments (invoice_header_id, payment_date, amount) VALUES (?, ?, ?)",
                  {Value(7), Value(QDate(2024, 3, 1)), Value(*Decimal::parse(p))});
    const auto row = paid_columns(c, "invoice_header", "invoice_header_id", 7);
    // Rounding to two places gives a fixed text form, such as 950.00, whatever scale the backend
    // returns.
    QCOMPARE(row[0].is_null() ? QString() : row[0].to_decimal().rounded(2).to_string(), paid_sum);
    QCOMPARE(row[1].is_null() ? -1 : int(row[1].to_bool()), paid_off);
    // An update that was not limited to the invoice of the payment would have filled these columns
    // too.
    const auto other = paid_columns(c, "invoice_header", "invoice_header_id", 8);
    QVERIFY(other[0].is_null() && other[1].is_null());
}

// Uses 0.10 + 0.20 against 0.30 because binary doubles give slightly more than 0.3 for that sum.
// The payments go through an adapter here, and both are sent by one save.
void test_data_model_two::incoming_settlements_sum_exactly()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    c.execute("INSERT INTO invoice_incoming (invoice_number, gross_sum, paid_sum) VALUES (?, ?, ?)",
              {Value("A-12"), Value(dec("0.30")), Value(dec("0.00"))});
    // The database assigns the id, and as only one incoming invoice was inserted the largest id is
    // the one just created.
    const int id = int(c.query("SELECT max(id) FROM invoice_incoming").scalar().to_int());
    core::DataSession s;
    table_adapter pay(c, s, adapters::invoice_incoming_payments);
    for (const char *amount : {"0.10", "0.20"}) {
        pay.cursor().append_blank();
        pay.cursor().set("invoice_incoming_id", Value(id));
        pay.cursor().set("payment_date", Value(QDate(2024, 4, 2)));
        pay.cursor().set("amount", Value(dec(amount)));
        pay.cursor().set("payment_mode", Value("Átutalás"));
    }
    QVERIFY2(pay.save(true, true), qPrintable(pay.last_error()));
    auto row = paid_columns(c, "invoice_incoming", "id", id);
    QCOMPARE(row[0].to_decimal().rounded(2).to_string(), QStringLiteral("0.30"));
    QCOMPARE(row[1].to_bool(), true);
    // The payment was entered as a date and comes back on the invoice as a datetime, at midnight
    // of that day.
    QCOMPARE(row[2].as_datetime(), core::wall_clock(QDate(2024, 4, 2), QTime(0, 0)));
    QCOMPARE(row[3].to_text(), QStringLiteral("Átutalás"));
}

// Pays 400 and 600 on an invoice of 1000, then deletes the payments one by one. Sum and flag
// follow the remaining rows down to NULL, while date and mode keep their last values.
void test_data_model_two::removing_the_last_payment_keeps_date_and_mode()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    insert_invoice(c, {9, 2, "1000", "1000"});
    core::DataSession s;
    // The order by id matters later: go_bottom and go_top pick the payment to delete by its
    // position.
    table_adapter pay(c, s, adapters::invoice_payments, db::filter("where invoice_header_id = ? ORDER BY id", {Value(9)}));
    auto &cur = pay.cursor();
    // the later payment has the mode that sorts first: the mode follows text order, not dates
    const std::vector<std::tuple<QDate, const char *, const char *>> rows = {
        {QDate(2024, 5, 10), "400", "Készpénz"}, {QDate(2024, 6, 1), "600", "Átutalás"}};
    for (const auto &[day, amount, mode] : rows) {
        cur.append_blank();
        cur.set("invoice_header_id", Value(9));
        cur.set("payment_date", Value(day));
        cur.set("amount", Value(dec(amount)));
        cur.set("payment_mode", Value(mode));
    }
    QVERIFY2(pay.save(true, true), qPrintable(pay.last_error()));
    auto row = paid_columns(c, "invoice_header", "invoice_header_id", 9);
    QCOMPARE(row[1].to_bool(), true);
    QCOMPARE(row[2].as_datetime().date(), QDate(2024, 6, 1));
    // The date above comes from the second payment and the mode from the first, so the two columns
    // are chosen independently and need not describe the same payment.
    QCOMPARE(row[3].to_text(), QStringLiteral("Készpénz"));

    // Reloads the saved rows in the filter's order, so the bottom row is the 600 payment of June.
    pay.refresh();
    cur.go_bottom();
    cur.delete_current();
    QVERIFY2(pay.save(true, true), qPrintable(pay.last_error()));
    row = paid_columns(c, "invoice_header", "invoice_header_id", 9);
    // 400 of 1000 remains, so the flag goes back to false and the date falls back to the payment
    // of May.
    QCOMPARE(row[0].to_decimal().rounded(2).to_string(), QStringLiteral("400.00"));
    QCOMPARE(row[1].to_bool(), false);
    QCOMPARE(row[2].as_datetime().date(), QDate(2024, 5, 10));
    cur.go_top();
    cur.delete_current();
    QVERIFY2(pay.save(true, true), qPrintable(pay.last_error()));
    row = paid_columns(c, "invoice_header", "invoice_header_id", 9);
    // With the last payment gone the sum is NULL rather than 0, and paid_off is NULL too, the same
    // state as an invoice that never had a payment.
    QVERIFY(row[0].is_null());
    QVERIFY(row[1].is_null());
    // No payment is left to take a date or mode from, and the old values must not be wiped.
    QCOMPARE(row[2].as_datetime().date(), QDate(2024, 5, 10));
    QCOMPARE(row[3].to_text(), QStringLiteral("Készpénz"));
}

// Changes a payment by direct SQL. Moving it has to recalculate the invoice it left as well as the
// one it joined.
void test_data_model_two::any_path_that_moves_a_payment_updates_both_invoices()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    insert_invoice(c, {21, 2, "100", "100"});
    insert_invoice(c, {22, 2, "100", "100"});
    c.execute("INSERT INTO invoice_payments (invoice_header_id, payment_date, amount) VALUES (21, ?, ?)",
              {Value(QDate(2024, 1, 5)), Value(dec("100"))});
    QCOMPARE(paid_columns(c, "invoice_header", "invoice_header_id", 21)[1].to_bool(), true);
    // There is a single payment, so no WHERE is needed. Invoice 21 loses its only payment and
    // returns to NULL; invoice 22 receives the 100 and becomes paid.
    c.execute("UPDATE invoice_payments SET invoice_header_id = 22");
    QVERIFY(paid_columns(c, "invoice_header", "invoice_header_id", 21)[0].is_null());
    QCOMPARE(paid_columns(c, "invoice_header", "invoice_header_id", 22)[1].to_bool(), true);
    // A change of amount alone must also be recalculated: 99.99 is below 100, so the flag turns
    // false.
    c.execute("UPDATE invoice_payments SET amount = ?", {Value(dec("99.99"))});
    QCOMPARE(paid_columns(c, "invoice_header", "invoice_header_id", 22)[1].to_bool(), false);
}

// Both kinds of invoice run through the same test body. They differ in table names, in the key of
// the invoice and in the column by which a payment refers to it.
void test_data_model_two::two_workstations_paying_one_invoice_at_once_data()
{
    QTest::addColumn<QString>("invoices");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("link");
    QTest::newRow("issued") << "invoice_header" << "invoice_header_id" << "invoice_payments" << "invoice_header_id";
    QTest::newRow("incoming") << "invoice_incoming" << "id" << "invoice_incoming_payments" << "invoice_incoming_id";
}

// A pays 600 and B 400 of 1000 at once; B's insert waits for A's commit, and
// the sums must count both.
void test_data_model_two::two_workstations_paying_one_invoice_at_once()
{
    QFETCH(QString, invoices);
    QFETCH(QString, key);
    QFETCH(QString, payments);
    QFETCH(QString, link);
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    c.execute(QStringLiteral("INSERT INTO %1 (%2, gross_sum) VALUES (31, ?)").arg(invoices, key), {Value(dec("1000"))});
    // This column is set for issued invoices only. Total stays unset, so the gross sum of 1000 is
    // the amount the two payments have to reach.
    if (invoices == u"invoice_header")
        c.execute("UPDATE invoice_header SET payment_type_id = 2 WHERE invoice_header_id = 31");
    const QString pay = QStringLiteral("INSERT INTO %1 (%2, payment_date, amount) VALUES (31, ?, ?)").arg(payments, link);
    // Two open transactions need two connections. The third one, c, stays outside both, so it can
    // watch the lock and read the result.
    auto a = t.connect();
    auto b = t.connect();
    // The transaction is left open after the insert, so the 600 is still uncommitted when B
    // starts.
    a->begin();
    a->execute(pay, {Value(QDate(2024, 3, 1)), Value(dec("600"))});
    std::atomic<bool> started{false};
    QString failure;
    // Database errors are caught inside the thread, because an exception leaving a std::thread
    // ends the process. The message is read only after join, so the string needs no lock.
    std::thread other([&] {
        try {
            started = true;
            db::in_transaction(*b, [&] { b->execute(pay, {Value(QDate(2024, 3, 2)), Value(dec("400"))}); });
        } catch (const db::error &e) {
            failure = e.message();
        }
    });
    // The flag shows only that the thread runs, not that its insert has reached the database; the
    // wait below covers the rest.
    while (!started)
        std::this_thread::yield();
    if (t.backend() == db::backend::postgres) {
        // until B waits for A's lock
        const int pid = static_cast<db::postgres_connection &>(*b).backend_pid();
        // Looks up to 500 times with 10 ms between, so about five seconds at most. If no lock wait
        // is seen the test goes on, and the sum check still decides.
        for (int i = 0; i < 500 && c.query("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ? AND wait_event_type = 'Lock'", {Value(pid)})
                                        .scalar()
                                        .to_int() == 0;
             ++i)
            QTest::qWait(10);
    } else {
        // Other backends are not asked about locks here, so B gets a fixed time to reach its
        // insert.
        QTest::qWait(200);
    }
    // The commit must come before join: B waits for A's lock, so joining first would leave both
    // waiting.
    a->commit();
    other.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const auto row = paid_columns(c, invoices.toLatin1().constData(), key.toLatin1().constData(), 31);
    // A sum taken without seeing the other payment would leave 600 or 400 here and the invoice
    // unpaid.
    QCOMPARE(row[0].to_decimal().rounded(2).to_string(), QStringLiteral("1000.00"));
    QCOMPARE(row[1].to_bool(), true);
}

void test_data_model_two::instant_line_keys_never_reach_the_server_data()
{
    QTest::addColumn<QString>("table");
    // One data row per table, named after it, so a failure names the table concerned.
    for (const adapters::table_def *d : adapters::instant_tables())
        QTest::newRow(d->name) << QString::fromUtf8(d->name);
}

void test_data_model_two::instant_line_keys_never_reach_the_server()
{
    QFETCH(QString, table);
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    const adapters::table_def &def = *adapters::find_table(table);
    server::create_tables(c, {&def});
    // Works for differing tables by taking the first key column and the first column that is
    // written. Key and other are column positions in def, used for both the cursor and the names
    // in the SQL.
    const int key = def.key_columns().front();
    const int other = def.written_columns().front();
    const QString key_name = QString::fromUtf8(def.columns[key].name);
    const QString other_name = QString::fromUtf8(def.columns[other].name);
    core::DataSession s;
    table_adapter a(c, s, def);
    // The key is not set, so the rows get theirs on saving. Both receive a non-null sample, which
    // makes a later null recognisable as the change.
    for (int i = 0; i < 2; ++i) {
        a.cursor().append_blank();
        a.cursor().set(other, sample(def.columns[other].type));
    }
    QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    // Reloads the rows so that the key read below is the one stored in the database.
    a.refresh();
    auto &cur = a.cursor();
    cur.go_top();
    const Value first_key = cur.get(key);
    // The new key belongs to no stored row. An update that searched by it would match nothing, so
    // the save has to locate the row by the key it was loaded with.
    cur.set(key, Value(first_key.to_int() + 1000));
    cur.set(other, Value());
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(key_name, other_name, def.table());
    const auto rows = c.query(sql).rows;
    QCOMPARE(int(rows.size()), 2);
    // The stored key is still the old one, although the cursor had it raised by 1000.
    QCOMPARE(rows[0][0].to_int(), first_key.to_int());
    QVERIFY(rows[0][1].is_null());        // the rest of the change was written to the row of the old key
    QVERIFY(!rows[1][1].is_null());       // and to no other row
}

// Changes the subcontractor and the cost in one edit. Only the cost may arrive: the row keeps
// subcontractor 5 and its area_cost goes from 1000 to 1200.
void test_data_model_two::cost_row_keeps_its_subcontractor()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::create_tables(c, {&adapters::subcontractor_cost});
    c.execute("INSERT INTO subcontractor_cost (subcontractor_id, cost_date, area_cost) VALUES (5, ?, 1000)",
              {Value(QDate(2024, 2, 1))});
    core::DataSession s;
    table_adapter a(c, s, adapters::subcontractor_cost);
    a.cursor().go_top();
    a.cursor().set("subcontractor_id", Value(6));
    a.cursor().set("area_cost", Value(1200));
    QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    const auto row = c.query("SELECT subcontractor_id, area_cost FROM subcontractor_cost").rows.at(0);
    QCOMPARE(row[0].to_int(), 5);
    QCOMPARE(row[1].to_int(), 1200);
}

void test_data_model_two::distance_rows_are_found_by_both_towns()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::create_tables(c, {&adapters::tavolsag});
    // Three rows share honnan 1 and differ in hova, with km 20, 30 and 40.
    for (int to : {2, 3, 4})
        c.execute("INSERT INTO tavolsag (honnan, hova, km) VALUES (1, ?, ?)", {Value(to), Value(to * 10)});
    core::DataSession s;
    table_adapter a(c, s, adapters::tavolsag, db::filter("where honnan = ? ORDER BY hova", {Value(1)}));
    auto &cur = a.cursor();
    cur.go_top();
    // Moves to the row with hova 3. An update that matched on honnan alone would set all three
    // rows to 99 instead of the middle one.
    cur.skip();
    cur.set("km", Value(99));
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    QCOMPARE(column_texts(c, "SELECT km FROM tavolsag ORDER BY hova"), (QStringList{"20", "99", "40"}));
}

void test_data_model_two::dpd_parcel_stages_a_shipment_once()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    auto other = t.connect();
    c.execute("INSERT INTO dpd_parcel (pickup_id, parcel_weight) VALUES (?, ?)", {Value(77), Value(dec("12.3"))});
    // The duplicate comes from a second connection, so the refusal has to come from the database
    // and not from anything the first connection remembers.
    QVERIFY_THROWS_EXCEPTION(db::error, other->execute("INSERT INTO dpd_parcel (pickup_id) VALUES (?)", {Value(77)}));
    // The uniqueness applies to real ids only: rows with a NULL pickup_id may repeat. One accepted
    // parcel and these two make the 3 counted below.
    c.execute("INSERT INTO dpd_parcel (pickup_id) VALUES (NULL)");
    c.execute("INSERT INTO dpd_parcel (pickup_id) VALUES (NULL)");
    QCOMPARE(c.query("SELECT count(*) FROM dpd_parcel").scalar().to_int(), 3);
}

void test_data_model_two::arriving_rows_are_stamped()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    const QDateTime before = core::now();
    c.execute("INSERT INTO claim (customer_id, contact_name) VALUES (1, 'Kiss Anna')");
    c.execute("INSERT INTO q47_address (nev) VALUES ('Posta')");
    const QDateTime given = core::wall_clock(QDate(2020, 1, 2), QTime(3, 4, 5));
    // A date given by the caller must be kept; the stamp fills in only where the insert names no
    // date, as in the two inserts above.
    c.execute("INSERT INTO invoice_header (invoice_header_id, insert_date) VALUES (5, ?)", {Value(given)});
    for (const char *sql : {"SELECT insert_date FROM claim", "SELECT letrehozva FROM q47_address"}) {
        const Value v = c.query(QString::fromLatin1(sql)).scalar();
        QVERIFY2(v.type() == Value::kind::datetime, sql);
        // the server's local clock: within a day of ours, whatever zones the two keep
        QVERIFY2(qAbs(v.as_datetime().secsTo(before)) < 24 * 3600, qPrintable(v.to_text()));
    }
    QCOMPARE(c.query("SELECT insert_date FROM invoice_header").scalar().as_datetime(), given);
    // The statements below use PostgreSQL's session zone and its pg_settings view, so they run on
    // that backend only.
    if (t.backend() == db::backend::postgres) {
        // the server's zone, not the session's, however often the session asks
        c.execute_script("SET TimeZone = 'Pacific/Kiritimati'");
        // Asks twice in the same session, so that a result remembered from the first call is
        // checked as well.
        for (int i = 0; i < 2; ++i) {
            // reset_val is the zone that RESET would restore, so the SET above does not change it.
            // statement_timestamp stays fixed within one statement, which allows the two columns
            // to be compared for equality, here to the millisecond.
            const auto r = c.query("SELECT server_local_now(), (statement_timestamp() AT TIME ZONE "
                                   "(SELECT reset_val FROM pg_settings WHERE name = 'TimeZone'))::timestamp(3)");
            QCOMPARE(r.rows[0][0], r.rows[0][1]);
        }
    }
}

// Saves a new row through each of two courier cost tables built by init_db, which fails if a
// definition and its table do not fit together.
void test_data_model_two::own_courier_cost_tables_open()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    core::DataSession s;
    // The bound values fill the question marks in order: 2 for shipment_type_id, 3 for service_id.
    table_adapter packs(c, s, adapters::courier_cost_packs, db::filter("where shipment_type_id = ? and service_id = ?", {Value(2), Value(3)}));
    packs.cursor().append_blank();
    packs.cursor().set("courier_id", Value(4));
    packs.cursor().set("price", Value(dec("125.5")));
    QVERIFY2(packs.save(true, true), qPrintable(packs.last_error()));
    table_adapter options(c, s, adapters::courier_cost_delivery_options);
    options.cursor().append_blank();
    options.cursor().set("courier_id", Value(4));
    options.cursor().set("delivery_pickup_request", Value(dec("300")));
    QVERIFY2(options.save(true, true), qPrintable(options.last_error()));
    QCOMPARE(c.query("SELECT count(*) FROM courier_cost_delivery_options WHERE courier_id = 4").scalar().to_int(), 1);
}

// Two claims use different sets of people, so each name column of the view is shown to follow its
// own id and to stay NULL where the claim has none.
void test_data_model_two::claims_view_names_the_people()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    auto &c = t.conn();
    server::init_db(c);
    c.execute("INSERT INTO customer (customer_id, name) VALUES (31, 'Alma Kft')");
    // The table name is in brackets because user is a reserved word in PostgreSQL.
    c.execute("INSERT INTO [user] (user_id, name) VALUES (1, 'Rögzítő Rita')");
    c.execute("INSERT INTO [user] (user_id, name) VALUES (2, 'Intéző Imre')");
    c.execute("INSERT INTO claim_code (claim_code, description) VALUES ('SK', 'Sérült küldemény')");
    // Selecting from claim_code picks up the generated claim_code_id without the test having to
    // know it.
    c.execute("INSERT INTO claim (customer_id, claim_code_id, created_by, assigned_to, contact_name, problem_statement) "
              "SELECT 31, claim_code_id, 1, 2, 'Kiss Anna', 'Törött' FROM claim_code");
    // This claim has no code and no assignee, but it has an approver. The two users also swap
    // roles: user 2 created it and user 1 approved it.
    c.execute("INSERT INTO claim (customer_id, created_by, approved_by, contact_name) VALUES (31, 2, 1, 'Nagy Péter')");
    const auto r = c.query("SELECT claim_code, customer_name, created_by_name, assigned_to_name, closed_by_name, "
                           "approved_by_name, contact_name, insert_date FROM claims ORDER BY claim_id");
    // Both claims must appear. A view that required a matching code or person for every column
    // would drop them, as each lacks some.
    QCOMPARE(int(r.rows.size()), 2);
    QCOMPARE(r.rows[0][0].to_text(), QStringLiteral("SK"));
    QCOMPARE(r.rows[0][1].to_text(), QStringLiteral("Alma Kft"));
    QCOMPARE(r.rows[0][2].to_text(), QStringLiteral("Rögzítő Rita"));
    QCOMPARE(r.rows[0][3].to_text(), QStringLiteral("Intéző Imre"));
    QVERIFY(r.rows[0][4].is_null());
    QVERIFY(r.rows[0][5].is_null());  // still active
    QVERIFY(!r.rows[0][7].is_null());
    QVERIFY(r.rows[1][0].is_null());
    QCOMPARE(r.rows[1][5].to_text(), QStringLiteral("Rögzítő Rita"));
    // Only the first claim counts here, so filtering on a missing approver separates the claims
    // still active from the approved one.
    QCOMPARE(c.query("SELECT count(*) FROM claims WHERE approved_by_name IS NULL").scalar().to_int(), 1);
}

// Generates a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(test_data_model_two)
#include "test_data_model_two.moc"
