#pragma once

#include "services/catables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shell {

// The scale's port as the settings record keeps it.
struct scale_port_settings {
    int comport = 1;
    QString comsettings;
    int comrthreshold = 1;
    int comsthreshold = 1;
    int merleg_tipus = 1;  // 1 "AD-4406", 2 "RADWAG WTC"
    QString comdevice;     // a device path in place of the port number; empty: /dev/ttyS<comport - 1>
};

// Reads and writes the scale's fields of the settings record. A record that a
// caller holds open (the settings screen) is used and left open; otherwise it
// is opened for the step and closed (written) after it.
class scale_port_rules {
public:
    explicit scale_port_rules(services::catables &ca) : ca_(ca) {}

    static constexpr int lowest_port = 1;
    static constexpr int highest_port = 16;
    // The port settings that choosing a scale type puts into the settings box.
    static QString type_settings(int merleg_tipus);

    // False after a message when the record cannot be read.
    bool load(scale_port_settings &out);
    // The settings text and the device path are stored trimmed.
    bool save(const scale_port_settings &in);

private:
    services::catables &ca_;
};

// The lines of a receive buffer: bytes are kept until the buffer ends with a
// carriage return and line feed, then every line in it comes out at once.
class received_lines {
public:
    QStringList add(const QByteArray &bytes);
    const QByteArray &pending() const { return buffer_; }

private:
    QByteArray buffer_;
};

} // namespace shell
