/*
 * Builds the list of statements that give the lookup tables and the settings their first rows. The
 * tables filled through seed insert by id only what is missing, so a second run adds nothing to a
 * complete table. The list is in order: a step that corrects captions or fills a default stands
 * after the insert of its table, and the identity steps come last because they read the highest id
 * that the inserts left. Finished SQL goes through keep, since a server_object holds bare pointers
 * into it.
 */
#include "server/objects/data_model_two_parts.h"

#include <QStringList>

namespace server::data_model_two {
namespace {

struct ref_row {
    int id;
    const char *text;
};

// Gives an SQL string literal with each single quote doubled, so that a'b becomes 'a''b'. A null
// pointer would come out as the empty literal, not as NULL.
QString literal(const char *text)
{
    return u'\'' + QString::fromUtf8(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Inserts the rows whose id is missing and leaves every existing row as the
// firm has edited it.
server_object seed(const char *table, const char *id_column, const char *text_column, std::initializer_list<ref_row> rows)
{
    // At least one row is needed, as an empty VALUES list is not valid SQL. The ids must differ
    // from each other: the NOT EXISTS below looks into the table, not at the other rows of the
    // list.
    QStringList values;
    for (const ref_row &r : rows)
        values << QStringLiteral("(%1, %2)").arg(r.id).arg(literal(r.text));
    // SQLite and PostgreSQL both name the columns of a bare VALUES list column1 and column2, so
    // one text serves both. If division already holds id 1 under another name, only (2, 'Azonnali
    // futárszolgálat') is inserted and row 1 keeps its name.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3) SELECT v.column1, v.column2 FROM (VALUES %4) AS v "
                                       "WHERE NOT EXISTS (SELECT 1 FROM %1 t WHERE t.%2 = v.column1)")
                            .arg(table, id_column, text_column, values.join(QStringLiteral(", ")));
    return {server_object::kind::seed, keep(QStringLiteral("seed %1").arg(table)), {.both = keep(sql)}};
}

// After rows with fixed ids, the identity of a PostgreSQL table must go on above them.
server_object identity_after_seed(const char *table, const char *id_column)
{
    // Explicit ids do not advance a PostgreSQL sequence, so without this step the first generated
    // id would collide with a seeded one. For q47_stop_type the highest seeded id is 9, and the
    // next generated one is then 10. On an empty table MAX gives NULL, the WHERE drops that row
    // and setval is not called.
    return {server_object::kind::step, keep(QStringLiteral("identity %1").arg(table)),
            {.postgres = keep(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), m) "
                                             "FROM (SELECT MAX(%2) AS m FROM %1) t WHERE m IS NOT NULL")
                                  .arg(table, id_column))}};
}

} // namespace

