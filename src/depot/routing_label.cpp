/*
 * Prints a routing label in ZPL for a scanned parcel. The operator's postal code is turned into a
 * courier code, or the code is typed in by hand. The printer first gets a stored format, then for
 * each label a short data block that fills the format's numbered fields. Both travel as files
 * written to the program's folder and sent to the port named in the settings. Errors come back as
 * texts, empty on success, and print shows them together with the code.
 */
#include "depot/routing_label.h"

#include "depot/arrival_rules.h"
#include "depot/scan_rules.h"
#include "platform/codepage.h"
#include "platform/label_printer.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace depot {

using core::Value;

namespace {

const QString format_file = QStringLiteral("routinglabel.txt");
const QString data_file = QStringLiteral("routinglabeldata.txt");

// The caret and the tilde start ZPL commands, and the backslash is the escape sign that
// label_field itself declares; left as they are, they would be read as instructions and not as
// text. Control characters are escaped too.
bool needs_escape(QChar c)
{
    return c == u'^' || c == u'~' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127;
}

// Latin-1 suffices because the format lines are plain ASCII; text with Hungarian letters such as ő
// would lose them here, which is why send_data encodes by itself.
QByteArray crlf_lines(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return text.toLatin1();
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the previous file intact. Returns an empty string on success.
QString write_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("A(z) %1 fájl nem írható: %2").arg(QDir::toNativeSeparators(path), f.errorString());
    return {};
}

} // namespace

QString label_field(int n, const QString &value)
{
    const QString head = QStringLiteral("^FN") + QString::number(n);
    if (std::none_of(value.begin(), value.end(), needs_escape))
        return head + QStringLiteral("^FD") + value + QStringLiteral("^FS");
    QString escaped;
    for (QChar c : value) {
        if (needs_escape(c))
            escaped += u'\\' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            escaped += c;
    }
    return head + QStringLiteral("^FH\\^FD") + escaped + QStringLiteral("^FS");
}

routing_label_printer::routing_label_printer(scan_rules &station) : station_(station) {}

// The format is stored in the printer under the name FORMAT, which data_lines recalls with ^XF.
// The numbers after ^FN are the link between the two: 1 is the print time, 2 the identifier as a
// Code 39 barcode, 3 the courier, 4 the weight. Renumber or rename in both places.
const QStringList &routing_label_printer::format_lines()
{
    static const QStringList lines = {
        QStringLiteral("^EF"),
        QStringLiteral("^XA^DFFORMAT^FS"),
        QStringLiteral("^LH30,30"),
        QStringLiteral("^BY2,3,100"),
        QStringLiteral("^FO20,100^CFD^FN1^FA20^FS"),
        QStringLiteral("^FO20,160^B3^FN2^FA9^FS"),
        QStringLiteral("^FO20,20^CFG^FN3^FA5^FS"),
        QStringLiteral("^FO20,80^CFD^FN4^FA6^FS"),
        QStringLiteral("^XZ"),
    };
    return lines;
}

QStringList routing_label_printer::data_lines(const QString &printed, const QString &identifier, const QString &courier,
                                              const QString &weight)
{
    return {QStringLiteral("^XA^XFFORMAT^FS"), label_field(1, printed), label_field(2, identifier), label_field(3, courier),
            label_field(4, weight), QStringLiteral("^XZ")};
}

// An empty home falls back to the working folder, so the label files always have a place.
QString routing_label_printer::folder() const
{
    const QString home = services::globals().home;
    return home.isEmpty() ? QDir::currentPath() : home;
}

// Returns an empty port when the settings have no record or no label_port column.
QString routing_label_printer::label_port() const
{
    services::catables &ca = station_.ca();
    // Settings that were already open belong to the caller and stay open; only those opened here
    // are closed again.
    const bool held = ca.ini_opened();
    QString port;
    try {
        if (!held)
            ca.open_ini();
        if (const core::Cursor *r = ca.ini().cursor(); r && !r->eof()) {
            const int i = r->schema().index_of(QStringLiteral("label_port"));
            if (i >= 0)
                port = r->get(i).to_text().trimmed();
        }
        if (!held)
            ca.close_ini();
    } catch (const services::settings_error &) {
        // No settings record: no printer either; the send says so.
    }
    return port;
}

