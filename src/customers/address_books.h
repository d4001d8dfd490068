#pragma once

#include "customers/cim_v.h"
#include "db/filter.h"

#include <QString>

namespace adapters {
class table_adapter;
}

namespace customers {

// What the facade names for one address book.
struct book_names {
    QString alias;    // the facade's cursor
    QString key;      // the key column
    QString caption;  // the chooser's window caption
};
const book_names &names_of(address_book book);

// The one row of the book with this key.
db::filter key_filter(address_book book, int key);

void open_book(services::catables &ca, address_book book, db::filter where = {}, const QString &stop = {});
void close_book(services::catables &ca, address_book book);
adapters::table_adapter *book_holder(services::catables &ca, address_book book);

} // namespace customers
