#pragma once

#include "core/cursor.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace instant {

// The rules of the instant line's customer chooser: the loads into cCustomer
// and ccustomer_contact, the status line, the deactivation and the result. No
// widget in it.
class ugyfel_v_q47_rules {
public:
    // The texts of the seven search boxes as they stand.
    struct boxes {
        QString kod;             // "Ügyfélkód", digits
        QString nev;             // "Név"
        QString varos;           // "Város"
        QString irsz;            // "Irsz.", digits
        QString utca;            // "Utca"
        QString kapcsolattarto;  // "Kapcsolattartó"
        QString telefon;         // "Telefonszám"
    };

    enum class search_result { found, none };

    explicit ugyfel_v_q47_rules(services::catables &ca);

    // What the loads of cCustomer take of the wide customer rows: the list's
    // columns and those the searches and rules read; the selected customer's
    // others come by key when they are read.
    static const std::vector<QString> &list_columns();

    // The opening list: at most 15 active customers of the line, the most
    // recently active first; its first row highlighted.
    void open();

    // cCustomer as the list shows it; nullptr when it is not open.
    core::Cursor *list() const;
    int count() const;
    // ccustomer_contact of the highlighted customer; nullptr when none is.
    core::Cursor *contacts() const;

    // Enter in a search box: the contact search when the contact box holds
    // anything but blanks, else the box search. The first row is highlighted
    // when rows are found; the list is empty otherwise.
    search_result search(const boxes &b);
    // Enter in the contact box: its text into kontaktnev, then the search.
    search_result search_from_contact_box(const boxes &b);

    // The highlight moved to this customer: the status line and its contacts.
    void highlighted(const core::Value &customer_id);
    const QString &status() const { return status_; }

    // The customer of a row of the list (0-based, in the list's order); null when none.
    core::Value customer_at(int position) const;

    // F3 on a row: asks, writes active false for its customer, searches again
    // from the boxes and highlights the same position, or the last row when the
    // list has become shorter. Returns that position; -1 when nothing was
    // written or the new list is empty.
    int deactivate(int position, const boxes &b);

    // "Megszűnteket is": later searches take deactivated customers too.
    void megszunteket_is() { osszes_ = true; }
    bool osszes() const { return osszes_; }

    // "Rendben" or a double click; a null customer (an empty list) chooses nothing.
    bool choose(const core::Value &customer_id);
    // "Rendben szerkesztéssel": the result is the customer whatever the editor
    // returns; both cursors are closed before the editor opens.
    bool choose_with_edit(const core::Value &customer_id);
    // The customer editor, with the customer and the instant-line flag.
    std::function<void(int customer_id, bool azonnali)> open_editor;

    int result() const { return vissza_; }

    // Closes both cursors; the chooser's end.
    void close();

private:
    search_result box_search(const boxes &b);
    search_result contact_search(const QString &text);
    search_result finish_load();

    services::catables &ca_;
    int vissza_ = -1;
    bool osszes_ = false;
    const bool azonnali_ = true;
    QString status_;
};

// The maintenance loop: choose, edit the chosen customer, until the chooser gives -1.
void maintenance_loop(const std::function<int()> &choose, const std::function<void(int customer_id)> &edit);

} // namespace instant
