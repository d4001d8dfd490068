#pragma once

#include "db/connection.h"
#include "invoicing/szamlak_rules.h"

#include <QString>
#include <QStringList>

namespace invoicing {

// The remembered entries of a text box, kept in the local table `autocomplete`
// under the box's key; the most recently used first.
class remembered_entries {
public:
    remembered_entries(db::Connection &local, QString key);
    QStringList entries() const;
    // Puts the text first; an empty text is not kept.
    void remember(const QString &text);

private:
    void ensure_table() const;
    db::Connection &local_;
    QString key_;
};

// The second page of "Számlák": the incoming invoices of the business line with
// their settlements and their scanned documents.
class bejovo_szamlak_rules : public paid_invoice_list {
public:
    // `scanner_folder` is the business line's folder of scanned pages as the
    // register read it; empty means the working folder.
    bejovo_szamlak_rules(services::catables &ca, QString scanner_folder);

    // The incoming list's columns (the grid of the second page shows these).
    static const std::vector<QString> &list_columns();

    QString status_text() const;

    // The row's VAT and gross amount follow a changed net amount at the
    // standard rate; a changed VAT gives the gross amount. The cursor's current row.
    void calculate(const core::Value &net);
    void calculate2(const core::Value &vat);
    static core::Decimal standard_vat(const core::Decimal &net);

    // "Számla száma: " answered: a new invoice of that number with zero amounts,
    // division 1 and the user's business line; the list is then in creation
    // order and the first invoice of the number is current. False for an empty
    // answer or a failed insert (told).
    bool new_invoice(const QString &answer);
    // The current invoice alone goes; the next row, else the previous one,
    // becomes current. The question is the caller's.
    bool delete_invoice();
    // The first invoice whose number is the text exactly, letter case included;
    // "Ismeretlen számlaszám!" when none is.
    bool number_search(const QString &text);

    // Scanned documents of the current invoice.
    int document_count() const;
    QString document_status_text() const;

    // The partner folder of the current invoice: the scanner folder and the
    // partner name as one valid path component. Empty, with `error` set, when
    // the invoice has no usable partner name.
    QString partner_folder(QString *error = nullptr) const;
    // Makes the partner folder; false after "A cél mappa nem létezik ..." or the
    // partner-name message.
    bool prepare_partner_folder();
    // Files a scanned page (a file written by the scan dialog) under the next
    // free running number and registers it; "Minden rendben." when both are
    // done. Returns the path filed, empty when nothing was.
    QString file_page(const QString &scanned_file);
    // Registers an existing file as it is; "Rendben." on success.
    bool pair_document(const QString &path);

    // The name a page of running number k gets (without the folder).
    static QString page_file_name(const QString &invoice_number, int k);
    static constexpr int max_path_length = 250;

private:
    bool insert_scan_row(const QString &path);
    QString scanner_folder_;
};

} // namespace invoicing
