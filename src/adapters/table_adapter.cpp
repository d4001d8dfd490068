#include "adapters/table_adapter.h"

#include "core/cursor_fill.h"
#include "db/dialect.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

namespace adapters {
namespace {

using core::Value;

db::error refused(const QString &message)
{
    return db::error(db::error::kind::refused, message);
}

// A row limit is "TOP" and a whole number, nothing else.
QString checked_row_limit(const QString &row_limit)
{
    const QString t = row_limit.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression re(QStringLiteral(R"(^TOP\s+(\d{1,9})$)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(t);
    if (!m.hasMatch())
        throw refused(QStringLiteral("Érvénytelen sorkorlát: \"%1\". Csak \"TOP\" és egy egész szám adható meg.").arg(t));
    return QStringLiteral("TOP ") + m.captured(1);
}

// The clause is composed from the program's literals only (db::clause_text);
// a statement separator or a comment is refused here once more for the
// definitions' default filters, and the markers must match the values.
void check_clause(const db::filter &f)
{
    const QString &c = f.clause();
    if (c.contains(u';') || c.contains(QStringLiteral("--")) || c.contains(QStringLiteral("/*")))
        throw refused(QStringLiteral("A szűrőfeltétel nem tartalmazhat pontosvesszőt vagy megjegyzést; "
                                     "az értékeket paraméterként kell átadni."));
    const int markers = db::count_markers(c);
    if (markers != static_cast<int>(f.params().size()))
        throw refused(QStringLiteral("A szűrőfeltétel %1 paramétert vár, %2 érkezett.").arg(markers).arg(f.params().size()));
}

QString narrow_columns_text(const list_columns &columns)
{
    QStringList names;
    for (const QString &n : columns)
        names << n;
    return names.join(QStringLiteral(", "));
}

QString names_list(const table_def &d, const std::vector<int> &cols)
{
    QStringList names;
    for (int c : cols)
        names << db::sql_name(QString::fromUtf8(d.columns[static_cast<size_t>(c)].name));
    return names.join(QStringLiteral(", "));
}

} // namespace

QString table_adapter::compose(const QString &select_text, const QString &filter, const QString &row_limit)
{
    QString s = QStringLiteral("SELECT ");
    if (!row_limit.isEmpty())
        s += row_limit + u' ';
    s += select_text;
    if (!filter.isEmpty())
        s += u' ' + filter;
    return s;
}

table_adapter::table_adapter(db::Connection &c, core::DataSession &s, const table_def &def, db::filter where,
                             const QString &row_limit, const QString &alias, const list_columns &narrow)
    : conn_(c), session_(s), def_(def), where_(std::move(where)), alias_(alias.isEmpty() ? def.alias() : alias)
{
    row_limit_ = checked_row_limit(row_limit);
    set_narrow(narrow);
    if (where_.empty() && !def_.default_filter.empty())
        where_ = db::filter(def_.default_filter);
    if (!where_.empty())
        check_clause(where_);
    if (def_.fixed_select) {
        statement_ = QString::fromUtf8(def_.fixed_select);
        if (!where_.empty())
            statement_ += u' ' + where_.clause().trimmed();
    } else {
        QString select_text = def_.select_text();
        if (!narrow_.empty()) {
            QStringList names;
            for (const QString &n : narrow_)
                names << db::sql_name(n);
            select_text = names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + def_.select_source();
        }
        statement_ = compose(select_text, where_.clause().trimmed(), row_limit_);
    }
    load();
}

table_adapter::table_adapter(db::Connection &c, core::DataSession &s, const table_def &def,
                             std::function<std::vector<Value>()> params, const QString &alias, const list_columns &narrow)
    : conn_(c), session_(s), def_(def), proc_params_(std::move(params)), alias_(alias.isEmpty() ? def.alias() : alias)
{
    if (!def_.procedure)
        throw std::logic_error("not a list procedure: " + std::string(def_.name));
    set_narrow(narrow);
    statement_ = QStringLiteral("dbo.") + QString::fromUtf8(def_.procedure);
    load();
}

table_adapter::~table_adapter()
{
    if (cursor_ && !detached_) {
        releasing_ = true;
        try {
            session_.close(alias_, core::DataSession::unwritten::drop);
        } catch (const std::exception &e) {
            qWarning().noquote() << alias_ << "closing:" << e.what();
        }
    }
    // After the close: its last write may have joined an open unit of work.
    forget_unit();
}

void table_adapter::set_narrow(const list_columns &columns)
{
    if (columns.empty())
        return;
    // A list names the view it reads rows from by key; a table with one key column reads its own rows.
    const bool list = def_.rows_by_key_from && def_.row_key;
    if (!list && !(def_.server_table && def_.key.size() == 1 && !def_.fixed_select))
        throw std::logic_error("not a list that loads narrow: " + std::string(def_.name));
    const QString key = QString::fromUtf8(list ? def_.row_key : def_.key.front());
    const QString from = list ? QString::fromUtf8(def_.rows_by_key_from) : def_.select_source();
    std::vector<bool> loaded(def_.columns.size(), false);
    auto take = [&](const QString &name) {
        const int c = def_.column_index(name.toUtf8().constData());
        if (c < 0)
            throw std::logic_error("no such list column: " + name.toStdString());
        if (!loaded[static_cast<size_t>(c)])
            narrow_.push_back(QString::fromUtf8(def_.columns[static_cast<size_t>(c)].name));
        loaded[static_cast<size_t>(c)] = true;
        return c;
    };
    row_key_ = take(key);
    for (const QString &n : columns)
        take(n);
    QStringList others;
    for (size_t c = 0; c < loaded.size(); ++c)
        if (!loaded[c]) {
            left_out_.push_back(static_cast<int>(c));
            others << db::sql_name(QString::fromUtf8(def_.columns[c].name));
        }
    if (left_out_.empty())
        return;
    row_statement_ = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(others.join(QStringLiteral(", ")), from, db::sql_name(key));
}

// Once per row: the columns the narrow load left out, read by the row's key
// (one statement, kept prepared by the connection).
void table_adapter::fill_by_key(core::Cursor &c, int recno)
{
    const Value key = c.value(recno, row_key_);
    if (key.is_null())
        return;
    db::result_set r = conn_.query(row_statement_, {key});
    if (r.rows.empty())
        return;
    std::vector<Value> &got = r.rows.front();
    for (size_t i = 0; i < left_out_.size() && i < got.size(); ++i) {
        const column_def &col = def_.columns[static_cast<size_t>(left_out_[i])];
        c.set_loaded_value(recno, left_out_[i], core::fit_to_column(std::move(got[i]), col.type, QString::fromUtf8(col.name)));
    }
}

core::Cursor &table_adapter::cursor()
{
    if (!cursor_)
        throw std::logic_error("cursor closed: " + alias_.toStdString());
    return *cursor_;
}

void table_adapter::load()
{
    // The first load makes the cursor; when it fails the cursor goes again, and
    // the session's selection is as it was.
    const bool first = !cursor_;
    const QString selected_before = first && session_.selected() ? session_.selected()->alias() : QString();
    if (first) {
        cursor_ = &session_.create(alias_, def_.schema());
        cursor_->set_leave_hook([this](int recno) { return on_leave(recno); });
        close_hook_ = cursor_->add_close_hook([this] { cursor_ = nullptr; });
        if (!left_out_.empty())
            cursor_->set_row_filler(left_out_, [this](core::Cursor &c, int recno) { fill_by_key(c, recno); });
    }
    try {
        // Straight from the server's rows into the column store; the cursor's
        // rows change only once every row has come.
        if (proc_params_) {
            std::vector<db::proc_param> params;
            for (auto &v : proc_params_())
                params.emplace_back(std::move(v));
            // A narrow list names the columns it asks for in one more parameter.
            if (!narrow_.empty())
                params.emplace_back(Value(narrow_columns_text(narrow_)));
            // A list's columns are found by name: a procedure may return more than its callers read.
            core::cursor_fill fill(*cursor_, core::cursor_fill::columns_by::name);
            conn_.call_procedure(QString::fromUtf8(def_.procedure), params, fill);
            unit_marks_.clear();
            fill.finish();
        } else {
            // A narrow select returns the loaded columns in their own order.
            core::cursor_fill fill(*cursor_, narrow_.empty() ? core::cursor_fill::columns_by::position
                                                             : core::cursor_fill::columns_by::name);
            conn_.query_into(statement_, where_.params(), fill);
            // Fresh rows: nothing of the old ones is left to give back.
            unit_marks_.clear();
            fill.finish();
        }
    } catch (...) {
        if (first && cursor_) {
            cursor_->remove_close_hook(close_hook_);
            session_.close(alias_, core::DataSession::unwritten::drop);
            cursor_ = nullptr;
            if (!selected_before.isEmpty())
                session_.select(selected_before);
        }
        throw;
    }
}

void table_adapter::refresh()
{
    if (!cursor_)
        throw std::logic_error("cursor closed: " + alias_.toStdString());
    load();
}

void table_adapter::write_row(int recno, write_mode mode)
{
    const bool forced = mode == write_mode::forced;
    core::Cursor &c = *cursor_;
    const QString table = db::sql_name(def_.table());
    const auto state = c.state(recno);
    const std::vector<int> keys = def_.key_columns();

    // The row as the server holds it: its key as loaded (null-safe), and with the
    // stricter match rule the loaded values of the columns this save changes.
    // In the compared mode a column that already holds the new value matches as well.
    auto where_for = [&](const std::vector<int> &compared, std::vector<Value> &params) {
        QStringList conds;
        auto equal_to = [&](const QString &name, const Value &v) {
            if (v.is_null())
                return name + QStringLiteral(" IS NULL");
            params.push_back(v);
            return name + QStringLiteral(" = ?");
        };
        auto add = [&](int col, bool or_new) {
            const QString name = db::sql_name(QString::fromUtf8(def_.columns[static_cast<size_t>(col)].name));
            const QString old_cond = equal_to(name, c.old_value(recno, col));
            if (or_new && state != core::Cursor::row_state::deleted)
                conds << u'(' + old_cond + QStringLiteral(" OR ") + equal_to(name, c.value(recno, col)) + u')';
            else
                conds << old_cond;
        };
        for (int k : keys)
            add(k, false);
        for (int col : compared)
            if (!def_.is_key(def_.columns[static_cast<size_t>(col)].name))
                add(col, mode == write_mode::compared);
        return conds.join(QStringLiteral(" AND "));
    };
    const bool compare = mode == write_mode::compared || (!forced && def_.match == match_rule::key_and_changed);

    if (state == core::Cursor::row_state::appended) {
        std::vector<int> cols;
        std::vector<Value> params;
        for (int col : def_.written_columns())
            if (!c.value(recno, col).is_null()) {
                cols.push_back(col);
                params.push_back(c.value(recno, col));
            }
        QString sql;
        if (cols.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            for (size_t i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names_list(def_, cols), marks.join(QStringLiteral(", ")));
        }
        const bool server_key = def_.identity && !keys.empty() && !def_.columns[static_cast<size_t>(keys.front())].written;
        if (server_key)
            sql += QStringLiteral(" RETURNING ") + db::sql_name(QString::fromUtf8(def_.columns[static_cast<size_t>(keys.front())].name));
        const db::exec_result r = conn_.execute(sql, params);
        if (server_key)
            pending_ids_.emplace_back(recno, r.new_id);
        return;
    }

    if (state == core::Cursor::row_state::deleted) {
        std::vector<Value> params;
        const QString where = where_for(compare ? c.changed_columns(recno) : std::vector<int>{}, params);
        const db::exec_result r = conn_.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), params);
        if (r.rows_affected == 0 && !forced)
            throw db::error(db::error::kind::conflict,
                            QStringLiteral("A törlendő sort időközben egy másik munkaállomás módosította vagy törölte."));
        return;
    }

