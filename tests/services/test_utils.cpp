/*
 * Pins down the conversions, text helpers, file helpers, stored settings, printer choice,
 * encryption and Hungarian number wording of services::cutils. Where a slot has a partner ending
 * in _data, Qt Test runs the partner first and then calls the slot once per row, so values must be
 * streamed in the order of the addColumn calls. Conversions are called as static functions, while
 * settings, printer choice and encryption go through an object that each test creates. Messages to
 * the user are captured by a local test::scripted_messages and checked after the call. Two tests
 * change process-wide state: the current directory and services::globals().
 */
#include "services/globals.h"
#include "services/utils.h"
#include "support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using core::Decimal;
using core::Value;
using services::cutils;

namespace {

// Builds an exact decimal, so that a case like 2.345 is a true half and not a nearby binary
// fraction. The parse result is dereferenced unchecked: pass only valid numbers written with a
// decimal point.
Value dec(const char *text)
{
    return Value(*Decimal::parse(QString::fromLatin1(text)));
}

// Table cells need this wrapper: QTest turns a bare literal into a QString, which doesn't match a
// column declared as Value. UTF-8 keeps accented letters intact.
Value text(const char *t)
{
    return Value(QString::fromUtf8(t));
}

// Serves as input and as expected result. It differs from text(""), and several rows depend on
// that difference.
const Value null_value;

} // namespace

