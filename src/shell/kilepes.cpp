#include "shell/kilepes.h"

#include "platform/file_replacement.h"

#include <QDebug>
#include <QDir>
#include <exception>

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

} // namespace

QByteArray shutdown_trace_text(const QStringList &live_objects, const QString &active_form)
{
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
    done_ = true;
    if (steps_.logout)
        ignoring_errors("logout", steps_.logout);
    ignoring_errors("trace", [&] {
        const QStringList names = steps_.live_objects ? steps_.live_objects() : QStringList();
        const QString active = steps_.active_form ? steps_.active_form() : QString();
        QString error;
        if (!platform::write_whole_file(trace_path(), shutdown_trace_text(names, active), &error))
            qWarning().noquote() << "kilepes:" << error;
    });
    if (steps_.release)
        ignoring_errors("release", steps_.release);
    if (steps_.end_process)
        ignoring_errors("end", steps_.end_process);
}

} // namespace shell
