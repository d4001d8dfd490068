/*
 * Runs SQL on one SQLite file. The constructor opens it, installs Unicode-aware text functions and
 * prepares the transaction statements. Parameterized statements go through run(), which takes a
 * kept or fresh statement, binds, steps and hands the rows to a result set, a callback or a sink.
 * The column's declared type decides how a cell is read, since SQLite has no storage class for
 * dates, booleans or exact decimals. Registered SQL functions may run statements on the connection
 * that is calling them, so a kept statement is marked busy while in use.
 */
#include "db/sqlite_connection.h"

#include "core/collation.h"
#include "db/dialect.h"
#include "db/cell_read.h"
#include "db/procedures.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringDecoder>
#include <sqlite3.h>

namespace db {
namespace {

QString text_arg(sqlite3_value *v)
{
    // The text is fetched before its length: fetching may convert the value to UTF-8, and only
    // then is the byte count the right one.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void result_text(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as b is gone when this function
    // returns.
    sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// Takes the place of the built-in lower(), which folds ASCII letters only, so that "ÁRVÍZ" becomes
// "árvíz". NULL stays NULL.
void fold_lower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    result_text(ctx, text_arg(argv[0]).toLower());
}

void fold_upper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    result_text(ctx, text_arg(argv[0]).toUpper());
}

// LIKE with % and _ over Unicode letters, case folded as PostgreSQL's ILIKE does;
// SQLite's own folds ASCII only.
bool like_match(QStringView pat, QStringView s, QChar esc, bool has_esc)
{
    // p and i walk the pattern and the text; star_p and star_i remember the last % and where its
    // match began. With "a%c" on "abcc", % first takes nothing, then "b", then "bc" after the
    // first c leaves text over, and the last c ends the match.
    qsizetype p = 0, i = 0, star_p = -1, star_i = 0;
    while (i < s.size()) {
        if (p < pat.size()) {
            QChar pc = pat[p];
            if (has_esc && pc == esc && p + 1 < pat.size()) {
                if (pat[p + 1] == s[i]) {
                    p += 2;
                    ++i;
                    continue;
                }
            } else if (pc == u'%') {
                star_p = p++;
                star_i = i;
                continue;
            } else if (pc == u'_' || pc == s[i]) {
                ++p;
                ++i;
                continue;
            }
        }
        // On a mismatch the last % takes one more character and the rest of the pattern starts
        // over. Earlier % signs need no retry, because the last one can absorb whatever they would
        // have.
        if (star_p >= 0) {
            p = star_p + 1;
            i = ++star_i;
            continue;
        }
        return false;
    }
    // The text is used up, and only % can match nothing: "ab%%" matches "ab", "ab_" does not.
    while (p < pat.size() && pat[p] == u'%')
        ++p;
    return p == pat.size();
}

void unicode_like(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // like(pattern, text[, escape]) as SQLite calls it for "text LIKE pattern".
    // A bound pattern stays the same for the whole statement: it is folded once
    // and kept with the statement (SQLite may drop what is kept at any time).
    QString pattern;
    if (const auto *kept = static_cast<const QString *>(sqlite3_get_auxdata(ctx, 0))) {
        pattern = *kept;
    } else {
        pattern = text_arg(argv[0]).toLower();
        // SQLite gets a string of its own, since it may run the deleter even before this call
        // returns; the local pattern stays usable either way.
        sqlite3_set_auxdata(ctx, 0, new QString(pattern), [](void *p) { delete static_cast<QString *>(p); });
    }
    // The row's text is decoded into one buffer that every call reuses.
    static thread_local QString text;
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        const int n = sqlite3_value_bytes(argv[1]);
        // UTF-8 never yields more UTF-16 units than it has bytes, so n units are enough room. "őr"
        // is 3 bytes but 2 units, and truncate drops the unused one.
        text.resize(n);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QChar *end = utf8.appendToBuffer(text.data(), QByteArrayView(p, n));
        text.truncate(end - text.data());
        text = std::move(text).toLower();
    }
    QChar esc;
    bool has_esc = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = text_arg(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e[0];
        has_esc = true;
    }
    sqlite3_result_int(ctx, like_match(pattern, text, esc, has_esc) ? 1 : 0);
}

// md5() as PostgreSQL has it: lower-case hexadecimal of the UTF-8 text.
void md5_hex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray hex = QCryptographicHash::hash(QByteArray(p, sqlite3_value_bytes(argv[0])), QCryptographicHash::Md5).toHex();
    sqlite3_result_text(ctx, hex.constData(), static_cast<int>(hex.size()), SQLITE_TRANSIENT);
}

