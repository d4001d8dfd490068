/*
 * Runs the register's correction and final-delete commands against a real database and checks what
 * they leave there. Each test builds its own `corrections` object, inserts shipments, opens the
 * register on one of them, scripts the answers to the coming questions and calls one command. It
 * then reads the tables back with plain SQL and compares the message boxes. Rows must be inserted
 * before the register is opened on them, and a refusal set with `refuse` comes after the setup,
 * which writes to the same tables itself. The failure tests expect all data as before, the same
 * row current and cPickup closed.
 */
#include "register_fixture.h"
#include "support/scripted_messages.h"
#include "waybills/nyilvantartas_sql_rules.h"
#include "waybills/szallitolevel_adatai_sql_rules.h"

#include <QTest>

using core::Value;
using register_test::at;
using register_test::columns;
using waybills::nyilvantartas_sql_rules;
using answer = platform::messages::answer;
using icon = platform::messages::icon;

namespace {

// The register on the period list with a scripted user.
struct corrections : register_test::fixture {
    // Collects the boxes shown and hands out the scripted answers. It is declared before `r`, so
    // it is constructed first and destroyed last and exists for as long as the register does.
    test::scripted_messages msgs;
    // Built on the case of workstation `a` from the base fixture, which is complete before the
    // members here are initialised.
    nyilvantartas_sql_rules r{a.ca};
    // Tells "the chooser was not opened" apart from "it was opened and nothing was picked", which
    // the database alone could not show.
    int chooser_calls = 0;
    // The id the chooser will return. It is read when the chooser is called, not when it is
    // installed, so a test can set it at any time before the command.
    int chosen = 0;

    corrections()
    {
        // Several tests read phone_call without a WHERE and expect their own single row, and some
        // insert the code VV themselves. Rows left in these two tables would change what those
        // queries return or collide with the inserts.
        db.conn().execute(QStringLiteral("DELETE FROM phone_call"));
        db.conn().execute(QStringLiteral("DELETE FROM exception_code"));
        // Stands in for the customer dialog. The lambda holds `this`, so the object has to stay
        // where it was constructed; the tests keep it as a local variable and do not copy it.
        r.choose_customer = [this] {
            ++chooser_calls;
            return chosen;
        };
    }
    void open_on(int id)
    {
        // An empty value opens the register without a number to search for. Selecting the shipment
        // only moves the list, so row_changed follows to make the rules take up the new row.
        // QVERIFY returns from the function it stands in, which is why this helper returns void.
        r.open(Value());
        QVERIFY(r.select_pickup(id));
        r.row_changed();
    }

    Value stored(int id, const char *column)
    {
        // A column name cannot be a bound parameter, so it is put into the text, while the id is
        // bound. Callers pass literals only. The value comes fresh from the table, so it shows
        // what was committed and not what the register holds in memory.
        return scalar(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(id)});
    }
    // The shipment's event codes in their order.
    QList<int> events(int id)
    {
        // Ordering by id gives the order of writing, so a list such as {40, 19} says both which
        // events remain and that 19 came last. An empty list means that no event exists for the
        // shipment, neither from the setup nor from the command.
        QList<int> out;
        for (const auto &row : db.conn().query(QStringLiteral("SELECT scan_type FROM package_history WHERE pickup_id = ? ORDER BY id"),
                                               {Value(id)}).rows)
            out << static_cast<int>(row[0].to_int());
        return out;
    }
    int phone_call(const QString &number, const columns &more = {})
    {
        // The telephone order belongs to the shipment only through its tracking number. The extra
        // columns are appended and do not replace the two given here, so `more` must not name
        // tracking_number or customer_id again.
        columns c = {{"tracking_number", Value(number)}, {"customer_id", Value(bank)}};
        c.insert(c.end(), more.begin(), more.end());
        return insert("phone_call", c, "phone_call_id");
    }
    int package(int pickup_id, int number)
    {
        // Courier 12 and the time at(5, 8) match those in handled(), so the package and its
        // shipment agree at the start. All four hand-over and depot columns are filled, which lets
        // a test see both their clearing and their survival.
        return insert("package",
                      {{"pickup_id", Value(pickup_id)}, {"number", Value(number)}, {"prepared_for_delivery", Value(at(5, 8))},
                       {"prepared_for_delivery_courier_id", Value(12)}, {"depot_move_depot_group", Value("VP")},
                       {"depot_move_date", Value(at(5, 7))}},
                      "package_id");
    }
    int history(int pickup_id, int scan_type, const Value &courier = {}, const Value &exception = {})
    {
        // Courier and exception default to null. The pickup courier tests pass a courier, and the
        // final-return test passes an exception, because those are the links by which the commands
        // pick the events to delete.
        return insert("package_history",
                      {{"pickup_id", Value(pickup_id)}, {"scan_type", Value(scan_type)}, {"scan_date", Value(at(5, 9))},
                       {"courier_id", courier}, {"exception_id", exception}},
                      "id");
    }
    QStringList texts() const
    {
        // Comparing this whole list checks the number, the wording and the order of the boxes at
        // once; an extra question fails the comparison too.
        QStringList out;
        for (const auto &b : msgs.boxes)
            out << b.text;
        return out;
    }
    // The commands open the shipment's row under the name cPickup in the session of workstation
    // `a`. A cursor still found there after a command means that it did not clean up on that path.
    bool pickup_closed() const { return !a.session.find(QStringLiteral("cPickup")); }
};

