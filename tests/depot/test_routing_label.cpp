/*
 * Checks, byte by byte, what the routing label printer sends for the parcel held by the arrival
 * rules. The printer asks for a postal code, looks up its courier, asks for the code itself when
 * there is none, then sends a stored label format once and a short data block for each label. The
 * fixture replaces the device with a shell command that appends to a file, and the input boxes
 * with a queue of replies. Most tests call the printer directly; one goes through the station
 * window and its real input box.
 */
#include "depot/routing_label.h"
#include "depot/scan.h"
#include "ui/dialogs/input_form.h"
#include "settings_fixture.h"
#include "station_fixture.h"
#include "support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>

using core::Decimal;
using core::Value;
using depot_test::station_fixture;

namespace {

// Boxes and passing texts in the order they came.
struct ordered_messages : test::scripted_messages {
    QStringList order;
    // Both overrides note the event and then call the base, so boxes and passing_texts fill as
    // usual and only the order across the two is added.
    answer box(icon i, const QString &title, const QString &text, buttons b) override
    {
        order << QStringLiteral("box %1: %2").arg(title, text);
        return scripted_messages::box(i, title, text, b);
    }
    void passing(const QString &text) override
    {
        order << QStringLiteral("passing ") + text;
        scripted_messages::passing(text);
    }
};

// The last line gets its CR LF too. The result is UTF-8, so it matches the printer's bytes only
// while the lines are plain ASCII.
QByteArray crlf(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The format expected when the home folder has none. ^DF stores it in the printer as FORMAT, and
// the data block recalls it with ^XF and fills the ^FN slots: 1 the time, 2 the parcel number, 3
// the courier code, 4 the weight.
const QStringList format_lines = {"^EF", "^XA^DFFORMAT^FS", "^LH30,30", "^BY2,3,100", "^FO20,100^CFD^FN1^FA20^FS",
                                  "^FO20,160^B3^FN2^FA9^FS", "^FO20,20^CFG^FN3^FA5^FS", "^FO20,80^CFD^FN4^FA6^FS", "^XZ"};

// The station with its label printer: a command that appends what it gets to
// a file, the courier "DEBR" of postal code 4025, and the answers of the input boxes.
struct label_fixture {
    station_fixture f;
    ordered_messages msgs;
    QTemporaryDir work;
    // Members are initialised in the order of declaration, so work must stand above printed, and f
    // above printer, which is built on its station.
    QString printed = work.filePath(QStringLiteral("printer.out"));
    depot::routing_label_printer printer{f.ws.station};
    std::deque<QString> answers;
    QStringList asked;

    label_fixture()
    {
        // The printer looks for routinglabel.txt in this folder, so each fixture starts without a
        // stored format.
        services::globals().home = work.path();
        f.clock = depot_test::when(3, 5, 9, 5);
        f.db.conn().execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (40, 'DEBR', 1, '7')"));
        // 4025 leads to the active courier just added; 4030 leads to courier 20, which serves as
        // the inactive one.
        f.db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES "
                                           "(4025, 'Debrecen', '7', 40), (4030, 'Debrecen', '7', 20)"));
        // The shell takes the word after the command string as $0, so the path added at the end is
        // the file that cat appends to.
        use_printer(QStringLiteral("| sh -c \"cat >> $0\" ") + printed);
        f.ws.station.open();
        // Stands in for the input box. Each question is kept as prompt|title, and once the replies
        // run out the answer is an empty text, the same as a cancelled box.
        printer.ask = [this](const QString &prompt, const QString &title) {
            asked << prompt + u'|' + title;
            if (answers.empty())
                return QString();
            const QString a = answers.front();
            answers.pop_front();
            return a;
        };
        // The parcel that the label describes; tests change single fields of it before printing.
        depot::arrival_rules &a = f.ws.arrival;
        a.fuvarlevelszam = QStringLiteral("ABC123");
        a.csomagsorszam = 3;
        a.weight = *Decimal::parse("0.5");
    }
    // The folder goes away with the fixture, so the global path must not keep pointing to it.
    ~label_fixture() { services::globals().home.clear(); }

    void use_printer(const QString &setting) { depot_test::write_station_settings(f.ws.home.path(), {{"label_port", setting}}); }
    // A file that does not exist gives empty bytes, which the tests read as nothing printed.
    QByteArray out() const
    {
        QFile file(printed);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The replies replace whatever an earlier print left in the queue.
    void print(std::initializer_list<QString> replies)
    {
        answers.assign(replies.begin(), replies.end());
        printer.print(f.ws.arrival);
    }
};

} // namespace

