#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "db/filter.h"

#include <QDate>
#include <QString>
#include <optional>

namespace services {
class catables;
}

namespace invoicing {

// An invoice list of the register with the payments of its current invoice:
// the issued invoices with their payments, or the incoming invoices with their
// settlements. The server keeps the paid state (paid_sum, paid_off,
// last_payment_date, payment_mode) from the payments; the list writes payment
// rows only and reads the paid state back.
class paid_invoice_list {
public:
    // The statements are constants of the two lists; every value is bound.
    struct tables {
        const char *invoices;         // facade short name of the invoice cursor
        const char *payments;         // and of the payment cursor
        const char *invoice_key;      // the invoice's key column
        db::clause_text payments_of;  // the payments of one invoice, bound: its key
        const char *payment_insert;   // bound: invoice key, payment date, amount
        const char *paid_state;       // the four paid columns of one invoice, bound: its key
        const char *delete_failed;    // the text when a payment cannot be deleted
        // What the list loads for every row: its grid's columns and those its
        // rules read for each row (the key, the name search's and order's name).
        // The current invoice's other columns come by key. Empty: every column.
        std::vector<QString> list_columns = {};
    };

    paid_invoice_list(services::catables &ca, const tables &t);
    virtual ~paid_invoice_list();
    paid_invoice_list(const paid_invoice_list &) = delete;
    paid_invoice_list &operator=(const paid_invoice_list &) = delete;

    // nullptr while not open.
    core::Cursor *invoices() const;
    core::Cursor *payments() const;
    int invoice_count() const;

    // Loads the invoices of the user's business line created in the period
    // (from 00:00:00 to 23:59:59) or without a creation date; with `due_today`
    // only those whose payment deadline is today. The list is in name order.
    void load(const QDate &from, const QDate &until, bool due_today);
    // The current invoice changed: its payments are loaded and saved.
    void current_changed();

    // "Összeg: " answered: a number other than 0 (decimal comma; text counts as
    // 0) becomes a payment of today's server date. True when a row was added.
    bool new_payment(const QString &answer);
    // Writes the edited payment rows by their key and changed columns, then reads
    // the invoice's paid state back. A row that another workstation changed
    // meanwhile is refused with "Az adatok nem menthetők!" and shows what is stored.
    void save_payment();
    // Deletes the current payment at once, then saves.
    void delete_payment();

    // The name search: changed text starts from the top of the list's order,
    // the same text again continues after the last find. True when an invoice
    // became current; "Nincs találat!" when changed text finds none.
    bool name_search(const QString &text);

    // Closes the payments and the invoices.
    void close();

    // The number typed reads as this amount; nullopt for 0 or not a number.
    static std::optional<core::Decimal> payment_amount(const QString &answer);

protected:
    services::catables &ca_;
    void read_paid_state();
    int current_invoice_key() const;

private:
    void open_payments();
    tables t_;
    QString last_name_text_;
    int last_name_recno_ = -1;
};

// The first page of "Számlák": the issued invoices of the business line with
// their payments.
class szamlak_rules : public paid_invoice_list {
public:
    explicit szamlak_rules(services::catables &ca);

    // The issued list's columns (the grid of the first page shows these).
    static const std::vector<QString> &list_columns();

    // A depot user (level 1 and below) gets "Ehhez nincs jogosultsága!".
    static bool may_open();
    // The scanner folder of the business line, trimmed (read once at opening).
    static QString read_scanner_folder(services::catables &ca);

    QString status_text() const;
    // The invoice of this number becomes current; "Ismeretlen számlaszám!" and
    // the current invoice stays when the list holds none.
    bool number_search(int number);
};

} // namespace invoicing
