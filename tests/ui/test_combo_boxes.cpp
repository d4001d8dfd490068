/*
 * Checks combo boxes that fill their lists from cursors of a DataSession, and the delegate that
 * puts such a box into a grid column. The cursors are either opened by table adapters on a test
 * database or built in memory with known rows; boxes and delegates get the same session and look
 * their cursor up there. The cursor is the shared state: a pick made with the keyboard moves it
 * and sets the host's courierid property, while a value set by the program does neither. Each test
 * has its own session, declared before the boxes so that it outlives them.
 */
#include "adapters/instant_tables.h"
#include "adapters/reference_tables.h"
#include "adapters/table_adapter.h"
#include "core/cursor_model.h"
#include "server/schema.h"
#include "support/test_database.h"
#include "ui/combo_boxes.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <memory>

using core::Value;
using namespace ui;

namespace {

// Reads the list from top to bottom, so comparing the result checks the order of the rows as well
// as their number.
QStringList items(const QComboBox &b)
{
    QStringList out;
    for (int i = 0; i < b.count(); ++i)
        out << b.itemText(i);
    return out;
}

// Ids and names are both loaded out of order, so that row number, id and alphabetical place cannot
// be mistaken for each other: the second row has id 5 and the name that sorts first. The session
// owns the cursor; the reference is good until the cursor is closed.
core::Cursor &couriers(core::DataSession &s)
{
    auto &c = s.create(QStringLiteral("ccourier"), core::Schema::parse(QStringLiteral("courier_id I, name V(50), active L")));
    c.load({{Value(12), Value("Kovács Béla"), Value(true)}, {Value(5), Value("Ábel Ödön"), Value(true)}, {Value(40), Value("Zsigmond Ede"), Value(true)}});
    return c;
}

} // namespace

// Qt Test runs the private slots one by one. Each builds its own data, so none relies on an
// earlier one.
class test_combo_boxes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void after_init_db_the_lists_hold_the_reference_rows();
    void a_pick_moves_the_cursor_and_sets_the_host_courierid();
    void the_list_follows_its_cursor();
    void grid_column_shows_texts_and_stores_ids();
    void a_column_lookup_finds_its_cursor_opened_later_under_any_case();
};

void test_combo_boxes::after_init_db_the_lists_hold_the_reference_rows()
{
    PAKRO_NEED_DATABASE();
    test::test_database t;
    server::init_db(t.conn());
    core::DataSession s;
    // Declared after the session and before the boxes, so the adapters are destroyed after the
    // boxes but before the session.
    std::vector<std::unique_ptr<adapters::table_adapter>> open;
    // Sorting by the first column fixes the row order; the checks by position below depend on it.
    for (const adapters::table_def *d : {&adapters::shipment_type, &adapters::service, &adapters::division,
                                         &adapters::q47_pickup_type, &adapters::q47_stop_type, &adapters::q47_transportation_type})
        open.push_back(std::make_unique<adapters::table_adapter>(t.conn(), s, *d, db::filter("ORDER BY 1")));

    cbShipmentType types(s);
    QCOMPARE(items(types), (QStringList{"Kiscsomag", "Csomag", "Raklapos"}));
    QVERIFY(!types.isEditable());
    QCOMPARE(types.maxVisibleItems(), 6);
    QCOMPARE(types.currentIndex(), -1);
    // set_value takes an id, not a row number: 3 finds the third row, which has index 2.
    types.set_value(Value(3));
    QCOMPARE(types.currentText(), QStringLiteral("Raklapos"));
    QCOMPARE(types.value().to_int(), 3);

    cbService services(s);
    QCOMPARE(services.count(), 16);
    services.set_value(Value(15));
    QCOMPARE(services.currentText(), QStringLiteral("QUV belső posta"));

    cbDivision divisions(s);
    QCOMPARE(divisions.count(), 2);
    QCOMPARE(divisions.list().value_at(1).to_int(), 2);

    cbq47_pickup_type pickup_types(s);
    QCOMPARE(pickup_types.count(), 3);
    cbq47_stop_type stop_types(s);
    QCOMPARE(stop_types.count(), 7);
    // The sixth row has id 8, so the ids have a gap and an index cannot stand in for an id.
    QCOMPARE(stop_types.list().value_at(5).to_int(), 8);
    cbq47_transportation_type vehicles(s);
    // The number of vehicles is left open here, so the text is looked up by id instead of by
    // position.
    QVERIFY(vehicles.count() >= 1);
    QCOMPARE(vehicles.list().text_of(Value(1)), QStringLiteral("Kerékpár"));
}

void test_combo_boxes::a_pick_moves_the_cursor_and_sets_the_host_courierid()
{
    core::DataSession s;
    core::Cursor &c = couriers(s);
    // The box sits on a page inside the form, and only the form has the courierid property. The
    // box must therefore look further up than its direct parent to find its host.
    QWidget form;
    form.setProperty("courierid", 0);
    QWidget page(&form);
    auto *box = new cbcourierclass(s, &page);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(items(*box), (QStringList{"Kovács Béla", "Ábel Ödön", "Zsigmond Ede"}));

    // Nothing is chosen at first, so the index is -1. The first Down goes to index 0 (id 12), the
    // second to index 1 (id 5), and each step counts as a pick of its own.
    QSignalSpy picks(box, &cursor_combo_box::picked);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // the first row
    QTest::keyClick(box, Qt::Key_Down);  // the second
    QCOMPARE(picks.count(), 2);
    QCOMPARE(box->value().to_int(), 5);
    QCOMPARE(form.property("courierid").toLongLong(), 5);
    QCOMPARE(c.get("courier_id").to_int(), 5);

    // a choice made by the program is no pick: neither the cursor nor the host moves
    box->set_value(Value(40));
    QCOMPARE(form.property("courierid").toLongLong(), 5);
    QCOMPARE(c.get("courier_id").to_int(), 5);
}

