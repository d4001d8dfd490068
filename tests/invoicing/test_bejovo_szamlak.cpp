/*
 * Drives the incoming-invoice rules against a real test database and checks three places after
 * each step: the current row of the list, the rows in the tables, and the message boxes shown. The
 * usual path is to add invoices through a register_fixture, build a bejovo_szamlak_rules on its
 * facade, call load for 1 to 4 March, move to a row and then act on it. The calls after load work
 * on the current row, so the order of steps within a test matters. Two table-driven tests share
 * one database through shared(), while the other database tests make their own. The last tests
 * exercise page scanning and its colour options without a database.
 */
#include "core/collation.h"
#include "invoicing/bejovo_szamlak_rules.h"
#include "invoicing/lapbeolvasas_rules.h"
#include "szamlak_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace register_test;
using invoicing::bejovo_szamlak_rules;

namespace {

// Compares as text so that a test also pins the two decimals of an amount ("540.00", not "540").
// The list is dereferenced unchecked, so load must have run before.
QString current_text(const bejovo_szamlak_rules &r, const char *field)
{
    return r.invoices()->get(QString::fromLatin1(field)).to_text();
}

// A small JPEG standing for what the scan dialog wrote.
QString scanned_page(const QTemporaryDir &dir)
{
    // The name is the one lapbeolvasas_rules gives its own output, see scanning_a_page. A second
    // call with the same directory overwrites the first page.
    const QString path = dir.filePath(QStringLiteral("scan_image.jpg"));
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.save(path, "JPG");
    return path;
}

} // namespace

