/*
 * Drives the rules behind the invoice register against a real database, without any window. A
 * typical test adds invoices through the fixture, loads the list for a period, makes one invoice
 * current and then adds, edits or deletes its payments. It compares two views of the result: the
 * row the server holds and the row the register's own cursor shows. User messages go to a scripted
 * recorder, so a test can check both the text of a box and that none appeared. The amount table
 * shares one database between its rows, while the other tests that need a database build their
 * own.
 */
#include "core/collation.h"
#include "invoicing/szamlak_rules.h"
#include "szamlak_fixture.h"

#include <QTest>

using namespace register_test;
using invoicing::szamlak_rules;

namespace {

// The register's list loaded for March and the invoice of this number current.
void load_and_pick(szamlak_rules &r, int number)
{
    // The third argument restricts the list to invoices due today; the_selection shows the
    // difference. The search needs a loaded list, so the load comes first. A failed QVERIFY
    // returns from this helper alone: the test is marked failed, but its body goes on.
    r.load(march(1), march(4), false);
    QVERIFY(r.number_search(number));
}

// Reads the current row of the register's cursor, not the database. Compared with paid_state, it
// shows whether the register refreshed its own copy after a payment.
Decimal cursor_decimal(const szamlak_rules &r, const char *field)
{
    return r.invoices()->get(QString::fromLatin1(field)).to_decimal();
}

} // namespace

