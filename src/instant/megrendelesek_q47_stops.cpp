/*
 * Builds the empty working cursor for stops and sorts postal codes into parts of Budapest by plain
 * range tests.
 */
#include "instant/megrendelesek_q47_stops.h"

namespace instant {

std::unique_ptr<core::Cursor> make_tmpmeg()
{
    auto c = std::make_unique<core::Cursor>(
        QStringLiteral("tmpMeg"),
        core::Schema::parse(QStringLiteral(
            "poz I, Allomas I, Partner I, Nev V(100), Irsz I, Utca V(100), Feladat V(100), Koltsegkod I, "
            "KoltsegkodNeve V(20), Ar N(12,2), Atvevo I, Atado I, Tavolsag I, ltd N(10,8), lng N(10,8), "
            "formazottcim V(250), modositva L, detail_id I, fixsorar L, regi_id I")));
    // The tag comes before set_order, which picks the order by the tag's name.
    c->add_tag({QStringLiteral("poz"), core::key::column(QStringLiteral("poz"))});
    c->set_order(QStringLiteral("poz"));
    return c;
}

budapest_part part_of_budapest(int postal_code)
{
    if (postal_code >= 2000)
        return budapest_part::none;
    if ((postal_code >= 1000 && postal_code <= 1039) || (postal_code >= 1110 && postal_code <= 1129) ||
        (postal_code >= 1220 && postal_code <= 1229))
        return budapest_part::buda;
    if (postal_code >= 1210 && postal_code <= 1219)
        return budapest_part::csepel;
    // What no range above claimed ends here: 1051, 1130 and 1239 are pest, and so is any number
    // below 1000, zero included.
    return budapest_part::pest;
}

} // namespace instant
