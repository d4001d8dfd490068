/*
 * Installs itself as the list output shell while it lives and puts null there when destroyed, so
 * two that overlap would displace each other.
 */
#pragma once

#include "ui/dialogs/list_output.h"

#include <QStringList>
#include <vector>

namespace test {

// Answers the export's file dialog and records what a list's output asked.
struct recording_shell : ui::list_output_shell {
    // Given to each export request until the test changes it.
    QString answer;
    int asked = 0;
    QStringList opened;
    QStringList browsed;
    std::vector<int> browsed_rows;

    recording_shell() { ui::install_list_output_shell(this); }
    ~recording_shell() override { ui::install_list_output_shell(nullptr); }

    QString choose_export_file(QWidget *) override
    {
        ++asked;
        return answer;
    }
    void open_file(const QString &path) override { opened << path; }
    void browse(core::Cursor &rows, const QString &title, QWidget *) override
    {
        browsed << title;
        // Counted during the call, since only a reference to the rows comes in.
        browsed_rows.push_back(rows.count());
    }
};

} // namespace test
