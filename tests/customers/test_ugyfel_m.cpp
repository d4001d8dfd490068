/*
 * Drives the customer editor on two levels: ugyfel_m_rules called directly, and ugyfel_m_form
 * worked with keys and clicks. A database test builds an editor_fixture over the shared database,
 * opens the rules or the form, acts, and then compares the returned result, the message boxes
 * recorded by scripted_messages, and the columns read back with plain SQL. A local HTTP server,
 * renewed for each test, answers the geocoding and map requests. PAKRO_NEED_DATABASE() has to
 * stand before the fixture, because the fixture dereferences shared_database, which stays null
 * when no database is available. Database, globals and geocoder settings outlive a single test, so
 * the fixture and init() set them anew.
 */
#include "adapters/order_tables.h"
#include "adapters/party_tables.h"
#include "customers/ugyfel_m.h"
#include "customers/ugyfel_m_form.h"
#include "customers/ugyfel_m_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "support/http_fixture.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using core::Value;
using customers::day_boxes;
using customers::ugyfel_m_rules;
using save_result = ugyfel_m_rules::save_result;
using icon = platform::messages::icon;
using test::http_fixture;

// QTest::addColumn and QFETCH carry a row's values in QVariant, which needs the type declared to
// Qt's meta-type system. The macro specialises a Qt template, so it has to stay outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(day_boxes)

namespace {

// The fixture's clock returns this one moment, so a stamped column can be compared for equality.
// Its time of day is not midnight, which lets the approval test see that revise_date keeps the day
// and drops the 10:30.
const QDateTime saved_at = core::wall_clock(QDate(2024, 5, 14), QTime(10, 30));

// One database for the program's tests, with every server object; each
// fixture empties the customer tables.
std::unique_ptr<test::test_database> shared_database;

// The customer tables with the server procedures, the facade over them and the
// logged-in user 77; the postal-code table knows 8200 Veszprém only.
struct editor_fixture {
    // The order of these members matters, since C++ initialises them as declared: ini takes
    // session and the path of home, and ca takes the connection, session and ini. Moving ca or ini
    // further up would hand them objects not yet constructed. Destruction runs the other way, so
    // the facade goes before what it refers to.
    test::test_database &db = *shared_database;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    // Counts the calls of the facade's end_program hook; a test can assert that a refused open
    // left the program running.
    int ended = 0;

    editor_fixture()
    {
        // Rows left by an earlier test would upset the exact counts used below, such as
        // customers() being 1. The customer is emptied after the charge codes and contacts, so a
        // foreign key from those to it could not block the delete.
        for (const char *table : {"online_user", "customer_charge_code", "customer_contact", "customer", "postal_code"})
            db.conn().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (8200, 'Veszprém')"));
        // The lambda holds this, so the fixture has to stay where it was built; the tests keep it
        // as a local variable.
        ca.end_program = [this] { ++ended; };
        // The user id that approvals must write: the approval test expects revised_by to change
        // from 5 to 77.
        services::globals().alk_kod = 77;
        services::globals().clock = [] { return saved_at; };
        // Grid settings go to the temporary folder, which keeps a test run away from the user's
        // own file and from the settings of the previous test.
        ui::list_grid::set_store_file(home.filePath(QStringLiteral("grids.ini")));
    }
    // A failed QCOMPARE returns from the test function at once, so this clean-up sits in the
    // destructor, where it runs on that path too.
    ~editor_fixture()
    {
        services::globals().clock = [] { return core::now(); };
        if (db.backend() == db::backend::sqlite) {
            // The trigger lives in the shared database and would refuse the tax numbers of later
            // tests. Only refuse_updates() creates it, hence IF EXISTS for the fixtures that never
            // called it.
            db.conn().execute_script(QStringLiteral("DROP TRIGGER IF EXISTS no_update"));
        } else {
            // The trigger goes first: PostgreSQL refuses to drop a function while a trigger still
            // depends on it.
            db.conn().execute_script(QStringLiteral("DROP TRIGGER IF EXISTS no_update ON customer"));
            db.conn().execute_script(QStringLiteral("DROP FUNCTION IF EXISTS no_update()"));
        }
    }

    // A customer with only a name (and the given columns' values).
    int add_customer(const QString &name, const QString &street = QStringLiteral("Fő utca 1."))
    {
        // Only four columns are named, so the others keep what the server gives a bare row; the
        // test of the empty columns builds on that. The code and town repeat the seeded
        // postal_code row. RETURNING hands back the new key in the same statement.
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer (name, postal_code, city, street) "
                                                          "VALUES (?, 8200, 'Veszprém', ?) RETURNING customer_id"),
                                           {Value(name), Value(street)})
                                    .scalar()
                                    .to_int());
    }
    Value column(int id, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text, while the
        // id is bound. Callers must therefore pass the plain name of an existing column. The read
        // goes past the editor's cursors and shows what is really stored.
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM customer WHERE customer_id = ?").arg(QLatin1String(column)), {Value(id)})
            .scalar();
    }
    int count(const QString &sql, const std::vector<Value> &params = {})
    {
        // Meant for queries that give one number: only the scalar of the result is read.
        return static_cast<int>(db.conn().query(sql, params).scalar().to_int());
    }
    int customers() { return count(QStringLiteral("SELECT count(*) FROM customer")); }
    // The server refuses every change of a tax number.
    void refuse_updates()
    {
        // The trigger fires only for an UPDATE that names vat_id in its SET list. An insert
        // passes, and so does a save that leaves the tax number alone, so a test has to set vat_id
        // to meet the refusal.
        if (db.backend() == db::backend::sqlite) {
            db.conn().execute_script(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE OF vat_id ON customer "
                                                    "BEGIN SELECT RAISE(ABORT, 'Az ügyfél nem módosítható.'); END"));
        } else {
            // PostgreSQL triggers call a function, so the function is created before the trigger
            // that names it. Its message is the same as in the SQLite branch, which lets one
            // assertion serve both.
            db.conn().execute_script(QStringLiteral("CREATE FUNCTION no_update() RETURNS trigger AS $$ BEGIN "
                                                    "RAISE EXCEPTION 'Az ügyfél nem módosítható.'; END $$ LANGUAGE plpgsql"));
            db.conn().execute_script(
                QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE OF vat_id ON customer FOR EACH ROW EXECUTE FUNCTION no_update()"));
        }
    }
    // Tells whether the session still has a cursor under this alias; the tests use it to see that
    // closing or refusing released it.
    bool open(const char *alias) const { return session.used(QString::fromLatin1(alias)); }
};

