#include "fuzz_support.h"
#include "services/settings_record.h"

// The settings schema and record (pakro.xsd, then pakro.xml): opened, or a settings_error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [xsd, xml] = fuzz::two_parts(data, size);
    const QDir dir = fuzz::scratch();
    fuzz::write_file(dir, QStringLiteral("pakro.xsd"), xsd);
    fuzz::write_file(dir, QStringLiteral("pakro.xml"), xml);
    core::DataSession session;
    services::settings_record ini(session, dir.path());
    try {
        ini.open();
        ini.save();
        ini.close();
    } catch (const services::settings_error &) {
    }
    return 0;
}
