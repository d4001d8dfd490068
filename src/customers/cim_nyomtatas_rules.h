#pragma once

#include "adapters/table_adapter.h"
#include "core/cursor.h"
#include "core/data_session.h"
#include "db/connection.h"
#include "db/filter.h"

#include <QString>
#include <memory>
#include <vector>

namespace customers {

// The facade calls the address labels make; the facade serves them once it
// stands, through a class that forwards each call.
class label_tables {
public:
    virtual ~label_tables() = default;
    virtual core::DataSession &session() = 0;
    // Leaves an open cCustomer as it is; a failed load is told and thrown as db::error.
    virtual void open_customer(db::filter where) = 0;
    virtual void close_customer() = 0;
};

// The rules of "Cím nyomtatás": customers picked from the full list into a
// working list, and labels printed from the label table `prntUgyfelek` of the
// local database, which keeps the last printed list between runs.
class cim_nyomtatas_rules {
public:
    cim_nyomtatas_rules(label_tables &tables, db::Connection &local);
    ~cim_nyomtatas_rules();

    // Every active customer, of both business lines and of the instant line,
    // into cCustomer in name order; false after the load's message.
    bool load();
    core::Cursor *full_list() const;
    QString status_text() const;

    // Appends the customers of these codes, in this order, to the working list
    // (created by the first add); a customer already there is added again.
    void add(const std::vector<core::Value> &customer_ids);
    // Removes the rows at these positions (0-based, list order) of the working list.
    void remove(const std::vector<int> &positions);
    // tmpUgyfelek; nullptr before the first add.
    core::Cursor *working_list() const { return working_.get(); }

    // "Nyomtatás": rewrites the label table from the working list when there is
    // one, then previews the labels of the table when it exists. A failure is told.
    void print();

    // The label table's rows, in their order, as the layout reads them; nullptr
    // when the table does not exist.
    std::unique_ptr<core::Cursor> label_rows() const;

    // Closes the working list and cCustomer.
    void close();

private:
    void renumber();
    void write_label_table();

    label_tables &tables_;
    db::Connection &local_;
    std::unique_ptr<core::Cursor> working_;
};

} // namespace customers
