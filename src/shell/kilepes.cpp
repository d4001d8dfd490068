/*
 * Runs the program's closing steps in a fixed order. The steps come in as callbacks; a missing one
 * is skipped, and each one present goes through ignoring_errors, so an exception is logged and the
 * next step still runs. A restart request waits in a slot shared by the whole process until run
 * takes it, after the release.
 */
#include "shell/kilepes.h"

#include "platform/file_replacement.h"

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <exception>
#include <optional>
#include <utility>

namespace shell {
namespace {

template <typename F>
void ignoring_errors(const char *step, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qWarning().noquote() << "kilepes:" << step << e.what();
    } catch (...) {
        qWarning().noquote() << "kilepes:" << step;
    }
}

std::optional<restart_request> &pending_restart()
{
    static std::optional<restart_request> r;
    return r;
}

} // namespace

void request_restart(restart_request r)
{
    pending_restart() = std::move(r);
}

QByteArray shutdown_trace_text(const QStringList &live_objects, const QString &active_form)
{
    // Names "main" and "" with active form "main" give three lines: the heading, "  main" and
    // "Active form was: main".
    QByteArray out = "Objects:\r\n";
    for (const QString &name : live_objects)
        if (!name.isEmpty())
            out += "  " + name.toUtf8() + "\r\n";
    if (!active_form.isEmpty())
        out += "Active form was: " + active_form.toUtf8() + "\r\n";
    return out;
}

kilepes::kilepes(QString home, steps s) : home_(std::move(home)), steps_(std::move(s)) {}

QString kilepes::trace_path() const
{
    return QDir(home_).filePath(QStringLiteral("pakro.shutdown"));
}

void kilepes::run()
{
    if (done_)
        return;
    // Set before the first step, so a step that calls run again returns at once; done() therefore
    // means begun, not completed.
    done_ = true;
    if (steps_.logout)
        ignoring_errors("logout", steps_.logout);
    ignoring_errors("trace", [&] {
        // The names are collected before the release, while the objects still exist.
        const QStringList names = steps_.live_objects ? steps_.live_objects() : QStringList();
        const QString active = steps_.active_form ? steps_.active_form() : QString();
        QString error;
        if (!platform::write_whole_file(trace_path(), shutdown_trace_text(names, active), &error))
            qWarning().noquote() << "kilepes:" << error;
    });
    if (steps_.release)
        ignoring_errors("release", steps_.release);
    // The exchange empties the slot as it reads it, so one request starts one program.
    if (auto restart = std::exchange(pending_restart(), std::nullopt))
        ignoring_errors("restart", [&] {
            if (!QProcess::startDetached(restart->program, restart->arguments, restart->working_folder))
                qWarning().noquote() << "kilepes: a program nem indítható újra:" << restart->program;
        });
    if (steps_.end_process)
        ignoring_errors("end", steps_.end_process);
}

} // namespace shell
