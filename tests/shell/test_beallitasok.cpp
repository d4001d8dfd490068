/*
 * Drives the settings screen through its real widgets: keys are typed, buttons clicked, and the
 * grids' current cells read back. The tests build a fixture at a permission level, and compare
 * widgets, recorded message boxes, stored rows and the process-wide settings. A click that opens a
 * modal dialog does not return until that dialog closes, so a driver object has to exist before
 * such a click; it answers or rejects the dialog from inside. The long walk looks up most of its
 * entries in the tables only after Esc, since closing the screen is the step that writes them
 * back.
 */
#include "beallitasok_fixture.h"

#include "shell/beallitasok.h"
#include "shell/sorosport.h"
#include "shell/sql_connection.h"
#include "support/bound_boxes.h"
#include "ui/combo_boxes.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

using core::Value;

namespace {

// Answers every InputForm with the next text of the list and closes every other
// dialog except the screen itself, noting its object name.
struct answering {
    QStringList answers;
    QStringList seen;
    int questions = 0;
    std::function<void(QWidget *)> before;   // looks at a dialog before it is closed
    // Declared last, so it is built after the members its function uses and destroyed before them.
    // The function holds this, so an answering object must stay where it was built, neither copied
    // nor moved.
    test::modal_driver driver{[this](QWidget *w) {
        // The screen can be rejected like the dialogs it opens, so without this return it would be
        // noted and closed as one of them.
        if (w->objectName() == u"beallitasok")
            return;
        if (before)
            before(w);
        seen << w->objectName();
        if (auto *input = qobject_cast<ui::InputForm *>(w)) {
            ++questions;
            // When the list runs out the answer is an empty text, so an unplanned question still
            // gets closed and shows up in the count instead of waiting for a user.
            input->box()->setText(answers.isEmpty() ? QString() : answers.takeFirst());
            input->button()->click();
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            d->reject();
        }
    }};
};

// Finds the field by the current cell's column number in the model's column list; empty when the
// grid has no current cell.
QString current_field(ui::list_grid *g)
{
    const QModelIndex i = g->view()->currentIndex();
    return i.isValid() ? g->model()->columns().at(static_cast<size_t>(i.column())).field : QString();
}

// Reads the current record by its number, so the cursor need not be moved there first. A negative
// number means that no record is current and gives a default Value.
Value current_value(ui::list_grid *g, const QString &field)
{
    const int recno = g->current_recno();
    core::Cursor *c = g->model()->cursor();
    return recno < 0 ? Value() : c->value(recno, c->column_index(field));
}

} // namespace

