#include "ui/program_style.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace ui {

namespace {

// The text a format shows at its widest: each place of a digit or a letter
// becomes the widest digit; mask meta characters that show nothing go.
QString widest_sample(const QFontMetrics &fm, const QString &format)
{
    QChar widest = u'0';
    for (char16_t d = u'0'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest))
            widest = QChar(d);
    QString f = format;
    if (const qsizetype blank = f.indexOf(u';'); blank >= 0)
        f.truncate(blank);
    QString out;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == u'\\' && i + 1 < f.size()) {
            out += f.at(++i);
        } else if (c == u'>' || c == u'<' || c == u'!' || c == u'\'') {
            continue;
        } else if (c.isLetterOrNumber()) {
            out += widest;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

program_style::program_style(QStyle *base) : QProxyStyle(base) {}

void program_style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const bool focused = button && (option->state & State_HasFocus) && (option->state & State_Enabled);
    if (focused && element == CE_PushButton) {
        // Styles draw the focus only after a keyboard focus change; a screen that
        // moves the focus to its save button itself must show it all the same.
        QStyleOptionButton keyboard = *button;
        keyboard.state |= State_KeyboardFocusChange;
        QProxyStyle::drawControl(element, &keyboard, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // The frame goes with the button's bevel, which a style sheet's button draws too.
    if (!focused || element != CE_PushButtonBevel)
        return;
    const int pen = std::max(2, option->fontMetrics.height() / 8);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), pen));
    painter->setBrush(Qt::NoBrush);
    const int inset = pen / 2 + 1;
    const int far = inset + (pen % 2 ? 0 : 1);
    painter->drawRect(QRect(option->rect).adjusted(inset, inset, -far, -far));
    painter->restore();
}

void program_style::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A grid's cell editor keeps the cell's width; the column is the grid's business.
    if (QWidget *parent = widget->parentWidget(); parent && qobject_cast<QAbstractItemView *>(parent->parentWidget()))
        return;
    if (auto *edit = qobject_cast<QDateTimeEdit *>(widget))
        fit_date_box(edit, edit->displayFormat());
    else if (auto *line = qobject_cast<QLineEdit *>(widget); line && !line->inputMask().isEmpty() &&
                                                               !qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
        fit_date_box(line, line->inputMask());
}

void install_program_style()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || qobject_cast<program_style *>(QApplication::style()))
        return;
    QApplication::setStyle(new program_style(QStyleFactory::create(QApplication::style()->name())));
}

int date_box_min_width(const QWidget *box, const QString &format)
{
    const QFontMetrics fm = box->fontMetrics();
    const int text = fm.horizontalAdvance(widest_sample(fm, format)) + fm.horizontalAdvance(u' ');
    QStyle *style = box->style();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(box)) {
        QStyleOptionSpinBox o;
        o.initFrom(spin);
        o.buttonSymbols = spin->buttonSymbols();
        o.frame = spin->hasFrame();
        int w = style->sizeFromContents(QStyle::CT_SpinBox, &o, QSize(text, fm.height()), box).width();
        if (const auto *dt = qobject_cast<const QDateTimeEdit *>(box); dt && dt->calendarPopup())
            w += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &o, box);
        return w;
    }
    QStyleOptionFrame o;
    o.initFrom(box);
    o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, box);
    // QLineEdit's own margins beside the text (two pixels each side).
    return style->sizeFromContents(QStyle::CT_LineEdit, &o, QSize(text + 4, fm.height()), box).width();
}

void fit_date_box(QWidget *box, const QString &format)
{
    if (format.isEmpty())
        return;
    const int w = date_box_min_width(box, format);
    if (box->minimumWidth() < w)
        box->setMinimumWidth(w);
}

} // namespace ui

// Every program that shows widgets gets the look as its application starts.
static void install_program_style_at_start()
{
    ui::install_program_style();
}
Q_COREAPP_STARTUP_FUNCTION(install_program_style_at_start)
