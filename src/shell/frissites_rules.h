#pragma once

#include "platform/update_manifest.h"
#include "shell/update_setup.h"

#include <QString>
#include <functional>
#include <vector>

namespace shell {

// The update form's work behind its start button: the signed manifest, which
// files the workstation needs, their checked downloads, unpacking, acceptance by
// version or size and the swap, with a line in the progress list for each step.
class frissites_rules {
public:
    enum class mark { running, done, failed, retrying, error };
    struct line {
        QString text;
        mark state;
    };
    enum class outcome {
        no_key,          // the build has no update key: nothing was requested
        not_downloaded,  // no signed manifest: nothing was changed
        finished,        // the count was shown
        restarting,      // the running program's file was replaced: the program ends and starts again
    };

    frissites_rules(update_setup setup, update_fetch fetch);

    // A line was added (its index is the new size less one) or its mark changed.
    std::function<void(int index)> line_changed;
    // The transfer bar and its labels are shown while a download runs.
    std::function<void(bool shown)> transfer_shown;
    // Opens a file through the desktop with its default action (`indit`).
    std::function<void(const QString &path)> open_file;
    // Ends the program through the shutdown, which starts the new file with the same command line.
    std::function<void(const QString &program_file, const QStringList &arguments)> restart;

    // The start button: every step of the update, its messages included.
    outcome start();

    // Decides `kell` of a row (the row's file is `path`).
    static bool needed(const platform::update_manifest_row &row, const QString &path, const QString &program_folder);

    const std::vector<line> &lines() const { return lines_; }
    const std::vector<platform::update_manifest_row> &rows() const { return rows_; }
    int swapped() const { return swapped_; }
    const update_setup &setup() const { return setup_; }
    // The full installer, opened in the browser.
    QString installer_url() const;

private:
    int add_line(const QString &text, mark m);
    void set_mark(int index, mark m);
    // One download with its line; a body that fails `check` is asked for once
    // more past every cache, and removed when it fails again.
    bool checked_download(const QString &shown, const std::function<platform::download_result(bool bypass)> &fetch,
                          const std::function<QString()> &check, const std::function<void()> &discard);
    bool fetch_manifest();
    void decide();
    void install(platform::update_manifest_row &row, const QString &path, bool &program_replaced);
    void unpack(const platform::update_manifest_row &row, const QString &path);
    bool swap(const QString &path, bool main_program);

    update_setup setup_;
    update_fetch fetch_;
    std::vector<line> lines_;
    std::vector<platform::update_manifest_row> rows_;
    std::vector<std::optional<QString>> paths_;
    int swapped_ = 0;
};

} // namespace shell
