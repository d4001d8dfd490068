/*
 * Runs the table facade against a newly built schema and checks that a table's cursor in the
 * session, its adapter and its opened flag stay in step. Each test creates a scripted_messages
 * before its facade_fixture, and the boxes recorded there show what the user would have been told.
 * Opening a table loads rows into a cursor; edits stay in that cursor until table_update, a move
 * off the row or a close sends them to the server. Further tests cover failed loads, direct SQL,
 * units of work that are rolled back, and invoice numbers drawn by several threads at once.
 */
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using core::Value;
using services::catables;

namespace {

// A facade over a fresh database with the whole schema, and a settings record
// in a folder of its own.
struct facade_fixture {
    // The order of these members matters. They are destroyed in reverse, so the facade goes before
    // the settings record, the session and the database it was given.
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<catables> ca;
    int ended = 0;

    facade_fixture()
    {
        server::register_procedures();
        server::init_db(db.conn());
        // The settings record is kept as two files, a schema and the data. They are written before
        // the facade exists, and open_ini() is called later by the test that needs them.
        QFile xsd(QDir(home.path()).filePath("pakro.xsd"));
        xsd.open(QIODevice::WriteOnly);
        xsd.write(services::settings_schema_text(core::Schema::parse("sqlcs V(254), tel2 V(25), merleg_tipus I")));
        xsd.close();
        QFile xml(QDir(home.path()).filePath("pakro.xml"));
        xml.open(QIODevice::WriteOnly);
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini tel2=\"1\"/></VFPData>");
        xml.close();
        ca = std::make_unique<catables>(db.conn(), session, ini);
        // A failed load would end the program; here it just raises a counter, so a test can go on
        // and look at the result.
        ca->end_program = [this] { ++ended; };
        ca->unhandled_error = [](const QString &message) { qWarning().noquote() << message; };
    }

    // Inserts directly on the connection, past the facade, so a cursor that is already open does
    // not see the new row. Returns the key the server gave.
    int consignee(const QString &name, int customer)
    {
        return static_cast<int>(db.conn()
                                    .execute("INSERT INTO consignee (name, customer_id) VALUES (?, ?) RETURNING consignee_id",
                                             {Value(name), Value(customer)})
                                    .new_id.to_int());
    }
};

} // namespace

