/*
 * Keeps the picked customers in an in-memory cursor and copies them to a table of the local
 * database, from which the labels are read back for printing. Changes to the working list collect
 * the complete set of rows, load it into the cursor again and renumber it. Printing renumbers,
 * rewrites the table, reads it back and runs the report, in that order. Without a working list the
 * first two steps are skipped and the labels come from what the table already holds.
 */
#include "customers/cim_nyomtatas_rules.h"

#include "adapters/party_tables.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "services/globals.h"
#include "ui/report/report_output.h"

#include <set>

namespace customers {

using core::Value;

namespace {

const QString hiba = QStringLiteral("HIBA");

// add() fills rows by position, so a change to the column order here must be made there too.
const core::Schema &working_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "id I, name V(100), contact V(50), city V(50), postalcode I, street V(100), del L, sorszam N(5,0)"));
    return s;
}

// The column order must match the SELECT in label_rows(), which pairs values and columns by index.
const core::Schema &label_schema()
{
    static const core::Schema s =
        core::Schema::parse(QStringLiteral("name V(100), contact V(50), city V(50), street V(100), postalcode I"));
    return s;
}

} // namespace

cim_nyomtatas_rules::cim_nyomtatas_rules(label_tables &tables, db::Connection &local) : tables_(tables), local_(local) {}

cim_nyomtatas_rules::~cim_nyomtatas_rules() = default;

bool cim_nyomtatas_rules::load()
{
    try {
        // A customer whose active flag is null counts as active.
        tables_.open_customer(db::filter("where active = 1 or active is null"));
    } catch (const db::error &) {
        return false;
    }
    // The load counts as successful only if the cursor can also be found under its alias.
    return full_list() != nullptr;
}

core::Cursor *cim_nyomtatas_rules::full_list() const
{
    return tables_.session().find(QStringLiteral("cCustomer"));
}

QString cim_nyomtatas_rules::status_text() const
{
    const core::Cursor *c = full_list();
    return QStringLiteral("%1 ügyfél adata listázva.").arg(c ? c->count() : 0);
}

// Copies the present rows, appends one row for each id found and loads the whole set. With three
// rows present and two ids, one of them unknown, the list ends with four rows numbered 1 to 4.
void cim_nyomtatas_rules::add(const std::vector<Value> &customer_ids)
{
    core::Cursor *full = full_list();
    if (!full)
        return;
    if (!working_)
        working_ = std::make_unique<core::Cursor>(QStringLiteral("tmpUgyfelek"), working_schema());
    const int id_col = full->column_index(QStringLiteral("customer_id"));
    std::vector<std::vector<Value>> rows;
    for (int recno : working_->visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < working_schema().size(); ++i)
            row.push_back(working_->value(recno, i));
        rows.push_back(std::move(row));
    }
    const std::vector<int> all = full->visible_rows();
    // Going through the ids on the outside keeps the caller's order. The break takes just the
    // first record with that id, and an id without a visible record adds nothing.
    for (const Value &id : customer_ids) {
        for (int recno : all) {
            if (full->value(recno, id_col) == id) {
                auto v = [&](const char *col) { return full->value(recno, full->column_index(QString::fromLatin1(col))); };
                // The values follow the order of working_schema(), with postal_code going into
                // postalcode. The closing 0 only holds the place of sorszam until renumber() sets
                // it.
                rows.push_back({id, v("name"), v("contact"), v("city"), v("postal_code"), v("street"), Value(false),
                                Value(core::Decimal(0, 0))});
                break;
            }
        }
    }
    working_->load(std::move(rows));
    renumber();
}

// Rewrites sorszam as 1, 2, 3 and so on in visible order. If the second of four rows is dropped,
// the numbers 1, 3, 4 become 1, 2, 3.
void cim_nyomtatas_rules::renumber()
{
    if (!working_)
        return;
    std::vector<std::vector<Value>> rows;
    int n = 0;
    const int sorszam = working_schema().index_of(QStringLiteral("sorszam"));
    for (int recno : working_->visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < working_schema().size(); ++i)
            row.push_back(working_->value(recno, i));
        row[static_cast<size_t>(sorszam)] = Value(core::Decimal(++n, 0));
        rows.push_back(std::move(row));
    }
    working_->load(std::move(rows));
}

