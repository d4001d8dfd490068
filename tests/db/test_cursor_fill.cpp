/*
 * Checks that filling a cursor directly from a query or a stored list gives the same cells as
 * reading a result set and conforming each value afterwards. One table of ordinary and edge values
 * feeds both paths: cursor_fill writes the cursor under test, expected() builds the reference
 * rows, and compare_rows() sets them side by side. A second test has the fill fail part way and
 * looks at what the cursor still holds. The column order of the select and of the cursor schema
 * must agree, since one of the ways matches columns by position.
 */
#include "core/cursor_fill.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "support/test_database.h"

#include <QTest>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;

namespace {

// The four rows are an ordinary one, one with negative amounts and empty texts, one that is null
// except for its id, and one with outer blanks, a lone line break and midnight. Empty text and
// null stand in separate rows so that a fill mixing them up is noticed.
void make_table(db::Connection &c)
{
    const bool pg = c.kind() == db::backend::postgres;
    c.execute_script(QStringLiteral("CREATE TABLE cells (id INTEGER PRIMARY KEY, amount NUMERIC(10,2), coord NUMERIC(10,8), "
                                    "name VARCHAR(20), code CHAR(4), note TEXT, day DATE, moment TIMESTAMP, flag %1, "
                                    "digits VARCHAR(10))")
                         .arg(pg ? "SMALLINT" : "BOOLEAN"));
    // The first row strains text and time handling. The emoji takes two UTF-16 units, the note of
    // 3000 two-byte letters is 6000 bytes in UTF-8, and 02:30 on 25 March 2012 falls in the hour
    // skipped by the Central European change to summer time.
    const std::vector<std::vector<Value>> rows = {
        {Value(1), Value(*Decimal::parse("412.57")), Value(*Decimal::parse("47.12345678")), Value(QString::fromUtf8("Árvíztűrő 😀")),
         Value("AB"), Value(QString(3000, u'ő')), Value(QDate(2012, 2, 29)), Value(QDateTime(QDate(2012, 3, 25), QTime(2, 30, 15, 123))),
         Value(true), Value("12")},
        {Value(2), Value(*Decimal::parse("-0.05")), Value(*Decimal::parse("-17.5")), Value(""), Value("ABCD"), Value(""),
         Value(QDate(1899, 12, 30)), Value(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), Value(false), Value("-7")},
        {Value(3), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        {Value(4), Value(*Decimal::parse("12345678.99")), Value(*Decimal::parse("0")), Value(" lead and trail "), Value("x"),
         Value("\n"), Value(QDate(2026, 1, 1)), Value(QDateTime(QDate(2026, 1, 1), QTime(0, 0))), Value(true), Value()},
    };
    for (const auto &r : rows)
        c.execute("INSERT INTO cells (id, amount, coord, name, code, note, day, moment, flag, digits) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  r);
}

// The cursor's columns: most as the table has them, some of another type
// (conformed), a wider C(n), one the result lacks.
Schema cursor_schema()
{
    // DIGITS makes an integer of the text "12", and TWICE a text of the number 2. ABSENT has to
    // stay last: a column without a source anywhere earlier would shift the ones after it when
    // filling by position.
    return Schema::parse("ID I, AMOUNT N(10,2), COORD N(12,4), NAME V(20), CODE C(6), NOTE M, DAY D, MOMENT T, FLAG L, "
                         "DIGITS I, TWICE V(10), ABSENT V(5)");
}

// ORDER BY id is needed because the rows are compared by their number, and the two sides come from
// separate runs of the query.
const char *const select_sql = "SELECT id, amount, coord, name, code, note, day, moment, flag, digits, id * 2 AS twice FROM cells ORDER BY id";

// What the loaders always made of the result set: each value conformed to its column.
std::vector<std::vector<Value>> expected(db::Connection &c, const Schema &s)
{
    const db::result_set r = c.query(select_sql);
    std::vector<std::vector<Value>> out;
    for (const auto &row : r.rows) {
        std::vector<Value> v;
        for (int i = 0; i < s.size(); ++i) {
            // A negative index means the result has no such column, as with ABSENT, and the cell
            // is then expected to be null.
            const int from = r.column_index(s.at(i).name);
            v.push_back(from < 0 ? Value() : core::conform(row[static_cast<size_t>(from)], s.at(i).type, s.at(i).name));
        }
        out.push_back(std::move(v));
    }
    return out;
}

// The QtTest macros leave only this helper when they fail. The failure is recorded, but the
// calling test goes on with its next line.
void compare_rows(const Cursor &c, const std::vector<std::vector<Value>> &want)
{
    // Comparing the counts first keeps the indexing of want below within range.
    QCOMPARE(c.physical_count(), static_cast<int>(want.size()));
    for (int r = 0; r < c.physical_count(); ++r)
        for (int col = 0; col < c.schema().size(); ++col) {
            const Value got = c.value(r, col);
            const Value &w = want[static_cast<size_t>(r)][static_cast<size_t>(col)];
            // The kind is compared besides the value, so a cell of the wrong type fails even where
            // == would accept it.
            if (got.type() != w.type() || !(got == w))
                QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 (kind %4), expected %5 (kind %6)")
                                     .arg(r)
                                     .arg(c.schema().at(col).name, got.to_text())
                                     .arg(static_cast<int>(got.type()))
                                     .arg(w.to_text())
                                     .arg(static_cast<int>(w.type()))));
        }
}

} // namespace

