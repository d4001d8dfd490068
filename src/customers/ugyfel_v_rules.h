#pragma once

#include "core/cursor.h"
#include "db/filter.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace customers {

// The rules of the customer chooser: its loads and searches into cCustomer, the
// status line, the inactivation and the result. No widget in it.
class ugyfel_v_rules {
public:
    struct options {
        std::optional<db::filter> query;  // pQuery
        QString top;                      // pTop, "TOP n"; empty: 50 rows
        bool azonnali = false;
        bool osszes = false;
    };

    enum class search_result {
        not_run,  // an empty value: the list stays as it was
        found,    // the list holds the rows found, in name order for the four searches
        none,     // nothing found: the list is empty
    };

    ugyfel_v_rules(services::catables &ca, options o);

    // What the loads of cCustomer take of the wide customer rows: the list's
    // columns and those the rules read; the highlighted customer's others come
    // by key when they are read.
    static const std::vector<QString> &list_columns();

    // The first load: closes cCustomer, sets the opening hint and loads.
    void init();

    // cCustomer as the list shows it; nullptr when it is not open.
    core::Cursor *list() const;
    int count() const;
    const QString &status() const { return status_; }

    // The ten-second timer: clears the status line until the highlight first moves.
    void status_tick();
    bool status_clearing() const { return clearing_; }
    // The highlight moved (also by a search) to this customer.
    void highlighted(const core::Value &customer_id);

    // Texts are taken trimmed and compared in capitals; numbers 0 count as empty.
    search_result search_name(const QString &text);
    search_result search_code(qint64 customer_id);
    search_result search_cost_bearer(qint64 expense_incuring_id);
    search_result search_street(const QString &text);
    // Also inactive customers, without a row limit; "Ilyen kapcsolattartó egy
    // ügyfélnél sincs!" when none. A failed query counts as none.
    search_result search_contact(const QString &text);

    // The Delete key: asks, and on Yes writes active false for this customer and
    // loads the list again (a name search when `name_box` holds text, else the
    // load that filled it). True when it reloaded.
    bool inactivate(const core::Value &customer_id, const QString &name_box);

    // "Rendben", Enter or a double click on a row.
    void choose(const core::Value &customer_id);
    // "Rendben szerkesztéssel": the result is this customer whatever the editor
    // returns; cCustomer is closed before the editor opens.
    void choose_with_edit(const core::Value &customer_id);
    // The editor the edit button opens, with the customer and azonnali.
    std::function<void(int customer_id, bool azonnali)> open_editor;

    int result() const { return vissza_; }
    const options &opts() const { return opts_; }

    // Closes cCustomer; the chooser's end.
    void close();

private:
    // Runs a search and keeps it as the load that a reload repeats.
    search_result run_search(std::function<search_result()> load);
    search_result load_customers(db::filter where, const QString &limit, bool name_order);
    db::filter base_filter() const;
    QString limit() const;

    services::catables &ca_;
    options opts_;
    int vissza_ = -1;
    QString status_;
    bool clearing_ = true;
    std::function<search_result()> last_load_;
};

// The maintenance loop: choose, edit the chosen customer, until the chooser gives -1.
void customer_maintenance_loop(const std::function<int()> &choose, const std::function<void(int customer_id)> &edit);

} // namespace customers
