/*
 * Checks how the text of a claim's attachment is sorted into a kind, and what opening it does. A
 * folder of sample files is made once and shared by the data rows, which pair each text with the
 * outcome expected for it. The opening tests swap the process-wide opener for a lambda, so nothing
 * is started on the desktop, and read the scripted messages to see what the user was told.
 */
#include "reporting/reklamacio_csatolt_fajl.h"
#include "support/scripted_messages.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using reporting::attachment;
using kind = attachment::kind;

// Lets the enum pass through a QTest data column and QFETCH. The macro has to stand at global
// scope, outside the class.
Q_DECLARE_METATYPE(attachment::kind)

class test_reklamacio_csatolt_fajl : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    // Writes one sample file and returns its full path. The default content is of no importance;
    // rows that depend on the content pass their own.
    QString file(const QString &name, const QByteArray &content = "tartalom", bool executable = false)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        // The owner's execute bit is added to the permissions already there, so the file stays
        // readable.
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // Here the suffix chooses the format; the .dat file below has to name it, because its
        // suffix tells QImage nothing.
        QVERIFY(picture.save(dir_.filePath(QStringLiteral("serult.png"))));
        // A picture whose name says otherwise is still a picture.
        QVERIFY(picture.save(dir_.filePath(QStringLiteral("foto.dat")), "JPG"));
        file(QStringLiteral("jegyzokonyv.pdf"), "%PDF-1.4");
        file(QStringLiteral("szamla.exe"), "MZ");
        file(QStringLiteral("inditas.desktop"), "[Desktop Entry]");
        // The name is that of a plain text, so only the execute bit or the first line can give
        // this one away as a program.
        file(QStringLiteral("futtat.txt"), "#!/bin/sh", true);
        file(QStringLiteral("script.sh"), "echo");
        // The target comes first: rejtett.pdf is a link to szamla.exe, and its own name alone
        // would pass for a document.
        QFile::link(dir_.filePath(QStringLiteral("szamla.exe")), dir_.filePath(QStringLiteral("rejtett.pdf")));
    }

    void what_an_attachment_is_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<kind>("what");
        QTest::addColumn<bool>("may_open");
        const QString d = dir_.path() + u'/';
        QTest::newRow("nothing") << "   " << kind::none << false;
        QTest::newRow("http") << "http://portal.pakro.hu/reklamacio/12.pdf" << kind::web_address << true;
        QTest::newRow("https, blanks around") << "  https://portal.pakro.hu/a?b=1  " << kind::web_address << true;
        QTest::newRow("scheme in capitals") << "HTTPS://portal.pakro.hu/x" << kind::web_address << true;
        // With a single slash the URL has a path but no host, so the scheme alone is not enough to
        // make it a web address.
        QTest::newRow("http without host") << "http:/kep.png" << kind::refused_scheme << false;
        QTest::newRow("ftp") << "ftp://ftp.example.hu/szamla.pdf" << kind::refused_scheme << false;
        QTest::newRow("file address") << "file:///etc/passwd" << kind::refused_scheme << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << kind::refused_scheme << false;
        QTest::newRow("smb") << "smb://szerver/megosztas/a.pdf" << kind::refused_scheme << false;
        // The drive letter and colon look like a one-letter scheme, yet the text has to count as a
        // path that is not there, not as a refused scheme.
        QTest::newRow("windows path") << "C:\\reklamaciok\\a.pdf" << kind::missing << false;
        QTest::newRow("missing file") << d + "nincs.pdf" << kind::missing << false;
        // The folder exists; it is missing in the sense that there is no file at that path.
        QTest::newRow("a folder") << dir_.path() << kind::missing << false;
        // Pictures are recognised but may not be opened, because the claims window shows them on a
        // page of its own.
        QTest::newRow("picture") << d + "serult.png" << kind::picture << false;
        QTest::newRow("picture by content") << d + "foto.dat" << kind::picture << false;
        QTest::newRow("document") << d + "jegyzokonyv.pdf" << kind::document << true;
        QTest::newRow("windows program") << d + "szamla.exe" << kind::program << false;
        QTest::newRow("desktop entry") << d + "inditas.desktop" << kind::program << false;
        QTest::newRow("executable text") << d + "futtat.txt" << kind::program << false;
        QTest::newRow("shell script") << d + "script.sh" << kind::program << false;
        QTest::newRow("link to a program") << d + "rejtett.pdf" << kind::program << false;
    }
    void what_an_attachment_is()
    {
        QFETCH(QString, text);
        QFETCH(kind, what);
        QFETCH(bool, may_open);
        const attachment a = attachment::of(text);
        QCOMPARE(a.what, what);
        QCOMPARE(a.may_open(), may_open);
        QCOMPARE(a.path, text.trimmed());
    }

    // Only what may be opened reaches the desktop; the rest is told.
    void opening_hands_on_only_what_is_safe_data()
    {
        // An empty opened means the opener must not be called, and an empty told means no message.
        // A picture and an empty text have both empty: nothing happens and nothing is said.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("told");
        const QString d = dir_.path() + u'/';
        QTest::newRow("web address") << "https://portal.pakro.hu/12.pdf" << "https://portal.pakro.hu/12.pdf" << QString();
        QTest::newRow("document") << d + "jegyzokonyv.pdf" << QUrl::fromLocalFile(d + "jegyzokonyv.pdf").toString() << QString();
        QTest::newRow("picture") << d + "serult.png" << QString() << QString();
        QTest::newRow("nothing") << QString() << QString() << QString();
        QTest::newRow("program") << d + "szamla.exe" << QString()
                                 << "HIBA | A csatolt fájl program vagy parancsfájl, ezért nem nyitható meg: " + d + "szamla.exe";
        QTest::newRow("ftp") << "ftp://ftp.example.hu/a.pdf" << QString()
                             << "HIBA | Csak http vagy https cím nyitható meg: ftp://ftp.example.hu/a.pdf";
        QTest::newRow("missing") << d + "nincs.pdf" << QString() << "HIBA | A csatolt fájl nem található: " + d + "nincs.pdf";
    }
    void opening_hands_on_only_what_is_safe()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        QFETCH(QString, told);
        test::scripted_messages msgs;
        QStringList urls;
        auto saved = reporting::attachment_opener();
        reporting::attachment_opener() = [&](const QUrl &u) {
            urls << u.toString();
            return true;
        };
        const bool handed = reporting::open_attachment(attachment::of(text));
        // Put back before the first comparison: a failing QCOMPARE leaves the function at once,
        // and the lambda refers to locals of this test.
        reporting::attachment_opener() = saved;
        QCOMPARE(handed, !opened.isEmpty());
        // An empty opened has to become an empty list; a list holding one empty string would stand
        // for a call.
        QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(msgs.boxes.size(), told.isEmpty() ? size_t(0) : size_t(1));
        if (!told.isEmpty())
            QCOMPARE(msgs.boxes[0].title + " | " + msgs.boxes[0].text, told);
    }

    void a_refused_opening_is_told()
    {
        test::scripted_messages msgs;
        auto saved = reporting::attachment_opener();
        // Plays a desktop that declines the URL. The document passes the checks, so the message
        // can come only from the opener's answer.
        reporting::attachment_opener() = [](const QUrl &) { return false; };
        const QString path = dir_.filePath(QStringLiteral("jegyzokonyv.pdf"));
        QVERIFY(!reporting::open_attachment(attachment::of(path)));
        reporting::attachment_opener() = saved;
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, "A csatolt fájl nem nyitható meg: " + path);
    }
};

// No widget is shown here, and QImage works without a GUI application, so the test runs without a
// display.
QTEST_GUILESS_MAIN(test_reklamacio_csatolt_fajl)
#include "test_reklamacio_csatolt_fajl.moc"
