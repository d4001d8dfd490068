/*
 * Writes a settings schema and a matching one-record XML file into a directory, under the names
 * settings_record defines. Call it from a test function: if a file cannot be opened, QVERIFY marks
 * the test failed and returns early.
 */
#pragma once

#include "core/cursor.h"
#include "services/settings_record.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <map>

namespace depot_test {

// The workstation's settings record with the scale's and the label printer's fields.
inline void write_station_settings(const QString &dir, const std::map<QString, QString> &fields)
{
    const core::Schema schema({{QStringLiteral("comport"), core::type::I},
                               {QStringLiteral("comsettings"), core::type::V(20)},
                               {QStringLiteral("comrthreshold"), core::type::I},
                               {QStringLiteral("comsthreshold"), core::type::I},
                               {QStringLiteral("merleg_tipus"), core::type::I},
                               {QStringLiteral("comdevice"), core::type::V(128)},
                               {QStringLiteral("label_port"), core::type::V(128)}});
    QFile xsd(QDir(dir).filePath(QString::fromLatin1(services::settings_record::xsd_name)));
    QVERIFY(xsd.open(QIODevice::WriteOnly));
    xsd.write(services::settings_schema_text(schema));
    QString attributes;
    // Escaping the value keeps a quote or "&" in it from breaking the attribute. {"comport", "3"}
    // becomes comport="3" with a blank in front. Names are written as given and are not checked
    // against the schema.
    for (const auto &[name, value] : fields)
        attributes += QStringLiteral(" %1=\"%2\"").arg(name, value.toHtmlEscaped());
    QFile xml(QDir(dir).filePath(QString::fromLatin1(services::settings_record::xml_name)));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini" + attributes + "/></VFPData>").toUtf8());
}

} // namespace depot_test
