/*
 * Moves the scale's port settings between the settings record and a plain struct, and cuts
 * received bytes into lines. load() and save() each work inside a record_step, which opens the
 * record when nobody has it open and closes it at the end. Errors of the record or of a value
 * become a warning box and a false result.
 */
#include "shell/soros_port_rules.h"

#include "platform/messages.h"

#include <algorithm>
#include <vector>

namespace shell {

using core::Value;

namespace {

const QString hiba = QStringLiteral("HIBA");

// Opens the record for one step unless a caller holds it open.
class record_step {
public:
    // held_ remembers whether the record was open beforehand; if so, this step neither opens nor
    // closes it.
    explicit record_step(services::catables &ca) : ca_(ca), held_(ca.ini_opened())
    {
        if (!held_)
            ca_.open_ini();
    }
    // Covers the early returns and exceptions that skip finish(). An exception must not leave a
    // destructor, so one from closing is swallowed here.
    ~record_step()
    {
        try {
            finish();
        } catch (const std::exception &) {
            // A failed step has told its error already.
        }
    }
    // Called openly at the end of a step, so that an error in closing, which writes the record,
    // reaches the caller's catch. held_ then turns true, and the destructor does not close a
    // second time.
    void finish()
    {
        if (!held_)
            ca_.close_ini();
        held_ = true;
    }
    core::Cursor *record() const { return ca_.ini_opened() ? ca_.ini().cursor() : nullptr; }

private:
    services::catables &ca_;
    bool held_;
};

int port_number(const Value &v, int otherwise)
{
    if (v.is_null())
        return otherwise;
    // Clamped as a 64-bit value before it is narrowed to int: 0 becomes 1 and 40 becomes 16. The
    // thresholds go through the same range.
    return static_cast<int>(std::clamp<std::int64_t>(v.to_int(), scale_port_rules::lowest_port, scale_port_rules::highest_port));
}

} // namespace

QString scale_port_rules::type_settings(int merleg_tipus)
{
    return merleg_tipus == 2 ? QStringLiteral("2400,n,8,1") : QStringLiteral("2400,n,7,1");
}

bool scale_port_rules::load(scale_port_settings &out)
{
    try {
        record_step step(ca_);
        // With no record, out keeps what the caller put in it and the result is still true.
        if (const core::Cursor *r = step.record()) {
            auto field = [&](const char *name) {
                const int i = r->schema().index_of(QString::fromLatin1(name));
                return i < 0 ? Value() : r->get(i);
            };
            out.comport = port_number(field("comport"), 1);
            out.comsettings = field("comsettings").to_text().trimmed();
            out.comrthreshold = port_number(field("comrthreshold"), 1);
            out.comsthreshold = port_number(field("comsthreshold"), 1);
            // Any stored type other than 2 counts as 1, so the form always has a type to select.
            out.merleg_tipus = field("merleg_tipus").to_int(1) == 2 ? 2 : 1;
            out.comdevice = field("comdevice").to_text().trimmed();
        }
        step.finish();
        return true;
    } catch (const services::settings_error &e) {
        platform::current_messages().warning(hiba, e.message());
        return false;
    }
}

bool scale_port_rules::save(const scale_port_settings &in)
{
    try {
        record_step step(ca_);
        core::Cursor *r = step.record();
        if (!r)
            return false;
        std::vector<std::pair<QString, Value>> values = {
            {QStringLiteral("comport"), Value(in.comport)},
            {QStringLiteral("comsettings"), Value(in.comsettings.trimmed())},
            {QStringLiteral("comrthreshold"), Value(in.comrthreshold)},
            {QStringLiteral("comsthreshold"), Value(in.comsthreshold)},
            {QStringLiteral("merleg_tipus"), Value(in.merleg_tipus)},
            {QStringLiteral("comdevice"), Value(in.comdevice.trimmed())},
        };
        // Every value is checked before the first one is written: no half-saved settings.
        for (auto &[name, v] : values) {
            const int i = r->schema().index_of(name);
            if (i >= 0)
                v = core::conform(v, r->schema().at(i).type, name);
        }
        // Fields that the record's schema lacks are passed over, as in the check above.
        for (const auto &[name, v] : values)
            if (r->schema().index_of(name) >= 0)
                r->set(name, v);
        step.finish();
        return true;
    } catch (const services::settings_error &e) {
        platform::current_messages().warning(hiba, e.message());
    } catch (const core::value_error &e) {
        platform::current_messages().warning(hiba, e.message());
    }
    return false;
}

// "12\r" gives nothing yet; a following "\n" completes it and gives "12". "A\r\nB" also waits
// whole until B's line end arrives. A lone "\r\n" gives one empty line, which differs from the
// empty list that means "not finished".
QStringList received_lines::add(const QByteArray &bytes)
{
    buffer_ += bytes;
    if (!buffer_.endsWith("\r\n"))
        return {};
    QStringList lines = QString::fromLatin1(buffer_.chopped(2)).split(QStringLiteral("\r\n"));
    buffer_.clear();
    return lines;
}

} // namespace shell