// A shipment handed over to courier 12 for delivery, with a write-back.
columns handled()
{
    // The delivery courier and the hand-over are separate sets of columns even though both name
    // courier 12, and the commands can remove one without the other. The pickup courier is not
    // given here; the tests that look at it expect 11 from the fixture's shipment.
    return {{"delivery_courier_id", Value(12)},
            {"prepared_for_delivery_courier_id", Value(12)},
            {"prepared_for_delivery", Value(at(5, 8))},
            {"receiver", Value("Nagy Éva")},
            {"receiver_date", Value(at(5, 15))}};
}

} // namespace

class test_nyilvantartas_javitas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test and cleanupTestCase once after the last, so the
    // tests share one database and must not count on an untouched one beyond what the fixture
    // prepares.
    void initTestCase() { register_test::start_database(); }
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // Actions that a level does not reach do nothing: no chooser, no question.
    void below_the_level_nothing_happens_data()
    {
        // Qt Test runs the function of the same name without "_data" once for each row added here.
        // The names and types of the columns must agree with the QFETCH lines there.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("level");
        QTest::newRow("sender at level 1") << "felado" << 1;
        QTest::newRow("write-back at level 1") << "visszairas" << 1;
        QTest::newRow("final return at level 2") << "vv" << 2;
    }
    void below_the_level_nothing_happens()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, action);
        QFETCH(int, level);
        corrections f;
        const int id = f.shipment("L1", handled());
        f.set(id, "delivery_final_return", Value(true));
        f.open_on(id);
        services::globals().alk_jog = level;
        // A customer is ready and Yes is scripted on purpose: if the level check were missing, the
        // command would run to its end and the comparisons below would catch it, instead of
        // stopping early for want of an answer.
        f.chosen = f.cash;
        f.msgs.script(answer::yes);
        // The last branch takes every name that is not listed, here "vv". A new data row therefore
        // needs its own branch, or it would silently test the final return.
        if (action == u"felado")
            f.r.felado_csere();
        else if (action == u"visszairas")
            f.r.visszairas_torlese();
        else
            f.r.vv_torlese();
        QCOMPARE(f.chooser_calls, 0);
        QVERIFY(f.msgs.boxes.empty());
        QCOMPARE(f.stored(id, "customer_id").to_int(), f.bank);
        QCOMPARE(f.stored(id, "receiver").to_text(), QStringLiteral("Nagy Éva"));
        QVERIFY(f.stored(id, "delivery_final_return").to_bool());
        QCOMPARE(f.events(id), QList<int>{});
    }

    // The new sender on the row and on the telephone orders of its number, event
    // 17, and the following row current (none after the last row).
    void sender_replaced_data()
    {
        QTest::addColumn<bool>("last");
        QTest::newRow("a middle row") << false;
        QTest::newRow("the last row") << true;
    }
    void sender_replaced()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, last);
        corrections f;
        for (const char *n : {"S1", "S2", "S3"})
            f.shipment(QString::fromLatin1(n));
        f.r.open(Value());
        core::Cursor *list = f.r.list();
        QCOMPARE(list->count(), 3);
        // Three rows exist, so index 1 of the visible rows is the middle one and has a follower,
        // while the bottom row has none.
        if (last)
            list->go_bottom();
        else
            list->go_to(list->visible_rows()[1]);
        f.r.row_changed();
        const int id = f.r.current_pickup_id();
        // Taken before the command, since the row that follows is to be current afterwards. For
        // the last row it is 0, and the final comparison then expects no current shipment.
        const int next = f.r.following_pickup_id();
        QCOMPARE(next == 0, last);
        // The number is read from the row, because the test does not assume in which order the
        // list shows S1, S2 and S3. One telephone order gets this number and the other a foreign
        // one, to show that only orders of the same number take the new sender.
        const QString number = f.scalar(QStringLiteral("SELECT tracking_number FROM pickup WHERE pickup_id = ?"), {Value(id)}).to_text();
        const int own = f.phone_call(number);
        const int other = f.phone_call(QStringLiteral("MAS"));
        f.chosen = f.cash;
        f.msgs.script(answer::yes);
        f.r.felado_csere();

        QCOMPARE(f.chooser_calls, 1);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("Tényleg ki kívánja cserélni a feladót a kiválasztottra?")});
        QCOMPARE(f.msgs.boxes[0].i, icon::question);
        QCOMPARE(f.msgs.boxes[0].title, QString());
        QCOMPARE(f.stored(id, "customer_id").to_int(), f.cash);
        QCOMPARE(f.scalar(QStringLiteral("SELECT customer_id FROM phone_call WHERE phone_call_id = ?"), {Value(own)}).to_int(), f.cash);
        QCOMPARE(f.scalar(QStringLiteral("SELECT customer_id FROM phone_call WHERE phone_call_id = ?"), {Value(other)}).to_int(), f.bank);
        QCOMPARE(f.events(id), QList<int>{17});
        const auto event = f.db.conn().query(QStringLiteral("SELECT package_id, courier_id, note, user_id, scan_date FROM package_history "
                                                            "WHERE pickup_id = ?"),
                                             {Value(id)}).rows.front();
        // The event concerns the shipment as a whole, so it carries no package, courier or note.
        // User and time must be filled; the time can be compared exactly because the fixture works
        // with the fixed moment now_at.
        QVERIFY(event[0].is_null() && event[1].is_null() && event[2].is_null());
        QCOMPARE(event[3].to_int(), f.user);
        QCOMPARE(event[4], Value(register_test::now_at));
        QCOMPARE(f.r.current_pickup_id(), next);
        QVERIFY(f.pickup_closed());
    }

    void no_customer_chosen_asks_nothing()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("S1");
        f.open_on(id);
        // The result -1 means that no customer was picked. No answer is scripted, as the command
        // has to stop before its question.
        f.chosen = -1;
        f.r.felado_csere();
        QCOMPARE(f.chooser_calls, 1);
        QVERIFY(f.msgs.boxes.empty());
        QCOMPARE(f.stored(id, "customer_id").to_int(), f.bank);
    }

    // A refused commit of the row: the server's text, nothing written, no event,
    // the same shipment current and cPickup closed.
    void refused_commit_changes_nothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        // Four of the commands share this beginning, after which the server's own text follows on
        // a new line. The write-back has its own wording, so it cannot use the same constant.
        const QString own = QStringLiteral("A rekord nem módosítható. A hibaüzenet: \n");
        QTest::newRow("sender") << "felado" << own;
        QTest::newRow("pickup courier") << "felvevo" << own;
        QTest::newRow("delivery courier") << "kiszallito" << own;
        QTest::newRow("hand-over") << "atadas" << own;
        QTest::newRow("write-back") << "visszairas" << QStringLiteral("A visszaírás nem módosítható.");
    }
    void refused_commit_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, action);
        QFETCH(QString, message);
        corrections f;
        const int id = f.shipment("R1", handled());
        f.shipment("R2");
        f.phone_call(QStringLiteral("R1"), {{"courier_id", Value(11)}});
        f.package(id, 1);
        f.open_on(id);
        // Level 3 makes the delivery courier command ask its second question as well, so that the
        // refused commit covers the hand-over too.
        services::globals().alk_jog = 3;
        // Set only now, after the setup is finished, so that the first update of pickup to be
        // refused is the one made by the command.
        f.refuse(QStringLiteral("pickup"), QStringLiteral("UPDATE"));
        f.chosen = f.cash;
        // Two answers are enough for the longest conversation, that of the delivery courier. The
        // other commands ask once and leave the second Yes unused.
        for (int i = 0; i < 2; ++i)
            f.msgs.script(answer::yes);
        if (action == u"felado")
            f.r.felado_csere();
        else if (action == u"felvevo")
            f.r.felvevo_futar_torlese();
        else if (action == u"kiszallito")
            f.r.kiszallito_futar_torlese();
        else if (action == u"atadas")
            f.r.atadas_torlese();
        else
            f.r.visszairas_torlese();

        // The refusal comes after the questions, so it is the last box. The server's word "tiltva"
        // is looked for in all the texts together, which does not tie it to one particular box.
        const QString last = f.msgs.boxes.back().text;
        QVERIFY2(last.startsWith(message), qPrintable(last));
        QCOMPARE(f.msgs.boxes.back().i, icon::warning);
        QVERIFY(f.texts().join(u'|').contains(QStringLiteral("tiltva")));
        QCOMPARE(f.events(id), QList<int>{});
        QCOMPARE(f.stored(id, "customer_id").to_int(), f.bank);
        QCOMPARE(f.stored(id, "pickup_courier_id").to_int(), 11);
        QCOMPARE(f.stored(id, "delivery_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "prepared_for_delivery_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "receiver").to_text(), QStringLiteral("Nagy Éva"));
        // Neither this query nor the next needs a WHERE, as the test has one telephone order and
        // one package. Both must keep their values although the refusal hits only the pickup
        // table.
        QCOMPARE(f.scalar(QStringLiteral("SELECT courier_id FROM phone_call")).to_int(), 11);
        QCOMPARE(f.scalar(QStringLiteral("SELECT depot_move_depot_group FROM package")).to_text(), QStringLiteral("VP"));
        QCOMPARE(f.r.current_pickup_id(), id);
        QVERIFY(f.pickup_closed());
    }

    // The event refused: the whole correction is rolled back and said so.
    void a_refused_event_rolls_the_correction_back_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("sender") << "felado";
        QTest::newRow("write-back") << "visszairas";
        QTest::newRow("pickup courier") << "felvevo";
        QTest::newRow("delivery courier and hand-over") << "kiszallito";
        QTest::newRow("hand-over") << "atadas";
        QTest::newRow("final return") << "vv";
    }
    void a_refused_event_rolls_the_correction_back()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, action);
        corrections f;
        // The VV column is 1 for this code, which makes the exception below a final return.
        // Without such an exception the "vv" row would have nothing to delete and restore.
        f.db.conn().execute(QStringLiteral("INSERT INTO exception_code (exception_code, description, VV, EV) VALUES ('VV', 'Vissza', 1, 0)"));
        const int id = f.shipment("E1", handled());
        const int vv = f.insert("exception", {{"pickup_id", Value(id)}, {"exception_code", Value("VV")}, {"exception_date", Value(at(5, 9))}},
                                "exception_id");
        // A pickup event of the shipment's own courier 11, which the pickup courier command
        // deletes. It has to be written before inserts into package_history are refused, and must
        // be back after the rollback.
        f.history(id, 1, Value(11));
        f.phone_call(QStringLiteral("E1"), {{"courier_id", Value(11)}});
        f.package(id, 1);
        f.open_on(id);
        services::globals().alk_jog = 3;
        f.refuse(QStringLiteral("package_history"), QStringLiteral("INSERT"));
        f.chosen = f.cash;
        f.msgs.script(answer::yes);
        f.msgs.script(answer::yes);
        if (action == u"felado")
            f.r.felado_csere();
        else if (action == u"visszairas")
            f.r.visszairas_torlese();
        else if (action == u"felvevo")
            f.r.felvevo_futar_torlese();
        else if (action == u"kiszallito")
            f.r.kiszallito_futar_torlese();
        else if (action == u"atadas")
            f.r.atadas_torlese();
        else
            f.r.vv_torlese();

        // All six commands end with the same message. The checks that follow cover what any of
        // them could have changed, so one list serves every row, whichever command ran.
        QCOMPARE(f.msgs.boxes.back().text, QStringLiteral("A javítás nem történt meg, a küldemény adatai változatlanok maradtak."));
        QCOMPARE(f.stored(id, "customer_id").to_int(), f.bank);
        QCOMPARE(f.stored(id, "receiver").to_text(), QStringLiteral("Nagy Éva"));
        QCOMPARE(f.stored(id, "pickup_courier_id").to_int(), 11);
        QCOMPARE(f.stored(id, "delivery_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "prepared_for_delivery_courier_id").to_int(), 12);
        QVERIFY(f.stored(id, "delivery_final_return").to_bool());
        // Only the event from the setup remains: code 1 shows that its deletion was undone, and
        // the absence of a second code that no new event got through.
        QCOMPARE(f.events(id), QList<int>{1});
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception WHERE exception_id = ?"), {Value(vv)}).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT courier_id FROM phone_call")).to_int(), 11);
        QCOMPARE(f.scalar(QStringLiteral("SELECT customer_id FROM phone_call")).to_int(), f.bank);
        QCOMPARE(f.scalar(QStringLiteral("SELECT depot_move_depot_group FROM package")).to_text(), QStringLiteral("VP"));
        QCOMPARE(f.r.current_pickup_id(), id);
        QVERIFY(f.pickup_closed());
    }

    void write_back_deleted()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("V1", handled());
        f.open_on(id);
        f.msgs.script(answer::yes);
        f.r.visszairas_torlese();
        QCOMPARE(f.texts(), QStringList{QStringLiteral("Tényleg törölni akarja a visszaírást?")});
        QVERIFY(f.stored(id, "receiver").is_null());
        QVERIFY(f.stored(id, "receiver_date").is_null());
        QCOMPARE(f.events(id), QList<int>{18});
        // The shipment keeps its place in the list, unlike after a change of sender, where the
        // following row becomes current. The detail is checked without another row_changed, so the
        // command itself must have refreshed it.
        QCOMPARE(f.r.current_pickup_id(), id);
        QVERIFY(f.r.detail().text(QStringLiteral("txtAtvevo")).isEmpty());
        QVERIFY(f.pickup_closed());
    }

    // The courier's own pickup events go, the telephone orders lose their
    // courier, event 14 is written, also when the shipment had no pickup courier.
    void pickup_courier_removed_data()
    {
        QTest::addColumn<bool>("had_courier");
        QTest::newRow("with a courier") << true;
        QTest::newRow("without a courier") << false;
    }
    void pickup_courier_removed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, had_courier);
        corrections f;
        // The column is given in both cases, since leaving it out would give the shipment the
        // fixture's courier. An explicit null is what makes the second row a shipment without one.
        const int id = f.shipment("P1", {{"pickup_courier_id", had_courier ? Value(11) : Value()}});
        const int other = f.shipment("P2");
        // The first event matches in shipment, kind and courier; each of the other three differs
        // in exactly one of these. With courier 11 on the shipment only the first one goes.
        // Without a courier there is nothing to match, so all four stay.
        const int own = f.history(id, 1, Value(11));
        const int other_courier = f.history(id, 1, Value(12));
        const int other_kind = f.history(id, 2, Value(11));
        const int other_shipment = f.history(other, 1, Value(11));
        f.phone_call(QStringLiteral("P1"), {{"courier_id", Value(11)}, {"pickup_counted", Value(true)},
                                            {"courier_assigned_by", Value(f.user)}, {"courier_assigned_date", Value(at(5, 8))}});
        f.phone_call(QStringLiteral("P2"), {{"courier_id", Value(11)}});
        f.open_on(id);
        f.msgs.script(answer::yes);
        f.r.felvevo_futar_torlese();

        QCOMPARE(f.texts(), QStringList{QStringLiteral("Tényleg törölni akarja a kiválasztott felvevő futárt?")});
        QVERIFY(f.stored(id, "pickup_courier_id").is_null());
        QList<int> kept;
        // Event 14 is written by the command itself and is left out here, so the list holds only
        // rows from the setup. It is counted separately below.
        for (const auto &row : f.db.conn().query(QStringLiteral("SELECT id FROM package_history WHERE scan_type <> 14 ORDER BY id")).rows)
            kept << static_cast<int>(row[0].to_int());
        const QList<int> expected = had_courier ? QList<int>{other_courier, other_kind, other_shipment}
                                                : QList<int>{own, other_courier, other_kind, other_shipment};
        QCOMPARE(kept, expected);
        const auto call = f.db.conn().query(QStringLiteral("SELECT courier_id, pickup_counted, courier_assigned_by, courier_assigned_date "
                                                           "FROM phone_call WHERE tracking_number = 'P1'")).rows.front();
        // The courier's name on the order goes together with the counted mark and the record of
        // who assigned him and when; a leftover in any of the four columns fails. The order of P2
        // shows that other numbers are not touched.
        for (const Value &v : call)
            QVERIFY(v.is_null());
        QCOMPARE(f.scalar(QStringLiteral("SELECT courier_id FROM phone_call WHERE tracking_number = 'P2'")).to_int(), 11);
        QCOMPARE(f.events(id).count(14), 1);
        QCOMPARE(f.r.current_pickup_id(), id);
    }

    // The hand-over goes with the delivery courier only above level 2 and on
    // the second Yes; only then is event 15 written. The packages keep theirs.
    void delivery_courier_removed_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("second_yes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("handover_gone");
        // At level 2 the second Yes is scripted but never asked for: one question, the delivery
        // courier gone, the hand-over kept and no event. At level 3 the same two answers give two
        // questions and event 15.
        QTest::newRow("level 2") << 2 << true << 1 << false;
        QTest::newRow("level 3, hand-over kept") << 3 << false << 2 << false;
        QTest::newRow("level 3, hand-over removed") << 3 << true << 2 << true;
    }
    void delivery_courier_removed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, second_yes);
        QFETCH(int, questions);
        QFETCH(bool, handover_gone);
        corrections f;
        const int id = f.shipment("K1", handled());
        f.package(id, 1);
        f.open_on(id);
        services::globals().alk_jog = level;
        f.msgs.script(answer::yes);
        f.msgs.script(second_yes ? answer::yes : answer::no);
        f.r.kiszallito_futar_torlese();

        QCOMPARE(f.msgs.boxes.size(), size_t(questions));
        QCOMPARE(f.msgs.boxes[0].text, QStringLiteral("Tényleg törölni akarja a kiválasztott kiszállító futárt?"));
        // The second box exists only when two questions were asked, so it must not be indexed at
        // level 2.
        if (questions == 2)
            QCOMPARE(f.msgs.boxes[1].text, QStringLiteral("Töröljem a futárhoz rendelést is (futárra scan-t)?"));
        QVERIFY(f.stored(id, "delivery_courier_id").is_null());
        QCOMPARE(f.stored(id, "prepared_for_delivery_courier_id").is_null(), handover_gone);
        QCOMPARE(f.stored(id, "prepared_for_delivery").is_null(), handover_gone);
        QCOMPARE(f.events(id), handover_gone ? QList<int>{15} : QList<int>{});
        // Even when the shipment's hand-over is removed, the package still names courier 12.
        // Clearing the packages belongs to atadas_torlese, which also writes a different event,
        // 16.
        QCOMPARE(f.scalar(QStringLiteral("SELECT prepared_for_delivery_courier_id FROM package")).to_int(), 12);
        QVERIFY(f.pickup_closed());
    }

    void handover_removed()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("A1", handled());
        const int other = f.shipment("A2", handled());
        // Two packages on the shipment show that all of its packages are cleared and not just one;
        // the package of A2 shows that the command stays within the shipment.
        f.package(id, 1);
        f.package(id, 2);
        f.package(other, 1);
        f.open_on(id);
        f.msgs.script(answer::yes);
        f.r.atadas_torlese();

        QCOMPARE(f.texts(), QStringList{QStringLiteral("Töröljem a futárhoz rendelést (ezzel a kiszállítási listáról is eltűnik)?")});
        QVERIFY(f.stored(id, "prepared_for_delivery_courier_id").is_null());
        QVERIFY(f.stored(id, "prepared_for_delivery").is_null());
        QCOMPARE(f.stored(id, "delivery_courier_id").to_int(), 12);
        QCOMPARE(f.events(id), QList<int>{16});
        // The count takes only packages in which all four columns are null, so 2 means that both
        // were cleared completely. One column left over in one package would give 1.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND prepared_for_delivery IS NULL AND "
                                         "prepared_for_delivery_courier_id IS NULL AND depot_move_depot_group IS NULL AND "
                                         "depot_move_date IS NULL"),
                           {Value(id)}).to_int(),
                 2);
        QCOMPARE(f.scalar(QStringLiteral("SELECT depot_move_depot_group FROM package WHERE pickup_id = ?"), {Value(other)}).to_text(),
                 QStringLiteral("VP"));
    }

    // A refused package command undoes the whole hand-over removal.
    void failing_package_command_rolls_back()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("A1", handled());
        f.package(id, 1);
        f.open_on(id);
        f.refuse(QStringLiteral("package"), QStringLiteral("UPDATE"));
        f.msgs.script(answer::yes);
        f.r.atadas_torlese();

        // One box is the question and the other the failure. The failure text has to name the
        // step, carry the server's reason and say that the data are unchanged.
        QCOMPARE(f.msgs.boxes.size(), size_t(2));
        const QString text = f.msgs.boxes[1].text;
        QVERIFY2(text.startsWith(QStringLiteral("A csomagok adatainak frissítésekor hiba történt. A hibaüzenet: \n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("tiltva")));
        QVERIFY(text.contains(QStringLiteral("változatlanok")));
        QCOMPARE(f.stored(id, "prepared_for_delivery_courier_id").to_int(), 12);
        QCOMPARE(f.stored(id, "prepared_for_delivery"), Value(at(5, 8)));
        QCOMPARE(f.scalar(QStringLiteral("SELECT prepared_for_delivery_courier_id FROM package")).to_int(), 12);
        QCOMPARE(f.events(id), QList<int>{});
        QCOMPARE(f.r.current_pickup_id(), id);
        QVERIFY(f.pickup_closed());
        // The next correction opens the row afresh and goes through once the server lets it.
        f.allow(QStringLiteral("package"), QStringLiteral("UPDATE"));
        f.msgs.script(answer::yes);
        f.r.atadas_torlese();
        QCOMPARE(f.events(id), QList<int>{16});
        QVERIFY(f.scalar(QStringLiteral("SELECT prepared_for_delivery_courier_id FROM package")).is_null());
    }

    // The final-return exceptions and their events go, the flag is cleared and
    // event 19 written; the list keeps showing the final return until a reload.
    void final_return_deleted()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        // Set before the register is opened, because this test also looks at whether the button is
        // enabled for the row.
        services::globals().alk_jog = 3;
        f.db.conn().execute(QStringLiteral("INSERT INTO exception_code (exception_code, description, VV, EV) VALUES "
                                           "('VV', 'Végleg vissza', 1, 0), ('NE', 'Nem elérhető', 0, 0)"));
        const int id = f.shipment("F1");
        const int other = f.shipment("F2");
        // Adds an exception of the given code. The test does not set delivery_final_return itself;
        // the check before opening makes sure that the VV exception has raised it, or its clearing
        // would prove nothing.
        auto exception = [&](int pickup, const char *code) {
            return f.insert("exception", {{"pickup_id", Value(pickup)}, {"exception_code", Value(code)},
                                          {"exception_date", Value(at(5, 9))}, {"courier_id", Value(12)}},
                            "exception_id");
        };
        const int vv = exception(id, "VV");
        const int ne = exception(id, "NE");
        const int other_vv = exception(other, "VV");
        // Three events with the same code 40, told apart only by their exception. Of the two on
        // this shipment the VV one goes and the NE one stays, so the codes 40, 40 become 40, 19.
        f.history(id, 40, {}, Value(vv));
        const int ne_event = f.history(id, 40, {}, Value(ne));
        f.history(other, 40, {}, Value(other_vv));
        QVERIFY(f.stored(id, "delivery_final_return").to_bool());
        f.open_on(id);
        QVERIFY(f.r.enabled(QStringLiteral("cmdVVTorlese")));
        f.msgs.script(answer::yes);
        f.r.vv_torlese();

        QCOMPARE(f.texts(), (QStringList{QStringLiteral("Tényleg törölni akarja a VV-t?"), QStringLiteral("A VV törlése befejeződött.")}));
        QCOMPARE(f.msgs.boxes[1].i, icon::information);
        QCOMPARE(f.msgs.boxes[1].title, QString());
        QVERIFY(!f.stored(id, "delivery_final_return").to_bool());
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception WHERE pickup_id = ?"), {Value(id)}).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT exception_code FROM exception WHERE pickup_id = ?"), {Value(id)}).to_text(),
                 QStringLiteral("NE"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM exception WHERE pickup_id = ?"), {Value(other)}).to_int(), 1);
        QCOMPARE(f.events(id), (QList<int>{40, 19}));
        // The list of codes cannot say which event 40 survived. The id does: it must be the one
        // linked to the NE exception.
        QCOMPARE(f.scalar(QStringLiteral("SELECT id FROM package_history WHERE pickup_id = ? AND scan_type = 40"), {Value(id)}).to_int(),
                 ne_event);
        QCOMPARE(f.events(other), QList<int>{40});
        f.r.row_changed();
        QVERIFY(f.r.detail().ticked(QStringLiteral("chkVeglegVissza")));
        // The reload brings the cleared flag into the list. The shipment is selected again and the
        // row taken up anew, so the check does not depend on where the reload leaves the list.
        f.r.frissites();
        QVERIFY(f.r.select_pickup(id));
        f.r.row_changed();
        QVERIFY(!f.r.detail().ticked(QStringLiteral("chkVeglegVissza")));
    }

    // The two questions: No to the first does nothing at all (false: not even
    // the focus rule), No to the second nothing but the focus rule.
    void final_delete_answered_no_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<int>("questions");
        QTest::newRow("No first") << false << 1;
        QTest::newRow("No second") << true << 2;
    }
    void final_delete_answered_no()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, first);
        QFETCH(int, questions);
        corrections f;
        const int id = f.shipment("D1");
        f.open_on(id);
        f.msgs.script(first ? answer::yes : answer::no);
        f.msgs.script(answer::no);
        // The result tells whether the first question was answered Yes, not whether anything was
        // deleted: with Yes and then No it is true, and the shipment is still there.
        QCOMPARE(f.r.vegleg_torles(), first);
        QCOMPARE(f.msgs.boxes.size(), size_t(questions));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE pickup_id = ?"), {Value(id)}).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM deleted_shipment_records")).to_int(), 0);
    }

    // The copy and the delete: the next row current, and the number search then
    // finds the waybill among the deleted with the user and the time.
    void final_delete()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("D1");
        f.shipment("D2");
        // A package and an event hang on the shipment, so the delete is tried on a row that others
        // refer to.
        f.package(id, 1);
        f.history(id, 29);
        f.r.open(Value());
        // The shipment must have a follower for the check of the next row to mean anything. D1 is
        // expected at the top with D2 after it, and both are verified before the command runs.
        f.r.list()->go_top();
        f.r.row_changed();
        QCOMPARE(f.r.current_pickup_id(), id);
        const int next = f.r.following_pickup_id();
        QVERIFY(next != 0);
        f.msgs.script(answer::yes);
        f.msgs.script(answer::yes);
        QVERIFY(f.r.vegleg_torles());

        QCOMPARE(f.texts(), (QStringList{QStringLiteral("Tényleg végleg törölni kívánja a rekordot?"),
                                         QStringLiteral("Biztos? Ezt nem lehet visszavonni!")}));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE pickup_id = ?"), {Value(id)}).to_int(), 0);
        const auto copy = f.db.conn().query(QStringLiteral("SELECT tracking_number, deleted_by, insert_date FROM deleted_shipment_records")).rows;
        QCOMPARE(copy.size(), size_t(1));
        QCOMPARE(copy[0][0].to_text().trimmed(), QStringLiteral("D1"));
        QCOMPARE(copy[0][1].to_int(), f.user);
        QVERIFY(!copy[0][2].is_null());
        QCOMPARE(f.r.current_pickup_id(), next);

        // Drops the two questions, so that the texts examined next come only from the search. The
        // number no longer exists among the live shipments, and the register has to switch to the
        // view of the deleted ones by itself.
        f.msgs.clear();
        f.r.open(Value("D1"));
        QCOMPARE(f.r.current_view(), nyilvantartas_sql_rules::view::deleted);
        QCOMPARE(register_test::fixture::numbers(f.r.list()), QStringList{QStringLiteral("D1")});
        QVERIFY(f.texts().join(u'|').contains(QStringLiteral("A rekordot törölte: Kiss Péter\nTörlés dátuma: ")));
    }

    // A refused copy deletes nothing; a refused delete leaves no copy behind.
    void final_delete_refused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy refused") << "deleted_shipment_records" << "INSERT" << "Hiba történt!\n";
        QTest::newRow("delete refused") << "pickup" << "DELETE" << "A rekord nem törölhető!";
    }
    void final_delete_refused()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, table);
        QFETCH(QString, what);
        QFETCH(QString, message);
        corrections f;
        const int id = f.shipment("D1");
        f.open_on(id);
        f.refuse(table, what);
        f.msgs.script(answer::yes);
        f.msgs.script(answer::yes);
        // True here as well: both questions were answered Yes, and a refusal by the server does
        // not change the result. The failure shows only in the last message and in the tables.
        QVERIFY(f.r.vegleg_torles());
        QVERIFY2(f.msgs.boxes.back().text.startsWith(message), qPrintable(f.msgs.boxes.back().text));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE pickup_id = ?"), {Value(id)}).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM deleted_shipment_records")).to_int(), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM deleted_pickup_rows")).to_int(), 0);
        // As nothing was deleted, the shipment itself stays current and not the one after it.
        QCOMPARE(f.r.current_pickup_id(), id);
    }

    // Workstation B has the shipment in the waybill data form while A deletes it
    // for good: B's save is refused and brings nothing back.
    void final_delete_under_an_open_waybill_form()
    {
        PAKRO_NEED_DATABASE();
        corrections f;
        const int id = f.shipment("D1");
        // B works on its own connection and has its own case, as a second computer would. Its row
        // and form must be open before A deletes, since the test is about B holding a copy that
        // has become stale.
        register_test::workstation b{f.db.connect()};
        b.ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        waybills::szallitolevel_adatai_sql_rules form(b.ca);
        // Replaces printing with nothing, so that the form can be used here without producing a
        // waybill.
        form.print_waybill = [](const QString &) {};
        QVERIFY(form.open(false, false, false));

        f.open_on(id);
        f.msgs.script(answer::yes);
        f.msgs.script(answer::yes);
        QVERIFY(f.r.vegleg_torles());
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE pickup_id = ?"), {Value(id)}).to_int(), 0);

        // From here on the texts come from B's save alone; A's two questions would otherwise be
        // among them.
        f.msgs.clear();
        form.fields().weight = Value(core::Decimal(20, 1));
        form.fields().packs = Value(1);
        form.fields().note = QStringLiteral("B mentése");
        form.mentes();
        QVERIFY(!form.saved);
        // Either wording will do: that the shipment is no longer there, or that someone deleted
        // it. The test asks only that the user learns the reason.
        QVERIFY2(f.texts().join(u'|').contains(QStringLiteral("már nincs meg")) ||
                     f.texts().join(u'|').contains(QStringLiteral("törölte")),
                 qPrintable(f.texts().join(u'|')));
        // Searched by number and not by id, because a shipment written back as a new row could
        // have got another id and would be missed.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'D1'")).to_int(), 0);
        // The form works on the row opened in B's case, so it is closed before that row.
        form.close();
        b.ca.close_pickup();
    }
};

// Supplies main(), which runs the test slots. The class is declared in a .cpp with Q_OBJECT, so
// the generated .moc has to be included after it.
QTEST_MAIN(test_nyilvantartas_javitas)
#include "test_nyilvantartas_javitas.moc"
