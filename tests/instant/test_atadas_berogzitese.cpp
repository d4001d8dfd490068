/*
 * Drives the handover form of a stop as a user would, with spin boxes, typed keys and mouse
 * clicks, and checks what reaches the database row. handover_fixture stores one stop and opens the
 * cursor on it; the form loads from that cursor and writes back through the facade ca on Save.
 * Results are read past the facade, straight from the test database, so a value that stayed in the
 * cursor does not pass for a stored one. Refused writes are made by a hook on the connection that
 * the facade uses.
 */
#include "adapters/instant_tables.h"
#include "core/data_session.h"
#include "db/error.h"
#include "instant/atadas_berogzitese.h"
#include "instant/atadas_berogzitese_form.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/settings_record.h"
#include "support/interposed_connection.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using instant::atadas_berogzitese_form;

namespace {

// One stored stop, its cursor open and on it, over a connection that may refuse writes.
struct handover_fixture {
    // Members are built in the order of declaration and each uses earlier ones: conn wraps db, ini
    // needs session and home, and ca needs conn, session and ini. Reordering them would hand out
    // references to members not yet built.
    test::test_database db;
    test::interposed_connection conn{db.conn()};
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    int key = 0;

    // With open false the row exists but its cursor is not opened, the state in which the form
    // must not appear.
    explicit handover_fixture(bool open = true)
    {
        server::create_tables(db.conn(), {&adapters::q47_pickup_detail});
        // The total 777 is deliberately not 100 * 3 = 300, so a test can tell a loaded total from
        // a recalculated one.
        db.conn().execute(QStringLiteral("INSERT INTO q47_pickup_detail (q47_pickup_id, position, name, note, extra_cost, "
                                         "extra_cost_amount, extra_cost_total) VALUES (1, 2, 'Posta', 'Csomagot visz', 100, 3, 777)"),
                          {});
        // The table holds this one row, so the highest id is its key.
        key = static_cast<int>(db.conn().query(QStringLiteral("SELECT MAX(q47_pickup_detail_id) FROM q47_pickup_detail"), {})
                                   .scalar()
                                   .to_int());
        // Replaces the action that would end the program, so a failed load cannot take the test
        // run with it.
        ca.end_program = [] {};
        if (open) {
            // The form works on the current row, so the cursor is loaded with the stop of pickup 1
            // and put on it.
            ca.open_q47_pickup_detail(db::filter("where q47_pickup_id = ?", {Value(1)}));
            ca.session().find(QStringLiteral("cq47_pickup_detail"))->go_top();
        }
    }
    // Reads one column of the stop from the database over the plain connection, which
    // before_statement does not touch. The column name becomes part of the SQL because names
    // cannot be bound; only the key is a parameter.
    Value stored(const char *column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM q47_pickup_detail WHERE q47_pickup_detail_id = ?").arg(QLatin1String(column)),
                   {Value(key)})
            .scalar();
    }
};

