/*
 * Maps an address book to what belongs to it in the services facade: cursor alias, key column,
 * caption, key filter, opening, closing and adapter. The callers hold only the enumerator and
 * leave the choice of book to these functions. They keep no state of their own; an opened cursor
 * belongs to the facade passed in.
 */
#include "customers/address_books.h"

#include "services/catables.h"

namespace customers {

// The table is built on the first call and lives to the program's end, so the returned reference
// may be kept.
const book_names &names_of(address_book book)
{
    // The rows must follow the numeric order of address_book, because the enumerator itself is the
    // index.
    static const book_names names[] = {
        {QStringLiteral("cConsignee"), QStringLiteral("consignee_id"), QStringLiteral("Címzett keresés")},
        {QStringLiteral("cshipper"), QStringLiteral("shipper_id"), QStringLiteral("Feladó keresés")},
        {QStringLiteral("cthird_party"), QStringLiteral("third_party_id"), QStringLiteral("Harmadik fél")},
    };
    return names[static_cast<int>(book)];
}

db::filter key_filter(address_book book, int key)
{
    switch (book) {
    case address_book::consignee: return db::filter("where consignee_id = ?", {core::Value(key)});
    case address_book::shipper: return db::filter("where shipper_id = ?", {core::Value(key)});
    case address_book::third_party: return db::filter("where third_party_id = ?", {core::Value(key)});
    }
    return {};
}

void open_book(services::catables &ca, address_book book, db::filter where, const QString &stop)
{
    switch (book) {
    case address_book::consignee: ca.open_consignee(std::move(where), stop); return;
    case address_book::shipper: ca.open_shipper(std::move(where), stop); return;
    case address_book::third_party: ca.open_third_party(std::move(where), stop); return;
    }
}

void close_book(services::catables &ca, address_book book)
{
    switch (book) {
    case address_book::consignee: ca.close_consignee(); return;
    case address_book::shipper: ca.close_shipper(); return;
    case address_book::third_party: ca.close_third_party(); return;
    }
}

adapters::table_adapter *book_holder(services::catables &ca, address_book book)
{
    switch (book) {
    case address_book::consignee: return ca.poconsignee();
    case address_book::shipper: return ca.poshipper();
    case address_book::third_party: return ca.pothird_party();
    }
    // Callers test for null before they use the holder, as save_edit does.
    return nullptr;
}

} // namespace customers
