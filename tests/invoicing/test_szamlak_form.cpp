/*
 * Operates the invoice register's window and the page scan dialog as a user would, with simulated
 * keys and clicks. The long main test goes through one session: payments on the first page, typed
 * amounts on the second, a scanned page filed, and closing with Esc. Each step is checked in the
 * grids and, where something is saved, in the database or on disk. Dialogs that would wait for a
 * person are replaced through the form's callbacks or served by a timer. Later steps build on
 * earlier ones, so the order inside the main test matters.
 */
#include "invoicing/lapbeolvasas.h"
#include "invoicing/szamlak.h"
#include "support/bound_boxes.h"
#include "szamlak_fixture.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QButtonGroup>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace register_test;
using invoicing::szamlak;

namespace {

// Returns the text as the grid displays it, decimal comma included, such as "2540,00". The column
// is looked up by field name, so the tests do not depend on column positions.
QString cell(ui::list_grid *g, int row, const char *field)
{
    const int column = g->model()->column_of(QString::fromLatin1(field));
    return g->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QModelIndex index_of(ui::list_grid *g, int row, const char *field)
{
    return g->model()->index(row, g->model()->column_of(QString::fromLatin1(field)));
}

} // namespace

class test_szamlak_form : public QObject {
    Q_OBJECT
    QTemporaryDir layouts_;

private Q_SLOTS:
    // Runs before the first test, so the grids keep their layouts in a temporary folder and
    // neither read nor change those of the person running the tests.
    void initTestCase() { ui::list_grid::set_store_file(layouts_.filePath(QStringLiteral("grids.ini"))); }

    void a_depot_user_does_not_get_the_form()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        services::globals().alk_jog = 1;
        // Must return without opening a modal window; otherwise the test would hang here instead
        // of reaching the checks.
        invoicing::szamlak_program(f.ca(), f.conn(), nullptr);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Ehhez nincs jogosultsága!")});
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A payment on the first page; a net amount typed on the second; a page
    // filed for the incoming invoice.
    void the_main_path()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir dir;
        // The folder is stored with blanks at both ends on purpose; lapolvaso_ut() below must give
        // it without them.
        f.conn().execute(QStringLiteral("UPDATE global_settings SET lapolvaso_ut = ? WHERE zub = 1"),
                         {Value(QStringLiteral("  ") + dir.filePath(QStringLiteral("lapok")) + QStringLiteral("  "))});
        f.add_invoice(501, "Kovács Kft", "2540");
        f.add_invoice(502, "Alma Kft", "100");
        const int incoming = f.add_incoming("SZ-2024/007", "Példa Kft");
        // Set before the form is built, because the form loads its lists on construction, as
        // due_today_reloads_at_once shows.
        services::globals().clock = [] { return at(3, 20); };

