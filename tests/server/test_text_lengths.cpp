/*
 * Checks that text widths are counted in characters, not in QString's UTF-16 units, on two paths
 * to the server. The first saves a row through a table_adapter built on note, reads it back with
 * plain SQL and then through a second adapter in a new session. The second calls the
 * insert_customer procedure with a parameter of limited width. Both use values that fit by
 * characters but hold one unit more, then go one character over to see the refusal.
 */
#include "adapters/table_adapter.h"
#include "db/procedures.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QTest>

using core::Value;
namespace type = core::type;

namespace {

// Both text columns are 20 wide, so one save shows the difference: the V column gives a value back
// as it was set, the C column fills it up with spaces.
const adapters::table_def note = {
    .name = "note_lengths",
    .key = {"note_id"},
    .identity = true,
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::builder,
    .columns = {
        {"note_id", type::I, false},
        {"note", type::V(20)},
        {"code", type::C(20)},
    },
};

// 19 characters and one beyond the 16-bit range: 20 characters, 21 UTF-16 units.
const QString smile = QString::fromUtf8("😀");
const QString twenty = QString::fromUtf8("Kézbesítve 12345678") + smile;

} // namespace

// Both servers count characters; so must every check of ours before them.
class test_text_lengths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_character_beyond_16_bits_counts_once()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        server::create_tables(t.conn(), {&note});
        // left() counts units, and the first 18 are one unit each, so this is 19 characters in 20
        // units. A count of units would find the C(20) column full and leave out the one space
        // expected below.
        const QString nineteen = twenty.left(18) + smile;  // 19 characters
        {
            core::DataSession s;
            adapters::table_adapter a(t.conn(), s, note);
            a.cursor().append_blank();
            a.cursor().set("note", Value(twenty));
            a.cursor().set("code", Value(nineteen));
            QVERIFY2(a.save(), qPrintable(a.last_error()));
            // 21 characters are refused by set() itself, before any save.
            QVERIFY_THROWS_EXCEPTION(core::value_error, a.cursor().set("note", Value(twenty + "x")));
        }
        const auto r = t.conn().query("SELECT note, code, length(note), length(code) FROM note_lengths");
        QCOMPARE(r.rows[0][0].to_text(), twenty);
        QCOMPARE(r.rows[0][1].to_text(), nineteen + " ");
        QCOMPARE(r.rows[0][2].to_int(), 20);
        // PostgreSQL's length() of a char(n) leaves the padding out.
        QCOMPARE(r.rows[0][3].to_int(), t.backend() == db::backend::sqlite ? 20 : 19);

        core::DataSession s;
        adapters::table_adapter again(t.conn(), s, note);
        again.cursor().go_top();
        QCOMPARE(again.cursor().get("note").as_text(), twenty);
        QCOMPARE(again.cursor().get("code").as_text(), nineteen + " ");
    }

    void a_procedure_parameter_counts_characters_too()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        server::init_db(t.conn());
        server::register_procedures();
// GCC 12 at -O2 takes the empty Value moved into a parameter for uninitialised
// (the same false positive as in the fee calls of the facade).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        auto insert_customer = [&](const QString &vat_id) {
            // Parameters go by position: vat_id is the fourteenth, and the last entry, added with
            // true, carries the new key back.
            std::vector<db::proc_param> p;
            for (const Value &v : {Value("Béta Bt."), Value(), Value("Pécs"), Value(7621), Value(), Value(), Value(), Value(), Value(),
                                   Value(false), Value(2), Value(false), Value(), Value(vat_id), Value(), Value()})
                p.emplace_back(v);
            p.emplace_back(Value(), true);
            t.conn().call_procedure(QStringLiteral("insert_customer"), p);
            return p.back().value;
        };
#pragma GCC diagnostic pop
        // right() counts units too: 14 plain characters and the two units of smile.
        const QString fifteen = twenty.right(16);  // 15 characters for the V(15) vat_id
        const Value id = insert_customer(fifteen);
        QCOMPARE(t.conn().query("SELECT vat_id FROM customer WHERE customer_id = ?", {id}).scalar().to_text(), fifteen);
        try {
            insert_customer(fifteen + "1");
            QFAIL("a 16-character value was taken");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("legfeljebb 15 karakter")), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(test_text_lengths)
#include "test_text_lengths.moc"