    std::vector<int> changed;
    for (int col : c.changed_columns(recno))
        if (def_.columns[static_cast<size_t>(col)].written)
            changed.push_back(col);
    if (changed.empty())
        return;
    QStringList sets;
    std::vector<Value> params;
    for (int col : changed) {
        sets << db::sql_name(QString::fromUtf8(def_.columns[static_cast<size_t>(col)].name)) + QStringLiteral(" = ?");
        params.push_back(c.value(recno, col));
    }
    const QString where = where_for(compare ? changed : std::vector<int>{}, params);
    const db::exec_result r =
        conn_.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where), params);
    if (r.rows_affected == 0)
        throw db::error(db::error::kind::conflict,
                        compare ? QStringLiteral("A sort időközben egy másik munkaállomás módosította vagy törölte; "
                                                 "a változtatás nem menthető.")
                                : QStringLiteral("A sor már nincs meg a kiszolgálón; a változtatás nem menthető."));
}

bool table_adapter::save(bool all_rows, bool forced)
{
    return save_rows(all_rows, forced ? write_mode::forced : write_mode::by_definition);
}

bool table_adapter::save_compared(bool all_rows)
{
    return save_rows(all_rows, write_mode::compared);
}

bool table_adapter::save_rows(bool all_rows, write_mode mode)
{
    last_error_.clear();
    if (!cursor_)
        return true;
    if (!def_.server_table) {
        last_error_ = QStringLiteral("A(z) %1 csak olvasható.").arg(alias_);
        return !cursor_->has_pending() ? true : false;
    }
    std::vector<int> rows;
    if (all_rows) {
        rows = cursor_->pending_rows();
    } else if (const int cur = cursor_->recno(); cur >= 0) {
        for (int r : cursor_->pending_rows())
            if (r == cur)
                rows.push_back(r);
    }
    if (rows.empty())
        return true;
    const int key_col = def_.key.empty() ? -1 : def_.key_columns().front();
    // Inside a unit of work the server may still drop these rows: remember each
    // row as it was before the unit first wrote it.
    const bool in_unit = conn_.in_transaction();
    std::vector<unit_mark> marks;
    if (in_unit)
        for (int r : rows)
            if (std::none_of(unit_marks_.begin(), unit_marks_.end(), [r](const unit_mark &m) { return m.recno == r; }))
                marks.push_back({r, cursor_->mark(r), false});
    pending_ids_.clear();
    try {
        db::in_transaction(conn_, [&] {
            for (int r : rows)
                write_row(r, mode);
        });
    } catch (const db::error &e) {
        last_error_ = e.message();
        last_error_kind_ = e.what_kind();
        pending_ids_.clear();
        return false;
    } catch (const core::value_error &e) {
        last_error_ = e.message();
        last_error_kind_ = db::error::kind::general;
        pending_ids_.clear();
        return false;
    }
    // Only what the server committed, or what the open unit holds, becomes the cursor's loaded state.
    for (const auto &[recno, id] : pending_ids_)
        if (!id.is_null()) {
            cursor_->set_loaded_value(recno, key_col, core::conform(id, def_.columns[static_cast<size_t>(key_col)].type));
            for (auto &m : marks)
                if (m.recno == recno)
                    m.key_given = true;
        }
    pending_ids_.clear();
    for (int r : rows)
        cursor_->accept(r);
    if (in_unit) {
        unit_marks_.insert(unit_marks_.end(), marks.begin(), marks.end());
        if (!unit_listener_)
            unit_listener_ = conn_.on_transaction_end([this](bool committed) { unit_ended(committed); });
    }
    return true;
}

