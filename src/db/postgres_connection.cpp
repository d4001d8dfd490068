/*
 * Runs statements over one libpq connection and turns the server's text results into values.
 * execute, query, query_each and query_into all go through run, which finds the PostgreSQL form of
 * the text, binds the values, executes it and hands on the rows; control and execute_script send
 * plain commands. Failures end in fail, which marks a dropped connection as lost and throws, and
 * make_usable connects again before the next statement outside a transaction. Kept texts and
 * prepared names belong to one session and are forgotten with it.
 */
#include "db/postgres_connection.h"

#include "db/cell_read.h"
#include "db/dialect.h"

#include <libpq-fe.h>
#include <algorithm>
#include <memory>

namespace db {
namespace {

// Type OIDs of the server's catalogue.
constexpr Oid oid_bool = 16, oid_int8 = 20, oid_int2 = 21, oid_int4 = 23, oid_text = 25, oid_float4 = 700,
              oid_float8 = 701, oid_bpchar = 1042, oid_varchar = 1043, oid_date = 1082, oid_timestamp = 1114,
              oid_timestamptz = 1184, oid_numeric = 1700;

// Frees the result on every way out, exceptions included; PQclear accepts null. Code that hands
// the result on must set r to null first, or it is freed twice.
struct result_guard {
    PGresult *r = nullptr;
    ~result_guard() { PQclear(r); }
};

// The link is looked at first, as a broken one may leave no SQLSTATE at all. Class 23 is a
// violated constraint, 40001 a serialization failure, 40P01 a deadlock and 55P03 a lock that was
// not to be had in time.
error::kind kind_of(const QString &state, PGconn *c)
{
    // 57P01 to 57P03: the server shuts down, crashed or starts up.
    if (PQstatus(c) == CONNECTION_BAD || state.startsWith(u"08") || state == u"57P01" || state == u"57P02" || state == u"57P03")
        return error::kind::connection;
    if (state.startsWith(u"23"))
        return error::kind::constraint;
    if (state == u"40001" || state == u"40P01")
        return error::kind::conflict;
    if (state == u"55P03")
        return error::kind::busy;
    return error::kind::general;
}

// Gives the column's type from its OID and type modifier. The modifier is -1 where no length or
// precision was declared, as for most expressions; nullopt then leaves the value as the server
// sent it.
std::optional<core::field_type> declared_type(Oid t, int mod)
{
    switch (t) {
    case oid_int2: return core::type::L;   // flags are the only smallint columns of the schema
    case oid_int4:
    case oid_int8: return core::type::I;
    case oid_bool: return core::type::L;
    case oid_numeric:
        // The server packs precision and scale into one number and adds 4: numeric(10,2) has 10 *
        // 65536 + 2 + 4 = 655366, which is unpacked to 10 and 2 here.
        if (mod >= 4)
            return core::type::N(((mod - 4) >> 16) & 0xffff, (mod - 4) & 0xffff);
        return std::nullopt;
    // The length carries the same 4 on top, so varchar(40) comes as 44.
    case oid_varchar: return mod >= 4 ? std::optional(core::type::V(mod - 4)) : std::optional(core::type::M);
    case oid_bpchar: return mod >= 4 ? std::optional(core::type::C(mod - 4)) : std::nullopt;
    case oid_text: return core::type::M;
    case oid_date: return core::type::D;
    case oid_timestamp:
    case oid_timestamptz: return core::type::T;
    default: return std::nullopt;
    }
}

// Reads one cell from the server's text form, and must not be called for NULL. Where a number,
// date or time cannot be parsed the text itself is returned, so the cell is not lost.
Value read_value(const char *p, int len, Oid t, const std::optional<core::field_type> &ft)
{
    switch (t) {
    case oid_bool: return Value(p[0] == 't');
    // Any number but 0 is true, in step with declared_type, which calls every smallint a flag.
    case oid_int2: return Value(std::strtoll(p, nullptr, 10) != 0);
    case oid_int4:
    case oid_int8: return Value(static_cast<std::int64_t>(std::strtoll(p, nullptr, 10)));
    case oid_numeric: {
        auto d = core::Decimal::parse(QString::fromLatin1(p, len));
        if (!d)
            return Value(QString::fromLatin1(p, len));
        return Value(ft ? d->rounded(ft->scale) : *d);
    }
    case oid_float4:
    case oid_float8: return Value(core::Decimal::from_double(std::strtod(p, nullptr)));
    case oid_date: {
        if (auto d = core::parse_date(QString::fromLatin1(p, len)))
            return Value(*d);
        return Value(QString::fromLatin1(p, len));
    }
    case oid_timestamp:
    case oid_timestamptz: {
        QString s = QString::fromLatin1(p, len);
        if (t == oid_timestamptz) {
            // "2012-01-13 08:30:00+01": the zone is the server's; the program keeps local times
            const int plus = static_cast<int>(std::max(s.lastIndexOf(u'+'), s.lastIndexOf(u'-')));
            // The hyphens of the date stand at 4 and 7, so just a sign after position 10 begins a
            // zone; in the example above it stands at 19.
            if (plus > 10)
                s.truncate(plus);
        }
        if (auto dt = core::parse_datetime(s))
            return Value(*dt);
        return Value(s);
    }
    default: return Value(QString::fromUtf8(p, len));
    }
}

// numeric's text as the server writes it ("-412.5650"), up to 18 digits;
// anything else goes through Decimal::parse, which reads these alike.
std::optional<core::Decimal> plain_decimal(const char *p, int len)
{
    // "-412.5650" is read as the digits 4125650 with scale 4 and the sign put on at the end, so
    // trailing zeros still count in the scale.
    int i = 0;
    const bool negative = len > 0 && p[0] == '-';
    if (negative)
        i = 1;
    std::int64_t m = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < len; ++i) {
        if (p[i] == '.' && !point) {
            point = true;
            continue;
        }
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        // The subtraction is unsigned, so a character below '0' wraps to a large number and one
        // test catches all that is not a digit. Eighteen digits stay below 10^18, which fits 64
        // bits.
        if (d > 9 || ++digits > 18)
            return std::nullopt;
        m = m * 10 + static_cast<std::int64_t>(d);
        scale += point;
    }
    if (digits == 0)
        return std::nullopt;
    return core::Decimal(negative ? -m : m, scale);
}

std::int64_t plain_integer(const char *p)
{
    // The server's form of an integer: an optional minus and at most 18 digits
    // are read here; anything else the long way.
    const bool negative = p[0] == '-';
    std::int64_t v = 0;
    int i = negative ? 1 : 0;
    // The limit grows by one for the minus sign. The closing NUL wraps above 9 like any other
    // non-digit, so the loop does not read past it.
    for (; i < 18 + negative; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9)
            break;
        v = v * 10 + static_cast<std::int64_t>(d);
    }
    // Stopping anywhere but at the closing NUL means a 19th digit or a strange character, and i ==
    // negative means no digit at all; strtoll takes both.
    if (p[i] != 0 || i == negative)
        return static_cast<std::int64_t>(std::strtoll(p, nullptr, 10));
    return negative ? -v : v;
}