void cim_nyomtatas_rules::remove(const std::vector<int> &positions)
{
    if (!working_)
        return;
    // Positions are matched through sorszam, so the numbers must be gapless first. Positions 0 and
    // 2 of four rows drop numbers 1 and 3; the rows numbered 2 and 4 stay and become 1 and 2.
    renumber();
    // As a set, a position given twice counts once, and one beyond the list matches no row.
    const std::set<int> marked(positions.begin(), positions.end());
    std::vector<std::vector<Value>> kept;
    const int sorszam = working_schema().index_of(QStringLiteral("sorszam"));
    for (int recno : working_->visible_rows()) {
        if (marked.count(static_cast<int>(working_->value(recno, sorszam).to_int()) - 1))
            continue;
        std::vector<Value> row;
        for (int i = 0; i < working_schema().size(); ++i)
            row.push_back(working_->value(recno, i));
        kept.push_back(std::move(row));
    }
    working_->load(std::move(kept));
    renumber();
}

// Needs a working list; print() checks for one before calling. Dropping, creating and filling the
// table share one transaction, so the old labels are replaced as a unit.
void cim_nyomtatas_rules::write_label_table()
{
    db::in_transaction(local_, [&] {
        local_.execute(QStringLiteral("DROP TABLE IF EXISTS prntUgyfelek"));
        local_.execute(QStringLiteral("CREATE TABLE prntUgyfelek (name VARCHAR(100), contact VARCHAR(50), "
                                      "city VARCHAR(50), street VARCHAR(100), postalcode INTEGER)"));
        const core::Schema &s = working_schema();
        // The order must match the column list of the INSERT below, whose placeholders are filled
        // by position.
        const int cols[] = {s.index_of(QStringLiteral("name")), s.index_of(QStringLiteral("contact")),
                            s.index_of(QStringLiteral("city")), s.index_of(QStringLiteral("street")),
                            s.index_of(QStringLiteral("postalcode"))};
        for (int recno : working_->visible_rows()) {
            std::vector<Value> params;
            for (int c : cols)
                params.push_back(working_->value(recno, c));
            local_.execute(QStringLiteral("INSERT INTO prntUgyfelek (name, contact, city, street, postalcode) "
                                          "VALUES (?, ?, ?, ?, ?)"),
                           params);
        }
    });
}

std::unique_ptr<core::Cursor> cim_nyomtatas_rules::label_rows() const
{
    // Asks the catalogue first, because selecting from a missing table would be an error, while a
    // table not yet created is a normal state here. Both names are lowered since SQLite ignores
    // case in table names.
    const db::result_set exists = local_.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
        {Value("prntUgyfelek")});
    if (exists.empty())
        return nullptr;
    auto c = std::make_unique<core::Cursor>(QStringLiteral("prntUgyfelek"), label_schema());
    // The rows were inserted in list order into a new table, so rowid order gives the labels in
    // that same order.
    const db::result_set rows =
        local_.query(QStringLiteral("SELECT name, contact, city, street, postalcode FROM prntUgyfelek ORDER BY rowid"));
    std::vector<std::vector<Value>> loaded;
    for (const auto &r : rows.rows) {
        std::vector<Value> row;
        // Fits each database value to the type of the label column with the same index.
        for (int i = 0; i < label_schema().size(); ++i)
            row.push_back(core::conform(r[static_cast<size_t>(i)], label_schema().at(i).type, label_schema().at(i).name));
        loaded.push_back(std::move(row));
    }
    c->load(std::move(loaded));
    return c;
}

void cim_nyomtatas_rules::print()
{
    // Declared outside the try blocks because the report data below only borrows the cursor, which
    // must live until printing is over.
    std::unique_ptr<core::Cursor> labels;
    try {
        if (working_) {
            renumber();
            write_label_table();
        }
        labels = label_rows();
    } catch (const db::error &e) {
        platform::current_messages().warning(hiba, QStringLiteral("A címkék adatai nem írhatók: ") + e.message());
        return;
    } catch (const core::value_error &e) {
        platform::current_messages().warning(hiba, QStringLiteral("A címkék adatai nem olvashatók: ") + e.message());
        return;
    }
    // No table means nothing has been written to print, so this ends without a message.
    if (!labels)
        return;
    namespace report = platform::report;
    report::report_data data;
    data.rows = labels.get();
    data.vars = ui::report::program_variables();
    try {
        const report::document doc = report::run_report(services::globals().reportpath, QStringLiteral("cim_nyomtatas"), data);
        // Output trouble comes back in the result, while report_error is thrown, so both ways are
        // handled.
        const report::print_result r = ui::report::output().print(doc, report::print_mode::preview);
        if (r.failed())
            platform::current_messages().warning(hiba, QStringLiteral("A címkék nyomtatása nem sikerült.\n") + r.error);
    } catch (const report::report_error &e) {
        platform::current_messages().warning(hiba, QStringLiteral("A címkék nem nyomtathatók.\n") + e.message());
    }
}

// Destroys the cursor behind working_list(), so whoever still holds that pointer must let go of it
// first. The label table is left as it is.
void cim_nyomtatas_rules::close()
{
    working_.reset();
    tables_.close_customer();
}

} // namespace customers
