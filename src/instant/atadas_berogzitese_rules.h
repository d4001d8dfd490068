#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

namespace core {
class Cursor;
}
namespace services {
class catables;
}

namespace instant {

// The rules of the hand-over form: its fields are the current row of
// cq47_pickup_detail, edited in place; the total follows the user's changes
// of the unit fee and the quantity.
class atadas_berogzitese_rules {
public:
    explicit atadas_berogzitese_rules(services::catables &ca) : ca_(ca) {}

    // The stop cursor is open and on a row.
    bool may_open() const;
    core::Cursor *row() const;
    core::Value get(const char *column) const;

    void set_receiver(const QString &text);
    void set_receiver_title(const QString &text);
    // An invalid time stores NULL.
    void set_receiver_date(const QDateTime &t);
    void set_extra_cost(int v);
    void set_extra_cost_amount(int v);
    // "Mai dátum": today at 12:00:00, the value set.
    QDateTime mai_datum();
    // "Mentés": the row by its key; on failure the row is reverted and
    // "Az adatok nem menthetők (3)!" shown. True when the form is to close.
    bool mentes();
    // Esc and the close box: the row's edits go, so no later write stores them.
    void revert();

private:
    void set(const char *column, const core::Value &v);
    void recompute();
    services::catables &ca_;
};

} // namespace instant
