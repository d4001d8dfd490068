#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace depot {

class arrival_rules;
class scan_rules;

// One field of the label's data block, "^FN<n>^FD<value>^FS". A value holding
// "^", "~", "\" or a control character would end the field or start a command
// of the printer: it is sent hex-escaped after "^FH\", each such character as
// "\" and two hex digits.
QString label_field(int n, const QString &value);

// The routing label of the arrival panel's parcel, on the ZPL label printer of
// the settings record (label_port): the stored format once per opening, then a
// data block per label that recalls it.
class routing_label_printer {
public:
    explicit routing_label_printer(scan_rules &station);

    // The format has been sent during this opening.
    bool labelformatok = false;

    // The input box: a prompt, a title, an empty default; the answer, empty when cancelled.
    std::function<QString(const QString &prompt, const QString &title)> ask;

    void print(arrival_rules &a);

    // The nine lines written into a missing "routinglabel.txt".
    static const QStringList &format_lines();
    // The data block's lines of a label.
    static QStringList data_lines(const QString &printed, const QString &identifier, const QString &courier,
                                  const QString &weight);

private:
    QString label_port() const;
    QString folder() const;
    // An empty text when sent; else the Hungarian error.
    QString send_format();
    QString send_data(const QStringList &lines);
    QString courier_code(const QString &postal_code_answer);
    void tell_failure(const QString &code, const QString &error);

    scan_rules &station_;
};

} // namespace depot
