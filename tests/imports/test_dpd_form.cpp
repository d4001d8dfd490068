/*
 * Drives the DPD parcel form through its widgets on a test database and checks both what the user
 * sees and what reaches the tables. Most tests stage parcels with the fixture, open the form, then
 * click, type or edit, while scripted messages record the boxes and supply the answers. The form
 * comes either from open(), which applies the level check and hands back a form already open, or
 * straight from the constructor. Stack forms are declared after the fixture and the messages, so
 * they are destroyed before the tables they use.
 */
#include "dpd_fixture.h"
#include "imports/dpd_feladasok.h"
#include "ui/list_grid/list_grid.h"
#include "ui/toolbar.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace dpd_test;
using imports::dpd_feladasok;

class test_dpd_form : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

private Q_SLOTS:
    // Qt runs this once before the first test, so the grids keep their settings in the temporary
    // directory from the start.
    void initTestCase() { ui::list_grid::set_store_file(dir_.filePath(QStringLiteral("grids.ini"))); }

    void below_level_2_there_is_no_form_and_no_message()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.login(1);
        QMainWindow main;
        ui::create_toolbar(main);
        test::scripted_messages msgs;
        // A level too low gives a null pointer and nothing else: no box, no change to the toolbar
        // and no opened parcel table.
        QVERIFY(!dpd_feladasok::open(*f.ca, {}));
        QVERIFY(msgs.boxes.empty());
        QVERIFY(ui::tbar()->buttons_enabled());
        QVERIFY(!f.ca->dpd_parcel_opened());
        ui::dispose_toolbar();
    }

    void the_form_lists_and_its_rights_follow_the_level()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.parcel({"parcel_reference=K1"});
        f.parcel({"parcel_reference=K2", "pickup_id=502"});
        f.parcel({"parcel_reference=K3", "pickup_id=503"});
        f.login(2);
        QMainWindow main;
        ui::create_toolbar(main);
        test::scripted_messages msgs;
        // QPointer turns null when the form is deleted, which lets the end of the test see the
        // deletion without touching a dead object.
        QPointer<dpd_feladasok> w = dpd_feladasok::open(*f.ca, {});
        QVERIFY(w);
        QVERIFY(!w->isModal());
        QCOMPARE(w->windowTitle(), QStringLiteral("DPD"));
        QCOMPARE(w->lblCim->text(), QStringLiteral("Átküldésre várakozó küldemény adatok"));
        QCOMPARE(w->lblOsszesen->text(), QStringLiteral("Összesen 3 rekord."));
        QCOMPARE(w->grdDpd->model()->rowCount(), 3);
        QCOMPARE(w->grdDpd->model()->columnCount(), 50);
        QCOMPARE(w->grdDpd->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("parcel_type"));
        QCOMPARE(w->Mycheckbox1->toolTip(), QStringLiteral("Az elmúlt 31 nap adatait lehet visszamenőleg megtekinteni."));
        QVERIFY(!w->Mycheckbox1->isChecked());
        QVERIFY(w->chkNyomkovetes->isHidden());
        QVERIFY(!w->cmdKuldes->isHidden() && w->cmdKuldes->isEnabled());
        QVERIFY(w->cmdCSVExport->isEnabled());
        // Level 2 may send and export but not edit; the director test finds the same cell editable
        // at level 4.
        QVERIFY(!(w->grdDpd->model()->flags(w->grdDpd->model()->index(0, 13)) & Qt::ItemIsEditable));
        // The toolbar buttons are off while the form is open and come back when it closes.
        QVERIFY(!ui::tbar()->buttons_enabled());
        QVERIFY(msgs.boxes.empty());
        // A second command brings the open form forward.
        QCOMPARE(dpd_feladasok::open(*f.ca, {}), w.data());

        QTest::keyClick(w, Qt::Key_Escape);
        // The form is not expected to be gone as soon as the key is handled, so this keeps the
        // event loop running until the pointer clears. The checks below need the closed state.
        QTRY_VERIFY(!w);
        QVERIFY(!f.ca->dpd_parcel_opened());
        QVERIFY(ui::tbar()->buttons_enabled());
        ui::dispose_toolbar();
    }

    void a_director_edits_traces_and_sees_the_archive()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.login(4);
        const int pending = f.parcel({"parcel_reference=K1"});
        const int sent = f.parcel({"parcel_reference=K2", "pickup_id=502"});
        // The day comes from the database server, so the row falls into the archive whatever date
        // the test machine has.
        f.set(sent, "upload_date", Value(core::wall_clock(f.server_today().addDays(-1), QTime(9, 0))));
        test::scripted_messages msgs;
        dpd_feladasok w(*f.ca, {});
        w.show();
        QVERIFY(!w.chkNyomkovetes->isHidden());
        QVERIFY(!w.chkNyomkovetes->isChecked());
        QVERIFY(w.grdDpd->model()->flags(w.grdDpd->model()->index(0, 13)) & Qt::ItemIsEditable);
        // Column 0 stays read-only even at level 4.
        QVERIFY(!(w.grdDpd->model()->flags(w.grdDpd->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(w.grdDpd->view()->verticalHeader()->isVisible());

        w.Mycheckbox1->click();
        QVERIFY(w.rules().archive());
        QCOMPARE(w.lblOsszesen->text(), QStringLiteral("Összesen 1 rekord."));
        QCOMPARE(ids_of(w.rules().list()), QList<int>{sent});
        QVERIFY(w.cmdCSVExport->isEnabled() && w.cmdKuldes->isEnabled() && w.chkNyomkovetes->isEnabled());
        // The level changes under an open form. The next two clicks leave the archive and enter it
        // again, so the buttons are set anew for level 3, which may not send or export archived
        // rows.
        f.login(3);
        w.Mycheckbox1->click();
        w.Mycheckbox1->click();
        QVERIFY(!w.cmdCSVExport->isEnabled() && !w.cmdKuldes->isEnabled());
        w.Mycheckbox1->click();
        QCOMPARE(ids_of(w.rules().list()), QList<int>{pending});
        QVERIFY(w.cmdCSVExport->isEnabled() && w.cmdKuldes->isEnabled());

        // The delete mark: Delete on the row.
        f.login(4);
        // Two clicks end on the pending list again, now with the rights of level 4, so row 0 is
        // the pending parcel.
        w.Mycheckbox1->click();
        w.Mycheckbox1->click();
        w.grdDpd->view()->setCurrentIndex(w.grdDpd->model()->index(0, 5));
        // The answer must be queued first, because the question comes up while the key press is
        // being handled.
        msgs.script(platform::messages::answer::yes);
        QTest::keyClick(w.grdDpd->view(), Qt::Key_Delete);
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM dpd_parcel WHERE id = ?"), {Value(pending)}).to_int(), 0);
        QCOMPARE(w.grdDpd->model()->rowCount(), 0);
    }

    // A grid edit that the server refuses is told once when the form closes,
    // not once by the grid and again by the facade.
    void a_refused_edit_is_told_once_at_closing()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.login(4);
        f.parcel({"parcel_reference=K1"});
        // Declared outside the inner block so that the boxes can still be counted after the form
        // is gone.
        test::scripted_messages msgs;
        {
            dpd_feladasok w(*f.ca, {});
            w.show();
            // Refusal starts only after the form has loaded, so the edit below is the first write
            // to meet it.
            f.refuse_updates();
            const QModelIndex cell = w.grdDpd->model()->index(0, 13);
            QVERIFY(w.grdDpd->model()->flags(cell) & Qt::ItemIsEditable);
            // The grid accepts the value and reports success; the server's refusal shows only when
            // the form closes and the row is written.
            QVERIFY(w.grdDpd->model()->setData(cell, QStringLiteral("javított")));
            QVERIFY(msgs.boxes.empty());
            w.reject();
        }
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY2(msgs.boxes[0].text.contains(QStringLiteral("a tábla zárolva")), qPrintable(msgs.boxes[0].text));
        // Closing the tables must find no edit left to write, otherwise the same error would be
        // told a second time.
        f.ca->close_tables();
        QCOMPARE(msgs.boxes.size(), size_t(1));
    }

    void the_buttons_upload_and_export()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        const int first = f.parcel({"parcel_reference=K1"});
        test::scripted_messages msgs;
        dpd_feladasok w(*f.ca, dpd.service());
        w.show();
        w.chkNyomkovetes->setChecked(true);
        w.cmdKuldes->click();
        QCOMPARE(dpd.order_numbers(), QStringList{"K1"});
        QVERIFY(!f.column(first, "upload_date").is_null());
        // An accepted parcel gets its upload_date and so drops out of the pending list, which the
        // form loads again after the run.
        QCOMPARE(w.lblOsszesen->text(), QStringLiteral("Összesen 0 rekord."));
        QVERIFY(QFile::exists(imports::dpd_feladasok_rules::trace_file()));

        const int second = f.parcel({"parcel_reference=K2", "pickup_id=502"});
        f.ca->close_dpd_parcel();  // the delivery list staged K2 meanwhile
        QTemporaryDir out;
        int asked = 0;
        // Stands in for the folder chooser: the first call returns an empty path, as a cancelled
        // dialog would, and the second a real directory.
        w.folder_dialog = [&] {
            ++asked;
            return asked == 1 ? QString() : out.path();
        };
        w.cmdCSVExport->click();
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("delta_service.csv"))));
        w.cmdCSVExport->click();
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("delta_service.csv"))));
        QCOMPARE(f.column(second, "exported_to_csv_by").to_int(), f.user);
        // Two boxes in all: the cancelled export adds none.
        QCOMPARE(texts(msgs), (QStringList{" | A küldés kész.", " | Az exportálás végzett."}));
        QCOMPARE(w.lblOsszesen->text(), QStringLiteral("Összesen 0 rekord."));
    }

    void the_menu_offers_the_form_from_level_2()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        // The menu entry carries the same level as the form's own check, so users are not offered
        // a form that would refuse to open.
        QCOMPARE(f.scalar(QStringLiteral("SELECT jog FROM menu_sub WHERE parancs = ?"), {Value("do form forms\\dpd_feladasok")}).to_int(),
                 2);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(test_dpd_form)
#include "test_dpd_form.moc"
