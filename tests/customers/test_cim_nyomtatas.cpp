/*
 * Checks customer address labels from the customer table through to the previewed page. Customers
 * are inserted into a test database, picked into a working list by id, written to the local table
 * prntUgyfelek when printed, and rendered to a report output that records documents. The same path
 * is driven first through the rules object alone and then through the form's buttons. A separate
 * test edits the label sheet and reads the layout file back. The recorder has to be in place
 * before a print, and the local database must be open for as long as a rules object or form refers
 * to it.
 */
#include "adapters/party_tables.h"
#include "customers/cim_nyomtatas.h"
#include "customers/cim_nyomtatas_rules.h"
#include "customers/facade_label_tables.h"
#include "platform/report/layout.h"
#include "platform/report/output.h"
#include "platform/test_report_tools.h"
#include "server/schema.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/report/label_setup_dialog.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using platform::report::print_mode;

namespace {

// Stands in as the report output for as long as the object lives, so a test declares it before the
// first print. Printing then only stores the document, and the default result is handed back to
// the caller.
class recording_output : public platform::report::report_output {
public:
    recording_output() { platform::report::install_report_output(this); }
    ~recording_output() override { platform::report::install_report_output(nullptr); }
    platform::report::print_result print(const platform::report::document &d, print_mode mode) override
    {
        // The document is copied, so it can still be examined after the rules or form that printed
        // it has gone. Both vectors grow together, so equal indexes describe the same print.
        documents.push_back(d);
        modes.push_back(mode);
        return {};
    }
    // Every label's name on every sheet of the last preview, in print order.
    QStringList names() const
    {
        QStringList out;
        // Needs at least one recorded document, since back() on an empty vector is undefined.
        // Company names are recognised by their ending: "Alfa Kft." is kept while "Fő utca 1." on
        // the same label is passed over. Repeated names stay in, so two labels for one customer
        // count as two.
        const auto &d = documents.back();
        for (int p = 0; p < static_cast<int>(d.pages.size()); ++p)
            for (const QString &t : test::page_texts(d, p))
                if (t.endsWith(QLatin1String("Kft.")) || t.endsWith(QLatin1String("Bt.")) || t.endsWith(QLatin1String("Zrt.")))
                    out << t;
        return out;
    }
    std::vector<platform::report::document> documents;
    std::vector<print_mode> modes;
};

// The server's customers and a local database in a folder that outlives one
// form, as the working folder does between runs.
struct label_fixture {
    test::test_database db;
    // Declared before the local connection, and members are destroyed in reverse order, so
    // pakro.db is closed before its folder is deleted. The settings and ca below likewise use
    // members declared above them.
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    std::unique_ptr<db::Connection> local;
    int alfa = 0, beta = 0, gamma = 0;

    label_fixture()
    {
        db::Connection &c = db.conn();
        server::create_tables(c, {&adapters::customer});
        // The four rows cover the values of active: 1, NULL and 0. Alfa, Béta and Gamma are
        // expected in the full list, so NULL counts as active and only the 0 of "Régi Kft." keeps
        // a customer out.
        alfa = add(QStringLiteral("Alfa Kft."), "1", "0", "0");
        beta = add(QStringLiteral("Béta Bt."), "NULL", "1", "0");
        gamma = add(QStringLiteral("Gamma Zrt."), "1", "0", "1");
        add(QStringLiteral("Régi Kft."), "0", "0", "0");
        services::globals().reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
        reopen_local();
    }
    int add(const QString &name, const char *active, const char *zub, const char *q47)
    {
        // The flags are spliced in as SQL text so that a caller can pass NULL as well as a digit;
        // the name is bound as a parameter. The id comes back through RETURNING and is what the
        // tests hand to the rules.
        return static_cast<int>(db.conn()
                                    .execute(QStringLiteral("INSERT INTO customer (name, contact, postal_code, city, street, "
                                                            "active, zub, q47) VALUES (?, 'Kapcsolat', 1111, 'Budapest', "
                                                            "'Fő utca 1.', %1, %2, %3) RETURNING customer_id")
                                                 .arg(QLatin1String(active), QLatin1String(zub), QLatin1String(q47)),
                                             {Value(name)})
                                    .new_id.to_int());
    }
    void reopen_local()
    {
        // Drops the old connection before opening the same file again. Anything holding a
        // reference to the old one must be gone by then, while the tables remain in the file.
        local.reset();
        db::connection_string cs;
        cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        cs.set(QStringLiteral("Data Source"), home.filePath(QStringLiteral("pakro.db")));
        local = db::open(cs);
    }
    int label_table_rows()
    {
        // Counts the stored rows directly, independently of what the preview shows. The table must
        // already exist, so this is called only after labels have been added and printed.
        return static_cast<int>(local->query(QStringLiteral("SELECT count(*) FROM prntUgyfelek")).scalar().to_int());
    }
};

} // namespace

