/*
 * Checks the user's alk_jog level before a screen opens and makes an adapter's failed writes show
 * a warning box; both speak through the current message service.
 */
#include "tariffs/subcontractor_common.h"

#include "platform/messages.h"
#include "services/globals.h"

namespace tariffs {

bool level_allowed(int lowest, const QString &refusal)
{
    if (services::globals().alk_jog >= lowest)
        return true;
    platform::current_messages().warning(QString(), refusal);
    return false;
}

void report_failed_writes(adapters::table_adapter *adapter)
{
    // Without an adapter nothing is hooked up.
    if (adapter)
        adapter->write_failed = [](const QString &, const QString &message) {
            platform::current_messages().warning(QStringLiteral("HIBA"),
                                                 QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
        };
}

} // namespace tariffs