// The same reading as read_value, given to a sink: numbers and texts as they
// are, without a Value for them.
void give_value(const char *p, int len, Oid t, const std::optional<core::field_type> &ft, int c, core::cell_sink &into)
{
    // The cases must stay in step with read_value, or the same column would read differently
    // through query and query_into. A case that returns has served the sink; one that breaks goes
    // to read_value at the end.
    switch (t) {
    case oid_bool: return into.boolean(c, p[0] == 't');
    case oid_int2: return into.boolean(c, plain_integer(p) != 0);
    case oid_int4:
    case oid_int8: return into.integer(c, plain_integer(p));
    case oid_numeric:
        if (auto d = plain_decimal(p, len))
            return into.decimal(c, ft ? d->rounded(ft->scale) : *d);
        break;
    case oid_date:
        if (auto days = cell_read::iso_date_days(p, len))
            return into.date_days(c, *days + cell_read::julian_of_1970);
        break;
    case oid_timestamp:
        if (auto ms = cell_read::iso_datetime_ms(p, len))
            return into.datetime_ms(c, *ms);
        break;
    case oid_float4:
    case oid_float8:
    case oid_timestamptz: break;
    default: return into.text(c, p, len);
    }
    into.value(c, read_value(p, len, t, ft));
}

// values points into data, so the object must live, unchanged, until libpq has returned. The three
// lists run side by side, one entry for each parameter.
struct bound_params {
    std::vector<QByteArray> data;
    std::vector<const char *> values;
    std::vector<Oid> types;
};

