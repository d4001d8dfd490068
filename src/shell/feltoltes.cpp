/*
 * Shows one FTP upload in a dialog, either modal or as a free window in the background. open makes
 * the checks, reads the account and creates the form; the constructor ties the widgets to rules_,
 * which does the upload and sends back the texts to show. The upload starts by a timed click on a
 * hidden button, not by the caller. When rules_ asks for closing, the form goes through reject to
 * done, which releases the toolbar.
 */
#include "shell/feltoltes.h"

#include "platform/installation_key.h"
#include "platform/messages.h"
#include "services/globals.h"
#include "ui/base_form.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

feltoltes::feltoltes(twin kind, const platform::ftp_settings &settings, const QString &source, const QString &target,
                     QWidget *parent)
    : QDialog(parent), kind_(kind), rules_(settings, source, target)
{
    setObjectName(kind == twin::modal ? QStringLiteral("feltoltes") : QStringLiteral("feltoltes_hatterben"));
    setWindowTitle(QString());
    if (kind == twin::modal) {
        setModal(true);
    } else {
        setModal(false);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        // Nobody keeps a pointer to the background form, so it must delete itself. The modal one
        // lives on the stack in open and must never get this attribute.
        setAttribute(Qt::WA_DeleteOnClose);
    }

    pgfFtp = new QTabWidget(this);
    pgfFtp->setObjectName(QStringLiteral("pgfFtp"));
    auto *page = new QWidget(pgfFtp);
    pgfFtp->addTab(page, QStringLiteral("FTP: ") + target);
    // The first text is read directly, because rules_ set it in its own constructor, before
    // state_changed was connected.
    lblAllapot = new QLabel(rules_.state(), page);
    lblAllapot->setObjectName(QStringLiteral("lblAllapot"));
    lblHaladas = new QLabel(page);
    lblHaladas->setObjectName(QStringLiteral("lblHaladas"));
    cmdMegszakitas = new QPushButton(QString::fromUtf8("Feltöltés megszakítása"), page);
    cmdMegszakitas->setObjectName(QStringLiteral("cmdMegszakitas"));
    cmdMegszakitas->setDefault(true);
    cmdInditas = new QPushButton(QString::fromUtf8("Feltöltés indítása"), page);
    cmdInditas->setObjectName(QStringLiteral("cmdInditas"));
    cmdInditas->setAutoDefault(false);
    // Never shown again in this class: the button only serves as the start switch that rules_
    // enables and disables.
    cmdInditas->hide();

    auto *state = new QHBoxLayout;
    state->addWidget(new QLabel(QString::fromUtf8("Állapot:"), page));
    state->addWidget(lblAllapot, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdInditas);
    buttons->addWidget(cmdMegszakitas);
    auto *inner = new QVBoxLayout(page);
    inner->addLayout(state);
    inner->addWidget(lblHaladas);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(pgfFtp);
    resize(520, sizeHint().height());

    connect(&rules_, &feltoltes_rules::state_changed, lblAllapot, &QLabel::setText);
    connect(&rules_, &feltoltes_rules::progress_changed, lblHaladas, &QLabel::setText);
    connect(&rules_, &feltoltes_rules::start_enabled, cmdInditas, &QPushButton::setEnabled);
    connect(&rules_, &feltoltes_rules::close_requested, this, &QDialog::reject);
    connect(cmdInditas, &QPushButton::clicked, &rules_, &feltoltes_rules::start);
    connect(cmdMegszakitas, &QPushButton::clicked, &rules_, &feltoltes_rules::cancel);
    // click works on a hidden button but does nothing on a disabled one. With the button as
    // context, the call is dropped if the form is destroyed within the 500 ms.
    QTimer::singleShot(start_after_ms, cmdInditas, &QPushButton::click);
}

feltoltes::~feltoltes() = default;

QString feltoltes::source_path(const QString &source)
{
    return QFileInfo(source).isAbsolute() ? source : QDir(services::globals().home).filePath(source);
}

void feltoltes::place(const QWidget *main_window)
{
    // Without a main window the form keeps the size from the constructor and the position the
    // window system gives it.
    if (!main_window)
        return;
    setGeometry(feltoltes_rules::placement(main_window->geometry(), size(), services::globals().alk_jog));
}

qint64 feltoltes::open(twin kind, const core::Value &source, const core::Value &target, QWidget *main_window)
{
    if (!ui::alap::access_allowed(4))
        return 0;
    if (source.type() != core::Value::kind::text || target.type() != core::Value::kind::text)
        return 0;
    const QString path = source_path(source.as_text());
    // isFile also turns away a folder of that name.
    if (!QFileInfo(path).isFile()) {
        platform::current_messages().box(platform::messages::icon::stop, QStringLiteral("Hiba"),
                                         QString::fromUtf8("A forrás fájl nem található!"));
        return 0;
    }
    platform::ftp_settings settings;
    try {
        QSettings installation;
        const QString home = services::globals().home;
        // The password is opened here, before a form exists, so a key problem ends in one message
        // and no upload window.
        settings = ftp_account::load(installation, home).settings(home, kind == twin::modal);
    } catch (const platform::secret_error &e) {
        platform::current_messages().box(platform::messages::icon::stop, QStringLiteral("Hiba"), e.message());
        return 0;
    }
    if (kind == twin::modal) {
        // exec returns only when the form has closed, so the count below is final. After a
        // cancelled or failed upload it still holds the last progress value, so a result above 0
        // does not prove a complete file.
        feltoltes form(kind, settings, path, target.as_text(), main_window);
        form.place(main_window);
        form.exec();
        return form.rules().bytes_sent();
    }
    // Owned by its parent, if any, and by its delete-on-close attribute. The 0 returned below says
    // nothing about the upload, which has not begun yet.
    auto *form = new feltoltes(kind, settings, path, target.as_text(), main_window);
    form->place(main_window);
    form->show();
    return 0;
}

void feltoltes::done(int r)
{
    // Released at closing, without waiting for the destructor, which for the background form runs
    // later from the event loop.
    toolbar_.release();
    QDialog::done(r);
    // Deferred, because done can be reached from a signal of rules_, a member of this form: cancel
    // is still running when its close request arrives here.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

} // namespace shell