void table_adapter::unit_ended(bool committed)
{
    unit_listener_ = 0;
    const std::vector<unit_mark> marks = std::move(unit_marks_);
    unit_marks_.clear();
    if (committed || !cursor_)
        return;
    const int key_col = def_.key.empty() ? -1 : def_.key_columns().front();
    for (const unit_mark &m : marks) {
        if (m.recno >= cursor_->physical_count())
            continue;
        cursor_->restore(m.recno, m.mark);
        // The server has no such key: the row gets one again when it is stored.
        if (m.key_given)
            cursor_->set_loaded_value(m.recno, key_col, Value());
    }
}

void table_adapter::forget_unit()
{
    if (unit_listener_)
        conn_.forget_transaction_end(unit_listener_);
    unit_listener_ = 0;
    unit_marks_.clear();
}

bool table_adapter::on_leave(int recno)
{
    if (!cursor_ || !def_.server_table)
        return true;
    const bool all = recno < 0;
    if (!all && cursor_->recno() != recno)
        return true;
    if (save_rows(all, write_mode::by_definition)) {
        told_failure_.clear();
        return true;
    }
    const QString table = def_.table();
    // The same refusal of the same unchanged edits is told once: a later close
    // tries again, quietly, and a new edit or a new refusal is told afresh.
    const QString failure = failure_of(all);
    if (failure == told_failure_) {
        qWarning().noquote() << alias_ << table << "still not written:" << last_error_;
        return releasing_;
    }
    told_failure_ = failure;
    if (write_failed)
        write_failed(table, last_error_);
    else
        qWarning().noquote() << alias_ << table << last_error_;
    // The adapter's release closes the cursor all the same; any other close keeps it.
    return releasing_;
}