bound_params bind(const std::vector<Value> &params)
{
    bound_params b;
    b.data.reserve(params.size());
    for (const Value &v : params) {
        // Type 0 stays for a null and lets the server infer the type from the statement.
        Oid t = 0;
        QByteArray d;
        switch (v.type()) {
        case Value::kind::null: break;
        case Value::kind::integer: {
            // int4 where it fits: it widens implicitly wherever a bigint is wanted, while
            // an int8 would not narrow into an integer function argument.
            const auto n = v.as_int();
            t = (n >= INT32_MIN && n <= INT32_MAX) ? oid_int4 : oid_int8;
            d = QByteArray::number(static_cast<qlonglong>(n));
            break;
        }
        case Value::kind::boolean: t = oid_int4; d = v.as_bool() ? "1" : "0"; break;
        case Value::kind::decimal: t = oid_numeric; d = v.as_decimal().to_string().toLatin1(); break;
        case Value::kind::text: t = oid_text; d = v.as_text().toUtf8(); break;
        case Value::kind::date: t = oid_date; d = v.as_date().toString(Qt::ISODate).toLatin1(); break;
        case Value::kind::datetime:
            t = oid_timestamp;
            d = v.as_datetime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            break;
        }
        b.types.push_back(t);
        b.data.push_back(d);
        b.values.push_back(nullptr);
    }
    // The pointers are taken once data is complete and its elements no longer move. A null pointer
    // is SQL NULL, while an empty text keeps a pointer to an empty string, so the two stay apart.
    for (size_t i = 0; i < params.size(); ++i)
        b.values[i] = params[i].is_null() ? nullptr : b.data[i].constData();
    return b;
}

} // namespace

// Connects and sets up the session, or throws. The destructor does not run for an object whose
// constructor throws, so each failing path closes the connection itself.
postgres_connection::postgres_connection(const connection_string &cs) : cs_(cs)
{
    host_ = cs.host();
    database_ = cs.value(QStringLiteral("Initial Catalog"));
    schema_ = cs.value(QStringLiteral("Schema"));
    lock_timeout_ms_ = cs.lock_timeout_ms();
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *k, const QString &v) {
        // An empty setting is left out, so that libpq applies its own default for it.
        if (!v.isEmpty()) {
            keys.emplace_back(k);
            values.push_back(v.toUtf8());
        }
    };
    add("host", host_);
    add("port", QString::number(cs.port()));
    add("dbname", database_);
    add("user", cs.value(QStringLiteral("Uid")));
    add("password", cs.value(QStringLiteral("Pwd")));
    add("sslmode", cs.encrypt() ? QStringLiteral("require") : QStringLiteral("disable"));
    add("application_name", cs.value(QStringLiteral("Application Name")));
    add("connect_timeout", QStringLiteral("15"));
    add("client_encoding", QStringLiteral("UTF8"));
    // libpq wants two arrays of pointers that end in null. They point into keys and values, which
    // therefore may not change from here on.
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection and is copied before PQfinish frees it.
        const QString msg = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("out of memory");
        PQfinish(conn_);
        conn_ = nullptr;
        throw error(error::kind::connection, msg);
    }
    // The server's notices (cascades, existing objects) are not the program's messages.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    try {
        set_up_session();
    } catch (...) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

postgres_connection::~postgres_connection()
{
    PQfinish(conn_);
}

int postgres_connection::backend_pid() const
{
    return PQbackendPID(conn_);
}

size_t postgres_connection::prepared_statements() const
{
    return prepared_count_;
}

