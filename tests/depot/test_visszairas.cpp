/*
 * Checks how depot::visszairas_rules writes a delivery or a return back to the database, driving
 * the rules object directly, without a window. A typical test builds a write_back_day, takes a
 * rules object from it, fills the fields in r->f, calls lookup() or save(), and then compares the
 * stored columns, the scan events and the messages shown. A scripted_messages object captures the
 * message boxes and supplies the answers, so it has to exist before a call that may ask. User
 * level, clock and company texts sit in services::globals(), which the tests share.
 */
#include "write_back_fixture.h"

#include <QTest>

using namespace write_back_test;
using core::Value;
using answer = platform::messages::answer;

// Qt Test runs the private slots in the order declared and pairs a slot with the one of the same
// name ending in _data, running it once per row. QCOMPARE and QVERIFY leave the slot at the first
// mismatch, so later checks may build on earlier ones.
class test_visszairas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function, and again before each data row.
    void init() { PAKRO_NEED_DATABASE(); }

    // Choosing the courier loads the dispatch list and puts its first shipment into the form, so
    // the save needs no lookup() before it.
    void delivery_of_cod_collects_the_cash_and_moves_on()
    {
        write_back_day d;
        test::scripted_messages m;
        auto r = d.rules();
        r->choose_courier(d.courier);
        QCOMPARE(r->f.waybill, QStringLiteral("C501"));
        r->f.receiver = QStringLiteral("Tóth Anna");
        // Noon of the 5th is expected twice below: as the receipt moment and as the moment the
        // cash was collected.
        r->f.receipt = Value(at(5, 12));
        const auto saved = r->save();
        QVERIFY(saved.stored);
        QCOMPARE(texts(m), QStringList());
        QCOMPARE(d.column(d.c501, "receiver").to_text(), QStringLiteral("Tóth Anna"));
        QCOMPARE(d.column(d.c501, "receiver_date").as_datetime(), at(5, 12));
        QVERIFY(d.column(d.c501, "pay_at_delivery_collected").to_bool());
        QCOMPARE(d.column(d.c501, "pay_at_delivery_colletion_date").as_datetime(), at(5, 12));
        // The fixture stores the amount as 1500000 at scale 2, that is 15000.00, so the comparison
        // with 15000 at scale 0 has to hold by value.
        QCOMPARE(d.column(d.c501, "pay_at_delivery_collected_amount").to_decimal(), Decimal(15000, 0));
        // A delivery leaves a single event, 12; the returns further down put a 27 or a 28 before
        // it.
        QCOMPARE(d.events(d.c501), QStringList{QStringLiteral("12")});
        QCOMPARE(r->status, QStringLiteral("A C501 fuvarlevél visszaírása sikeresen megtörtént."));
        // The list row took the values; the next row is shown.
        core::Cursor *list = r->dispatches();
        // Saving moved the form on to C502, so the list is set back to row 0, the shipment just
        // stored. This reads the courier's list, not the pickup table checked above.
        QVERIFY(list->go_to(0));
        QCOMPARE(list->get(QStringLiteral("receiver")).to_text(), QStringLiteral("Tóth Anna"));
        QCOMPARE(r->f.waybill, QStringLiteral("C502"));
        QVERIFY(r->f.save_enabled);
        // wants_notice() was not called for the customer, so the save is expected to queue
        // nothing.
        QCOMPARE(d.count("notification_log"), 0);
    }

    // Ticking VV on a COD shipment makes save() ask for confirmation. A no leaves the database as
    // it was; a yes stores the return, cancels the COD and passes the shipment to the courier of
    // the pickup place.
    void final_return_of_cod_asks_first()
    {
        write_back_day d;
        // Emptied first, so that the 7 found at the end must have been written by the save.
        d.conn().execute(QStringLiteral("UPDATE pickup SET final_return_courier_id = NULL WHERE pickup_id = ?"), {Value(d.c501)});
        auto r = d.rules();
        r->choose_courier(d.courier);
        auto tick_vv = [&] {
            r->f.vv = true;
            r->f.vv_code = QStringLiteral("VI");
            r->f.note = QStringLiteral("nem kérte");
        };
        {
            // This recorder with its scripted no ends with the inner block, before the second one
            // is made, which keeps the texts of the two saves apart.
            test::scripted_messages m;
            m.script(answer::no);
            tick_vv();
            QVERIFY(!r->save().stored);
            QCOMPARE(texts(m), (QStringList{QStringLiteral("A küldemény utánvétes! Biztos, hogy VV-s a küldemény?"),
                                            QStringLiteral("Mentés megszakítva, javítsd a VV-t!")}));
            QCOMPARE(d.count("exception"), 0);
            QCOMPARE(d.events(d.c501), QStringList());
            // The COD flag has to survive the no; the yes below is what clears it.
            QVERIFY(d.column(d.c501, "delivery_pay_at_delivery").to_bool());
        }
        test::scripted_messages m;
        m.script(answer::yes);
        // The fields are not filled in again: the refused save left vv and its code in r->f, and
        // this save uses them.
        QVERIFY(r->save().stored);
        QCOMPARE(texts(m), QStringList{QStringLiteral("A küldemény utánvétes! Biztos, hogy VV-s a küldemény?")});
        QVERIFY(!d.column(d.c501, "delivery_pay_at_delivery").to_bool());
        QVERIFY(!d.column(d.c501, "pay_at_delivery_collected").to_bool());
        // Courier 8 belongs to postal code 1111, the pickup place, and now has the shipment to
        // take back. Courier 7, chosen in the form, is kept as the final return courier and in the
        // exception row.
        QCOMPARE(d.column(d.c501, "delivery_courier_id").to_int(), 8);
        QCOMPARE(d.column(d.c501, "final_return_courier_id").to_int(), 7);
        QVERIFY(d.column(d.c501, "receiver").is_null());
        QVERIFY(d.column(d.c501, "delivery_final_return").to_bool());
        // The trim lets a code that its column pads with blanks compare equal to VI.
        QCOMPARE(d.scalar(QStringLiteral("SELECT exception_code FROM exception WHERE pickup_id = ?"), {Value(d.c501)}).to_text().trimmed(),
                 QStringLiteral("VI"));
        QCOMPARE(d.scalar(QStringLiteral("SELECT courier_id FROM exception WHERE pickup_id = ?"), {Value(d.c501)}).to_int(), 7);
        // events() sorts by id, so this fixes the order as well: the 28 of the return is stored
        // before the 12.
        QCOMPARE(d.events(d.c501), (QStringList{QStringLiteral("28"), QStringLiteral("12")}));
        // A stored save clears both ticks, so the next shipment does not start out as a return.
        QVERIFY(!r->f.vv && !r->f.ev);
    }

    // With no courier known for the postal code the final return is still stored. The user is
    // told, and the shipment ends up without a delivery courier instead of keeping the old one.
    void final_return_without_a_courier_for_the_pickup_place()
    {
        write_back_day d;
        d.conn().execute(QStringLiteral("UPDATE postal_code SET courier_id = NULL"));
        // Starting from 7 makes the NULL expected below a change made by the save, not a value
        // that was there from the start.
        d.conn().execute(QStringLiteral("UPDATE pickup SET delivery_courier_id = 7 WHERE pickup_id = ?"), {Value(d.c502)});
        test::scripted_messages m;
        auto r = d.rules();
        r->f.waybill = QStringLiteral("C502");
        r->f.vv = true;
        r->f.vv_code = QStringLiteral("VI");
        QVERIFY(r->save().stored);
        // A single box also means that no COD question came first, as C502 has nothing to collect.
        // The title is read from the box itself because texts() returns the texts alone.
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes.front().title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes.front().text, QStringLiteral("A VV futár nem meghatározható!"));
        QVERIFY(d.column(d.c502, "delivery_courier_id").is_null());
        QCOMPARE(d.events(d.c502), (QStringList{QStringLiteral("28"), QStringLiteral("12")}));
    }

    // A live return of a COD shipment marks the cash as collected at the moment of the return, yet
    // leaves the receiver empty. The note typed goes to the exception row, and the shipment's own
    // note stays as it was.
    void live_return_of_cod_keeps_the_note_in_the_exception()
    {
        write_back_day d;
        d.conn().execute(QStringLiteral("UPDATE pickup SET note = 'Törékeny' WHERE pickup_id = ?"), {Value(d.c501)});
        test::scripted_messages m;
        auto r = d.rules();
        r->f.waybill = QStringLiteral("C501");
        QVERIFY(r->lookup());
        // lookup() has preset noon. Eleven o'clock replaces it, so the collection date below can
        // be traced to this field and not to the preset.
        r->f.receipt = Value(at(5, 11));
        r->f.ev = true;
        r->f.ev_code = QStringLiteral("ZA");
        r->f.note = QStringLiteral("zárva");
        QVERIFY(r->save().stored);
        QCOMPARE(d.scalar(QStringLiteral("SELECT notes FROM exception WHERE pickup_id = ?"), {Value(d.c501)}).to_text(), QStringLiteral("zárva"));
        QCOMPARE(d.count("exception"), 1);
        // No courier chosen: the one who had it for delivery.
        QCOMPARE(d.scalar(QStringLiteral("SELECT courier_id FROM exception WHERE pickup_id = ?"), {Value(d.c501)}).to_int(), 7);
        QCOMPARE(d.events(d.c501), (QStringList{QStringLiteral("27"), QStringLiteral("12")}));
        QVERIFY(d.column(d.c501, "receiver").is_null());
        QVERIFY(d.column(d.c501, "pay_at_delivery_collected").to_bool());
        QCOMPARE(d.column(d.c501, "pay_at_delivery_colletion_date").as_datetime(), at(5, 11));
        QCOMPARE(d.column(d.c501, "pay_at_delivery_collected_amount").to_decimal(), Decimal(15000, 0));
        QCOMPARE(d.column(d.c501, "note").to_text(), QStringLiteral("Törékeny"));
    }

    // Each row breaks one rule and names the message and the box that should get the focus. A
    // single message is expected per row, so save() has to stop at the rule broken.
    void refusals_store_nothing_data()
    {
        QTest::addColumn<QString>("waybill");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("return_number");
        QTest::addColumn<int>("kind");   // 0 delivery, 1 ÉV without code, 2 VV without code
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("go");
        using focus = depot::visszairas_rules::focus;
        QTest::newRow("no waybill") << "" << "Tóth Anna" << "" << 0 << "A fuvarlevélszámot kötelező megadni!" << int(focus::waybill);
        // A receiver made of one blank counts as missing.
        QTest::newRow("no receiver") << "C501" << " " << "" << 0 << "Az átvevő nevét kötelező megadni!" << int(focus::receiver);
        QTest::newRow("return without count") << "C501" << "Tóth Anna" << "R77" << 0 << "A visszáru csomagszámot kötelező megadni!"
                                              << int(focus::return_packs);
        // The receiver is empty here too, yet the complaint is about the code: a return is stored
        // without a receiver.
        QTest::newRow("ÉV without code") << "C501" << "" << "" << 1 << "Az élővissza kivételkódját kötelező megadni!" << int(focus::ev_code);
        QTest::newRow("VV without code") << "C501" << "" << "" << 2 << "A véglegvissza kivételkódját kötelező megadni!" << int(focus::vv_code);
        QTest::newRow("unknown waybill") << "X999" << "Tóth Anna" << "" << 0
                                         << "Ismeretlen fuvarlevélszám, a visszaírás adatai nem menthetők!!!" << int(focus::waybill);
        // What the procedure would refuse in its own words is told at the box.
        QTest::newRow("a receiver of 51") << "C501" << QString(51, u'T') << "" << 0
                                          << "A(z) Átvevő mező legfeljebb 50 karakter lehet (most 51)!" << int(focus::receiver);
        // Both lengths are tried one past the limit: 51 against 50 for the receiver, 21 against 20
        // for the waybill.
        QTest::newRow("a waybill of 21") << QString(21, u'C') << "Tóth Anna" << "" << 0
                                         << "A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!" << int(focus::waybill);
    }
    void refusals_store_nothing()
    {
        QFETCH(QString, waybill);
        QFETCH(QString, receiver);
        QFETCH(QString, return_number);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, go);
        write_back_day d;
        test::scripted_messages m;
        auto r = d.rules();
        r->f.waybill = waybill;
        r->f.receiver = receiver;
        r->f.receipt = Value(at(5, 12));
        r->f.return_number = return_number;
        // Kind 0 leaves both ticks off. The exception codes are not filled in for any row, which
        // is what kinds 1 and 2 are refused for.
        r->f.ev = kind == 1;
        r->f.vv = kind == 2;
        const auto saved = r->save();
        QVERIFY(!saved.stored);
        // saved.go names the box for the focus; it is compared as int because the data column
        // carries the enum that way.
        QCOMPARE(int(saved.go), go);
        QCOMPARE(texts(m), QStringList{message});
        // The counts cover the whole tables, so a row stored for another shipment would show up as
        // well.
        QCOMPARE(d.count("package_history"), 0);
        QCOMPARE(d.count("exception"), 0);
        QVERIFY(d.column(d.c501, "receiver").is_null());
    }

    // lookup() turns what was typed or scanned into a shipment number, fills the form and decides
    // whether saving is possible. The four cases share one rules object and one recorder, so
    // messages pile up and the last two cases look at the newest text.
    void lookup_takes_the_shipment_of_a_parcel()
    {
        write_back_day d;
        test::scripted_messages m;
        auto r = d.rules();
        // The leading blank is dropped and the parcel suffix cut, which leaves C501.
        // shipment_number() below shows that a blank separates the parcel number as well as an
        // underscore does.
        r->f.waybill = QStringLiteral(" C501_2");
        QVERIFY(r->lookup());
        QCOMPARE(r->f.waybill, QStringLiteral("C501"));
        // The receipt is preset to noon of the 5th, not to the 15:30 of the fixture's clock.
        QCOMPARE(r->f.receipt.as_datetime(), at(5, 12));
        QVERIFY(r->f.save_enabled);
        QCOMPARE(depot::visszairas_rules::shipment_number(QStringLiteral("C501 3")), QStringLiteral("C501"));

        d.conn().execute(QStringLiteral("UPDATE pickup SET receiver = 'Kovács' WHERE pickup_id = ?"), {Value(d.c501)});
        r->f.waybill = QStringLiteral("C501");
        // A shipment that already has a receiver is still found, so lookup() returns true, but the
        // save is disabled.
        QVERIFY(r->lookup());
        QCOMPARE(texts(m), QStringList{QStringLiteral("A küldemény már visszaírt!")});
        QVERIFY(!r->f.save_enabled);

        r->f.waybill = QStringLiteral("NINCS");
        // An unknown number gives false and empties the box.
        QVERIFY(!r->lookup());
        QCOMPARE(texts(m).last(), QStringLiteral("Ismeretlen fuvarlevélszám!!!"));
        QVERIFY(r->f.waybill.isEmpty());

        // A scanned parcel of a number longer than the column: told, kept for mending.
        const QString scanned = QString(21, u'C') + QStringLiteral("_2");
        r->f.waybill = scanned;
        QVERIFY(!r->lookup());
        // The suffix is cut before the length is measured: the scan has 23 characters, the message
        // says 21.
        QCOMPARE(texts(m).last(), QStringLiteral("A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!"));
        QCOMPARE(r->f.waybill, scanned);
        QVERIFY(!r->f.save_enabled);
    }

    // Two rules objects on separate connections hold the same shipment. The later save has to
    // lose, and what the first one stored has to stand.
    void two_workstations_store_one_delivery()
    {
        write_back_day d;
        // The second workstation has its own connection, session and settings. Declared in this
        // order, they are destroyed after the catables and the rules made from them.
        auto other_conn = d.db.connect();
        core::DataSession other_session;
        services::settings_record other_ini{other_session, d.home.path()};
        services::catables other(*other_conn, other_session, other_ini);
        auto first = d.rules();
        auto second = d.rules(other);
        // Both forms are filled in before either saves, and neither calls lookup(), so save()
        // itself has to notice that C501 has been written back meanwhile.
        for (auto *r : {first.get(), second.get()}) {
            r->f.waybill = QStringLiteral("C501");
            r->f.receiver = r == first.get() ? QStringLiteral("Tóth Anna") : QStringLiteral("Kiss Ede");
            r->f.receipt = Value(at(5, 12));
        }
        test::scripted_messages m;
        QVERIFY(first->save().stored);
        QVERIFY(!second->save().stored);
        QCOMPARE(texts(m), QStringList{QStringLiteral("A küldemény már visszaírt!")});
        QCOMPARE(d.column(d.c501, "receiver").to_text(), QStringLiteral("Tóth Anna"));
        QCOMPARE(d.events(d.c501), QStringList{QStringLiteral("12")});
    }

    // The messages expected when the database refuses a row. For the exception row the database's
    // own text is not among them; for the shipment row it is passed on to the user.
    void refused_rows_roll_the_save_back_data()
    {
        QTest::addColumn<bool>("exception_row");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("exception row") << true
                                       << QStringList{"Az élővissza kivételkódját nem sikerült tárolni!", "Nem sikerült az adatok mentése!"};
        QTest::newRow("shipment row") << false
                                      << QStringList{"Hiba történt a rekord mentésekor. A hibaüzenet: \ntiltott módosítás",
                                                     "Nem sikerült az adatok mentése!"};
    }
    // Makes a save fail inside the database and checks that no part of it remains: no column
    // changed, no event, no exception row. The form keeps its input, so the user can try again.
    void refused_rows_roll_the_save_back()
    {
        QFETCH(bool, exception_row);
        QFETCH(QStringList, messages);
        write_back_day d;
        if (exception_row)
            d.refuse_exception_rows();
        else
            d.refuse_shipment_updates();
        test::scripted_messages m;
        auto r = d.rules();
        r->f.waybill = QStringLiteral("C501");
        r->f.receipt = Value(at(5, 12));
        r->f.return_number = QStringLiteral("R77");
        // The return number needs its count, or save() would stop at the missing field and not get
        // as far as the trigger.
        r->f.return_packs = 2;
        r->f.ev = true;
        r->f.ev_code = QStringLiteral("ZA");
        QVERIFY(!r->save().stored);
        QStringList shown = texts(m);
        // The server's own words around the trigger's text differ by backend.
        for (QString &t : shown)
            if (t.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")) && t.contains(QStringLiteral("tiltott módosítás")))
                t = QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \ntiltott módosítás");
        QCOMPARE(shown, messages);
        QCOMPARE(r->status, QStringLiteral("A C501 fuvarlevél visszaírása közben az adatok mentése nem sikerült!"));
        QVERIFY(d.column(d.c501, "return_shipment_tracking_number").is_null());
        QVERIFY(!d.column(d.c501, "pay_at_delivery_collected").to_bool());
        QCOMPARE(d.count("package_history"), 0);
        QCOMPARE(d.count("exception"), 0);
        QCOMPARE(r->f.return_number, QStringLiteral("R77"));
    }

    // The two levels on either side of the limit: 1 is refused, 2 is allowed. The fixture works
    // with 2.
    void depot_users_get_no_form_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("depot") << 1 << false;
        QTest::newRow("office") << 2 << true;
    }
    void depot_users_get_no_form()
    {
        QFETCH(int, level);
        QFETCH(bool, allowed);
        services::globals().alk_jog = level;
        QCOMPARE(depot::visszairas_rules::access_allowed(), allowed);
        // The globals outlive the test, so the level of the row is not left behind in them.
        services::globals().alk_jog = 0;
    }

    void todays_date_buttons_and_the_note()
    {
        write_back_day d;
        d.conn().execute(QStringLiteral("UPDATE pickup SET note = 'Törékeny', delivery_replacement_shipment = 1 WHERE pickup_id = ?"),
                         {Value(d.c502)});
        test::scripted_messages m;
        auto r = d.rules();
        // The picker is put on another day than the fixture's clock, so the two can be told apart:
        // the receipt becomes noon of the 4th, the replacement moment noon of the 5th.
        r->picker_day = QDate(2024, 3, 4);
        r->mai_datum();
        QCOMPARE(r->f.receipt.as_datetime(), at(4, 12));
        // Nothing has been looked up yet, so the replacement button is refused. It works after
        // lookup() of C502, whose delivery_replacement_shipment is set.
        QVERIFY(!r->mai_datum_cserecsomag());
        r->f.waybill = QStringLiteral("C502");
        QVERIFY(r->lookup());
        QVERIFY(r->f.replacement_enabled);
        QVERIFY(r->mai_datum_cserecsomag());
        QCOMPARE(r->f.replacement_date.as_datetime(), at(5, 12));
        r->f.receiver = QStringLiteral("Szabó Éva");
        r->f.replacement_receiver = QStringLiteral("Szabó Ádám");
        // The shipment has a note already, so the new one is trimmed and appended after a comma
        // and a blank instead of replacing it.
        r->f.note = QStringLiteral(" kapunál ");
        QVERIFY(r->save().stored);
        QCOMPARE(d.column(d.c502, "note").to_text(), QStringLiteral("Törékeny, kapunál"));
        QCOMPARE(d.column(d.c502, "delivery_replacement_receiver").to_text(), QStringLiteral("Szabó Ádám"));
        QCOMPARE(d.column(d.c502, "delivery_replacement_receiver_date").as_datetime(), at(5, 12));
        QCOMPARE(d.column(d.c502, "receiver_date").as_datetime(), at(4, 12));
    }

    // A stored delivery for a customer who wants notices puts one row into notification_log, with
    // the mail body already complete as HTML.
    void delivery_notice_is_queued_escaped()
    {
        write_back_day d;
        d.wants_notice("info@pelda.hu");
        // Both values end up in the mail: the name in its opening sentence, the address in the
        // E-mail line.
        services::globals().sregnev1 = QStringLiteral("Pakro Kft.");
        services::globals().customer_service_email = QStringLiteral("ugyfel@pakro.hu");
        test::scripted_messages m;
        auto r = d.rules();
        r->f.waybill = QStringLiteral("C501");
        QVERIFY(r->lookup());
        r->f.receiver = QStringLiteral("Tóth Anna");
        r->f.receipt = Value(at(5, 12));
        QVERIFY(r->save().stored);
        // Cleared before the row is examined, because a failing check leaves the function and
        // later tests would find the values still set.
        services::globals().sregnev1.clear();
        services::globals().customer_service_email.clear();
        const auto rows = d.conn().query(QStringLiteral("SELECT notification_type, pickup_id, email_subject, email_address, email_body, "
                                                        "processed FROM notification_log"));
        QCOMPARE(rows.rows.size(), size_t(1));
        const auto &row = rows.rows.front();
        QCOMPARE(row[0].to_int(), 1);
        QCOMPARE(row[1].to_int(), d.c501);
        QCOMPARE(row[2].to_text(), QStringLiteral("Értesítés kézbesítésről (C501)"));
        QCOMPARE(row[3].to_text(), QStringLiteral("info@pelda.hu"));
        const QString body = row[4].to_text();
        QVERIFY(body.startsWith(QStringLiteral("<HTML><BODY>Tisztelt Alfa Kft.!<BR><BR>Értesítjük, hogy az Pakro Kft. sikeresen")));
        QVERIFY(body.contains(QStringLiteral("Átvevő neve: Tóth Anna<BR>")));
        // The moment is written without seconds.
        QVERIFY(body.contains(QStringLiteral("A kézbesítés időpontja: 2024.03.05 12:00<BR>")));
        // The fixture's consignee has an ampersand and angle brackets in the name; unescaped, a
        // mail reader would take them for HTML.
        QVERIFY(body.contains(QStringLiteral("Címzett neve: Kis &amp; Nagy &lt;Bt&gt;<BR>")));
        QVERIFY(body.contains(QStringLiteral("E-mail: ugyfel@pakro.hu<BR>")));
        QVERIFY(body.endsWith(QStringLiteral("</BODY></HTML>")));
        // A new row may hold NULL or 0 here; either way it is not marked as processed.
        QVERIFY(row[5].is_null() || row[5].to_int() == 0);
        QCOMPARE(texts(m), QStringList());
    }

    // The cases in which no notice may be queued: both kinds of return, a save that is refused, an
    // address of blanks, and a customer without the wish.
    void no_notice_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("wish");
        QTest::addColumn<int>("kind");   // 0 delivery, 1 ÉV, 2 VV, 3 a refused save
        QTest::newRow("live return") << "info@pelda.hu" << true << 1;
        QTest::newRow("final return") << "info@pelda.hu" << true << 2;
        QTest::newRow("failed save") << "info@pelda.hu" << true << 3;
        QTest::newRow("empty address") << "  " << true << 0;
        QTest::newRow("no wish") << "info@pelda.hu" << false << 0;
    }
    void no_notice()
    {
        QFETCH(QString, email);
        QFETCH(bool, wish);
        QFETCH(int, kind);
        write_back_day d;
        d.conn().execute(QStringLiteral("UPDATE customer SET pickup_notification = ?, email = ? WHERE customer_id = ?"),
                         {Value(wish ? 1 : 0), Value(email), Value(d.customer)});
        // For kind 3 the shipment already has a receiver, so save() refuses it as written back.
        if (kind == 3)
            d.conn().execute(QStringLiteral("UPDATE pickup SET receiver = 'Kovács' WHERE pickup_id = ?"), {Value(d.c502)});
        test::scripted_messages m;
        m.script(answer::yes);
        auto r = d.rules();
        r->f.waybill = QStringLiteral("C502");
        r->f.receiver = QStringLiteral("Tóth Anna");
        r->f.receipt = Value(at(5, 12));
        // Both codes are filled in whatever the kind, and kind 0 still has to be stored with
        // neither box ticked.
        r->f.ev = kind == 1;
        r->f.ev_code = QStringLiteral("ZA");
        r->f.vv = kind == 2;
        r->f.vv_code = QStringLiteral("VI");
        // Checked before the log, so that in the other four rows an empty log cannot be due to a
        // save that failed.
        QCOMPARE(r->save().stored, kind != 3);
        QCOMPARE(d.count("notification_log"), 0);
    }
};

// The class is declared in this .cpp, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(test_visszairas)
#include "test_visszairas.moc"
