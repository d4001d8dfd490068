/*
 * Runs the courier register against a database, first through its rules object (open, add, close)
 * and then through the dialog built on the same data. Each test builds a fixture that sets the
 * logged-in user and seeds one subcontractor and four couriers, and only then creates the rules or
 * the form, because what is listed depends on that user's level and depot. Checks compare two
 * views: the names visible in the cursor, and column values read back by separate SQL. A pending
 * edit shows in the first but not yet in the second. Message boxes are recorded, so a test can
 * also require that none appeared.
 */
#include "depot/futarok.h"
#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

using namespace shipment_test;

namespace {

// Three depots' couriers and a subcontractor; the register of a user of that level and depot.
struct couriers : facade {
    // Keys of the seeded rows, filled in by the constructor and used by the tests to find a row or
    // read it back.
    int alfa = 0, kiss = 0, antal = 0, vass = 0, zold = 0;
    QTemporaryDir grids;

    // A null depot becomes nullopt, a user without any depot, which differs from an empty string.
    couriers(int level, const char *depot)
    {
        auto &g = services::globals();
        g.alk_jog = level;
        g.alk_kod = 7;
        g.alk_depo = depot ? std::optional<QString>(QString::fromLatin1(depot)) : std::nullopt;
        // The grid's store file lies in this fixture's own temporary directory, so nothing kept by
        // one test reaches the next.
        ui::list_grid::set_store_file(grids.filePath(QStringLiteral("grids.ini")));
        alfa = insert("subcontractor", {{"name", Value("Alfa Kft")}}, "subcontractor_id");
        kiss = insert("courier", {{"name", Value(QString::fromUtf8("Kiss Béla"))}, {"active", Value(1)}, {"depot_group", Value("2")},
                                  {"daily_cost", Value(12000)}, {"subcontractor_id", Value(alfa)}},
                      "courier_id");
        // Inactive, and with a blank before the depot: he must still be listed for a user of depot
        // 2, so the match has to ignore blanks.
        antal = insert("courier", {{"name", Value(QString::fromUtf8("Antal Péter"))}, {"active", Value(0)}, {"depot_group", Value(" 2")}},
                       "courier_id");
        vass = insert("courier", {{"name", Value("Vass Ede")}, {"active", Value(1)}, {"depot_group", Value("3")}}, "courier_id");
        // A NULL active flag, to tell apart "not 1" from "equal to 0": level 2 must leave this row
        // out as well.
        zold = insert("courier", {{"name", Value(QString::fromUtf8("Zöld Ödön"))}, {"active", Value()}, {"depot_group", Value("2")}},
                      "courier_id");
    }
    // The login is global state and would otherwise leak into the next test.
    ~couriers() { services::globals().clear_login(); }

    // Reads the row by its own query, past the cursor, so unsaved edits are not seen. The column
    // name is pasted into the SQL because an identifier can't be bound; pass only fixed names.
    Value stored(int courier, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM courier WHERE courier_id = ?").arg(QString::fromLatin1(column)), {Value(courier)});
    }
};

// Keeps the order of the visible rows, so comparing the result checks sorting as well as
// filtering. A null cursor gives an empty list.
QStringList names(const core::Cursor *c)
{
    QStringList out;
    if (!c)
        return out;
    const int col = c->column_index(QStringLiteral("name"));
    for (int recno : c->visible_rows())
        out << c->value(recno, col).to_text().trimmed();
    return out;
}

// Moves the cursor, which also writes pending edits of the row being left; the tests use it to
// trigger a save. False when the courier isn't among the visible rows.
bool go_to_courier(core::Cursor &c, int id)
{
    const int col = c.column_index(QStringLiteral("courier_id"));
    for (int recno : c.visible_rows())
        if (c.value(recno, col).to_int() == id)
            return c.go_to(recno);
    return false;
}

} // namespace

