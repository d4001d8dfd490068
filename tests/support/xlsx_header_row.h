/*
 * Unpacks a workbook into a temporary folder and streams two of its parts to get the texts of row
 * 1. The shared string table is read first, because cells refer to it by position. The sheet is
 * then read up to the end of row 1, and the folder goes when the function returns.
 */
#pragma once

#include "platform/zip_extract.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace test {

// The first row of an .xlsx workbook's first sheet, shared strings resolved.
inline QStringList xlsx_header_row(const QString &xlsx)
{
    QTemporaryDir dir;
    // A workbook that cannot be unpacked gives an empty list, as does one without a row 1.
    if (!platform::extract_zip(xlsx, dir.path()).ok())
        return {};
    auto read = [&](const char *entry) {
        QFile f(dir.filePath(QString::fromLatin1(entry)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QStringList shared;
    for (QXmlStreamReader x(read("xl/sharedStrings.xml")); !x.atEnd();)
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"t")
            shared << x.readElementText();
    QStringList out;
    QXmlStreamReader x(read("xl/worksheets/sheet1.xml"));
    bool first_row = false, shared_cell = false;
    while (!x.atEnd()) {
        x.readNext();
        // The type attribute sits on the c element and the value in a later v, so shared_cell
        // carries it over: a shared cell holding 2 gives the third shared string.
        if (x.isStartElement() && x.name() == u"row")
            first_row = x.attributes().value(QStringLiteral("r")) == u"1";
        else if (x.isEndElement() && x.name() == u"row" && first_row)
            break;
        else if (first_row && x.isStartElement() && x.name() == u"c")
            shared_cell = x.attributes().value(QStringLiteral("t")) == u"s";
        else if (first_row && x.isStartElement() && x.name() == u"v")
            out << (shared_cell ? shared.value(x.readElementText().toInt()) : x.readElementText());
        else if (first_row && x.isStartElement() && x.name() == u"t")
            out << x.readElementText();
    }
    return out;
}

} // namespace test
