/*
 * Drives the cash-on-delivery form through its own widgets and checks what follows in the grid,
 * the message boxes and the pickup table. Each test seeds its shipments before it builds the form,
 * so that the list can hold them. The first takes a row from tick through printing to sent back;
 * the second starts from a row already sent back and closes it. Answers to message boxes are
 * scripted beforehand and printed documents are collected in a recorder, so both can be compared
 * afterwards.
 */
#include "invoicing/utanvet.h"
#include "support/recording_report_output.h"
#include "szamlazas_fixture.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>

using namespace invoice_test;
using invoicing::utanvet;

namespace {

// Points into the source tree, so the form prints from the project's own report files wherever the
// test is started.
const QString reports = QStringLiteral(PAKRO_SOURCE_DIR "/reports");

// Seeds a shipment whose 5000 is collected but not yet sent back. The columns in more go after the
// defaults, so one that is already there, such as pickup_date for BBB2, occurs twice in row and
// the test counts on the later value.
int add_cod(run_fixture &f, const char *number, columns more = {})
{
    columns row = {{"delivery_pay_at_delivery", Value(1)},
                   {"shipment_pay_at_delivery_amount", money("5000")},
                   {"pay_at_delivery_collected", Value(1)},
                   {"pay_at_delivery_collected_amount", money("5000")},
                   {"pickup_date", Value(at(3, 1))},
                   {"zub", Value(0)}};
    for (auto &m : more)
        row.push_back(m);
    return f.add_shipment(QString::fromLatin1(number), row);
}

int row_of(ui::list_grid *g, const char *number)
{
    // The column is found by name, so a change in column order does not break the lookup. The
    // result is a row of the filtered list: a row the filter hides gives -1.
    const int col = g->model()->column_of(QStringLiteral("tracking_number"));
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->model()->index(r, col).data(Qt::DisplayRole).toString() == QLatin1String(number))
            return r;
    return -1;
}

} // namespace

class test_utanvet_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tick in the grid, print, answer Yes: the row is sent back and unticked.
    void tick_print_and_mark()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        add_cod(f, "AAA1");
        add_cod(f, "BBB2", {{"pickup_date", Value(at(2, 20))}});
        // Declared last, so it is destroyed first, while the fixture behind f.ca() still exists.
        utanvet form(f.ca(), nullptr, reports);
        QVERIFY(form.loaded());
        form.show();
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("2 rekord."));
        QCOMPARE(form.g->model()->columnCount(), 14);
        const int r = row_of(form.g, "AAA1");
        QVERIFY(r >= 0);
        // Column 0 holds the tick and column 1 shows the age by its colour. Against Monday
        // 2024-03-04, BBB2 of 20 February is 13 days old and red, AAA1 of 1 March is 3 days old
        // and yellow.
        const QModelIndex age = form.g->model()->index(row_of(form.g, "BBB2"), 1);
        QCOMPARE(age.data(Qt::BackgroundRole).value<QColor>(), QColor(200, 0, 0));
        QCOMPARE(form.g->model()->index(r, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 128));
        QVERIFY(!(form.g->model()->flags(form.g->model()->index(r, 1)) & Qt::ItemIsEditable));
        QVERIFY(form.g->model()->setData(form.g->model()->index(r, 0), Qt::Checked, Qt::CheckStateRole));

        form.txtSzallitolevel->setFocus();
        QTest::keyClicks(form.txtSzallitolevel, "bbb");
        QCOMPARE(form.txtSzallitolevel->text(), QStringLiteral("BBB"));
        QCOMPARE(form.g->model()->rowCount(), 1);
        // One Backspace for each letter of BBB; the filter follows the typing, so the emptied
        // field brings both rows back.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(form.txtSzallitolevel, Qt::Key_Backspace);
        QCOMPARE(form.g->model()->rowCount(), 2);
        QTest::keyClicks(form.txtSzallitolevel, "aaa");
        QCOMPARE(form.g->model()->rowCount(), 1);

        form.fromdate->setDate(QDate(2024, 5, 6));
        // The answer has to be queued before the click, because the question comes up while
        // mouseClick is still running.
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(form.cmdAtveteliElismervenyNyomtatas, Qt::LeftButton);
        // The single ticked row gives two documents.
        QCOMPARE(printed.documents.size(), size_t(2));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("A nyomtatás sikeresen befejeződött, beállíthatom a visszaküldve állapotot?")});
        QCOMPARE(f.scalar(QStringLiteral("SELECT pay_at_delivery_money_transfered FROM pickup WHERE tracking_number = ?"), {Value("AAA1")}).to_int(), 1);
        QCOMPARE(form.g->model()->rowCount(), 2);  // printing leaves the list unfiltered
        QCOMPARE(form.txtSzallitolevel->text(), QStringLiteral("AAA"));
        const int after = row_of(form.g, "AAA1");
        QCOMPARE(form.g->model()->index(after, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Closing the form must also take its cursor out of the session.
        form.reject();
        QVERIFY(!f.ca().session().find(QStringLiteral("cPay_at_delivery")));
    }

    // Closing: Enter looks up, Mentés stores the proposed moment.
    void closing_by_enter_and_save()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        add_cod(f, "SENT1", {{"pay_at_delivery_money_transfered", Value(1)},
                             {"pay_at_delivery_money_tranfer_date", Value(at(3, 1, 0))}});
        utanvet form(f.ca(), nullptr, reports);
        form.show();
        form.activateWindow();
        // The focusWidget() checks below need an active window; without one no widget has the
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // One date format on every screen; the acceptance starts empty.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d$")).match(form.fromdate->text()).hasMatch(),
                 qPrintable(form.fromdate->text()));
        QVERIFY2(form.txtDatum->text().trimmed().isEmpty(), qPrintable(form.txtDatum->text()));
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, "NINCS");
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Ismeretlen fuvarlevélszám!!!")});
        QVERIFY(!form.cmdMentesLezarashoz->isEnabled());
        // A number longer than the column is refused as typed, not sought cut.
        msgs.boxes.clear();
        // Selecting first makes the typing replace NINCS. SENT1 and 16 X make 21 characters, one
        // more than the column takes.
        form.txtFuvarlevelszam->selectAll();
        QTest::keyClicks(form.txtFuvarlevelszam, "SENT1" + QString(16, u'X'));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!")});
        QVERIFY(!form.cmdMentesLezarashoz->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.txtFuvarlevelszam));
        form.txtFuvarlevelszam->setText(QStringLiteral("SENT1"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QVERIFY(form.cmdMentesLezarashoz->isEnabled());
        QCOMPARE(form.txtDatum->dateTime(), at(3, 1, 12));  // Monday 2024-03-04: the Friday before
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.txtDatum));
        // Saving stores the proposed moment unchanged, locks the button again and returns the
        // focus to the number field, ready for the next one.
        QTest::mouseClick(form.cmdMentesLezarashoz, Qt::LeftButton);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("SENT1 sikeresen lezárva."));
        QVERIFY(!form.cmdMentesLezarashoz->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.txtFuvarlevelszam));
        QCOMPARE(f.scalar(QStringLiteral("SELECT pay_at_delivery_money_accepted FROM pickup WHERE tracking_number = ?"), {Value("SENT1")}).to_int(), 1);
    }
};

// Widgets need the QApplication this main creates. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(test_utanvet_form)
#include "test_utanvet_form.moc"
