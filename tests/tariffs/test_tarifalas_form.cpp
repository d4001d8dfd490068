/*
 * Drives the tariff form through one complete editing session and compares its widgets, the
 * recorded messages and the stored rows. Each step builds on the one before: the form opens on the
 * base tariff, a page filter is set and cleared, a customer is chosen, a grid row is added and
 * edited, prices are typed and saved, and Escape closes the form. The grid edit stays pending
 * across the save, so the final dumps can tell what the save button writes from what closing
 * writes.
 */
#include "tariffs/tarifalas.h"
#include "tariffs/tariff_fixture.h"
#include "ui/combo_boxes.h"
#include "ui/list_grid/list_grid.h"
#include "ui/toolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace tariff_test;
using tariffs::tariff_grid;

namespace {

// Finds the edit box of a price by its database column. The field list and form.prices run in
// parallel, so the index of the field is also the index of its box. The callers use the result
// straight away, so the name must be one of the listed columns.
QLineEdit *price_box(tariffs::tarifalas &form, const char *column)
{
    const auto &fields = tariffs::service_price_fields();
    // The QByteArray makes == compare characters; column is a bare pointer, and comparing two of
    // those would compare addresses.
    for (size_t i = 0; i < fields.size(); ++i)
        if (QByteArray(fields[i].column) == column)
            return form.prices[i];
    return nullptr;
}

// Reads the captions in model order, so one comparison fixes the number, the order and the text of
// the columns.
QStringList headers(QTableView *v)
{
    QStringList out;
    for (int c = 0; c < v->model()->columnCount(); ++c)
        out << v->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Counts pages from 1 although the tab index starts at 0: with indexes 5 to 7 disabled out of
// nine, the result is "1,2,3,4,5,9".
QString enabled_tabs(QTabWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i)
        if (t->isTabEnabled(i))
            out << QString::number(i + 1);
    return out.join(u',');
}

} // namespace