// QTest runs the private slots in order of declaration; a slot whose name ends in _data supplies
// the rows for the slot it is named after, which then runs once per row.
class test_bejovo_szamlak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected figures are 27 percent VAT rounded to two decimals, with the gross as net plus
    // VAT: 333.33 gives 89.9991, so 90.00 and 423.33.
    void vat_and_gross_follow_the_net_amount_data()
    {
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("gross");
        QTest::newRow("whole") << "2000" << "540.00" << "2540.00";
        QTest::newRow("fillér") << "333.33" << "90.00" << "423.33";
        // 0.5 gives exactly 0.135, the tie that shows the half being rounded up to 0.14.
        QTest::newRow("half fillér up") << "0.5" << "0.14" << "0.64";
        QTest::newRow("negative") << "-1000" << "-270.00" << "-1270.00";
    }
    void vat_and_gross_follow_the_net_amount()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, net);
        QFETCH(QString, vat);
        QFETCH(QString, gross);
        // Each row adds another K-1 to the shared database, so the list grows from case to case.
        // It doesn't matter which of them is current, because calculate overwrites the amounts
        // that are checked.
        shared().add_incoming("K-1", "Partner Kft");
        bejovo_szamlak_rules r(shared().ca(), QString());
        r.load(march(1), march(4), false);
        r.calculate(Value(*Decimal::parse(net)));
        QCOMPARE(current_text(r, "vat_sum"), vat);
        QCOMPARE(current_text(r, "gross_sum"), gross);
        r.close();
    }
    // QTest calls this once after the last test. It drops the shared database there instead of
    // leaving it to the destructor, and does nothing if no test ever asked for it.
    void cleanupTestCase() { shared_.reset(); }

    // calculate first fills in the 27 percent VAT (540), then calculate2 replaces it with the
    // typed 0 and adds up the gross again: 2000 + 0 = 2000 instead of 2540, with the net left as
    // it was.
    void a_typed_vat_gives_the_gross_amount()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        f.add_incoming("K-2", "Partner Kft");
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        r.calculate(money("2000"));
        r.calculate2(money("0"));
        QCOMPARE(current_text(r, "net_sum"), QStringLiteral("2000.00"));
        QCOMPARE(current_text(r, "gross_sum"), QStringLiteral("2000.00"));
    }

    // The row's edits reach the server with the settlement save; settlements
    // summing to the gross amount with fillér pay it off.
    void settlements_pay_off_an_incoming_invoice()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        const int id = f.add_incoming("K-3", "Partner Kft", "2540.50");
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        r.current_changed();
        // Changed in the list row alone, with no explicit save; the query further down proves that
        // saving a settlement carried it to the server.
        r.invoices()->set(QStringLiteral("description"), Value("Bérleti díj"));
        QVERIFY(r.new_payment(QStringLiteral("2000")));
        // 2000 of 2540.50 is settled so far, so the flag must still be off.
        QVERIFY(!f.paid_state("invoice_incoming", "id", id)[1].to_bool());
        // The amount is text as a user types it, here with a decimal comma. 2000 + 540.50 reaches
        // the gross exactly.
        QVERIFY(r.new_payment(QStringLiteral("540,50")));
        auto s = f.paid_state("invoice_incoming", "id", id);
        QCOMPARE(s[0].to_decimal(), dec("2540.50"));
        QVERIFY(s[1].to_bool());
        // The list's own row must show the new flag too, without another load.
        QVERIFY(r.invoices()->get(QStringLiteral("paid_off")).to_bool());
        QCOMPARE(f.scalar(QStringLiteral("SELECT description FROM invoice_incoming WHERE id = ?"), {Value(id)}).to_text(),
                 QString::fromUtf8("Bérleti díj"));

        // delete_payment removes the current settlement, so the cursor is placed on the first one
        // before each of the two calls.
        r.payments()->go_top();
        r.delete_payment();
        r.payments()->go_top();
        r.delete_payment();
        s = f.paid_state("invoice_incoming", "id", id);
        // With no settlement left, the settled sum and the flag go back to null, not to zero and
        // false, while the third value stays filled.
        QVERIFY(s[0].is_null() && s[1].is_null() && !s[2].is_null());
        QVERIFY(msgs.boxes.empty());
    }

    // The gross amount typed after the settlements: the flag follows it.
    void a_gross_amount_typed_after_the_settlements()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        const int id = f.add_incoming("K-4", "Partner Kft", "2000");
        // This invoice has no settlements; its flag is set by hand in the next statement, to be
        // tested at the end.
        const int bare = f.add_incoming("K-5", "Partner Kft", "100");
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET paid_off = 1 WHERE id = ?"), {Value(bare)});
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        QVERIFY(r.number_search(QStringLiteral("K-4")));
        QVERIFY(r.new_payment(QStringLiteral("2540")));
        // 2540 settled against a gross of 2000 does not count as paid off: the flag asks for equal
        // amounts, not merely for enough money.
        QVERIFY(!r.invoices()->get(QStringLiteral("paid_off")).to_bool());
        // Now the gross equals the settled 2540, and save_payment has to write the row and bring
        // the flag up to date both in the table and in the list.
        r.invoices()->set(QStringLiteral("gross_sum"), money("2540"));
        r.save_payment();
        QVERIFY(f.paid_state("invoice_incoming", "id", id)[1].to_bool());
        QVERIFY(r.invoices()->get(QStringLiteral("paid_off")).to_bool());

        // A change of the gross must not clear a flag set by hand on an invoice that has no
        // settlements to add up.
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET gross_sum = 120 WHERE id = ?"), {Value(bare)});
        QVERIFY(f.paid_state("invoice_incoming", "id", bare)[1].to_bool());
    }

    // A new number is trimmed, the invoice becomes the current row, and the list changes from name
    // order to id order, which puts the new row last.
    void a_new_incoming_invoice()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_incoming("B-1", "Zeta Kft");
        f.add_incoming("B-2", "Alfa Kft");
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        // The list starts in customer name order, so Alfa comes first although Zeta was added
        // before it.
        QCOMPARE(current_text(r, "customer_name"), QStringLiteral("Alfa Kft"));
        // A blank number is refused silently: the single box counted at the end belongs to the
        // overlong number.
        QVERIFY(!r.new_invoice(QStringLiteral("   ")));
        QVERIFY(r.new_invoice(QStringLiteral(" SZ-2024/007 ")));
        QCOMPARE(r.invoices()->order(), QStringLiteral("id"));
        QStringList numbers;
        for (int rec : r.invoices()->visible_rows())
            numbers << r.invoices()->value(rec, r.invoices()->column_index(QStringLiteral("invoice_number"))).to_text();
        // In id order the rows stand as they were added, with the number stored without its
        // surrounding spaces.
        QCOMPARE(numbers, (QStringList{"B-1", "B-2", "SZ-2024/007"}));
        QCOMPARE(current_text(r, "invoice_number"), QStringLiteral("SZ-2024/007"));
        QCOMPARE(current_text(r, "gross_sum"), QStringLiteral("0.00"));
        QCOMPARE(r.invoices()->get(QStringLiteral("division_id")).to_int(), 1);
        QVERIFY(r.invoices()->get(QStringLiteral("zub")).to_bool());
        QVERIFY(r.payments());
        QCOMPARE(r.status_text(), QString::fromUtf8("Bejövő számlák száma: 3"));

        // A number of 26 characters is refused with one message, and the table still holds three
        // invoices.
        QVERIFY(!r.new_invoice(QString(26, u'X')));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming")).to_int(), 3);
    }

    // Only the invoice's own row goes; after the last row the one before it is current.
    void deleting_an_incoming_invoice()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        const int a = f.add_incoming("D-1", "Alfa Kft");
        const int b = f.add_incoming("D-2", "Béta Kft");
        // A settlement of the invoice about to be deleted; it must still be in its table
        // afterwards.
        f.insert("invoice_incoming_payments", {{"invoice_incoming_id", Value(b)}, {"amount", money("5")}});
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        // Name order puts Béta last, so this deletes the last row and the current row has to step
        // back to Alfa.
        r.invoices()->go_bottom();
        r.current_changed();
        QVERIFY(r.delete_invoice());
        QCOMPARE(r.invoices()->get(QStringLiteral("id")).to_int(), a);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming")).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_payments WHERE invoice_incoming_id = ?"), {Value(b)}).to_int(), 1);
        QVERIFY(r.delete_invoice());
        QCOMPARE(r.invoice_count(), 0);
        // On an empty list there is nothing to delete, and the call reports that by returning
        // false.
        QVERIFY(!r.delete_invoice());
    }

    // The whole number must match, including upper and lower case, and a failed search shows a
    // message and leaves the current row where it was.
    void the_number_search_is_exact()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        // Two invoices share this number. The search is expected to find the one added first,
        // although its partner Zeta sorts behind Alfa in the list.
        const int first = f.add_incoming("Ab-1", "Zeta Kft");
        f.add_incoming("Ab-1", "Alfa Kft");
        f.add_incoming("AB-2", "Alfa Kft");
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        QVERIFY(r.number_search(QStringLiteral("Ab-1")));
        QCOMPARE(r.invoices()->get(QStringLiteral("id")).to_int(), first);
        // "ab-2" differs from AB-2 in case alone, and "AB" in the next line is just the beginning
        // of a number; neither may match.
        QVERIFY(!r.number_search(QStringLiteral("ab-2")));
        QVERIFY(!r.number_search(QStringLiteral("AB")));
        QCOMPARE(texts(msgs), (QStringList{QString::fromUtf8("Ismeretlen számlaszám!"), QString::fromUtf8("Ismeretlen számlaszám!")}));
        QCOMPARE(r.invoices()->get(QStringLiteral("id")).to_int(), first);
    }

    // The list loads only its grid's columns, yet holds the same invoices in
    // the same order with the same values as the whole table: every column of
    // every row, read from the list, equals a wide query's.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        for (int i = 0; i < 300; ++i) {
            const int id = f.add_incoming(QStringLiteral("N-%1").arg(i).toUtf8().constData(), i % 3 ? "Alfa Kft" : "Béta Bt",
                                          i % 2 ? "1270" : "100");
            // The remainders mix rows that belong in the list with rows that don't: every 11th has
            // no date and stays in, dates run from 1 to 6 March so the 5th and 6th drop out, and
            // every 17th has zub = 0 and drops out.
            f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET creation_date = ?, cost_account = ?, description = ?, "
                                            "zub = ? WHERE id = ?"),
                             {i % 11 ? Value(at(3, 1 + i % 6)) : Value(), Value(QStringLiteral("K%1").arg(i % 7)),
                              Value(QStringLiteral("Üzemanyag %1").arg(i)), Value(i % 17 ? 1 : 0), Value(id)});
        }
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        const core::Cursor *c = r.invoices();
        QVERIFY(c);
        // Without this check the test could pass on a list that loads every column, and would then
        // prove nothing.
        QVERIFY(!f.ca().holder(QStringLiteral("invoice_incoming"))->narrow_columns().empty());
        // States the expected filter independently of the rules: the last day counts up to
        // 23:59:59, undated invoices are included, and zub must be set.
        const db::result_set wide = f.conn().query(
            QStringLiteral("SELECT * FROM invoice_incoming WHERE (creation_date BETWEEN ? AND ? OR creation_date IS NULL) AND zub = 1"),
            {Value(core::wall_clock(march(1), QTime(0, 0))), Value(core::wall_clock(march(4), QTime(23, 59, 59)))});
        const std::vector<int> rows = c->visible_rows();
        QCOMPARE(rows.size(), wide.rows.size());
        QVERIFY(rows.size() > 100);
        const core::Schema &s = c->schema();
        const int key = c->column_index(QStringLiteral("id"));
        // The wide query has no ORDER BY, so rows are paired by id and not by position. The map
        // points into wide.rows, which must stay unchanged while it is in use.
        std::map<std::int64_t, const std::vector<Value> *> by_key;
        for (const auto &w : wide.rows)
            by_key[w[static_cast<size_t>(wide.column_index(QStringLiteral("id")))].to_int()] = &w;
        QString previous;
        for (int recno : rows) {
            const std::vector<Value> &w = *by_key.at(c->value(recno, key).to_int());
            for (int col = 0; col < s.size(); ++col) {
                // The query's value is brought to the list column's type first, so that the
                // comparison is about content and not about how each side represents it.
                const Value expected = core::conform(w[static_cast<size_t>(wide.column_index(s.at(col).name))], s.at(col).type);
                QVERIFY2(c->value(recno, col) == expected, qPrintable(s.at(col).name));
            }
            // still in name order
            const QString name = c->value(recno, c->column_index(QStringLiteral("customer_name"))).to_text();
            // The names carry accents, so the order is checked with the Hungarian comparison.
            // Equal names may follow each other, and the first row has nothing to be compared
            // with.
            QVERIFY(previous.isEmpty() || core::hungarian_compare(previous, name) <= 0);
            previous = name;
        }
        r.close();
    }

    // A column the list does not load is there for the current invoice and
    // follows a row change; an amount typed into the row is still written.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        const int a = f.add_incoming("R-1", "Alfa Kft");
        const int b = f.add_incoming("R-2", "Béta Kft");
        // The two invoices get different dates, so a value left over from the previous row would
        // be noticed.
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET insert_date = ? WHERE id = ?"), {Value(at(2, 10, 8)), Value(a)});
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET insert_date = ? WHERE id = ?"), {Value(at(2, 20, 9)), Value(b)});
        bejovo_szamlak_rules r(f.ca(), QString());
        r.load(march(1), march(4), false);
        const auto &loaded = f.ca().holder(QStringLiteral("invoice_incoming"))->narrow_columns();
        // Makes sure insert_date really is a column the list leaves out; otherwise the reads below
        // would not test the later loading.
        QVERIFY(std::find(loaded.begin(), loaded.end(), QStringLiteral("insert_date")) == loaded.end());
        QVERIFY(r.number_search(QStringLiteral("R-1")));
        QCOMPARE(r.invoices()->get(QStringLiteral("insert_date")), Value(at(2, 10, 8)));
        // A net of 1000 makes the gross 1270. No save follows: moving to R-2 is what has to write
        // the row of R-1.
        r.calculate(Value(dec("1000")));
        QVERIFY(r.number_search(QStringLiteral("R-2")));
        QCOMPARE(r.invoices()->get(QStringLiteral("insert_date")), Value(at(2, 20, 9)));
        QCOMPARE(f.scalar(QStringLiteral("SELECT gross_sum FROM invoice_incoming WHERE id = ?"), {Value(a)}).to_decimal(), dec("1270"));
        // Writing the amounts must leave the separately loaded column of that row untouched.
        QCOMPARE(f.scalar(QStringLiteral("SELECT insert_date FROM invoice_incoming WHERE id = ?"), {Value(a)}), Value(at(2, 10, 8)));
        r.close();
    }

    // Each name keeps its own list within one database. An entry is trimmed, a repeated one moves
    // to the front instead of appearing twice, and an empty one is ignored: Alfa, Béta, then "
    // Alfa " gives Alfa, Béta.
    void remembered_entries_most_recent_first()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        invoicing::remembered_entries partners(f.conn(), QStringLiteral("BejovoSzamlaUgyfel"));
        invoicing::remembered_entries numbers(f.conn(), QStringLiteral("txtBejovoSzamlaszam"));
        partners.remember(QStringLiteral("Alfa Kft"));
        partners.remember(QStringLiteral("Béta Kft"));
        numbers.remember(QStringLiteral("SZ-1"));
        partners.remember(QStringLiteral(" Alfa Kft "));
        partners.remember(QString());
        QCOMPARE(partners.entries(), (QStringList{"Alfa Kft", QString::fromUtf8("Béta Kft")}));
        QCOMPARE(numbers.entries(), QStringList{"SZ-1"});
    }

    // Pages are filed as "<number> (k).jpg" in the partner's folder; a pairing
    // counts in k; a name taken meanwhile moves on to the next free one.
    void filing_scanned_pages()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir dir;
        // Not created here: filing the first page has to make both this folder and the partner's
        // folder below it.
        const QString folder = dir.filePath(QStringLiteral("lapok"));
        const int id = f.add_incoming("SZ-2024/007", "  Példa Kft ");
        bejovo_szamlak_rules r(f.ca(), folder);
        r.load(march(1), march(4), false);
        r.current_changed();
        const QString page = scanned_page(dir);
        QCOMPARE(r.invoices()->get(QStringLiteral("id")).to_int(), id);

        // The partner's name loses its surrounding spaces, and the slash in the invoice number
        // becomes a dot, since it would otherwise split the path.
        const QString first = folder + QString::fromUtf8("/Példa Kft/SZ-2024.007 (1).jpg");
        QCOMPARE(r.file_page(page), first);
        QVERIFY(QFile::exists(first));
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Minden rendben.")});
        // Pairing registers the given file under its own path without giving it a numbered name,
        // yet it raises the count to 2.
        QVERIFY(r.pair_document(page));
        QCOMPARE(texts(msgs).last(), QStringLiteral("Rendben."));
        QCOMPARE(r.document_count(), 2);
        QCOMPARE(r.document_status_text(), QString::fromUtf8("A kijelölt bejövő számla beolvasott dokumentumainak száma: 2"));

        // Another workstation has written (3) and not registered it yet.
        const QString taken = folder + QString::fromUtf8("/Példa Kft/SZ-2024.007 (3).jpg");
        QFile other(taken);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("other");
        other.close();
        // Two documents are registered, so (3) is tried first; the file on disk already has that
        // name, and the page goes to (4).
        QCOMPARE(r.file_page(page), folder + QString::fromUtf8("/Példa Kft/SZ-2024.007 (4).jpg"));
        QFile kept(taken);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The other workstation's file must keep its content, not be overwritten.
        QCOMPARE(kept.readAll(), QByteArray("other"));

        const auto rows = f.conn().query(
            QStringLiteral("SELECT full_file_name FROM invoice_incoming_scan WHERE invoice_incoming_id = ? ORDER BY id"), {Value(id)});
        QCOMPARE(rows.rows.size(), size_t(3));
        QCOMPARE(rows.rows[0][0].to_text(), first);
        QCOMPARE(rows.rows[1][0].to_text(), page);

        // A pairing before the first scan: the scan is numbered (2).
        f.add_incoming("2012/15", "Példa Kft");
        // The invoice was added after the previous load, so the list has to be read again before
        // the search can find it.
        r.load(march(1), march(4), false);
        QVERIFY(r.number_search(QStringLiteral("2012/15")));
        QVERIFY(r.pair_document(page));
        QCOMPARE(r.file_page(page), folder + QString::fromUtf8("/Példa Kft/2012.15 (2).jpg"));
    }

    // Two workstations file a page of one invoice at the same moment: both
    // counted one document before either registered its page.
    void two_workstations_scan_for_one_invoice()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir dir;
        f.add_incoming("K/1", "Partner Kft");
        bejovo_szamlak_rules here(f.ca(), dir.path());
        auto other_conn = f.db.connect();
        // The second workstation has its own connection and session on the same database, so
        // neither shares the other's loaded list.
        workstation there(*other_conn);
        bejovo_szamlak_rules other(*there.ca, dir.path());
        for (auto *r : {&here, &other}) {
            r->load(march(1), march(4), false);
            r->current_changed();
        }
        QFile a(dir.filePath(QStringLiteral("a.jpg"))), b(dir.filePath(QStringLiteral("b.jpg")));
        QVERIFY(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        // Different contents make it possible to tell at the end which page landed in which file.
        a.write("first");
        b.write("second");
        a.close();
        b.close();
        const QString p1 = here.file_page(a.fileName());
        // The other workstation counts before the first one's row is there.
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming_scan SET invoice_incoming_id = -invoice_incoming_id"));
        const QString p2 = other.file_page(b.fileName());
        // Turns the hidden row back. The condition spares the second page's row, which was stored
        // with a positive id.
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming_scan SET invoice_incoming_id = -invoice_incoming_id "
                                        "WHERE invoice_incoming_id < 0"));
        QCOMPARE(here.document_count(), 2);
        QVERIFY(!p1.isEmpty() && !p2.isEmpty() && p1 != p2);
        QFile r1(p1), r2(p2);
        QVERIFY(r1.open(QIODevice::ReadOnly) && r2.open(QIODevice::ReadOnly));
        QCOMPARE(r1.readAll(), QByteArray("first"));
        QCOMPARE(r2.readAll(), QByteArray("second"));
    }

    // Slashes turn into dots, so "../x" becomes the plain folder name "...x" below the scanner
    // folder. A name that is just ".." or blank leaves no usable folder and is refused.
    void partner_names_that_cannot_name_a_folder_data()
    {
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("folder");  // under the scanner folder; empty: refused
        QTest::newRow("parent") << "../x" << "...x";
        QTest::newRow("dots") << ".." << "";
        QTest::newRow("slashes") << "/etc/passwd" << ".etc.passwd";
        QTest::newRow("empty") << "   " << "";
    }
    void partner_names_that_cannot_name_a_folder()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, partner);
        QFETCH(QString, folder);
        register_fixture &f = shared();
        test::scripted_messages msgs;
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("lapok"));
        const int id = f.add_incoming("N-1", partner.toUtf8().constData());
        bejovo_szamlak_rules r(f.ca(), base);
        r.load(march(1), march(4), false);
        QVERIFY(r.number_search(QStringLiteral("N-1")));
        // Guards the shared database: the search must have found this case's invoice and not one
        // left by an earlier row.
        QCOMPARE(r.invoices()->get(QStringLiteral("id")).to_int(), id);
        const QString filed = r.file_page(scanned_page(dir));
        // Renames the finished invoice so that the next row's search for N-1 finds its own.
        f.conn().execute(QStringLiteral("UPDATE invoice_incoming SET invoice_number = 'N-done' WHERE id = ?"), {Value(id)});
        r.close();
        if (folder.isEmpty()) {
            QVERIFY(filed.isEmpty());
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
            QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_scan WHERE invoice_incoming_id = ?"), {Value(id)}).to_int(), 0);
        } else {
            QCOMPARE(filed, base + u'/' + folder + QStringLiteral("/N-1 (1).jpg"));
        }
        // The scanned page itself is one entry. A filed page adds the scanner folder beside it,
        // while a refused name must not create even that.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), folder.isEmpty() ? 1 : 2);
    }

    void a_folder_that_cannot_be_made()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir dir;
        // A file stands where the scanner folder should be.
        const QString base = dir.filePath(QStringLiteral("blocked"));
        // An ordinary file occupies the path, so no folder can be created at or below it.
        QFile blocker(base);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.add_incoming("F-1", "Partner Kft");
        bejovo_szamlak_rules r(f.ca(), base);
        r.load(march(1), march(4), false);
        QVERIFY(!r.prepare_partner_folder());
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("A cél mappa nem létezik és nem is hozható létre!\nA létrehozandó mappa ez volt: ") +
                                          base + QStringLiteral("/Partner Kft\n(Az útvonal nem érvényes)")});
        QVERIFY(r.file_page(scanned_page(dir)).isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_scan")).to_int(), 0);

        // A scan file that cannot be read: nothing is filed.
        bejovo_szamlak_rules elsewhere(f.ca(), dir.filePath(QStringLiteral("lapok")));
        elsewhere.load(march(1), march(4), false);
        // Drops the messages of the first half, so that the count below covers this attempt alone.
        msgs.clear();
        QVERIFY(elsewhere.file_page(dir.filePath(QStringLiteral("nincs.jpg"))).isEmpty());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.startsWith(QString::fromUtf8("A mentés nem sikerült! Hiba: ")));
        // The failed copy must not leave a partial file in the partner's folder.
        QVERIFY(QDir(dir.filePath(QStringLiteral("lapok/Partner Kft"))).isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_scan")).to_int(), 0);
    }

    void a_path_over_250_characters_is_refused()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir dir;
        f.add_incoming(QString(25, u'N').toLatin1().constData(), QString(50, u'P').toLatin1().constData());
        // Pads the base to 241 characters whatever the temporary directory's length: its path, a
        // slash and the rest up to 240. With the 50-character partner, the 25-character number and
        // " (1).jpg" the full path comes to 326, while each single name stays short enough for the
        // file system.
        const QString base = dir.filePath(QString(240 - dir.path().size(), u'd'));
        bejovo_szamlak_rules r(f.ca(), base);
        r.load(march(1), march(4), false);
        QVERIFY(r.file_page(scanned_page(dir)).isEmpty());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(!QDir(base + u'/' + QString(50, u'P')).exists() ||
                QDir(base + u'/' + QString(50, u'P')).isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_scan")).to_int(), 0);
    }

    // The page-scan dialog's work: a JPEG from SANE's test backend.
    void scanning_a_page()
    {
        sane_test_backend backend;
        QTemporaryDir work;
        invoicing::lapbeolvasas_rules r(work.path());
        QStringList steps;
        // Collects the progress texts, so the test can check their order as well as the outcome.
        r.status = [&steps](const QString &s) { steps << s; };
        platform::scanner s;
        QVERIFY(r.scan(s, QStringLiteral("test:0"), invoicing::lapbeolvasas_rules::colour_option::szurke));
        QCOMPARE(steps, (QStringList{QString::fromUtf8("Olvasás..."), QString::fromUtf8("JPG írása..."), QString::fromUtf8("Kész.")}));
        QCOMPARE(r.vissza(), work.filePath(QStringLiteral("scan_image.jpg")));
        QImage img(r.vissza());
        QVERIFY(!img.isNull());

        steps.clear();
        // This device fails. Afterwards vissza must be empty, so that the page of the earlier
        // successful scan is not handed back as the result of this one.
        QVERIFY(!r.scan(s, QStringLiteral("test:9"), invoicing::lapbeolvasas_rules::colour_option::mindegy));
        QCOMPARE(steps.last(), QString::fromUtf8("Hiba történt."));
        QVERIFY(r.vissza().isEmpty());
    }

    void the_colour_options_data()
    {
        // The enums travel as int, which QFETCH and QCOMPARE handle and print without further
        // help.
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("type");
        using o = invoicing::lapbeolvasas_rules::colour_option;
        using t = platform::pixel_type;
        QTest::newRow("Mindegy") << int(o::mindegy) << int(t::any);
        QTest::newRow("Fekete-fehér") << int(o::fekete_feher) << int(t::black_and_white);
        QTest::newRow("Szürke") << int(o::szurke) << int(t::grey);
        // The 16-colour choice asks the scanner for plain colour; the mapping has no separate
        // pixel type for it.
        QTest::newRow("16 szín") << int(o::szin16) << int(t::colour);
    }
    void the_colour_options()
    {
        QFETCH(int, option);
        QFETCH(int, type);
        QCOMPARE(int(invoicing::lapbeolvasas_rules::pixel_type_of(static_cast<invoicing::lapbeolvasas_rules::colour_option>(option))), type);
    }

private:
    // One database for the rows of a table of cases (a fresh schema costs most of a second on PostgreSQL).
    register_fixture &shared()
    {
        // Made on first use and then kept, so invoices from earlier rows and tests are still
        // there; callers must find their own or not depend on which one is current.
        if (!shared_)
            shared_ = std::make_unique<register_fixture>();
        // Runs on every call, not just the first, because the scene is set by a static function
        // outside the object and other tests' fixtures come and go between two uses.
        register_fixture::set_the_scene();
        return *shared_;
    }
    std::unique_ptr<register_fixture> shared_;
};

// No GUI application is needed, as QImage works without one. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(test_bejovo_szamlak)
#include "test_bejovo_szamlak.moc"