void test_combo_boxes::the_list_follows_its_cursor()
{
    core::DataSession s;
    core::Cursor &c = couriers(s);
    cbcourierclass box(s);
    box.set_value(Value(40));
    // The new row shows up without a requery, and the choice made by id 40 stays.
    c.append({Value(7), Value("Bodnár Ákos"), Value(true)});
    QCOMPARE(box.count(), 4);
    QCOMPARE(box.currentText(), QStringLiteral("Zsigmond Ede"));
    c.add_tag({QStringLiteral("name"), core::key::column(QStringLiteral("name"))});
    c.set_order(QStringLiteral("name"));
    // A changed order is taken over by requery. The choice is kept by id, not by position: with
    // four names in order, id 40 moves from index 2 to index 3.
    box.requery();
    QCOMPARE(box.itemText(0), QStringLiteral("Ábel Ödön"));
    QCOMPARE(box.value().to_int(), 40);
    // This ends the life of the cursor, so c must not be used from here on. A requery without a
    // cursor empties the list and gives a null value instead of failing.
    s.close(QStringLiteral("ccourier"));
    box.requery();
    QCOMPARE(box.count(), 0);
    QVERIFY(box.value().is_null());
}

void test_combo_boxes::grid_column_shows_texts_and_stores_ids()
{
    core::DataSession s;
    couriers(s);
    core::Cursor &codes = s.create(QStringLiteral("cpostal_code"), core::Schema::parse(QStringLiteral("postal_code I, courier_id I")));
    // The third row has no courier, which covers the empty text and an editor that opens with no
    // choice.
    codes.load({{Value(1011), Value(12)}, {Value(1022), Value(40)}, {Value(1033), Value()}});
    core::cursor_model model(codes);
    QWidget form;
    form.setProperty("courierid", 0);
    QTableView grid(&form);
    grid.setModel(&model);
    auto *delegate = combo_column_delegate::of<cbcourierclass>(s, &codes, QStringLiteral("courier_id"), &grid);
    grid.setItemDelegateForColumn(1, delegate);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QStyleOptionViewItem option;
    QCOMPARE(delegate->displayText(model.index(0, 1).data(), QLocale()), QStringLiteral("Kovács Béla"));
    QCOMPARE(delegate->displayText(model.index(1, 1).data(), QLocale()), QStringLiteral("Zsigmond Ede"));
    QCOMPARE(delegate->displayText(model.index(2, 1).data(), QLocale()), QString());

    const QModelIndex cell = model.index(2, 1);
    // The viewport is the parent, but the unique_ptr deletes the editor first; a deleted child
    // leaves its parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> made(delegate->createEditor(grid.viewport(), option, cell));
    auto *editor = qobject_cast<cbcourierclass *>(made.get());
    QVERIFY(editor);
    delegate->setEditorData(editor, cell);
    QCOMPARE(editor->currentIndex(), -1);
    QCOMPARE(editor->maxVisibleItems(), 6);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Down);
    // The pick reaches the form from inside the grid as well, before anything is stored in the
    // cell.
    QCOMPARE(form.property("courierid").toLongLong(), 5);
    delegate->setModelData(editor, &model, cell);
    // The model's row is turned into a record number before the cursor is read. The stored value
    // is the id 5, while the grid shows the name.
    QCOMPARE(codes.value(model.recno(2), 1).to_int(), 5);
    QVERIFY(codes.is_changed(model.recno(2), 1));
    QCOMPARE(delegate->displayText(model.index(2, 1).data(), QLocale()), QStringLiteral("Ábel Ödön"));

    // an existing value is shown chosen when the editor opens
    delegate->setEditorData(editor, model.index(1, 1));
    QCOMPARE(editor->currentText(), QStringLiteral("Zsigmond Ede"));
}

// The stop grid's lookup is made with the form, before the form opens the stop
// types, and names them "cQ47_stop_type" where the facade opens "cq47_stop_type".
void test_combo_boxes::a_column_lookup_finds_its_cursor_opened_later_under_any_case()
{
    core::DataSession s;
    // Made without a parent, so the unique_ptr below owns it. No cursor is open yet, and the
    // lookup must answer with an empty text.
    auto *delegate = combo_column_delegate::of<cbq47_stop_type>(s);
    std::unique_ptr<combo_column_delegate> owner(delegate);
    QCOMPARE(delegate->displayText(QVariant::fromValue<qint64>(2), QLocale()), QString());

    const auto schema = core::Schema::parse(QStringLiteral("stop_type_id I, description V(20)"));
    s.create(QStringLiteral("cq47_stop_type"), schema).load({{Value(1), Value("Kiindulási pont")}, {Value(2), Value("Megálló")}});
    QVERIFY(s.find(QStringLiteral("CQ47_STOP_TYPE")));
    QCOMPARE(delegate->displayText(QVariant::fromValue<qint64>(2), QLocale()), QStringLiteral("Megálló"));

    // closed and opened anew with other rows: the lookup reads the new cursor
    s.close(QStringLiteral("cQ47_Stop_Type"));
    s.create(QStringLiteral("CQ47_stop_type"), schema).load({{Value(2), Value("Városi megálló")}});
    QCOMPARE(delegate->displayText(QVariant::fromValue<qint64>(2), QLocale()), QStringLiteral("Városi megálló"));
    // Id 1 was only in the closed cursor; the empty text proves that no old rows are kept.
    QCOMPARE(delegate->displayText(QVariant::fromValue<qint64>(1), QLocale()), QString());
}

QTEST_MAIN(test_combo_boxes)
#include "test_combo_boxes.moc"