class test_tarifalas_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Open, choose a customer, "Új rekord" on page 3, a refused and a taken grid
    // value, typed prices, "Mentés", Esc.
    void the_form_edits_a_customer_tariff()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        f.base_pallets_and_cartons();
        const int id = f.customer(Value(), Value(), "Próba Kft.");
        QMainWindow window;
        ui::create_toolbar(window);
        window.show();

        tariffs::tarifalas form(*f.ca, &window);
        // The customer button takes its id from this hook, so no dialog has to be operated; it
        // must be set before the click below.
        form.chooser = [id] { return id; };
        form.show();
        QVERIFY(ui::tbar()->isHidden());
        QVERIFY(!ui::tbar()->buttons_enabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarifálás"));
        QVERIFY(form.windowState() & Qt::WindowMaximized);
        QCOMPARE(form.txtUgyfelNev->text(), QStringLiteral("Alap tarifa"));
        QCOMPARE(form.lblInfo1->text(), QString());
        QCOMPARE(form.lblInfo2->text(), QStringLiteral("Ügyfélkód: "));
        QVERIFY(!form.Akcios->isVisible());
        QVERIFY(!form.cmdTarifaTorlese->isEnabled());
        QCOMPARE(enabled_tabs(form.pgfTarifa), QStringLiteral("1,2,3,4,5,6,7,8,9"));
        QCOMPARE(form.pgfTarifa->tabText(7), QStringLiteral("Raklap /darab"));
        QCOMPARE(price_box(form, "delivery_pickup_request")->text(), QStringLiteral("1000,00"));
        QCOMPARE(price_box(form, "delivery_guaranteed")->placeholderText(), QStringLiteral("Nincs megadva"));
        // isHidden() asks whether the box itself was hidden; a box that merely sits on another
        // page would not count.
        QVERIFY(price_box(form, "delivery_replacement_shipment")->isHidden());

        QTableView *pallets = form.grids[static_cast<size_t>(tariff_grid::pallet)]->view();
        QCOMPARE(headers(pallets), QStringList({"Csomag", "Szolgáltatás", "Tól", "Ig", "Ár BP-BP", "Ár BP-V", "Ár V-V"}));
        QVERIFY(!(pallets->model()->flags(pallets->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(pallets->model()->flags(pallets->model()->index(0, 1)) & Qt::ItemIsEditable);
        // The cell holds the raw type value and the delegate turns it into a name, so the delegate
        // is asked directly.
        QCOMPARE(static_cast<QStyledItemDelegate *>(pallets->itemDelegateForColumn(0))->displayText(pallets->model()->index(0, 0).data(), QLocale()),
                 QStringLiteral("Raklapos"));
        {
            // A price cell takes digits only, and no more than a number can hold.
            const QModelIndex price = pallets->model()->index(0, 4);
            // The viewport is the parent, but the unique_ptr deletes the editor first, which also
            // removes it from the parent's children.
            std::unique_ptr<QWidget> editor(pallets->itemDelegateForColumn(4)->createEditor(pallets->viewport(), {}, price));
            auto *e = qobject_cast<QLineEdit *>(editor.get());
            QVERIFY(e);
            QTest::keyClicks(e, QStringLiteral("x") + QString(30, u'9'));
            QCOMPARE(e->text(), QString(20, u'9'));
        }
        QTableView *steps = form.grids[static_cast<size_t>(tariff_grid::weight_extra)]->view();
        QCOMPARE(headers(steps), QStringList({"Csomag", "Szolgáltatás", "Kg-onként", "Ár BP-BP", "Ár BP-V", "Ár V-V"}));
        // filters_of() takes the page number from 1, while the tab widget counts from 0: page 4 is
        // filters_of(4) but current index 3. On page 8 the type filter is fixed, ticked and
        // locked.
        QVERIFY(form.filters_of(8).chkCsomagtipusSzures->isChecked());
        QVERIFY(!form.filters_of(8).chkCsomagtipusSzures->isEnabled());
        QCOMPARE(form.filters_of(8).cbCsomagtipus->currentText(), QStringLiteral("Raklapos"));
        QCOMPARE(form.filters_of(6).cbCsomagtipus->count(), 2);

        // a type filter on page 4: the choice ticks the box, a click clears it
        tariffs::tarifalas::filter_controls &weight = form.filters_of(4);
        const int csomag = weight.cbCsomagtipus->findText("Csomag");
        weight.cbCsomagtipus->setCurrentIndex(csomag);
        // setCurrentIndex() alone does not emit activated(), which Qt reserves for a choice by the
        // user, so the test emits it.
        Q_EMIT weight.cbCsomagtipus->activated(csomag);
        QVERIFY(weight.chkCsomagtipusSzures->isChecked());
        QCOMPARE(form.rules().filter(4).type, Value(2));
        form.pgfTarifa->setCurrentIndex(3);
        QTest::mouseClick(weight.chkCsomagtipusSzures, Qt::LeftButton);
        QVERIFY(!weight.chkCsomagtipusSzures->isChecked());
        QCOMPARE(weight.cbCsomagtipus->currentIndex(), -1);
        QVERIFY(!form.rules().filter(4).type_ticked);

        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(form.txtUgyfelNev->text(), QStringLiteral("Próba Kft."));
        QCOMPARE(form.lblInfo1->text(), QStringLiteral("Egyedi tarifás ügyfél"));
        QCOMPARE(form.lblInfo2->text(), QStringLiteral("Ügyfélkód: %1").arg(id));
        // A customer locks pages 6, 7 and 8. The filter step left index 3 current, so index 0 next
        // shows that the choice also returns to the first page.
        QCOMPARE(enabled_tabs(form.pgfTarifa), QStringLiteral("1,2,3,4,5,9"));
        QCOMPARE(form.pgfTarifa->currentIndex(), 0);
        QVERIFY(form.cmdTarifaTorlese->isEnabled());
        QCOMPARE(pallets->model()->rowCount(), 2);

        form.pgfTarifa->setCurrentIndex(2);
        QTableView *cod = form.grids[static_cast<size_t>(tariff_grid::pay_at_delivery)]->view();
        QCOMPARE(headers(cod), QStringList({"Tól", "Ig", "Ár"}));
        QCOMPARE(cod->model()->rowCount(), 1);
        QTest::mouseClick(form.cmdUjRekord[static_cast<size_t>(tariff_grid::pay_at_delivery)], Qt::LeftButton);
        QCOMPARE(cod->model()->rowCount(), 2);
        QCOMPARE(cod->currentIndex().row(), 1);
        QCOMPARE(cod->model()->index(1, 0).data().toString(), QStringLiteral("50000,1"));
        // The added row is stored at once, before any save. It starts one tenth above the old
        // upper bound, 50000 + 0.1 = 50000.1, so the two ranges neither overlap nor leave a gap at
        // one decimal.
        QCOMPARE(f.dump("tariff_pay_at_delivery", Value(id), "value_min, value_max, price, tariff_id"),
                 QStringList({"0|50000|400|2", "50000.1|100000|420|2"}));

        // a bound wider than its mask is refused; the row keeps its value
        QAbstractItemDelegate *d = cod->itemDelegateForColumn(1);
        const QModelIndex top = cod->model()->index(1, 1);
        m.clear();
        QWidget *editor = d->createEditor(cod->viewport(), QStyleOptionViewItem(), top);
        d->setEditorData(editor, top);
        // setText() is not held back by a validator as key strokes are, so nine whole digits reach
        // setModelData(), which has to refuse them itself.
        static_cast<QLineEdit *>(editor)->setText("123456789");
        d->setModelData(editor, cod->model(), top);
        QCOMPARE(texts(m), QStringList({" | A(z) \"123456789\" nem írható be: a mező legfeljebb 8 egész és 1 tizedes jegyű, nem "
                                        "negatív számot fogad."}));
        QCOMPARE(top.data().toString(), QStringLiteral("100000,0"));
        // The same editor is used again after the refusal. The accepted value now shows in the
        // model but is not yet in the table.
        static_cast<QLineEdit *>(editor)->setText("150000");
        d->setModelData(editor, cod->model(), top);
        delete editor;
        QCOMPARE(top.data().toString(), QStringLiteral("150000,0"));

        // page 1: "Visszaáru" does not take 50000.01
        form.pgfTarifa->setCurrentIndex(0);
        QLineEdit *ret = price_box(form, "delivery_return");
        ret->setFocus();
        // Typed key by key: the last 1 would be a second decimal and is dropped, so 50000,0 stays
        // and is saved as 50000.
        QTest::keyClicks(ret, "50000,01");
        QCOMPARE(ret->text(), QStringLiteral("50000,0"));
        QLineEdit *sms = price_box(form, "delivery_sms_notification");
        sms->selectAll();
        QTest::keyClicks(sms, "45,5");
        QLineEdit *pickup = price_box(form, "delivery_pickup_request");
        pickup->selectAll();
        // Emptying the box saves no price at all, not zero; the dump shows it as "-".
        QTest::keyClick(pickup, Qt::Key_Delete);
        m.clear();
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(texts(m), QStringList({" | A mentés megtörtént."}));
        QCOMPARE(f.dump("tariff_delivery_options", Value(id), "delivery_return, delivery_sms_notification, delivery_pickup_request"),
                 QStringList({"50000|45.5|-"}));
        // "Mentés" leaves the grid's edit where it is ...
        QCOMPARE(f.dump("tariff_pay_at_delivery", Value(id), "value_max"), QStringList({"50000", "100000"}));

        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // ... and the closing cursor writes it.
        QCOMPARE(f.dump("tariff_pay_at_delivery", Value(id), "value_max"), QStringList({"50000", "150000"}));
        // Closing has to release the cursors as well: none of these aliases may still be in use in
        // the session.
        for (const char *alias : {"ctariff_pay_at_delivery", "ctariff_weight", "cService", "cShipment_Type", "tmpCsomagtipus2",
                                  "tmp_ctariff_pallet"})
            QVERIFY2(!f.session.used(alias), alias);
        QVERIFY(!ui::tbar()->isHidden());
        QVERIFY(ui::tbar()->buttons_enabled());
        ui::dispose_toolbar();
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The moc include has to follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(test_tarifalas_form)
#include "test_tarifalas_form.moc"
