#pragma once

#include "core/data_session.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/settings_record.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"

#include <QStringList>
#include <QTemporaryDir>

namespace test {

// A fresh database with the given tables and the facade over it, as one
// workstation of the instant line sees it.
struct instant_fixture {
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    int ended = 0;  // loads that would have ended the program

    explicit instant_fixture(const std::vector<const adapters::table_def *> &tables)
    {
        server::create_tables(db.conn(), tables);
        ca.end_program = [this] { ++ended; };
        ui::list_grid::set_store_file(home.filePath(QStringLiteral("grids.ini")));
    }

    core::Value scalar(const QString &sql, const std::vector<core::Value> &params = {})
    {
        return db.conn().query(sql, params).scalar();
    }
};

// A column of a cursor's shown rows, in its order, as trimmed texts.
inline QStringList column_of(const core::Cursor *c, const char *column)
{
    QStringList out;
    if (!c)
        return out;
    const int i = c->column_index(QString::fromLatin1(column));
    for (int recno : c->visible_rows())
        out << c->value(recno, i).to_text().trimmed();
    return out;
}

} // namespace test
