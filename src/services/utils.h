#pragma once

#include "core/cursor.h"
#include "core/data_session.h"
#include "core/value.h"
#include "db/connection.h"
#include "services/working_days.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace services {

// What titkosit and visszafejt give: the text when ok, otherwise the reason.
struct crypt_result {
    bool ok = false;
    QString text;
    QString error;
};

// The printer that later report output goes to.
struct printer_choice {
    QString printer;          // a printer of the system; empty with pdf_writer
    bool pdf_writer = false;  // the program's own PDF output
};

// The helper object: display conversions of values, text clean-ups, file names,
// the per-user settings store, the PDF-printer choice, the encryption pair, the
// working days, numbers in words, version comparison and the settings loader.
// The quoting forms are for display and for texts given to outside programs;
// SQL never takes a value from them.
class cutils {
public:
    cutils();

    // The program's display text of a value: texts as they are, flags "I"/"H",
    // numbers with two decimals and the decimal comma unless those are "00"
    // (then whole), dates yyyy.mm.dd, date-times yyyy.mm.dd hh:mm. NULL stays
    // NULL unless nulltostring; pp wraps a text in apostrophes (nothing escaped).
    static core::Value ToString(const core::Value &p, bool pp = false, bool nulltostring = false, bool trimmel = false);
    // ToString with a decimal point: "12.50", "3".
    static core::Value ToSSNumber(const core::Value &p);
    // yyyy-mm-dd, or yyyy-mm-dd hh:mm for a date-time; in apostrophes when quoted.
    static core::Value ToSSDate(const core::Value &p, bool quote = false);
    // Apostrophes become backquotes, characters 1 to 31 are removed.
    static core::Value SafeString(const core::Value &p);
    // Text read as yyyy.mm.dd (not a date: the empty date); a date-time's date.
    static core::Value ToDate(const core::Value &p);
    // Text read as a date-time; a date at 00:00.
    static core::Value ToDateTime(const core::Value &p);
    // Text: the whole part of the number it begins with (0 when none); other
    // values unchanged.
    static core::Value ToInt(const core::Value &p);
    static core::Value ReplaceSpaces(const core::Value &p);
    static QString RemoveDupSpaces(const QString &text);
    static QString ToASCII(const QString &text);
    // n written in base 2 to 36 (digits 0-9, A-Z); empty for a base out of range.
    static QString dectobasx(std::uint64_t n, int base);

    static bool ValidFileName(const QString &tcfilename);
    static QString ConvertFileNameToValid(const QString &accna);
    static QString GetFullPath(const QString &tcname);
    // Size of the first file (by name) that matches the name or pattern; -1 when none.
    static qint64 FileSize(const QString &sfile);

    // The per-user settings store, by the registry's key paths
    // ("HKEY_CURRENT_USER\Software\...\ProxyEnable"). A value that is not there
    // reads as NULL; "" when the store cannot be read.
    core::Value readregistrystring(const QString &pathkey) const;
    bool writeregistrystring(const QString &pathkey, const QString &strvalue);
    // The store's file (tests, and installations that keep it elsewhere); empty
    // gives back the user's own store.
    void set_registry_file(const QString &path) { registry_file_ = path; }
    QString registry_file() const;

    // Makes a PDF output the current printer: the first printer of the system
    // whose name holds "PDF", else the program's own PDF writer. Always true.
    bool SetCutePDFPrinter();
    // The ui layer gives the system's printer names.
    void set_printer_source(std::function<QStringList()> source) { printer_source_ = std::move(source); }
    const printer_choice &current_printer() const { return current_printer_; }

    // Authenticated encryption (libsodium secretbox) under a key derived from the
    // pass phrase (Argon2id with a random salt). A wrong phrase or a damaged text
    // is a failure, never a text.
    crypt_result titkosit(const QString &text, const QString &pass_phrase) const;
    crypt_result visszafejt(const QString &encrypted, const QString &pass_phrase) const;

    // Working days; an invalid date stands for today.
    bool Munkanap(QDate wdate = {}) const;
    QDate ElozoMunkanap(QDate datum = {}) const;
    QDate KovetkezoMunkanap(QDate datum = {}) const;
    working_calendar &calendar() { return calendar_; }
    const working_calendar &calendar() const { return calendar_; }

    // The instant line's row colour of a transportation type.
    QString GetTransportationTypeColor(int transportation_type_id) const;

    // The whole part in Hungarian words; from 10^12 on the passing notice
    // "Túl nagy a kiírandó szám!" and the empty text.
    static QString Num2Word(const core::Value &pninputnumber);
    static QString MakeWord(int pnpartialnumber);

    // Versions of three numbers; other forms get the warning and false.
    static bool AzElsoVerzioszamKisebb(const QString &version1, const QString &version2);

    // Copies the business line's global settings row into the company identity
    // of globals() and its mail account (omail), and composes sinfo. Without a
    // row the identity and the mail server are emptied, so that no other line's
    // company shows.
    static void apply_global_settings(const core::Cursor *row);
    // Reads the row of the business line: the open cglobal_settings cursor as it
    // stands, else a fresh load of the row whose zub matches; the cursor is closed
    // afterwards either way. Throws db::error when the load fails.
    void LoadGlobalSettings(bool zub, db::Connection &conn, core::DataSession &session);

private:
    QString registry_file_;
    std::function<QStringList()> printer_source_;
    printer_choice current_printer_;
    working_calendar calendar_;
};

// The program's one helper object.
cutils &utils();

} // namespace services
