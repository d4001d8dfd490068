#pragma once

#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/command_registry.h"
#include "ui/unhandled_error.h"
#include "ui/toolbar.h"

#include <QTemporaryDir>
#include <memory>

namespace test {

// A facade over a fresh database with the whole schema (the shell's tables and
// the seeded menu among it), a settings record in a folder of its own, the
// scripted boxes, and a fresh command registry.
struct shell_facade {
    test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    scripted_messages boxes;

    shell_facade()
    {
        server::register_procedures();
        server::init_db(db.conn());
        ca = std::make_unique<services::catables>(db.conn(), session, ini);
        ui::commands() = ui::command_registry();
        services::globals().clear_login();
        services::globals().home = home.path();
    }
    ~shell_facade()
    {
        ui::dispose_toolbar();
        ui::commands() = ui::command_registry();
        ui::install_unhandled_receiver(nullptr);
        services::globals().clear_login();
    }

    QStringList box_texts() const
    {
        QStringList out;
        for (const auto &b : boxes.boxes)
            out << b.text;
        return out;
    }
};

} // namespace test
