/*
 * Drives the address search rules, and the window built on them, against a database table and a
 * local HTTP server that plays the geocoding service. A test fills q47_address through
 * book_fixture, runs a search, acts on the current row of the list and then checks both the list
 * and the stored row. Messages go to scripted_messages, which hands out prepared replies and keeps
 * what was shown. The geocoding service is one shared object, so init() points it at a new server
 * before each test. Replies must be scripted, and HTTP answers served, before the call that needs
 * them.
 */
#include "adapters/instant_tables.h"
#include "instant/cim_v_q47_form.h"
#include "instant/cim_v_q47_rules.h"
#include "instant_fixture.h"
#include "services/ogeocode.h"
#include "support/http_fixture.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using core::Value;
using instant::cim_v_q47_rules;
using boxes = cim_v_q47_rules::boxes;
using answer = platform::messages::answer;
using test::http_fixture;

namespace {

struct book_fixture : test::instant_fixture {
    book_fixture() : instant_fixture({&adapters::q47_address}) {}

    // Takes the new key from RETURNING, so the insert and the reading of the key are one
    // statement. The postal code is a Value and not an int because tests also need an entry with
    // none: Value() is stored as NULL, which is different from 0.
    int add(const QString &nev, const Value &irsz, const QString &cim)
    {
        return static_cast<int>(
            db.conn()
                .query(QStringLiteral("INSERT INTO q47_address (nev, irsz, cim) VALUES (?, ?, ?) RETURNING q47_address_id"),
                       {Value(nev), irsz, Value(cim)})
                .scalar()
                .to_int());
    }
    // Reads straight from the table, past the list of the rules, so a correction that is still
    // pending there does not show up here. The column name is put into the SQL text because a
    // placeholder can stand for a value but not for an identifier; pass literals here.
    Value column(int id, const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM q47_address WHERE q47_address_id = ?").arg(QLatin1String(column)), {Value(id)})
            .scalar();
    }
    int rows() { return static_cast<int>(scalar(QStringLiteral("SELECT count(*) FROM q47_address")).to_int()); }
    // The server refuses to delete any entry.
    void refuse_deletions()
    {
        // The two servers need different DDL: SQLite takes the RAISE inside the trigger body,
        // while PostgreSQL needs a trigger function, which has to exist before the trigger that
        // names it. Both raise the same text, since deletion() looks for it in the message box.
        if (db.backend() == db::backend::sqlite) {
            db.conn().execute_script(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON q47_address "
                                                    "BEGIN SELECT RAISE(ABORT, 'A cím nem törölhető.'); END"));
        } else {
            db.conn().execute_script(QStringLiteral(
                "CREATE FUNCTION no_delete() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'A cím nem törölhető.'; END $$ "
                "LANGUAGE plpgsql"));
            db.conn().execute_script(
                QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON q47_address FOR EACH ROW EXECUTE FUNCTION no_delete()"));
        }
    }
};

// The current entry of the list by its name.
bool go_to(cim_v_q47_rules &r, const QString &nev)
{
    // Walks the visible rows and compares the whole name, case included. Tests need this because a
    // search leaves the first name current, so with "Kiss Anna" in the list "Nagy Pál" has to be
    // made current explicitly.
    core::Cursor *c = r.list();
    const int col = c->column_index(QStringLiteral("nev"));
    for (int recno : c->visible_rows())
        if (c->value(recno, col).to_text() == nev)
            return c->go_to(recno);
    // No row has that name. Callers wrap the call in QVERIFY, so a missing entry stops the test
    // before it changes or deletes the wrong row.
    return false;
}

// A successful reply whose body is a stored file below services/. Failing replies are put together
// by hand in the test that needs them.
http_fixture::answer xml(const char *fixture)
{
    return {200, "text/xml; charset=UTF-8", http_fixture::fixture(QStringLiteral("services/") + QLatin1String(fixture))};
}

} // namespace

class test_cim_v_q47 : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<http_fixture> server;

