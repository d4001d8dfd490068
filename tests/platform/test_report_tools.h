#pragma once

#include "core/cursor.h"
#include "platform/report/document.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <vector>

namespace test {

// A cursor with the given schema text and rows, for a report to run over.
inline std::unique_ptr<core::Cursor> rows_cursor(const QString &alias, const QString &schema,
                                                 std::vector<std::vector<core::Value>> rows)
{
    auto c = std::make_unique<core::Cursor>(alias, core::Schema::parse(schema));
    c->load(std::move(rows));
    return c;
}

// The texts a page shows, in the order they were laid out.
inline QStringList page_texts(const platform::report::document &d, int page)
{
    QStringList out;
    for (const auto &op : d.pages.at(static_cast<size_t>(page)).ops)
        if (const auto *t = std::get_if<platform::report::text_op>(&op))
            out << t->text;
    return out;
}

// Where a text stands on a page (its rectangle), or an empty rectangle.
inline QRectF text_rect(const platform::report::document &d, int page, const QString &text)
{
    for (const auto &op : d.pages.at(static_cast<size_t>(page)).ops)
        if (const auto *t = std::get_if<platform::report::text_op>(&op))
            if (t->text == text)
                return t->rect;
    return {};
}

// Runs a tool and gives its standard output; fails the test when it does not run.
inline QString run_tool(const QString &program, const QStringList &args, int *exit_code = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        qWarning() << program << "did not finish";
        return {};
    }
    if (exit_code)
        *exit_code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdf_pages(const QString &pdf)
{
    const QString info = run_tool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : info.split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of one page (1-based) of a PDF file.
inline QString pdf_text(const QString &pdf, int page)
{
    return run_tool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                     QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Code 39 Full ASCII as a plain Code 39 reader returns it ("ABC%O1") turned
// back into the text it stands for ("ABC_1"); the reader here has no Full
// ASCII decoding of its own.
inline QString code39_full_ascii(const QString &raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (i + 1 < raw.size() && QStringLiteral("$%/+").contains(c)) {
            const ushort n = raw.at(i + 1).unicode();
            if (n >= 'A' && n <= 'Z') {
                const int k = n - 'A';
                ushort v = 0;
                if (c == u'$')
                    v = static_cast<ushort>(1 + k);
                else if (c == u'+')
                    v = static_cast<ushort>('a' + k);
                else if (c == u'/')
                    v = n == 'Z' ? ':' : static_cast<ushort>('!' + k);
                else
                    v = k < 5 ? static_cast<ushort>(0x1b + k)
                      : k < 10 ? static_cast<ushort>(';' + k - 5)
                      : k < 15 ? static_cast<ushort>('[' + k - 10)
                      : k < 19 ? static_cast<ushort>('{' + k - 15)
                      : k == 20 ? 0 : k == 21 ? '@' : k == 22 ? '`' : 0x7f;
                out += QChar(v);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The barcodes on one page (1-based) of a PDF file, rasterised at 300 dpi, in
// the reader's order; Code 39 symbols in their Full ASCII meaning.
inline QStringList pdf_barcodes(const QString &pdf, int page, const QString &work_dir)
{
    const QString prefix = QDir(work_dir).filePath(QStringLiteral("page%1").arg(page));
    run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                          QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-singlefile"),
                                          QStringLiteral("-png"), pdf, prefix});
    const QString out = run_tool(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-q"),
                                                             prefix + QStringLiteral(".png")});
    QStringList codes;
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("CODE-39:")))
            codes << code39_full_ascii(line.mid(8).trimmed());
        else if (line.contains(u':'))
            codes << line.mid(line.indexOf(u':') + 1).trimmed();
    }
    return codes;
}

} // namespace test
