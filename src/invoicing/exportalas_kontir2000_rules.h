#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace services {
class catables;
}

namespace invoicing {

// "Kimenő számlák exportálása": the issued invoices of a period written into the
// caret-tagged import file of the accounting program (code page 1250, CR LF).
class exportalas_kontir2000_rules {
public:
    explicit exportalas_kontir2000_rules(services::catables &ca);
    ~exportalas_kontir2000_rules();
    exportalas_kontir2000_rules(const exportalas_kontir2000_rules &) = delete;
    exportalas_kontir2000_rules &operator=(const exportalas_kontir2000_rules &) = delete;

    // A depot user (level 1 and below) gets "Ehhez nincs jogosultsága!".
    static bool may_open();

    // Loads the invoices of the user's business line created in the period or
    // without a creation date; the status and the log tell the count.
    void load(const QDate &from, const QDate &until);
    // nullptr while not loaded.
    core::Cursor *invoices() const;
    // The preconditions, the file and the log. True when the file was written.
    bool export_to(const QString &path);
    // Closes the invoices through the facade.
    void close();

    // The test-mode flag of the picture; the export is the same in both modes.
    bool teszt = false;
    const QString &log() const { return log_; }
    const QString &status() const { return status_; }
    // Called whenever the status text changes (the form mirrors it).
    std::function<void(const QString &)> status_changed;

    // Runs dbo.set_exported_flag for a shipment; a failure is shown in a plain box.
    bool set_exported(const core::Value &pickup_id);

    // The seven header lines written at this moment.
    static QStringList header_lines(const QDateTime &at);
    // The block of the current invoice of the cursor (18 lines, 17 without s55).
    static QStringList invoice_block(const core::Cursor &c);
    // 850 -> "850,00", -100 -> "-100,00".
    static QString amount(const core::Decimal &d);

private:
    void set_status(const QString &text);
    services::catables &ca_;
    QString log_;
    QString status_;
};

} // namespace invoicing