// Keeps the boxes in the order shown, so a single comparison with a list checks their number,
// their order and their wording.
QStringList texts_of(const std::vector<test::scripted_messages::shown> &boxes)
{
    QStringList out;
    for (const auto &b : boxes)
        out << b.text;
    return out;
}

http_fixture::answer veszprem()
{
    return {200, "text/xml; charset=UTF-8", http_fixture::fixture(QStringLiteral("customers/geocode_veszprem.xml"))};
}

http_fixture::answer png_map()
{
    // The picture measures 42 x 32, unlike the 420x325 the editor asks for. A pixmap of 42 x 32 on
    // the form therefore proves that the served bytes were shown and not a picture made locally.
    QImage image(42, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return {200, "image/png", bytes};
}

} // namespace

// Qt Test runs the private slots as tests: initTestCase() once, then init() and cleanup() around
// each test and around each row of its _data slot, and cleanupTestCase() at the end. A data row
// therefore gets its own HTTP server, while the database and the temporary folder stay the same
// throughout.
class test_ugyfel_m : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<http_fixture> server;
    // One folder for the whole run, so a map file saved by one test would still be there for the
    // next; init() removes it.
    QTemporaryDir temp;

    size_t geocode_requests() const
    {
        size_t n = 0;
        // Adds 1 for each match, since the comparison gives a bool. Requests for the map picture
        // go to another path and are left out, so the number tells how often an address was looked
        // up.
        for (const auto &r : server->requests())
            n += r.path() == u"/maps/api/geocode/xml";
        return n;
    }

