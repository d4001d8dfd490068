/*
 * Defines the tables of the menu, the login commands and the bug records, and fills the two menu
 * tables with a default Hungarian menu. The menu is kept as C++ rows; pads_sql and bars_sql turn
 * them into one insert statement per table, with each text passing through text_value and literal.
 * The schema group stores both the SQLite and the PostgreSQL form through kept and lists the pads
 * before the bars that refer to them. Inserts skip what is already there, a pad being recognised
 * by its id and a bar by its pad and command.
 */
#include "server/objects/shell_tables.h"

#include <QByteArray>
#include <QStringList>
#include <deque>

namespace server {

using adapters::type::I;
using adapters::type::M;
using adapters::type::T;
using adapters::type::V;

// The id is not generated: pads_sql writes fixed numbers, because menu_sub.main_id refers to them.
const adapters::table_def menu_main = {
    .name = "menu_main",
    .key = {"id"},
    .columns = {
        {"id", I},
        {"menupad", V(20)},
        {"nev", V(100)},
        {"billentyu", V(20)},
        {"jog", I},
    },
};

// The id is generated, so bars_sql leaves it out. The number in menubar is text: compared as such,
// "10" comes before "2", and a numeric order needs a conversion. A separator is a row whose
// parancs is NULL.
const adapters::table_def menu_sub = {
    .name = "menu_sub",
    .key = {"id"},
    .identity = true,
    .columns = {
        {"id", I, false},
        {"main_id", I},
        {"menubar", V(10)},
        {"nev", V(100)},
        {"billentyu", V(20)},
        {"ikon", V(254)},
        {"parancs", V(254)},
        {"jog", I},
    },
};

// The group below adds an index on computername, for finding the rows of one workstation. Nothing
// in this definition keeps two rows of a workstation from having the same sorrend.
const adapters::table_def login_script = {
    .name = "login_script",
    .key = {"id"},
    .identity = true,
    .columns = {
        {"id", I, false},
        {"computername", V(64)},
        {"sorrend", I},
        {"parancs", V(254)},
    },
};

// The group seeds no rows here and adds no index beyond the key.
const adapters::table_def bug = {
    .name = "bug",
    .key = {"id"},
    .identity = true,
    .columns = {
        {"id", I, false},
        {"datum", T},
        {"muvelet", V(10)},
        {"megjegyzes", M},
        {"szamlalo", I},
        {"alkalmazott", I},
        {"verzio", V(50)},
        {"gepnev", V(64)},
    },
};

// The bars name their pad by these ids. Giving a pad a new id would add a second pad to an
// existing database, since pads_sql compares ids alone, while the bars already stored stay under
// the old one.
const std::vector<menu_pad_row> &mainmenu_hu_pads()
{
    static const std::vector<menu_pad_row> pads = {
        {1, "fomenu", "Főmenü", "ALT+F", 0},
        {2, "kereses", "Keresés", "ALT+K", 0},
        {3, "segitseg", "Segítség", "ALT+S", 0},
        {4, "egyeb", "Egyéb", "ALT+E", 1},
        {5, "azonnali", "Azonnali", "ALT+A", 1},
    };
    return pads;
}

// Levels: the lowest that the screen itself admits; a screen that checks none
// gets 1, those of money 2, the whole-database backup and the uploads 4.
const std::vector<menu_bar_row> &mainmenu_hu_bars()
{
    // Two rows of pad 1 have the number 7; both are inserted, because their commands differ.
    // Separators have no command, so within a pad each needs a number that no other separator has.
    // Changing a command, or the number of a separator, makes it a new bar for bars_sql, and an
    // existing database then holds the old and the new one. The doubled backslashes are C++
    // escapes: a separator's stored text is \- with a single one.
    static const std::vector<menu_bar_row> bars = {
        {1, "1", "Új \\<csomag felvétel...", "CTRL+N", "_mfi_new", "do form forms\\csomag_felvetel", 2},
        {1, "2", "Küldemény \\<nyilvántartás", "CTRL+O", "..\\graphics\\folder-open_16.png", "do programs\\nyilvantartas", 1},
        {1, "3", "Árufelvétel", nullptr, "..\\graphics\\phone.png", "do form forms\\arufelvetel", 2},
        {1, "4", "Csomag érkeztetés és futárnak átadás", nullptr, "_mfi_import", "do form forms\\scan", 1},
        {1, "5", "Alvállalkozói költségek", nullptr, "..\\graphics\\ugyfel2.ico", "do form forms\\alvallalkozok", 2},
        {1, "6", "Visszaírás", nullptr, "_mrc_refresh", "do form forms\\visszairas", 2},
        {1, "7", "Importálás", nullptr, "..\\graphics\\excel.ico", "do form forms\\importalas", 2},
        {1, "7", "DPD", nullptr, nullptr, "do form forms\\dpd_feladasok", 2},
        {1, "8", "\\-", nullptr, nullptr, nullptr, 1},
        {1, "9", "\\<Riportok", nullptr, "_mfi_sysprint", "do form forms\\riportok", 1},
        {1, "10", "Számlázás", nullptr, "..\\graphics\\png\\16x16\\calculator_accept.png", "do form forms\\szamlazas", 2},
        {1, "11", "Tarifálás", nullptr, "..\\graphics\\green-dollar16.ico", "do form forms\\tarifalas", 2},
        {1, "12", "Számlák", nullptr, nullptr, "do form forms\\szamlak", 2},
        {1, "13", "Utánvét kezelés", nullptr, "_mtl_calc", "do form forms\\utanvet", 2},
        {1, "14", "Reklamációk", nullptr, "_mtl_warning", "do form forms\\reklamacio", 1},
        {1, "15", "\\-", nullptr, nullptr, nullptr, 1},
        {1, "16", "Futárok", nullptr, "_mtl_users", "do form forms\\futarok", 1},
        {1, "17", "Alvállalkozók tarifálása", nullptr, "..\\graphics\\credit-cards.ico", "do form forms\\alvallalkozo_tarifalas", 3},
        {1, "18", "Alkalmazott kezelés", nullptr, "..\\graphics\\png\\16x16\\she_users.png", "do form forms\\alkalmazott_kezeles", 2},
        {1, "19", "Online felhasználók", nullptr, "..\\graphics\\new user.ico", "do form forms\\online_felhasznalok", 2},
        {1, "20", "Beállítások", nullptr, "_mtl_options", "do form forms\\beallitasok", 2},
        {1, "21", "Jelszó módosítás", nullptr, "..\\graphics\\logoff.ico", "do form forms\\jelszo_modositas", 1},
        {1, "22", "Mentés", nullptr, "..\\graphics\\dat.ico", "do programs\\adatbazis_mentes", 4},
        {1, "23", "\\-", nullptr, nullptr, nullptr, 0},
        {1, "24", "\\<Kilépés", "ALT+X", nullptr, "quit", 0},

        {2, "1", "F\\<uvarlevélszám szerint...", "F3", "_med_find", "do programs\\nyilvantartas with 1", 1},
        {2, "2", "\\<Ügyfél", "F4", "_mfi_open", "do programs\\ugyfel_m", 1},

        {3, "1", "Változások", nullptr, "_mst_about", "do form forms\\valtozasok", 2},
        {3, "2", "Frissítés letöltése", nullptr, "..\\graphics\\update2.ico", "do form forms\\frissites", 1},
        {3, "3", "2010 naptár", nullptr, nullptr, "do form forms\\naptar", 1},
        {3, "4", "\\-", nullptr, nullptr, nullptr, 4},
        {3, "5", "Hibák", nullptr, "_mtl_warning", "do form forms\\hibak", 4},

        {4, "1", "E-mail értesítések", nullptr, nullptr, "do form forms\\ertesito", 1},
        {4, "2", "Email küldése...", nullptr, nullptr, "do form forms\\email_varakozas", 1},
        {4, "3", "\\-", nullptr, nullptr, nullptr, 1},
        {4, "4", "SMS küldés", nullptr, nullptr, "do form forms\\sms_kuldes", 4},
        {4, "5", "SMS értesítések", nullptr, nullptr, "do form forms\\sms_ertesitesek", 1},
        {4, "6", "\\-", nullptr, nullptr, nullptr, 1},
        {4, "7", "Törlés visszavonása", nullptr, "_med_undo", "do form forms\\recall_pickup", 3},
        {4, "8", "Fuvarlevél törlése", nullptr, "_mtl_trash", "do programs\\delete_pickup", 3},
        {4, "9", "\\-", nullptr, nullptr, nullptr, 1},
        {4, "10", "Címkenyomtatás", nullptr, "_mfi_sysprint", "do form forms\\cim_nyomtatas", 1},
        {4, "11", "\\-", nullptr, nullptr, nullptr, 4},
        {4, "12", "Helyi adatbázis feltöltése", nullptr, "_mfi_export",
         "do form forms\\feltoltes with \"adatok/pakro.db\", \"pakro.db\", 0", 4},
        {4, "13", "Helyi adatbázis feltöltése a háttérben", nullptr, "_mfi_export",
         "do form forms\\feltoltes_hatterben with \"adatok/pakro.db\", \"pakro.db\", 0", 4},

        {5, "1", "\\<Ügyfelek", nullptr, "_mfi_open", "do programs\\ugyfel_m_q47", 1},
        {5, "2", "\\<Futárok", nullptr, "_mtl_users", "do form forms\\futarok_q47", 2},
        {5, "3", "\\<Alap tarifa", nullptr, "..\\graphics\\green-dollar16.ico", "do form forms\\tarifalas_q47", 3},
        {5, "4", "\\<Diszpécser", nullptr, nullptr, "do form forms\\diszpecser", 2},
    };
    return bars;
}

namespace {

// A literal of the seed's own texts (never outside input).
QString literal(const char *text)
{
    // A missing text becomes a bare NULL, not an empty string; bars_sql relies on this to tell
    // separators from commands.
    if (!text)
        return QStringLiteral("NULL");
    QString s = QString::fromUtf8(text);
    // Only single quotes need doubling. The double quotes of the feltoltes commands and the
    // backslashes in the paths are ordinary characters in a standard SQL string.
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// On PostgreSQL a VALUES column that starts with NULL gets its type from the
// first row, so the texts are cast once there.
QString text_value(const char *text, bool postgres)
{
    // The cast stands on every value, not just on those of the first row, so the rows can be
    // reordered freely. A missing text becomes CAST(NULL AS VARCHAR) and still counts as NULL in
    // the comparisons.
    return postgres ? QStringLiteral("CAST(%1 AS VARCHAR)").arg(literal(text)) : literal(text);
}

QString pads_sql(bool postgres)
{
    QStringList values;
    // The first pad gives (1, 'fomenu', 'Főmenü', 'ALT+F', 0) for SQLite. A text must not contain
    // a percent sign followed by a digit: the last arg call, which fills in jog, would take it for
    // a placeholder.
    for (const menu_pad_row &p : mainmenu_hu_pads())
        values << QStringLiteral("(%1, %2, %3, %4, %5)")
                      .arg(p.id)
                      .arg(text_value(p.menupad, postgres), text_value(p.nev, postgres), text_value(p.billentyu, postgres))
                      .arg(p.jog);
    // Only the id is compared, so a pad with a changed name or level stays as it is, while a
    // deleted pad is inserted again when the statement next runs.
    return QStringLiteral("INSERT INTO menu_main (id, menupad, nev, billentyu, jog) "
                          "SELECT v.column1, v.column2, v.column3, v.column4, v.column5 FROM (VALUES %1) AS v "
                          "WHERE NOT EXISTS (SELECT 1 FROM menu_main m WHERE m.id = v.column1)")
        .arg(values.join(QStringLiteral(", ")));
}

// A bar is there when its pad holds its command already (a separator: its
// number); bars that the firm moved or renamed are not added twice.
QString bars_sql(bool postgres)
{
    QStringList values;
    // The same limit on percent signs holds for the five texts here, since jog is again filled in
    // after them.
    for (const menu_bar_row &b : mainmenu_hu_bars())
        values << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                      .arg(b.main_id)
                      .arg(text_value(b.menubar, postgres), text_value(b.nev, postgres), text_value(b.billentyu, postgres),
                           text_value(b.ikon, postgres), text_value(b.parancs, postgres))
                      .arg(b.jog);
    // The match looks within one pad: quit under another number in pad 1 still counts as present,
    // but under pad 2 it does not. COALESCE lets two missing commands compare as equal, which NULL
    // = NULL would not. The last condition then compares the numbers of separators; without it,
    // one separator in pad 1 would keep 8, 15 and 23 from being added.
    return QStringLiteral("INSERT INTO menu_sub (main_id, menubar, nev, billentyu, ikon, parancs, jog) "
                          "SELECT v.column1, v.column2, v.column3, v.column4, v.column5, v.column6, v.column7 "
                          "FROM (VALUES %1) AS v "
                          "WHERE NOT EXISTS (SELECT 1 FROM menu_sub s WHERE s.main_id = v.column1 "
                          "AND COALESCE(s.parancs, '') = COALESCE(v.column6, '') "
                          "AND (v.column6 IS NOT NULL OR s.menubar = v.column2))")
        .arg(values.join(QStringLiteral(", ")));
}

// Keeps the UTF-8 bytes for the life of the program, because server_object takes plain pointers.
// Appending to a deque leaves the earlier elements in place, and nothing is ever removed, so
// pointers already handed out stay valid. The store has no lock; its calls all come from the
// initialiser of the static objects list below, which runs once.
const char *kept(const QString &sql)
{
    static std::deque<QByteArray> store;
    store.push_back(sql.toUtf8());
    return store.back().constData();
}

} // namespace

schema_group shell_tables_group()
{
    return {
        "shell",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {&menu_main, &menu_sub, &login_script, &bug};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            // Built at the first call, in both SQL forms whichever database is in use. Keep the
            // seed of menu_main ahead of that of menu_sub, so that the pads are there before the
            // bars that name them.
            static const std::vector<server_object> objects = {
                {server_object::kind::index, "menu_sub_main_id",
                 {.both = "CREATE INDEX IF NOT EXISTS menu_sub_main_id ON menu_sub (main_id)"}},
                {server_object::kind::index, "login_script_computername",
                 {.both = "CREATE INDEX IF NOT EXISTS login_script_computername ON login_script (computername)"}},
                {server_object::kind::seed, "seed menu_main", {.sqlite = kept(pads_sql(false)), .postgres = kept(pads_sql(true))}},
                {server_object::kind::seed, "seed menu_sub", {.sqlite = kept(bars_sql(false)), .postgres = kept(bars_sql(true))}},
            };
            return objects;
        },
    };
}

} // namespace server
