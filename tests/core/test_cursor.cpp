#include "core/collation.h"
#include "core/cursor.h"
#include "core/cursor_model.h"
#include "core/data_session.h"

#include <QTest>

using core::Cursor;
using core::Schema;
using core::Value;

namespace {

Schema people_schema()
{
    return Schema::parse("ID I, NAME V(30), CODE C(4), PAY N(10,2), DAY D");
}

void fill(Cursor &c)
{
    c.load({
        {Value(3), Value("Zoltán"), Value("C   "), Value(*core::Decimal::parse("10.00")), Value(QDate(2012, 1, 3))},
        {Value(1), Value("Ádám"), Value("A   "), Value(*core::Decimal::parse("5.50")), Value(QDate(2012, 1, 1))},
        {Value(2), Value("Csaba"), Value("B   "), Value(), Value(QDate(2012, 1, 2))},
        {Value(4), Value("Aladár"), Value("D   "), Value(), Value()},
    });
}

QStringList names_in_order(Cursor &c)
{
    QStringList out;
    for (c.go_top(); !c.eof(); c.skip())
        out << c.get("name").as_text();
    return out;
}

} // namespace

class test_cursor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigation_and_deleted_rows_hidden()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        QCOMPARE(c.count(), 4);
        c.go_top();
        QCOMPARE(c.get("ID").as_int(), 3);
        c.skip();
        c.delete_current();
        QCOMPARE(c.count(), 3);
        QCOMPARE(names_in_order(c), (QStringList{"Zoltán", "Csaba", "Aladár"}));
        c.go_bottom();
        c.skip(-10);
        QVERIFY(c.bof());
        c.skip(10);
        QVERIFY(c.eof());
        QVERIFY(c.get(0).is_null());
    }

    void hungarian_order_and_descending_tags()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.add_tag({"name", core::key::column("name")});
        c.add_tag({"name_desc", core::key::column("name"), true});
        c.set_order("name");
        // Á sorts with A, Cs after C: Ádám, Aladár, Csaba, Zoltán
        QCOMPARE(names_in_order(c), (QStringList{"Ádám", "Aladár", "Csaba", "Zoltán"}));
        c.set_order("NAME_DESC");
        QCOMPARE(names_in_order(c), (QStringList{"Zoltán", "Csaba", "Aladár", "Ádám"}));
    }

    // A long text order (sorted by collation keys made once per row) agrees
    // with hungarian_compare pair by pair: digraphs, accents, case, trailing
    // blanks, empty and null keys, ascending and descending.
    void text_order_agrees_with_hungarian_compare()
    {
        const QStringList words{"cs", "Cs", "csa", "cz", "c", "dzs", "dz", "d", "ó", "ö", "ő", "o", "O", "zs", "z", "ty", "t ",
                                "t", "", "ssz", "sz", "s", "Á", "á", "a", "A", "ly", "l", "nyúl", "nyul", "Nyúl", "ny"};
        Cursor c("cwords", Schema::parse("ID I, W V(20)"));
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 600; ++i) {
            const QString w = words[(i * 7) % words.size()] + words[(i * 13 + 5) % words.size()];
            rows.push_back({Value(i), i % 50 == 0 ? Value() : Value(w)});
        }
        c.load(rows);
        for (const bool descending : {false, true}) {
            c.drop_tags();
            c.add_tag({"w", core::key::column("w"), descending});
            c.set_order("w");
            std::vector<Value> seen;
            for (c.go_top(); !c.eof(); c.skip())
                seen.push_back(c.get("w"));
            QCOMPARE(seen.size(), rows.size());
            for (size_t i = 1; i < seen.size(); ++i) {
                const Value &a = seen[i - 1], &b = seen[i];
                int cmp = 0;
                if (a.type() == Value::kind::text && b.type() == Value::kind::text)
                    cmp = core::hungarian_compare(a.as_text(), b.as_text());
                else
                    cmp = a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
                QVERIFY2(descending ? cmp >= 0 : cmp <= 0, qPrintable(a.to_text() + " / " + b.to_text()));
            }
        }
    }

    void composite_keys_sort_numbers_as_numbers()
    {
        Cursor c("cpeople", people_schema());
        c.load({{Value(10), Value("x"), Value(), Value(), Value()}, {Value(9), Value("x"), Value(), Value(), Value()}});
        c.add_tag({"k", core::key::joined({"name", "id"}, 6)});
        c.set_order("k");
        c.go_top();
        QCOMPARE(c.get("id").as_int(), 9);
        QVERIFY(c.seek(Value("x000010")));
        QCOMPARE(c.get("id").as_int(), 10);
    }

    void seek_is_exact_with_trailing_blanks_ignored()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.add_tag({"code", core::key::column("code")});
        c.set_order("code");
        QVERIFY(c.seek(Value("B")));
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Csaba"));
        // no nearest row on a failed lookup
        QVERIFY(!c.seek(Value("BB")));
        QVERIFY(c.eof());
        QVERIFY(!c.seek(Value("b")));
    }

    void buffering_keeps_old_values_and_reverts()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.go_top();
        const int rec = c.recno();
        c.set("name", Value("Zoli"));
        c.set("pay", Value("11.005"));
        QCOMPARE(c.get("pay").as_decimal().to_string(), QStringLiteral("11.01"));
        QCOMPARE(c.old_value(rec, 1).as_text(), QStringLiteral("Zoltán"));
        QCOMPARE(c.changed_columns(rec), (std::vector<int>{1, 3}));
        QVERIFY_THROWS_EXCEPTION(core::value_error, c.set("name", Value(QString(31, u'x'))));
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Zoli"));
        c.revert(rec);
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Zoltán"));
        QVERIFY(!c.has_pending());
    }

    void leave_hook_runs_when_moving_off_a_changed_row()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        std::vector<int> written;
        c.set_leave_hook([&](int recno) {
            written.push_back(recno);
            c.accept(recno);
            return true;
        });
        c.go_top();
        c.skip();   // clean row: no write
        QVERIFY(written.empty());
        c.set("name", Value("Ádámka"));
        c.skip();
        QCOMPARE(written, (std::vector<int>{1}));
        c.append_blank();
        c.set("id", Value(5));
        c.flush_current();
        QCOMPARE(written.size(), size_t(2));
    }

    void appended_then_deleted_rows_send_nothing()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.append_blank();
        c.set("id", Value(9));
        c.delete_current();
        QVERIFY(!c.has_pending());
        QCOMPARE(c.count(), 4);
        c.go_top();
        c.delete_current();
        QCOMPARE(c.pending_rows(), (std::vector<int>{0}));
        c.revert_all();
        QCOMPARE(c.count(), 4);
    }

    void index_follows_key_changes()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.add_tag({"id", core::key::column("id")});
        c.set_order("id");
        c.go_top();
        c.set("id", Value(99));
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Ádám"));   // pointer stays on the row
        c.go_bottom();
        QCOMPARE(c.get("id").as_int(), 99);
        c.append({Value(0), Value("Első"), Value(), Value(), Value()});
        c.go_top();
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Első"));
    }

    void session_aliases_are_case_insensitive_and_unique()
    {
        core::DataSession s;
        auto &c = s.create("cConsignee", people_schema());
        QCOMPARE(s.find("CCONSIGNEE"), &c);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, s.create("cconsignee", people_schema()));
        s.create("other", people_schema());
        QVERIFY(s.select("CCONSIGNEE"));
        s.close("nosuch");
        QCOMPARE(s.selected(), &c);
        s.close("cconsignee");
        QVERIFY(!s.used("cconsignee"));
        QVERIFY(s.selected() == nullptr);
        QVERIFY(!s.select("cconsignee"));
    }

    void model_shows_visible_rows_in_order()
    {
        core::DataSession s;
        auto &c = s.create("cpeople", people_schema());
        fill(c);
        core::cursor_model m(c);
        QCOMPARE(m.rowCount(), 4);
        c.go_top();
        c.delete_current();
        QCOMPARE(m.rowCount(), 3);
        c.add_tag({"name", core::key::column("name")});
        c.set_order("name");
        QCOMPARE(m.data(m.index(0, 1)).toString(), QStringLiteral("Ádám"));
        s.close("cpeople");
        QCOMPARE(m.rowCount(), 0);
    }

    // Every kind of value, and values the store cannot hold natively (an
    // integer in a text column, a decimal of another scale), read back as loaded.
    void loaded_values_read_back_as_given_data()
    {
        QTest::addColumn<Value>("given");
        QTest::addColumn<QString>("type");
        QTest::newRow("integer") << Value(-2147483648LL * 4) << "I";
        QTest::newRow("decimal") << Value(*core::Decimal::parse("-412.57")) << "N(10,2)";
        QTest::newRow("decimal, other scale") << Value(*core::Decimal::parse("1.5")) << "N(10,2)";
        QTest::newRow("text") << Value("Győr 😀 utca") << "V(30)";
        QTest::newRow("empty text") << Value("") << "V(30)";
        QTest::newRow("padded text") << Value("AB  ") << "C(4)";
        QTest::newRow("memo") << Value(QString(5000, u'ő')) << "M";
        QTest::newRow("integer in a text column") << Value(7) << "V(30)";
        QTest::newRow("flag") << Value(true) << "L";
        QTest::newRow("date") << Value(QDate(1899, 12, 30)) << "D";
        QTest::newRow("date-time") << Value(QDateTime(QDate(2012, 3, 25), QTime(2, 30, 15, 123))) << "T";
        QTest::newRow("null") << Value() << "D";
    }
    void loaded_values_read_back_as_given()
    {
        QFETCH(Value, given);
        QFETCH(QString, type);
        Cursor c("cone", Schema::parse("A I, X " + type + ", Z V(5)"));
        // Streamed, loaded whole and loaded cell by cell: the same values.
        c.load_row({Value(1), given, Value("z")});
        c.finish_load();
        QCOMPARE(c.value(0, 1).type(), given.type());
        QVERIFY(c.value(0, 1) == given);
        c.load({{Value(1), given, Value("z")}, {Value(2), Value(), Value()}});
        QCOMPARE(c.value(0, 1).type(), given.type());
        QVERIFY(c.value(0, 1) == given);
        QVERIFY(c.value(1, 1).is_null());
        QCOMPARE(c.value(0, 2).as_text(), QStringLiteral("z"));
        c.go_top();
        c.set("Z", Value("y"));
        QVERIFY(c.old_value(0, 1) == given);
        QCOMPARE(c.changed_columns(0), std::vector<int>{2});
        c.revert(0);
        QVERIFY(c.value(0, 1) == given);
        QCOMPARE(c.value(0, 2).as_text(), QStringLiteral("z"));
    }

    // A load that fails half-way leaves the rows the cursor held.
    void abandoned_load_keeps_the_rows_held()
    {
        Cursor c("cpeople", people_schema());
        fill(c);
        c.begin_load();
        c.put_int(0, 9);
        c.put_text(1, "Új", 3);
        c.put_text(2, "X", 1, 3);
        c.put_null(3);
        c.put_null(4);
        c.end_row();
        c.abandon_load();
        QCOMPARE(c.count(), 4);
        QCOMPARE(c.value(1, 1).as_text(), QStringLiteral("Ádám"));
        c.begin_load();
        c.put_int(0, 9);
        c.put_text(1, "Új", 3);
        c.put_text(2, "X", 1, 3);
        c.put_decimal(3, 1250);
        c.put_null(4);
        c.end_row();
        c.finish_load();
        QCOMPARE(c.count(), 1);
        QCOMPARE(c.get("code").as_text(), QStringLiteral("X   "));
        QCOMPARE(c.get("pay").as_decimal().to_string(), QStringLiteral("12.50"));
    }

    // Columns left to the row filler are filled once per row, on the first
    // read, before an edit keeps the row's loaded values, and for the keys of an order.
    void row_filler_fills_unloaded_columns_once_per_row()
    {
        Cursor c("cpeople", people_schema());
        std::vector<int> filled;
        c.set_row_filler({1, 4}, [&](Cursor &cur, int recno) {
            filled.push_back(recno);
            cur.set_loaded_value(recno, 1, Value(QStringLiteral("Név %1").arg(cur.value(recno, 0).as_int())));
            cur.set_loaded_value(recno, 4, Value(QDate(2012, 1, 1).addDays(cur.value(recno, 0).as_int())));
        });
        int notified = 0;
        c.add_listener([&] { ++notified; });
        fill(c);
        QVERIFY(!c.column_loaded(1));
        QVERIFY(c.column_loaded(2));
        QVERIFY(filled.empty());
        c.go_top();
        QCOMPARE(c.get("code").as_text(), QStringLiteral("C   "));
        QVERIFY(filled.empty());
        notified = 0;
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Név 3"));
        QCOMPARE(c.get("day").as_date(), QDate(2012, 1, 4));
        QCOMPARE(filled, std::vector<int>{0});
        QCOMPARE(notified, 0);
        c.skip();
        c.set("code", Value("Q"));
        QCOMPARE(filled, (std::vector<int>{0, 1}));
        QCOMPARE(c.old_value(1, 1).as_text(), QStringLiteral("Név 1"));
        QCOMPARE(c.changed_columns(1), std::vector<int>{2});
        c.add_tag({"name", core::key::column("name"), true});
        c.set_order("name");
        QCOMPARE(filled.size(), size_t(4));
        QCOMPARE(names_in_order(c), (QStringList{"Név 4", "Név 3", "Név 2", "Név 1"}));
        c.append({Value(5), Value("Új"), Value(), Value(), Value()});
        QCOMPARE(c.get("name").as_text(), QStringLiteral("Új"));
        QCOMPARE(filled.size(), size_t(4));
        // A fresh load fills again (every row here: the order's keys read the name).
        fill(c);
        QCOMPARE(filled.size(), size_t(8));
        QCOMPARE(c.value(1, 1).as_text(), QStringLiteral("Név 1"));
        QCOMPARE(filled.size(), size_t(8));
        // An empty list loads every column.
        c.set_row_filler({}, {});
        fill(c);
        QCOMPARE(c.value(1, 1).as_text(), QStringLiteral("Ádám"));
    }

    // A long load crosses the store's blocks: numbers past the growing blocks,
    // texts across many blocks (empty ones, one longer than a block), nulls
    // scattered; every cell reads back as it was put, also in a second cursor
    // that takes the blocks the first let go.
    void long_loads_read_back_across_the_blocks()
    {
        for (int round = 0; round < 2; ++round) {
            Cursor c("clong", Schema::parse("ID I, NAME V(20), NOTE M, PAY N(10,2), DAY D"));
            const int rows = 40000 - round * 7;
            auto name = [](int i) { return i % 7 == 3 ? QString() : QStringLiteral("Név %1 %2").arg(i).arg(QString(i % 13, u'ő')); };
            const QString long_note(70000, u'x');
            c.begin_load();
            for (int i = 0; i < rows; ++i) {
                c.put_int(0, i);
                const QByteArray n = name(i).toUtf8();
                c.put_text(1, n.constData(), n.size());
                if (i == 20000) {
                    const QByteArray b = long_note.toUtf8();
                    c.put_text(2, b.constData(), b.size());
                } else if (i % 5 == 0) {
                    c.put_null(2);
                } else {
                    c.put_text(2, "m", 1);
                }
                if (i % 3 == 0)
                    c.put_null(3);
                else
                    c.put_decimal(3, -i);
                c.put_date(4, QDate(2012, 1, 1).toJulianDay() + i);
                c.end_row();
            }
            c.finish_load();
            QCOMPARE(c.physical_count(), rows);
            for (int i = 0; i < rows; ++i) {
                QCOMPARE(c.value(i, 0).as_int(), std::int64_t(i));
                QCOMPARE(c.value(i, 1).as_text(), name(i));
                const Value note = c.value(i, 2);
                if (i == 20000)
                    QCOMPARE(note.as_text(), long_note);
                else if (i % 5 == 0)
                    QVERIFY(note.is_null());
                else
                    QCOMPARE(note.as_text(), QStringLiteral("m"));
                QCOMPARE(c.value(i, 3).is_null(), i % 3 == 0);
                if (i % 3)
                    QCOMPARE(c.value(i, 3).as_decimal().mantissa(), std::int64_t(-i));
                QCOMPARE(c.value(i, 4).as_date(), QDate(2012, 1, 1).addDays(i));
            }
        }
    }
};

QTEST_GUILESS_MAIN(test_cursor)
#include "test_cursor.moc"