class test_cim_nyomtatas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_full_list_holds_every_active_customer()
    {
        PAKRO_NEED_DATABASE();
        label_fixture f;
        test::scripted_messages msgs;
        customers::facade_label_tables tables(f.ca);
        customers::cim_nyomtatas_rules rules(tables, *f.local);
        QVERIFY(rules.load());
        QStringList names;
        core::Cursor *full = rules.full_list();
        for (int recno : full->visible_rows())
            names << full->value(recno, full->column_index("name")).as_text();
        QCOMPARE(names, QStringList({"Alfa Kft.", "Béta Bt.", "Gamma Zrt."}));
        QCOMPARE(rules.status_text(), QStringLiteral("3 ügyfél adata listázva."));
    }

    // A customer added twice gets two labels; every row prints, whatever is highlighted.
    void labels_follow_the_working_list()
    {
        PAKRO_NEED_DATABASE();
        label_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        customers::facade_label_tables tables(f.ca);
        customers::cim_nyomtatas_rules rules(tables, *f.local);
        QVERIFY(rules.load());

        rules.print();
        QVERIFY2(out.documents.empty(), "no label table yet: nothing to preview");

        // Ids are given as Gamma, Alfa and then Alfa again in a second call. The labels must keep
        // that order, not the order of the full list, and the second call must append.
        rules.add({Value(f.gamma), Value(f.alfa)});
        rules.add({Value(f.alfa)});
        rules.print();
        QCOMPARE(out.modes.back(), print_mode::preview);
        QCOMPARE(out.names(), QStringList({"Gamma Zrt.", "Alfa Kft.", "Alfa Kft."}));
        QCOMPARE(f.label_table_rows(), 3);

        // Both positions count from zero in the list as it stood before the call: from Gamma,
        // Alfa, Alfa, removing 0 and 2 leaves the middle Alfa.
        rules.remove({0, 2});
        QCOMPARE(rules.working_list()->count(), 1);
        QCOMPARE(rules.working_list()->get("name").as_text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(rules.working_list()->get("sorszam"), Value(1));

        // An emptied list differs from one never filled: the table now exists with no rows, so
        // printing yields a single page without names instead of no document.
        rules.remove({0});
        rules.print();
        QCOMPARE(f.label_table_rows(), 0);
        QCOMPARE(out.documents.back().pages.size(), size_t(1));
        QVERIFY(out.names().isEmpty());
        QVERIFY(msgs.boxes.empty());
    }

    // The label table stays in the local database: the next run previews it
    // before anything is added.
    void the_last_labels_survive_a_restart()
    {
        PAKRO_NEED_DATABASE();
        label_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        {
            customers::facade_label_tables tables(f.ca);
            customers::cim_nyomtatas_rules rules(tables, *f.local);
            QVERIFY(rules.load());
            rules.add({Value(f.beta), Value(f.beta)});
            rules.print();
            rules.close();
        }
        // The first rules object has left its block, so nothing refers to the connection replaced
        // here.
        f.reopen_local();
        customers::facade_label_tables tables(f.ca);
        customers::cim_nyomtatas_rules rules(tables, *f.local);
        QVERIFY(rules.load());
        rules.print();
        QCOMPARE(out.documents.size(), size_t(2));
        QCOMPARE(out.names(), QStringList({"Béta Bt.", "Béta Bt."}));
        // No working list was created in this run, so the two Béta labels can only have come from
        // the stored table.
        QVERIFY(!rules.working_list());
    }

    void the_form_adds_the_highlighted_customers()
    {
        PAKRO_NEED_DATABASE();
        label_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        customers::facade_label_tables tables(f.ca);
        {
            customers::cim_nyomtatas form(tables, *f.local);
            QVERIFY(form.loaded());
            QCOMPARE(form.windowTitle(), QStringLiteral("Cím nyomtatás"));
            QCOMPARE(form.statusz->currentMessage(), QStringLiteral("3 ügyfél adata listázva."));
            QCOMPARE(form.lstUgyfelLista->model()->rowCount(), 3);
            // Row 2 is highlighted before row 0, yet Alfa is expected ahead of Gamma below: rows
            // are added in list order, not in the order of selection.
            form.lstUgyfelLista->selectionModel()->select(form.lstUgyfelLista->model()->index(2, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            form.lstUgyfelLista->selectionModel()->select(form.lstUgyfelLista->model()->index(0, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            form.cmdHozzaad->click();
            QCOMPARE(form.lstUgyfelek->model()->rowCount(), 2);
            QCOMPARE(form.lstUgyfelek->model()->index(0, 0).data().toString(), QStringLiteral("Alfa Kft."));
            QCOMPARE(form.lstUgyfelek->model()->index(1, 0).data().toString(), QStringLiteral("Gamma Zrt."));
            QCOMPARE(form.lstUgyfelek->model()->index(1, 2).data().toString(), QStringLiteral("1111"));
            // Freshly added rows are not highlighted, so a delete right after adding has no
            // selection to act on, while the highlight in the full list stays.
            QVERIFY(form.lstUgyfelek->selectionModel()->selectedRows().isEmpty());
            QCOMPARE(form.lstUgyfelLista->selectionModel()->selectedRows().size(), 2);

            form.lstUgyfelek->selectionModel()->select(form.lstUgyfelek->model()->index(0, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
            form.cmdTorles->click();
            QCOMPARE(form.lstUgyfelek->model()->rowCount(), 1);
            form.cmdNyomtatas->click();
            QCOMPARE(out.names(), QStringList({"Gamma Zrt."}));
            form.reject();
        }
        // Checked after the block so that the form is already destroyed; cCustomer must no longer
        // be in use in the session by then.
        QVERIFY(!f.session.used(QStringLiteral("cCustomer")));
    }

    // "Címke beállítás" writes the sheet into the layout file, and the labels follow it.
    void the_label_sheet_is_saved_into_the_layout()
    {
        QTemporaryDir dir;
        const QString path = platform::report::layout_file(dir.path(), QStringLiteral("cim_nyomtatas"));
        QVERIFY(QFile::copy(QStringLiteral(PAKRO_SOURCE_DIR "/reports/cim_nyomtatas.json"), path));
        // QFile::copy carries the source's permissions along, so a read-only source file would
        // give a copy that the dialog could not write.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        test::scripted_messages msgs;
        {
            ui::report::label_setup_dialog dialog(platform::report::load_layout(path), path);
            dialog.across_box()->setValue(2);
            dialog.down_box()->setValue(5);
            dialog.margin_box(0)->setValue(12);
            QVERIFY(dialog.save());
        }
        const platform::report::layout saved = platform::report::load_layout(path);
        QCOMPARE(saved.labels->across, 2);
        QCOMPARE(saved.labels->down, 5);
        QCOMPARE(saved.page.margin_left, 12.0);
        // Only the sheet settings may change; the bands must still equal those in the source
        // layout.
        QCOMPARE(saved.bands, platform::report::load_layout(QStringLiteral(PAKRO_SOURCE_DIR "/reports/cim_nyomtatas.json")).bands);

        // Labels that no longer fit the sheet are refused and the file stays as it was.
        ui::report::label_setup_dialog dialog(saved, path);
        dialog.across_box()->setValue(20);
        QVERIFY(!dialog.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY2(msgs.boxes.front().text.contains(QStringLiteral("nem fér el a címkén")), qPrintable(msgs.boxes.front().text));
        QCOMPARE(platform::report::load_layout(path).labels->across, 2);
    }
};

// Supplies main and the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(test_cim_nyomtatas)
#include "test_cim_nyomtatas.moc"