private Q_SLOTS:
    void init()
    {
        // QTest runs init() before each row of a data-driven test too, so served answers and
        // recorded requests never carry over, and a check for exactly one request holds for every
        // row.
        server = std::make_unique<http_fixture>();
        // The service outlives the server, so its base has to be set again whenever a new server
        // is made.
        services::ogeocode().set_service_base(server->base_url());
        services::ogeocode().timeout_ms = 10000;
    }
    void cleanup() { server.reset(); }

    void the_boxes_narrow_the_book_data()
    {
        // The braces of a boxes value are filled in the order name, address, postal code. The
        // expected names are in list order, which is by name and not the order of insertion.
        QTest::addColumn<boxes>("b");
        QTest::addColumn<QStringList>("found");
        // Lower-case "kov" also finds "KOVÁCS ÉVA", so case does not count. "Nagy Pál" does not
        // begin with it and stays out.
        QTest::newRow("name begins with") << boxes{QStringLiteral("kov"), {}, {}} << QStringList({"KOV%_ Kft.", "Kovács Bt.", "KOVÁCS ÉVA"});
        // Taken as LIKE wildcards, "KOV%_" would match all three names that begin with "kov". One
        // single hit proves that the characters are compared literally.
        QTest::newRow("percent and underscore are letters")
            << boxes{QStringLiteral("KOV%_"), {}, {}} << QStringList({"KOV%_ Kft."});
        // "Az irinyi" has the word in its name but lives in Piac u., so it must not be found: this
        // box looks at the address alone.
        QTest::newRow("address holds") << boxes{{}, QStringLiteral("irinyi"), {}} << QStringList({"Kovács Bt.", "Nagy Pál"});
        QTest::newRow("postal code equals") << boxes{{}, {}, QStringLiteral("1117")} << QStringList({"Kovács Bt.", "Nagy Pál"});
        // 1117 and 1111 both begin with 111, yet neither is found, because the code is compared as
        // a whole number and not as a prefix.
        QTest::newRow("a shorter code compares that number") << boxes{{}, {}, QStringLiteral("111")} << QStringList();
        QTest::newRow("all three") << boxes{QStringLiteral("NAGY"), QStringLiteral("IRINYI"), QStringLiteral("1117")}
                                   << QStringList({"Nagy Pál"});
        // The quote must reach the server as part of the value; pasted into the SQL text it would
        // end the literal and break the statement.
        QTest::newRow("apostrophe") << boxes{QStringLiteral("o'b"), {}, {}} << QStringList({"O'Brien"});
    }
    void the_boxes_narrow_the_book()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(boxes, b);
        QFETCH(QStringList, found);
        book_fixture f;
        f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest, Irinyi J. u. 4"));
        f.add(QStringLiteral("Kovács Bt."), Value(1117), QStringLiteral("Budapest, Irinyi J. u. 10"));
        f.add(QStringLiteral("KOVÁCS ÉVA"), Value(8200), QStringLiteral("Veszprém, Fő u. 1"));
        f.add(QStringLiteral("KOV%_ Kft."), Value(), QStringLiteral("Győr, Baross u. 2"));
        f.add(QStringLiteral("O'Brien"), Value(0), QStringLiteral("Szeged, Kárász u. 3"));
        f.add(QStringLiteral("Az irinyi"), Value(1111), QStringLiteral("Debrecen, Piac u. 9"));
        test::scripted_messages msgs;
        cim_v_q47_rules rules(f.ca, Value(77));
        QVERIFY(rules.search(b));
        QCOMPARE(test::column_of(rules.list(), "nev"), found);
        // Deletion is offered exactly when there is a row to delete. The row that searches for 111
        // is the one that checks the disabled side.
        QCOMPARE(rules.deletion_enabled(), !found.isEmpty());
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(f.ended, 0);
    }

    void empty_boxes_give_at_most_200_by_name()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        // Five more entries than the limit, inserted from 205 down to 1 so that insertion order
        // cannot pass for name order. The number is padded to three digits ("Cím 007"), which
        // makes text order and numeric order agree.
        for (int i = 205; i >= 1; --i)
            f.add(QStringLiteral("Cím %1").arg(i, 3, 10, QChar(u'0')), Value(1000 + i), QStringLiteral("Budapest"));
        test::scripted_messages msgs;
        cim_v_q47_rules rules(f.ca, Value());
        QVERIFY(rules.search({}));
        const QStringList names = test::column_of(rules.list(), "nev");
        QCOMPARE(names.size(), 200);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        // A search leaves the first row of the list current, so get() without any move reads the
        // first name.
        QCOMPARE(rules.list()->get(QStringLiteral("nev")).to_text(), names.front());
    }

    void a_correction_is_written_before_the_next_search_or_the_close()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        const int nagy = f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest, Irinyi J. u. 4"));
        test::scripted_messages msgs;
        {
            cim_v_q47_rules rules(f.ca, Value());
            QVERIFY(rules.search({}));
            // set() changes the list, not yet the table. The search that follows would replace the
            // rows, so it has to write the correction first; the stored address is checked right
            // after it.
            rules.list()->set(QStringLiteral("cim"), Value(QStringLiteral("Budapest, Irinyi József utca 4")));
            QVERIFY(rules.search({QStringLiteral("N"), {}, {}}));
            QCOMPARE(f.column(nagy, "cim").to_text(), QStringLiteral("Budapest, Irinyi József utca 4"));
            rules.list()->set(QStringLiteral("irsz"), Value(1118));
            // choose() also writes first: the postal code goes from 1117 to 1118 in the table, and
            // result() then gives the key of the current entry.
            QVERIFY(rules.choose());
            QCOMPARE(rules.result(), nagy);
            QCOMPARE(f.column(nagy, "irsz").to_int(), 1118);
            QVERIFY(rules.close());
            // Checked while the rules object still exists, so it is close() that must give up the
            // cursor, not the destructor.
            QVERIFY(!f.session.used(QStringLiteral("cq47_address")));
        }
        QVERIFY(msgs.boxes.empty());
    }

    void a_refused_correction_keeps_the_list()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        const int nagy = f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest"));
        f.add(QStringLiteral("Kiss Anna"), Value(1117), QStringLiteral("Budapest"));
        test::scripted_messages msgs;
        cim_v_q47_rules rules(f.ca, Value());
        QVERIFY(rules.search({}));
        QVERIFY(go_to(rules, QStringLiteral("Nagy Pál")));
        rules.list()->set(QStringLiteral("cim"), Value(QStringLiteral("Szeged")));
        // another workstation deletes the entry meanwhile
        f.db.conn().execute(QStringLiteral("DELETE FROM q47_address WHERE q47_address_id = ?"), {Value(nagy)});
        // The correction can no longer be stored, because its row is gone. The search therefore
        // gives up before it reads anything: "K" would have left one row, but the count below is
        // still 2.
        QVERIFY(!rules.search({QStringLiteral("K"), {}, {}}));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
        QCOMPARE(rules.count(), 2);  // the list as it was
        // The failed change is dropped rather than kept for another try. Kept, it would fail again
        // at close() and the window could never be left.
        QVERIFY(!rules.list()->has_pending());
        // nothing is pending any more: the window can close
        QVERIFY(rules.close());
    }

    void geocoding_writes_the_coordinates_of_a_single_answer_data()
    {
        QTest::addColumn<Value>("irsz");
        QTest::addColumn<QString>("cim");
        QTest::addColumn<QString>("sent");
        // The request is the postal code, one space and the trimmed address with its accents
        // removed. A postal code of 0 is treated like a missing one, so "0 Gyor, Arpad ut 1" must
        // not be sent.
        QTest::newRow("with postal code") << Value(1117) << QStringLiteral("  Budapest, Irinyi J. u. 4 ")
                                          << QStringLiteral("1117 Budapest, Irinyi J. u. 4");
        QTest::newRow("postal code 0, accents") << Value(0) << QStringLiteral("Győr, Árpád út 1")
                                                << QStringLiteral("Gyor, Arpad ut 1");
        QTest::newRow("no postal code") << Value() << QStringLiteral("Pécs, Fő tér 2") << QStringLiteral("Pecs, Fo ter 2");
    }
    void geocoding_writes_the_coordinates_of_a_single_answer()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, irsz);
        QFETCH(QString, cim);
        QFETCH(QString, sent);
        book_fixture f;
        const int id = f.add(QStringLiteral("Nagy Pál"), irsz, cim);
        server->serve("/maps/api/geocode/xml", xml("geocode_one.xml"));
        test::scripted_messages msgs;
        cim_v_q47_rules rules(f.ca, Value());
        QVERIFY(rules.search({}));
        QVERIFY(rules.geocode());
        QCOMPARE(server->requests().size(), size_t(1));
        QCOMPARE(server->requests()[0].value("address"), sent);
        // While the request runs the address is shown as a passing text, and an empty text
        // afterwards clears it. Just the last two are compared, since earlier steps may have shown
        // texts of their own.
        QCOMPARE(msgs.passing_texts.mid(msgs.passing_texts.size() - 2), QStringList({sent, QString()}));
        QVERIFY(msgs.boxes.empty());
        QVERIFY(rules.close());  // written before the window closes
        // Read after close(), which writes any coordinates still pending. They are compared as
        // decimal text, with eight places, so no binary rounding can blur the result.
        QCOMPARE(f.column(id, "ltd").as_decimal().to_string(), QStringLiteral("47.50257300"));
        QCOMPARE(f.column(id, "lng").as_decimal().to_string(), QStringLiteral("19.03892900"));
    }

    void a_failed_geocoding_changes_nothing_and_says_nothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Two candidates are refused as a whole; the first one is not taken, because nothing tells
        // which of the places is meant.
        QTest::newRow("two candidates") << 200 << http_fixture::fixture(QStringLiteral("services/geocode_two.xml"));
        // The body does contain a formatted_address, so the presence of that element alone must
        // not count as a hit.
        QTest::newRow("not OK") << 200 << QByteArray("<GeocodeResponse><status>ZERO_RESULTS</status>"
                                                     "<formatted_address>x</formatted_address></GeocodeResponse>");
        QTest::newRow("no answer") << 500 << QByteArray();
    }
    void a_failed_geocoding_changes_nothing_and_says_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        book_fixture f;
        const int id = f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest, Irinyi J. u. 4"));
        // Coordinates are stored beforehand so that "nothing changed" can be told apart from
        // "emptied": after the failure 47.1 must still be there.
        f.db.conn().execute(QStringLiteral("UPDATE q47_address SET ltd = 47.1, lng = 19.1"));
        server->serve("/maps/api/geocode/xml", {status, "text/xml", body});
        test::scripted_messages msgs;
        cim_v_q47_rules rules(f.ca, Value());
        QVERIFY(rules.search({}));
        QVERIFY(!rules.geocode());
        QVERIFY(!rules.list()->has_pending());
        QVERIFY(msgs.boxes.empty());
        // The passing text is cleared on failure too; otherwise the address would stay on display
        // after the request has ended.
        QCOMPARE(msgs.passing_texts.last(), QString());
        QVERIFY(rules.close());
        QCOMPARE(f.column(id, "ltd").as_decimal().to_string(), QStringLiteral("47.10000000"));
    }

    void deletion_data()
    {
        QTest::addColumn<answer>("reply");
        QTest::addColumn<bool>("refused");
        QTest::newRow("No") << answer::no << false;
        QTest::newRow("Yes") << answer::yes << false;
        QTest::newRow("Yes, refused by the server") << answer::yes << true;
    }
    void deletion()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(answer, reply);
        QFETCH(bool, refused);
        book_fixture f;
        const int kiss = f.add(QStringLiteral("Kiss Anna"), Value(1117), QStringLiteral("Budapest"));
        f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest"));
        if (refused)
            f.refuse_deletions();
        test::scripted_messages msgs;
        msgs.script(reply);
        cim_v_q47_rules rules(f.ca, Value());
        QVERIFY(rules.search({}));
        QVERIFY(go_to(rules, QStringLiteral("Nagy Pál")));

        const bool deleted = rules.delete_current();
        QCOMPARE(msgs.boxes.at(0).text, QStringLiteral("Biztos, hogy törölni akarod?"));
        QCOMPARE(msgs.boxes.at(0).i, platform::messages::icon::question);
        // One expected outcome for the three data rows: the entry goes only on Yes with a willing
        // server. The table, the list and the return value are all measured against it, so they
        // cannot drift apart.
        const bool gone = reply == answer::yes && !refused;
        QCOMPARE(deleted, gone);
        QCOMPARE(f.rows(), gone ? 1 : 2);
        QCOMPARE(rules.count(), gone ? 1 : 2);
        if (refused) {
            // The question comes first and the error second. A refused deletion uses the same
            // wording as a failed save, followed by the server's own message.
            QCOMPARE(msgs.boxes.size(), size_t(2));
            QCOMPARE(msgs.boxes[1].title, QStringLiteral("HIBA"));
            QVERIFY(msgs.boxes[1].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
            QVERIFY(msgs.boxes[1].text.contains(QStringLiteral("A cím nem törölhető.")));
        }
        QCOMPARE(test::column_of(rules.list(), "nev").contains(QStringLiteral("Nagy Pál")), !gone);
        QVERIFY(f.column(kiss, "nev").to_text() == QStringLiteral("Kiss Anna"));
        // "Kiss Anna" is left in all three cases, so deletion stays enabled even when the current
        // row has gone.
        QVERIFY(rules.deletion_enabled());
    }

    // The window: a search at every keystroke, "Törlés" only with rows, Enter chooses, Esc gives -1.
    void the_form_main_path()
    {
        PAKRO_NEED_DATABASE();
        book_fixture f;
        f.add(QStringLiteral("Nagy Pál"), Value(1117), QStringLiteral("Budapest, Irinyi J. u. 4"));
        const int kiss = f.add(QStringLiteral("Kiss Anna"), Value(8200), QStringLiteral("Veszprém, Fő u. 1"));
        test::scripted_messages msgs;
        {
            instant::cim_v_q47_form form(f.ca, Value(5));
            form.show();
            // Focus and key events depend on a window that is really on the screen, so the test
            // waits for it before checking the focus.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.windowTitle(), QStringLiteral("Keresés"));
            QCOMPARE(form.grdCimek->model()->rowCount(), 2);
            QCOMPARE(form.grdCimek->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("nev"));
            QCOMPARE(form.grdCimek->model()->columnCount(), 5);
            QVERIFY(form.cmdTorles->isEnabled());
            QCOMPARE(QApplication::focusWidget(), form.txtNev);
            // The search boxes take the book's widths.
            QCOMPARE(test::bound_boxes_of(&form).bound, (QStringList{"txtCim=q47_address.cim", "txtNev=q47_address.nev"}));
            // Sixty characters are typed and fifty stay, the limit the box gets from the column it
            // is bound to.
            QTest::keyClicks(form.txtNev, QString(60, u'n'));
            QCOMPARE(form.txtNev->text(), QString(50, u'n'));
            // The boxes work together, so the row of n's has to go, or no postal code typed below
            // could find anything.
            form.txtNev->clear();

            // The letter is dropped and the digits are kept, so "8a2" leaves "82". With "00" typed
            // next the box holds 8200, the postal code of "Kiss Anna", and her row is the one
            // Enter picks below.
            QTest::keyClicks(form.txtIrsz, "8a2");
            QCOMPARE(form.txtIrsz->text(), QStringLiteral("82"));
            QCOMPARE(form.grdCimek->model()->rowCount(), 0);  // 82 is no postal code
            QVERIFY(!form.cmdTorles->isEnabled());
            QTest::keyClicks(form.txtIrsz, "00");
            QCOMPARE(form.grdCimek->model()->rowCount(), 1);
            QVERIFY(form.cmdTorles->isEnabled());

            form.grdCimek->view()->setFocus();
            QTest::keyClick(form.grdCimek->view(), Qt::Key_Return);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), kiss);
        }
        {
            instant::cim_v_q47_form form(f.ca, Value(5));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::keyClick(form.txtNev, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.rules().result(), -1);
            // Leaving with Esc closes the rules as well: the cursor is released while the form
            // object is still alive.
            QVERIFY(!f.session.used(QStringLiteral("cq47_address")));
        }
        QVERIFY(msgs.boxes.empty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_MAIN(test_cim_v_q47)
#include "test_cim_v_q47.moc"
