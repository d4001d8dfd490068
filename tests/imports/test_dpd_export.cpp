/*
 * Tests the CSV export of staged DPD parcels by its three results: the bytes of the file, the
 * stamps on the rows and the boxes shown. A test stages its parcels before rules.open() loads
 * them, exports into a temporary folder, and reads the columns back from the database, not from
 * the rules' cursor. Together the cases fix the order of the export: the question about an old
 * file, then the file, then the stamps, so a failure at one step leaves the later ones undone.
 */
#include "dpd_fixture.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace dpd_test;
using imports::dpd_feladasok_rules;

namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty bytes as an empty file, so a test for an
    // empty one must also check that it exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture's clock, 10:15:42, cut to the minute; upload_date keeps the seconds.
const QString exported_stamp = QStringLiteral("2024.05.17 10:15 -> CSV");

} // namespace

class test_dpd_export : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_file_is_written_in_1250_and_the_rows_are_handed_over()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        // The two parcels cover different cases: a zero cod_value that still has a reference, and
        // a remark with the separator in it.
        const int a = f.parcel({"parcel_reference=K1", "city=Győr", "cod_value=0", "cod_reference=utánvét"});
        const int b = f.parcel({"parcel_reference=K2", "pickup_id=502", "remark=hátsó; kapu", "predict=1"});
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        rules.export_csv(out.path());
        const QByteArray bytes = read(out.filePath(QStringLiteral("delta_service.csv")));
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        // The last CRLF is cut off first, or the split would give a third, empty item. Splitting
        // at LF leaves the CR on the first line, which the next check relies on.
        const QList<QByteArray> lines = bytes.left(bytes.size() - 2).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith('\r'));
        // 35 separators make 36 fields. Counted on the first line, because the quoted remark in
        // the second holds a semicolon of its own.
        QCOMPARE(lines[0].count(';'), 35);
        // "Győr" in 1250: ő is 0xF5; cod_value 0 leaves fields 3 and 4 empty.
        QVERIFY(lines[0].startsWith("D;2,50;;;K1;;"));
        // A hex escape in C++ takes in all the hex digits that follow it; the "r" ends this one. A
        // letter from a to f there would need a split literal.
        QVERIFY(lines[0].contains(";1111;Gy\xF5r;"));
        QVERIFY(lines[1].contains(";\"h\xE1ts\xF3; kapu\";"));
        const platform::decoded_text text = platform::decode(bytes, platform::code_page::windows1250);
        QVERIFY(text.ok());
        // The two name columns come out as one field, joined by a blank.
        QVERIFY(text.text.contains(QStringLiteral("Címzett Kft. Nagy Éva")));
        for (int id : {a, b}) {
            QCOMPARE(f.column(id, "communication_result").to_text(), exported_stamp);
            QCOMPARE(f.column(id, "exported_to_csv_by").to_int(), f.user);
            QCOMPARE(f.column(id, "upload_date").as_datetime(), core::wall_clock(QDate(2024, 5, 17), QTime(10, 15, 42)));
        }
        QCOMPARE(texts(msgs), QStringList{" | Az exportálás végzett."});
        // The passing text names the parcel during the export, and the last one is empty, which
        // clears the display.
        const qsizetype shown = msgs.passing_texts.indexOf(QStringLiteral("K1"));
        QVERIFY(shown >= 0);
        QCOMPARE(msgs.passing_texts.mid(shown + 1).last(), QString());
        // Stamped rows leave the normal list, so it counts none after the export.
        QCOMPARE(rules.count_text(), QStringLiteral("Összesen 0 rekord."));
    }

    void an_existing_file_is_replaced_only_after_yes_data()
    {
        QTest::addColumn<bool>("yes");
        // Each row runs the test below once, with its own value of `yes`.
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void an_existing_file_is_replaced_only_after_yes()
    {
        QFETCH(bool, yes);
        PAKRO_NEED_DATABASE();
        dpd_db f;
        const int id = f.parcel();
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("delta_service.csv"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old;file\r\n");
        }
        test::scripted_messages msgs;
        // The answer must be in place before the export, which asks its question during the call.
        msgs.script(yes ? platform::messages::answer::yes : platform::messages::answer::no);
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        rules.export_csv(out.path());
        QCOMPARE(msgs.boxes.front().i, platform::messages::icon::question);
        QCOMPARE(msgs.boxes.front().title, QString());
        QCOMPARE(msgs.boxes.front().text,
                 QStringLiteral("A kijelölt mappában már létezik a delta_service.csv nevű fájl!\nFelül akarod írni?"));
        // One comparison serves both runs: the old bytes must still be there after "no" and be
        // gone after "yes".
        QCOMPARE(read(file) == QByteArray("old;file\r\n"), !yes);
        QCOMPARE(f.column(id, "upload_date").is_null(), !yes);
        // "Yes" gives the question and the closing message, "no" the question alone.
        QCOMPARE(msgs.boxes.size(), size_t(yes ? 2 : 1));
    }

    void a_folder_that_cannot_be_written_stamps_nothing()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        const int id = f.parcel();
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        // Neither "nincs" nor "ilyen" exists in the temporary folder, so the file cannot be
        // created there.
        rules.export_csv(out.filePath(QStringLiteral("nincs/ilyen")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY2(msgs.boxes[0].text.contains(QStringLiteral("delta_service.csv")), qPrintable(msgs.boxes[0].text));
        QVERIFY(f.column(id, "upload_date").is_null());
        QVERIFY(f.column(id, "communication_result").is_null());
        // No change may wait in the cursor, or a later save would stamp rows that were never
        // exported.
        QVERIFY(!rules.list()->has_pending());
    }

    void a_character_outside_1250_writes_nothing()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.parcel({"parcel_reference=K1"});
        // Neither "ō" nor "中" exists in 1250. The bad row comes second, so the test also shows
        // that the good K1 row does not leave half a file behind.
        const int id = f.parcel({"parcel_reference=K2", "pickup_id=502", "address_name1=Zhōng 中 Kft."});
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        rules.export_csv(out.path());
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("delta_service.csv"))));
        QVERIFY2(texts(msgs).first().startsWith(QStringLiteral("HIBA | A(z) K2 küldemény sora nem írható a CSV fájlba")),
                 qPrintable(texts(msgs).join('\n')));
        QVERIFY(f.column(id, "upload_date").is_null());
    }

    void a_failed_save_leaves_the_file_and_the_rows()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        const int id = f.parcel();
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        // Set only after the parcel is stored and the list is open, so that it is the stamping
        // that fails.
        f.refuse_updates();
        rules.export_csv(out.path());
        // The file is written before the rows are stamped, so it is there although the save
        // failed. The row stays unstamped and in the list, and can be exported again.
        QVERIFY(read(out.filePath(QStringLiteral("delta_service.csv"))).startsWith("D;2,50;"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("Nem sikerült a csomag rekordok exportálásának dátumát menteni!\n")),
                 qPrintable(msgs.boxes[0].text));
        QVERIFY(f.column(id, "upload_date").is_null());
        QVERIFY(!rules.list()->has_pending());
        QCOMPARE(rules.list()->count(), 1);
    }

    void an_empty_list_gives_an_empty_file()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        rules.export_csv(out.path());
        // Checked apart from the content, because read() also returns empty bytes for a missing
        // file.
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("delta_service.csv"))));
        QVERIFY(read(out.filePath(QStringLiteral("delta_service.csv"))).isEmpty());
        QCOMPARE(texts(msgs), QStringList{" | Az exportálás végzett."});
    }

    void an_archive_export_stamps_the_rows_again()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        // The stamps must fall within the server's own 31 days here.
        const QDate today = f.server_today();
        // Replaces the fixture's day in 2024 with the server's; the destructor of dpd_db puts the
        // real clock back.
        services::globals().clock = [today] { return core::wall_clock(today, QTime(10, 15, 42)); };
        const int id = f.parcel({"communication_result=2024.05.10 09:00: {\"status\":\"ok\", \"errlog\":\"\"}"});
        // An upload three days ago puts the row in the archive and makes the new stamp differ from
        // the old one.
        f.set(id, "upload_date", Value(core::wall_clock(today.addDays(-3), QTime(9, 0))));
        QTemporaryDir out;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        rules.set_archive(true);
        rules.export_csv(out.path());
        // The new stamp replaces the earlier answer of the service instead of being added to it.
        QCOMPARE(f.column(id, "communication_result").to_text(), today.toString(QStringLiteral("yyyy.MM.dd")) + " 10:15 -> CSV");
        QCOMPARE(f.column(id, "upload_date").as_datetime(), core::wall_clock(today, QTime(10, 15, 42)));
        // Unlike in the normal list, the row remains after the export: its new upload date is
        // today, still within the archive's days.
        QCOMPARE(rules.count_text(), QStringLiteral("Összesen 1 rekord."));
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(test_dpd_export)
#include "test_dpd_export.moc"