// SQLite passes byte counts and no terminator, so the lengths must be used. Indexes built with
// this collation are sorted by it: if the order changes, they must be rebuilt or lookups miss
// rows.
int hungarian_collation(void *, int la, const void *a, int lb, const void *b)
{
    const QString sa = QString::fromUtf8(static_cast<const char *>(a), la);
    const QString sb = QString::fromUtf8(static_cast<const char *>(b), lb);
    return core::hungarian_compare(sa, sb);
}

// SQLite reports a declared type only for a result column that comes straight from a table column.
// An expression such as SUM(x) has none and ends as nullopt, so its cells are read by storage
// class alone.
std::optional<core::field_type> declared_type(const char *decl)
{
    if (!decl)
        return std::nullopt;
    const QString d = QString::fromLatin1(decl).trimmed().toUpper();
    // Cuts out what stands between the brackets: for NUMERIC(12,2), from is 8, the length of
    // "NUMERIC(", and the result is "12,2".
    auto inner = [&](int from) { return d.mid(from, d.indexOf(u')') - from); };
    if (d.startsWith(u"VARCHAR("))
        return core::type::V(inner(8).toInt());
    if (d.startsWith(u"CHAR("))
        return core::type::C(inner(5).toInt());
    if (d.startsWith(u"NUMERIC(")) {
        const QStringList ps = inner(8).split(u',');
        // A missing part reads as 0, so NUMERIC(10) has scale 0.
        return core::type::N(ps.value(0).toInt(), ps.value(1).toInt());
    }
    if (d == u"INTEGER" || d == u"INT")
        return core::type::I;
    if (d == u"BOOLEAN")
        return core::type::L;
    if (d == u"TIMESTAMP" || d == u"DATETIME")
        return core::type::T;
    if (d == u"DATE")
        return core::type::D;
    if (d == u"TEXT")
        return core::type::M;
    return std::nullopt;
}

// The cell's storage class comes first, because SQLite lets one column hold several; the declared
// type then refines it. An integer 5 in a NUMERIC(12,2) column becomes 5.00, and an integer 1 in a
// BOOLEAN column becomes true.
Value read_column(sqlite3_stmt *st, int i, const std::optional<core::field_type> &t)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const auto n = sqlite3_column_int64(st, i);
        if (t && t->kind == core::field_kind::L)
            return Value(n != 0);
        if (t && t->kind == core::field_kind::N)
            return Value(core::Decimal::from_int(n).widened(t->scale));
        return Value(n);
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        // The declared scale removes binary noise: a stored 0.30000000000000004 reads as 0.30 at
        // scale 2.
        if (t && t->kind == core::field_kind::N)
            return Value(core::Decimal::from_double(d, t->scale));
        return Value(core::Decimal::from_double(d));
    }
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        QString s = QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        // A text that does not parse as its declared type is no error; it falls through and is
        // returned as text.
        if (t) {
            if (t->kind == core::field_kind::T) {
                if (auto dt = core::parse_datetime(s))
                    return Value(*dt);
            } else if (t->kind == core::field_kind::D) {
                if (auto d = core::parse_date(s))
                    return Value(*d);
            } else if (t->kind == core::field_kind::N) {
                if (auto d = core::Decimal::parse(s))
                    return Value(d->rounded(t->scale));
            }
        }
        return Value(std::move(s));
    }
    }
}