// Runs for the first connection and after each reconnect, as a new session starts with the
// server's defaults. The false in set_config makes a setting last for the session and not just the
// transaction. The ISO date style is the form that the cell readers parse.
void postgres_connection::set_up_session()
{
    // Times stay the server's wall clock, as every workstation sees them; a held
    // row lock is waited for as long as the lock timeout, then refused.
    const QString lock_timeout = QString::number(lock_timeout_ms_) + QStringLiteral("ms");
    if (schema_.isEmpty())
        execute(QStringLiteral("SELECT set_config('datestyle', 'ISO, YMD', false), set_config('lock_timeout', ?, false)"),
                {Value(lock_timeout)});
    else
        execute(QStringLiteral("SELECT set_config('datestyle', 'ISO, YMD', false), set_config('lock_timeout', ?, false), "
                               "set_config('search_path', ?, false)"),
                {Value(lock_timeout), Value(schema_)});
}

bool postgres_connection::reconnect()
{
    // The prepared forms ended with the old session. They must be forgotten before set_up_session,
    // which goes through run and the same table of texts.
    forget_statements();
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        return false;
    // Cleared before the setup, because execute and control call make_usable, which would come
    // back here while the connection still counts as lost.
    lost_ = false;
    // Signals sent while the connection was away are lost: every mark moves.
    ++sessions_;
    try {
        set_up_session();
        // The new session listens to nothing yet, so each known channel is asked for again.
        for (const auto &[channel, heard] : channels_)
            control(("LISTEN " + channel).toUtf8().constData());
    } catch (const error &) {
        // A session set up only in part is marked lost again, so that the next use starts over.
        lost_ = true;
        return false;
    }
    return true;
}