class test_routing_label : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { depot_test::make_shared_database(); }
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    void field_data_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "DEBR" << "^FN3^FDDEBR^FS";
        QTest::newRow("Hungarian letters stay") << "ŐRS" << "^FN3^FDŐRS^FS";
        QTest::newRow("a command") << "A^XZ" << "^FN3^FH\\^FDA\\5EXZ^FS";
        QTest::newRow("a tilde") << "a~b" << "^FN3^FH\\^FDa\\7Eb^FS";
        QTest::newRow("the escape character") << "c\\d" << "^FN3^FH\\^FDc\\5Cd^FS";
        QTest::newRow("a control character") << "x\ty" << "^FN3^FH\\^FDx\\09y^FS";
    }
    void field_data()
    {
        QFETCH(QString, value);
        QTEST(depot::label_field(3, value), "field");
    }

    void the_first_label_sends_the_format()
    {
        PAKRO_NEED_DATABASE();
        label_fixture l;
        l.print({QStringLiteral("4025")});
        // Parcel 3 of waybill ABC123 prints as ABC123_3, and the weight 0.5 with a decimal comma.
        // The time is the one set on the fixture's clock.
        const QStringList data = {"^XA^XFFORMAT^FS", "^FN1^FD2024.03.05 09:05^FS", "^FN2^FDABC123_3^FS", "^FN3^FDDEBR^FS",
                                  "^FN4^FD0,5^FS", "^XZ"};
        QCOMPARE(l.out(), crlf(format_lines) + crlf(data));
        QCOMPARE(l.asked, QStringList{"Címzett irányítószáma: |?"});
        QVERIFY(l.printer.labelformatok);
        // With no format in the folder, the printer writes the default one there, where a station
        // can later change it.
        QFile format(QDir(l.work.path()).filePath(QStringLiteral("routinglabel.txt")));
        QVERIFY(format.open(QIODevice::ReadOnly));
        QCOMPARE(format.readAll(), crlf(format_lines));
        QCOMPARE(l.f.ws.station.log(depot::scan_panel::arrival), QStringList{"Routing label nyomtatás..."});

        // The next label of the opening: the data block alone; a bare number, 2,5 kg.
        const qsizetype before = l.out().size();
        // Parcel number 0 drops the _ part, leaving ABC123 alone.
        l.f.ws.arrival.csomagsorszam = 0;
        l.f.ws.arrival.weight = *Decimal::parse("2.5");
        l.print({QStringLiteral("4025")});
        QCOMPARE(l.out().mid(before), crlf({"^XA^XFFORMAT^FS", "^FN1^FD2024.03.05 09:05^FS", "^FN2^FDABC123^FS",
                                            "^FN3^FDDEBR^FS", "^FN4^FD2,5^FS", "^XZ"}));
        QVERIFY(l.msgs.boxes.empty());
    }

    void an_existing_format_is_sent_unchanged()
    {
        PAKRO_NEED_DATABASE();
        label_fixture l;
        QFile own(QDir(l.work.path()).filePath(QStringLiteral("routinglabel.txt")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        // This format differs from the default and uses slot 3 only, so a rewritten or added
        // default would show in the output.
        own.write("^XA^DFFORMAT^FS\r\n^FO0,0^FN3^FS\r\n^XZ\r\n");
        own.close();
        l.print({QStringLiteral("4025")});
        QVERIFY(l.out().startsWith("^XA^DFFORMAT^FS\r\n^FO0,0^FN3^FS\r\n^XZ\r\n^XA^XFFORMAT^FS\r\n"));
    }

    void the_courier_code_asked_for_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("facade_boxes");
        QTest::addColumn<QString>("field");   // empty: nothing sent
        // 1111 leads to no courier, so the second reply is printed as the code. It is typed text
        // and must be escaped like any other value.
        QTest::newRow("no courier for the code") << QStringList{"1111", "A^XZ"} << 2 << 0 << "^FN3^FH\\^FDA\\5EXZ^FS";
        QTest::newRow("an inactive courier") << QStringList{"4030", "KÓD"} << 2 << 0 << "^FN3^FDKÓD^FS";
        // Letters raise no error of their own: the postal code question just ends without a
        // courier. The one box comes from the empty courier code after it, as in the row below.
        QTest::newRow("letters are 0") << QStringList{"abc", ""} << 2 << 1 << "";
        QTest::newRow("cancelled twice") << QStringList{"", ""} << 2 << 1 << "";
    }
    void the_courier_code_asked_for()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QStringList, replies);
        QFETCH(QString, field);
        label_fixture l;
        l.answers.assign(replies.begin(), replies.end());
        l.printer.print(l.f.ws.arrival);
        QCOMPARE(l.asked.size(), 2);
        // The second question has no title, so nothing follows the bar.
        QCOMPARE(l.asked[1], QStringLiteral("Az irányítószám alapján a futár nem meghatározható! Adja meg a futárkódot: |"));
        QTEST(int(l.msgs.boxes.size()), "facade_boxes");
        if (field.isEmpty()) {
            // An empty code prints nothing, not even the format.
            QCOMPARE(l.out(), QByteArray());
            QVERIFY(!l.printer.labelformatok);
        } else {
            // The format lines are plain ASCII, so their UTF-8 length is also their length in the
            // output.
            const QByteArray data = l.out().mid(crlf(format_lines).size());
            // The printer gets Ó as the single byte D3, not as two UTF-8 bytes. The line ends on
            // both sides make the whole field line match.
            QVERIFY2(data.contains("\r\n" + field.toUtf8().replace("Ó", "\xD3") + "\r\n"), data.constData());
        }
    }

    void a_missing_printer()
    {
        PAKRO_NEED_DATABASE();
        label_fixture l;
        // The folder nincs does not exist, so the printer file cannot be opened or created.
        l.use_printer(l.work.filePath(QStringLiteral("nincs/lp0")));
        l.msgs.order.clear();
        l.print({QStringLiteral("4025")});
        // The code stays shown while the box is open, so it can be written on the parcel by hand.
        QCOMPARE(l.msgs.order.size(), 3);
        // The code is shown first, then the error box, and only then is the shown text cleared.
        QCOMPARE(l.msgs.order[0], QStringLiteral("passing DEBR"));
        QVERIFY(l.msgs.order[1].startsWith(QStringLiteral("box HIBA: ")));
        QCOMPARE(l.msgs.order[2], QStringLiteral("passing "));
        // A failed send must not count as a stored format, or the next label would recall one the
        // printer never received.
        QVERIFY(!l.printer.labelformatok);
        QVERIFY(!QFile::exists(QDir(l.work.path()).filePath(QStringLiteral("routinglabeldata.txt"))));

        // The printer back: the next label sends the format first.
        l.use_printer(QStringLiteral("| sh -c \"cat >> $0\" ") + l.printed);
        l.print({QStringLiteral("4025")});
        QVERIFY(l.out().startsWith(crlf(format_lines) + "^XA^XFFORMAT^FS\r\n"));
        QVERIFY(l.printer.labelformatok);
    }

    // An unexpected parcel scanned on the station window: the label at once,
    // its postal code asked with the input box.
    void the_window_asks_with_the_input_box()
    {
        PAKRO_NEED_DATABASE();
        label_fixture l;
        depot::scan form(l.f.ws.ca);
        form.show();
        QStringList seen;
        // The input box runs its own event loop inside keyClick, which returns only after the box
        // is answered. The timer fires in that inner loop, fills the box and clicks its button.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<ui::InputForm *>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + u'|' + box->question()->text();
                box->box()->setText(QStringLiteral("4025"));
                box->button()->click();
            }
        });
        answer.start();
        form.txtCsomagErkeztetes->setText(QStringLiteral("UJ1"));
        QTest::keyClick(form.txtCsomagErkeztetes, Qt::Key_Return);
        answer.stop();
        QCOMPARE(seen, QStringList{"?|Címzett irányítószáma: "});
        QCOMPARE(l.msgs.boxes.at(0).text, QStringLiteral("Váratlan csomag!"));
        // The window's own printer is at work here, with no parcel number suffix and the weight
        // 1,0. Only the end is compared, as the format and the time come before it.
        QVERIFY(l.out().endsWith("^FN2^FDUJ1^FS\r\n^FN3^FDDEBR^FS\r\n^FN4^FD1,0^FS\r\n^XZ\r\n"));
    }

    void no_current_parcel_prints_nothing()
    {
        PAKRO_NEED_DATABASE();
        label_fixture l;
        // Without a waybill number the printer stops before the first question, so there is no log
        // line and no output either.
        l.f.ws.arrival.fuvarlevelszam.clear();
        l.print({QStringLiteral("4025")});
        QVERIFY(l.asked.isEmpty());
        QVERIFY(l.f.ws.station.log(depot::scan_panel::arrival).isEmpty());
        QCOMPARE(l.out(), QByteArray());
    }
};

QTEST_MAIN(test_routing_label)
#include "test_routing_label.moc"