// Sends each character as a key event that carries its text, with Key_unknown as the code, since
// the line edit inserts the text. This way letters such as "á" need no key code of their own.
void type_into(QWidget *w, const QString &text)
{
    w->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

class test_atadas_berogzitese : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void total_follows_the_users_changes_data()
    {
        QTest::addColumn<int>("fee");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("total");
        QTest::newRow("250 x 4") << 250 << 4 << 1000;
        QTest::newRow("quantity 0") << 250 << 0 << 0;
        QTest::newRow("fee 0") << 0 << 7 << 0;
        // 100000 * 10000 = 1000000000 still fits a 32-bit int, whose limit is 2147483647.
        QTest::newRow("largest") << 100000 << 10000 << 1000000000;
    }
    void total_follows_the_users_changes()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, fee);
        QFETCH(int, amount);
        QFETCH(int, total);
        handover_fixture f;
        test::scripted_messages m;
        atadas_berogzitese_form form(f.ca);
        form.show();
        QCOMPARE(form.spnOsszesen->value(), 777);  // loaded, kept until a change
        // A spin box signals only when its value changes. The detour over fee + 1 makes sure there
        // is a change to react to, even if the fee equals the loaded one.
        form.spnEgyebdij->setValue(fee + 1);
        form.spnEgyebdij->setValue(fee);
        form.spnMennyiseg->setValue(amount);
        QCOMPARE(form.spnOsszesen->value(), total);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(f.stored("extra_cost_total").to_int(), total);
    }

    // Saving without touching fee or quantity must not recalculate: the total stays 777 instead of
    // turning into 300.
    void receiver_alone_keeps_the_loaded_total()
    {
        PAKRO_NEED_DATABASE();
        handover_fixture f;
        test::scripted_messages m;
        atadas_berogzitese_form form(f.ca);
        form.show();
        QCOMPARE(form.txtMegjegyzes->text(), QStringLiteral("Csomagot visz"));
        QVERIFY(form.txtMegjegyzes->isReadOnly());
        type_into(form.txtAtvevo, QStringLiteral("Portás"));
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(f.stored("receiver").to_text(), QStringLiteral("Portás"));
        QCOMPARE(f.stored("extra_cost_total").to_int(), 777);
    }

    void mai_datum_is_today_noon()
    {
        PAKRO_NEED_DATABASE();
        handover_fixture f;
        test::scripted_messages m;
        // A fixed afternoon time shows that only the day is taken from the clock and the hour is
        // set to 12:00.
        services::globals().clock = [] { return core::wall_clock(QDate(2024, 5, 14), QTime(17, 42)); };
        atadas_berogzitese_form form(f.ca);
        form.show();
        QTest::mouseClick(form.cmdMaiDatum, Qt::LeftButton);
        // The clock is global and a failed QCOMPARE leaves the function at once, so it is put back
        // before the checks; otherwise later tests would run on the fake time.
        services::globals().clock = [] { return core::now(); };
        QCOMPARE(form.txtDate->text(), QStringLiteral("2024.05.14 12:00"));
        // "2024.05.14 " is 11 characters long, so the caret stands before the hour, ready for
        // typing the time.
        QCOMPARE(form.txtDate->cursorPosition(), 11);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(f.stored("receiver_date").as_datetime(), core::wall_clock(QDate(2024, 5, 14), QTime(12, 0)));
    }

    void escape_leaves_the_row_as_it_was()
    {
        PAKRO_NEED_DATABASE();
        handover_fixture f;
        test::scripted_messages m;
        {
            // The inner block destroys the form before the checks, so they see what is left after
            // it is gone.
            atadas_berogzitese_form form(f.ca);
            form.show();
            type_into(form.txtAtvevo, QStringLiteral("Senki"));
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
        // No later write of the cursor stores what was typed.
        QVERIFY(f.ca.poq47_pickup_detail()->save(true, false));
        QVERIFY(f.stored("receiver").is_null());
        // The cursor is checked as well as the database: a typed name left in it would be stored
        // by some later save.
        QVERIFY(f.ca.session().find(QStringLiteral("cq47_pickup_detail"))->get(QStringLiteral("receiver")).is_null());
    }

    void refused_write_keeps_the_form_open()
    {
        PAKRO_NEED_DATABASE();
        handover_fixture f;
        test::scripted_messages m;
        atadas_berogzitese_form form(f.ca);
        form.show();
        type_into(form.txtAtvevo, QStringLiteral("Portás"));
        form.spnMennyiseg->setValue(5);
        // Only UPDATE statements are refused, so reading the row again after the failed save still
        // works.
        f.conn.before_statement = [](const QString &sql) {
            if (sql.startsWith(QStringLiteral("UPDATE")))
                throw db::error(db::error::kind::refused, QStringLiteral("refused"));
        };
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        f.conn.before_statement = nullptr;
        QVERIFY(form.isVisible());
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes.front().title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes.front().text, QStringLiteral("Az adatok nem menthetők (3)!"));
        QVERIFY(f.stored("receiver").is_null());
        QCOMPARE(f.stored("extra_cost_amount").to_int(), 3);
        // After the refusal the fields show the stored row again: the typed receiver is gone and
        // the total is 777, not the 500 that 100 * 5 had given.
        QCOMPARE(form.txtAtvevo->text(), QString());
        QCOMPARE(form.spnOsszesen->value(), 777);
    }

    void not_opened_without_the_stop_cursor()
    {
        PAKRO_NEED_DATABASE();
        // The cursor the form depends on is not open, so the call has to return without a window
        // or a message.
        handover_fixture f(false);
        test::scripted_messages m;
        instant::atadas_berogzitese(f.ca);  // returns at once: no modal loop
        QVERIFY(m.boxes.empty());
    }
};

// The form is made of widgets, so a full QApplication is needed here.
QTEST_MAIN(test_atadas_berogzitese)
#include "test_atadas_berogzitese.moc"