// Returns a number that moves when a notice arrives on the channel; the caller compares it with an
// earlier one. No value means that nothing can be said: the connection is away, a transaction is
// open, or this was the first call, which only starts listening.
std::optional<std::uint64_t> postgres_connection::notice_mark(const QString &channel)
{
    if (lost_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return std::nullopt;
    auto it = channels_.find(channel);
    if (it == channels_.end()) {
        // A channel is one of the program's own names, never outside text.
        for (QChar ch : channel)
            if (!(ch.isLower() || ch == u'_') || ch.unicode() > 127)
                throw error(error::kind::refused, QStringLiteral("Érvénytelen csatornanév: %1").arg(channel));
        // LISTEN takes no bound parameter, so the name goes into the text itself; that is why the
        // check above admits just a to z and "_".
        control(("LISTEN " + channel).toUtf8().constData());
        channels_.emplace(channel, 0);
        return std::nullopt;
    }
    // Takes in what has already arrived, without waiting. Each notice leaves the queue when read,
    // so those of the other channels are counted as well, or their marks would miss them.
    PQconsumeInput(conn_);
    while (PGnotify *n = PQnotifies(conn_)) {
        if (auto heard = channels_.find(QString::fromUtf8(n->relname)); heard != channels_.end())
            ++heard->second;
        PQfreemem(n);
    }
    // The session count stands above bit 40 and the notices below it: session 1 with 3 notices
    // gives 1099511627776 + 3. A reconnect thus moves the mark even if no notice was heard.
    return (sessions_ << 40) + it->second;
}

// run, control and execute_script call this before they send anything. It does nothing while the
// connection is not marked lost.
void postgres_connection::make_usable()
{
    if (!lost_)
        return;
    // The statements before this one went with the lost transaction: its caller
    // rolls back first, and the next unit finds the connection made again.
    if (in_transaction())
        throw error(error::kind::connection, connection_lost_message());
    if (!reconnect())
        throw error(error::kind::connection, server_unreachable_message());
}

// Takes over r, which may be null, frees it and always throws. State and message are copied out
// before r is cleared.
void postgres_connection::fail(PGresult *r, const QString &sql)
{
    const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    QString msg = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (msg.isEmpty())
        msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    PQclear(r);
    const error::kind k = kind_of(state, conn_);
    if (k == error::kind::connection && (PQstatus(conn_) == CONNECTION_BAD || state.startsWith(u"57P"))) {
        // Forgetting the statements destroys the entries that text_of handed out, so a caller may
        // not touch its reference after this. lost_ is set first and stays set if the reconnect
        // below fails.
        lost_ = true;
        forget_statements();
        // Outside a transaction nothing else was lost: connect again now, so that
        // trying the step again succeeds as soon as the server answers.
        if (!in_transaction())
            reconnect();
        throw error(error::kind::connection, connection_lost_message(), sql, state);
    }
    // A deadlock or serialization failure gets the same wording as a lock timeout, but keeps the
    // kind conflict, so callers can still tell them apart.
    if (k == error::kind::busy || state == u"40P01" || state == u"40001")
        msg = busy_message();
    throw error(k, msg, sql, state);
}

// Finds the kept entry by the text as the caller wrote it, or makes one. The reference holds until
// the entry is dropped here or by forget_statements.
postgres_connection::statement_text &postgres_connection::text_of(const QString &sql)
{
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    // Keep the texts last used; the server forgets the prepared forms of the others.
    constexpr size_t kept_texts = 400;
    // In a failed transaction the server refuses DEALLOCATE, so the clearing waits and the table
    // may pass 400 for a while.
    if (statements_.size() >= kept_texts && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
        std::vector<std::pair<unsigned long long, QString>> by_use;
        by_use.reserve(statements_.size());
        for (const auto &[text, t] : statements_)
            by_use.emplace_back(t.last_use, text);
        std::sort(by_use.begin(), by_use.end());
        QByteArray deallocate;
        // The 100 texts unused for longest go together, so the sorting is needed once in a hundred
        // new texts and not for each. All their forms are released in one round trip.
        for (size_t i = 0; i < kept_texts / 4; ++i) {
            auto it = statements_.find(by_use[i].second);
            for (const prepared &f : it->second.forms) {
                deallocate += "DEALLOCATE " + f.name + ";";
                --prepared_count_;
            }
            statements_.erase(it);
        }
        if (!deallocate.isEmpty()) {
            result_guard g;
            g.r = PQexec(conn_, deallocate.constData());
        }
    }
    statement_text t;
    t.sql = rewrite_sql(sql, backend::postgres).toUtf8();
    // Counted in the original text, as the rewritten one holds $1, $2 in place of "?".
    t.markers = count_markers(sql);
    return statements_.emplace(sql, std::move(t)).first->second;
}

// Only clears the records and sends nothing; meant for a session that is already gone.
void postgres_connection::forget_statements()
{
    statements_.clear();
    prepared_count_ = 0;
    drop_prepared_ = false;
}

// The one path for statements with parameters. Its callers each pass a single receiver: out
// collects columns and rows, row gets each row, exec the new id and the count, into the single
// cells. The steps before the execution keep their order, as each relies on the one before.
void postgres_connection::run(const QString &sql_in, const std::vector<Value> &params, result_set *out,
                              const std::function<void(std::vector<Value> &&)> *row, exec_result *exec, core::cell_sink *into)
{
    make_usable();
    if (drop_prepared_ && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
        // A script may have changed what the kept statements read.
        result_guard g;
        g.r = PQexec(conn_, "DEALLOCATE ALL");
        // The texts and their use counts stay, so a text in regular use is prepared anew at its
        // next run.
        for (auto &[text, t] : statements_)
            t.forms.clear();
        prepared_count_ = 0;
        drop_prepared_ = false;
    }
    statement_text &t = text_of(sql_in);
    if (t.markers != static_cast<int>(params.size()))
        throw error(error::kind::refused,
                    QStringLiteral("A parancs %1 paramétert vár, %2 érkezett.").arg(t.markers).arg(params.size()),
                    QString::fromUtf8(t.sql));
    refuse_nul_text(sql_in, params);
    const bound_params b = bind(params);
    const int n = static_cast<int>(params.size());
    // A running number, not a time; text_of drops the texts with the lowest ones first.
    t.last_use = ++uses_;
    // A text is prepared when it comes the second time: most come again and
    // again, and one that comes once costs no more than before. A list read
    // into a cursor is not: planned for its own values each time, as a
    // prepared form's generic plan over a date range can take ten times as
    // long, while planning costs little beside reading its rows.
    const prepared *form = nullptr;
    if (++t.uses >= 2 && !into && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
        // A prepared form is bound to its parameter types. The same text with an int4 and later
        // with a null, which has type 0, gets two forms.
        for (const prepared &f : t.forms)
            if (f.types == b.types)
                form = &f;
        if (!form) {
            prepared f{{b.types.begin(), b.types.end()}, "pakro_" + QByteArray::number(++names_)};
            PGresult *r = PQprepare(conn_, f.name.constData(), t.sql.constData(), n, b.types.data());
            if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
                fail(r, QString::fromUtf8(t.sql));
            PQclear(r);
            t.forms.push_back(std::move(f));
            ++prepared_count_;
            form = &t.forms.back();
        }
    }
    const QByteArray sql_text = t.sql;   // shared, not copied: for the message of a failure
    result_guard g;
    // The null lengths and formats send the values as text, and the final 0 asks for text results,
    // which the cell readers expect.
    g.r = form ? PQexecPrepared(conn_, form->name.constData(), n, b.values.data(), nullptr, nullptr, 0)
               : PQexecParams(conn_, t.sql.constData(), n, b.types.data(), b.values.data(), nullptr, nullptr, 0);
    ExecStatusType st = g.r ? PQresultStatus(g.r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && form && g.r
        && QString::fromLatin1(PQresultErrorField(g.r, PG_DIAG_SQLSTATE)) == u"0A000") {
        // Another session changed a table or view under the prepared form ("cached
        // plan must not change result type"): the form goes, and outside a
        // transaction the statement runs once more unprepared.
        const QByteArray name = form->name;
        // The name was copied before this because form points into the list that is changed here.
        t.forms.erase(std::remove_if(t.forms.begin(), t.forms.end(), [&](const prepared &f) { return f.name == name; }), t.forms.end());
        --prepared_count_;
        // Inside a transaction the error has already aborted it and a second try would be refused,
        // so the failure is reported below.
        if (!in_transaction()) {
            result_guard drop;
            drop.r = PQexec(conn_, ("DEALLOCATE " + name).constData());
            // Freed by hand, as the guard clears just the result that it holds at the end.
            PQclear(g.r);
            g.r = PQexecParams(conn_, t.sql.constData(), n, b.types.data(), b.values.data(), nullptr, nullptr, 0);
            st = g.r ? PQresultStatus(g.r) : PGRES_FATAL_ERROR;
        }
    }
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        PGresult *r = g.r;
        // fail frees the result itself, so the guard has to let go of it first.
        g.r = nullptr;
        fail(r, QString::fromUtf8(sql_text));
    }
    // `t` may go from here on: a row callback can run statements of its own.
    const int ncol = PQnfields(g.r);
    const int nrow = PQntuples(g.r);
    std::vector<Oid> oids(static_cast<size_t>(ncol));
    std::vector<std::optional<core::field_type>> types(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        oids[static_cast<size_t>(c)] = PQftype(g.r, c);
        types[static_cast<size_t>(c)] = declared_type(oids[static_cast<size_t>(c)], PQfmod(g.r, c));
    }
    if (out)
        for (int c = 0; c < ncol; ++c)
            out->columns.push_back({QString::fromUtf8(PQfname(g.r, c)), types[static_cast<size_t>(c)]});
    if (into) {
        std::vector<QString> names;
        names.reserve(static_cast<size_t>(ncol));
        for (int c = 0; c < ncol; ++c)
            names.push_back(QString::fromUtf8(PQfname(g.r, c)));
        // The sink gets the names once, even for an empty result, then the cells of each row from
        // left to right, and end_row after each row.
        into->columns(names);
        for (int r = 0; r < nrow; ++r) {
            for (int c = 0; c < ncol; ++c) {
                // NULL must be asked for first, because PQgetvalue returns an empty string for it,
                // just as for an empty text.
                if (PQgetisnull(g.r, r, c))
                    into->null(c);
                else
                    give_value(PQgetvalue(g.r, r, c), PQgetlength(g.r, r, c), oids[static_cast<size_t>(c)],
                               types[static_cast<size_t>(c)], c, *into);
            }
            into->end_row();
        }
        return;
    }
    // libpq already holds the whole result, so a callback may run other statements on this
    // connection while the rows are handed out.
    for (int r = 0; r < nrow; ++r) {
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(ncol));
        for (int c = 0; c < ncol; ++c) {
            if (PQgetisnull(g.r, r, c))
                values.emplace_back();
            else
                values.push_back(read_value(PQgetvalue(g.r, r, c), PQgetlength(g.r, r, c), oids[static_cast<size_t>(c)],
                                            types[static_cast<size_t>(c)]));
        }
        // The first cell of the first row is taken as the new id, as "INSERT ... RETURNING id"
        // gives it. Without a row new_id is not touched.
        if (exec && r == 0 && !values.empty())
            exec->new_id = values.front();
        if (row)
            (*row)(std::move(values));
        else if (out)
            out->rows.push_back(std::move(values));
    }
    if (exec) {
        const char *affected = PQcmdTuples(g.r);
        // PQcmdTuples gives an empty string for a command without a count, such as CREATE TABLE,
        // which becomes 0.
        exec->rows_affected = (affected && *affected) ? std::strtoll(affected, nullptr, 10) : 0;
    }
}