class test_beallitasok : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Static, so the folder outlives this slot and is still there when the later tests' grids
        // use the store file; a plain local would be removed on return.
        static QTemporaryDir grids;
        ui::list_grid::set_store_file(grids.filePath(QStringLiteral("grids.ini")));
    }

    void level_one_opens_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::settings_fixture f(1);
        answering a;
        // Level 1 is turned away without a message box, and no alias stays open in the session.
        shell::open_beallitasok(*f.ca, nullptr);
        QVERIFY(a.seen.isEmpty());
        QVERIFY(f.boxes.boxes.empty());
        QVERIFY(f.session.aliases().empty());
    }

    // The search boxes take their columns' widths, the page's boxes their
    // columns' or the page's tighter limits, the passwords and the record's
    // fields their own; the questions take what their column takes, by keys.
    void the_boxes_take_what_their_columns_take()
    {
        PAKRO_NEED_DATABASE();
        test::settings_fixture f(4);
        shell::beallitasok form(*f.ca, f.presets());
        QVERIFY(form.opened());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const test::bound_boxes b = test::bound_boxes_of(&form);
        QCOMPARE(b.too_wide, QStringList{});
        // Entries read box=table.column. The first one ties the postal code search box to the city
        // column, which is where its limit of 100 further down comes from.
        for (const char *e : {"txtIrszKereses=postal_code.city", "txtVarosKereses=varos.megnevezes", "txtDepo=postal_code.depot_group",
                              "szamlariport=global_settings.szamlariport", "sms_vege=global_settings.sms_vege", "smtp=global_settings.smtp"})
            QVERIFY2(b.bound.contains(QString::fromLatin1(e)), e);
        for (const QString &u : b.unlimited)
            QVERIFY2(u.contains(QStringLiteral(":@")), qPrintable(u));  // only the grids' own boxes, which name nothing
        QCOMPARE(form.txtVarosKereses->maxLength(), 30);
        QCOMPARE(form.boxes.at(QStringLiteral("szamlariport"))->maxLength(), 30);   // the page's 30 of the column's 50
        QCOMPARE(form.boxes.at(QStringLiteral("sms_vege"))->maxLength(), 50);       // of 100
        QCOMPARE(form.boxes.at(QStringLiteral("smtp_pass"))->maxLength(), 32);      // typed, stored sealed
        QCOMPARE(form.record_boxes.at(QStringLiteral("tel2"))->maxLength(), 25);

        // Keys are sent one by one, so the box's own limit does the cutting: of K, V and X the
        // third is dropped, and the code added is KV. Return then accepts the form.
        test::modal_driver typist([](QWidget *w) {
            if (auto *input = qobject_cast<ui::InputForm *>(w)) {
                QTest::keyClicks(input->box(), QStringLiteral("KVX"));
                QTest::keyClick(input->box(), Qt::Key_Return);
            }
        });
        form.cmdUjKivetel->click();
        QCOMPARE(current_value(form.grdKivetelek, QStringLiteral("exception_code")).to_text(), QStringLiteral("KV"));
        form.pages->setCurrentIndex(1);
        // 120 characters are typed and 100 stay. Reaching the limit is silent, as the empty list
        // of message boxes shows.
        QTest::keyClicks(form.txtIrszKereses, QString(120, u'p'));
        QCOMPARE(form.txtIrszKereses->text().size(), 100);
        QVERIFY(f.boxes.boxes.empty());
        form.reject();
    }

    void main_path_through_the_pages()
    {
        PAKRO_NEED_DATABASE();
        test::settings_fixture f(4);
        // The toolbar needs a window of its own here, because the screen hides it and switches its
        // buttons off while open. These are two separate states, and both have to be undone after
        // Esc.
        QMainWindow window;
        ui::create_toolbar(window);
        window.show();
        shell::beallitasok form(*f.ca, f.presets());
        QVERIFY(form.opened());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(ui::tbar()->isHidden());
        QVERIFY(!ui::tbar()->buttons_enabled());
        QVERIFY(form.pages->widget(3)->isEnabled());

        // page 1: a new code, the grid on it
        answering a;
        a.answers << QStringLiteral("KV");
        form.cmdUjKivetel->click();
        QCOMPARE(current_value(form.grdKivetelek, QStringLiteral("exception_code")).to_text(), QStringLiteral("KV"));
        QCOMPARE(current_field(form.grdKivetelek), QStringLiteral("exception_code"));
        // The fixture brings two codes, so three means that exactly one row was added.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM exception_code").to_int(), 3);

        // page 2: the count, the town search on Enter, a range, the export
        form.pages->setCurrentIndex(1);
        QCOMPARE(form.status->currentMessage(), QStringLiteral("9 postai irányítószám."));
        QCOMPARE(form.focusWidget(), form.txtIrszKereses);
        // Enter runs the search and also selects the town option. The part "pest" is found inside
        // the town's name at 1000, and the next hit is 1050; neither raises a message.
        QTest::keyClicks(form.txtIrszKereses, QStringLiteral("pest"));
        QTest::keyClick(form.txtIrszKereses, Qt::Key_Return);
        QVERIFY(form.optTelepules->isChecked());
        QCOMPARE(current_value(form.grdIrsz, QStringLiteral("postal_code")).to_int(), 1000);
        QCOMPARE(current_field(form.grdIrsz), QStringLiteral("city"));
        form.cmdKovetkezo->click();
        QCOMPARE(current_value(form.grdIrsz, QStringLiteral("postal_code")).to_int(), 1050);
        QVERIFY(f.boxes.boxes.empty());

        form.spnTol->setValue(1000);
        form.spnIg->setValue(1099);
        // The depot box cuts BPX to BP during typing. The button then writes courier and depot
        // together to the codes from 1000 to 1099 and moves the focus to the courier box.
        QTest::keyClicks(form.txtDepo, QStringLiteral("BPX"));
        QCOMPARE(form.txtDepo->text(), QStringLiteral("BP"));
        form.cmdMindketto->click();
        QCOMPARE(form.focusWidget(), form.cboFutar);
        QCOMPARE(f.courier_of(1050).to_int(), 8);   // no choice: Ábel Ödön
        QCOMPARE(f.depot_of(1099), QStringLiteral("BP"));

        // Since 12a is no code, a message box comes up in place of the question for the town. The
        // count is 2 because page 1 had already asked once for the exception code.
        a.answers << QStringLiteral("12a");
        form.cmdUjIrsz->click();
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
        QCOMPARE(a.questions, 2);   // the second question is not asked
        // A valid code leads on to the town, so two answers are queued in the order they are asked
        // for.
        a.answers << QStringLiteral("3300") << QStringLiteral("Eger");
        form.cmdUjIrsz->click();
        QCOMPARE(current_value(form.grdIrsz, QStringLiteral("postal_code")).to_int(), 3300);
        QCOMPARE(current_field(form.grdIrsz), QStringLiteral("city"));

        // the courier column: the active couriers by name, the id stored
        {
            // The cell is edited the way a view does it: the delegate makes the editor, fills it
            // from the cell and writes it back to the model. The unique_ptr deletes the editor at
            // the end of the block, while its parent, the viewport, still exists.
            const QModelIndex cell = form.grdIrsz->model()->index(form.grdIrsz->view()->currentIndex().row(), 3);
            QAbstractItemDelegate *delegate = form.grdIrsz->view()->itemDelegateForColumn(3);
            std::unique_ptr<QWidget> editor(delegate->createEditor(form.grdIrsz->view()->viewport(), {}, cell));
            auto *box = qobject_cast<ui::cbcourierclass *>(editor.get());
            QVERIFY(box);
            QCOMPARE(box->count(), 3);
            QCOMPARE(box->itemText(0), QStringLiteral("Ábel Ödön"));
            delegate->setEditorData(box, cell);
            box->setCurrentIndex(box->findText(QStringLiteral("Zsigmond Ede")));
            delegate->setModelData(box, form.grdIrsz->model(), cell);
            QCOMPARE(cell.data().toString(), QStringLiteral("9"));
        }

        QStringList opened;
        // Both hooks are replaced, so the test brings up no file dialog and starts no viewer. An
        // empty path stands for a cancelled dialog and opens nothing; a real one is opened exactly
        // once.
        form.rules().postal_codes().open_file = [&](const QString &p) { opened << p; };
        form.choose_export_file = [](QWidget *) { return QString(); };
        form.cmdExport->click();
        QVERIFY(opened.isEmpty());
        const QString path = QDir(f.home.path()).filePath(QStringLiteral("export.xlsx"));
        form.choose_export_file = [&](QWidget *) { return path; };
        form.cmdExport->click();
        QCOMPARE(opened, QStringList{path});

        // page 3: the counts, the search, the towns without a code
        form.pages->setCurrentIndex(2);
        QCOMPARE(form.status->currentMessage(), QStringLiteral("4 település és 3 rekord található a távolsági mátrixban."));
        QCOMPARE(form.focusWidget(), form.txtVarosKereses);
        // Blanks around the name and the case of its letters do not matter to this search, but
        // accents do.
        QTest::keyClicks(form.txtVarosKereses, QStringLiteral(" ERD "));
        QTest::keyClick(form.txtVarosKereses, Qt::Key_Return);
        QCOMPARE(f.boxes.boxes.size(), size_t(2));   // "Érd" is not "ERD"
        QCOMPARE(f.boxes.boxes.back().text, QStringLiteral("Nincs találat!"));
        form.txtVarosKereses->setText(QStringLiteral(" budapest "));
        QTest::keyClick(form.txtVarosKereses, Qt::Key_Return);
        QCOMPARE(current_value(form.grdVarosok, QStringLiteral("megnevezes")).to_text(), QStringLiteral("Budapest"));
        QCOMPARE(current_field(form.grdVarosok), QStringLiteral("megnevezes"));
        QCOMPARE(form.grdTavolsagok->model()->rowCount(), 3);
        // Only the view's current cell is changed here; the distance grid has to follow by itself,
        // from 3 rows for Budapest to none for this town.
        form.grdVarosok->view()->setCurrentIndex(form.grdVarosok->model()->index(3, 0));
        QCOMPARE(current_value(form.grdVarosok, QStringLiteral("megnevezes")).to_text(), QStringLiteral("Pécs"));
        QCOMPARE(form.grdTavolsagok->model()->rowCount(), 0);
        // Ticking the box leaves the one town without a code and replaces the page's status text
        // with a plain count. Unticking it brings back all 4.
        form.chkHianyzo->setChecked(true);
        QCOMPARE(form.status->currentMessage(), QStringLiteral("1 rekord"));
        QCOMPARE(form.grdVarosok->model()->rowCount(), 1);
        QCOMPARE(current_value(form.grdVarosok, QStringLiteral("megnevezes")).to_text(), QStringLiteral("Zsámbék"));
        form.chkHianyzo->setChecked(false);
        QCOMPARE(form.status->currentMessage(), QStringLiteral("4 rekord"));

        // page 4: a typed name, a refused divisor, a preset
        form.pages->setCurrentIndex(3);
        QCOMPARE(form.status->currentMessage(), QString());
        // These entries are looked up again after Esc: the name and the e-mail address in the
        // settings row, the label port in the record kept in the home folder.
        QLineEdit *nev1 = form.boxes.at(QStringLiteral("nev1"));
        nev1->setFocus();
        QTest::keyClicks(nev1, QStringLiteral("Pakro Kft"));
        QTest::keyClicks(form.boxes.at(QStringLiteral("customer_service_email")), QStringLiteral("ugyfel@pakro.example"));
        QTest::keyClicks(form.record_boxes.at(QStringLiteral("label_port")), QStringLiteral("/dev/usb/lp0"));
        // Enter on 0 brings the third message box, with the permitted range, and the field returns
        // to empty because no divisor is stored. The column is checked for NULL after closing.
        form.txtOszto->setFocus();
        QTest::keyClicks(form.txtOszto, QStringLiteral("0"));
        QTest::keyClick(form.txtOszto, Qt::Key_Return);
        QCOMPARE(f.boxes.boxes.size(), size_t(3));
        QVERIFY(f.boxes.boxes.back().text.contains(QStringLiteral("1 és 99999")));
        QCOMPARE(form.txtOszto->text(), QString());
        QVERIFY(!form.cmdPreset[1]->isEnabled());
        // A preset fills the account fields at once. The password box holds the readable text, so
        // only its echo mode keeps it from being seen.
        form.cmdPreset[0]->click();
        QCOMPARE(form.boxes.at(QStringLiteral("smtp"))->text(), QStringLiteral("smtp.iroda.example"));
        QCOMPARE(form.boxes.at(QStringLiteral("smtp_pass"))->text(), QStringLiteral("titok1"));
        QCOMPARE(form.boxes.at(QStringLiteral("smtp_pass"))->echoMode(), QLineEdit::Password);
        QCOMPARE(form.spnSmtpPort->value(), 26);
        QVERIFY(form.chkSmtpAuth->isChecked());

        // the connection editor and the port test hide the screen while they are open
        bool hidden_meanwhile = false;
        a.before = [&](QWidget *w) {
            if (w->objectName() == u"sql_connection" || w->objectName() == u"sorosport")
                hidden_meanwhile = form.isHidden();
        };
        form.cmdSqlKapcsolat->click();
        QCOMPARE(a.seen.last(), QStringLiteral("sql_connection"));
        QVERIFY(hidden_meanwhile);
        QVERIFY(form.isVisible());
        hidden_meanwhile = false;
        form.cmdSorosPort->click();
        QCOMPARE(a.seen.last(), QStringLiteral("sorosport"));
        QVERIFY(hidden_meanwhile);
        // Closing a dialog opened from the screen must not switch the toolbar back on; that
        // belongs to the closing of the screen itself.
        QVERIFY(!ui::tbar()->buttons_enabled());

        // Esc closes: everything written back, the toolbar back
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!ui::tbar()->isHidden());
        QVERIFY(ui::tbar()->buttons_enabled());
        QVERIFY(f.session.aliases().empty());
        // The same entries are compared twice, in the database and in the process-wide settings,
        // since closing has to update both.
        QCOMPARE(f.scalar("SELECT nev1 FROM global_settings WHERE zub = 0").to_text(), QStringLiteral("Pakro Kft"));
        QCOMPARE(f.scalar("SELECT smtp_port FROM global_settings WHERE zub = 0").to_int(), 26);
        QVERIFY(f.scalar("SELECT dimenzionalis_oszto FROM global_settings WHERE zub = 0").is_null());
        QCOMPARE(f.courier_of(3300).to_int(), 9);
        QCOMPARE(services::globals().sregnev1, QStringLiteral("Pakro Kft"));
        QCOMPARE(services::globals().omail.smtp_host, QStringLiteral("smtp.iroda.example"));
        QCOMPARE(services::globals().customer_service_email, QStringLiteral("ugyfel@pakro.example"));
        QCOMPARE(f.scalar("SELECT customer_service_email FROM global_settings WHERE zub = 0").to_text(),
                 QStringLiteral("ugyfel@pakro.example"));
        QCOMPARE(test::record_field(f.home.path(), QStringLiteral("label_port")).to_text(), QStringLiteral("/dev/usb/lp0"));
    }

    void below_level_four_the_settings_page_is_off_data()
    {
        // Levels 2 and 3 both open the screen with page 4 disabled; they differ in the connection
        // editor, which needs level 3.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("editor");
        QTest::newRow("level 2") << 2 << false;
        QTest::newRow("level 3") << 3 << true;
    }
    void below_level_four_the_settings_page_is_off()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, editor);
        test::settings_fixture f(level);
        shell::beallitasok form(*f.ca, f.presets());
        QVERIFY(form.opened());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.pages->widget(3)->isEnabled());
        for (auto *b : form.cmdPreset)
            QVERIFY(!b->isEnabled());
        answering a;
        form.cmdSqlKapcsolat->click();
        // The click is made at both levels, and only at level 3 may it bring up the editor. The
        // screen has to be visible afterwards either way.
        QCOMPARE(a.seen.contains(QStringLiteral("sql_connection")), editor);
        QVERIFY(form.isVisible());
        form.cmdBezaras->click();
        QVERIFY(f.session.aliases().empty());
    }
};

// Supplies main and the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(test_beallitasok)
#include "test_beallitasok.moc"