        szamlak form(f.ca(), f.conn());
        QStringList answers = {QStringLiteral("abc"), QStringLiteral("1000"), QStringLiteral("1540")};
        QStringList prompts;
        // Hands out the answers in order and records each prompt. Once they run out it returns an
        // empty text, which adds no payment.
        form.input_box = [&](const QString &prompt) {
            prompts << prompt;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        const QString page = dir.filePath(QStringLiteral("scan_image.jpg"));
        // The scan is replaced by a small real JPEG, so that the filing step has an existing file
        // to work with.
        QImage(10, 10, QImage::Format_RGB32).save(page, "JPG");
        form.scan_dialog = [&] { return page; };
        QStringList opened;
        // Records the folder instead of opening a file manager.
        form.open_folder = [&](const QString &folder) { opened << folder; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QVERIFY(form.windowState() & Qt::WindowMaximized);
        QCOMPARE(form.lapolvaso_ut(), dir.filePath(QStringLiteral("lapok")));
        QCOMPARE(form.panels[2]->text(), QString::fromUtf8("Kiállított számlák száma: 2"));
        QCOMPARE(form.panels[3]->text(), QString::fromUtf8("Bejövő számlák száma: 1"));
        QCOMPARE(form.panels[4]->text(), QString::fromUtf8("A kijelölt bejövő számla beolvasott dokumentumainak száma: 0"));
        QCOMPARE(form.h->model()->columnCount(), 15);
        QCOMPARE(form.d->model()->columnCount(), 4);
        QCOMPARE(form.h2->model()->columnCount(), 15);
        // The paid sum follows from the payments and must not be typed over, while the payment
        // mode is the user's to edit.
        QVERIFY(!(form.h->model()->flags(index_of(form.h, 0, "paid_sum")) & Qt::ItemIsEditable));
        QVERIFY(form.h->model()->flags(index_of(form.h, 0, "payment_mode")) & Qt::ItemIsEditable);
        // Alma comes first although its invoice was added second: the list is in name order.
        QCOMPARE(cell(form.h, 0, "customer_name"), QStringLiteral("Alma Kft"));

        // The number search finds 501; "abc" adds nothing, then two payments.
        form.spnSzamlaszamKereso->setFocus();
        QTest::keyClicks(form.spnSzamlaszamKereso, QStringLiteral("501"));
        QTest::keyClick(form.spnSzamlaszamKereso, Qt::Key_Return);
        QCOMPARE(form.rules().invoices()->get(QStringLiteral("invoice_header_id")).to_int(), 501);
        // The search moves the rules' cursor; the grid must have followed to the same record.
        QCOMPARE(form.h->current_recno(), form.rules().invoices()->recno());
        // Three clicks use up the three answers. Each asks once, "abc" included, but just 1000 and
        // 1540 become rows.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(form.cmdUjBefizetes, Qt::LeftButton);
        QCOMPARE(prompts, QStringList(3, QString::fromUtf8("Összeg: ")));
        QCOMPARE(form.d->model()->rowCount(), 2);
        QCOMPARE(cell(form.d, 1, "amount"), QStringLiteral("1540,00"));
        // The invoice is not in row 0, so its grid row is found through its record number.
        const int row = form.h->model()->row_of(form.rules().invoices()->recno());
        QCOMPARE(cell(form.h, row, "paid_sum"), QStringLiteral("2540,00"));
        QCOMPARE(form.h->model()->index(row, form.h->model()->column_of(QStringLiteral("paid_off"))).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(msgs.boxes.empty());

        // A payment's amount edited in its grid is saved as the cell is committed.
        QTableView *payments = form.d->view();
        payments->setCurrentIndex(index_of(form.d, 0, "amount"));
        payments->edit(index_of(form.d, 0, "amount"));
        // Opening the editor gives it the focus. The ancestor check makes sure the keys go to the
        // cell's editor and not to some other box.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && payments->isAncestorOf(editor));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("999"));
        QTest::keyClick(editor, Qt::Key_Return);
        // 999 + 1540 = 2539. The retrying comparison lets events run until the save and the
        // refresh of the first grid have happened.
        QTRY_COMPARE(f.paid_state("invoice_header", "invoice_header_id", 501)[0].to_decimal(), dec("2539"));
        QTRY_COMPARE(cell(form.h, row, "paid_sum"), QStringLiteral("2539,00"));

        // The second page: the net amount typed gives VAT and gross at every keystroke.
        form.p->setCurrentIndex(1);
        QTableView *grid = form.h2->view();
        // The cell editor needs a visible grid to take the focus, so the page change has to take
        // effect first.
        QTRY_VERIFY(grid->isVisible());
        const QModelIndex net = index_of(form.h2, 0, "net_sum");
        grid->setCurrentIndex(net);
        grid->edit(net);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && grid->isAncestorOf(editor));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("200"));
        // 27 % of 200 is 54. One more zero makes the net 2000, and VAT 540 and gross 2540 must
        // follow while the editor is still open, before anything is committed.
        QCOMPARE(cell(form.h2, 0, "vat_sum"), QStringLiteral("54,00"));
        QTest::keyClicks(editor, QStringLiteral("0"));
        QCOMPARE(cell(form.h2, 0, "vat_sum"), QStringLiteral("540,00"));
        QCOMPARE(cell(form.h2, 0, "gross_sum"), QStringLiteral("2540,00"));
        // The pointer clears itself when the editor is deleted. Waiting for that keeps the next
        // edit from picking up the old editor.
        const QPointer<QLineEdit> net_editor = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!net_editor);

