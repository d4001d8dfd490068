/*
 * Carries scale readings from the serial port to the arrival panel: received bytes go through
 * reader_, and a completed chunk is handed to arrival_ as rounded weights. The panel values are
 * filled from the station's settings and are what start() uses to open the port. The reader is
 * emptied on start, stop and port failure, so half a line from one session cannot join the next.
 */
#include "depot/scale_rules.h"

#include "depot/arrival_rules.h"
#include "depot/scan_rules.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace depot {

namespace {
const QString not_opened = QStringLiteral("A soros port kijelölése nem sikerült!");
}

scale_rules::scale_rules(scan_rules &station, arrival_rules &arrival) : station_(station), arrival_(arrival)
{
    QObject::connect(&port_, &platform::serial_port::received, &port_, [this](const QByteArray &bytes) { receive(bytes); });
    QObject::connect(&port_, &platform::serial_port::failed, &port_, [this](const QString &message) {
        station_.naplozd3(message);
        reader_.clear();
        platform::current_messages().warning(QStringLiteral("HIBA"), message);
        if (changed)
            changed();
    });
    show_settings();
}

void scale_rules::show_settings()
{
    const scale_port_values &v = station_.scale_settings;
    Port = v.comport;
    PortParameters = v.comsettings;
    RThreshold = v.comrthreshold;
    SThreshold = v.comsthreshold;
    // Only 2 selects the second type; a stored 0 or 7 falls back to 1.
    merleg_tipus = v.merleg_tipus == 2 ? 2 : 1;
    device_path_ = v.comdevice;
}

void scale_rules::choose_type(int t)
{
    merleg_tipus = t == 2 ? 2 : 1;
    PortParameters = default_port_settings(type());
}

bool scale_rules::start()
{
    station_.naplozd3(QStringLiteral("Mérleg alprogram indítása..."));
    platform::messages &m = platform::current_messages();
    m.passing(QStringLiteral("Soros port nyitása..."));
    // An empty device name skips open() and ends in the same warning as a port that refuses.
    const QString device = platform::serial_device(Port, device_path_);
    const bool opened = !device.isEmpty() && port_.open(device, PortParameters);
    m.passing(QString());
    if (!opened) {
        m.warning(QStringLiteral("HIBA"), not_opened);
        station_.naplozd3(not_opened);
        return false;
    }
    reader_.clear();
    station_.naplozd3(QStringLiteral("Mérleg alprogram fut."));
    return true;
}

void scale_rules::stop()
{
    station_.naplozd3(QStringLiteral("Mérleg alprogram leállítása..."));
    port_.close();
    reader_.clear();
}

bool scale_rules::settings_allowed() const
{
    return services::globals().alk_jog >= 2 && !running();
}

void scale_rules::reload_settings()
{
    station_.read_scale_settings();
    show_settings();
}

void scale_rules::receive(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const scale_reader::chunk c = reader_.receive(bytes, type());
    // The reader raises this flag once until clear(), so repeated chunks add no further log lines.
    if (c.no_crlf)
        station_.naplozd3(QStringLiteral("A mérleg nem CR LF sorvéggel küld, így a súlyt nem lehet beolvasni!"));
    // While a line is unfinished, arrival_ keeps its weight and changed is not called.
    if (!c.complete)
        return;
    arrival_.scale_chunk(c.readings, merleg_tipus);
    if (changed)
        changed();
}

} // namespace depot
