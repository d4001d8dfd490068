#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QString>

namespace services {
class catables;
}

namespace reporting {

// The page "Beállítások": the claim codes of cclaim_code (opened with the
// window), in key order. Typing changes the current row in the cursor; a
// changed row is written when the list moves off it, or by save().
class reklamacio_kodok_rules {
public:
    explicit reklamacio_kodok_rules(services::catables &ca);

    core::Cursor *codes() const;

    // "Kód:" and "Leírás:" of the current row; false, after a message, when the
    // text does not fit (2 and 50 characters).
    bool set_code(const QString &text);
    bool set_description(const QString &text);

    // "Új" with the answer of its input box: the first two characters of the
    // trimmed answer as a new code, written at once; the codes are read again
    // and the new one is current. False for a blank answer or a failed insert.
    bool add(const QString &answer);
    // "Mentés": every changed row; the facade tells a failure and reverts.
    bool save();
    // "Törlés": after the question, the current code on the server at once; a
    // code that claims still use stays, and a message says why.
    bool remove();

private:
    bool set_text(const char *column, const QString &text);
    void reread();

    services::catables &ca_;
};

} // namespace reporting