        // A typed gross amount changes nothing else.
        const QModelIndex gross = index_of(form.h2, 0, "gross_sum");
        grid->setCurrentIndex(gross);
        grid->edit(gross);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && grid->isAncestorOf(editor));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("2541"));
        QTest::keyClick(editor, Qt::Key_Return);
        // 2541 is deliberately not 2000 + 540, so a recalculation in either direction would show
        // up here and in the saved row.
        QTRY_COMPARE(cell(form.h2, 0, "gross_sum"), QStringLiteral("2541,00"));
        QCOMPARE(cell(form.h2, 0, "net_sum"), QStringLiteral("2000,00"));
        QCOMPARE(cell(form.h2, 0, "vat_sum"), QStringLiteral("540,00"));

        // The division cell: the second button chooses division 2.
        const QRect division = grid->visualRect(index_of(form.h2, 0, "division_id"));
        QVERIFY(division.isValid());
        const int divisions = static_cast<int>(f.scalar(QStringLiteral("SELECT COUNT(*) FROM division")).to_int());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(division.left() + division.width() * 3 / (2 * divisions), division.center().y()));
        QCOMPARE(form.incoming().invoices()->get(QStringLiteral("division_id")).to_int(), 2);
        // Saves the row; the queries after it read the typed amounts and the chosen division back
        // from the database.
        QTest::mouseClick(form.cmdUjRendezesMentese, Qt::LeftButton);
        const auto stored = f.conn().query(QStringLiteral("SELECT net_sum, vat_sum, gross_sum FROM invoice_incoming WHERE id = ?"),
                                           {Value(incoming)});
        QCOMPARE(stored.rows[0][0].to_decimal(), dec("2000"));
        QCOMPARE(stored.rows[0][1].to_decimal(), dec("540"));
        QCOMPARE(stored.rows[0][2].to_decimal(), dec("2541"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT division_id FROM invoice_incoming WHERE id = ?"), {Value(incoming)}).to_int(), 2);

        // A page filed for it; the folder opens once it exists.
        QTest::mouseClick(form.cmdScan, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Minden rendben.")});
        // The path is the scan folder, the partner's name and the invoice number. The slash in
        // SZ-2024/007 becomes a dot, since it would otherwise split the file name, and (1) is
        // added for the first page. The test never created the folders, so filing must have done
        // it.
        QVERIFY(QFile::exists(dir.filePath(QString::fromUtf8("lapok/Példa Kft/SZ-2024.007 (1).jpg"))));
        QTest::mouseClick(form.cmdMappaMegnyitasa, Qt::LeftButton);
        QCOMPARE(opened, QStringList{dir.filePath(QString::fromUtf8("lapok/Példa Kft"))});

        // Esc in a date picker closes the register.
        form.incoming_period.fromdate->setFocus();
        // Closing must also release both invoice cursors, not just hide the window.
        QTest::keyClick(form.incoming_period.fromdate, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!f.ca().invoice_header_opened());
        QVERIFY(!f.ca().invoice_incoming_opened());
    }

    // "Lap beolvasás" with the scanner chosen: the page from SANE's test
    // backend; a cancelled choice leaves no result, even after a good scan.
    void the_page_scan_dialog()
    {
        sane_test_backend backend;
        QTemporaryDir work;
        invoicing::lapbeolvasas dlg(QString(), nullptr, work.path());
        QString chosen = QStringLiteral("test:0");
        QStringList offered;
        // The callback refers to the local variable, so clearing that variable later turns the
        // same callback into a cancelled choice.
        dlg.choose_device = [&](const std::vector<platform::scanner_device> &devices) {
            for (const auto &d : devices)
                offered << d.name;
            return chosen;
        };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("Lap beolvasás"));
        QVERIFY(dlg.ogSzin->button(0)->isChecked());
        dlg.ogSzin->button(2)->click();
        dlg.chkScannerValasztas->setChecked(true);
        QTest::mouseClick(dlg.cmdScan, Qt::LeftButton);
        QCOMPARE(offered, QStringList{QStringLiteral("test:0")});
        QCOMPARE(dlg.vissza(), work.filePath(QStringLiteral("scan_image.jpg")));
        QCOMPARE(dlg.statusz->currentMessage(), QString::fromUtf8("Kész."));
        // The status text alone would not prove a scan; the file must also load as an image.
        QVERIFY(!QImage(dlg.vissza()).isNull());

        chosen.clear();
        QTest::mouseClick(dlg.cmdScan, Qt::LeftButton);
        // The earlier result must be cleared, or the caller would take the first page for the
        // outcome of the cancelled attempt.
        QVERIFY(dlg.vissza().isEmpty());
        QCOMPARE(dlg.statusz->currentMessage(), QString::fromUtf8("Olvasás..."));
        // OK still closes the dialog when there is no result.
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    }

    // The search boxes take their columns' widths; the question of a new
    // incoming invoice takes its number's, the amounts a number's.
    void the_boxes_and_the_questions_take_their_columns()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        szamlak form(f.ca(), f.conn());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const test::bound_boxes b = test::bound_boxes_of(&form);
        // No box may accept more than its column holds. The name box is expected twice, since the
        // issued and the incoming invoices each have one.
        QCOMPARE(b.too_wide, QStringList{});
        for (const char *e : {"txtNev=invoice_header.customer_name", "txtNev=invoice_incoming.customer_name",
                              "txtSzamlaszam=invoice_incoming.invoice_number"})
            QVERIFY2(b.bound.contains(QString::fromLatin1(e)), e);
        QPointer<QWidget> last;
        // input_box does not return until its dialog closes, so the typing has to come from a
        // timer that fires inside the dialog's own event loop.
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *input = qobject_cast<ui::InputForm *>(QApplication::activeModalWidget());
            // Each dialog is served once. The guarded pointer clears when a dialog is deleted, so
            // a new one at the same address is not mistaken for the old.
            if (!input || input == last)
                return;
            last = input;
            QTest::keyClicks(input->box(), QString(30, u'9'));
            QTest::keyClick(input->box(), Qt::Key_Return);
        });
        typist.start();
        // Thirty nines are typed each time, more than either box takes, so the length of the
        // answer shows the limit: 25 for the invoice number and 20 for the amount.
        QCOMPARE(form.input_box(QString::fromUtf8("Számla száma: ")), QString(25, u'9'));
        QCOMPARE(form.input_box(QString::fromUtf8("Összeg: ")), QString(20, u'9'));
        form.done(QDialog::Accepted);
    }

    // The form is never shown: the first count proves that the constructor loaded the list, and
    // ticking the box must reload it without any further action. Of the deadlines 4 and 5 March,
    // the first is left.
    void due_today_reloads_at_once()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        f.add_invoice(601, "Ma Kft", "100", {{"payment_deadline", Value(at(3, 4, 0))}});
        f.add_invoice(602, "Holnap Kft", "100", {{"payment_deadline", Value(at(3, 5, 0))}});
        szamlak form(f.ca(), f.conn());
        QCOMPARE(form.h->model()->rowCount(), 2);
        form.issued_period.chkMaLejaroSzamlak->setChecked(true);
        QCOMPARE(form.h->model()->rowCount(), 1);
        QCOMPARE(cell(form.h, 0, "customer_name"), QStringLiteral("Ma Kft"));
        QCOMPARE(form.panels[2]->text(), QString::fromUtf8("Kiállított számlák száma: 1"));
        form.done(QDialog::Accepted);
    }
};

// The forms are widgets, so these tests need a full application object and not just the core one.
QTEST_MAIN(test_szamlak_form)
#include "test_szamlak_form.moc"
