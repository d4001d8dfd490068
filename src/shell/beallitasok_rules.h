#pragma once

#include "services/catables.h"
#include "shell/egyeb_beallitasok_rules.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace shell {

// "Kivétel kódok": the exception codes, edited in place and written when the
// screen closes.
class kivetel_kodok_rules {
public:
    explicit kivetel_kodok_rules(services::catables &ca) : ca_(ca) {}

    core::Cursor *codes() const;
    // "Új kivétel kód" with the typed answer: an empty answer does nothing; a
    // code of more than two characters is refused with a message, never cut; a
    // refusal of the server shows the facade's box. True when the code was
    // written; the list then stands on it.
    bool add_code(const QString &answer);

private:
    services::catables &ca_;
};

// What a range button sets.
enum class range_target { courier, depot, both };

// "Postai irányítószámok": the postal codes with their courier and depot group,
// the town search, the Excel export, new codes and range assignments.
class iranyitoszamok_rules {
public:
    enum class sorting { postal_code, town };

    explicit iranyitoszamok_rules(services::catables &ca);

    core::Cursor *codes() const;
    // The active couriers in name order (a copy of cCourier for the range drop-down).
    core::Cursor *couriers_by_name() const;
    static constexpr const char *couriers_alias = "cfutarok_nev_szerint";

    void set_sorting(sorting s);
    sorting current_sorting() const { return sorting_; }

    // The first code in town order whose town holds the text, letter case
    // aside; the list switches to town order. Not found: "Nincs találat!" and
    // the list goes to its first row.
    bool search(const QString &text);
    // The next such code after the current one; "Nincs több találat!" when none.
    bool search_next(const QString &text);

    // "3.154 postai irányítószám." from the server's count.
    QString status_text() const;

    // Every postal code with its town and its courier's name into an .xlsx
    // file, then opened; an empty path (the dialog cancelled) writes nothing.
    // A failure says "Az exportálás nem sikerült!" and opens nothing.
    bool export_to(const QString &path);
    std::function<void(const QString &path)> open_file;
    static constexpr const char *export_alias = "cirsz_export";

    // The first answer of "Új irányítószám" as a code of 1000 to 9999; a
    // clear message and none otherwise.
    static std::optional<int> new_code(const QString &answer);
    // Adds the code with its town and writes every pending change of the list;
    // a refusal shows the server's text ("HIBA") and drops the pending changes.
    // On success the list stands on the new code.
    bool add_postal_code(int code, const QString &town);

    // The courier that a range button sets: the chosen one, else the first
    // active courier by name; null when there is none.
    core::Value range_courier(const core::Value &chosen) const;
    // Every existing code from `from` to `to`, both included, rising, gets the
    // courier and/or the depot group, each written on its own; the first
    // refusal shows the server's text ("HIBA"), drops that code's change and
    // ends the loop. The number of codes written.
    int assign_range(int from, int to, range_target what, const core::Value &courier_id, const QString &depot);

private:
    bool find_from(int position, const QString &text);

    services::catables &ca_;
    sorting sorting_ = sorting::postal_code;
};

// "Települések távolsági mátrixa": the towns, edited in place, and the read-only
// distance list of the current town.
class telepulesek_rules {
public:
    explicit telepulesek_rules(services::catables &ca) : ca_(ca) {}

    core::Cursor *towns() const;
    // The current town's destinations (megnevezes, km) by name; replaced at every load.
    core::Cursor *distances() const;
    static constexpr const char *distances_alias = "ctavolsagok";
    bool load_distances();

    // The first town whose whole name is the text (blanks around it and
    // letter case aside) among the shown towns; its distances are loaded.
    // "Nincs találat!" when there is none.
    bool search(const QString &text);

    // Only the towns without a postal code, or all of them.
    void set_missing_only(bool on) { missing_only_ = on; }
    bool missing_only() const { return missing_only_; }
    bool shown(const core::Cursor &c, int recno) const;
    // The number of shown towns followed by " rekord".
    QString count_text() const;
    // "… település és … rekord található a távolsági mátrixban." from the server's counts.
    QString status_text() const;

private:
    services::catables &ca_;
    bool missing_only_ = false;
    QString order_;   // the distance list's order, with the connection's Hungarian collation
};

// The settings screen "Beállítások" as a whole: its opening, the status texts
// of its pages and its closing, which writes everything back and puts the new
// values into force.
class beallitasok_rules {
public:
    beallitasok_rules(services::catables &ca, std::array<smtp_preset, 3> presets);

    // The screen opens from level 2 on.
    static bool allowed();
    // Opens the lists, the settings record and the business line's row; false
    // when a list could not be loaded (the facade has told it).
    bool open();
    bool opened() const { return opened_; }

    QString status_text(int page) const;

    // Closing: the program values from the row and the mailer, every list
    // written back (a refusal shows the facade's box), the record's values in
    // force, the screen's own lists closed.
    void close();

    services::catables &ca() const { return ca_; }
    kivetel_kodok_rules &exception_codes() { return exception_codes_; }
    iranyitoszamok_rules &postal_codes() { return postal_codes_; }
    telepulesek_rules &towns() { return towns_; }
    egyeb_beallitasok_rules &other() { return other_; }

private:
    // Closes the screen's own lists and every cursor of the facade (written back).
    void release();

    services::catables &ca_;
    kivetel_kodok_rules exception_codes_;
    iranyitoszamok_rules postal_codes_;
    telepulesek_rules towns_;
    egyeb_beallitasok_rules other_;
    bool opened_ = false;
};

} // namespace shell
