#pragma once

#include "depot/scale_reader.h"
#include "platform/serial_port.h"

#include <QString>
#include <functional>

namespace depot {

class arrival_rules;
class scan_rules;

// The scale of the arrival panel: its port settings as the panel shows them,
// "Start", "Stop", "Beállítások" and the readings that the open port brings.
class scale_rules {
public:
    scale_rules(scan_rules &station, arrival_rules &arrival);
    scale_rules(const scale_rules &) = delete;
    scale_rules &operator=(const scale_rules &) = delete;

    // The panel's values; changes made on the panel last for this opening.
    int Port = 3;
    QString PortParameters;
    int RThreshold = 1;  // kept as settings only: Qt hands bytes over as they come
    int SThreshold = 1;
    int merleg_tipus = 1;

    // The five values (and the device path) from the station's settings.
    void show_settings();
    // A click on a scale type: its line settings go with it.
    void choose_type(int type);

    bool running() const { return port_.is_open(); }
    // "Start": false (after the box and the log line) when the port cannot be opened.
    bool start();
    // "Stop", and the closing of the window.
    void stop();
    // "Beállítások" opens the settings dialog only for level 2 and above, and
    // only while the port is closed.
    bool settings_allowed() const;
    // After the settings dialog: the five values from the settings record again.
    void reload_settings();

    // Bytes as the port hands them over.
    void receive(const QByteArray &bytes);

    // Told after a chunk was read (the weight box may have changed) and after the
    // port failed while open and was closed.
    std::function<void()> changed;

    platform::serial_port &port() { return port_; }
    const scale_reader &reader() const { return reader_; }

private:
    scale_type type() const { return merleg_tipus == 2 ? scale_type::radwag_wtc : scale_type::ad4406; }

    scan_rules &station_;
    arrival_rules &arrival_;
    QString device_path_;
    platform::serial_port port_;
    scale_reader reader_;
};

} // namespace depot
