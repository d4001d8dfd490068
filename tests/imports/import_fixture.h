/*
 * Gives each import test a known server state, a workstation to import with, and writers for the
 * files to import. set_up_program() has to run first, because import_fixture dereferences the
 * shared database that it creates. The fixture clears and reseeds the server tables; a test then
 * writes a file, passes it to workstation::read() and compares the local work tables and the
 * server's pickup rows. Statements for the server go through watched_connection, while the local
 * database is used directly. The shared database, the unpriced numbers and services::globals()
 * last from one test to the next.
 */
#pragma once

// One database for a test program, and workstations that import into it: each
// with its own server connection (which a test can make refuse a statement or
// count the lookups it sends), facade and local database with the work tables
// that the start-up's upgrade makes.

#include "imports/importalas_rules.h"
#include "db/procedures.h"
#include "platform/codepage.h"
#include "platform/spreadsheet.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "shell/local_tables.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

namespace import_test {

using core::Value;
using imports::layout;

// A workstation's server connection that can refuse a statement (`refuse`
// returns a reason) and counts the statements that hold a text.
class watched_connection : public db::Connection {
public:
    // Keeps only a reference: the inner connection must outlive this one.
    explicit watched_connection(db::Connection &inner) : inner_(inner) {}
    // An empty text lets the statement through; any other text becomes the message of the error
    // thrown.
    std::function<QString(const QString &sql, const std::vector<Value> &params)> refuse;
    std::function<void()> after_commit;  // once, after the next commit
    // Holds the SQL with its placeholders, not the parameter values, and includes refused
    // statements. It grows for the life of the connection, so a test that counts one step compares
    // before and after or clears it.
    QStringList statements;