class test_szamlak : public QObject {
    Q_OBJECT
    // One database for the rows of the amount table (a fresh schema costs most of a second on PostgreSQL).
    std::unique_ptr<register_fixture> shared_;
    // Incremented before use, so the first invoice is 1001. The data rows leave their invoices in
    // the shared database, and a number of its own keeps each row's payment query from finding
    // those of an earlier row.
    int next_number_ = 1000;
    register_fixture &shared()
    {
        // Built on first use, so a run that never reaches the amount table does not pay for the
        // schema.
        if (!shared_)
            shared_ = std::make_unique<register_fixture>();
        // Runs on each call, also when the database already exists, not just when the fixture is
        // built.
        register_fixture::set_the_scene();
        return *shared_;
    }

private Q_SLOTS:
    // Level 1 is refused with exactly one warning, level 2 passes. The box count stays checked at
    // one before the second call, so the warning belongs to the refusal.
    void a_depot_user_is_refused()
    {
        test::scripted_messages msgs;
        services::globals().alk_jog = 1;
        QVERIFY(!szamlak_rules::may_open());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[0].text, QString::fromUtf8("Ehhez nincs jogosultsága!"));
        services::globals().alk_jog = 2;
        QVERIFY(szamlak_rules::may_open());
        // The globals outlive this test, so the level goes back to 0 for the slots that follow.
        services::globals().alk_jog = 0;
    }

    // The server derives the paid state from the payments; the register only
    // writes payments and shows what the server holds.
    void the_paid_state_follows_the_payments()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(101, "Kovács Kft", "2540");
        szamlak_rules r(f.ca());
        load_and_pick(r, 101);

        // 1000 + 1540 = 2540, exactly the invoice's amount, so the sum and the paid flag must both
        // follow after the second payment.
        QVERIFY(r.new_payment(QStringLiteral("1000")));
        QVERIFY(r.new_payment(QStringLiteral("1540")));
        // As used here, the result holds the paid sum at 0, the paid flag at 1 and the last
        // payment date at 2, all read from the server.
        auto s = f.paid_state("invoice_header", "invoice_header_id", 101);
        QCOMPARE(s[0].to_decimal(), dec("2540"));
        QVERIFY(s[1].to_bool());
        QCOMPARE(cursor_decimal(r, "paid_sum"), dec("2540"));
        QVERIFY(r.invoices()->get(QStringLiteral("paid_off")).to_bool());
        // The refreshed paid state must not count as an edit of the invoice row; a pending change
        // here would mean that the register is about to write columns the server owns.
        QVERIFY(!r.invoices()->has_pending());

        // Half a forint over: 2540.50 is not 2540, so the flag turns from true to false. The null
        // check matters because null is a third state, the one without payments.
        QVERIFY(r.new_payment(QStringLiteral("0,50")));
        s = f.paid_state("invoice_header", "invoice_header_id", 101);
        QCOMPARE(s[0].to_decimal(), dec("2540.50"));
        QVERIFY(!s[1].is_null() && !s[1].to_bool());
        QVERIFY(!r.invoices()->get(QStringLiteral("paid_off")).to_bool());

        const Value last_date = s[2];
        QVERIFY(!last_date.is_null());
        // delete_payment works on the current payment, so each round first makes the top row
        // current. The three payments take three rounds.
        while (r.payments()->count() > 0) {
            r.payments()->go_top();
            r.delete_payment();
        }
        s = f.paid_state("invoice_header", "invoice_header_id", 101);
        // Without payments the sum and the flag return to null, not to 0 and false, while the date
        // of the last payment stays. The cursor must show the same three results.
        QVERIFY(s[0].is_null());
        QVERIFY(s[1].is_null());
        QVERIFY(!s[2].is_null());
        QVERIFY(r.invoices()->get(QStringLiteral("paid_sum")).is_null());
        QVERIFY(r.invoices()->get(QStringLiteral("paid_off")).is_null());
        QVERIFY(!r.invoices()->get(QStringLiteral("last_payment_date")).is_null());
        QVERIFY(msgs.boxes.empty());
    }

    // A cash invoice is paid with its total, rounded to 5 Ft.
    void a_cash_invoice_is_paid_off_with_its_total()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        // The amount is 10003 but the cash total is 10005. Measured against 10003 the payment
        // would be 2 too much, and an overpaid invoice is not flagged as paid off, so this passes
        // only if the total is the measure.
        f.add_invoice(102, "Kovács Kft", "10003", {{"payment_type_id", Value(1)}, {"total", money("10005")}});
        szamlak_rules r(f.ca());
        load_and_pick(r, 102);
        QVERIFY(r.new_payment(QStringLiteral("10005")));
        QVERIFY(f.paid_state("invoice_header", "invoice_header_id", 102)[1].to_bool());
        QVERIFY(r.invoices()->get(QStringLiteral("paid_off")).to_bool());
    }

    // Each row gives the typed answer and the amount expected in the database. The last two rows
    // fix the accepted forms: a comma as decimal sign, a minus sign and surrounding blanks.
    void the_amount_box_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");  // empty: no payment
        QTest::newRow("text") << "abc" << "";
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("empty") << "  " << "";
        QTest::newRow("decimal comma") << "12,5" << "12.50";
        QTest::newRow("negative, blanks") << " -300 " << "-300.00";
    }
    // new_payment must return true exactly when a row is stored. The table is queried directly, so
    // the check does not rest on the register's cursor, which is compared separately.
    void the_amount_box()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        register_fixture &f = shared();
        test::scripted_messages msgs;
        const int number = f.add_invoice(++next_number_, "Kovács Kft", "2540");
        szamlak_rules r(f.ca());
        load_and_pick(r, number);
        QCOMPARE(r.new_payment(answer), !stored.isEmpty());
        const auto rows = f.conn().query(QStringLiteral("SELECT amount, payment_date FROM invoice_payments WHERE invoice_header_id = ?"),
                                         {Value(number)});
        QCOMPARE(rows.rows.size(), stored.isEmpty() ? size_t(0) : size_t(1));
        if (!stored.isEmpty()) {
            // Both sides are compared as decimals, so the scale in which the database returns the
            // amount does not matter.
            QCOMPARE(rows.rows[0][0].to_decimal(), *Decimal::parse(stored));
            QVERIFY(!rows.rows[0][1].is_null());
            QCOMPARE(r.payments()->count(), 1);
            QCOMPARE(r.payments()->get(QStringLiteral("amount")).to_decimal(), *Decimal::parse(stored));
        }
        // A refused answer is dropped silently, so no box may appear for the accepted or the
        // refused rows.
        QVERIFY(msgs.boxes.empty());
        // The shared connection lives on into the next data row, so this register is closed
        // explicitly before it goes out of scope.
        r.close();
    }
    // QTest calls this once after the last test function, wherever it stands among the slots.
    void cleanupTestCase() { shared_.reset(); }

    // Needs a database of its own, because dropping the payment table would break the other tests
    // on a shared one.
    void a_failed_insert_is_told()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(106, "Kovács Kft", "2540");
        szamlak_rules r(f.ca());
        load_and_pick(r, 106);
        // Dropped after the invoice is loaded, so the load succeeds and the insert is the step
        // that fails.
        f.conn().execute(QStringLiteral("DROP TABLE invoice_payments"));
        QVERIFY(!r.new_payment(QStringLiteral("100")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        const QString head = QString::fromUtf8("Az új rekord beszúrása nem sikerült. A hibaüzenet: \n");
        QVERIFY(msgs.boxes[0].text.startsWith(head));
        // Longer than the fixed head means that the error text itself was appended.
        QVERIFY(msgs.boxes[0].text.size() > head.size());
    }

    // A storno copies the reversed invoice's paid state; it stays until payments
    // of the storno itself arrive.
    void a_storno_keeps_its_copied_paid_state()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        f.add_invoice(104, "Kovács Kft", "-2540",
                      {{"storno", Value(1)}, {"paid_sum", money("-2540")}, {"paid_off", Value(1)}, {"payment_mode", Value("utalás")}});
        szamlak_rules r(f.ca());
        load_and_pick(r, 104);
        // Saving with no payment entered must not make the server recompute the state: a fresh sum
        // over no payments would be null, as the deletion test shows, and would wipe the copied
        // -2540.
        r.save_payment();
        const auto s = f.paid_state("invoice_header", "invoice_header_id", 104);
        QCOMPARE(s[0].to_decimal(), dec("-2540"));
        QVERIFY(s[1].to_bool());
        QCOMPARE(cursor_decimal(r, "paid_sum"), dec("-2540"));
    }

    // Both workstations show the payment of 1 000; each changes its amount.
    void the_first_save_of_a_payment_wins()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(105, "Kovács Kft", "2540");
        szamlak_rules first(f.ca());
        load_and_pick(first, 105);
        QVERIFY(first.new_payment(QStringLiteral("1000")));

        // The second workstation has its own connection and its own cursors. The declaration order
        // matters: the register refers to the workstation's data and the workstation to the
        // connection, so they must be destroyed in reverse.
        auto other_conn = f.db.connect();
        workstation other(*other_conn);
        szamlak_rules second(*other.ca);
        load_and_pick(second, 105);
        // Proves that the second register has read the payment of 1000 before the first one
        // changes it; otherwise there would be no conflict to detect.
        QCOMPARE(second.payments()->count(), 1);

        first.payments()->set(QStringLiteral("amount"), money("2540"));
        first.save_payment();
        QVERIFY(msgs.boxes.empty());
        // This edit still rests on the 1000 read earlier, while the table already holds 2540, so
        // the save must be refused with a message.
        second.payments()->set(QStringLiteral("amount"), money("1200"));
        second.save_payment();
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Az adatok nem menthetők!")});
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));

        QCOMPARE(f.scalar(QStringLiteral("SELECT amount FROM invoice_payments WHERE invoice_header_id = 105")).to_decimal(), dec("2540"));
        // After the refusal the loser shows the winner's 2540 and its own 1200 is dropped. Without
        // the pending check, a leftover edit could go out with a later save.
        QCOMPARE(second.payments()->get(QStringLiteral("amount")).to_decimal(), dec("2540"));
        QVERIFY(!second.payments()->has_pending());
        const auto s = f.paid_state("invoice_header", "invoice_header_id", 105);
        QCOMPARE(s[0].to_decimal(), dec("2540"));
        QVERIFY(s[1].to_bool());
        QCOMPARE(second.invoices()->get(QStringLiteral("paid_sum")).to_decimal(), dec("2540"));
    }

    // Each invoice tests one condition of the list. Number 203 has no creation date and is still
    // listed, 204 belongs to the other line, 205 lies before the period, and 206 shows that the
    // last day counts up to 23:59:59.
    void the_selection()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        f.add_invoice(201, "Due today", "100", {{"payment_deadline", Value(at(3, 4, 0))}});
        f.add_invoice(202, "Due later", "100");
        f.add_invoice(203, "No creation date", "100", {{"creation_date", Value()}, {"payment_deadline", Value(at(3, 4, 0))}});
        f.add_invoice(204, "Other line", "100", {{"zub", Value(0)}, {"payment_deadline", Value(at(3, 4, 0))}});
        f.add_invoice(205, "Before the period", "100", {{"creation_date", Value(at(2, 1))}});
        f.add_invoice(206, "Last second", "100", {{"creation_date", Value(core::wall_clock(march(4), QTime(23, 59, 59)))}});
        szamlak_rules r(f.ca());
        // Sorted by number, so the expected lists do not depend on the register's name order.
        auto numbers = [&r] {
            QList<int> out;
            for (int rec : r.invoices()->visible_rows())
                out << static_cast<int>(r.invoices()->value(rec, r.invoices()->column_index(QStringLiteral("invoice_header_id"))).to_int());
            std::sort(out.begin(), out.end());
            return out;
        };
        r.load(march(1), march(4), false);
        QCOMPARE(numbers(), (QList<int>{201, 202, 203, 206}));
        QCOMPARE(r.status_text(), QString::fromUtf8("Kiállított számlák száma: 4"));
        r.load(march(1), march(4), true);
        QCOMPARE(numbers(), (QList<int>{201, 203}));
        // The line comes from the globals at load time: with the flag turned off, the same period
        // gives just the invoice with zub 0.
        services::globals().zub = false;
        r.load(march(1), march(4), false);
        QCOMPARE(numbers(), QList<int>{204});
    }

    // The list loads only its grid's and rules' columns, yet holds the same
    // invoices in the same order with the same values as the whole table: every
    // column of every row, read from the list, equals a wide query's.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        for (int i = 0; i < 300; ++i)
            f.add_invoice(3000 + i, i % 3 ? "Alfa Kft" : "Béta Bt", i % 2 ? "1270" : "100",
                          {{"creation_date", i % 11 ? Value(at(3, 1 + i % 6)) : Value()},
                           {"customer_address", Value(QStringLiteral("Fő utca %1.").arg(i))},
                           {"invoice_note", Value(QStringLiteral("Megjegyzés %1").arg(i))},
                           {"storno", Value(i % 13 == 0)}});
        szamlak_rules r(f.ca());
        r.load(march(1), march(4), false);
        const core::Cursor *c = r.invoices();
        QVERIFY(c);
        // If the list had loaded all columns, the comparison below would hold trivially.
        QVERIFY(!f.ca().holder(QStringLiteral("invoice_header"))->narrow_columns().empty());
        const db::result_set wide = f.conn().query(
            QStringLiteral("SELECT * FROM invoice_header WHERE (creation_date BETWEEN ? AND ? OR creation_date IS NULL) AND zub = 1"),
            {Value(core::wall_clock(march(1), QTime(0, 0))), Value(core::wall_clock(march(4), QTime(23, 59, 59)))});
        const std::vector<int> rows = c->visible_rows();
        QCOMPARE(rows.size(), wide.rows.size());
        QVERIFY(rows.size() > 100);
        const core::Schema &s = c->schema();
        const int key = c->column_index(QStringLiteral("invoice_header_id"));
        std::map<std::int64_t, const std::vector<Value> *> by_key;
        // The map points into the wide result, which must stay unchanged while the map is used.
        // Equal row counts plus a lookup that throws on an unknown number prove that both sides
        // hold the same invoices.
        for (const auto &w : wide.rows)
            by_key[w[static_cast<size_t>(wide.column_index(QStringLiteral("invoice_header_id")))].to_int()] = &w;
        QString previous;
        for (int recno : rows) {
            const std::vector<Value> &w = *by_key.at(c->value(recno, key).to_int());
            for (int col = 0; col < s.size(); ++col) {
                // The raw query value is first converted to the type of the cursor's column;
                // otherwise equal values in different types could count as different.
                const Value expected = core::conform(w[static_cast<size_t>(wide.column_index(s.at(col).name))], s.at(col).type);
                QVERIFY2(c->value(recno, col) == expected, qPrintable(s.at(col).name));
            }
            // still in name order
            const QString name = c->value(recno, c->column_index(QStringLiteral("customer_name"))).to_text();
            // Equal neighbours are allowed, since there are just two names for all the rows. The
            // first row has nothing to be compared with.
            QVERIFY(previous.isEmpty() || core::hungarian_compare(previous, name) <= 0);
            previous = name;
        }
    }

    // A column the list does not load is there for the current invoice and
    // follows a row change; a payment still reads and writes the paid state.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(401, "Alfa Kft", "1000", {{"customer_address", Value("Győr, Híd utca 3.")}});
        f.add_invoice(402, "Béta Bt", "2000", {{"customer_address", Value("Pécs, Piac tér 5.")}});
        szamlak_rules r(f.ca());
        load_and_pick(r, 401);
        const auto &loaded = f.ca().holder(QStringLiteral("invoice_header"))->narrow_columns();
        // Guards the point of the test: the address is not among the loaded columns, so the values
        // read below must have been fetched for the current invoice.
        QVERIFY(std::find(loaded.begin(), loaded.end(), QStringLiteral("customer_address")) == loaded.end());
        QCOMPARE(r.invoices()->get(QStringLiteral("customer_address")).to_text(), QStringLiteral("Győr, Híd utca 3."));
        QVERIFY(r.number_search(402));
        // Reports the move to 402; the address must now be that of 402 and not the one fetched for
        // 401.
        r.current_changed();
        QCOMPARE(r.invoices()->get(QStringLiteral("customer_address")).to_text(), QStringLiteral("Pécs, Piac tér 5."));
        // The payment refreshes the paid state of the current row, and the address fetched for it
        // must survive that.
        QVERIFY(r.new_payment(QStringLiteral("500")));
        QCOMPARE(cursor_decimal(r, "paid_sum"), dec("500"));
        QCOMPARE(r.invoices()->get(QStringLiteral("customer_address")).to_text(), QStringLiteral("Pécs, Piac tér 5."));
    }

    // In name order the list is Alma, Kovács, Kovácsné, Szabó. The search ignores case and matches
    // the start of the name, so "Szabó és Kovács" is no hit for "kov".
    void the_name_search()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(301, "Kovácsné Bt", "100");
        f.add_invoice(302, "Alma Kft", "100");
        f.add_invoice(303, "Kovács Kft", "100");
        f.add_invoice(304, "Szabó és Kovács", "100");
        szamlak_rules r(f.ca());
        r.load(march(1), march(4), false);
        auto current = [&r] { return r.invoices()->get(QStringLiteral("customer_name")).to_text(); };

        QVERIFY(r.name_search(QStringLiteral("kov")));
        QCOMPARE(current(), QString::fromUtf8("Kovács Kft"));
        QVERIFY(r.payments());
        // A repeated search goes on to the next match, and the trailing blank does not count as
        // part of the text.
        QVERIFY(r.name_search(QStringLiteral("kov ")));
        QCOMPARE(current(), QString::fromUtf8("Kovácsné Bt"));
        // No further match: the result is false and the row stays, but no message appears. The
        // message is kept for a text without any match, as with "zzz" below.
        QVERIFY(!r.name_search(QStringLiteral("kov")));
        QCOMPARE(current(), QString::fromUtf8("Kovácsné Bt"));
        QVERIFY(msgs.boxes.empty());

        QVERIFY(!r.name_search(QStringLiteral("zzz")));
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Nincs találat!")});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::information);
        QCOMPARE(current(), QString::fromUtf8("Kovácsné Bt"));
    }

    void the_number_search()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(401, "Béta Kft", "100");
        f.add_invoice(402, "Alfa Kft", "100");
        szamlak_rules r(f.ca());
        r.load(march(1), march(4), false);
        QVERIFY(r.number_search(401));
        QCOMPARE(r.invoices()->get(QStringLiteral("invoice_header_id")).to_int(), 401);
        // The list must still be in name order after a search by number, or the grid would be
        // rearranged by it.
        QCOMPARE(r.invoices()->order(), QStringLiteral("nev"));
        QVERIFY(!r.number_search(999));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Ismeretlen számlaszám!")});
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(r.invoices()->get(QStringLiteral("invoice_header_id")).to_int(), 401);
    }
};

// A core application is enough, since no widgets are used. The moc include below is needed because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(test_szamlak)
#include "test_szamlak.moc"
