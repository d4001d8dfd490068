/*
 * Checks how one parcel row becomes the form fields posted to DPD and the CSV line exported for
 * it. Each test builds a one-row cursor in memory from a standard delivery row with a few
 * column=value changes, passes it on with row 0, and compares the result with fixed texts. No
 * database connection or server takes part, so a failure points at the mapping itself. The two
 * data tables hold one rule per row; the other tests fix the order, the number and the sides of
 * the fields.
 */
#include "dpd_rows.h"
#include "imports/dpd_fields.h"

#include <QTest>

using namespace dpd_test;
using imports::dpd_login;

namespace {

const dpd_login login{QStringLiteral("dpduser"), QStringLiteral("titok")};

// The changes are laid over delivery_row(): an empty list gives the plain row, and "pickup_date="
// leaves that column without a value. The one appended row is the row 0 that the tests ask for.
std::unique_ptr<core::Cursor> cursor_of(const QStringList &changes)
{
    auto c = std::make_unique<core::Cursor>(QStringLiteral("cdpd_parcel"), adapters::dpd_parcel.schema());
    append(*c, changed(delivery_row(), changes));
    return c;
}

// Order and repeated names are kept, so one comparison with a list checks the sequence, the count
// and the absence of a field.
QStringList names(const platform::form_fields &f)
{
    QStringList out;
    for (const auto &field : f)
        out << field.name;
    return out;
}

// The value of a field; "-" when the field is not sent.
QString value_of(const platform::form_fields &f, const QString &name)
{
    for (const auto &field : f)
        if (field.name == name)
            return field.value;
    // The dash keeps a field that is left out apart from one sent empty: with no cash on delivery
    // cod_amount gives "-", while a blank sender_name gives an empty string.
    return QStringLiteral("-");
}

// The 29 names in posting order. Both legs of an exchange send the full list; a plain delivery is
// expected as this list less the fields it leaves out, so the order is kept in one place for this
// test.
const QStringList all_names = {"username", "password", "sender_name", "sender_city", "sender_street", "sender_pcode",
                               "sender_country", "sender_phone", "sender_email", "sender_contact", "sender_note", "name1",
                               "street", "city", "country", "pcode", "remark", "phone", "name2", "order_number", "weight",
                               "num_of_parcel", "product_id", "delta_service", "cod_amount", "same_day_pickup",
                               "pickup_date", "who_sends", "who_prints"};

// The remaining names keep their order, which the comparison with names() depends on.
QStringList without(QStringList l, const QStringList &gone)
{
    for (const QString &g : gone)
        l.removeAll(g);
    return l;
}

} // namespace