QString table_adapter::failure_of(bool all_rows) const
{
    QString f = last_error_;
    std::vector<int> rows = cursor_->pending_rows();
    if (!all_rows)
        std::erase_if(rows, [this](int r) { return r != cursor_->recno(); });
    const int columns = cursor_->schema().size();
    for (int r : rows) {
        f += QStringLiteral("\x1d%1:%2").arg(r).arg(static_cast<int>(cursor_->state(r)));
        for (int c = 0; c < columns; ++c)
            f += u'\x1e' + cursor_->value(r, c).to_text();
    }
    return f;
}

void table_adapter::revert(bool all_rows)
{
    if (!cursor_)
        return;
    if (all_rows)
        cursor_->revert_all();
    else if (cursor_->recno() >= 0)
        cursor_->revert(cursor_->recno());
}

void table_adapter::detach()
{
    forget_unit();
    detached_ = true;
    if (cursor_) {
        // A detached cursor keeps what it holds: every row is read whole now.
        if (!left_out_.empty())
            for (int r = 0; r < cursor_->physical_count(); ++r)
                cursor_->value(r, left_out_.front());
        cursor_->set_row_filler({}, {});
        cursor_->set_leave_hook({});
        cursor_->remove_close_hook(close_hook_);
    }
}

} // namespace adapters