class test_cursor_fill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Straight from the C API, by position and through a list procedure by
    // name (whether it reads through list_rows or builds its rows itself): the
    // same values, kinds and nulls as the result set conformed.
    void filled_cells_equal_the_result_set_conformed_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("query by position") << 0;
        QTest::newRow("list procedure by name") << 1;
        QTest::newRow("procedure that builds its rows") << 2;
    }
    void filled_cells_equal_the_result_set_conformed()
    {
        QFETCH(int, way);
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        db::register_procedure("test_list_cells", [](db::Connection &conn, std::vector<db::proc_param> &) {
            return db::list_rows(conn, select_sql, {});
        }, db::procedure_access::reads);
        // Here the rows arrive complete in the proc_result, so call_procedure has to pass them on
        // to the fill. The check below that the returned rows are empty shows that they went to
        // the sink and were not delivered twice.
        db::register_procedure("test_built_cells", [](db::Connection &conn, std::vector<db::proc_param> &) {
            return db::proc_result{conn.query(select_sql), {}};
        }, db::procedure_access::reads);
        Cursor cur("ccells", cursor_schema());
        // By position the result's columns stand in the cursor's order (the absent one last).
        {
            core::cursor_fill fill(cur, way == 0 ? core::cursor_fill::columns_by::position : core::cursor_fill::columns_by::name);
            std::vector<db::proc_param> none;
            if (way == 0)
                c.query_into(select_sql, {}, fill);
            else
                QVERIFY(c.call_procedure(way == 1 ? "test_list_cells" : "test_built_cells", none, fill).rows.rows.empty());
            fill.finish();
        }
        compare_rows(cur, expected(c, cursor_schema()));
        // These two literals do not depend on core::conform, which expected() itself uses. "AB" is
        // padded to the six characters of C(6), whatever padding CHAR(4) brought along.
        QCOMPARE(cur.value(0, 4).as_text(), QStringLiteral("AB    "));
        // COORD keeps four decimals, and 47.12345678 is rounded to 47.1235; cutting it off would
        // give 47.1234.
        QCOMPARE(cur.value(0, 2).as_decimal().to_string(), QStringLiteral("47.1235"));
        // A call without a sink still gets its rows.
        std::vector<db::proc_param> none;
        QCOMPARE(c.call_procedure("test_list_cells", none).rows.rows.size(), size_t(4));
    }

    // A value that does not fit its column stops the fill with the Hungarian
    // message; the cursor keeps the rows it held, with nothing of the new ones.
    void a_refused_value_leaves_the_rows_held()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        // V(3) is too narrow for the name in the very first row, so the fill is refused there.
        Cursor cur("ccells", Schema::parse("ID I, NAME V(3)"));
        cur.load({{Value(9), Value("régi")}});
        try {
            // The fill lives inside the try block, so it is already destroyed when the cursor is
            // checked after the catch.
            core::cursor_fill fill(cur, core::cursor_fill::columns_by::position);
            c.query_into("SELECT id, name FROM cells ORDER BY id", {}, fill);
            fill.finish();
            QFAIL("a text over the width was taken");
        } catch (const core::value_error &e) {
            QVERIFY(e.message().contains(QStringLiteral("legfeljebb 3 karakter")));
        }
        QCOMPARE(cur.physical_count(), 1);
        // The id 9 occurs only in the row loaded beforehand; the table's ids run from 1 to 4.
        QCOMPARE(cur.value(0, 0).as_int(), 9);
    }
};

QTEST_GUILESS_MAIN(test_cursor_fill)
#include "test_cursor_fill.moc"