private Q_SLOTS:
    // Without a database this returns early and leaves shared_database null; the tests that need
    // one ask for it first with PAKRO_NEED_DATABASE().
    void initTestCase()
    {
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Released here and not by the static destructor, which would run only after main() has ended
    // and the application object is gone.
    void cleanupTestCase() { shared_database.reset(); }

    void init()
    {
        // The map file goes to the folder TEMP names; an unknown path answers 404.
        qputenv("TEMP", temp.path().toLocal8Bit());
        // Has to follow the setting of TEMP, or the path asked for would be that of another
        // folder. With the old file gone, a readable picture found later must come from the
        // running test.
        QFile::remove(ugyfel_m_rules::map_file());
        // A new server starts with an empty request list, so the tests can compare request counts
        // with exact numbers. Its address may differ from the last one, so both bases of the
        // geocoder are set again below.
        server = std::make_unique<http_fixture>();
        services::ogeocode().set_service_base(server->base_url());
        services::ogeocode().set_image_base(server->base_url());
        services::ogeocode().timeout_ms = 10000;
    }
    void cleanup() { server.reset(); }

    void day_masks_data()
    {
        QTest::addColumn<day_boxes>("days");
        QTest::addColumn<int>("mask");
        // Monday is worth 2 and each later day twice as much, up to 128 for Sunday; the lowest bit
        // is not used. Monday and Sunday give 2 + 128 = 130, Tuesday alone 4, and all seven 2 + 4
        // + 8 + 16 + 32 + 64 + 128 = 254.
        QTest::newRow("Monday and Sunday") << day_boxes{true, false, false, false, false, false, true} << 130;
        QTest::newRow("no day") << day_boxes{} << 0;
        QTest::newRow("Tuesday") << day_boxes{false, true, false, false, false, false, false} << 4;
        QTest::newRow("every day") << day_boxes{true, true, true, true, true, true, true} << 254;
    }
    void day_masks()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(day_boxes, days);
        QFETCH(int, mask);
        editor_fixture f;
        const int id = f.add_customer(QStringLiteral("Napos Kft."));
        {
            test::scripted_messages msgs;
            ugyfel_m_rules r(f.ca);
            QVERIFY(r.open(id));
            // Both sets of boxes get the same days, so one expected mask checks two columns that
            // are written and read separately.
            r.pickup_days = days;
            r.document_days = days;
            QCOMPARE(r.save(), save_result::saved);
            r.close();
        }
        QCOMPARE(f.column(id, "permament_pickup_days").to_int(), mask);
        QCOMPARE(f.column(id, "document_handling_days").to_int(), mask);
        // A second editor reads the stored numbers back into boxes. This checks the decoding as
        // well, which the column values alone would not show.
        ugyfel_m_rules again(f.ca);
        QVERIFY(again.open(id));
        QCOMPARE(again.pickup_days, days);
        QCOMPARE(again.document_days, days);
        again.close();
    }

    void empty_columns_show_their_defaults_and_a_save_stores_them()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        const int id = f.add_customer(QStringLiteral("Üres Bt."));
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(id));
        QCOMPARE(r.caption(), QStringLiteral("Cím módosítás"));
        QCOMPARE(r.invoice_group_options(), QStringList({"Gyűjtőszámla", "Szállítmányonkénti számla"}));
        // What the editor must show for a row whose columns are empty. The kind of the value
        // counts too: the customer type appears as a boolean, and the cost bearer stays null
        // because it has no default.
        const std::pair<const char *, Value> shown[] = {
            {"permament_pickup_fix_hour", Value(-1)}, {"payment_latency_days", Value(1)},   {"pay_at_delivery_mode_id", Value(1)},
            {"pay_at_delivery_days", Value(2)},       {"tariff_id", Value(1)},              {"tariff_type_id", Value(1)},
            {"invoicing_frequency", Value(0)},        {"invoice_group_type_id", Value(1)},  {"sales_visiting_mode_id", Value(1)},
            {"customer_type_id", Value(false)},       {"color_code", Value(0)},             {"expense_incuring_id", Value()},
        };
        for (const auto &[column, value] : shown)
            QVERIFY2(r.field(QString::fromLatin1(column)) == value, column);
        QCOMPARE(r.save(), save_result::saved);
        QCOMPARE(r.vissza(), id);
        r.close();
        for (const auto &[column, value] : shown) {
            // Only the integers are compared here; the boolean and the null of the table have
            // their own checks below. -99 is none of the expected values, so it cannot be mistaken
            // for a stored default such as -1 or 0.
            if (value.type() == Value::kind::integer)
                QVERIFY2(f.column(id, column).to_int(-99) == value.as_int(), column);
        }
        // The box shows false, but the column holds 2: the editor translates between the check box
        // and the stored type, so the two must not be compared directly.
        QCOMPARE(f.column(id, "customer_type_id").to_int(), 2);
        QVERIFY(f.column(id, "expense_incuring_id").is_null());
        QVERIFY(f.column(id, "bank_account_number").is_null());  // an untouched empty text stays NULL
        QCOMPARE(f.column(id, "last_activity_date"), Value(saved_at));
        QVERIFY(f.column(id, "active").is_null());  // only a web-portal user activates
        QVERIFY(msgs.boxes.empty());
    }

    void a_new_customer_is_created_with_the_first_values_and_completed()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        // Opening with no id means a new customer. The code and town are filled in at once, here
        // with 8200 and its town.
        QVERIFY(r.open(std::nullopt));
        QCOMPARE(r.caption(), QStringLiteral("Ügyfél adatainak rögzítése (SQL)"));
        QCOMPARE(r.irsz, Value(8200));
        QCOMPARE(r.telepules, QStringLiteral("Veszprém"));
        // 12 characters of "Hosszú utca " and 68 of filling make 80, which is more than the 50 the
        // insert procedure takes for a street. The value can arrive whole only if the save writes
        // the row again after the procedure.
        const QString street = QStringLiteral("Hosszú utca ") + QString(68, u'x');
        QCOMPARE(street.size(), 80);
        r.nev = QStringLiteral("Új Ügyfél Kft.");
        // 8300 is not in the postal-code table at this point; the save has to add it together with
        // the town typed here, which is checked after closing.
        r.irsz = Value(8300);
        r.telepules = QStringLiteral("Tapolca");
        r.utca_hsz = street;
        QVERIFY(r.set_field(QStringLiteral("bank_account_number"), Value("11700000-00000000")));
        QVERIFY(r.set_field(QStringLiteral("payment_type"), Value(2)));
        // The date is given as text in the form year.month.day and has to arrive in the column as
        // 1 March 2024.
        QVERIFY(r.set_field(QStringLiteral("contract_date"), Value("2024.03.01")));
        QCOMPARE(r.save(), save_result::saved);
        const int id = r.vissza();
        QVERIFY(id > 0);
        QCOMPARE(r.status(), QString::number(id));
        r.close();

        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM postal_code WHERE postal_code = 8300 AND city = 'Tapolca'")), 1);
        QCOMPARE(f.customers(), 1);
        QCOMPARE(f.column(id, "street").to_text(), street);  // the procedure took 50, the write-back all 80
        QCOMPARE(f.column(id, "name").to_text(), QStringLiteral("Új Ügyfél Kft."));
        QCOMPARE(f.column(id, "postal_code").to_int(), 8300);
        QCOMPARE(f.column(id, "enforce_payment").to_bool(), false);
        QCOMPARE(f.column(id, "black_listed").to_bool(), false);
        QCOMPARE(f.column(id, "payment_type").to_int(), 2);
        QCOMPARE(f.column(id, "bank_account_number").to_text(), QStringLiteral("11700000-00000000"));
        QVERIFY(f.column(id, "vat_id").is_null());
        // A new customer gets other first values than an old row with empty columns: 0 days here
        // against 2 there, and colour -1 against 0. A change to one set must not be carried over
        // to the other. The argument -1 keeps an empty column from passing as the expected 0.
        QCOMPARE(f.column(id, "pay_at_delivery_days").to_int(-1), 0);
        QCOMPARE(f.column(id, "customer_type_id").to_int(), 2);
        QCOMPARE(f.column(id, "color_code").to_int(), -1);
        QCOMPARE(f.column(id, "permament_pickup_fix_hour").to_int(), -1);
        QCOMPARE(f.column(id, "contract_date").as_datetime().date(), QDate(2024, 3, 1));
        QCOMPARE(f.column(id, "q47").to_bool(), false);
        QVERIFY(f.column(id, "expense_incuring_id").is_null());
        QVERIFY(msgs.boxes.empty());
    }

    void bad_input_writes_nothing()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        const int other = f.add_customer(QStringLiteral("Költségviselő Zrt."));
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(std::nullopt));
        // Blanks alone count as an empty name. The code 8300 is set as well because it is unknown
        // to the table: finding no row for it afterwards proves that the name is checked before
        // the postal code is stored.
        r.nev = QStringLiteral("   ");
        r.irsz = Value(8300);
        QCOMPARE(r.save(), save_result::name_missing);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Az ügyfél neve nem lehet üres!"));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(f.customers(), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM postal_code WHERE postal_code = 8300")), 0);

        msgs.clear();
        QVERIFY(r.check_cost_bearer());  // empty passes
        // The id is given as text, as a box would deliver it, and must still be found.
        QVERIFY(r.set_field(QStringLiteral("expense_incuring_id"), Value(QString::number(other))));
        QVERIFY(r.check_cost_bearer());
        // The table holds a single customer, so its id plus 1000 belongs to nobody. set_field()
        // still accepts the number; it is check_cost_bearer() that looks it up, shows the warning
        // and empties the field, so that an unknown id cannot stay behind for a later save.
        QVERIFY(r.set_field(QStringLiteral("expense_incuring_id"), Value(QString::number(other + 1000))));
        QVERIFY(!r.check_cost_bearer());
        QCOMPARE(texts_of(msgs.boxes), QStringList({"Ismeretlen ügyfélkódot adott meg!"}));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QVERIFY(r.field(QStringLiteral("expense_incuring_id")).is_null());
        r.close();
    }

    // The head office goes to insert_customer, whose text parameters take 50
    // characters, and to the customer's columns: what either cannot take is
    // told before anything is written, the box named.
    void a_head_office_text_too_long_writes_nothing_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("told");
        // The limit depends on the path: a new name passes through the procedure and stops at 50,
        // while a stored one goes only to its column, where 80 fits. A street is the exception,
        // being cut for the procedure and then written whole. An empty text in the last column
        // means that the save must succeed.
        QTest::newRow("a new name beyond the procedure's 50")
            << false << "name" << 51 << "A(z) Név mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a stored name of 80 fits its column") << true << "name" << 80 << "";
        QTest::newRow("a new street is cut for the procedure, stored whole") << false << "street" << 100 << "";
        QTest::newRow("a town beyond its column") << true << "city" << 51 << "A(z) Helység mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a new contact beyond the procedure's 50")
            << false << "contact" << 51 << "A(z) Kapcsolattartó mező legfeljebb 50 karakter lehet (most 51)!";
    }
    void a_head_office_text_too_long_writes_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, existing);
        QFETCH(QString, column);
        QFETCH(int, length);
        QFETCH(QString, told);
        editor_fixture f;
        const int id = existing ? f.add_customer(QStringLiteral("Régi Kft.")) : 0;
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(existing ? std::optional<int>(id) : std::nullopt));
        r.nev = QStringLiteral("Új Kft.");
        // Again a code missing from the table, so that a refused save which had already written
        // something would leave a trace in postal_code.
        r.irsz = Value(8300);
        const QString text(length, u'x');
        // Name, street and town are members of the rules; the other columns, here the contact, are
        // reached by name through set_field().
        if (column == u"name")
            r.nev = text;
        else if (column == u"street")
            r.utca_hsz = text;
        else if (column == u"city")
            r.telepules = text;
        else
            QVERIFY(r.set_field(column, Value(text)));
        // 1 for an existing customer and 0 for a new one, so the same check after the refusal
        // serves both kinds of row.
        const int before = f.customers();
        if (told.isEmpty()) {
            QCOMPARE(r.save(), save_result::saved);
            // vissza() gives the key in both cases, the one just created or the one opened, so the
            // stored text can be read back the same way.
            QCOMPARE(f.column(r.vissza(), column.toLatin1().constData()).to_text(), text);
            QVERIFY(msgs.boxes.empty());
        } else {
            QCOMPARE(r.save(), save_result::too_long);
            // The refused column is kept apart from the message, so that the caller can lead the
            // user to the right box.
            QCOMPARE(r.refused_column(), column);
            QCOMPARE(texts_of(msgs.boxes), QStringList{told});
            QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
            QCOMPARE(f.customers(), before);
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM postal_code WHERE postal_code = 8300")), 0);
        }
        r.close();
    }

    // The head-office boxes name their columns and take what the procedure
    // takes; a longer stored text shows whole, and a town of the postal-code
    // list that the column cannot take is told at its box on saving.
    void the_head_office_boxes_take_what_their_columns_take()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        // 13 characters and 47 of filling make 60: more than the 40 the town box lets the user
        // type, and more than the 50 its column takes.
        const QString long_town = QStringLiteral("Balatonfüred-") + QString(47, u'y');
        f.db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (8230, ?)"), {Value(long_town)});
        const QString stored = QString(80, u'N');
        const int id = f.add_customer(stored);
        test::scripted_messages msgs;
        {
            customers::ugyfel_m_form form(f.ca);
            QVERIFY(form.open(id));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const test::bound_boxes b = test::bound_boxes_of(&form);
            // No bound box may accept more characters than its column can store; the list would
            // name those that do.
            QCOMPARE(b.too_wide, QStringList{});
            for (const char *e : {"txtNev=customer.name", "txtTelepules=customer.city", "txtUtca=customer.street", "txtTelefon=customer.phone",
                                  "txtFax=customer.fax", "txtEmail=customer.email", "txtMobil=customer.mobile_phone"})
                QVERIFY2(b.bound.contains(QString::fromLatin1(e)), e);
            QCOMPARE(form.txtNev->text(), stored);
            form.reject();
        }
        customers::ugyfel_m_form form(f.ca);
        QVERIFY(form.open(std::nullopt));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Key and focus checks need an active window: in Qt a widget has the keyboard focus only
        // while its window is active, and showing the window does not guarantee that.
        QApplication::setActiveWindow(&form);
        form.txtNev->setFocus();
        // 60 keys are sent and 50 letters stay. The limit works on typing; the 80 letters of the
        // stored name above were shown in the same box uncut.
        QTest::keyClicks(form.txtNev, QString(60, u'k'));
        QCOMPARE(form.txtNev->text(), QString(50, u'k'));
        form.txtTelepules->setFocus();
        QTest::keyClicks(form.txtTelepules, QString(45, u't'));
        QCOMPARE(form.txtTelepules->text().size(), 40);
        form.txtIrsz->setFocus();
        form.txtIrsz->selectAll();
        // The town found for 8230 is put in by the program and stays 60 long, although typing
        // stops at 40. So the length must be checked again on saving, where the box gets the focus
        // and the form stays open.
        QTest::keyClicks(form.txtIrsz, QStringLiteral("8230"));
        QCOMPARE(form.txtTelepules->text(), long_town);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(texts_of(msgs.boxes), QStringList{"A(z) Helység mező legfeljebb 50 karakter lehet (most 60)!"});
        QCOMPARE(form.focusWidget(), form.txtTelepules);
        QVERIFY(form.isVisible());
        QCOMPARE(f.customers(), 1);
        form.reject();
    }

    void a_refused_write_back_loses_nothing_typed_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new customer") << false;
        QTest::newRow("existing customer") << true;
    }
    void a_refused_write_back_loses_nothing_typed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, existing);
        editor_fixture f;
        const int id = existing ? f.add_customer(QStringLiteral("Régi Kft.")) : 0;
        // Called after add_customer(), and only for the time of this fixture. A new customer can
        // still be inserted by the procedure and is refused only at the write-back of its tax
        // number, which is the step under test.
        f.refuse_updates();
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(existing ? std::optional<int>(id) : std::nullopt));
        r.nev = QStringLiteral("Gépelt Név Kft.");
        QVERIFY(r.set_field(QStringLiteral("vat_id"), Value("12345678-2-19")));
        QCOMPARE(r.save(), save_result::stayed);
        const QStringList told = texts_of(msgs.boxes);
        // First the general sentence, then a box with the server's own words. The second is
        // searched for the trigger's text and not compared whole, because the database may put
        // more around it.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0], QStringLiteral("A megadott adatok érvénytelenek!"));
        QVERIFY2(told[1].contains(QStringLiteral("Az ügyfél nem módosítható.")), qPrintable(told[1]));
        QCOMPARE(msgs.boxes[1].title, QStringLiteral("Hiba"));
        QCOMPARE(r.nev, QStringLiteral("Gépelt Név Kft."));
        QCOMPARE(r.field(QStringLiteral("vat_id")), Value("12345678-2-19"));
        QCOMPARE(r.modositas(), existing);
        if (existing) {
            // The name was changed in the same save, yet the old one is still stored: the refused
            // tax number takes the whole update with it. The cursor must hold no pending changes
            // afterwards either, or a later update could send them again.
            QCOMPARE(f.column(id, "name").to_text(), QStringLiteral("Régi Kft."));
            QCOMPARE(r.vissza(), id);  // the row was loaded: the caller still gets it
            QVERIFY(!f.session.find(QStringLiteral("cCustomer"))->has_pending());
        } else {
            // The procedure had already inserted the row, so a count of 0 shows that the insert
            // was undone with the write-back. The key falls back to 0 and the result to -1, and
            // the next save starts again as a new customer with everything typed still in place.
            QCOMPARE(f.customers(), 0);
            QCOMPARE(r.customer_id(), 0);
            QCOMPARE(r.vissza(), -1);
            QVERIFY(!f.open("cCustomer"));
        }
        r.close();
        // A transaction left open on the shared connection would swallow the work of the tests
        // that follow.
        QVERIFY(!f.db.conn().in_transaction());
    }

    void geocoding_sends_the_plain_address_and_keeps_the_coordinates()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        server->serve(QStringLiteral("/maps/api/geocode/xml"), veszprem());
        server->serve(QStringLiteral("/maps/api/staticmap"), png_map());
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(std::nullopt));
        r.nev = QStringLiteral("Térképes Kft.");
        r.utca_hsz = QStringLiteral("Szent István utca 1");
        QCOMPARE(r.map(), ugyfel_m_rules::map_state::empty);
        r.geocode();
        QCOMPARE(geocode_requests(), size_t(1));
        // The address goes out without accents, "István" as "Istvan", in the order code, town,
        // comma, street.
        QCOMPARE(server->requests()[0].value(QStringLiteral("address")), QStringLiteral("8200 Veszprem, Szent Istvan utca 1"));
        QVERIFY(r.geokodolva);
        QCOMPARE(r.ltd.to_decimal().to_string(), QStringLiteral("47.09293400"));
        // Fresh from the service the label shows seven decimals, while the value itself has eight.
        // After reopening, the label is made from the stored numbers, with eight decimals and a
        // blank before each; hence the other text further down.
        QCOMPARE(r.coordinate_label(), QStringLiteral("47.0929340, 17.9135970"));
        QCOMPARE(r.address_label(), QStringLiteral("Veszprém, Szent István u. 1, 8200 Magyarország"));
        QCOMPARE(r.map(), ugyfel_m_rules::map_state::picture);
        // The map is asked for after the coordinates are known, so its request is the last one on
        // the list.
        const auto map = server->requests().back();
        QCOMPARE(map.path(), QStringLiteral("/maps/api/staticmap"));
        QCOMPARE(map.value(QStringLiteral("size")), QStringLiteral("420x325"));
        QVERIFY(!QImage(ugyfel_m_rules::map_file()).isNull());

        QCOMPARE(r.save(), save_result::saved);
        // geokodolva is already true, so the save leaves the service alone.
        QCOMPARE(geocode_requests(), size_t(1));  // the save does not geocode again
        const int id = r.vissza();
        r.close();
        QCOMPARE(f.column(id, "ltd").to_decimal().to_string(), QStringLiteral("47.09293400"));
        QCOMPARE(f.column(id, "lng").to_decimal().to_string(), QStringLiteral("17.91359700"));
        QVERIFY(msgs.boxes.empty());

        // Opened again: the coordinates show, the map waits for "Geokódolás".
        ugyfel_m_rules again(f.ca);
        QVERIFY(again.open(id));
        QVERIFY(again.geokodolva);
        QCOMPARE(again.coordinate_label(), QStringLiteral(" 47.09293400,  17.91359700"));
        QCOMPARE(again.map(), ugyfel_m_rules::map_state::empty);
        // Only the geocoding button renews existing coordinates. After this save the row has the
        // new street and still the coordinates of the old one.
        again.utca_hsz = QStringLiteral("Óváros tér 2");
        QCOMPARE(again.save(), save_result::saved);
        QCOMPARE(geocode_requests(), size_t(1));  // a new address is not geocoded by the save
        again.close();
    }

    void a_failed_geocoding_keeps_the_coordinates_silently_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Two candidates do not tell which place is meant, so they count as a failure, just like
        // the server error with an empty body in the next row.
        QTest::newRow("two candidates") << 200 << http_fixture::fixture(QStringLiteral("services/geocode_two.xml"));
        QTest::newRow("no answer") << 500 << QByteArray();
    }
    void a_failed_geocoding_keeps_the_coordinates_silently()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        editor_fixture f;
        server->serve(QStringLiteral("/maps/api/geocode/xml"), {status, "text/xml", body});
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(std::nullopt));
        r.nev = QStringLiteral("Ismeretlen Helyen Bt.");
        // Nobody pressed the geocoding button: the save itself looks the address up, because there
        // are no coordinates yet. The failure does not stop the save and shows no box.
        QCOMPARE(r.save(), save_result::saved);
        QCOMPARE(geocode_requests(), size_t(1));
        QVERIFY(!r.geokodolva);
        // The label falls back to the address as it was sent. The street is empty here, so the
        // text ends with the comma and a blank.
        QCOMPARE(r.address_label(), QStringLiteral("8200 Veszprem, "));
        QCOMPARE(r.map(), ugyfel_m_rules::map_state::placeholder);
        const int id = r.vissza();
        r.close();
        QVERIFY(msgs.boxes.empty());
        // Zero in both columns stands for no coordinates; reopened, such a row has geokodolva
        // false.
        QVERIFY(f.column(id, "ltd").to_decimal().is_zero());
        QVERIFY(f.column(id, "lng").to_decimal().is_zero());

        // Without coordinates every save tries again.
        ugyfel_m_rules again(f.ca);
        QVERIFY(again.open(id));
        QVERIFY(!again.geokodolva);
        QCOMPARE(again.save(), save_result::saved);
        QCOMPARE(geocode_requests(), size_t(2));
        again.close();
    }

    void two_workstations_keep_each_others_changes()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture a;
        const int id = a.add_customer(QStringLiteral("Közös Kft."));
        // A connection, session, settings and facade of its own make the second workstation, so
        // the two editors share nothing but the database. B is opened before the other one saves
        // and therefore holds the old, empty phone.
        auto other = a.db.connect();
        core::DataSession session_b;
        services::settings_record ini_b{session_b, a.home.path()};
        services::catables ca_b{*other, session_b, ini_b};
        test::scripted_messages msgs;
        ugyfel_m_rules b(ca_b);
        QVERIFY(b.open(id));  // B opens first
        ugyfel_m_rules r(a.ca);
        QVERIFY(r.open(id));
        r.telefonszam = QStringLiteral("+36 88 111 222");
        QCOMPARE(r.save(), save_result::saved);
        r.close();
        // B changes the account number only. Its save may not write back the phone as B once read
        // it, or the number stored in the meantime would be lost.
        QVERIFY(b.set_field(QStringLiteral("bank_account_number"), Value("10400000-11111111")));
        QCOMPARE(b.save(), save_result::saved);
        b.close();
        QCOMPARE(a.column(id, "phone").to_text(), QStringLiteral("+36 88 111 222"));
        QCOMPARE(a.column(id, "bank_account_number").to_text(), QStringLiteral("10400000-11111111"));
        QVERIFY(msgs.boxes.empty());
    }

    void approvals_stamp_every_click_and_copies_take_blanks()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        const int id = f.add_customer(QStringLiteral("Jóváhagyott Kft."));
        // The approval starts out as given by user 5 in 2020, and the sales block is filled, so
        // that both the new stamp and the emptying by a copy can be told from the starting state.
        f.db.conn().execute(QStringLiteral("UPDATE customer SET revised = 1, revised_by = 5, revise_date = ?, "
                                           "sales_name = 'Üzletkötő', sales_city = 'Pápa', sales_postal_code = 8500 "
                                           "WHERE customer_id = ?"),
                            {Value(core::wall_clock(QDate(2020, 1, 2), QTime(0, 0))), Value(id)});
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(id));
        // Taking an approval back stamps it as well: the user and the time are those of this
        // click, not of the approval that was withdrawn.
        r.approval_clicked(QStringLiteral("revised"), false);
        QCOMPARE(r.field(QStringLiteral("revised")), Value(false));
        QCOMPARE(r.field(QStringLiteral("revised_by")), Value(77));
        QCOMPARE(r.field(QStringLiteral("revise_date")), Value(saved_at));
        // Each copy takes the block before it, so the order of the two calls matters. Copying to 3
        // first brings over the still empty invoice block and blanks the sales block; after
        // copy_block(2) the sales block would have received the head office's data.
        r.copy_block(3);  // tab 2 is empty
        for (const char *suffix : ugyfel_m_rules::block_suffixes())
            QVERIFY2(r.field(QStringLiteral("sales_") + QLatin1String(suffix)).is_null(), suffix);
        r.copy_block(2);  // from the head office
        QCOMPARE(r.field(QStringLiteral("invoice_name")), Value("Jóváhagyott Kft."));
        QCOMPARE(r.field(QStringLiteral("invoice_postal_code")), Value(8200));
        QCOMPARE(r.save(), save_result::saved);
        r.close();
        QCOMPARE(f.column(id, "revised").to_bool(), false);
        QCOMPARE(f.column(id, "revised_by").to_int(), 77);
        QCOMPARE(f.column(id, "revise_date"), Value(core::wall_clock(saved_at.date(), QTime(0, 0))));  // the day only
        QVERIFY(f.column(id, "sales_name").is_null());
        QVERIFY(f.column(id, "sales_postal_code").is_null());
        QCOMPARE(f.column(id, "invoice_city").to_text(), QStringLiteral("Veszprém"));
    }

    void the_tariff_warning_follows_every_change_of_the_user()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        test::scripted_messages msgs;
        ugyfel_m_rules r(f.ca);
        QVERIFY(r.open(std::nullopt));
        // The new customer already starts with tariff 1, so setting 1 again must stay silent. The
        // two real changes, to 3 and then to 2, give one warning each: there is no "already told"
        // state.
        QVERIFY(r.set_field(QStringLiteral("tariff_id"), Value(1)));  // no change
        QVERIFY(msgs.boxes.empty());
        QVERIFY(r.set_field(QStringLiteral("tariff_id"), Value(3)));
        QVERIFY(r.set_field(QStringLiteral("tariff_id"), Value(2)));
        QCOMPARE(texts_of(msgs.boxes), QStringList(2, QStringLiteral("A tarifálásba be kell lépned és egyszer menteni kell!")));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("FONTOS"));
        r.close();
    }

    void an_unknown_id_opens_nothing_and_closing_releases_every_cursor()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        test::scripted_messages msgs;
        // Opened by hand beforehand, so that the list below has at least one cursor that must
        // really be released although the editor itself opens nothing.
        f.ca.open_customer_contact();
        QCOMPARE(customers::ugyfel_m(f.ca, nullptr, 4711), -1);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("4711")));
        QCOMPARE(f.customers(), 0);
        for (const char *alias : {"cCustomer", "cPostal_Code", "ccustomer_contact", "irsztmp", "OnlineUsers"})
            QVERIFY2(!f.open(alias), alias);
        // An unknown id is an ordinary refusal with one message and the result -1; it must not end
        // the program.
        QCOMPARE(f.ended, 0);
    }

    void the_form_opens_new_or_existing_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new") << false;
        QTest::newRow("existing") << true;
    }
    void the_form_opens_new_or_existing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, existing);
        editor_fixture f;
        const int id = f.add_customer(QStringLiteral("Meglévő Kft."));
        test::scripted_messages msgs;
        customers::ugyfel_m_form form(f.ca);
        QVERIFY(form.open(existing ? std::optional<int>(id) : std::nullopt));
        form.show();
        QCOMPARE(form.windowTitle(), existing ? QStringLiteral("Cím módosítás") : QStringLiteral("Ügyfél adatainak rögzítése (SQL)"));
        QCOMPARE(form.txtIrsz->value(), 8200);
        QCOMPARE(form.txtTelepules->text(), QStringLiteral("Veszprém"));
        QCOMPARE(form.txtNev->text(), existing ? QStringLiteral("Meglévő Kft.") : QString());
        // Tabs 5 and 6, counted from 0, can be used only for a customer that is already stored;
        // while a new one is being typed they stay disabled.
        QCOMPARE(form.pgfLapok->isTabEnabled(5), existing);
        QCOMPARE(form.pgfLapok->isTabEnabled(6), existing);
        auto *groups = qobject_cast<QComboBox *>(form.field_widget(QStringLiteral("invoice_group_type_id")));
        QCOMPARE(groups->currentText(), QStringLiteral("Gyűjtőszámla"));
        // Each weekday's letter stands over its own box.
        QApplication::processEvents();
        for (const char *row : {"chkFelvetelNap", "chkOkmanyNap"})
            for (int day = 1; day <= 7; ++day) {
                auto *letter = form.findChild<QLabel *>(QStringLiteral("%1Betu%2").arg(QLatin1String(row)).arg(day));
                auto *box = form.findChild<QCheckBox *>(QStringLiteral("%1%2").arg(QLatin1String(row)).arg(day));
                QVERIFY(letter && box);
                // Letters and boxes may have different parents, so both centres are turned into
                // the form's coordinates before they are compared. Three pixels of difference are
                // allowed. The width is limited too, because in a stretched check box the square
                // sits at one side and the centre of the widget would say nothing about it.
                const int letter_centre = letter->mapTo(&form, letter->rect().center()).x();
                const int box_centre = box->mapTo(&form, box->rect().center()).x();
                QVERIFY2(std::abs(letter_centre - box_centre) <= 3 && box->width() <= box->sizeHint().width() + 1,
                         qPrintable(QStringLiteral("%1 %2: %3 / %4").arg(QLatin1String(row)).arg(day).arg(letter_centre).arg(box_centre)));
            }
        QTest::mouseClick(form.cmdMegse, Qt::LeftButton);
        // Cancelling gives -1 for an existing customer as well, although its row was loaded; the
        // caller learns that nothing was saved.
        QCOMPARE(form.rules().vissza(), -1);
        QVERIFY(!f.open("cCustomer"));
        QCOMPARE(f.customers(), 1);
        QCOMPARE(f.column(id, "name").to_text(), QStringLiteral("Meglévő Kft."));
        QVERIFY(msgs.boxes.empty());
    }

    void the_postal_code_gives_its_town_on_the_head_office()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        // One row may name several towns separated by commas. The comma at the end must not
        // produce an empty third entry, so the drop-down has to hold exactly two.
        f.db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (2000, 'Szentendre, Pomáz,'), "
                                           "(8300, 'Tapolca')"));
        test::scripted_messages msgs;
        customers::ugyfel_m_form form(f.ca);
        QVERIFY(form.open(std::nullopt));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QVERIFY(form.lblIrszSegitseg->isVisible());

        // Digit by digit: 8, 83 and 830 are Budapest's, 8300 is Tapolca and the street is next.
        form.txtIrsz->setFocus();
        form.txtIrsz->selectAll();
        QStringList cities;
        for (const char *digit : {"8", "3", "0", "0"}) {
            // The town is noted after each key, since the lookup follows every digit and does not
            // wait for the box to be left. The last digit completes the code, hides the help label
            // and moves the focus to the street.
            QTest::keyClicks(form.txtIrsz, QString::fromLatin1(digit));
            cities << form.txtTelepules->text();
        }
        QCOMPARE(cities, QStringList({"Budapest", "Budapest", "Budapest", "Tapolca"}));
        QVERIFY(!form.lblIrszSegitseg->isVisible());
        QVERIFY(form.txtUtca->hasFocus());
        QCOMPARE(form.rules().irsz, Value(8300));
        QCOMPARE(form.rules().telepules, QStringLiteral("Tapolca"));

        // One row naming two towns: the town drop-down stands in the city's place.
        form.txtIrsz->setFocus();
        form.txtIrsz->selectAll();
        QTest::keyClicks(form.txtIrsz, QStringLiteral("2000"));
        QVERIFY(form.cboHelyseg->isVisible());
        QVERIFY(!form.txtTelepules->isVisible());
        QCOMPARE(form.cboHelyseg->count(), 2);
        // The keys go to the drop-down's list, where they move the choice. One step down from the
        // first town selects index 1, the second town.
        QTest::keyClick(form.cboHelyseg->view(), Qt::Key_Down);
        QTest::keyClick(form.cboHelyseg->view(), Qt::Key_Return);
        QCOMPARE(form.cboHelyseg->currentIndex(), 1);
        QApplication::setActiveWindow(&form);  // the offscreen popup took the activation
        form.txtFax->setFocus();
        // The town box comes back through events handled after the focus change, so the check
        // retries for a while and does not look just once.
        QTRY_VERIFY(form.txtTelepules->isVisible());
        QVERIFY(!form.cboHelyseg->isVisible());
        QCOMPARE(form.txtTelepules->text(), QStringLiteral("Pomáz"));
        QCOMPARE(form.rules().telepules, QStringLiteral("Pomáz"));
        QCOMPARE(form.focusWidget(), form.txtUtca);  // the window's focus, whether the popup left it active or not

        // 0 lists every town by name; a choice sets the town and the code.
        form.txtIrsz->setFocus();
        form.txtIrsz->selectAll();
        QTest::keyClicks(form.txtIrsz, QStringLiteral("0"));
        QVERIFY(form.cboIrsz->isVisible());
        // Three rows, one for each postal code: 2000, 8200 and 8300. The row with two towns stays
        // one entry here, its text being the stored names, two blanks and the code.
        QCOMPARE(form.cboIrsz->count(), 3);
        QCOMPARE(form.cboIrsz->itemText(0), QStringLiteral("Szentendre, Pomáz,  2000"));
        QCOMPARE(form.cboIrsz->itemText(1), QStringLiteral("Tapolca  8300"));
        // Two steps down from the first entry reach the third, Veszprém, since the list is sorted
        // by town and not by code.
        QTest::keyClick(form.cboIrsz->view(), Qt::Key_Down);
        QTest::keyClick(form.cboIrsz->view(), Qt::Key_Down);
        QTest::keyClick(form.cboIrsz->view(), Qt::Key_Return);
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.txtTelepules->text(), QStringLiteral("Veszprém"));
        QCOMPARE(form.txtIrsz->value(), 8200);
        QCOMPARE(form.rules().irsz, Value(8200));
        QCOMPARE(form.focusWidget(), form.txtUtca);
        QVERIFY(msgs.boxes.empty());
        form.reject();
        QVERIFY(!f.open("irsztmp"));
    }

    void the_form_checks_the_cost_bearer_and_shows_the_map_on_the_labels()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        server->serve(QStringLiteral("/maps/api/geocode/xml"), veszprem());
        server->serve(QStringLiteral("/maps/api/staticmap"), png_map());
        test::scripted_messages msgs;
        customers::ugyfel_m_form form(f.ca);
        QVERIFY(form.open(std::nullopt));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);

        auto *cost_bearer = qobject_cast<QLineEdit *>(form.field_widget(QStringLiteral("expense_incuring_id")));
        cost_bearer->setFocus();
        QTest::keyClicks(cost_bearer, QStringLiteral("999"));
        // Leaving the box with Tab starts the check. The focus is brought back only after the Tab
        // has been handled, hence the retrying check two lines below the emptied text.
        QTest::keyClick(cost_bearer, Qt::Key_Tab);
        QCOMPARE(texts_of(msgs.boxes), QStringList({"Ismeretlen ügyfélkódot adott meg!"}));
        QCOMPARE(cost_bearer->text(), QString());
        QTRY_VERIFY(cost_bearer->hasFocus());

        msgs.clear();
        QVERIFY(form.imgTerkep->pixmap().isNull());  // empty until "Geokódolás"
        QTest::mouseClick(form.cmdGeokodolas, Qt::LeftButton);
        QCOMPARE(form.lblCim->text(), QStringLiteral("Veszprém, Szent István u. 1, 8200 Magyarország"));
        QCOMPARE(form.lblKoordinatak->text(), QStringLiteral("47.0929340, 17.9135970"));
        QCOMPARE(form.imgTerkep->pixmap().size(), QSize(42, 32));
        QVERIFY(!form.imgTerkep->isVisible());
        // The picture shows only while the mouse is over the label. The events are sent directly,
        // so no real pointer has to move; sendEvent() delivers them at once, which is why they may
        // live on the stack.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(form.lblKoordinatak, &enter);
        QVERIFY(form.imgTerkep->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(form.lblKoordinatak, &leave);
        QVERIFY(!form.imgTerkep->isVisible());
        QVERIFY(msgs.boxes.empty());
        form.reject();
    }

    void a_new_customer_typed_and_saved_returns_its_key()
    {
        PAKRO_NEED_DATABASE();
        editor_fixture f;
        test::scripted_messages msgs;
        bool typed = false;
        QString city_while_typed;
        // The editor is modal: its keys are typed once it is shown.
        QTimer typist;
        // ugyfel_m() returns only after the dialog has closed, so the typing has to come from a
        // timer running inside the dialog's own event loop. It fires every 10 ms until the active
        // modal widget is the editor.
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *form = qobject_cast<customers::ugyfel_m_form *>(QApplication::activeModalWidget());
            if (!form || typed)
                return;
            // Stopped before the first key, because simulated input can let events run and the
            // timer would start the typing a second time.
            typist.stop();
            QTest::keyClicks(form->txtNev, QStringLiteral("Gepelt Kft"));
            // keyClicks() works with single-byte characters and cannot send "ő", so the letter
            // goes as the text of a key event without a key code.
            QTest::sendKeyEvent(QTest::Click, form->txtNev, Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
            // "8" names Budapest; left there, the code goes back to 8200 and its town with it.
            QApplication::setActiveWindow(form);
            form->txtIrsz->setFocus();
            form->txtIrsz->selectAll();
            QTest::keyClicks(form->txtIrsz, QStringLiteral("8"));
            // Only noted here and compared after the editor has returned: a failing QCOMPARE would
            // leave just this lambda, with the dialog still open.
            city_while_typed = form->txtTelepules->text();
            form->txtUtca->setFocus();
            QTest::keyClicks(form->txtUtca, QStringLiteral("Kossuth utca 3"));
            // The first box is Monday, so the mask stored in the end must be 2.
            QTest::mouseClick(form->chkFelvetelNapok[0], Qt::LeftButton);
            form->pgfLapok->setCurrentIndex(1);
            QTest::keyClicks(qobject_cast<QLineEdit *>(form->field_widget(QStringLiteral("vat_id"))), QStringLiteral("11111111-2-19"));
            auto *tariff = qobject_cast<QComboBox *>(form->field_widget(QStringLiteral("tariff_id")));
            tariff->setFocus();
            // One step down changes the tariff from the first value 1 to 2, which brings the
            // single warning checked at the end.
            QTest::keyClick(tariff, Qt::Key_Down);
            typed = true;
            QTest::mouseClick(form->cmdMentes, Qt::LeftButton);
            // After a successful save the form is closed. If it is still open it has to be
            // rejected, or ugyfel_m() would wait for a user and the test would never end.
            if (form->isVisible())
                form->reject();  // the save failed: the checks below tell
        });
        typist.start();
        const int id = customers::ugyfel_m(f.ca, nullptr);
        // Checked before the id: had no dialog appeared, the typing would never have run and the
        // later checks would point to the wrong cause.
        QVERIFY(typed);
        QVERIFY(id > 0);
        QCOMPARE(f.column(id, "name").to_text(), QString::fromUtf8("Gepelt Kftő"));
        QCOMPARE(f.column(id, "street").to_text(), QStringLiteral("Kossuth utca 3"));
        QCOMPARE(city_while_typed, QStringLiteral("Budapest"));
        QCOMPARE(f.column(id, "postal_code").to_int(), 8200);
        QCOMPARE(f.column(id, "city").to_text(), QStringLiteral("Veszprém"));
        QCOMPARE(f.column(id, "vat_id").to_text(), QStringLiteral("11111111-2-19"));
        QCOMPARE(f.column(id, "tariff_id").to_int(), 2);
        QCOMPARE(f.column(id, "permament_pickup_days").to_int(), 2);
        QCOMPARE(texts_of(msgs.boxes), QStringList({"A tarifálásba be kell lépned és egyszer menteni kell!"}));
        QVERIFY(!f.open("cCustomer"));
    }
};

// Supplies main() with the application object that the widgets need. The class with Q_OBJECT
// stands in a .cpp file, so its generated meta-object code is included after it; without that the
// slots could not be found and linking would fail.
QTEST_MAIN(test_ugyfel_m)
#include "test_ugyfel_m.moc"
