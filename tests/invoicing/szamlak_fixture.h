/*
 * Builds a test database with its schema, a workstation on that connection, and a fixed clock and
 * login, then offers helpers that insert invoices and read back their paid state. The clock and
 * login live in process-wide globals, so the fixture sets them on construction and resets them on
 * destruction. The invoice helpers fill in plain defaults, so a test states just the values it
 * cares about. A separate class points SANE at a temporary configuration directory.
 */
#pragma once

#include "core/decimal.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "server/test_fees_tariff.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace register_test {

using core::Decimal;
using core::Value;
using fees_example::columns;

// The parse result is dereferenced at once, so the text must be a valid decimal number.
inline Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

inline Value money(const char *text)
{
    return Value(dec(text));
}

// The year is fixed: at(3, 4) is 2024-03-04 10:00, and an hour of 0 gives midnight.
inline QDateTime at(int month, int day, int hour = 10)
{
    return core::wall_clock(QDate(2024, month, day), QTime(hour, 0));
}

// Keeps the order of the recorded boxes and gives an empty list when there were none, so a test
// can compare the whole run of messages at once.
inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.text;
    return out;
}

// One workstation: a facade over its own connection and session.
struct workstation {
    // Members are initialised in declaration order, and ini takes both the session and this
    // directory's path, so home and session have to stay above it. ca is built from ini and is
    // destroyed before it.
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;

    explicit workstation(db::Connection &conn)
    {
        ca = std::make_unique<services::catables>(conn, session, ini);
        // An empty callable stands in here, so a call to end_program returns and the test process
        // keeps running.
        ca->end_program = [] {};
    }
};

// A database with the schema, two divisions, the clock on 2024-03-04 and a
// finance user of the zub business line.
struct register_fixture {
    // Declared before the workstation so that it is destroyed after it, while the workstation's
    // connection still exists.
    test::test_database db;
    std::unique_ptr<workstation> here;

    register_fixture()
    {
        server::register_procedures();
        server::init_db(db.conn());
        here = std::make_unique<workstation>(db.conn());
        set_the_scene();
        // Both invoice helpers write division_id 1, so they count on this first division getting
        // that key.
        insert("division", {{"name", Value("Belföld")}});
        insert("division", {{"name", Value("Export")}});
    }
    // The clock and the login as every test starts with them (a shared
    // database outlives the fixtures that reset them).
    static void set_the_scene()
    {
        // Being static, this can restore the scene without building a new fixture.
        auto &g = services::globals();
        // The clock stands still: each call gives 2024-03-04 10:00, five days before the due date
        // that add_invoice writes.
        g.clock = [] { return at(3, 4); };
        g.alk_jog = 2;
        g.alk_kod = 1;
        g.zub = true;
        services::oafa().Inicializalas(false);
    }
    // The globals are reset first; the workstation and then the database are torn down after this
    // body.
    ~register_fixture()
    {
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.alk_kod = 0;
        g.zub = false;
    }

    services::catables &ca() { return *here->ca; }
    db::Connection &conn() { return db.conn(); }
    // With a key column named, the returned value is used as the new row's id, as add_incoming
    // does; callers that choose their own id leave it out.
    Value insert(const char *table, const columns &values, const char *key = nullptr)
    {
        return fees_example::insert(conn(), table, values, key);
    }
    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }

    // An issued transfer invoice of the zub line created on 2024-03-01;
    // `more` replaces or adds columns.
    int add_invoice(int number, const char *customer, const char *gross, columns more = {})
    {
        // One amount fills net, gross and total, with VAT at zero: "1000" gives 1000, 0, 1000 and
        // 1000. Overriding gross_sum alone leaves the other sums as they were.
        columns row = {{"invoice_header_id", Value(number)},
                       {"customer_name", Value(QString::fromUtf8(customer))},
                       {"creation_date", Value(at(3, 1))},
                       {"payment_deadline", Value(at(3, 9, 0))},
                       {"payment_type_id", Value(2)},
                       {"net_sum", money(gross)},
                       {"vat_sum", money("0")},
                       {"gross_sum", money(gross)},
                       {"total", money(gross)},
                       {"division_id", Value(1)},
                       {"zub", Value(1)}};
        // Column names are C strings, so strcmp compares their text where == would compare
        // pointers. {"zub", Value(0)} replaces the default 1, while a name not yet in the row is
        // appended. If a name comes twice in `more`, the later value wins.
        for (const auto &[name, v] : more) {
            auto same = std::find_if(row.begin(), row.end(), [&](const auto &p) { return std::strcmp(p.first, name) == 0; });
            if (same != row.end())
                same->second = v;
            else
                row.emplace_back(name, v);
        }
        insert("invoice_header", row);
        return number;
    }

    // An incoming invoice of the zub line created on 2024-03-01.
    int add_incoming(const char *number, const char *partner, const char *gross = "0")
    {
        // Net and VAT stay zero whatever gross is passed. The id comes from the database, unlike
        // in add_invoice, where the caller picks it.
        return static_cast<int>(insert("invoice_incoming",
                                       {{"invoice_number", Value(QString::fromUtf8(number))},
                                        {"customer_name", Value(QString::fromUtf8(partner))},
                                        {"creation_date", Value(at(3, 1))},
                                        {"net_sum", money("0")},
                                        {"vat_sum", money("0")},
                                        {"gross_sum", money(gross)},
                                        {"division_id", Value(1)},
                                        {"zub", Value(1)}},
                                       "id")
                                    .to_int());
    }

    // The paid state the server holds: paid_sum, paid_off, last_payment_date, payment_mode.
    std::vector<Value> paid_state(const char *table, const char *key, int id)
    {
        // Table and key names cannot be bound as parameters, so they are spliced in and only the
        // id is bound. An unknown id gives an empty vector, so check the size before indexing.
        const auto r = conn().query(QStringLiteral("SELECT paid_sum, paid_off, last_payment_date, payment_mode FROM %1 WHERE %2 = ?")
                                        .arg(QString::fromLatin1(table), QString::fromLatin1(key)),
                                    {Value(id)});
        return r.rows.empty() ? std::vector<Value>{} : r.rows.front();
    }
};

// SANE's test backend for this process.
class sane_test_backend {
public:
    // Create this before SANE is initialised and keep it alive while SANE is in use: the
    // environment variable stays set, but the directory goes away with the object.
    sane_test_backend()
    {
        write("dll.conf", "test\n");
        write("test.conf", "number_of_devices 1\nresolution 50.0\n");
        qputenv("SANE_CONFIG_DIR", dir_.path().toLocal8Bit());
    }

private:
    void write(const char *name, const QByteArray &text)
    {
        QFile f(dir_.filePath(QString::fromLatin1(name)));
        // QVERIFY leaves the function with a plain return on failure, which is why write returns
        // void.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir_;
};

// The date-only partner of at(): march(4) is the day on which the fixture's clock stands.
inline QDate march(int day)
{
    return QDate(2024, 3, day);
}

} // namespace register_test