std::vector<server_object> seed_objects()
{
    // The ids carry meaning outside this list: the payment triggers compare payment_type_id with 1
    // to find cash invoices. Keep them and the gaps between them. A text changed here reaches only
    // databases that lack the row; to change an existing caption, add an update step after the
    // seed, as for q47_pickup_type.
    std::vector<server_object> out = {
        seed("shipment_type", "shipment_type_id", "description", {{1, "Kiscsomag"}, {2, "Csomag"}, {3, "Raklapos"}}),
        seed("service", "service_id", "description",
             {{1, "É (06-ig éjszaka)"}, {2, "D (13-tól)"}, {3, "ES (16-ig)"}, {4, "SZ (szombat)"},
              {5, "CS (csereraklap)"}, {6, "TD (időgarantált)"}, {7, "SAT (szombat)"}, {8, "VA (Visszaáru)"},
              {9, "UE (Ultra expressz)"}, {10, "L (Late tervezett)"}, {11, "DM (depóban marad)"},
              {12, "KAF (későbbi árufelv.)"}, {13, "SUN (vasárnapi kézb.)"}, {14, "HMK"}, {15, "QUV belső posta"},
              {16, "CSP"}}),
        seed("division", "division_id", "name", {{1, "Csomagszállítás"}, {2, "Azonnali futárszolgálat"}}),
        seed("q47_pickup_type", "q47_pickup_type_id", "description", {{1, "Rendelés"}, {2, "Előrendelés"}, {3, "Árajánlat"}}),
        // Earlier databases were seeded with other captions for the first two
        // order types; a row that still holds such a caption takes the right one,
        // a caption the firm typed stays.
        {server_object::kind::step, "seed q47_pickup_type captions",
         {.both = "UPDATE q47_pickup_type SET description = CASE q47_pickup_type_id "
                  "WHEN 1 THEN 'Rendelés' ELSE 'Előrendelés' END "
                  "WHERE (q47_pickup_type_id = 1 AND description = 'Megrendelés') "
                  "OR (q47_pickup_type_id = 2 AND description = 'Előjegyzés')"}},
        seed("q47_stop_type", "stop_type_id", "description",
             {{1, "Kiindulási pont"}, {2, "Kerületi megálló"}, {3, "Fix díjas megálló"}, {4, "Vidéki megálló"},
              {5, "Külföldi megálló"}, {8, "Ügyintézés"}, {9, "Visszaút"}}),
        seed("q47_transportation_type", "q47_transportation_type_id", "description",
             {{1, "Kerékpár"}, {2, "Motor"}, {3, "Személyautó"}, {4, "Kisteherautó"}}),
        seed("payment_type", "payment_type_id", "description", {{1, "Készpénz"}, {2, "Átutalás"}}),
        seed("claim_type", "claim_type_id", "description",
             {{1, "Fuvarlevél"}, {2, "Számla"}, {3, "Szállítmány"}, {4, "Webshop rendelés"}, {5, "Futár"},
              {6, "Telefonos megrendelés"}, {7, "Egyéb"}}),
        seed("invoice_group_type", "invoice_group_type_id", "description",
             {{1, "Gyűjtőszámla"}, {2, "Szállítmányonkénti számla"}}),
        seed("scan_type", "scan_type_id", "description",
             {{1, "Árufelvételi futár kiosztva"}, {3, "Depóba érkezett"}, {12, "Kézbesítés visszaírva"},
              {14, "Árufelvételi futár törölve"}, {15, "Kiszállító futár és átadás törölve"},
              {16, "Futárnak átadás törölve"}, {17, "Feladó ügyfél cserélve"}, {18, "Kézbesítési adatok törölve"},
              {19, "Végleges visszaküldés visszavonva"}, {20, "Árufelvételi futár módosítva"},
              {21, "Kiszállító futár módosítva"}, {22, "Felvételi dátum módosítva"}, {23, "Kézbesítési dátum módosítva"},
              {24, "Számla kiállítva és nyomtatva"}, {25, "Fuvardíj kézzel módosítva"}, {26, "Szolgáltatás módosítva"},
              {27, "Élő visszaküldés rögzítve"}, {28, "Végleges visszaküldés rögzítve"}, {29, "Beérkeztetés mentve"},
              {30, "E-mail értesítés sorba állítva"}, {32, "SMS értesítés sorba állítva"}, {34, "Számlázva"},
              {35, "Számla stornózva"}}),
        // One settings row per business line, with its invoice counter at 0 and the
        // house customer that telephone orders and invoice waybills use.
        {server_object::kind::seed, "seed global_settings",
         {.both = "INSERT INTO global_settings (zub, invoice_id, smtp_port, smtp_auth, house_customer_id) "
                  "SELECT v.column1, 0, 25, 0, 354098 FROM (VALUES (0), (1)) AS v "
                  "WHERE NOT EXISTS (SELECT 1 FROM global_settings g WHERE COALESCE(g.zub, 0) = v.column1)"}},
        // The invoice layout of the report folder (reports/szamla.json) for the
        // lines that name none; a name the firm typed stays.
        {server_object::kind::step, "seed global_settings szamlariport",
         {.both = "UPDATE global_settings SET szamlariport = 'szamla' "
                  "WHERE szamlariport IS NULL OR TRIM(szamlariport) = ''"}},
    };
    // A newly seeded table whose key the database generates needs its pair here too. The first
    // element spells out std::pair so that the type of the braced list can be deduced.
    for (auto [table, id] : {std::pair{"shipment_type", "shipment_type_id"}, {"service", "service_id"},
                             {"division", "division_id"}, {"q47_pickup_type", "q47_pickup_type_id"},
                             {"q47_stop_type", "stop_type_id"}, {"q47_transportation_type", "q47_transportation_type_id"},
                             {"claim_type", "claim_type_id"}, {"invoice_group_type", "invoice_group_type_id"}})
        out.push_back(identity_after_seed(table, id));
    return out;
}

} // namespace server::data_model_two