class test_catables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function. The globals outlive the fixture, so a login
    // left by one test would otherwise reach the next.
    void init() { services::globals().clear_login(); }

    void a_second_open_changes_nothing_until_the_close()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.consignee("Első", 1);
        f.consignee("Második", 2);
        f.ca->open_consignee(db::filter("where customer_id = ?", {Value(1)}));
        QVERIFY(m.passing_texts.contains(QString::fromUtf8("Címzettek letöltése...")));
        QVERIFY(f.ca->consignee_opened());
        auto *first = f.ca->poconsignee();
        // The table is already open, so the new filter and the TOP 1 are ignored: the adapter
        // stays the same object and the row of customer 1 stays loaded.
        f.ca->open_consignee(db::filter("where customer_id = ?", {Value(2)}), "TOP 1");
        QCOMPARE(f.ca->poconsignee(), first);
        auto *c = f.session.find("cconsignee");
        QCOMPARE(c->count(), 1);
        QCOMPARE(c->get("name").as_text(), QString::fromUtf8("Első"));
        QCOMPARE(c->order(), QStringLiteral("name"));   // the last tag built
        f.ca->close_consignee();
        QVERIFY(!f.session.used("cconsignee"));
        QVERIFY(f.ca->poconsignee() == nullptr);
        // After the close the same call loads again, and now the filter for customer 2 takes
        // effect.
        f.ca->open_consignee(db::filter("where customer_id = ?", {Value(2)}));
        QCOMPARE(f.session.find("cconsignee")->get("name").as_text(), QString::fromUtf8("Második"));
    }

    void tags_and_orders_of_the_catalogue()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.db.conn().execute("INSERT INTO courier (name, active) VALUES (?, 1)", {Value("Zoli")});
        f.db.conn().execute("INSERT INTO courier (name, active) VALUES (?, 0)", {Value("Inaktív")});
        f.ca->open_courier();
        auto *c = f.session.find("ccourier");
        QCOMPARE(c->count(), 1);   // only the active ones without a filter
        // Unlike the consignees, whose last tag becomes the order, this table starts on courierid
        // although the name tag is built after it. Reindexing has to leave that order in place.
        QCOMPARE(c->order(), QStringLiteral("courierid"));
        f.ca->reindex_courier();
        QCOMPARE(c->tag_names(), (std::vector<QString>{"courierid", "name"}));
        QCOMPARE(c->order(), QStringLiteral("courierid"));
        f.ca->open_users();
        QCOMPARE(f.session.find("cusers")->order(), QStringLiteral("user_id"));
    }

    void close_tables_releases_everything_and_writes_the_settings()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.ca->open_ini();
        // This edit is in the cursor alone; close_tables() is what brings it into pakro.xml,
        // checked at the end.
        f.session.find("ini")->set("tel2", Value("+36 30 123"));
        f.ca->open_consignee();
        f.ca->open_q47_courier();
        f.ca->open_varos();
        // a screen closes one of the instant line's cursors itself
        f.session.close("cq47_courier");
        // The opened flag belongs to the facade, not to the session, so it stays set when the
        // cursor is closed behind its back. close_tables() must therefore cope with a flag that
        // has no cursor.
        QVERIFY(f.ca->q47_courier_opened());
        f.ca->close_tables();
        // Going through the catalogue covers tables this test never opened as well: no flag and no
        // adapter may be left for any of them.
        for (const auto &row : services::catalogue()) {
            QVERIFY2(!f.ca->opened(row.name), row.name);
            QVERIFY2(f.ca->holder(row.name) == nullptr, row.name);
        }
        QVERIFY(!f.ca->ini_opened());
        QVERIFY(f.session.aliases().empty());
        QFile xml(QDir(f.home.path()).filePath("pakro.xml"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QVERIFY(xml.readAll().contains("+36 30 123"));
        f.ca->close_tables();   // a second run does nothing
        QVERIFY(f.session.aliases().empty());
    }

    void close_table_keeps_the_selection()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.ca->open_consignee();
        f.ca->open_shipper();
        f.session.select("cconsignee");
        // A name that is not open counts as closed, so the answer is true, and the selection is
        // left alone.
        QVERIFY(f.ca->close_table("nosuch"));
        QCOMPARE(f.session.selected()->alias().toLower(), QStringLiteral("cconsignee"));
        // Closing a table other than the selected one must not move the session's selection, or
        // the caller would go on working in the wrong cursor.
        QVERIFY(f.ca->close_table("cshipper"));
        QCOMPARE(f.session.selected()->alias().toLower(), QStringLiteral("cconsignee"));
    }

    // Cursor and alias names are one name whatever their letter case.
    void a_name_is_one_name_in_any_case()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.ca->open_q47_stop_type();
        QVERIFY(f.session.find("cQ47_stop_type"));
        QVERIFY(f.ca->opened("Q47_Stop_Type"));
        QVERIFY(f.ca->holder("Q47_STOP_TYPE") == f.ca->poq47_stop_type());
        // close_table() takes the cursor's name, with the leading c, while opened(), holder(),
        // open_table() and close() take the table's name without it.
        QVERIFY(f.ca->close_table("CQ47_STOP_TYPE"));
        QVERIFY(!f.session.used("cq47_stop_type"));
        f.ca->open_table("Q47_STOP_TYPE");
        QVERIFY(f.session.find("cq47_Stop_Type"));
        f.ca->close("q47_Stop_Type");
        QVERIFY(!f.ca->q47_stop_type_opened());
        QVERIFY(!f.session.used("cQ47_stop_type"));

        QVERIFY(f.ca->sql_query_to_cursor("SELECT 1 AS one", "cPayment_type"));
        // The second query replaces the first cursor instead of adding one beside it: a single
        // alias is left, and it holds 2.
        QVERIFY(f.ca->sql_query_to_cursor("SELECT 2 AS one", "CPAYMENT_TYPE"));
        QCOMPARE(f.session.aliases().size(), size_t(1));
        QCOMPARE(f.session.find("cpayment_type")->get("one").to_int(), 2);
    }

    void phone_orders_of_the_period_around_today()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        // With the clock fixed at 20 January 2012, 9:30, the default period runs from seven days
        // before at midnight to seven days after at 23:59:59, that is from the 13th to the 27th.
        // The time of day plays no part.
        services::globals().clock = [] { return core::wall_clock(QDate(2012, 1, 20), QTime(9, 30)); };
        f.ca->open_phone_call();
        // The clock is put back before the first check, because a failing QVERIFY returns from the
        // function at once and would leave the fixed date to the tests that follow.
        services::globals().clock = [] { return core::now(); };
        QVERIFY2(f.ca->pophone_call(), m.boxes.empty() ? "no adapter" : qPrintable(m.boxes.back().text));
        const auto &params = f.ca->pophone_call()->statement_params();
        QCOMPARE(params.size(), size_t(2));
        QCOMPARE(params[0].as_datetime(), core::wall_clock(QDate(2012, 1, 13), QTime(0, 0)));
        QCOMPARE(params[1].as_datetime(), core::wall_clock(QDate(2012, 1, 27), QTime(23, 59, 59)));
        f.ca->close_phone_call();
        // The word all, even with spaces around it, lifts the period, so the statement has no
        // parameters.
        f.ca->open_phone_call(db::filter(" all "));
        QVERIFY(f.ca->pophone_call()->statement_params().empty());
    }

    void the_shipment_lists_share_one_cursor()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.ca->open_pickups(Value(), Value(), true);
        auto *first = f.ca->popickups();
        QVERIFY2(first, m.boxes.empty() ? "no box" : qPrintable(m.boxes.back().text));
        // The list is already open through open_pickups(), so this call keeps its adapter. Any of
        // the close methods may then end it, as close_pickups2() does here.
        f.ca->open_pickups3(db::filter("where pickup_id = ?", {Value(1)}));
        QCOMPARE(f.ca->popickups(), first);
        QCOMPARE(f.session.find("cpickups")->order(), QStringLiteral("id"));
        f.ca->close_pickups2();
        QVERIFY(!f.ca->pickups_opened());
        QVERIFY(!f.session.used("cpickups"));
    }

    void a_failed_load_ends_the_program_except_for_the_versions()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        // Dropping the table is a simple way to make the load fail. For versions the user gets one
        // box and the program goes on; for consignee, further down, end_program is called as well.
        f.db.conn().execute_script("DROP TABLE versions");
        f.ca->open_versions();
        QCOMPARE(f.ended, 0);
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.startsWith(QString::fromUtf8("A letöltés nem sikerült!\n")));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(!f.ca->versions_opened());
        // PostgreSQL refuses to drop a table that other objects depend on unless CASCADE is given,
        // and SQLite does not know the word.
        f.db.conn().execute_script(f.db.backend() == db::backend::postgres ? "DROP TABLE consignee CASCADE" : "DROP TABLE consignee");
        f.ca->open_consignee();
        QCOMPARE(f.ended, 1);
        QVERIFY(!f.session.used("cconsignee"));
    }

    void sql_services()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        // One command holds two statements, and the values are shared out in the order of the
        // question marks: the first two go to the INSERT, the other two to the UPDATE.
        QVERIFY(f.ca->execute_sql_command("INSERT INTO consignee (name, customer_id) VALUES (?, ?); "
                                          "UPDATE consignee SET city = ? WHERE name = ?",
                                          {Value("a"), Value(1), Value("Győr"), Value("a")}));
        QCOMPARE(f.ca->execute_scalar_sql_command("SELECT city FROM consignee WHERE name = ?", {Value("a")}).as_text(),
                 QString::fromUtf8("Győr"));
        const Value id = f.ca->execute_sql_command_ex("INSERT INTO consignee (name, customer_id) VALUES (?, ?)", {Value("b"), Value(1)});
        QVERIFY(id.to_int() > 0);
        QCOMPARE(f.ca->execute_scalar_sql_command("SELECT name FROM consignee WHERE consignee_id = ?", {id}).as_text(), QStringLiteral("b"));
        // An UPDATE creates no key, so null is the normal answer here and not a sign of failure;
        // the empty box list confirms it.
        QVERIFY(f.ca->execute_sql_command_ex("UPDATE consignee SET city = ?", {Value("x")}).is_null());
        QVERIFY(m.boxes.empty());
        QCOMPARE(f.ca->execute_scalar_sql_command("SELECT count(*) FROM consignee WHERE name = ?", {Value("none")}).to_int(), 0);
        // count(*) gives a row even when nothing matches, so it returns 0 quietly. A query without
        // any row returns null and also shows a box.
        QVERIFY(f.ca->execute_scalar_sql_command("SELECT name FROM consignee WHERE name = ?", {Value("none")}).is_null());
        QCOMPARE(m.boxes.back().title, QStringLiteral("execute_scalar_sql_command HIBA"));
        QVERIFY(!f.ca->execute_sql_command("UPDATE nosuch SET x = 1"));
        QCOMPARE(m.boxes.back().title, QStringLiteral("execute_sql_command HIBA"));
        QVERIFY(m.boxes.back().text.startsWith(QString::fromUtf8("Hiba történt!\nLine: ")));
        // An empty result still makes a cursor with its columns, and customer_id has its integer
        // type although there is no value to take it from.
        QVERIFY(f.ca->sql_query_to_cursor("SELECT name, customer_id FROM consignee WHERE name = ?", "cfree", {Value("none")}));
        auto *c = f.session.find("cfree");
        QCOMPARE(c->count(), 0);
        QCOMPARE(c->schema().size(), 2);
        QCOMPARE(c->schema().at(1).type, core::type::I);
    }

    void table_update_is_all_or_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        for (const char *n : {"a", "b", "c"})
            f.consignee(n, 1);
        f.ca->open_consignee();
        auto *c = f.session.find("cconsignee");
        // Without this, skip() would write each changed row as the loop leaves it. Held back, the
        // three edits wait for table_update() to send them as one unit.
        c->hold_writes(true);
        c->set_order("id");
        std::vector<int> ids;
        for (c->go_top(); !c->eof(); c->skip()) {
            ids.push_back(static_cast<int>(c->get("consignee_id").to_int()));
            c->set("city", Value("új"));
        }
        // The second row is refused by the server: another workstation deleted it.
        f.db.conn().execute("DELETE FROM consignee WHERE consignee_id = ?", {Value(ids[1])});
        QVERIFY(!f.ca->table_update("cConsignee"));
        QCOMPARE(m.boxes.back().title, QStringLiteral("HIBA"));
        QVERIFY(m.boxes.back().text.startsWith(QString::fromUtf8("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
        // The two rows still on the server have no city, so nothing of the failed update was kept,
        // not even for a row the server would have taken.
        QCOMPARE(f.db.conn().query("SELECT count(*) FROM consignee WHERE city IS NOT NULL").scalar().to_int(), 0);
        // The failed update also drops the pending edits, which is why the next call finds nothing
        // to write and returns true.
        QVERIFY(!c->has_pending());
        QVERIFY(f.ca->table_update("cconsignee"));   // nothing changed: true
        QVERIFY(!f.ca->table_update("cnosuch"));
    }

    void an_automatic_write_refused_by_the_server_keeps_the_edit()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        for (const char *number : {"W1", "W2"})
            f.db.conn().execute("INSERT INTO pickup (tracking_number, customer_id) VALUES (?, ?)", {Value(number), Value(1)});
        f.ca->open_pickup(db::filter("where tracking_number in (?, ?) ORDER BY tracking_number", {Value("W1"), Value("W2")}));
        core::Cursor *c = f.session.find("cpickup");
        // Without an order the rows stand as the query returned them, W1 then W2, and changing the
        // number cannot move the row.
        c->set_order({});
        c->go_top();
        c->skip();
        QCOMPARE(c->get("tracking_number").to_text().trimmed(), QStringLiteral("W2"));
        c->set("tracking_number", Value("W1"));   // the server's unique index refuses it
        // Leaving the row triggers the automatic write. The refusal shows one box, and the row
        // stays pending.
        c->go_top();
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(m.boxes[0].text.contains(QStringLiteral("pickup")));
        QVERIFY(m.boxes[0].text.size() > 80);   // the server's own text follows
        // Record numbers start at 0, so the W2 row is number 1, the one go_to(1) returns to later.
        QCOMPARE(c->pending_rows(), std::vector<int>{1});

        // Closing cannot write it either: the cursor, its holder and flag stay for a
        // retry, and the refusal already told is not told again.
        f.ca->close_pickup();
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(f.ca->pickup_opened());
        QCOMPARE(f.session.find("cpickup"), c);
        c->go_to(1);
        c->set("tracking_number", Value("W3"));
        // With a number that is free the pending row can be written, so this close goes through
        // and W3 reaches the server.
        f.ca->close_pickup();
        QVERIFY(!f.ca->pickup_opened());
        QCOMPARE(f.db.conn().query("SELECT count(*) FROM pickup WHERE tracking_number = ?", {Value("W3")}).scalar().to_int(), 1);
        QCOMPARE(m.boxes.size(), size_t(1));
    }

    void table_update_counts_only_when_the_unit_commits()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        f.consignee("stored", 1);
        f.ca->open_consignee();
        auto *c = f.session.find("cconsignee");
        c->append_blank();
        c->set("name", Value("új"));
        c->set("customer_id", Value(1));
        // The number is kept because the row is looked up by it after each update, whatever the
        // current position is then.
        const int recno = c->recno();

        f.ca->begin_work();
        // Inside an open unit of work success is provisional: the row already has a key from the
        // server, but a rollback takes the key away again and makes the row pending.
        QVERIFY(f.ca->table_update("cconsignee"));
        const Value key = c->value(recno, c->column_index("consignee_id"));
        QVERIFY(!key.is_null());
        f.ca->rollback_work();
        // The server has none of it: the row is pending again, without that key.
        QCOMPARE(f.db.conn().query("SELECT count(*) FROM consignee WHERE consignee_id = ?", {key}).scalar().to_int(), 0);
        QCOMPARE(c->pending_rows(), std::vector<int>{recno});
        QVERIFY(c->value(recno, c->column_index("consignee_id")).is_null());

        f.ca->begin_work();
        QVERIFY(f.ca->table_update("cconsignee"));
        QVERIFY(f.ca->commit_work());
        QVERIFY(!c->has_pending());
        // The key is read again because the second insert need not get the one that was rolled
        // back.
        const Value saved = c->value(recno, c->column_index("consignee_id"));
        QCOMPARE(f.db.conn().query("SELECT name FROM consignee WHERE consignee_id = ?", {saved}).scalar().as_text(), QString::fromUtf8("új"));
        QVERIFY(m.boxes.empty());
    }

    void invoice_numbers_are_never_given_twice()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        facade_fixture f;
        const int line0 = f.db.conn().query("SELECT invoice_id FROM global_settings WHERE COALESCE(zub, 0) = 0").scalar().to_int();
        const int line1 = f.db.conn().query("SELECT invoice_id FROM global_settings WHERE zub = 1").scalar().to_int();
        constexpr int workers = 8, draws = 500;
        // One list per worker, all made before the threads start, so each thread appends to its
        // own and no lock is needed. They are read after the joins.
        std::vector<std::vector<int>> got(workers);
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                // Each worker has its own connection, session, settings record and facade, like a
                // separate workstation; the rows on the server are all they share.
                auto conn = f.db.connect();
                core::DataSession s;
                services::settings_record ini(s, f.home.path());
                catables own(*conn, s, ini);
                // A draw that gives null is stored as -1, which would come first after sorting and
                // fail the check on the lowest number.
                for (int i = 0; i < draws; ++i)
                    got[w].push_back(static_cast<int>(own.GetNextInvoiceId(false).to_int(-1)));
            });
        for (auto &t : threads)
            t.join();
        std::vector<int> all;
        for (auto &g : got)
            all.insert(all.end(), g.begin(), g.end());
        std::sort(all.begin(), all.end());
        QCOMPARE(all.size(), size_t(workers * draws));
        // 8 workers with 500 draws make 4000 numbers. If the lowest is line0 + 1, the highest
        // line0 + 4000 and no two neighbours in the sorted list are equal, there is neither a
        // repeat nor a gap.
        QCOMPARE(all.front(), line0 + 1);
        QCOMPARE(all.back(), line0 + workers * draws);
        QVERIFY(std::adjacent_find(all.begin(), all.end()) == all.end());
        // The other number line, the one with zub = 1, must not have moved.
        QCOMPARE(f.db.conn().query("SELECT invoice_id FROM global_settings WHERE zub = 1").scalar().to_int(), line1);

        // A draw inside a unit of work that is rolled back leaves no gap.
        f.ca->begin_work();
        const int drawn = static_cast<int>(f.ca->GetNextInvoiceId(true).to_int());
        f.ca->rollback_work();
        // The rollback also took back the step of the counter, so the next draw gives the same
        // number again.
        QCOMPARE(f.ca->GetNextInvoiceId(true).to_int(), drawn);
    }
};

QTEST_GUILESS_MAIN(test_catables)
#include "test_catables.moc"
