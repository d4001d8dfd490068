/*
 * Helpers for shell tests: they make a working folder on disk, read its settings record back and
 * operate dialogs that block their caller. make_home writes the schema and an empty record before
 * it stores the connection text through settings_record, and record_field opens the same folder in
 * a new session, so it sees what is really in the files.
 */
#pragma once

#include "services/settings_record.h"
#include "shell/first_start.h"
#include "support/test_database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace test {

// A file that cannot be opened reads like an empty one.
inline QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a failed QVERIFY leaves by a plain return; it leaves only this helper, and
// the caller goes on.
inline void write_all(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The shipped schema with only its first `fields` fields.
inline core::Schema settings_schema(int fields)
{
    // fields must not exceed the number of shipped columns, since the copy runs to begin() +
    // fields.
    const core::Schema full = shell::shipped_settings_schema();
    std::vector<core::column> cols(full.columns().begin(), full.columns().begin() + fields);
    return core::Schema(std::move(cols));
}

// A working folder with pakro.xsd of `fields` fields and pakro.xml naming the database.
inline void make_home(const QString &home, const QString &sqlcs, int fields = shell::settings_field_count)
{
    QDir().mkpath(QDir(home).filePath(QStringLiteral("adatok")));
    write_all(QDir(home).filePath(QStringLiteral("pakro.xsd")), services::settings_schema_text(settings_schema(fields)));
    write_all(QDir(home).filePath(QStringLiteral("pakro.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini/></VFPData>");
    core::DataSession s;
    services::settings_record ini(s, home);
    ini.open();
    ini.cursor()->set(QStringLiteral("sqlcs"), core::Value(sqlcs));
    ini.close();
}

// An unknown field gives an empty Value. field_count, when passed, receives the number of fields
// in the record.
inline core::Value record_field(const QString &home, const QString &field, int *field_count = nullptr)
{
    core::DataSession s;
    services::settings_record ini(s, home);
    ini.open();
    if (field_count)
        *field_count = ini.field_count();
    const int i = ini.cursor()->schema().index_of(field);
    return i < 0 ? core::Value() : ini.cursor()->get(i);
}

// Acts on every modal window that comes up while it lives (the dialogs that the
// code under test opens with exec()).
class modal_driver {
public:
    explicit modal_driver(std::function<void(QWidget *)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            // Each window is handled once. The QPointer turns null when its window is destroyed,
            // so a later dialog at the same address counts as new.
            if (!w || w == last_)
                return;
            // Noted before act_ runs, because act_ may start an event loop in which this timer
            // fires again.
            last_ = w;
            act_(w);
        });
        timer_.start(20);
    }

private:
    std::function<void(QWidget *)> act_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

} // namespace test