// The same reading as read_column, given to a sink: numbers and texts as they
// are, without a Value for them. The cell is read through its sqlite3_value,
// one call into the statement per cell (a connection belongs to one thread).
void give_column(sqlite3_stmt *st, int i, const std::optional<core::field_type> &t, core::cell_sink &into)
{
    sqlite3_value *cell = sqlite3_column_value(st, i);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        into.null(i);
        return;
    case SQLITE_INTEGER: {
        const auto n = sqlite3_value_int64(cell);
        if (t && t->kind == core::field_kind::L)
            into.boolean(i, n != 0);
        else if (t && t->kind == core::field_kind::N)
            into.decimal(i, core::Decimal::from_int(n).widened(t->scale));
        else
            into.integer(i, n);
        return;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(cell);
        into.decimal(i, t && t->kind == core::field_kind::N ? core::Decimal::from_double(d, t->scale) : core::Decimal::from_double(d));
        return;
    }
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(cell));
        const int n = sqlite3_value_bytes(cell);
        if (t && t->kind == core::field_kind::T) {
            if (auto ms = cell_read::iso_datetime_ms(p, n))
                return into.datetime_ms(i, *ms);
        } else if (t && t->kind == core::field_kind::D) {
            if (auto days = cell_read::iso_date_days(p, n))
                return into.date_days(i, *days + cell_read::julian_of_1970);
        } else if (!t || t->kind != core::field_kind::N) {
            // The sink gets SQLite's own bytes, valid only until the statement steps on or is
            // reset, so it must copy what it wants to keep.
            return into.text(i, p, n);
        }
        // Left for here are dates and times that the direct readers did not accept, and text in a
        // numeric column. read_column parses them its own way or gives back the plain text.
        into.value(i, read_column(st, i, t));
        return;
    }
    }
}

