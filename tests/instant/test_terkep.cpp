/*
 * Checks the map window, which opens a map page for an address and picks coordinates out of links
 * copied to the clipboard. The page opener is replaced by a function that stores each URL, so no
 * browser starts and the tests can take the request apart. The rules are tested first without a
 * window: building the URL, then finding the text after "sll=" in a series of clipboard texts. The
 * form tests then run the same path through the timer, the boxes and the buttons, up to the value
 * handed back to the caller.
 */
#include "instant/terkep.h"
#include "instant/terkep_form.h"
#include "instant/terkep_rules.h"
#include "support/scripted_messages.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using instant::terkep_rules;

namespace {

// The address the page request carries, as the map site reads it.
QString q_of(const QUrl &url)
{
    // The five keys are q, hl, ie, t and z. An unescaped & in the address would add a key and an
    // unescaped # would cut the rest off, so a wrong count is returned as text and fails the
    // comparison visibly.
    const QUrlQuery q(url);
    if (q.queryItems().size() != 5)
        return QStringLiteral("(the request has %1 keys)").arg(q.queryItems().size());
    // QUrlQuery does not turn a plus sign into a space, so this is done by hand after decoding.
    return q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).replace(u'+', u' ');
}

} // namespace

class test_terkep : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::vector<QUrl> opened;
    test::scripted_messages messages;

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the QSettings below, since a changed path applies only to objects
        // created later. Where native settings are files, they then land in the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        QSettings s;
        s.setValue(QStringLiteral("map_site/base"), QStringLiteral("https://maps.example"));
        s.setValue(QStringLiteral("map_site/default_address"), QStringLiteral("1117 Budapest, Irinyi József utca 4"));
        // The replacement captures this object, so it may be called only while the test object
        // lives.
        instant::terkep_open_url() = [this](const QUrl &u) { opened.push_back(u); };
    }
    void init()
    {
        opened.clear();
        messages.clear();
        // The clipboard outlives a test. A link left in it would be picked up by the next form's
        // timer.
        QApplication::clipboard()->setText(QString());
    }

    void the_address_is_one_query_value()
    {
        const QUrl url = terkep_rules::map_page(QStringLiteral("https://maps.example/"), QStringLiteral("  Kis & Nagy u. 1#2 Győr "));
        // The outer blanks go, inner blanks become +, & becomes %26, # becomes %23 and ő becomes
        // o. The base ends in a slash, yet only one stands before "maps".
        QCOMPARE(url.toEncoded(), QByteArray("https://maps.example/maps?q=Kis+%26+Nagy+u.+1%232+Gyor&hl=hu&ie=UTF8&t=m&z=16"));
        QCOMPARE(q_of(url), QStringLiteral("Kis & Nagy u. 1#2 Gyor"));
    }

    void the_clipboard_gives_the_coordinates_after_sll_data()
    {
        // The texts of a row go one after another to the same rules object, because the answer
        // depends on the text seen before. Both lists need the same length.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("boxes");  // after each text; "-" leaves the box
        const QString link = QStringLiteral("https://x/maps?q=a&sll=47.4979,19.0402&z=16");
        QTest::newRow("a link") << QStringList{link} << QStringList{QStringLiteral("47.4979,19.0402")};
        QTest::newRow("up to the end") << QStringList{QStringLiteral("x&sll=47.1,19.2")} << QStringList{QStringLiteral("47.1,19.2")};
        QTest::newRow("the first sll") << QStringList{QStringLiteral("a&sll=1,2&sll=3,4")} << QStringList{QStringLiteral("1,2")};
        QTest::newRow("the same text again is ignored") << QStringList{link, link} << QStringList{QStringLiteral("47.4979,19.0402"), QStringLiteral("-")};
        QTest::newRow("a text without sll leaves the box") << QStringList{QStringLiteral("hello")} << QStringList{QStringLiteral("-")};
        // An empty result differs from no result: here a value comes back and it is empty, which
        // clears the box, while "-" means that no value comes back at all.
        QTest::newRow("ending in sll empties the box") << QStringList{link, QStringLiteral("https://x/maps?q=a&sll=")}
                                                       << QStringList{QStringLiteral("47.4979,19.0402"), QString()};
    }
    void the_clipboard_gives_the_coordinates_after_sll()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, boxes);
        terkep_rules r;
        for (int i = 0; i < texts.size(); ++i) {
            const auto got = r.clipboard_seen(texts[i]);
            if (boxes[i] == u"-")
                QVERIFY(!got);
            else
                QCOMPARE(got.value_or(QStringLiteral("none")), boxes[i]);
        }
    }

    void the_form_watches_the_clipboard_and_hands_over()
    {
        instant::terkep_form form(QStringLiteral("Kis & Nagy u. 1"));
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Térkép"));
        QCOMPARE(opened.size(), size_t(1));
        QVERIFY(opened[0].toEncoded().contains("?q=Kis+%26+Nagy+u.+1&hl=hu"));
        QCOMPARE(q_of(opened[0]), QStringLiteral("Kis & Nagy u. 1"));
        QVERIFY(form.clipboard_checker->isActive());
        QCOMPARE(form.clipboard_checker->interval(), 500);

        QApplication::clipboard()->setText(QStringLiteral("https://x/maps?q=a&sll=47.4979,19.0402&z=16"));
        // The limit of 1000 ms leaves room for two checks of the 500 ms timer.
        QTRY_COMPARE_WITH_TIMEOUT(form.txtKoordinatak->text(), QStringLiteral("47.4979,19.0402"), 1000);
        form.txtKoordinatak->setText(QStringLiteral("typed"));
        // 700 ms is longer than one interval, so at least one check falls in the wait. The typed
        // text must survive it.
        QTest::qWait(700);  // the same text again is ignored
        QCOMPARE(form.txtKoordinatak->text(), QStringLiteral("typed"));
        // Typed, the box stops at its limit (no column: two numbers and a comma, with room).
        form.txtKoordinatak->setFocus();
        // Selecting everything makes the keys replace the old text, so the length left over is the
        // limit alone.
        form.txtKoordinatak->selectAll();
        QTest::keyClicks(form.txtKoordinatak, QString(70, u'1'));
        QCOMPARE(form.txtKoordinatak->text(), QString(instant::terkep_rules::max_coordinates, u'1'));
        form.txtKoordinatak->setText(QStringLiteral("typed"));

        form.txtCim->setText(QStringLiteral("Fő utca 1"));
        QTest::mouseClick(form.cmdGo, Qt::LeftButton);
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(q_of(opened[1]), QStringLiteral("Fo utca 1"));

        QTest::mouseClick(form.Mycommandbutton1, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.rules().vissza, QStringLiteral("typed"));
    }

    void escape_returns_nothing_and_the_default_address_opens()
    {
        // terkep() runs a modal window and returns only when it closes, so the keystrokes are
        // queued beforehand and run inside that window's event loop.
        QTimer::singleShot(0, [] {
            auto *f = qobject_cast<instant::terkep_form *>(QApplication::activeModalWidget());
            QVERIFY(f);
            QCOMPARE(f->txtCim->text(), QStringLiteral("1117 Budapest, Irinyi József utca 4"));
            f->txtKoordinatak->setText(QStringLiteral("47,19"));
            QTest::keyClick(f, Qt::Key_Escape);
        });
        // The box held "47,19" when Escape was pressed, but a cancelled window must return an
        // empty text.
        QCOMPARE(instant::terkep(), QString());
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(q_of(opened[0]), QStringLiteral("1117 Budapest, Irinyi Jozsef utca 4"));
    }
};

QTEST_MAIN(test_terkep)
#include "test_terkep.moc"
