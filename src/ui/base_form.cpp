/*
 * Builds the frame that modal screens share: a container for a screen's own controls, an optional
 * picture at its top and a row with the closing button. A screen adds its widgets through
 * container_layout(); the button and Esc both go through reject() into done(), which releases the
 * toolbar. Beside it stand an event filter that lets Enter press a button and a scroll area that
 * asks for its body's size.
 */
#include "ui/base_form.h"

#include "platform/messages.h"
#include "services/globals.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

alap::alap(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowTitle(QStringLiteral("Alap"));
    const QIcon icon = picture(QStringLiteral("..\\graphics\\default.ico"));
    if (!icon.isNull())
        setWindowIcon(icon);

    auto *layout = new QVBoxLayout(this);
    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("container"));
    new QVBoxLayout(container_);
    layout->addWidget(container_, 1);

    const QString file = graphics_file(QStringLiteral("..\\graphics\\png\\bank-icon.png"));
    if (!file.isEmpty()) {
        picture_ = new QLabel(container_);
        picture_->setPixmap(QPixmap(file));
        picture_->setScaledContents(true);
        container_layout()->addWidget(picture_);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Bezárás"), this);
    close_->setObjectName(QStringLiteral("cmdBezaras"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an input box
    // would then press this one.
    close_->setAutoDefault(false);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

alap::~alap() = default;

QVBoxLayout *alap::container_layout() const
{
    // The cast holds because the constructor gives container_ a QVBoxLayout; another kind of
    // layout there would break it.
    return static_cast<QVBoxLayout *>(container_->layout());
}

bool alap::access_allowed(int lowest)
{
    if (services::globals().alk_jog >= lowest)
        return true;
    platform::current_messages().box(platform::messages::icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultságod!"));
    return false;
}

void alap::done(int r)
{
    // finished() is emitted in here, so slots connected directly to it run before the toolbar is
    // released.
    QDialog::done(r);
    toolbar_.release();
}

namespace {

class enter_presser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter and
        // Shift+Enter still pass by unhandled.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return false;
        auto *b = qobject_cast<QAbstractButton *>(o);
        if (!b || !b->isEnabled() || !b->isVisible())
            return false;
        b->click();
        // Consumed here, so the key does not travel on to the dialog and its default button.
        return true;
    }
};

} // namespace

void press_on_enter(QAbstractButton *button)
{
    button->installEventFilter(new enter_presser(button));
}

scroll_body::scroll_body(QLayout *body, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("scroll_body"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("scroll_body_widget"));
    // QScrollArea needs the layout in place before setWidget(); the inner widget then owns `body`.
    inner->setLayout(body);
    body->setContentsMargins(0, 0, 0, 0);
    setWidget(inner);
}

QSize scroll_body::sizeHint() const
{
    // The scroll area's own hint is a small fixed box; the body's whole size is
    // what the window should open with where the screen allows.
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

} // namespace ui