// Parameters count from 1, unlike result columns, which count from 0.
void bind_value(sqlite3_stmt *st, int i, const Value &v)
{
    switch (v.type()) {
    case Value::kind::null: sqlite3_bind_null(st, i); break;
    case Value::kind::integer: sqlite3_bind_int64(st, i, v.as_int()); break;
    case Value::kind::boolean: sqlite3_bind_int(st, i, v.as_bool() ? 1 : 0); break;
    case Value::kind::decimal: {
        // The file keeps decimals with numeric affinity (a REAL for fractions), so a
        // double is what it would store anyway; every read rounds back to the scale.
        const auto &d = v.as_decimal();
        // At scale 0 the mantissa is the number itself. Bound as an integer it stays exact even
        // above 2^53, where a double would lose the last digits.
        if (d.scale() == 0)
            sqlite3_bind_int64(st, i, d.mantissa());
        else
            sqlite3_bind_double(st, i, d.to_double());
        break;
    }
    case Value::kind::text: {
        const QByteArray b = v.as_text().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::kind::date: {
        const QByteArray b = v.as_date().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::kind::datetime: {
        const QDateTime &dt = v.as_datetime();
        QString s = core::iso_datetime(dt);
        // Milliseconds are padded to three digits: 7 ms is written ".007", while ".7" would mean
        // 700 ms. A zero fraction is left out, so a whole second has a single spelling and
        // compares equal as text.
        if (dt.time().msec() != 0)
            s += u'.' + QString::number(dt.time().msec()).rightJustified(3, u'0');
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// A registered SQL function as one connection installed it.
struct installed_function {
    sqlite_connection *conn;
    sql_function_fn fn;
};

// Runs inside a sqlite3_step of the calling statement. The function may use the same connection,
// even with the SQL text now being run, which is why run() checks the busy mark.
void call_sql_function(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *f = static_cast<installed_function *>(sqlite3_user_data(ctx));
    std::vector<Value> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_NULL: args.emplace_back(); break;
        case SQLITE_INTEGER: args.emplace_back(static_cast<std::int64_t>(sqlite3_value_int64(argv[i]))); break;
        case SQLITE_FLOAT: args.emplace_back(core::Decimal::from_double(sqlite3_value_double(argv[i]))); break;
        default: args.emplace_back(text_arg(argv[i])); break;
        }
    }
    // No exception may unwind through SQLite's C frames, so each one becomes the error of the
    // calling statement. Only the message travels: the outer statement fails with kind general,
    // whatever the inner kind was.
    try {
        const Value r = f->fn(*f->conn, args);
        switch (r.type()) {
        case Value::kind::null: sqlite3_result_null(ctx); break;
        case Value::kind::integer: sqlite3_result_int64(ctx, r.as_int()); break;
        case Value::kind::boolean: sqlite3_result_int(ctx, r.as_bool() ? 1 : 0); break;
        case Value::kind::decimal:
            if (r.as_decimal().scale() == 0)
                sqlite3_result_int64(ctx, r.as_decimal().mantissa());
            else
                sqlite3_result_double(ctx, r.as_decimal().to_double());
            break;
        // Text goes back as it is; dates and times go back in their text form.
        default: result_text(ctx, r.to_text()); break;
        }
    } catch (const error &e) {
        const QByteArray m = e.message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

struct statement_guard {
    sqlite3_stmt *st = nullptr;
    // Finalizing a null statement does nothing, so the guard may stay empty.
    ~statement_guard() { sqlite3_finalize(st); }
};

} // namespace

sqlite_connection::sqlite_connection(const connection_string &cs)
{
    file_ = cs.value(QStringLiteral("Data Source"));
    if (file_.isEmpty())
        throw error(error::kind::connection, QStringLiteral("Nincs megadva az adatbázis fájl (Data Source)."));
    // One connection belongs to one thread; SQLite's own locking per call is not needed.
    const int rc = sqlite3_open_v2(file_.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and must be closed.
        // The message is copied first, as closing frees it.
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw error(error::kind::connection, QStringLiteral("Az adatbázis nem nyitható meg (%1): %2").arg(file_, msg));
    }
    // From here on result codes carry details in their upper bits, so comparisons with a basic
    // code must mask with 0xff first.
    sqlite3_extended_result_codes(db_, 1);
    // "Busy Timeout" (ms) as older strings name it, else the lock timeout of every backend.
    const int timeout = cs.has(QStringLiteral("Busy Timeout")) ? cs.value(QStringLiteral("Busy Timeout")).toInt() : cs.lock_timeout_ms();
    sqlite3_busy_timeout(db_, timeout);
    // SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite call a
    // function once for constant arguments. Registering lower, upper and like with the built-in
    // argument counts overrides the built-in ones, and the LIKE operator goes through like as
    // well.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db_, "lower", 1, flags, nullptr, fold_lower, nullptr, nullptr);
    sqlite3_create_function(db_, "upper", 1, flags, nullptr, fold_upper, nullptr, nullptr);
    sqlite3_create_function(db_, "like", 2, flags, nullptr, unicode_like, nullptr, nullptr);
    sqlite3_create_function(db_, "like", 3, flags, nullptr, unicode_like, nullptr, nullptr);
    sqlite3_create_function(db_, "md5", 1, flags, nullptr, md5_hex, nullptr, nullptr);
    sqlite3_create_collation(db_, "HU", SQLITE_UTF8, nullptr, hungarian_collation);
    // Readers go on while one workstation writes.
    execute_script(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-%1;").arg(page_cache_kib));
    // Take the write lock at once: a test and its change never interleave with
    // another workstation's. A read transaction takes none.
    const char *const controls[control_count] = {"BEGIN IMMEDIATE", "BEGIN DEFERRED", "COMMIT", "ROLLBACK"};
    // The order of the texts must match the values that index control_: begin_write, begin_read,
    // commit_work, rollback_work.
    for (int i = 0; i < control_count; ++i) {
        const int prc = sqlite3_prepare_v3(db_, controls[i], -1, SQLITE_PREPARE_PERSISTENT, &control_[i], nullptr);
        if (prc != SQLITE_OK)
            fail(prc, QString::fromLatin1(controls[i]));
    }
}

sqlite_connection::~sqlite_connection()
{
    // Statements go before the handle: sqlite3_close_v2 would otherwise keep the file open until
    // the last one is finalized. Closing also deletes the installed_function objects.
    for (auto &[text, kept] : statements_)
        sqlite3_finalize(kept.st);
    for (sqlite3_stmt *st : control_)
        sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

void sqlite_connection::set_busy_timeout(int ms)
{
    sqlite3_busy_timeout(db_, ms);
}

// Reads the connection's last message, so it must be called before any other SQLite call on this
// handle can replace it.
void sqlite_connection::fail(int rc, const QString &sql) const
{
    QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    error::kind k = error::kind::general;
    // The mask reduces an extended code to its basic one: 2067, a unique violation, is 8 * 256 +
    // 19, and 19 is SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: k = error::kind::constraint; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: k = error::kind::busy; break;
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: k = error::kind::connection; break;
    default: break;
    }
    if (k == error::kind::busy)
        msg = busy_message();
    throw error(k, msg, sql);
}

void sqlite_connection::install_sql_functions()
{
    installed_functions_ = sql_functions_generation();
    // The whole registry is installed each time. A function already present with the same name and
    // argument count is replaced, and SQLite then deletes its former installed_function.
    for (const sql_function &f : sql_functions()) {
        auto *installed = new installed_function{this, f.fn};
        // SQLite owns `installed` from here and deletes it when the function is replaced or the file closed.
        sqlite3_create_function_v2(db_, f.name.toUtf8().constData(), f.arguments, SQLITE_UTF8, installed, call_sql_function,
                                   nullptr, nullptr, [](void *p) { delete static_cast<installed_function *>(p); });
    }
}

// Takes ownership of st and files it under the caller's text, not the rewritten one, so that a
// later hit needs no rewriting.
sqlite_connection::cached_statement &sqlite_connection::keep_statement(const QString &text, sqlite3_stmt *st, const QString &sql)
{
    constexpr size_t kept_statements = 96;
    if (statements_.size() >= kept_statements) {
        auto oldest = statements_.end();
        // Finds the least recently used statement that is not busy. A busy one is being stepped by
        // a run further up the stack, which holds a pointer to its entry; if all are busy, none is
        // dropped and the cache grows past its limit.
        for (auto it = statements_.begin(); it != statements_.end(); ++it)
            if (!it->second.busy && (oldest == statements_.end() || it->second.last_use < oldest->second.last_use))
                oldest = it;
        if (oldest != statements_.end()) {
            sqlite3_finalize(oldest->second.st);
            statements_.erase(oldest);
        }
    }
    cached_statement &c = statements_[text];
    c.st = st;
    c.sql = sql;
    c.insert = sql.trimmed().startsWith(u"insert", Qt::CaseInsensitive);
    return c;
}

// All parameterized work comes through here; the arguments choose where rows go: a sink, a
// callback, or a result set. Only the first statement of the text is compiled, so several in one
// text belong in execute_script.
void sqlite_connection::run(const QString &sql_in, const std::vector<Value> &params, result_set *columns_out,
                            const std::function<void(std::vector<Value> &&)> *row, exec_result *exec, core::cell_sink *into)
{
    if (installed_functions_ != sql_functions_generation())
        install_sql_functions();
    statement_guard own;  // a statement prepared for this run only
    cached_statement *kept = nullptr;
    auto found = statements_.find(sql_in);
    // The text may be in use already, when a row callback or an SQL function runs the same
    // statement again. Stepping it here would disturb the outer run, so the inner one prepares its
    // own copy, finalized at the end.
    if (found != statements_.end() && !found->second.busy) {
        kept = &found->second;
    } else {
        const QString sql = rewrite_sql(sql_in, backend::sqlite);
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
                                          found == statements_.end() ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(rc, sql);
        }
        if (!st)
            return;  // blank statement
        if (found == statements_.end())
            kept = &keep_statement(sql_in, st, sql);
        else
            own.st = st;
    }
    sqlite3_stmt *st = kept ? kept->st : own.st;
    // A kept statement goes back reset and unbound, whatever happens below, so
    // that it holds no lock and no value between runs.
    struct release_kept {
        cached_statement *c;
        ~release_kept()
        {
            if (c) {
                sqlite3_reset(c->st);
                sqlite3_clear_bindings(c->st);
                c->busy = false;
            }
        }
    } release{kept};
    if (kept) {
        kept->busy = true;
        kept->last_use = ++uses_;
    }
    const QString sql = kept ? kept->sql : QString::fromUtf8(sqlite3_sql(st));
    const int expected = sqlite3_bind_parameter_count(st);
    // SQLite would take an unbound parameter as NULL and run anyway, so the count is checked
    // before anything is bound.
    if (expected != static_cast<int>(params.size()))
        throw error(error::kind::refused,
                    QStringLiteral("A parancs %1 paramétert vár, %2 érkezett.").arg(expected).arg(params.size()), sql);
    refuse_nul_text(sql_in, params);
    for (int i = 0; i < expected; ++i)
        bind_value(st, i + 1, params[static_cast<size_t>(i)]);
    // The first step comes before the columns are read: a statement that the
    // schema changed under is prepared again inside it, with its new columns.
    int rc = sqlite3_step(st);
    const int ncol = sqlite3_column_count(st);
    // The counter grows each time SQLite prepares the statement again after a schema change. The
    // kept column types are read again only when it has moved, which spares the declared type
    // lookups on every other run.
    const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    std::vector<std::optional<core::field_type>> fresh_types;
    if (!kept || kept->types.size() != static_cast<size_t>(ncol) || kept->prepared != prepared) {
        fresh_types.resize(static_cast<size_t>(ncol));
        for (int i = 0; i < ncol; ++i)
            fresh_types[static_cast<size_t>(i)] = declared_type(sqlite3_column_decltype(st, i));
        if (kept) {
            kept->types = fresh_types;
            kept->prepared = prepared;
        }
    }
    const auto &types = kept ? kept->types : fresh_types;
    if (columns_out) {
        for (int i = 0; i < ncol; ++i)
            columns_out->columns.push_back({QString::fromUtf8(sqlite3_column_name(st, i)), types[static_cast<size_t>(i)]});
    }
    if (into) {
        std::vector<QString> names;
        names.reserve(static_cast<size_t>(ncol));
        for (int i = 0; i < ncol; ++i)
            names.push_back(QString::fromUtf8(sqlite3_column_name(st, i)));
        // The sink learns the column names before the first row, and also when no row follows. Its
        // loop ends with rc no longer SQLITE_ROW, so the loop further down does nothing.
        into->columns(names);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            for (int i = 0; i < ncol; ++i)
                give_column(st, i, types[static_cast<size_t>(i)], *into);
            into->end_row();
        }
    }
    bool first_row = true;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(ncol));
        for (int i = 0; i < ncol; ++i)
            values.push_back(read_column(st, i, types[static_cast<size_t>(i)]));
        // The first column of the first row is what INSERT ... RETURNING gives back, so the
        // identity should stand first in the RETURNING list.
        if (exec && first_row && !values.empty())
            exec->new_id = values.front();
        first_row = false;
        if (row)
            (*row)(std::move(values));
        else if (columns_out)
            columns_out->rows.push_back(std::move(values));
    }
    // Both loops also stop on an error, and a failure may come after rows were already handed out;
    // a callback or sink must not take them as complete until run returns.
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    if (exec) {
        exec->rows_affected = sqlite3_changes64(db_);
        const bool insert = kept ? kept->insert : sql.trimmed().startsWith(u"insert", Qt::CaseInsensitive);
        // The last row id belongs to the connection, not to this statement. An insert that added
        // nothing, as with ON CONFLICT DO NOTHING, would report the id of an earlier one, hence
        // the test on the affected rows.
        if (exec->new_id.is_null() && insert && exec->rows_affected > 0)
            exec->new_id = Value(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_)));
    }
}