QString routing_label_printer::send_format()
{
    const QString path = QDir(folder()).filePath(format_file);
    // The file is written only when it is missing. An existing one is sent as it stands, so a
    // change to format_lines takes effect only after the old file is removed.
    if (!QFile::exists(path))
        if (QString error = write_file(path, crlf_lines(format_lines())); !error.isEmpty())
            return error;
    return platform::send_file_to_label_printer(label_port(), path).error;
}

QString routing_label_printer::send_data(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    // Text that cannot be encoded in Windows-1250 stops here with the error, before the data file
    // is touched or anything is sent.
    const platform::encoded_text bytes = platform::encode(text, platform::code_page::windows1250);
    if (!bytes.ok())
        return bytes.error;
    const QString path = QDir(folder()).filePath(data_file);
    if (QString error = write_file(path, bytes.bytes); !error.isEmpty())
        return error;
    return platform::send_file_to_label_printer(label_port(), path).error;
}

// Goes from postal code to courier number through Futar, then from the number to the name column
// of tmpFutarok, which serves as the code. An answer that is not a number is looked up as 0. Each
// step that finds nothing gives an empty string, which makes print ask for the code itself.
QString routing_label_printer::courier_code(const QString &answer)
{
    services::catables &ca = station_.ca();
    const Value postal_code = services::cutils::ToInt(Value(answer.trimmed()));
    const Value courier = ca.Futar(postal_code.is_null() ? Value(0) : postal_code);
    if (courier.is_null())
        return {};
    // Only an active courier has a code: the list holds the active ones.
    core::Cursor *list = ca.session().find(QStringLiteral("tmpFutarok"));
    if (!list)
        return {};
    const int id = list->column_index(QStringLiteral("courier_id"));
    const int name = list->column_index(QStringLiteral("name"));
    for (int r : list->visible_rows())
        if (!list->value(r, id).is_null() && list->value(r, id).to_int() == courier.to_int())
            return list->value(r, name).to_text().trimmed();
    return {};
}

void routing_label_printer::tell_failure(const QString &code, const QString &error)
{
    // The code stays shown while the box is open, so that it can be written on the parcel.
    platform::messages &m = platform::current_messages();
    m.passing(code);
    m.warning(QStringLiteral("HIBA"), error);
    m.passing(QString());
}

void routing_label_printer::print(arrival_rules &a)
{
    if (a.fuvarlevelszam.isEmpty())
        return;
    station_.naplozd3(QStringLiteral("Routing label nyomtatás..."));

    // Without an ask callback both answers are empty, and print ends without a label.
    auto asked = [this](const QString &prompt, const QString &title) { return ask ? ask(prompt, title) : QString(); };
    QString code = courier_code(asked(QStringLiteral("Címzett irányítószáma: "), QStringLiteral("?")));
    // A code typed by hand is only trimmed, not compared with the courier list; leaving it empty
    // cancels the label.
    if (code.isEmpty())
        code = asked(QStringLiteral("Az irányítószám alapján a futár nem meghatározható! Adja meg a futárkódot: "), QString()).trimmed();
    if (code.isEmpty())
        return;

    // The format goes with the first label that is printed, and counts as sent
    // only once the printer took it: a printer that lacks it prints nothing of
    // a data block, so none is sent then.
    QString format_error;
    // After a failure the flag stays false, so the next label tries to send the format again.
    if (!labelformatok) {
        format_error = send_format();
        labelformatok = format_error.isEmpty();
    }
    if (!format_error.isEmpty()) {
        tell_failure(code, format_error);
        return;
    }
    const QString printed = services::globals().now().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    // The weight is shown with one decimal and a decimal comma: 12.34 becomes "12,3".
    const QString weight = a.weight.rounded(1).to_string().replace(u'.', u',');
    if (const QString error = send_data(data_lines(printed, a.current_identifier(), code, weight)); !error.isEmpty())
        tell_failure(code, error);
}

} // namespace depot
