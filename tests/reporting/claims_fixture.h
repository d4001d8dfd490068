/*
 * Supplies a filled database for claim tests, plus helpers that turn cursors and message boxes
 * into lists that are easy to compare. Building a claims_db fixes the global clock, inserts the
 * master data and logs in the highest user; a test then adds claims, details and comments,
 * switches user with login() and reads back through count() or column_of_claim(). Clock and login
 * live in the global services object, not in the fixture, so two fixtures must not overlap in
 * time.
 */
#pragma once

#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"

#include <QStringList>

namespace claims_test {

using namespace shipment_test;

// Users of every level, a customer, two codes, a courier and a shipment; the
// clock stands at 2024-03-20 10:15:42.
struct claims_db : facade {
    // Record ids, filled in by the constructor. The users run from level 1 to 5, with two at level
    // 4 so that a test can tell one director from another.
    int depot = 0, clerk = 0, manager = 0, director = 0, director2 = 0, chief = 0;
    int customer = 0, courier = 0, shipment = 0, deleted_shipment = 0, invoice = 0;
    int code_sk = 0, code_kk = 0;

    claims_db()
    {
        auto &g = services::globals();
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 15, 42)); };
        depot = user("Depós Dénes", 1);
        clerk = user("Ügyintéző Ülle", 2);
        manager = user("Vezető Vilma", 3);
        director = user("Igazgató Ida", 4);
        director2 = user("Aligazgató Aladár", 4);
        chief = user("Főnök Ferenc", 5);
        // Tests begin as the level 5 user until they call login() themselves.
        login(chief, 5);
        // The contact name has blanks around it on purpose: code that copies it and code that
        // trims it give different texts.
        customer = insert("customer", {{"name", Value("Panaszos Kft.")}, {"contact", Value("  Kiss Anna ")}, {"postal_code", Value(1111)},
                                       {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")}, {"phone", Value("06-1-111")},
                                       {"email", Value("p@example.hu")}, {"mobile_phone", Value("06-30-222")}},
                          "customer_id");
        courier = insert("courier", {{"name", Value("Futó Ferkó")}, {"active", Value(1)}}, "courier_id");
        shipment = insert("pickup", {{"tracking_number", Value("K0001")}, {"customer_id", Value(customer)}}, "pickup_id");
        // Belongs to the same customer as the live shipment, so a query that ignores
        // deleted_record finds two shipments instead of one.
        deleted_shipment = insert("pickup", {{"tracking_number", Value("K0002")}, {"customer_id", Value(customer)},
                                             {"deleted_record", Value(1)}},
                                  "pickup_id");
        invoice = insert("invoice_header", {{"invoice_header_id", Value(5001)}, {"customer_id", Value(customer)}}, "invoice_header_id");
        code_sk = insert("claim_code", {{"claim_code", Value("SK")}, {"description", Value("Sérült küldemény")}}, "claim_code_id");
        code_kk = insert("claim_code", {{"claim_code", Value("KK")}, {"description", Value("Késett kézbesítés")}}, "claim_code_id");
    }
    // The clock is global and would otherwise stand still for whatever runs after this fixture.
    ~claims_db() { services::globals().clock = [] { return core::now(); }; }

    int user(const char *name, int level)
    {
        // The brackets are needed because user is a reserved word in SQL. The name doubles as
        // login id.
        return insert("[user]", {{"login_id", Value(name)}, {"name", Value(name)}, {"access_level", Value(level)},
                                 {"password_hash", Value("$argon2id$titok")}},
                      "user_id");
    }
    // Only sets the globals and does not look at the user table, so the caller must pass the level
    // that belongs to the id, as in login(clerk, 2).
    static void login(int user_id, int level)
    {
        services::globals().alk_kod = user_id;
        services::globals().alk_jog = level;
    }

    // A claim with the given columns; created by the clerk unless said.
    int claim(const char *text, columns more = {})
    {
        // These three columns are added without a check, so leave them out of more. Only online
        // and created_by give way to a value from the caller.
        more.emplace_back("customer_id", Value(customer));
        more.emplace_back("problem_statement", Value(text));
        more.emplace_back("contact_name", Value("Nagy Péter"));
        auto given = [&](const char *column) {
            for (const auto &[k, v] : more)
                if (QByteArray(k) == column)
                    return true;
            return false;
        };
        if (!given("online"))
            more.emplace_back("online", Value(0));
        if (!given("created_by"))
            more.emplace_back("created_by", Value(clerk));
        return insert("claim", more, "claim_id");
    }
    int detail(int claim_id, int type, columns more = {})
    {
        more.emplace_back("claim_id", Value(claim_id));
        more.emplace_back("claim_type_id", Value(type));
        return insert("claim_detail", more, "claim_detail_id");
    }
    int comment(int claim_id, const char *text, int author)
    {
        return insert("claim_history", {{"claim_id", Value(claim_id)}, {"description", Value(text)}, {"created_by", Value(author)}},
                      "claim_history_id");
    }
    int count(const char *table, const char *where = "1 = 1", const std::vector<Value> &params = {})
    {
        // Table and condition become part of the SQL text, while values in the condition go
        // through params as ? marks. The default condition counts every row, deleted ones
        // included.
        return static_cast<int>(
            scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QString::fromUtf8(table), QString::fromUtf8(where)), params)
                .to_int());
    }
    Value column_of_claim(int claim_id, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; the id is
        // bound.
        return scalar(QStringLiteral("SELECT %1 FROM claim WHERE claim_id = ?").arg(QString::fromUtf8(column)), {Value(claim_id)});
    }
};

// Gives the visible rows in the cursor's order, as trimmed text. A null cursor gives an empty
// list, the same as one without visible rows.
inline QStringList ids_of(const core::Cursor *c, const char *column = "claim_id")
{
    QStringList out;
    if (!c)
        return out;
    const int i = c->column_index(QString::fromLatin1(column));
    for (int recno : c->visible_rows())
        out << c->value(recno, i).to_text().trimmed();
    return out;
}

// One line per message box, in the order recorded, such as "Title | Text".
inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.title + " | " + b.text;
    return out;
}

// Reads the global clock, so it gives the fixed time while a claims_db exists.
inline QDateTime now()
{
    return services::globals().now();
}

} // namespace claims_test