exec_result sqlite_connection::execute(const QString &sql, const std::vector<Value> &params)
{
    exec_result r;
    // Rows from a RETURNING clause land here and are dropped; only the first value survives, as
    // new_id.
    result_set ignored;
    run(sql, params, &ignored, nullptr, &r);
    return r;
}

result_set sqlite_connection::query(const QString &sql, const std::vector<Value> &params)
{
    result_set r;
    run(sql, params, &r, nullptr, nullptr);
    return r;
}

void sqlite_connection::query_each(const QString &sql, const std::vector<Value> &params,
                                   const std::function<void(std::vector<Value> &&)> &row)
{
    run(sql, params, nullptr, &row, nullptr);
}

void sqlite_connection::query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into)
{
    run(sql, params, nullptr, nullptr, nullptr, &into);
}

// Runs the statements one after another and stops at the first failure. Those before it stay done
// unless the caller has a transaction open to roll back.
void sqlite_connection::execute_script(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, rewrite_sql(sql, backend::sqlite).toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The text from sqlite3_exec is allocated by SQLite, so it is copied and then freed here,
        // before the throw.
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_free(err);
        const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        throw error(busy ? error::kind::busy : error::kind::general, busy ? busy_message() : msg, sql);
    }
}

bool sqlite_connection::alive()
{
    try {
        query(QStringLiteral("SELECT 1"));
        return true;
    } catch (const error &) {
        return false;
    }
}

QString sqlite_connection::describe() const
{
    return QFileInfo(file_).fileName();
}

void sqlite_connection::run_control(control which)
{
    sqlite3_stmt *st = control_[which];
    const int rc = sqlite3_step(st);
    // The reset comes before the result is judged, so that the statement is ready for its next use
    // after a failure too.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(rc, QString::fromUtf8(sqlite3_sql(st)));
}

void sqlite_connection::begin_raw()
{
    run_control(begin_write);
}

// A deferred BEGIN takes no lock by itself. In WAL mode the first read fixes the snapshot that the
// rest of the transaction sees.
void sqlite_connection::begin_read_raw()
{
    run_control(begin_read);
}

void sqlite_connection::commit_raw()
{
    run_control(commit_work);
}

void sqlite_connection::rollback_raw()
{
    // SQLite ends the transaction on its own after some errors, such as a full disk. A ROLLBACK
    // would then fail for lack of a transaction and hide the first error; autocommit being on
    // tells that none is open.
    if (!sqlite3_get_autocommit(db_))
        run_control(rollback_work);
}

} // namespace db
