#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace core {
class Cursor;
class DataSession;
}

namespace customers {

// The postal-code assist of the customer editor and of the address entry: a
// typed postal code gives its town from the local cPostal_Code. It holds the
// working list irsztmp (a cursor of the session: varos, irsz), the filter
// irsz_szuro and the town list aHelyseg, and says after every event of the
// postal-code field what the form is to do. No widget in it, and no server
// request: the host opens cPostal_Code through the facade before open() and
// closes it itself.
//
// The form's side: it calls code_changed() on each keystroke or spin of the
// postal-code field (not when it sets the field itself), postal_list_opening()
// before the postal list unfolds, postal_entry_chosen() and town_list_left()
// for the two drop-downs; after each call it applies the returned step and
// shows the hint and the two lists as the visibility getters say. "Open a
// list" is: give it the focus and unfold its popup.
class postal_code_assist {
public:
    // The address entry leaves the focus where it is when a postal-list entry
    // is chosen; the customer editor moves it to the street.
    enum class host { customer_editor, address_entry };

    enum class drop_down { none, postal_list, town_list };

    // What the form does after an event; an unset member changes nothing.
    struct step {
        std::optional<QString> city;      // the city box takes this text
        std::optional<int> postal_code;   // the postal-code field takes this code (no change event)
        drop_down open = drop_down::none; // show this list, its first entry selected, and unfold it
        bool focus_street = false;
        bool operator==(const step &) const = default;
    };

    postal_code_assist(core::DataSession &session, host h);
    ~postal_code_assist();
    postal_code_assist(const postal_code_assist &) = delete;
    postal_code_assist &operator=(const postal_code_assist &) = delete;

    // The opening: irsz_szuro takes the code shown and buildirsz fills irsztmp.
    void open(int postal_code);
    // Releases the values and closes irsztmp; cPostal_Code is the host's to close.
    void close();

    // Refills irsztmp from cPostal_Code: every row ordered by town when
    // irsz_szuro is 0, else the rows of that one code.
    void buildirsz();

    // Every change of the code by the user, in its order of steps; nullopt
    // while the field is empty (the lists and the hint hide, nothing else).
    step code_changed(std::optional<int> code);
    // The postal list is about to unfold while the field holds `code`: on an
    // empty field or 0 it is refilled with every town by name. True when refilled.
    bool postal_list_opening(std::optional<int> code);
    // An entry of the postal list chosen: its town and code go into the fields.
    step postal_entry_chosen(int index);
    // The town drop-down lost the focus with this entry of aHelyseg chosen
    // (-1: none): it hides, the city box shows the town, the focus goes to the street.
    step town_list_left(int index);

    // Whether cPostal_Code holds the code (a save adds a missing one in the
    // customer editor only).
    bool known(int code) const;

    int irsz_szuro() const { return irsz_szuro_; }
    const QStringList &aHelyseg() const { return helysegek_; }
    // irsztmp; nullptr before open() and after close().
    core::Cursor *irsztmp() const;
    int postal_count() const;
    QString postal_town(int index) const;
    int postal_code_at(int index) const;

    bool hint_visible() const { return hint_visible_; }
    bool postal_list_visible() const { return postal_visible_; }
    bool town_list_visible() const { return town_visible_; }
    // The entry each list has selected; -1 when it is empty.
    int postal_selected() const { return postal_selected_; }
    int town_selected() const { return town_selected_; }

    // The city text of one row split into towns: trimmed pieces, a last piece
    // left empty by a trailing comma dropped.
    static QStringList split_towns(const QString &city);

private:
    core::Cursor *postal_codes() const;

    core::DataSession &session_;
    host host_;
    int irsz_szuro_ = 0;
    QStringList helysegek_;
    bool hint_visible_ = true;
    bool postal_visible_ = false;
    bool town_visible_ = false;
    int postal_selected_ = -1;
    int town_selected_ = -1;
};

} // namespace customers
