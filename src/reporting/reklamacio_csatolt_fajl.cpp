/*
 * Sorts the text of an attachment into one kind and lets only web addresses and ordinary documents
 * leave the program. The whole decision is made once, in `attachment::of`, which stores the kind
 * and, where opening is allowed, the URL. `open_attachment` works from that stored result without
 * looking at the file again, and hands the URL to a replaceable opener function. Refusals and
 * failed openings end in a message box and false.
 */
#include "reporting/reklamacio_csatolt_fajl.h"

#include "platform/messages.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

namespace reporting {

namespace {

// Files that run something when the desktop opens them.
bool program_suffix(const QString &file)
{
    static const QSet<QString> suffixes = {
        QStringLiteral("exe"),  QStringLiteral("com"),      QStringLiteral("bat"),  QStringLiteral("cmd"),
        QStringLiteral("msi"),  QStringLiteral("msp"),      QStringLiteral("scr"),  QStringLiteral("pif"),
        QStringLiteral("cpl"),  QStringLiteral("lnk"),      QStringLiteral("vbs"),  QStringLiteral("vbe"),
        QStringLiteral("js"),   QStringLiteral("jse"),      QStringLiteral("wsf"),  QStringLiteral("wsh"),
        QStringLiteral("ps1"),  QStringLiteral("psm1"),     QStringLiteral("hta"),  QStringLiteral("jar"),
        QStringLiteral("sh"),   QStringLiteral("bash"),     QStringLiteral("csh"),  QStringLiteral("ksh"),
        QStringLiteral("zsh"),  QStringLiteral("run"),      QStringLiteral("bin"),  QStringLiteral("app"),
        QStringLiteral("desktop"), QStringLiteral("appimage"), QStringLiteral("py"), QStringLiteral("pl"),
        QStringLiteral("rb"),   QStringLiteral("php"),      QStringLiteral("command"), QStringLiteral("reg"),
        QStringLiteral("inf"),  QStringLiteral("dll"),      QStringLiteral("so"),   QStringLiteral("deb"),
        QStringLiteral("rpm"),  QStringLiteral("apk"),      QStringLiteral("url"),  QStringLiteral("scf"),
    };
    // Only the part after the last dot counts, in lower case to match the set: "szamla.pdf.EXE" is
    // looked up as "exe".
    return suffixes.contains(QFileInfo(file).suffix().toLower());
}

} // namespace

attachment attachment::of(const QString &text)
{
    attachment a;
    a.path = text.trimmed();
    if (a.path.isEmpty())
        return a;
    // A scheme of two letters or more: "C:" alone is a drive of a Windows path.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    if (const auto m = scheme.match(a.path); m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        const QUrl url(a.path, QUrl::StrictMode);
        // A host is required as well: "http:a" has the right scheme but names no host, so it ends
        // as refused_scheme.
        if ((s == u"http" || s == u"https") && url.isValid() && !url.host().isEmpty()) {
            a.what = kind::web_address;
            a.url = url;
        } else {
            a.what = kind::refused_scheme;
        }
        return a;
    }
    const QFileInfo file(a.path);
    // A folder exists but is no file, so it counts as missing too.
    if (!file.exists() || !file.isFile()) {
        a.what = kind::missing;
        return a;
    }
    QImageReader reader(a.path);
    // Pictures are recognised before the program test, so an image whose file carries the execute
    // permission is still shown.
    if (reader.canRead()) {
        a.what = kind::picture;
        return a;
    }
    // A link is also judged by the name it points to: "level.pdf" leading to "run.sh" is a
    // program.
    if (file.isExecutable() || program_suffix(a.path) || (file.isSymLink() && program_suffix(file.symLinkTarget()))) {
        a.what = kind::program;
        return a;
    }
    a.what = kind::document;
    // The path is made absolute, so the URL does not depend on the working directory.
    a.url = QUrl::fromLocalFile(file.absoluteFilePath());
    return a;
}

QString attachment::refusal() const
{
    switch (what) {
    case kind::missing: return QStringLiteral("A csatolt fájl nem található: %1").arg(path);
    case kind::program: return QStringLiteral("A csatolt fájl program vagy parancsfájl, ezért nem nyitható meg: %1").arg(path);
    case kind::refused_scheme: return QStringLiteral("Csak http vagy https cím nyitható meg: %1").arg(path);
    default: return {};
    }
}

// Returned by reference: assigning to the result replaces the opener for all later calls.
std::function<bool(const QUrl &)> &attachment_opener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool open_attachment(const attachment &a)
{
    if (a.what == attachment::kind::none || a.what == attachment::kind::picture)
        return false;
    if (!a.may_open()) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), a.refusal());
        return false;
    }
    // True from the opener means only that the request was handed over, not that the viewer has
    // shown the file.
    if (!attachment_opener()(a.url)) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("A csatolt fájl nem nyitható meg: %1").arg(a.path));
        return false;
    }
    return true;
}

} // namespace reporting
