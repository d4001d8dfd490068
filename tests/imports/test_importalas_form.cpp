/*
 * Walks the import form through one session with simulated mouse clicks and checks the widgets,
 * the message boxes and the stored shipments after each step. The form's file and customer dialogs
 * are replaced by lambdas, so the clicks run without anyone to answer them. State carries over
 * from step to step: the layout decides which inputs are enabled, the read fills the grid, the
 * import empties it except for refused rows, and the retry works on those leftovers. The order of
 * the blocks therefore matters.
 */
#include "import_fixture.h"

#include "imports/importalas.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

using namespace import_test;

class test_importalas_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up_program(); }
    void cleanupTestCase() { shared_database().reset(); }

    // The form's main path: layout, file, customer, read, import, the rest.
    void a_file_is_read_and_imported_from_the_form()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        std::vector<varnik_line> lines(2);
        lines[0].number = QStringLiteral("VA1");
        lines[1].number = QStringLiteral("VA2");
        const QString path = w.file(QStringLiteral("varnik.txt"), varnik_file(lines));

        imports::importalas form(w.ca, *w.local);
        form.file_dialog = [&] { return path; };
        int chosen = f.alfa;
        // The lambda captures chosen by reference, so setting chosen to -1 further down changes
        // the answer of the next click without installing a new chooser.
        form.rules().customer_chooser = [&] { return chosen; };
        form.rules().choose_export_file = [] { return QString(); };
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Importálás"));
        QCOMPARE(form.cbSema->count(), 8);
        QCOMPARE(form.cbSema->currentIndex(), -1);
        QVERIFY(!form.cmdImportalas->isEnabled());
        QVERIFY(!form.cmdUjrafeldolgozas->isEnabled());
        QVERIFY(!form.chkTarifalassal->isChecked());
        QVERIFY(!form.chkCRLF->isChecked());

        // The rows of this layout name their own customer, so the name box and the chooser button
        // are switched off; varnik rows do not, and both come back.
        form.cbSema->setCurrentIndex(int(layout::fuvarlevelek_xls));
        QVERIFY(!form.txtName->isEnabled());
        QVERIFY(!form.cmdUgyfelValasztas->isEnabled());
        form.cbSema->setCurrentIndex(int(layout::varnik));
        QVERIFY(form.txtName->isEnabled());
        QVERIFY(form.cmdUgyfelValasztas->isEnabled());

        QTest::mouseClick(form.cmdCSV, Qt::LeftButton);
        QCOMPARE(form.txtFajl->text(), path);
        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(form.txtName->text(), QStringLiteral("Alfa Kft."));
        QTest::mouseClick(form.chkCRLF, Qt::LeftButton);
        QTest::mouseClick(form.cmdBeolvas, Qt::LeftButton);
        QCOMPARE(form.grid->model()->rowCount(), 2);
        QCOMPARE(form.grid->model()->columnCount(), 17);
        QCOMPARE(form.grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("divizio"));
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("    2 rekord beolvasva"));
        QVERIFY(form.cmdImportalas->isEnabled());
        QVERIFY(f.msgs.boxes.empty());

        // The second row's completion is refused: it stays for the retry button.
        int updates = 0;
        // The counter moves only on UPDATE pickup statements, because && stops before ++updates
        // for other SQL. A stored row issues two of them, so the first row uses 1 and 2, and
        // number 3 is the second row's completion.
        w.conn.refuse = [&](const QString &sql, const std::vector<Value> &) {
            return sql.startsWith(QStringLiteral("UPDATE pickup"), Qt::CaseInsensitive) && ++updates == 3 ? QStringLiteral("nem")
                                                                                                            : QString();
        };
        QTest::mouseClick(form.cmdImportalas, Qt::LeftButton);
        QVERIFY(!form.cmdImportalas->isEnabled());
        QVERIFY(form.cmdUjrafeldolgozas->isEnabled());
        QCOMPARE(form.grid->model()->rowCount(), 1);
        QCOMPARE(f.box_texts().last(), QStringLiteral("Az importálási műveletnek vége.\nImportált rekordok száma: 1"));
        QVERIFY(form.statusz->currentMessage().isEmpty());

        // The refusal has to be lifted before the retry click, which then stores the one row left
        // and brings the shipments to two.
        w.conn.refuse = {};
        QTest::mouseClick(form.cmdUjrafeldolgozas, Qt::LeftButton);
        QVERIFY(!form.cmdUjrafeldolgozas->isEnabled());
        QCOMPARE(form.grid->model()->rowCount(), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup")), 2);

        // A cancelled chooser leaves no customer, and the name box as it was.
        chosen = -1;
        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(form.txtName->text(), QStringLiteral("Alfa Kft."));
        // The boxes of the earlier steps are dropped so that the comparison sees just the answer
        // to this read: the box still shows a name, yet the form asks for a customer.
        f.msgs.clear();
        QTest::mouseClick(form.cmdBeolvas, Qt::LeftButton);
        QCOMPARE(f.box_texts(), QStringList{"Válassz ügyfelet!"});

        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

// The macro supplies main with the application object that the widgets need. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(test_importalas_form)
#include "test_importalas_form.moc"