class test_dpd_fields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_delivery_sends_27_fields_in_order()
    {
        const auto c = cursor_of({"pickup_date="});
        const platform::form_fields f = imports::dpd_forward_fields(*c, 0, login, false);
        // 29 names less delta_service and cod_amount leave the 27 of a plain delivery.
        QCOMPARE(names(f), without(all_names, {"delta_service", "cod_amount"}));
        QCOMPARE(value_of(f, "username"), QStringLiteral("dpduser"));
        QCOMPARE(value_of(f, "password"), QStringLiteral("titok"));
        // The row has no pickup_date of its own here, yet a day is sent, written as yyyyMMdd
        // without the dots of the stored form.
        QCOMPARE(value_of(f, "pickup_date"), QStringLiteral("20240517"));
        QCOMPARE(value_of(f, "same_day_pickup"), QStringLiteral("N"));
        // The field must be present but empty: a missing one would give "-" and fail. QString
        // treats a null and an empty text as equal in this comparison.
        QCOMPARE(value_of(f, "sender_name"), QString());
        QCOMPARE(value_of(f, "sender_country"), QStringLiteral("HU"));
        QCOMPARE(value_of(f, "name1"), QStringLiteral("Címzett Kft."));
        QCOMPARE(value_of(f, "street"), QStringLiteral("Fő utca 1."));
        QCOMPARE(value_of(f, "pcode"), QStringLiteral("1111"));
        QCOMPARE(value_of(f, "order_number"), QStringLiteral("K00001"));
        QCOMPARE(value_of(f, "product_id"), QStringLiteral("D"));
        QCOMPARE(value_of(f, "who_sends"), QStringLiteral("X"));
        QCOMPARE(value_of(f, "who_prints"), QStringLiteral("F"));
    }

    // One row feeds both legs. Forward, the collect_ columns are the sender; in reverse they
    // become the recipient and the delivery address becomes the sender, so collect_name moves from
    // sender_name to name1.
    void an_exchange_has_a_swapped_reverse_leg()
    {
        const auto c = cursor_of({"parcel_type=D-COD-SWAP", "cod_value=1250.50", "delta_service=I", "pickup_date=2024.05.17",
                                  "collect_name=Feladó Bt.", "collect_street= Ipar út 4. ", "collect_city=Győr",
                                  "collect_postal_code=9027", "collect_phone=06 96  111 222", "collect_contact=Kis Ottó",
                                  "collect_remark=kapu 2", "remark=hívni előtte"});
        // The last argument is true for this swap parcel and false for the plain delivery;
        // delta_service is expected only in the first case.
        const platform::form_fields forward = imports::dpd_forward_fields(*c, 0, login, true);
        QCOMPARE(names(forward), all_names);
        // The decimal point becomes a comma and the two decimals stay: 1250.50 is sent as 1250,50.
        QCOMPARE(value_of(forward, "cod_amount"), QStringLiteral("1250,50"));
        QCOMPARE(value_of(forward, "delta_service"), QStringLiteral("I"));
        QCOMPARE(value_of(forward, "pickup_date"), QStringLiteral("20240517"));
        QCOMPARE(value_of(forward, "sender_name"), QStringLiteral("Feladó Bt."));
        // The sender's street goes out with its outer blanks as stored. The same text is trimmed
        // when the reverse leg uses it as the recipient's street.
        QCOMPARE(value_of(forward, "sender_street"), QStringLiteral(" Ipar út 4. "));

        const platform::form_fields reverse = imports::dpd_reverse_fields(*c, 0, login);
        QCOMPARE(names(reverse), all_names);
        // Friday the 17th: the weekend, then Whit Monday.
        QCOMPARE(value_of(reverse, "pickup_date"), QStringLiteral("20240521"));
        // The service code and the cash amount are repeated in the reverse leg, not reserved for
        // the forward one.
        QCOMPARE(value_of(reverse, "delta_service"), QStringLiteral("I"));
        QCOMPARE(value_of(reverse, "same_day_pickup"), QStringLiteral("N"));
        QCOMPARE(value_of(reverse, "cod_amount"), QStringLiteral("1250,50"));
        QCOMPARE(value_of(reverse, "sender_name"), QStringLiteral("Címzett Kft."));
        QCOMPARE(value_of(reverse, "sender_city"), QStringLiteral("Budapest"));
        QCOMPARE(value_of(reverse, "sender_street"), QStringLiteral("Fő utca 1."));
        QCOMPARE(value_of(reverse, "sender_pcode"), QStringLiteral("1111"));
        QCOMPARE(value_of(reverse, "sender_phone"), QStringLiteral("06-1-234-5678"));
        QCOMPARE(value_of(reverse, "sender_email"), QString());
        QCOMPARE(value_of(reverse, "sender_contact"), QStringLiteral("Nagy Éva"));
        QCOMPARE(value_of(reverse, "sender_note"), QStringLiteral("hívni előtte"));
        QCOMPARE(value_of(reverse, "name1"), QStringLiteral("Feladó Bt."));
        QCOMPARE(value_of(reverse, "street"), QStringLiteral("Ipar út 4."));
        QCOMPARE(value_of(reverse, "city"), QStringLiteral("Győr"));
        QCOMPARE(value_of(reverse, "pcode"), QStringLiteral("9027"));
        QCOMPARE(value_of(reverse, "remark"), QStringLiteral("kapu 2"));
        // A run of blanks inside the number shrinks to one, so the double blank after 96 is gone.
        QCOMPARE(value_of(reverse, "phone"), QStringLiteral("06 96 111 222"));
        QCOMPARE(value_of(reverse, "name2"), QStringLiteral("Kis Ottó"));
        // Both legs carry the same order number, so it cannot tell one leg from the other.
        QCOMPARE(value_of(reverse, "order_number"), QStringLiteral("K00001"));
    }

    void field_rules_data()
    {
        // Qt needs the columns before the first newRow, and the values streamed in row() must
        // follow the same order and types.
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, QStringList changes, bool reverse, const char *field, const QString &expected) {
            QTest::newRow(name) << changes << reverse << QString::fromLatin1(field) << expected;
        };
        // A half goes up, so 2.5 gives 3, while 0.4 gives 0. The limit of four cuts digits off the
        // end and does not cap the value: 12345 is sent as 1234.
        row("weight rounds a half up", {"parcel_weight=2.5"}, false, "weight", "3");
        row("weight rounds down", {"parcel_weight=0.4"}, false, "weight", "0");
        row("weight keeps four digits", {"parcel_weight=12345"}, false, "weight", "1234");
        row("no weight is 0", {"parcel_weight="}, false, "weight", "0");
        // A missing count means one parcel, whereas a missing weight is sent as 0. The count is
        // cut to two digits, so 120 becomes 12.
        row("no parcel count is 1", {"number_of_parcels="}, false, "num_of_parcel", "1");
        row("parcel count keeps two digits", {"number_of_parcels=120"}, false, "num_of_parcel", "12");
        // The two address lines are joined by one blank. A line that holds the word null, or only
        // two characters such as "ab", is left out, and the outcome is trimmed.
        row("street of both lines", {"address2=II. em."}, false, "street", "Fő utca 1. II. em.");
        row("street line null", {"address1=null", "address2= Kert u. 5 "}, false, "street", "Kert u. 5");
        row("street line too short", {"address1=ab", "address2=Kert u. 5"}, false, "street", "Kert u. 5");
        row("street of the reverse sender", {"address1=null", "address2=Kert u. 5"}, true, "sender_street", "Kert u. 5");
        // 45 characters go in and 40 come out. The limits differ by field: 40 for street and
        // name1, 80 for sender_name and 7 for pcode.
        row("street cut to 40", {"address1=" + QString(45, u'u')}, false, "street", QString(40, u'u'));
        // A contact of two characters counts as none. On the collect side the name takes its place
        // in both legs; on the delivery side the field is sent empty in both.
        row("short contact gives the name", {"collect_name=Feladó Bt.", "collect_contact=Bo"}, false, "sender_contact",
            "Feladó Bt.");
        row("short contact in the reverse leg", {"collect_name=Feladó Bt.", "collect_contact=Bo"}, true, "name2", "Feladó Bt.");
        row("short recipient contact", {"address_name2=Ki"}, false, "name2", "");
        row("short recipient contact reversed", {"address_name2=Ki"}, true, "sender_contact", "");
        row("phone blanks", {"phone_number=  06 30   123  4567 "}, false, "phone", "06 30 123 4567");
        row("name cut to 40", {"address_name1=" + QString(45, u'n')}, false, "name1", QString(40, u'n'));
        row("sender name cut to 80", {"collect_name=" + QString(85, u's')}, false, "sender_name", QString(80, u's'));
        row("postal code cut to 7", {"postal_code=123456789"}, false, "pcode", "1234567");
        row("whole cash on delivery", {"cod_value=1250"}, false, "cod_amount", "1250");
        // At 0 the field is left out altogether, hence the dash; it is not sent as 0 or as an
        // empty text.
        row("no cash on delivery at 0", {"cod_value=0"}, false, "cod_amount", "-");
        row("same-day pickup", {"aznapi_felvetel=I"}, false, "same_day_pickup", "I");
        // The flag and the day exclude each other: with same_day_pickup at I, pickup_date is not
        // sent.
        row("same-day pickup sends no day", {"aznapi_felvetel=I"}, false, "pickup_date", "-");
        row("pickup day before shipment day", {"pickup_date=2024.05.16"}, false, "pickup_date", "20240516");
        // The reverse leg takes the next working day: Tuesday 14 May gives Wednesday the 15th.
        // With no pickup_date the shipment date counts, so Friday 24 May gives Monday the 27th.
        row("reverse after a plain Tuesday", {"pickup_date=2024.05.14"}, true, "pickup_date", "20240515");
        row("reverse from the shipment day", {"pickup_date=", "shipment_date=2024.05.24"}, true, "pickup_date", "20240527");
    }
    void field_rules()
    {
        QFETCH(QStringList, changes);
        QFETCH(bool, reverse);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto c = cursor_of(changes);
        const platform::form_fields f =
            reverse ? imports::dpd_reverse_fields(*c, 0, login) : imports::dpd_forward_fields(*c, 0, login, false);
        QCOMPARE(value_of(f, field), expected);
    }

    void csv_fields_data()
    {
        QTest::addColumn<QStringList>("changes");
        // The position in the line counted from 1, which is why csv_fields() subtracts one.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, QStringList changes, int field, const QString &expected) {
            QTest::newRow(name) << changes << field << expected;
        };
        // The CSV keeps the fraction that the posted form rounds away: 2.5 is 2,50 here and 3
        // there.
        row("weight with decimals", {"parcel_weight=2.5"}, 2, "2,50");
        row("whole weight", {"parcel_weight=3"}, 2, "3");
        row("no weight", {"parcel_weight="}, 2, "0");
        row("cash on delivery", {"cod_value=1250.5", "cod_reference=utánvét"}, 3, "1250,50");
        row("its reference", {"cod_value=1250.5", "cod_reference=utánvét"}, 4, "utánvét");
        row("no cash at 0", {"cod_value=0", "cod_reference=utánvét"}, 3, "");
        // The reference depends on the amount: at 0 both fields stay empty even though a reference
        // is stored.
        row("no reference at 0", {"cod_value=0", "cod_reference=utánvét"}, 4, "");
        row("names with a blank", {}, 7, "Címzett Kft. Nagy Éva");
        // The blank between name and contact is written even when no contact follows.
        row("name without contact", {"address_name2="}, 7, "Címzett Kft. ");
        row("always empty", {}, 8, "");
        row("no parcel count", {"number_of_parcels="}, 21, "1");
        row("pickup day as stored", {"pickup_date=2024.05.16"}, 26, "2024.05.16");
        row("no cop value", {"cop_value="}, 36, "");
        // A cop_value of 0 is written as 0, unlike cod_value, where 0 leaves the field empty.
        row("cop value 0", {"cop_value=0"}, 36, "0");
        // The expected text includes the enclosing quotes, since the splitting in csv_fields()
        // leaves them in place.
        row("a semicolon is quoted", {"remark=hátsó; kapu"}, 17, "\"hátsó; kapu\"");
        row("a quote is doubled", {"remark=a \"sárga\" ház"}, 17, "\"a \"\"sárga\"\" ház\"");
        row("a line break is quoted", {"remark=első\nmásodik"}, 17, "\"első\nmásodik\"");
        row("text as stored", {"city= Budapest "}, 13, " Budapest ");
    }
    void csv_fields()
    {
        QFETCH(QStringList, changes);
        QFETCH(int, field);
        QFETCH(QString, expected);
        const auto c = cursor_of(changes);
        const QString line = imports::dpd_csv_line(*c, 0);
        // A field may hold a quoted ";": split outside quotes.
        QStringList fields;
        QString current;
        bool quoted = false;
        for (const QChar ch : line) {
            // A doubled quote flips the flag twice and leaves it as it was, so escaped quotes
            // inside a field do not disturb the split.
            if (ch == u'"')
                quoted = !quoted;
            if (ch == u';' && !quoted) {
                fields << current;
                current.clear();
            } else {
                current += ch;
            }
        }
        // No separator follows the last field, so the loop leaves it in current.
        fields << current;
        // QCOMPARE returns from the test on a mismatch, so the index below is reached only with
        // all 36 fields present.
        QCOMPARE(fields.size(), 36);
        QCOMPARE(fields[field - 1], expected);
    }

    void a_plain_line_has_35_separators()
    {
        const auto c = cursor_of({});
        const QString line = imports::dpd_csv_line(*c, 0);
        // 36 fields need 35 separators. Counting bare semicolons works here because the plain row
        // has none inside a value.
        QCOMPARE(line.count(u';'), 35);
        QVERIFY(line.startsWith(QStringLiteral("D;2,50;;;K00001;;Címzett Kft. Nagy Éva;;Fő utca 1.;;H;1111;Budapest;")));
        // The 2 is field 21, the parcel count. N, F, X and N fill 22 to 25, and the 11 closing
        // separators lead through the empty fields 26 to 36.
        QVERIFY(line.endsWith(QStringLiteral(";2;N;F;X;N;;;;;;;;;;;")));
    }
};

QTEST_GUILESS_MAIN(test_dpd_fields)
#include "test_dpd_fields.moc"
