/*
 * Two Qt controls for entering a pickup: a combo box of quarter hours and a date editor that
 * writes through to a data cursor. The combo box takes its hours from the settings cursor or from
 * two given numbers, and both ways end in fill(). The date editor looks its cursor up in the
 * session at every change and keeps only a reference to the session, which has to outlive it.
 */
#include "ui/controls/pickup_controls.h"

#include "core/value.h"

#include <QKeyEvent>

namespace ui {

cbmultipickuphours::cbmultipickuphours(core::DataSession &session, QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    core::Cursor *ini = session.find(QStringLiteral("ini"));
    if (!ini || ini->eof())
        return;
    // A missing field, a NULL and a value that does not convert all end as nullopt, so a bad
    // settings record leaves the box empty instead of throwing out of the constructor.
    auto hour = [ini](const char *field) -> std::optional<int> {
        if (ini->schema().index_of(QString::fromLatin1(field)) < 0)
            return std::nullopt;
        const core::Value &v = ini->get(QString::fromLatin1(field));
        if (v.is_null())
            return std::nullopt;
        try {
            return static_cast<int>(v.to_int());
        } catch (const core::value_error &) {
            return std::nullopt;
        }
    };
    const auto from = hour("pickupfrom"), until = hour("pickupuntil");
    if (from && until)
        fill(*from, *until);
}

cbmultipickuphours::cbmultipickuphours(int pickupfrom, int pickupuntil, QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    fill(pickupfrom, pickupuntil);
}

void cbmultipickuphours::fill(int pickupfrom, int pickupuntil)
{
    clear();
    // Both ends are held within 0 to 23 and the end hour is included: 8 and 9 give eight items,
    // 08:00 to 09:45. A start past the end gives none.
    for (int h = std::max(0, pickupfrom); h <= std::min(23, pickupuntil); ++h)
        for (int m = 0; m < 60; m += 15)
            addItem(QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')));
}

pickupdateclass::pickupdateclass(core::DataSession &session, QWidget *parent) : QDateEdit(parent), session_(session)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    connect(this, &QDateEdit::dateChanged, this, &pickupdateclass::write_date);
}

void pickupdateclass::write_date(QDate d)
{
    core::Cursor *c = session_.find(QStringLiteral("tmppickups"));
    // Without a current row there is nothing to write into, so the picked date then stays in the
    // editor only.
    if (!c || c->eof() || c->recno() < 0 || !d.isValid())
        return;
    c->set(QStringLiteral("pickupdate"), core::Value(d));
}

void pickupdateclass::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // A picker shown without a parent is its own window, so it is not closed by its own Esc.
        if (QWidget *form = window(); form && form != this)
            form->close();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace ui