class test_futarok : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_list_follows_the_users_level_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("depot");
        QTest::addColumn<QStringList>("expected");
        // NULL counts as inactive; a depot user sees his inactive couriers too.
        QTest::newRow("depot user of 2") << 1 << "2" << QStringList{QString::fromUtf8("Antal Péter"), QString::fromUtf8("Kiss Béla"),
                                                                     QString::fromUtf8("Zöld Ödön")};
        QTest::newRow("depot user, blanks around") << 1 << " 3 " << QStringList{"Vass Ede"};
        QTest::newRow("level 2") << 2 << "2" << QStringList{QString::fromUtf8("Kiss Béla"), "Vass Ede"};
        // The null QString is turned into a null depot. The result equals the row above: at level
        // 2 the depot doesn't narrow the list, only the active flag does.
        QTest::newRow("level 2, no depot") << 2 << QString() << QStringList{QString::fromUtf8("Kiss Béla"), "Vass Ede"};
    }
    void the_list_follows_the_users_level()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(QString, depot);
        QFETCH(QStringList, expected);
        // Must stay a named variable, since the fixture gets a pointer into its buffer.
        const QByteArray d = depot.toLatin1();
        couriers f(level, depot.isNull() ? nullptr : d.constData());
        depot::futarok_rules r(*f.ca);
        r.open();
        QCOMPARE(names(r.couriers()), expected);
        QVERIFY(f.ca->subcontractor_opened());
        r.close();
        QVERIFY(!f.ca->courier_opened());
    }

    void new_courier_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("listed");
        QTest::newRow("level 2") << 2 << QString::fromUtf8("Nagy Ákos") << true << true;
        // The new row's depot is NULL, so it can't match the user's depot 2: stored, yet absent
        // from his list.
        QTest::newRow("depot user: no depot yet, not listed") << 1 << QString::fromUtf8("Nagy Ákos") << true << false;
        QTest::newRow("empty answer") << 2 << QString() << false << false;
        QTest::newRow("blank answer") << 1 << QStringLiteral("   ") << false << false;
    }
    void new_courier()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        QFETCH(bool, listed);
        test::scripted_messages m;
        couriers f(level, "2");
        depot::futarok_rules r(*f.ca);
        r.open();
        const QStringList before = names(r.couriers());
        // Three outcomes: nullopt when nothing was stored, -1 when stored but not listed,
        // otherwise the record number of the new row.
        const std::optional<int> added = r.add(answer);
        QVERIFY(m.boxes.empty());
        // Four couriers are seeded, so a successful add makes five.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM courier").to_int(), stored ? 5 : 4);
        if (!stored) {
            QVERIFY(!added);
            QCOMPARE(names(r.couriers()), before);
            return;
        }
        QVERIFY(added);
        const Value id = f.scalar("SELECT courier_id FROM courier WHERE name = ?", {Value(answer)});
        QVERIFY(!id.is_null());
        QCOMPARE(f.stored(int(id.to_int()), "active").to_int(), 1);
        // Apart from the name and active = 1, these columns stay NULL; the column's name is the
        // failure message.
        for (const char *empty : {"ID", "depot_group", "daily_cost", "subcontractor_id"})
            QVERIFY2(f.stored(int(id.to_int()), empty).is_null(), empty);
        core::Cursor *c = r.couriers();
        QCOMPARE(names(c).contains(answer), listed);
        if (listed) {
            // After a listed add the cursor already stands on the new courier.
            QCOMPARE(*added, c->recno());
            QCOMPARE(c->get("courier_id"), id);
            // The new name falls between the two old ones, so the row takes its sorted place and
            // isn't just appended.
            QCOMPARE(names(c), QStringList({QString::fromUtf8("Kiss Béla"), QString::fromUtf8("Nagy Ákos"), "Vass Ede"}));
        } else {
            QCOMPARE(*added, -1);
            QCOMPARE(names(c), before);
        }
    }

    void edits_are_written_on_leaving_the_row_and_on_closing()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        // Level 1 is needed here: the inactive Antal isn't listed at level 2.
        couriers f(1, "2");
        depot::futarok_rules r(*f.ca);
        r.open();
        core::Cursor &c = *r.couriers();
        QVERIFY(go_to_courier(c, f.antal));
        c.set("active", Value(true));
        c.set("daily_cost", Value(9500));
        c.set("subcontractor_id", Value(f.alfa));
        // Setting values alone leaves the server's row untouched.
        QVERIFY(f.stored(f.antal, "active").to_int() == 0);
        QVERIFY(go_to_courier(c, f.kiss));   // leaving the row writes it
        QCOMPARE(f.stored(f.antal, "active").to_int(), 1);
        QCOMPARE(f.stored(f.antal, "daily_cost").to_int(), 9500);
        QCOMPARE(f.stored(f.antal, "subcontractor_id").to_int(), f.alfa);

        // No row change follows these edits, so only close() can write them.
        c.set("depot_group", Value("4"));
        c.set("name", Value(QString::fromUtf8("Kiss Béla Jr.")));
        r.close();
        QCOMPARE(f.stored(f.kiss, "depot_group").to_text().trimmed(), QStringLiteral("4"));
        QCOMPARE(f.stored(f.kiss, "name").to_text(), QString::fromUtf8("Kiss Béla Jr."));
        QVERIFY(m.boxes.empty());
    }

    void a_refused_write_is_told_and_the_edit_stays()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        couriers f(2, nullptr);
        depot::futarok_rules r(*f.ca);
        r.open();
        core::Cursor &c = *r.couriers();
        QVERIFY(go_to_courier(c, f.vass));
        c.set("daily_cost", Value(8000));
        // Another workstation deletes the courier meanwhile.
        f.db.connect()->execute(QStringLiteral("DELETE FROM courier WHERE courier_id = ?"), {Value(f.vass)});
        // The move succeeds although the write of the row left behind fails; the failure shows
        // only as one warning.
        QVERIFY(go_to_courier(c, f.kiss));
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
        QVERIFY2(m.boxes[0].text.contains(QStringLiteral("A hibaüzenet")), qPrintable(m.boxes[0].text));
        QVERIFY(go_to_courier(c, f.vass));
        QCOMPARE(c.get("daily_cost"), Value(8000));
        QVERIFY(c.has_pending());

        // "Új" stores the new courier and reloads the list as the server holds it.
        QVERIFY(go_to_courier(c, f.kiss));
        // Drops the boxes gathered so far, so the later check covers only the add.
        m.clear();
        const auto added = r.add(QStringLiteral("Uj Futar"));
        QVERIFY(added && *added >= 0);
        QVERIFY(m.boxes.empty());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM courier WHERE name = 'Uj Futar'").to_int(), 1);
        // The deleted Vass and his pending edit are gone after the reload.
        QCOMPARE(names(r.couriers()), QStringList({QString::fromUtf8("Kiss Béla"), "Uj Futar"}));
    }

    // The name's question takes the column's 50 characters, typed.
    void the_name_question_takes_the_columns_width()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        couriers f(2, nullptr);
        depot::futarok form(*f.ca);
        // Becomes null when the dialog is destroyed, so a later dialog at the same address isn't
        // taken for it.
        QPointer<QWidget> last;
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            auto *box = d ? d->findChild<QLineEdit *>() : nullptr;
            // Waits until the dialog is up, and types only once into each.
            if (!box || d == last)
                return;
            last = d;
            // Ten characters more than fit: of the 60 typed, 50 must come back.
            QTest::keyClicks(box, QString(60, u'a'));
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Has to run before the question is asked: that call blocks, and the timer fires inside
        // the dialog's own event loop.
        typist.start();
        QCOMPARE(form.ask_name(), QString(50, u'a'));
    }

    void the_form_lists_and_adds_couriers()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        couriers f(2, nullptr);
        depot::futarok form(*f.ca);
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Futárok szerkesztése (SQL)"));
        QVERIFY(form.isModal());
        QVERIFY(form.isSizeGripEnabled());
        ui::list_grid_model *model = form.grdFutarok->model();
        QStringList headers;
        for (int i = 0; i < model->columnCount(); ++i)
            headers << model->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({QString::fromUtf8("Név"), QString::fromUtf8("Depó"), QString::fromUtf8("Napidíj"),
                                       QString::fromUtf8("Alvállalkozó"), QString::fromUtf8("Aktív")}));
        QCOMPARE(model->rowCount(), 2);
        // The cell holds the subcontractor's key, and the delegate turns it into the name shown.
        // Row 0 is Kiss, the seeded courier who has one.
        QAbstractItemDelegate *d = form.grdFutarok->view()->itemDelegateForColumn(3);
        QVERIFY(d);
        QCOMPARE(static_cast<QStyledItemDelegate *>(d)->displayText(model->index(0, 3).data(), QLocale()), QStringLiteral("Alfa Kft"));
        QVERIFY(model->flags(model->index(0, 4)) & Qt::ItemIsUserCheckable);

        // The question is a replaceable callable, so the button can be tested without a modal
        // dialog; an empty answer adds nothing.
        form.ask_name = [] { return QString(); };
        QTest::mouseClick(form.cmdUj, Qt::LeftButton);
        QCOMPARE(model->rowCount(), 2);

        // The focus check below needs a window that is really on screen.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ask_name = [] { return QString::fromUtf8("Nagy Ákos"); };
        QTest::mouseClick(form.cmdUj, Qt::LeftButton);
        QCOMPARE(model->rowCount(), 3);
        const QModelIndex current = form.grdFutarok->view()->currentIndex();
        QCOMPARE(model->index(current.row(), 0).data().toString(), QString::fromUtf8("Nagy Ákos"));
        // Column 1 is the depot, the cell the user is expected to fill in next.
        QCOMPARE(current.column(), 1);
        QVERIFY(form.grdFutarok->view()->hasFocus());

        // Typed into the new courier's depot cell and closed: on the server.
        QTest::keyClicks(form.grdFutarok->view(), "5");
        // Typing opened an editor that took the focus, so Return goes to the focused widget, not
        // to the view.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Even closing by reject keeps the edit: it is written, not discarded.
        form.reject();
        QCOMPARE(f.scalar("SELECT depot_group FROM courier WHERE name = ?", {Value(QString::fromUtf8("Nagy Ákos"))}).to_text().trimmed(),
                 QStringLiteral("5"));
        QVERIFY(m.boxes.empty());
    }
};

QTEST_MAIN(test_futarok)
#include "test_futarok.moc"
