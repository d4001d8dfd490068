/*
 * Checks in a small window whether the update server publishes a newer version. showEvent places
 * the window and starts a timer, whose end runs check: the rules fetch the manifest and its
 * signature, then compare the published version with the running one. The check boxes follow these
 * steps. A newer version leads to a question and, on yes, to the update form; otherwise a text is
 * shown and a second timer closes the window. fetch must come before newer_published, which reads
 * the files that fetch left on disk.
 */
#include "shell/frissites_ellenorzese.h"

#include "platform/messages.h"
#include "services/utils.h"
#include "shell/frissites_form.h"
#include "shell/letoltes.h"
#include "shell/shell_steps.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

frissites_ellenorzese_rules::frissites_ellenorzese_rules(update_setup setup, update_fetch fetch)
    : setup_(std::move(setup)), fetch_(std::move(fetch))
{
}

bool frissites_ellenorzese_rules::fetch()
{
    // The old pair goes first, because the answer below is whether the manifest file exists. A
    // copy kept from an earlier check would otherwise pass for a fresh one.
    QFile::remove(setup_.manifest_local);
    QFile::remove(setup_.signature_local());
    QDir().mkpath(QFileInfo(setup_.manifest_local).absolutePath());
    try {
        if (!fetch_(setup_.manifest_url, setup_.manifest_local, false).ok)
            return QFileInfo::exists(setup_.manifest_local);
        // The result of the signature's transfer is not used here. The signature is judged when
        // newer_published reads the two files together.
        fetch_(setup_.signature_url(), setup_.signature_local(), false);
    } catch (const std::exception &) {
        // A failed download is no manifest; the check says nothing about it.
    }
    return QFileInfo::exists(setup_.manifest_local);
}

bool frissites_ellenorzese_rules::newer_published()
{
    const platform::update_manifest m = read_signed_manifest(setup_.manifest_local, setup_.signature_local(), setup_.public_key);
    // Both files are removed, so a refused manifest does not stay behind with its signature.
    if (!m.ok()) {
        QFile::remove(setup_.manifest_local);
        QFile::remove(setup_.signature_local());
        return false;
    }
    // The first row marked foprogram decides, and later ones are not looked at. With no such row
    // the version handed to the comparison is empty.
    QString published;
    for (const auto &row : m.rows)
        if (row.foprogram) {
            published = row.verzio.trimmed();
            break;
        }
    // The order of the arguments matters: the running version comes first, and the answer is true
    // when it is the lower one.
    return services::cutils::AzElsoVerzioszamKisebb(setup_.running_version, published);
}

frissites_ellenorzese::frissites_ellenorzese(update_setup setup, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rules_(std::move(setup), [this](const QString &url, const QString &target, bool) {
          // exec returns when the download window is finished, so fetch can go on with the result
          // as if it were a plain call. The third argument, the cache bypass, is not used by this
          // check.
          letoltes_dialog d(url, target, this);
          d.exec();
          return d.result();
      })
{
    setObjectName(QStringLiteral("frissites_ellenorzese"));
    setWindowTitle(QStringLiteral("Frissítés ellenőrzése..."));
    setModal(false);

    auto step = [this](const char *text) {
        auto *c = new QCheckBox(QString::fromUtf8(text), this);
        // Ticked by the check, never by the user.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        // The step under way turns bold: its room is kept from the start.
        QFont bold = c->font();
        bold.setBold(true);
        const QFont normal = c->font();
        c->setFont(bold);
        c->setMinimumWidth(c->sizeHint().width());
        c->setFont(normal);
        return c;
    };
    chkLetoltes = step("File letöltés");
    chkEllenorzes = step("Ellenőrzés");
    chkUjFrissites = step("Új frissítés érhető el");
    animacio = new QProgressBar(this);
    // A range from 0 to 0 makes Qt show a busy indicator without a percentage.
    animacio->setRange(0, 0);
    animacio->setTextVisible(false);
    lblNincs = new QLabel(QStringLiteral("Nincs elérhető frissítés."), this);
    lblNincs->setWordWrap(true);
    lblNincs->hide();
    cmdBezar = new QPushButton(QStringLiteral("Bezár"), this);
    connect(cmdBezar, &QPushButton::clicked, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkLetoltes);
    layout->addWidget(chkEllenorzes);
    layout->addWidget(chkUjFrissites);
    layout->addWidget(animacio);
    layout->addWidget(lblNincs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdBezar);
    layout->addLayout(buttons);

    open_update_form = [this] {
        // The form's parent is this dialog's own parent, since check has hidden this dialog by the
        // time the form opens.
        frissites_form form(rules_.setup(), parentWidget());
        form.exec();
    };

    // Both timers fire once. This one is started by the first showEvent, the closing one by
    // nothing_to_offer.
    start_timer_ = new QTimer(this);
    start_timer_->setSingleShot(true);
    start_timer_->setInterval(1000);
    connect(start_timer_, &QTimer::timeout, this, &frissites_ellenorzese::check);
    close_timer_ = new QTimer(this);
    close_timer_->setSingleShot(true);
    close_timer_->setInterval(2000);
    connect(close_timer_, &QTimer::timeout, this, &QDialog::close);
}

void frissites_ellenorzese::set_delays(int start_ms, int close_ms)
{
    start_timer_->setInterval(start_ms);
    close_timer_->setInterval(close_ms);
}

void frissites_ellenorzese::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A show event comes again whenever the window is shown after being hidden. Placing it and
    // starting the check belong to the first one.
    if (placed_)
        return;
    placed_ = true;
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = main->geometry();
        // QRect::right is left + width - 1, hence the + 1. With a main window at x = 100 and 800
        // wide, right is 899; a dialog 300 wide goes to x = 600 and covers 600 to 899.
        move(area.right() - frameGeometry().width() + 1, area.bottom() - frameGeometry().height() + 1);
    }
    discard_typed_keys();
    start_timer_->start();
}