class test_utils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void to_string_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<bool>("null_to_empty");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<Value>("expected");
        QTest::newRow("12") << Value(12) << false << false << false << text("12");
        QTest::newRow("12.5") << dec("12.5") << false << false << false << text("12,50");
        QTest::newRow("3.14159") << dec("3.14159") << false << false << false << text("3,14");
        // Rounding to two decimals comes before the fraction is dropped: 7.999 becomes 8.00 and is
        // then shown as 8, whereas 12.5 keeps both digits as 12,50.
        QTest::newRow("7.999") << dec("7.999") << false << false << false << text("8");
        QTest::newRow("-0.25") << dec("-0.25") << false << false << false << text("-0,25");
        QTest::newRow("half away from zero") << dec("2.345") << false << false << false << text("2,35");
        // Rounds to zero, and the minus sign must vanish with the digits.
        QTest::newRow("-0.001") << dec("-0.001") << false << false << false << text("0");
        QTest::newRow("0") << Value(0) << false << false << false << text("0");
        QTest::newRow("0.00") << dec("0.00") << false << false << false << text("0");
        QTest::newRow("1500000") << Value(1500000) << false << false << false << text("1500000");
        QTest::newRow("true") << Value(true) << false << false << false << text("I");
        QTest::newRow("false") << Value(false) << false << false << false << text("H");
        QTest::newRow("date") << Value(QDate(2012, 3, 14)) << false << false << false << text("2012.03.14");
        QTest::newRow("date-time has no seconds") << Value(QDateTime(QDate(2012, 3, 14), QTime(9, 5, 30))) << false << false
                                                  << false << text("2012.03.14 09:05");
        // An invalid date is still a value of date type, so it gives empty text even with
        // null_to_empty off; a real null stays null.
        QTest::newRow("empty date") << Value(QDate()) << false << false << false << text("");
        QTest::newRow("null") << null_value << false << false << false << null_value;
        QTest::newRow("null quoted") << null_value << true << false << false << null_value;
        QTest::newRow("null to empty") << null_value << false << true << false << text("");
        // Null is replaced before quoting, which yields a pair of quotes. Without null_to_empty,
        // the quote flag has no effect on null, as the "null quoted" row shows.
        QTest::newRow("null to empty quoted") << null_value << true << true << false << text("''");
        QTest::newRow("trim") << text("  abc ") << false << false << true << text("abc");
        // Trimming happens inside the quotes, so the blanks are gone before the quotes are added.
        QTest::newRow("trim quoted") << text("  abc ") << true << false << true << text("'abc'");
        QTest::newRow("no doubling") << text("O'Neil") << true << false << false << text("'O'Neil'");
        QTest::newRow("quoted number") << Value(5) << true << false << false << text("'5'");
    }
    void to_string()
    {
        QFETCH(Value, value);
        QFETCH(bool, quote);
        QFETCH(bool, null_to_empty);
        QFETCH(bool, trim);
        QFETCH(Value, expected);
        const Value got = cutils::ToString(value, quote, null_to_empty, trim);
        // Null state is compared first, so that a null result can't pass as empty text or the
        // reverse.
        QCOMPARE(got.is_null(), expected.is_null());
        if (!expected.is_null())
            QCOMPARE(got.as_text(), expected.as_text());
    }

    // The server forms use a decimal point and dashed dates, unlike the comma and dots of
    // ToString. Whole numbers still lose their decimals, date-times still lose their seconds, and
    // null stays null even when quoting is asked for.
    void server_forms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<Value>("value");
        QTest::addColumn<Value>("expected");
        QTest::newRow("number 12.5") << "number" << dec("12.5") << text("12.50");
        QTest::newRow("number 3") << "number" << Value(3) << text("3");
        QTest::newRow("number null") << "number" << null_value << null_value;
        QTest::newRow("date") << "date" << Value(QDate(2012, 3, 14)) << text("2012-03-14");
        QTest::newRow("date quoted") << "date quoted" << Value(QDate(2012, 3, 14)) << text("'2012-03-14'");
        QTest::newRow("date-time") << "date" << Value(QDateTime(QDate(2012, 3, 14), QTime(9, 5, 30))) << text("2012-03-14 09:05");
        QTest::newRow("date null quoted") << "date quoted" << null_value << null_value;
    }
    void server_forms()
    {
        QFETCH(QString, form);
        QFETCH(Value, value);
        QFETCH(Value, expected);
        // Any form other than "number" goes to ToSSDate, and only the exact text "date quoted"
        // turns quoting on. A misspelt form in the table would therefore run as an unquoted date.
        const Value got = form == u"number" ? cutils::ToSSNumber(value) : cutils::ToSSDate(value, form == u"date quoted");
        QCOMPARE(got.is_null(), expected.is_null());
        if (!expected.is_null())
            QCOMPARE(got.as_text(), expected.as_text());
    }

    void text_clean_ups()
    {
        QCOMPARE(cutils::SafeString(text("it's")).as_text(), QStringLiteral("it`s"));
        // Line breaks and tabs are removed without leaving a blank, while the zero character
        // stays. It is appended as a QChar so that the QString carries it as an ordinary character
        // in its length.
        QCOMPARE(cutils::SafeString(Value(QStringLiteral("a\r\nb\tc") + QChar(0) + u'd')).as_text(),
                 QStringLiteral("abc") + QChar(0) + u'd');
        QVERIFY(cutils::SafeString(null_value).is_null());
        // Runs of blanks shrink to one and the blanks at both ends go; the next check shows that
        // tabs don't count as blanks here.
        QCOMPARE(cutils::RemoveDupSpaces(QStringLiteral("  a   b  c ")), QStringLiteral("a b c"));
        QCOMPARE(cutils::RemoveDupSpaces(QStringLiteral("aa\t\tb")), QStringLiteral("aa\t\tb"));
        QCOMPARE(cutils::ToASCII(QStringLiteral("Győr")), QStringLiteral("Gyor"));
        QCOMPARE(cutils::ToASCII(QStringLiteral("Fő utca")), QStringLiteral("Fo utca"));
        // Covers the Hungarian accented vowels in both cases, including the long ő and ű, which
        // lie outside Latin-1.
        QCOMPARE(cutils::ToASCII(QStringLiteral("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP árvíztűrő tükörfúrógép")),
                 QStringLiteral("ARVIZTURO TUKORFUROGEP arvizturo tukorfurogep"));
        QCOMPARE(cutils::ReplaceSpaces(text("1111 Budapest Fo utca 1")).as_text(), QStringLiteral("1111+Budapest+Fo+utca+1"));
        // A value that isn't text comes back as it was, with its number type kept.
        QCOMPARE(cutils::ReplaceSpaces(Value(7)), Value(7));
    }

    void readings_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<Value>("value");
        QTest::addColumn<Value>("expected");
        // Reading skips leading blanks and stops at the first character that can't belong to the
        // number; text with no number at all gives 0, not null.
        QTest::newRow("int leading blanks") << "int" << text(" 42abc") << Value(42);
        QTest::newRow("int no number") << "int" << text("abc") << Value(0);
        // The comma counts as the decimal sign or ends the number; either way the result is -3,
        // where rounding would give -4.
        QTest::newRow("int cut toward zero") << "int" << text("-3,9") << Value(-3);
        // Only text is converted: a number keeps its fraction, so a caller can't rely on ToInt to
        // return a whole number.
        QTest::newRow("int number unchanged") << "int" << dec("5.7") << dec("5.7");
        QTest::newRow("int date unchanged") << "int" << Value(QDate(2012, 1, 2)) << Value(QDate(2012, 1, 2));
        QTest::newRow("int null") << "int" << null_value << null_value;
        QTest::newRow("date text") << "date" << text("2012.03.14") << Value(QDate(2012, 3, 14));
        // Unreadable text gives an invalid date of date type, which callers must tell apart from
        // null.
        QTest::newRow("date not a date") << "date" << text("alma") << Value(QDate());
        QTest::newRow("date of date-time") << "date" << Value(QDateTime(QDate(2012, 3, 14), QTime(8, 0))) << Value(QDate(2012, 3, 14));
        QTest::newRow("date null") << "date" << null_value << null_value;
        QTest::newRow("date number unchanged") << "date" << Value(5) << Value(5);
        QTest::newRow("datetime text") << "datetime" << text("2012.03.14 09:05") << Value(QDateTime(QDate(2012, 3, 14), QTime(9, 5)));
        QTest::newRow("datetime of date") << "datetime" << Value(QDate(2012, 3, 14)) << Value(QDateTime(QDate(2012, 3, 14), QTime(0, 0)));
        QTest::newRow("datetime null") << "datetime" << null_value << null_value;
    }
    void readings()
    {
        QFETCH(QString, op);
        QFETCH(Value, value);
        QFETCH(Value, expected);
        // An op other than "int" or "date" falls through to ToDateTime.
        const Value got = op == u"int" ? cutils::ToInt(value) : op == u"date" ? cutils::ToDate(value) : cutils::ToDateTime(value);
        QCOMPARE(got.type(), expected.type());
        // Two invalid dates are accepted as a match even if == says otherwise. The type check
        // above has already returned on a mismatch, so as_date() is reached on both sides only
        // when both hold dates.
        QVERIFY2(got == expected || (got.type() == Value::kind::date && !got.as_date().isValid() && !expected.as_date().isValid()),
                 qPrintable(got.to_text()));
    }

    void bases()
    {
        // 255 = 15 * 16 + 15, hence two F digits. Digits run from 0 to 9 and then A to Z, which
        // makes 36 the largest base that this alphabet can serve.
        QCOMPARE(cutils::dectobasx(255, 16), QStringLiteral("FF"));
        QCOMPARE(cutils::dectobasx(0, 2), QStringLiteral("0"));
        QCOMPARE(cutils::dectobasx(35, 36), QStringLiteral("Z"));
        QCOMPARE(cutils::dectobasx(10, 2), QStringLiteral("1010"));
        // Base 1 has no positional form and gives empty text, whereas the number 0 in a valid base
        // gives "0".
        QCOMPARE(cutils::dectobasx(10, 1), QString());
    }

    void file_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        // The name is refused with an extension as well as without one, and in either letter case.
        QTest::newRow("con.txt") << "con.txt" << false;
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("nul.txt") << "nul.txt" << true;
        QTest::newRow("com5") << "com5.dat" << true;
        QTest::newRow("a:b") << "a:b" << false;
        QTest::newRow("report.xls") << "report.xls" << true;
        // Only a bare file name is valid: both kinds of slash are refused, also at the end, on
        // whichever platform the test runs.
        QTest::newRow("folder") << "dir\\report.xls" << false;
        QTest::newRow("unix folder") << "dir/report.xls" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing backslash") << "dir\\" << false;
    }
    void file_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(cutils::ValidFileName(name), valid);
    }

    void file_helpers()
    {
        QCOMPARE(cutils::ConvertFileNameToValid(QStringLiteral("12/2012 (1).jpg")), QStringLiteral("12.2012 (1).jpg"));
        // Each of the nine forbidden characters becomes one dot, so the length of the name doesn't
        // change. Blanks and parentheses stay, as the line above shows.
        QCOMPARE(cutils::ConvertFileNameToValid(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")), QStringLiteral("a.b.c.d.e.f.g.h.i.j"));
        QTemporaryDir dir;
        // -1 can't be a real size, so a missing file is distinguishable from an empty one.
        QCOMPARE(cutils::FileSize(dir.filePath(QStringLiteral("nincs.txt"))), qint64(-1));
        // Writes 5 bytes to b.txt and 3 to a.txt. Each QFile is destroyed at the end of its round,
        // which flushes and closes it, so the sizes read below are complete.
        for (const char *name : {"b.txt", "a.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(name[0] == 'a' ? 3 : 5, 'x'));
        }
        QCOMPARE(cutils::FileSize(dir.filePath(QStringLiteral("b.txt"))), qint64(5));
        // A pattern yields the size of one match, not a total: 3 is a.txt alone, although b.txt
        // was created first; the sum would be 8.
        QCOMPARE(cutils::FileSize(dir.filePath(QStringLiteral("*.txt"))), qint64(3));
        QCOMPARE(cutils::FileSize(dir.filePath(QStringLiteral("*.csv"))), qint64(-1));
        // GetFullPath resolves relative names against the current directory, so this must come
        // first. The folder x doesn't exist; "x/.." is folded away as text. The setting is
        // process-wide and stays for the slots that run later.
        QDir::setCurrent(dir.path());
        QCOMPARE(cutils::GetFullPath(QStringLiteral("x/../a.txt")), QDir(dir.path()).filePath(QStringLiteral("a.txt")));
    }

    // Settings live in the file given to set_registry_file, which must be called before reading or
    // writing. An entry that was never written reads as null.
    void registry_store()
    {
        QTemporaryDir dir;
        cutils u;
        u.set_registry_file(dir.filePath(QStringLiteral("registry.ini")));
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ProxyServer");
        QVERIFY(u.readregistrystring(key).is_null());
        QVERIFY(u.writeregistrystring(key, QStringLiteral("proxy.ceg.hu:8080")));
        // A second object on the same file proves that the value reached the disk and wasn't just
        // remembered by the writer.
        cutils other;
        other.set_registry_file(u.registry_file());
        QCOMPARE(other.readregistrystring(key).as_text(), QStringLiteral("proxy.ceg.hu:8080"));

        cutils broken;
        // A plain file takes the place where a folder would be needed, so registry.ini can't be
        // created beneath it. That forces the write to fail, and the failure must show in the
        // return value.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        broken.set_registry_file(dir.filePath(QStringLiteral("file/registry.ini")));
        QVERIFY(!broken.writeregistrystring(key, QStringLiteral("x")));
    }

    void pdf_printer_choice()
    {
        cutils u;
        // Two names contain "pdf" in different letter case; the first in list order is chosen, not
        // the one that matches the method's name.
        u.set_printer_source([] { return QStringList{"HP LaserJet", "Microsoft Print to Pdf", "CutePDF Writer"}; });
        QVERIFY(u.SetCutePDFPrinter());
        QCOMPARE(u.current_printer().printer, QStringLiteral("Microsoft Print to Pdf"));
        QVERIFY(!u.current_printer().pdf_writer);
        u.set_printer_source([] { return QStringList{"HP LaserJet"}; });
        // With no PDF printer in the list the call still succeeds, but it sets pdf_writer and
        // clears the printer name chosen before. Callers must therefore look at pdf_writer and not
        // just at the return value.
        QVERIFY(u.SetCutePDFPrinter());
        QVERIFY(u.current_printer().pdf_writer);
        QVERIFY(u.current_printer().printer.isEmpty());
    }

    void encryption_pair()
    {
        cutils u;
        // Both directions return ok, text and error together; text is meaningful only when ok is
        // true.
        const auto sealed = u.titkosit(QStringLiteral("Árvíztűrő titok"), QStringLiteral("jelszó"));
        QVERIFY2(sealed.ok, qPrintable(sealed.error));
        QVERIFY(!sealed.text.contains(QStringLiteral("titok")));
        const auto opened = u.visszafejt(sealed.text, QStringLiteral("jelszó"));
        QVERIFY(opened.ok);
        QCOMPARE(opened.text, QStringLiteral("Árvíztűrő titok"));

        // A wrong password must be detected and reported with an error and empty text, not
        // answered with unreadable characters.
        const auto wrong = u.visszafejt(sealed.text, QStringLiteral("másik"));
        QVERIFY(!wrong.ok);
        QVERIFY(wrong.text.isEmpty());
        QVERIFY(!wrong.error.isEmpty());

        QString damaged = sealed.text;
        // Swapping A for B, and anything else for A, guarantees that the character really changes;
        // a fixed replacement could match the one already there.
        damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
        QVERIFY(!u.visszafejt(damaged, QStringLiteral("jelszó")).ok);
        QVERIFY(!u.visszafejt(QStringLiteral("nem titkos"), QStringLiteral("jelszó")).ok);
        QVERIFY(!u.titkosit(QStringLiteral("x"), QString()).ok);
        // Sealing the same text twice with the same password gives different results, so sealed
        // texts can't be compared for equality; they have to be opened first.
        QVERIFY(u.titkosit(QStringLiteral("x"), QStringLiteral("p")).text != u.titkosit(QStringLiteral("x"), QStringLiteral("p")).text);
    }

    void numbers_in_words_data()
    {
        QTest::addColumn<Value>("number");
        QTest::addColumn<QString>("words");
        // Zero carries a trailing blank that the other numbers don't have. The fraction is cut
        // before the sign is considered, so -0.5 is plain zero without "mínusz".
        QTest::newRow("0") << Value(0) << QStringLiteral("nulla ");
        QTest::newRow("0.75") << dec("0.75") << QStringLiteral("nulla ");
        QTest::newRow("-0.5") << dec("-0.5") << QStringLiteral("nulla ");
        QTest::newRow("1") << Value(1) << QStringLiteral("egy");
        QTest::newRow("10") << Value(10) << QStringLiteral("tíz");
        QTest::newRow("11") << Value(11) << QStringLiteral("tizenegy");
        QTest::newRow("22") << Value(22) << QStringLiteral("huszonkettő");
        QTest::newRow("30") << Value(30) << QStringLiteral("harminc");
        QTest::newRow("99") << Value(99) << QStringLiteral("kilencvenkilenc");
        QTest::newRow("100") << Value(100) << QStringLiteral("egyszáz");
        QTest::newRow("200") << Value(200) << QStringLiteral("kettőszáz");
        QTest::newRow("1000") << Value(1000) << QStringLiteral("egyezer");
        // A hyphen follows the thousands only if something remains after them: 1001 gets one, 1000
        // doesn't.
        QTest::newRow("1001") << Value(1001) << QStringLiteral("egyezer-egy");
        QTest::newRow("2500") << Value(2500) << QStringLiteral("kettőezer-ötszáz");
        QTest::newRow("12345") << Value(12345) << QStringLiteral("tizenkettőezer-háromszáznegyvenöt");
        QTest::newRow("1000000") << Value(1000000) << QStringLiteral("egymillió");
        // Splits into 1 million, 234 thousand and 567. The hyphen stands only after the thousands,
        // never after the millions.
        QTest::newRow("1234567") << Value(1234567) << QStringLiteral("egymilliókettőszázharmincnégyezer-ötszázhatvanhét");
        QTest::newRow("1000000000") << Value(1000000000) << QStringLiteral("egymilliárd");
        // The groups are 2, 0, 1 and 0 from the billions down; empty groups are left out entirely,
        // and with nothing after the thousands there is no hyphen.
        QTest::newRow("2000001000") << Value(2000001000) << QStringLiteral("kettőmilliárdegyezer");
        QTest::newRow("999999999999") << Value(999999999999LL)
                                      << QStringLiteral("kilencszázkilencvenkilencmilliárdkilencszázkilencvenkilencmillió"
                                                        "kilencszázkilencvenkilencezer-kilencszázkilencvenkilenc");
        QTest::newRow("-15") << Value(-15) << QStringLiteral("mínusz tizenöt");
        QTest::newRow("123.45") << dec("123.45") << QStringLiteral("egyszázhuszonhárom");
        QTest::newRow("-123.99") << dec("-123.99") << QStringLiteral("mínusz egyszázhuszonhárom");
    }
    void numbers_in_words()
    {
        QFETCH(Value, number);
        QFETCH(QString, words);
        // Must exist before the call, since it records the messages shown while it lives. An empty
        // list afterwards proves that no notice appeared for a number within range.
        test::scripted_messages m;
        QCOMPARE(cutils::Num2Word(number), words);
        QVERIFY(m.passing_texts.isEmpty());
    }

    void too_large_numbers_show_the_notice()
    {
        // The limit applies to both signs: 999999999999 is still written out, while one more gives
        // empty text and a notice. A new recorder in each round keeps the count at exactly one
        // text.
        for (const Value &v : {Value(1000000000000LL), Value(-1000000000000LL), dec("1000000000000.5")}) {
            test::scripted_messages m;
            QCOMPARE(cutils::Num2Word(v), QString());
            QCOMPARE(m.passing_texts, QStringList{QStringLiteral("Túl nagy a kiírandó szám!")});
        }
    }

    void versions_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("warned");
        QTest::newRow("patch") << "1.2.3" << "1.2.4" << true << false;
        QTest::newRow("major") << "1.9.9" << "2.0.0" << true << false;
        QTest::newRow("greater") << "2.0.0" << "1.5.0" << false << false;
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << false << false;
        // Parts are compared as numbers: 10 is greater than 9, although as text "1.10.0" would
        // sort before "1.9.0".
        QTest::newRow("numeric not textual") << "1.10.0" << "1.9.0" << false << false;
        // The first differing part decides: 0 is below 3, so 974 against 0 no longer matters.
        QTest::newRow("program version") << "3.0.974" << "3.3.0" << true << false;
        QTest::newRow("leading number only") << "1.2.3b" << "1.2.4" << true << false;
        // Both versions need exactly three parts. Otherwise the answer is false along with a
        // warning, so false alone doesn't prove that the first version is equal or higher.
        QTest::newRow("two parts") << "1.2" << "1.2.3" << false << true;
        QTest::newRow("four parts") << "1.2.3" << "1.2.3.4" << false << true;
    }
    void versions()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, lower);
        QFETCH(bool, warned);
        test::scripted_messages m;
        QCOMPARE(cutils::AzElsoVerzioszamKisebb(first, second), lower);
        // The cast gives both sides of QCOMPARE the same type. A wrong count leaves the function
        // here, so boxes[0] below is read only when it exists.
        QCOMPARE(m.boxes.size(), size_t(warned ? 1 : 0));
        if (warned) {
            QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
            QCOMPARE(m.boxes[0].title, QString());
            QCOMPARE(m.boxes[0].text, QStringLiteral("A verzio szam nem osszehasonlithato!"));
        }
    }

    void transportation_colours()
    {
        // The reference is essential: a copy would leave the shared settings that
        // GetTransportationTypeColor reads unchanged. The assigned colours remain after this test.
        auto &g = services::globals();
        g.cc1 = QStringLiteral("RGB(0,196,49)");
        g.cc2 = QStringLiteral("RGB(223,0,223)");
        g.cc3 = QStringLiteral("RGB(255,128,0)");
        cutils u;
        QCOMPARE(u.GetTransportationTypeColor(1), QStringLiteral("RGB(0,196,49)"));
        // Types don't map to the settings by number: 1, 3 and 4 use cc1, cc2 and cc3, while 2 and
        // an unlisted type such as 7 fall back to white.
        QCOMPARE(u.GetTransportationTypeColor(2), QStringLiteral("RGB(255,255,255)"));
        QCOMPARE(u.GetTransportationTypeColor(3), QStringLiteral("RGB(223,0,223)"));
        QCOMPARE(u.GetTransportationTypeColor(4), QStringLiteral("RGB(255,128,0)"));
        QCOMPARE(u.GetTransportationTypeColor(7), QStringLiteral("RGB(255,255,255)"));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code isn't compiled in.
QTEST_MAIN(test_utils)
#include "test_utils.moc"
