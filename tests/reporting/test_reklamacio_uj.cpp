/*
 * Fills in and saves the new-claim page through its rules, with a lambda in place of the customer
 * dialog, and checks what reaches the claim and claim_detail tables. The usual path is to pick a
 * customer, set the typed values and the type, and call save, which reports success or the control
 * to focus. Picking comes before typing a contact, because it overwrites the contact name. A
 * refused save stores nothing and keeps the input, while a successful one empties the page and
 * refreshes the window's list.
 */
#include "claims_fixture.h"
#include "reporting/reklamacio_uj_rules.h"

#include <QTest>
#include <map>

using namespace claims_test;
using reporting::reklamacio_rules;
using reporting::reklamacio_uj_rules;
using control = reklamacio_uj_rules::control;

// The expected focus is a test column, so this nested enum has to be known to QVariant as well.
Q_DECLARE_METATYPE(reklamacio_uj_rules::control)

namespace {

// The window with its new-claim page; the chooser answers with `chosen`.
struct new_claim {
    // Must come before page, which is initialised from it.
    reklamacio_rules window;
    reklamacio_uj_rules page{window};
    // -1 is the chooser's answer for a cancelled dialog, so until a test sets an id, picking a
    // customer fails.
    int chosen = -1;
    int asked = 0;
    explicit new_claim(services::catables &ca) : window(ca)
    {
        window.open();
        page.clear();
        // The lambda keeps `this`, so a new_claim must stay where it was built and may not be
        // copied or moved. It reads `chosen` at each call, which lets a test change the answer
        // between two picks.
        page.choose_customer = [this] {
            ++asked;
            return chosen;
        };
    }
    // Customer, contact and text: what every claim needs before its reference.
    void basics(int customer)
    {
        chosen = customer;
        // Also fills in the contact name from the customer, which is why none is set here. A
        // failing QVERIFY returns from this helper only; the calling test goes on, already marked
        // as failed.
        QVERIFY(page.pick_customer());
        page.values().description = QStringLiteral("A csomag sérülten érkezett.");
    }
};

} // namespace

