/*
 * Holds the fixed description of the import form's layouts and the column maps of the spreadsheet
 * ones. import_layouts builds one table on first use; layout_of searches it by enum value and
 * layout_captions takes the combo texts from it in table order, so a new layout must have the same
 * place in the table as in the enum. The sheet_columns functions stand apart from the table and
 * use pairs to match a sheet's header texts with work-table fields. Several layouts name the same
 * work table, which lets one importer serve them.
 */
#include "imports/import_layouts.h"

namespace imports {

using platform::code_page;

const std::vector<layout_info> &import_layouts()
{
    // The spreadsheet rows stop after the text_file flag, so their marker stays nullptr and their
    // rules stay empty. The vector lives until the program ends, which keeps the pointers handed
    // out by layout_of valid.
    static const std::vector<layout_info> all = {
        {layout::varnik, "Varnik", "importalas_varnik", true, true, code_page::ibm852, false, "divizio",
         {{"kiszallitas_azonosito", piece_rule::key},
          {"iranyitoszam", piece_rule::number},
          {"egyeb_okmanyszam", piece_rule::key}}},
        {layout::rumpa, "RUMPA", "importalas_rumpa", false, true, code_page::windows1250, false, "valami1",
         {{"fuvarleveleszam", piece_rule::key},
          {"iranyitoszam", piece_rule::number},
          {"gramm", piece_rule::number},
          {"utanvet", piece_rule::number},
          {"szamlaszam", piece_rule::key},
          {"valami3", piece_rule::key}}},
        {layout::holtan, "Holtan / Feromin / Gabbro Lakk", "importalas_holtan", true, true, code_page::windows1250, true, "ok",
         {{"fuvszam", piece_rule::key},
          {"vevokod", piece_rule::key},
          {"irsz", piece_rule::number},
          {"csomagdb", piece_rule::number},
          {"suly", piece_rule::number},
          {"datum", piece_rule::date},
          {"utanvet", piece_rule::number},
          {"szlaszam", piece_rule::key},
          {"aruertek", piece_rule::number}}},
        {layout::cimzett_xls, "Cimzett.XLS", "importalas_cimzett", true, false},
        {layout::cimzett_dbf, "Cimzett.DBF", "importalas_cimzett", true, false},
        {layout::fuvarlevelek_xls, "Fuvarlevelek.XLS", "importalas_fuvarlevel", false, false},
        {layout::tarvo, "Tarvo fuvarlevelei", "importalas_fuvarlevel", false, false},
        {layout::zenobi, "Zenobi fuvarlevelei", "importalas_fuvarlevel", true, false},
    };
    return all;
}

const layout_info *layout_of(layout l)
{
    for (const layout_info &i : import_layouts())
        if (i.which == l)
            return &i;
    // Reached for layout::none, which has no row in the table.
    return nullptr;
}

QStringList layout_captions()
{
    QStringList out;
    for (const layout_info &i : import_layouts())
        out << QString::fromUtf8(i.caption);
    return out;
}

namespace {

sheet_columns pairs(std::initializer_list<std::pair<const char *, const char *>> l)
{
    // The two lists grow in step: headers[i] names the sheet column that fills fields[i].
    sheet_columns c;
    for (const auto &[header, field] : l) {
        // Decoded as UTF-8 because Zenobi's headers hold accented letters.
        c.headers << QString::fromUtf8(header);
        c.fields << QString::fromUtf8(field);
    }
    return c;
}

} // namespace

sheet_columns cimzett_sheet_columns()
{
    return pairs({{"NAME", "name"},
                  {"CONTACT", "contact"},
                  {"CITY", "city"},
                  {"POSTAL_CODE", "postal_code"},
                  {"STREET", "street"},
                  {"PHONE", "phone"},
                  {"FAX", "fax"},
                  {"MOBILE_PHONE", "mobile_phone"},
                  {"EMAIL", "email"},
                  {"CODE", "code"}});
}

sheet_columns fuvarlevelek_sheet_columns()
{
    return pairs({{"FUVARLEVELSZAM", "fuvarlevelszam"},
                  {"UGYFELKOD", "ugyfelkod"},
                  {"SZOLGALTATAS", "szolgaltatas"},
                  {"FELADAS", "feladas"},
                  {"KEZBESITES", "kezbesites"},
                  {"CSOMAGTIPUS", "csomagtipus"},
                  {"DB", "db"},
                  {"SULY", "suly"},
                  {"MEGJEGYZES", "megjegyzes"},
                  {"CEG", "ceg"},
                  {"KAPCSOLATTARTO", "kapcsolattarto"},
                  {"IRSZ", "irsz"},
                  {"HELYSEG", "helyseg"},
                  {"UTCA", "utca"},
                  {"EMAIL", "email"},
                  {"SMS", "sms"},
                  {"CSOMAGOLAS", "csomagolas"}});
}

sheet_columns tarvo_sheet_columns()
{
    // The pay-at-delivery amount goes to "utanvet", which import_fuvarlevel parses from text,
    // refusing the row when it is not a number.
    return pairs({{"KVD AWB", "fuvarlevelszam"},
                  {"NEV", "ceg"},
                  {"KONTAKT SZEMELY", "kapcsolattarto"},
                  {"CIM", "utca"},
                  {"IRANYITO SZAM", "irsz"},
                  {"VAROS", "helyseg"},
                  {"TELEFON", "telefon"},
                  {"MOBIL", "mobil"},
                  {"DB", "db"},
                  {"G", "suly"},
                  {"RAMBURS", "utanvet"}});
}

sheet_columns zenobi_sheet_columns()
{
    // The pay-at-delivery amount goes to "utanvet2", which import_fuvarlevel reads as a number,
    // and not to Tarvo's "utanvet". The sender's name lands in "kapcsolattarto" and from there in
    // the shipment's contact and note, not in the address.
    return pairs({{"MEGRENDELÉSSZÁM", "fuvarlevelszam"},
                  {"CÍMZETT NEVE", "ceg"},
                  {"CÍMZETT UTCA", "utca"},
                  {"CÍMZETT HELYSÉG", "helyseg"},
                  {"CÍMZETT ISZ", "irsz"},
                  {"DARAB", "db"},
                  {"SÚLY", "suly2"},
                  {"VISSZÁRU", "visszaru"},
                  {"UTÁNVÉT ÖSSZEGE (HUF)", "utanvet2"},
                  {"FELADÓ NEVE", "kapcsolattarto"}});
}

} // namespace imports
