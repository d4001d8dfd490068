/*
 * Implements the controls that need more than their Qt base class: a scaled picture, a group of
 * numbered options, a two-page tab frame and a text box that keeps NULL apart from text. The
 * picture control derives its drawing area from the current sizes at each paint, and the text box
 * remembers what it last showed in order to tell an untouched NULL from an edit.
 */
#include "ui/controls/mycontrols.h"

#include "services/utils.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

void myimage::set_picture(const QPixmap &picture)
{
    picture_ = picture;
    update();
}

bool myimage::load(const QString &file)
{
    // Loads into a local first, so a file that can't be read leaves the present picture in place.
    QPixmap p;
    if (!p.load(file))
        return false;
    set_picture(p);
    return true;
}

QRect myimage::picture_rect() const
{
    if (picture_.isNull())
        return {};
    // Fits the picture inside the control and centres it: a 50x50 picture in a 200x100 control is
    // drawn 100x100 at x 50, y 0.
    const QSize s = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void myimage::paintEvent(QPaintEvent *)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(picture_rect(), picture_);
}

myoptiongroup::myoptiongroup(QWidget *parent) : QGroupBox(parent)
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 1; i <= 2; ++i) {
        auto *b = new QRadioButton(QStringLiteral("Option%1").arg(i), this);
        layout->addWidget(b);
        buttons_.push_back(b);
        // A change of choice toggles two buttons, one off and one on; passing on only the second
        // gives one value_changed per change. The loop variable is captured by value because it is
        // gone when the signal comes.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Q_EMIT value_changed(i);
        });
    }
    // Comes after the connections, but nobody outside can be connected to value_changed yet, so a
    // listener has to read the initial 1 with value().
    buttons_.front()->setChecked(true);
}

int myoptiongroup::value() const
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return static_cast<int>(i) + 1;
    return 0;
}

// A number outside the group gets nullptr from button() and leaves the choice as it is.
void myoptiongroup::set_value(int v)
{
    if (QRadioButton *b = button(v))
        b->setChecked(true);
}

QRadioButton *myoptiongroup::button(int number) const
{
    return number >= 1 && number <= static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(number - 1)] : nullptr;
}

mypageframe::mypageframe(QWidget *parent) : QTabWidget(parent)
{
    addTab(new QWidget(this), QStringLiteral("Page1"));
    addTab(new QWidget(this), QStringLiteral("Page2"));
}

void mytextbox::set_value(const core::Value &v)
{
    // Both fields are set before setText, so a slot that runs on the text change and calls value()
    // already sees the new state.
    null_shown_ = v.is_null();
    shown_ = services::cutils::ToString(v, false, true).as_text();
    setText(shown_);
}

core::Value mytextbox::value() const
{
    // Compares texts and not edits: typing something and then restoring the shown text gives NULL
    // again.
    if (null_shown_ && text() == shown_)
        return {};
    return core::Value(text());
}

// The enabled states are taken once, at the time of the call, so the menu has to be built anew for
// each opening. The caller deletes it; the box as parent is just the fallback owner.
QMenu *mytextbox::build_context_menu()
{
    auto *menu = new QMenu(this);
    auto add = [menu](const QString &text, const char *keys, QStyle::StandardPixmap icon, bool with_icon) {
        QAction *a = menu->addAction(text);
        if (keys) {
            a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
            // Without this, some platforms leave the keys out of context menus.
            a->setShortcutVisibleInContextMenu(true);
        }
        if (with_icon)
            a->setIcon(menu->style()->standardIcon(icon));
        return a;
    };
    QAction *undo = add(QStringLiteral("Visszavonás"), "Ctrl+Z", QStyle::SP_ArrowBack, false);
    undo->setEnabled(!isReadOnly() && isUndoAvailable());
    connect(undo, &QAction::triggered, this, &QLineEdit::undo);
    menu->addSeparator();
    const bool selected = hasSelectedText();
    QAction *cut_action = add(QStringLiteral("Kivágás"), "Ctrl+X", QStyle::SP_DialogDiscardButton, true);
    cut_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-cut"), cut_action->icon()));
    // A box with masked input offers neither cut nor copy, since either would put the hidden text
    // on the clipboard.
    cut_action->setEnabled(!isReadOnly() && selected && echoMode() == QLineEdit::Normal);
    connect(cut_action, &QAction::triggered, this, &QLineEdit::cut);
    QAction *copy_action = add(QStringLiteral("Másolás"), "Ctrl+C", QStyle::SP_FileDialogContentsView, true);
    copy_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"), copy_action->icon()));
    copy_action->setEnabled(selected && echoMode() == QLineEdit::Normal);
    connect(copy_action, &QAction::triggered, this, &QLineEdit::copy);
    QAction *paste_action = add(QStringLiteral("Beillesztés"), "Ctrl+V", QStyle::SP_DialogApplyButton, true);
    paste_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste"), paste_action->icon()));
    paste_action->setEnabled(!isReadOnly());
    connect(paste_action, &QAction::triggered, this, &QLineEdit::paste);
    QAction *clear_action = add(QStringLiteral("Törlés"), nullptr, QStyle::SP_TrashIcon, false);
    clear_action->setEnabled(!isReadOnly() && selected);
    // With a selection, del() removes just the selected text; the action is disabled without one,
    // when it would delete the character after the cursor.
    connect(clear_action, &QAction::triggered, this, [this] { del(); });
    menu->addSeparator();
    QAction *all = add(QStringLiteral("Minden kijelölése"), "Ctrl+A", QStyle::SP_ArrowForward, false);
    all->setEnabled(!text().isEmpty());
    connect(all, &QAction::triggered, this, &QLineEdit::selectAll);
    return menu;
}

void mytextbox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = build_context_menu();
    // exec returns after the menu has closed, so the chosen action has run by the time the menu is
    // deleted.
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace ui