exec_result postgres_connection::execute(const QString &sql, const std::vector<Value> &params)
{
    exec_result r;
    run(sql, params, nullptr, nullptr, &r);
    return r;
}

result_set postgres_connection::query(const QString &sql, const std::vector<Value> &params)
{
    result_set r;
    run(sql, params, &r, nullptr, nullptr);
    return r;
}

void postgres_connection::query_each(const QString &sql, const std::vector<Value> &params,
                                     const std::function<void(std::vector<Value> &&)> &row)
{
    run(sql, params, nullptr, &row, nullptr);
}

// Passing a sink also keeps run from preparing the text.
void postgres_connection::query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into)
{
    run(sql, params, nullptr, nullptr, nullptr, &into);
}

// Sends the text as it stands, without rewriting, parameters or the table of texts. A command that
// returns rows would count as a failure here.
void postgres_connection::control(const char *sql)
{
    make_usable();
    PGresult *r = PQexec(conn_, sql);
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
        fail(r, QString::fromLatin1(sql));
    PQclear(r);
}

// PQexec takes several statements in one text, which the parameter calls do not. The server runs
// them as one transaction unless the script holds its own BEGIN or COMMIT.
void postgres_connection::execute_script(const QString &sql)
{
    make_usable();
    PGresult *r = PQexec(conn_, rewrite_sql(sql, backend::postgres).toUtf8().constData());
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // A script may change tables and views that kept statements read.
    drop_prepared_ = prepared_count_ > 0;
    // A script of blanks or comments alone gives the empty query status, which is no failure. The
    // mark for dropping prepared forms is set before this test, so it also holds after a script
    // that failed.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
        fail(r, sql);
    PQclear(r);
}

// Tries one reconnect when the connection is lost, but not inside a transaction, whose earlier
// statements a new session would not have.
bool postgres_connection::alive()
{
    if (lost_ && (in_transaction() || !reconnect()))
        return false;
    if (PQstatus(conn_) != CONNECTION_OK)
        return false;
    try {
        // PQstatus just repeats what libpq last knew; a round trip shows whether the server still
        // answers. In a failed transaction this statement is refused too, and the answer is false.
        query(QStringLiteral("SELECT 1"));
        return true;
    } catch (const error &) {
        return false;
    }
}

QString postgres_connection::describe() const
{
    return host_ + u'/' + database_;
}

void postgres_connection::begin_raw()
{
    control("BEGIN");
}

void postgres_connection::commit_raw()
{
    control("COMMIT");
}

void postgres_connection::rollback_raw()
{
    // Nothing is sent when no transaction is open or the link is broken; in the second case the
    // server ends the transaction by itself.
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        control("ROLLBACK");
}

} // namespace db