    db::backend kind() const override { return inner_.kind(); }
    db::exec_result execute(const QString &sql, const std::vector<Value> &params) override
    {
        check(sql, params);
        return inner_.execute(sql, params);
    }
    db::result_set query(const QString &sql, const std::vector<Value> &params) override
    {
        check(sql, params);
        return inner_.query(sql, params);
    }
    // Scripts skip check(): they are neither recorded nor refused.
    void execute_script(const QString &sql) override { inner_.execute_script(sql); }
    void query_each(const QString &sql, const std::vector<Value> &params,
                    const std::function<void(std::vector<Value> &&)> &row) override
    {
        check(sql, params);
        inner_.query_each(sql, params, row);
    }
    bool alive() override { return inner_.alive(); }
    QString describe() const override { return inner_.describe(); }
    int count_of(const QString &part) const
    {
        // Counts statements, not occurrences: one that holds the text twice adds 1. Case is
        // ignored.
        int n = 0;
        for (const QString &s : statements)
            n += s.contains(part, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

protected:
    // Calls the inner connection's public begin(), not its raw one, so that its own transaction
    // handling runs as well; commit and rollback do the same.
    void begin_raw() override { inner_.begin(); }
    void commit_raw() override
    {
        inner_.commit();
        // The hook is emptied before it is called, so a commit made inside it does not start it
        // again, and it may set a new hook. It runs after the inner commit and therefore sees the
        // data stored; if that commit throws, the hook stays set.
        if (auto f = std::exchange(after_commit, {}))
            f();
    }
    void rollback_raw() override { inner_.rollback(); }

private:
    void check(const QString &sql, const std::vector<Value> &params)
    {
        // Recorded before the refusal is asked for, so that count_of() also finds statements that
        // were refused.
        statements << sql;
        if (refuse)
            if (const QString why = refuse(sql, params); !why.isEmpty())
                throw db::error(db::error::kind::constraint, why);
    }
    db::Connection &inner_;
};

// One workstation: its connection, facade, local database and the form's rules.
struct workstation {
    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. conn refers to *own, ca to conn, session and ini, and the rules are given ca and
    // *local, so each must be declared after what it uses.
    std::unique_ptr<db::Connection> own;
    watched_connection conn;
    // Holds the local database, the test's input files and the exports. Declared before `local`,
    // so the database is closed before the folder is removed.
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    std::unique_ptr<db::Connection> local;
    std::unique_ptr<imports::importalas_rules> rules;
    QString exported;  // the path the fee-failure list was written to

    explicit workstation(std::unique_ptr<db::Connection> c) : own(std::move(c)), conn(*own)
    {
        local = shell::local_database::open(home.path());
        // The tables are made first, then the extra columns of importalas_fuvarlevel, and the
        // rules last, so that they start on a complete local schema.
        for (const shell::local_table &t : shell::staging_tables())
            local->execute(shell::create_local_table_sql(t));
        for (const auto &group : shell::fuvarlevel_groups())
            for (const shell::local_column &c : group)
                local->execute(shell::added_column_sql(QStringLiteral("importalas_fuvarlevel"), c));
        rules = std::make_unique<imports::importalas_rules>(ca, *local);
        // Stands in for the file dialog and notes the path when asked, so `exported` stays empty
        // if the rules never ask. The lambda holds `this`: a workstation must not be moved, which
        // is why the fixture keeps it behind a pointer.
        rules->choose_export_file = [this] { return exported = QDir(home.path()).filePath(QStringLiteral("tarifalatlan.xlsx")); };
        // Does nothing, so that a test run opens no file in another program.
        rules->open_file = [](const QString &) {};
    }

    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile f(path);
        // Opened without the Text flag, so line ends and code page bytes reach the disk unchanged.
        // The file is closed on return, before the caller can read it.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Chooses the layout and the file and reads it.
    bool read(layout l, const QString &path, int customer = 0)
    {
        // Layout, file and customer are set before the rules read. A customer of 0 means that none
        // is passed on; this method does not clear one chosen earlier.
        rules->choose_layout(l);
        rules->file = path;
        if (customer > 0)
            rules->take_customer(customer);
        return rules->read();
    }
    // The work table's rows in table order, one field.
    QStringList column(const QString &table, const QString &field) const
    {
        QStringList out;
        // Table and field are identifiers and go into the SQL text. rowid is SQLite's own row
        // number, which gives the result a fixed order to compare with.
        for (const auto &row : local->query(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(field, table)).rows)
            out << row[0].to_text();
        return out;
    }
    int rows_of(const QString &table) const
    {
        return static_cast<int>(local->query(QStringLiteral("SELECT count(*) FROM ") + table).scalar().to_int());
    }
};

// Text in a code page as a file holds it.
inline QByteArray in_cp(const QString &text, platform::code_page cp)
{
    const platform::encoded_text e = platform::encode(text, cp);
    // A character missing from the code page ends the program, so a mistake in the test data
    // cannot pass for a fault of the import.
    if (!e.ok())
        qFatal("cannot encode: %s", qPrintable(e.error));
    return e.bytes;
}

// A Varnik line of the file: 17 fields.
struct varnik_line {
    // `number` has no default, so a test sets it or sends an empty second field. The amounts are
    // texts, with a decimal comma as in "2,5".
    QString divizio = QStringLiteral("D1"), number, service = QStringLiteral("24H"), postal = QStringLiteral("8200"),
            city = QStringLiteral("Veszprém"), street = QStringLiteral("Fő utca 1."), code = QStringLiteral("V1"),
            name = QStringLiteral("Címzett Kft."), contact = QStringLiteral("Kiss Anna"), phone = QStringLiteral("88/111"),
            cod_flag = QStringLiteral("0"), cod = QStringLiteral("0"), packs = QStringLiteral("1"), weight = QStringLiteral("2,5"),
            doc_flag = QStringLiteral("0"), document = QStringLiteral("SZ-1"), note = QStringLiteral("Megjegyzés");
    QString text() const
    {
        // The order here is the order of the fields in the file. Nothing is quoted, so a ";"
        // inside a value would make an 18th field.
        return QStringList{divizio, number, service, postal, city, street, code, name, contact, phone, cod_flag, cod, packs,
                           weight, doc_flag, document, note}
            .join(u';');
    }
};

// The line end follows the last line too, and no lines give an empty file. Another `end` produces
// files with different line breaks.
inline QByteArray varnik_file(const std::vector<varnik_line> &lines, const char *end = "\r\n")
{
    QByteArray out;
    for (const varnik_line &l : lines)
        out += in_cp(l.text(), platform::code_page::ibm852) + end;
    return out;
}

// A workbook of one sheet: the header row, then the rows as texts or numbers.
inline QString workbook(const QString &path, const QStringList &headers, const std::vector<std::vector<Value>> &rows,
                        const QString &sheet = QStringLiteral("Sheet1"))
{
    // A column is text of up to 100 characters unless some row holds an integer in it, which makes
    // the whole column integer: rows {"A", 5} and {"B", 7} give a text and an integer column. Each
    // row needs at least as many values as there are headers.
    std::vector<core::column> columns;
    for (int i = 0; i < headers.size(); ++i) {
        core::field_type t = core::type::V(100);
        for (const auto &r : rows)
            if (r[static_cast<size_t>(i)].type() == Value::kind::integer)
                t = core::type::I;
        columns.push_back({headers[i], t});
    }
    core::Cursor c(QStringLiteral("sheet"), core::Schema(columns));
    for (const auto &r : rows)
        c.append(r);
    const platform::spreadsheet_write_result w = platform::write_xlsx(path, c, {}, sheet);
    if (!w.ok())
        qFatal("cannot write the workbook: %s", qPrintable(w.error));
    return path;
}

inline std::unique_ptr<test::test_database> &shared_database()
{
    // Null until set_up_program() fills it, and still null when no test database is available. It
    // is returned by reference so that callers can assign or reset it.
    static std::unique_ptr<test::test_database> db;
    return db;
}

// The fee that the server gives in these tests: 1234.50, or the error code -3
// for the waybill numbers listed here.
inline QSet<QString> &unpriced_numbers()
{
    // Shared by the whole program, as the fee procedure has no access to a fixture; import_fixture
    // empties it for each test.
    static QSet<QString> numbers;
    return numbers;
}

inline void set_up_program()
{
    if (test::test_database::unavailable())
        return;
    server::register_procedures();
    // Registered after register_procedures(), so this definition is the last one given for the
    // name.
    db::register_procedure(QStringLiteral("get_transportation_cost"), [](db::Connection &c, std::vector<db::proc_param> &p) {
        const QString number =
            c.query(QStringLiteral("SELECT tracking_number FROM pickup WHERE pickup_id = ?"), {p[0].value}).scalar().to_text();
        // p[0] is the pickup id and p[1] receives the fee. Decimals are given as digits and scale:
        // (123450, 2) is 1234.50 and (-300, 2) is -3.00.
        p[1].value = unpriced_numbers().contains(number) ? Value(core::Decimal(-300, 2)) : Value(core::Decimal(123450, 2));
        return db::proc_result{};
    });
    shared_database() = std::make_unique<test::test_database>();
    server::init_db(shared_database()->conn());
}

// The data of every test: two couriers with their postal codes, three customers
// (client codes A and B, and one without), the partner settings and a Tuesday.
struct import_fixture {
    test::test_database &db = *shared_database();
    std::unique_ptr<workstation> ws = std::make_unique<workstation>(db.connect());
    test::scripted_messages msgs;
    int alfa = 0, beta = 0, gamma = 0;
    // The globals' clock reads this member at each call, so a test moves the time by assigning to
    // it.
    QDateTime clock = core::wall_clock(QDate(2024, 3, 5), QTime(10, 0, 0));

    import_fixture()
    {
        db::Connection &c = db.conn();
        // Rows that refer to others go first, such as postal_code, which holds a courier_id,
        // before courier; a foreign key would refuse the opposite order. global_settings is not
        // cleared, so changes to it carry over.
        for (const char *table : {"package_history", "package", "pickup", "consignee", "shipper", "customer", "postal_code", "courier"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (5, 'Futár Öt', 1, 'VP')"));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (6, 'Futár Hat', 1, 'BP')"));
        // 8200 Veszprém is also the default address of varnik_line; it belongs to courier 5 and
        // depot group VP.
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (8200, 'Veszprém', 'VP', 5)"));
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (1117, 'Budapest', 'BP', 6)"));
        alfa = customer(QStringLiteral("Alfa Kft."), QStringLiteral("A"));
        beta = customer(QStringLiteral("Béta Bt."), QStringLiteral("B"));
        gamma = customer(QStringLiteral("Gamma Zrt."), QString());
        // Needs the id of `beta`, so it follows the customers. It changes only the row of the
        // non-zub line.
        c.execute(QStringLiteral("UPDATE global_settings SET tarvo_customer_id = ?, zenobi_prefix = ? WHERE zub = 0"),
                  {Value(beta), Value(QStringLiteral("ZE"))});
        auto &g = services::globals();
        g.clock = [this] { return clock; };
        g.alk_kod = 7;
        g.alk_jog = 2;
        g.zub = false;
        unpriced_numbers().clear();
    }
    // The clock set in the constructor holds `this`, so it must be replaced before the fixture is
    // gone. The user, level and business line stay as they are.
    ~import_fixture() { services::globals().clock = [] { return core::now(); }; }

    int customer(const QString &name, const QString &code)
    {
        // RETURNING hands back the new id from the insert itself. An empty code is stored as NULL,
        // which is how Gamma comes to have none. The customers share one contact and address, so
        // only name and code tell them apart.
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer (name, contact, postal_code, city, street, phone, "
                                                          "import_code, active) VALUES (?, 'Nagy Béla', 1117, 'Budapest', "
                                                          "'Fehérvári út 1.', '1/222', ?, 1) RETURNING customer_id"),
                                           {Value(name), code.isEmpty() ? Value() : Value(code)})
                                    .scalar()
                                    .to_int());
    }
    // A second station with its own connection, folder and local database on the same server, for
    // tests where two of them import.
    std::unique_ptr<workstation> another() const { return std::make_unique<workstation>(db.connect()); }

    int count(const QString &sql, const std::vector<Value> &params = {})
    {
        return static_cast<int>(db.conn().query(sql, params).scalar().to_int());
    }
    // The shipment of a waybill number: the named columns.
    std::map<QString, Value> shipment(const QString &number, const QStringList &columns)
    {
        const db::result_set r = db.conn().query(
            QStringLiteral("SELECT %1 FROM pickup WHERE tracking_number = ?").arg(columns.join(QStringLiteral(", "))), {Value(number)});
        std::map<QString, Value> out;
        // The map is filled only when exactly one row has the number; none and duplicates both
        // give an empty map, and count() can tell them apart.
        if (r.rows.size() == 1)
            for (int i = 0; i < columns.size(); ++i)
                out[columns[i]] = r.rows.front()[static_cast<size_t>(i)];
        return out;
    }
    QStringList box_texts() const
    {
        QStringList out;
        for (const auto &b : msgs.boxes)
            out << b.text;
        return out;
    }
};

} // namespace import_test