void frissites_ellenorzese::nothing_to_offer(const QString &text)
{
    animacio->hide();
    lblNincs->setText(text);
    lblNincs->show();
    // Called after the label is shown, because a layout leaves hidden widgets out of its size.
    fit_contents();
    close_timer_->start();
}

void frissites_ellenorzese::fit_contents()
{
    // A text shown after the window took its size: the window grows to show it
    // whole and keeps its lower right corner.
    if (!layout())
        return;
    // Recalculates the layout now, so that sizeHint already counts the label just shown.
    layout()->activate();
    QSize want = size().expandedTo(sizeHint());
    // The height of a word-wrapped label depends on its width, so the height is asked for at the
    // width the window will really have.
    if (layout()->hasHeightForWidth())
        want.setHeight(std::max(want.height(), layout()->totalHeightForWidth(want.width())));
    if (want == size())
        return;
    // Read before resize, which keeps the upper left corner and so shifts this one.
    const QPoint corner = geometry().bottomRight();
    resize(want);
    if (placed_)
        move(corner.x() - width() + 1, corner.y() - height() + 1);
}

void frissites_ellenorzese::check()
{
    start_timer_->stop();
    auto bold = [](QCheckBox *c, bool on) {
        QFont f = c->font();
        f.setBold(on);
        c->setFont(f);
    };
    // Without a public key no manifest could be verified, so nothing is requested from the server.
    if (!rules_.has_key()) {
        nothing_to_offer(no_update_key_text());
        return;
    }
    bold(chkLetoltes, true);
    const bool fetched = rules_.fetch();
    bold(chkLetoltes, false);
    // A failed download closes the window without a text, unlike a check that finds nothing newer.
    if (!fetched) {
        close();
        return;
    }
    chkLetoltes->setChecked(true);
    bold(chkEllenorzes, true);
    const bool newer = rules_.newer_published();
    bold(chkEllenorzes, false);
    // The tick means that the step has run. It is also set when the manifest was refused or
    // publishes nothing newer.
    chkEllenorzes->setChecked(true);
    if (!newer) {
        nothing_to_offer(QStringLiteral("Nincs elérhető frissítés."));
        return;
    }
    chkUjFrissites->setChecked(true);
    animacio->hide();
    if (platform::current_messages().box(platform::messages::icon::question, QString(),
                                         QStringLiteral("Elérhető a program egy frissebb változata. Le akarod tölteni?"),
                                         platform::messages::buttons::yes_no) == platform::messages::answer::yes) {
        // Hidden first, so that this window does not stand beside the update form. The form is
        // modal, so close below is reached after it has ended.
        hide();
        open_update_form();
    }
    close();
}

} // namespace shell
