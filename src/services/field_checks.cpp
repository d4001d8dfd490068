#include "services/field_checks.h"

#include "adapters/table_def.h"
#include "core/value.h"
#include "db/error.h"

namespace services {

QString text_refusal(const QString &caption, const QString &text, const QString &table, const QString &column)
{
    QString name = caption.trimmed();
    while (name.endsWith(u':'))
        name.chop(1);
    name = name.trimmed();
    if (text.contains(QChar(0)))
        return db::nul_text_message(name + QStringLiteral(" mező"));
    if (const auto width = adapters::text_width(table, column)) {
        const qsizetype length = core::text_length(text);
        if (length > *width)
            return QStringLiteral("A(z) %1 mező legfeljebb %2 karakter lehet (most %3)!").arg(name).arg(*width).arg(length);
    }
    return {};
}

} // namespace services