// The tests that store something begin with a claims_db of their own, so the counts of claim and
// claim_detail start at zero unless the test itself inserts rows.
class test_reklamacio_uj : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosing_the_customer()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        new_claim n(*f.ca);
        // Typed before the first pick, to show that a cancelled choice leaves it alone and a real
        // one replaces it.
        n.page.values().contact_name = QStringLiteral("Begépelt Név");
        QVERIFY(!n.page.pick_customer());  // cancelled: nothing changes
        QVERIFY(!n.page.customerstored());
        QCOMPARE(n.page.values().contact_name, QStringLiteral("Begépelt Név"));
        n.chosen = f.customer;
        QVERIFY(n.page.pick_customer());
        QVERIFY(n.page.customerstored());
        QCOMPARE(n.page.customerid(), f.customer);
        // These are the customer's own data for display; saving the contact's phone and e-mail
        // uses the separate fields in values().
        const auto &c = n.page.customer();
        QCOMPARE(c.name, QStringLiteral("Panaszos Kft."));
        QCOMPARE(c.address, QStringLiteral("1111 Budapest"));
        QCOMPARE(c.street, QStringLiteral("Fő utca 1."));
        QCOMPARE(c.phone, QStringLiteral("06-1-111"));
        QCOMPARE(c.email, QStringLiteral("p@example.hu"));
        QCOMPARE(c.mobile, QStringLiteral("06-30-222"));
        QCOMPARE(c.fax, QString());
        QCOMPARE(n.page.values().contact_name, QStringLiteral("Kiss Anna"));  // replaced, trimmed
        // Picking alone already writes to the database: the customer's last activity becomes the
        // current moment, before any claim is saved.
        QCOMPARE(f.scalar("SELECT last_activity_date FROM customer WHERE customer_id = ?", {Value(f.customer)}).to_text(),
                 Value(now()).to_text());
        // The cursor used to read the customer must be closed again.
        QVERIFY(!f.session.used("cCustomer"));
        QVERIFY(msgs.boxes.empty());
    }

    void the_checks_in_their_order_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("message");
        QTest::addColumn<control>("focus");
        // The order is customer, contact, text, reference present, type, reference found. Rows
        // with several things missing show which is told first: with neither type nor reference,
        // the missing reference wins, under the waybill label that applies while no type is
        // chosen.
        QTest::newRow("nothing at all") << false << QString() << QString() << 0 << QString()
                                        << "Válaszd ki az ügyfelet mentés előtt!" << control::customer_button;
        QTest::newRow("no customer, all else") << false << "Kiss Anna" << "Panasz" << 1 << "K0001"
                                               << "Válaszd ki az ügyfelet mentés előtt!" << control::customer_button;
        QTest::newRow("no contact") << true << "   " << "Panasz" << 1 << "K0001" << "A kapcsolattartó neve nem lehet üres!"
                                    << control::contact_name;
        QTest::newRow("no text") << true << "Kiss Anna" << " \n " << 1 << "K0001" << "A reklamáció szövege nem lehet üres!"
                                 << control::description;
        QTest::newRow("no type, no reference") << true << "Kiss Anna" << "Panasz" << 0 << QString()
                                               << "A Fuvarlevélszám: nem lehet üres!" << control::reference;
        // The label in the message follows the type, so type 2 speaks of an invoice number. A
        // reference of blanks counts as empty.
        QTest::newRow("invoice type, no reference") << true << "Kiss Anna" << "Panasz" << 2 << "  "
                                                    << "A Számlaszám: nem lehet üres!" << control::reference;
        QTest::newRow("a reference, no type") << true << "Kiss Anna" << "Panasz" << 0 << "K0001"
                                              << "A reklamáció típusát meg kell adni!" << control::type;
        QTest::newRow("unknown waybill") << true << "Kiss Anna" << "Panasz" << 1 << "K9999"
                                         << "A megadott fuvarlevélszám nem található!" << control::reference;
        // Text that is no number must end in the ordinary message that the invoice was not found,
        // not in an error from the server.
        QTest::newRow("invoice number with a letter") << true << "Kiss Anna" << "Panasz" << 2 << "12a"
                                                      << "A megadott számlaszám nem található!" << control::reference;
        // Invoice 5001 exists in the fixture, so this row would pass if the sign were dropped.
        QTest::newRow("negative invoice number") << true << "Kiss Anna" << "Panasz" << 2 << "-5001"
                                                 << "A megadott számlaszám nem található!" << control::reference;
        QTest::newRow("unknown invoice") << true << "Kiss Anna" << "Panasz" << 2 << "4999"
                                         << "A megadott számlaszám nem található!" << control::reference;
    }
    void the_checks_in_their_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, customer);
        QFETCH(QString, contact);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, reference);
        QFETCH(QString, message);
        QFETCH(control, focus);
        claims_db f;
        test::scripted_messages msgs;
        new_claim n(*f.ca);
        if (customer) {
            n.chosen = f.customer;
            QVERIFY(n.page.pick_customer());
        }
        auto &in = n.page.values();
        // Set after the pick, which would otherwise replace the contact with the customer's.
        in.contact_name = contact;
        in.description = text;
        in.reference = reference;
        // 0 stands for no type: choose_type is not called at all and the type stays null.
        if (type)
            n.page.choose_type(Value(type));
        // Drops whatever the setup showed, so the list below holds the boxes of the save alone.
        msgs.clear();
        const auto r = n.page.save();
        QVERIFY(!r.saved);
        QCOMPARE(r.focus, focus);
        // The boxes have an empty title, hence the text begins with the separator. One entry in
        // the list also proves that checking stops at the first failure.
        QCOMPARE(texts(msgs), QStringList{" | " + message});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(f.count("claim"), 0);
        QVERIFY(n.page.customerstored() == customer);  // the input stays
    }

    void references_that_pass_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("tracking_number");
        QTest::addColumn<int>("invoice");
        // An empty tracking number or an invoice of 0 in these columns means that the field must
        // be null in the table.
        QTest::newRow("waybill") << 1 << "K0001" << "K0001" << 0;
        // The blanks are trimmed before the lookup and before storing, and a deleted shipment
        // still counts as found.
        QTest::newRow("a deleted shipment's waybill, with blanks") << 1 << "  K0002 " << "K0002" << 0;
        QTest::newRow("invoice") << 2 << "5001" << QString() << 5001;
        // Type 7 needs some reference to pass the check for an empty one, but looks nothing up and
        // stores it in neither column.
        QTest::newRow("other, one character, not stored") << 7 << "x" << QString() << 0;
    }
    void references_that_pass()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, type);
        QFETCH(QString, reference);
        QFETCH(QString, tracking_number);
        QFETCH(int, invoice);
        claims_db f;
        test::scripted_messages msgs;
        new_claim n(*f.ca);
        n.basics(f.customer);
        n.page.choose_type(Value(type));
        n.page.values().reference = reference;
        QVERIFY(n.page.save().saved);
        const auto d = f.conn().query("SELECT claim_type_id, tracking_number, invoice_header_id, pickup_id, courier_id, "
                                      "description, scanned_document, created_by, insert_date FROM claim_detail");
        // Saving a claim creates exactly one detail row along with it.
        QCOMPARE(int(d.rows.size()), 1);
        const auto &row = d.rows[0];
        QCOMPARE(row[0].to_int(), type);
        QCOMPARE(row[1].to_text(), tracking_number);
        // Null and empty text both read as an empty string, so null has to be asked for
        // separately.
        QCOMPARE(row[1].is_null(), tracking_number.isEmpty());
        QCOMPARE(row[2].to_int(), invoice);
        QCOMPARE(row[2].is_null(), invoice == 0);
        QVERIFY(row[3].is_null() && row[4].is_null() && row[5].is_null());
        // Without an attachment the path is stored as empty text and not as null, unlike the
        // columns above.
        QCOMPARE(row[6].to_text(), QString());
        QVERIFY(!row[6].is_null());
        // Nobody logs in here, so this is the user the fixture starts with.
        QCOMPARE(row[7].to_int(), f.chief);
        QVERIFY(!row[8].is_null());
    }

    // What is stored, what the list shows afterwards and how the page is left.
    void a_stored_claim()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int earlier = f.claim("Korábbi");
        f.detail(earlier, 7);
        // The later of two claims is made current, so the check after the save can tell that the
        // selection was kept and did not jump to the new claim.
        const int current = f.claim("Kijelölt");
        f.detail(current, 7);
        // The clerk is logged in so that created_by below differs from the fixture's usual user.
        claims_db::login(f.clerk, 2);
        test::scripted_messages msgs;
        new_claim n(*f.ca);
        QVERIFY(n.window.make_current(Value(current)));
        n.basics(f.customer);
        n.page.choose_type(Value(1));
        QCOMPARE(n.page.reference_label(), QStringLiteral("Fuvarlevélszám:"));
        n.page.choose_type(Value(2));
        QCOMPARE(n.page.reference_label(), QStringLiteral("Számlaszám:"));
        auto &in = n.page.values();
        in.reference = QStringLiteral("5001");
        in.contact_phone = QStringLiteral("  06-20-333 ");
        // Covers each replacement at once: the Windows line end becomes a plain one, the tab and
        // the bell character vanish without leaving a blank, and the apostrophe turns into a
        // backtick.
        in.description = QStringLiteral("Első sor, Pisti's\r\nmásodik\tsor\n\u0007harmadik");
        in.code_id = Value(f.code_kk);
        in.attached = QStringLiteral("/home/iroda/level.pdf");
        // One second before the next minute, to show that the stamp is cut and not rounded.
        services::globals().clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 16, 59)); };
        n.page.choose_handler(Value(f.manager));
        QCOMPARE(n.page.handler_stamp_text(), QStringLiteral("2024.03.20 10:16"));
        msgs.clear();
        QVERIFY(n.page.save().saved);
        QCOMPARE(texts(msgs), QStringList{" | A mentés sikeresen megtörtént."});

        // Ids grow, so the highest one belongs to the claim just saved.
        const int id = static_cast<int>(f.scalar("SELECT max(claim_id) FROM claim").to_int());
        auto col = [&](const char *c) { return f.column_of_claim(id, c); };
        QCOMPARE(col("online").to_int(), 0);
        QCOMPARE(col("customer_id").to_int(), f.customer);
        QCOMPARE(col("claim_code_id").to_int(), f.code_kk);
        QCOMPARE(col("created_by").to_int(), f.clerk);
        QCOMPARE(col("assigned_to").to_int(), f.manager);
        // This page stores the whole minute: 10:16:59 becomes 10:16:00, whereas the edit page
        // keeps the seconds of its stamps.
        QCOMPARE(col("assigned").to_text(), Value(core::wall_clock(QDate(2024, 3, 20), QTime(10, 16))).to_text());
        QCOMPARE(col("contact_name").to_text(), QStringLiteral("Kiss Anna"));
        QCOMPARE(col("contact_phone").to_text(), QStringLiteral("06-20-333"));
        // The customer has an e-mail address, but picking the customer does not copy it here. A
        // field left blank is stored as empty text, not null.
        QCOMPARE(col("contact_email").to_text(), QString());
        QVERIFY(!col("contact_email").is_null());
        // The line breaks stay; apostrophes and other control characters do not.
        QCOMPARE(col("problem_statement").to_text(), QStringLiteral("Első sor, Pisti`s\nmásodiksor\nharmadik"));
        // A new claim starts neither closed nor approved, so the people and the moments are all
        // null.
        QVERIFY(col("closed_by").is_null() && col("approved_by").is_null() && col("closed").is_null() && col("approved").is_null());
        QCOMPARE(f.scalar("SELECT scanned_document FROM claim_detail WHERE claim_id = ?", {Value(id)}).to_text(),
                 QStringLiteral("/home/iroda/level.pdf"));

        // The list keeps the claim that was current and lists the new one.
        QCOMPARE(n.window.current_claim_id().to_int(), current);
        QVERIFY(ids_of(n.window.claims()).contains(QString::number(id)));
        // The page is empty; the customer must be chosen again.
        QVERIFY(!n.page.customerstored());
        QCOMPARE(n.page.customer().name, QString());
        QCOMPARE(n.page.values().description, QString());
        QVERIFY(n.page.values().type_id.is_null());
        QCOMPARE(n.page.handler_stamp_text(), QString());
        // Emptying the page clears the type but not the label, which stays at the one from the
        // last type chosen.
        QCOMPARE(n.page.reference_label(), QStringLiteral("Számlaszám:"));

        // A handler chosen before, no choice after the save: no handler.
        n.basics(f.customer);
        n.page.choose_type(Value(7));
        // A single character is enough for type 7.
        n.page.values().reference = QStringLiteral("-");
        QVERIFY(n.page.save().saved);
        const int next = static_cast<int>(f.scalar("SELECT max(claim_id) FROM claim").to_int());
        QVERIFY(f.column_of_claim(next, "assigned_to").is_null());
        QVERIFY(f.column_of_claim(next, "assigned").is_null());
    }

    // What the server would refuse with its own words ("value too long for type
    // character varying(50)"), or cut at a NUL, is told at the box it was typed
    // in; nothing is stored, the input stays, and once mended it is stored.
    void a_text_that_does_not_fit_is_refused_at_its_box_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<control>("focus");
        QTest::addColumn<QString>("message");
        // Joined from parts because a literal holding the NUL would be cut there when read as a
        // plain string.
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("' OR 1=1 --");
        // The slash and 299 letters make 300 characters, the number the message has to name.
        QTest::newRow("a path of 300 characters") << "attached" << "/" + QString(299, u'p') << control::attached
                                                  << "A(z) Csatolt fájl mező legfeljebb 254 karakter lehet (most 300)!";
        QTest::newRow("a contact of 51 characters") << "contact_name" << QString(51, u'k') << control::contact_name
                                                    << "A(z) Kapcsolattartó neve mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a phone of 51 characters") << "contact_phone" << QString(51, u'6') << control::contact_phone
                                                  << "A(z) Telefonszáma mező legfeljebb 50 karakter lehet (most 51)!";
        // 45 letters, the 5 characters of the domain part and one more make 51, just over the
        // limit of 50.
        QTest::newRow("an e-mail of 51 characters") << "contact_email" << QString(45, u'e') + "@x.hu" + "u" << control::contact_email
                                                    << "A(z) E-mail címe mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a NUL in the text") << "description" << nul << control::description
                                           << "A(z) Leírás mező szövegében NUL (0-s kódú) karakter áll";
        QTest::newRow("a NUL in the contact") << "contact_name" << nul << control::contact_name
                                              << "A(z) Kapcsolattartó neve mező szövegében NUL";
        // The part before the NUL is a waybill that exists, so a reference cut there would pass
        // the lookup. The message uses the waybill label because the test chooses type 1.
        QTest::newRow("a NUL in the reference") << "reference" << QStringLiteral("K0001") + QChar(0) + "x" << control::reference
                                                << "A(z) Fuvarlevélszám mező szövegében NUL";
    }
    void a_text_that_does_not_fit_is_refused_at_its_box()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(control, focus);
        QFETCH(QString, message);
        claims_db f;
        test::scripted_messages msgs;
        new_claim n(*f.ca);
        n.basics(f.customer);
        n.page.choose_type(Value(1));
        auto &in = n.page.values();
        in.reference = QStringLiteral("K0001");
        in.contact_name = QStringLiteral("Kiss Anna");
        in.attached = QStringLiteral("/a.pdf");
        // Maps the names in the test data to the page's own strings. The pointers go straight into
        // values(), so writing through one is the same as typing in that box.
        const std::map<QString, QString *> fields = {{"attached", &in.attached},         {"contact_name", &in.contact_name},
                                                     {"contact_phone", &in.contact_phone}, {"contact_email", &in.contact_email},
                                                     {"description", &in.description},   {"reference", &in.reference}};
        QString &box = *fields.at(field);
        // Kept for mending the field later; for the phone and the e-mail it is empty, which is
        // accepted.
        const QString good = box;
        box = typed;
        msgs.clear();
        const auto r = n.page.save();
        QVERIFY(!r.saved);
        QCOMPARE(r.focus, focus);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        // Only the beginning is compared, as the rows for a NUL give just the start of the
        // message.
        QVERIFY2(msgs.boxes[0].text.startsWith(message), qPrintable(msgs.boxes[0].text));
        QCOMPARE(f.count("claim"), 0);
        // Both tables are checked, so a claim without its detail row would be noticed.
        QCOMPARE(f.count("claim_detail"), 0);
        QVERIFY(n.page.customerstored());
        QCOMPARE(box, typed);
        // The other fields must survive the refusal too; the reference stands for them, except in
        // the row where it is the bad field itself.
        QCOMPARE(n.page.values().reference, field == u"reference" ? typed : QStringLiteral("K0001"));
        // Mended, the same input is stored.
        box = good;
        // Nothing but the one field is mended, which proves that the refused save left the rest of
        // the input usable.
        QVERIFY(n.page.save().saved);
        QCOMPARE(f.count("claim"), 1);
        QCOMPARE(f.count("claim_detail"), 1);
    }

    void stored_text_keeps_the_lines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("one line") << "Törött" << "Törött";
        QTest::newRow("lines") << "egy\nkettő\n\nnégy" << "egy\nkettő\n\nnégy";
        QTest::newRow("windows line ends") << "egy\r\nkettő" << "egy\nkettő";
        // The apostrophe becomes a backtick and the tab is removed without a blank in its place,
        // so the words on either side of it run together.
        QTest::newRow("apostrophe and tab") << "O'Neil\tűr" << "O`Neilűr";
    }
    void stored_text_keeps_the_lines()
    {
        // stored_text is static and works on the text alone, so this test needs neither a database
        // nor a page.
        QFETCH(QString, typed);
        // QTEST fetches the expected value from the named column itself, so that one has no
        // QFETCH.
        QTEST(reklamacio_uj_rules::stored_text(typed), "stored");
    }
};

// No GUI application is needed, since the customer dialog is a lambda and the message boxes are
// recorded.
QTEST_GUILESS_MAIN(test_reklamacio_uj)
#include "test_reklamacio_uj.moc"
