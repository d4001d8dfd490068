/*
 * Tests the rules behind the claims window without the window: the rights of a level, the lists
 * read at opening, the text shown for the current claim, and deletion. A test fills claims_db,
 * calls open() on a reklamacio_rules, and calls show_current() before it reads view(). The lists
 * are cursors with fixed names in a shared session, so where a test needs two rules objects, the
 * first is destroyed before the second is opened.
 */
#include "claims_fixture.h"
#include "reporting/reklamacio_rules.h"

#include <QTest>

using namespace claims_test;
using reporting::claim_access;
using reporting::reklamacio_rules;

class test_reklamacio_lista : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void access_follows_the_level_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("closer");
        QTest::addColumn<bool>("approver");
        QTest::addColumn<bool>("deletion");
        QTest::addColumn<bool>("active_filter");
        QTest::newRow("disabled") << 0 << false << false << false << false;
        QTest::newRow("depot") << 1 << false << false << false << false;
        QTest::newRow("central user") << 2 << false << false << false << false;
        QTest::newRow("central manager") << 3 << true << false << false << false;
        // Rights do not simply grow with the level: 3 may close a claim, 4 may not, and 5 may do
        // everything listed. A comparison such as "level 3 or above" would therefore be wrong for
        // directors.
        QTest::newRow("director, although approvers are directors") << 4 << false << false << false << false;
        QTest::newRow("chief executive") << 5 << true << true << true << true;
        QTest::newRow("developer") << 99 << true << true << true << true;
    }
    void access_follows_the_level()
    {
        QFETCH(int, level);
        const claim_access a = claim_access::for_level(level);
        // QTEST compares with the data column of the given name, so no QFETCH is needed for these
        // four.
        QTEST(a.closer, "closer");
        QTEST(a.approver, "approver");
        QTEST(a.deletion, "deletion");
        QTEST(a.active_filter, "active_filter");
    }

    void opening_reads_the_person_type_and_code_lists()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        reklamacio_rules r(*f.ca);
        r.open();
        // The names come in alphabetical order with Ü before V. A sort by character code would put
        // Ü after V.
        QCOMPARE(ids_of(r.local("Ugyintezok"), "name"),
                 (QStringList{"Aligazgató Aladár", "Főnök Ferenc", "Igazgató Ida", "Ügyintéző Ülle", "Vezető Vilma"}));
        // The same people are held in two cursors, and both have to be filled by the one open().
        QCOMPARE(ids_of(r.local("Ugyintezok2"), "name"), ids_of(r.local("Ugyintezok"), "name"));
        QCOMPARE(ids_of(r.local("Lezarok"), "name"), (QStringList{"Ügyintéző Ülle", "Vezető Vilma"}));
        QCOMPARE(ids_of(r.local("Jovahagyok"), "name"), (QStringList{"Aligazgató Aladár", "Igazgató Ida"}));
        QCOMPARE(ids_of(r.local("claim_type"), "description"), (QStringList{"Egyéb", "Fuvarlevél", "Számla"}));
        // Unlike the people and the types, the codes are not in alphabetical order: SK stands
        // before KK in both copies.
        QCOMPARE(ids_of(r.local("tmpClaim_Code"), "claim_code"), (QStringList{"SK", "KK"}));
        QCOMPARE(ids_of(r.local("tmpClaim_Code2"), "claim_code"), (QStringList{"SK", "KK"}));
        // The cursor of the codes stays open after opening, and close() has to release it along
        // with the others.
        QVERIFY(f.session.used("cclaim_code"));
        // The person lists never carry a login or a password hash, nor does the view they read.
        for (const char *list : {"Ugyintezok", "Lezarok", "Jovahagyok"})
            QCOMPARE(r.local(list)->schema().size(), 2);
        // Asking for every column shows what users offers as a whole, not just what the rules
        // happen to select from it.
        const auto users = f.conn().query("SELECT * FROM users");
        QStringList columns;
        for (const auto &c : users.columns)
            columns << c.name.toLower();
        QCOMPARE(columns, (QStringList{"user_id", "name", "access_level"}));
        QVERIFY(msgs.boxes.empty());

        r.close();
        for (const char *alias : {"Claims", "Ugyintezok", "Ugyintezok2", "Lezarok", "Jovahagyok", "claim_type", "tmpClaim_Code",
                                  "tmpClaim_Code2", "cclaim_code"})
            QVERIFY2(!f.session.used(alias), alias);
    }

    // The split follows the view's approver name: a claim whose approver is no
    // user stays among the active ones.
    void the_active_and_the_approved_claims()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        // One claim for each state. Closing is not approval, so the closed claim is expected among
        // the active ones.
        const int fresh = f.claim("Új");
        const int assigned = f.claim("Kiosztva", {{"assigned_to", Value(f.clerk)}});
        const int closed = f.claim("Lezárva", {{"closed_by", Value(f.manager)}});
        const int approved = f.claim("Jóváhagyva", {{"approved_by", Value(f.director)}});
        const int nameless = f.claim("Névtelen jóváhagyó", {{"approved_by", Value(9999)}});
        test::scripted_messages msgs;
        {
            reklamacio_rules r(*f.ca);
            r.open();
            const QStringList active{QString::number(fresh), QString::number(assigned), QString::number(closed), QString::number(nameless)};
            QCOMPARE(ids_of(r.claims()), active);
            // Opening makes the first claim of the list the current one.
            QCOMPARE(r.current_claim_id().to_int(), fresh);
            r.set_active(false);
            // Taking the filter off does not add the approved claims to the others; it shows them
            // alone.
            QCOMPARE(ids_of(r.claims()), QStringList{QString::number(approved)});
            r.set_active(true);
            QCOMPARE(ids_of(r.claims()), active);
        }
        // The user has changed, so new rules are opened for the lower level; the first object is
        // gone by now.
        claims_db::login(f.manager, 3);
        reklamacio_rules r(*f.ca);
        r.open();
        r.set_active(false);  // below level 5 the list stays the active one
        // Five claims less the approved one. The request is ignored without a failure, and
        // active() still answers true.
        QCOMPARE(ids_of(r.claims()).size(), 4);
        QVERIFY(r.active());
    }

    void the_reference_follows_the_type_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("reference");
        QTest::newRow("waybill") << 1 << "Fuvarlevélszám:" << "K0001";
        QTest::newRow("invoice") << 2 << "Számlaszám:" << "123";
        QTest::newRow("shipment key") << 3 << "Szállítmányszám:" << "45";
        QTest::newRow("web-shop order") << 4 << "Webshop rendelésszám:" << "678";
        // The one reference that is looked up: the detail holds the courier's id, and the view
        // gives the name.
        QTest::newRow("courier, by name") << 5 << "Futárszám:" << "Futó Ferkó";
        QTest::newRow("telephone order") << 6 << "Telefonos megrendelésszám:" << "9";
        // This type has a label but no column to take a reference from, so the reference stays
        // empty although the others are filled.
        QTest::newRow("other") << 7 << "Egyébszám:" << QString();
    }
    void the_reference_follows_the_type()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, type);
        claims_db f;
        const int c = f.claim("Panasz");
        // Every reference column is filled at once with a different value, so a type that reads
        // the wrong column shows another row's reference and fails.
        f.detail(c, type,
                 {{"tracking_number", Value("K0001")}, {"invoice_header_id", Value(123)}, {"pickup_id", Value(45)},
                  {"webshop_order_id", Value(678)}, {"courier_id", Value(f.courier)}, {"phone_call_id", Value(9)},
                  {"scanned_document", Value("/tmp/a.pdf")}});
        test::scripted_messages msgs;
        reklamacio_rules r(*f.ca);
        r.open();
        r.show_current();
        QTEST(r.view().reference_label, "label");
        QTEST(r.view().reference, "reference");
        QCOMPARE(r.view().attached, QStringLiteral("/tmp/a.pdf"));
        QCOMPARE(r.view().contact_name, QStringLiteral("Nagy Péter"));
        QCOMPARE(r.view().customer_name, QStringLiteral("Panaszos Kft."));
        QVERIFY(!r.view().date.isEmpty());
        QVERIFY(msgs.boxes.empty());
        // Only read: neither the detail rows nor the type stay open.
        QVERIFY(!f.session.used("cclaim_detail"));
        QVERIFY(!f.session.used("cclaim_type"));
        QVERIFY(!f.session.used("cCourier"));
    }

    void the_first_detail_row_and_the_whole_text()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        // Each á takes two bytes in UTF-8, so the 300 characters are 600 bytes. The cut to 254
        // checked below must count characters, not bytes.
        const QString long_text = QString(300, u'á');
        const int c = f.claim(long_text.toUtf8().constData(), {{"online", Value(1)}});
        // The first detail row decides, even with an empty description: the view then falls back
        // to the claim's own text. "Második" and K0001 of the second row must not appear.
        f.detail(c, 7, {{"description", Value("")}});
        f.detail(c, 1, {{"tracking_number", Value("K0001")}, {"description", Value("Második")}});
        const int other = f.claim("Másik");
        f.detail(other, 1, {{"tracking_number", Value("K0002")}, {"description", Value("Saját leírás")}});
        test::scripted_messages msgs;
        reklamacio_rules r(*f.ca);
        r.open();
        r.show_current();
        QCOMPARE(r.view().reference_label, QStringLiteral("Egyébszám:"));
        QCOMPARE(r.view().reference, QString());
        QCOMPARE(r.view().description, long_text);
        QVERIFY(r.view().online);
        const core::Cursor *list = r.claims();
        // The list carries a shortened copy of the problem, while the view above has all 300
        // characters.
        QCOMPARE(list->value(r.current(), list->column_index("short_problem")).to_text(), long_text.left(254));

        // Moves to a claim by its id, not by its row number. The view still belongs to the former
        // claim until show_current() is called.
        QVERIFY(r.make_current(Value(other)));
        r.show_current();
        // A detail row with a description of its own takes precedence over the claim's text, here
        // "Másik".
        QCOMPARE(r.view().description, QStringLiteral("Saját leírás"));
        QCOMPARE(r.view().reference, QStringLiteral("K0002"));
        QVERIFY(!r.view().online);
    }

    void a_claim_without_details_is_told_and_an_empty_list_is_not()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        {
            reklamacio_rules r(*f.ca);
            r.open();
            r.show_current();
            // An empty list has no current row, which is shown as -1. The view is then blank
            // except for the waybill label, and nothing is told.
            QCOMPARE(r.current(), -1);
            QCOMPARE(r.view().description, QString());
            QCOMPARE(r.view().reference_label, QStringLiteral("Fuvarlevélszám:"));
            QVERIFY(msgs.boxes.empty());
        }
        f.claim("Részletek nélkül");
        reklamacio_rules r(*f.ca);
        r.open();
        r.show_current();
        // With a claim but no detail row there is no type to read, hence the NULL in the message.
        QCOMPARE(texts(msgs), QStringList{"HIBA | Nincs részletes adat a reklamációról! Reklamáció típusa: NULL"});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        // Here the label is blank as well, unlike with an empty list, while the description still
        // comes from the claim itself.
        QCOMPARE(r.view().reference_label, QString());
        QCOMPARE(r.view().description, QStringLiteral("Részletek nélkül"));
        QCOMPARE(r.view().contact_name, QString());
    }

    void deleting_takes_the_details_and_comments_along()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int gone = f.claim("Törlendő");
        f.detail(gone, 1, {{"tracking_number", Value("K0001")}});
        f.comment(gone, "Első", f.clerk);
        f.comment(gone, "Második", f.chief);
        // A second claim with its own detail and comment shows that the deletion keeps to the
        // current claim's rows.
        const int kept = f.claim("Marad");
        f.detail(kept, 7);
        f.comment(kept, "Marad ez is", f.clerk);
        test::scripted_messages msgs;
        reklamacio_rules r(*f.ca);
        r.open();
        QCOMPARE(r.current_claim_id().to_int(), gone);
        // Drops what opening may have said, so the last message below belongs to the deletion.
        msgs.clear();
        QVERIFY(r.delete_current());
        QCOMPARE(f.count("claim"), 1);
        QCOMPARE(f.count("claim_detail", "claim_id = ?", {Value(gone)}), 0);
        QCOMPARE(f.count("claim_history", "claim_id = ?", {Value(gone)}), 0);
        // Counted over the whole table: the two comments of the deleted claim are gone and the one
        // of the other claim is left.
        QCOMPARE(f.count("claim_history"), 1);
        QCOMPARE(ids_of(r.claims()), QStringList{QString::number(kept)});
        // The list is read again and the remaining claim becomes current, so a further call would
        // act on that one.
        QCOMPARE(r.current_claim_id().to_int(), kept);
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A törlés sikeresen végrehajtva."));
        QCOMPARE(msgs.boxes.back().title, QString());
        QCOMPARE(msgs.boxes.back().i, platform::messages::icon::information);
    }

    void a_failed_or_refused_deletion_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Marad");
        f.detail(c, 7);
        f.comment(c, "Megjegyzés", f.clerk);
        test::scripted_messages msgs;
        {
            claims_db::login(f.manager, 3);
            reklamacio_rules r(*f.ca);
            r.open();
            // The rules refuse the deletion themselves, so it does not depend on the window hiding
            // its button at this level.
            QVERIFY(!r.delete_current());
        }
        claims_db::login(f.chief, 5);
        reklamacio_rules r(*f.ca);
        r.open();
        msgs.clear();
        // The claim row cannot go: the detail and the comment deleted before it come back.
        f.conn().execute("CREATE TABLE claim_guard (claim_id INTEGER REFERENCES claim (claim_id))");
        f.conn().execute("INSERT INTO claim_guard (claim_id) VALUES (?)", {Value(c)});
        if (f.db.backend() == db::backend::sqlite)
            f.conn().execute("PRAGMA foreign_keys = ON");
        QVERIFY(!r.delete_current());
        // The failure is told once, under the title of the failed statement, and no success
        // message follows it.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("execute_sql_command HIBA"));
        QCOMPARE(f.count("claim"), 1);
        QCOMPARE(f.count("claim_detail"), 1);
        QCOMPARE(f.count("claim_history"), 1);
        // The claim also has to remain in the list on screen, not just in the table.
        QCOMPARE(ids_of(r.claims()), QStringList{QString::number(c)});
    }
};

// The messages are scripted and no window is built, so a core application is enough.
QTEST_GUILESS_MAIN(test_reklamacio_lista)
#include "test_reklamacio_lista.moc"
