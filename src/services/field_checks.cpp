/*
 * Checks typed text before it is stored and builds the Hungarian refusal. Both text_refusal
 * overloads end in refusal, one with the width of the table's column, the other with the caller's;
 * the NUL test comes before the length test.
 */
#include "services/field_checks.h"

#include "adapters/table_def.h"
#include "core/value.h"
#include "db/error.h"

#include <optional>

namespace services {

namespace {

QString refusal(const QString &caption, const QString &text, std::optional<int> width)
{
    // "Telefonszáma:" becomes "Telefonszáma", so no colon lands inside the sentence.
    QString name = caption.trimmed();
    while (name.endsWith(u':'))
        name.chop(1);
    name = name.trimmed();
    if (text.contains(QChar(0)))
        return db::nul_text_message(name + QStringLiteral(" mező"));
    // Without a width the length is not tested; exactly width characters still pass.
    if (width) {
        const qsizetype length = core::text_length(text);
        if (length > *width)
            return QStringLiteral("A(z) %1 mező legfeljebb %2 karakter lehet (most %3)!").arg(name).arg(*width).arg(length);
    }
    return {};
}

} // namespace

QString text_refusal(const QString &caption, const QString &text, const QString &table, const QString &column)
{
    return refusal(caption, text, adapters::text_width(table, column));
}

QString text_refusal(const QString &caption, const QString &text, int width)
{
    return refusal(caption, text, width);
}

} // namespace services
