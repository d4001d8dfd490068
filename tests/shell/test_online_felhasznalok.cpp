/*
 * Checks the screen that manages the portal's online accounts, first through its rules object and
 * then through the whole form. Each test fills the database with a portal, opens the rules or the
 * form on its catables, acts, and reads the outcome from the scripted boxes and straight from the
 * tables. The rules object needs open before anything else and close at the end, and edits still
 * pending may be written at closing. The schema is shared by all the tests, and the user level is
 * global, so portal sets it and cleanup clears it.
 */
#include "customers/ugyfel_v_form.h"
#include "services/portal_password.h"
#include "shell/online_felhasznalok.h"
#include "shell_fixture.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"
#include "users_fixture.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using core::Value;
using icon = platform::messages::icon;

namespace {

// Three customers (active, inactive, active left empty) and their accounts.
struct portal : test::users_database {
    // The ids the server gave to the customers. Tests refer to these, since the numbers are not
    // known in advance.
    int active = 0, inactive = 0, unset = 0;

    portal()
    {
        active = customer(QStringLiteral("ALFA KFT"), Value(1));
        inactive = customer(QStringLiteral("BETA KFT"), Value(0));
        unset = customer(QStringLiteral("GAMMA BT"), Value());
        // ALFA has two accounts, kanna and odon, so the tests can tell a change to one account
        // from a change to all accounts of a customer.
        account(QStringLiteral("Kiss Anna"), QStringLiteral("kanna"), QStringLiteral("anna@pelda.hu"), active);
        account(QStringLiteral("Nagy Béla"), QStringLiteral("bela"), QStringLiteral("BELA@ceg.hu"), inactive);
        // No e-mail at all, so the text filter also has to cope with an empty address.
        account(QStringLiteral("Tóth Ödön"), QStringLiteral("odon"), Value(), active);
        account(QStringLiteral("Gál Géza"), QStringLiteral("geza"), QStringLiteral("geza@gamma.hu"), unset);
        // The lowest level at which the screen opens.
        services::globals().alk_jog = 2;
    }
    // Returns the new customer_id taken from RETURNING. An empty is_active is stored as NULL,
    // which is a case of its own beside 0 and 1.
    int customer(const QString &name, const Value &is_active)
    {
        return static_cast<int>(db.conn()
                                    .execute(QStringLiteral("INSERT INTO customer (name, active, q47) VALUES (?, ?, 0) "
                                                            "RETURNING customer_id"),
                                             {Value(name), is_active})
                                    .new_id.to_int());
    }
    // Adds an unrestricted account with the password "titok" in its stored form and the temporary
    // password "ideig". The statement takes customer_id before email, the other way round from the
    // parameters here, so the value list follows the statement.
    int account(const QString &name, const QString &login, const Value &email, int customer_id)
    {
        return static_cast<int>(
            db.conn()
                .execute(QStringLiteral("INSERT INTO online_user (contact_name, login_name, password, tmp_password, "
                                        "customer_id, email, query_only) VALUES (?, ?, ?, 'ideig', ?, ?, 0) RETURNING id"),
                         {Value(name), Value(login), Value(services::portal_password_form(QStringLiteral("titok"))),
                          Value(customer_id), email})
                .new_id.to_int());
    }
    // Reads the table itself and not the screen's cursor, so it proves that a change has reached
    // the database. The column name is pasted into the statement, because a placeholder can stand
    // only for a value; pass a plain column name.
    Value of(const QString &login, const QString &column)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM online_user WHERE login_name = ?").arg(column), {Value(login)})
            .scalar();
    }
    Value active_of(int customer_id)
    {
        return db.conn().query(QStringLiteral("SELECT active FROM customer WHERE customer_id = ?"), {Value(customer_id)}).scalar();
    }
};

// The logins that pass both the cursor's own visibility and the filter of the rules. They are
// sorted, so expected lists have to be in alphabetical order whatever the order of the rows.
QStringList shown(shell::online_felhasznalok_rules &r)
{
    QStringList out;
    core::Cursor *c = r.accounts();
    for (int recno : c->visible_rows())
        if (r.shown(*c, recno))
            out << c->value(recno, c->column_index(QStringLiteral("login_name"))).to_text();
    out.sort();
    return out;
}

// Looks through the cursor's visible rows without asking the filter of the rules, and gives -1
// when the login is not there.
int recno_of(shell::online_felhasznalok_rules &r, const QString &login)
{
    core::Cursor *c = r.accounts();
    for (int recno : c->visible_rows())
        if (c->value(recno, c->column_index(QStringLiteral("login_name"))).to_text() == login)
            return recno;
    return -1;
}

// Like shown, but reads the rows of the grid's model, so it tells what the form really lists.
QStringList grid_logins(ui::list_grid *g)
{
    QStringList out;
    const int col = g->model()->column_of(QStringLiteral("login_name"));
    for (int row = 0; row < g->model()->rowCount(); ++row)
        out << g->model()->index(row, col).data().toString();
    out.sort();
    return out;
}

} // namespace

// The temporary folder lives as long as the test object and holds the grid's store file, so stored
// grid settings stay out of any real one.
class test_online_felhasznalok : public QObject {
    Q_OBJECT
    QTemporaryDir store_;

private Q_SLOTS:
    // The schema is made once for the whole run and dropped in cleanupTestCase, while init and
    // cleanup run around every test and every data row.
    void initTestCase() { test::make_users_schema(); }
    void cleanupTestCase() { test::users_schema().reset(); }
    void init() { ui::list_grid::set_store_file(store_.filePath(QStringLiteral("grids.ini"))); }
    void cleanup() { services::globals().clear_login(); }

    void below_level_two_it_does_not_open()
    {
        PAKRO_NEED_DATABASE();
        portal p;
        // Has to come after portal, whose constructor sets level 2.
        services::globals().alk_jog = 1;
        bool shown_form = false;
        // Should the form open after all, this notes it and closes it, so the test fails instead
        // of waiting in a modal loop.
        test::modal_driver driver([&](QWidget *w) {
            shown_form = true;
            w->close();
        });
        shell::online_felhasznalok::open(*p.ca);
        QVERIFY(!shown_form);
        QCOMPARE(p.boxes.boxes.size(), size_t(1));
        QCOMPARE(p.boxes.boxes[0].i, icon::warning);
        QCOMPARE(p.boxes.boxes[0].title, QString());
        QCOMPARE(p.boxes.boxes[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
        // The refusal comes before the account cursor is opened, so there is nothing to close.
        QVERIFY(!p.ca->online_user_opened());
    }

    // A customer filter before it is replaced: the text finds the accounts of every customer.
    void the_text_filter_finds_names_logins_and_addresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{"bela", "geza", "kanna", "odon"};
        // The typed text is trimmed and matched in any case: "  ANNA " finds Kiss Anna.
        QTest::newRow("a contact name, blanks and capitals") << "  ANNA " << QStringList{"kanna"};
        QTest::newRow("an address in capitals") << "ceg" << QStringList{"bela"};
        QTest::newRow("a login name") << "geza" << QStringList{"geza"};
        // Lower-casing has to work beyond the ASCII letters for this to find Tóth Ödön.
        QTest::newRow("Hungarian letters, any case") << "ÖDÖN" << QStringList{"odon"};
        QTest::newRow("nothing") << "nincs ilyen" << QStringList{};
    }
    void the_text_filter_finds_names_logins_and_addresses()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        portal p;
        shell::online_felhasznalok_rules r(*p.ca);
        QVERIFY(r.open());
        // Leaves only bela. If this filter stayed in force next to the text, typing "geza" would
        // find nothing.
        r.filter_by_customer_id(p.inactive);
        QCOMPARE(shown(r), QStringList{"bela"});
        r.filter_by_text(typed);
        QCOMPARE(shown(r), expected);
        r.close();
    }

    void the_customer_filter_takes_active_customers_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("refused");
        QTest::newRow("0 shows all") << "0" << QStringList{"bela", "geza", "kanna", "odon"} << false;
        QTest::newRow("nothing typed shows all") << "" << QStringList{"bela", "geza", "kanna", "odon"} << false;
        QTest::newRow("an active customer") << "active" << QStringList{"kanna", "odon"} << false;
        QTest::newRow("active left empty") << "unset" << QStringList{"geza"} << false;
        // A refused code leaves the earlier filter alone: the text "gamma" set by the test matches
        // only geza's address, so geza is still the one shown.
        QTest::newRow("an inactive customer") << "inactive" << QStringList{"geza"} << true;
        QTest::newRow("no such customer") << "999999" << QStringList{"geza"} << true;
    }
    void the_customer_filter_takes_active_customers()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, which);
        QFETCH(QStringList, expected);
        QFETCH(bool, refused);
        portal p;
        shell::online_felhasznalok_rules r(*p.ca);
        QVERIFY(r.open());
        r.filter_by_text(QStringLiteral("gamma"));
        // The data rows are made before any portal exists, so they name the customer by a word
        // that is turned into its id here. Other texts, such as "0" or "999999", are used as
        // typed.
        const QString code = which == u"active"     ? QString::number(p.active)
                             : which == u"inactive" ? QString::number(p.inactive)
                             : which == u"unset"    ? QString::number(p.unset)
                                                    : which;
        QCOMPARE(r.filter_by_customer(code), !refused);
        QCOMPARE(shown(r), expected);
        if (refused) {
            QCOMPARE(p.boxes.boxes.size(), size_t(1));
            QCOMPARE(p.boxes.boxes[0].i, icon::warning);
            QCOMPARE(p.boxes.boxes[0].title, QString());
            QCOMPARE(p.boxes.boxes[0].text, QStringLiteral("Érvénytelen ügyfélkódot adott meg!"));
        } else {
            QVERIFY(p.boxes.boxes.empty());
        }
        r.close();
    }

    void a_new_password_is_the_portal_digest_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored_before");  // "" keeps the fixture's digest of "titok"
        QTest::addColumn<QString>("stored_after");
        QTest::addColumn<QString>("message");
        // What portal_password_form stores for "titok". Written out as a constant, it pins the
        // stored format, which a call to the function would not.
        const QString titok = QStringLiteral("201016e8206a5f42aa527090511504d5");
        // Starts from another stored value, so the change can be seen, and ends with the digest of
        // the trimmed text.
        QTest::newRow("blanks around it") << " titok " << "0123456789abcdef0123456789abcdef" << titok << "A jelszó módosítva.";
        QTest::newRow("one character") << "x" << "" << "9dd4e461268c8034f5c8564e155c67a6" << "A jelszó módosítva.";
        QTest::newRow("the same after trimming") << "  titok" << "" << titok << "Azonos a most megadott jelszó a régivel!";
        // The stored digest is compared in any case, and a match leaves it as it was, still in
        // capitals.
        QTest::newRow("the same in capitals") << "titok" << titok.toUpper() << titok.toUpper()
                                              << "Azonos a most megadott jelszó a régivel!";
        // An empty message means that no box may come up: an answer that is empty or only blanks
        // ends quietly and keeps the old password.
        QTest::newRow("no answer") << "" << "" << titok << "";
        QTest::newRow("blanks only") << "   " << "" << titok << "";
    }
    void a_new_password_is_the_portal_digest()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, answer);
        QFETCH(QString, stored_before);
        QFETCH(QString, stored_after);
        QFETCH(QString, message);
        portal p;
        if (!stored_before.isEmpty())
            p.db.conn().execute(QStringLiteral("UPDATE online_user SET password = ? WHERE login_name = 'kanna'"),
                                {Value(stored_before)});
        shell::online_felhasznalok_rules r(*p.ca);
        QVERIFY(r.open());
        // Only a real change returns true; the same password and an empty answer both give false.
        QCOMPARE(r.new_password(recno_of(r, QStringLiteral("kanna")), answer), message == u"A jelszó módosítva.");
        QCOMPARE(p.of(QStringLiteral("kanna"), QStringLiteral("password")).to_text(), stored_after);
        if (message.isEmpty()) {
            QVERIFY(p.boxes.boxes.empty());
        } else {
            QCOMPARE(p.box_texts(), QStringList{message});
            const bool ok = message == u"A jelszó módosítva.";
            QCOMPARE(p.boxes.boxes[0].i, ok ? icon::information : icon::warning);
            QCOMPARE(p.boxes.boxes[0].title, ok ? QString() : QStringLiteral("HIBA"));
        }
        r.close();
    }

    void activation_makes_the_customer_active_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("an active customer") << "kanna";
        QTest::newRow("an inactive customer") << "bela";
        QTest::newRow("active left empty") << "geza";
    }
    void activation_makes_the_customer_active()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, login);
        portal p;
        shell::online_felhasznalok_rules r(*p.ca);
        QVERIFY(r.open());
        QVERIFY(r.activate(recno_of(r, login)));
        QCOMPARE(p.box_texts(), QStringList{"Az aktiválás sikeresen megtörtént."});
        QCOMPARE(p.boxes.boxes[0].i, icon::information);
        QCOMPARE(p.boxes.boxes[0].title, QString());
        QCOMPARE(p.of(login, QStringLiteral("tmp_password")).to_text(), QString());
        const int customer = static_cast<int>(p.of(login, QStringLiteral("customer_id")).to_int());
        // The fallback of -1 keeps an active left empty from being read as a valid number.
        QCOMPARE(p.active_of(customer).to_int(-1), qint64(1));
        // Only the chosen account loses its temporary password. In the kanna row this matters
        // most, as odon belongs to the same customer.
        QCOMPARE(p.of(QStringLiteral("odon"), QStringLiteral("tmp_password")).to_text(), QStringLiteral("ideig"));
        r.close();
    }

    // A customer row the server refuses to change: the account keeps its
    // temporary password too.
    void a_refused_activation_changes_neither()
    {
        PAKRO_NEED_DATABASE();
        portal p;
        shell::online_felhasznalok_rules r(*p.ca);
        QVERIFY(r.open());
        // Set after the rules are open, so that only the activation meets the refusal. bela is
        // used because BETA is inactive and its row has to change.
        p.refuse_updates(QStringLiteral("customer"));
        QVERIFY(!r.activate(recno_of(r, QStringLiteral("bela"))));
        QCOMPARE(p.boxes.boxes.size(), size_t(1));
        QCOMPARE(p.boxes.boxes[0].title, QStringLiteral("execute_sql_command HIBA"));
        QCOMPARE(p.of(QStringLiteral("bela"), QStringLiteral("tmp_password")).to_text(), QStringLiteral("ideig"));
        r.close();
        // Checked again after closing, since a cleared password left pending in the cursor could
        // still be written at that point.
        QCOMPARE(p.of(QStringLiteral("bela"), QStringLiteral("tmp_password")).to_text(), QStringLiteral("ideig"));
    }

    // The form's main path: the text filter on Enter, an e-mail edited in
    // place, a new password through the masked box (which writes the edit as
    // well), the customer chooser, and a restriction written at closing.
    void the_form_main_path()
    {
        PAKRO_NEED_DATABASE();
        portal p;
        shell::online_felhasznalok form(*p.ca);
        QVERIFY(form.opened());
        form.show();
        form.activateWindow();
        // The focus check further down holds only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Online felhasználók kezelése"));
        QCOMPARE(form.txtKereses->maxLength(), 50);
        QCOMPARE(form.txtKereses->property(ui::column_property).toString(), QStringLiteral("online_user.contact_name"));
        QCOMPARE(form.txtUgyfelkod->maxLength(), 10);
        QCOMPARE(form.txtKereses->toolTip(), QStringLiteral("Enterrel indul a keresés"));
        ui::list_grid *g = form.grdFelhasznalok;
        QStringList headers;
        for (int i = 0; i < g->model()->columnCount(); ++i)
            headers << g->model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Név", "Felhasználónév", "E-Mail", "Regisztráció dátuma", "Utolsó belépés", "Korlátozott"}));
        QVERIFY(g->features().sorting && g->features().filters && g->features().search && g->features().export_xlsx);
        QVERIFY(!g->features().column_chooser && !g->features().templates);
        QCOMPARE(g->model()->rowCount(), 4);

        test::type(form.txtKereses, QStringLiteral("anna"));
        QTest::keyClick(form.txtKereses, Qt::Key_Return);
        QCOMPARE(grid_logins(g), QStringList{"kanna"});
        // Enter in the search box applies the filter and moves the focus to the list.
        QCOMPARE(QApplication::focusWidget(), g->view());
        const int email = g->model()->column_of(QStringLiteral("email"));
        // Changes the address only in the grid's data for now; the test finds it in the table
        // after the password change.
        QVERIFY(g->model()->setData(g->model()->index(0, email), QStringLiteral("anna@uj.hu")));

        bool masked = false;
        // Both dialogs are modal and block the click that opens them, so the driver has to be in
        // place first. It tells them apart by type and answers each: the password box with blanks
        // around the text, the customer chooser by a search for "gamma".
        test::modal_driver driver([&](QWidget *w) {
            if (auto *f = qobject_cast<ui::InputForm *>(w)) {
                masked = f->box()->echoMode() == QLineEdit::Password && f->question()->text() == u"Jelszó: ";
                test::type(f->box(), QStringLiteral(" titok2 "));
                f->button()->click();
            } else if (auto *f = qobject_cast<customers::ugyfel_v_form *>(w)) {
                test::type(f->txtNev, QStringLiteral("gamma"));
                QTest::keyClick(f->txtNev, Qt::Key_Return);
                f->cmdRendben->click();
            }
        });
        // The password button works on the selected account; after the filter, row 0 is kanna.
        g->select_recno(g->model()->recno(0));
        form.cmdUjJelszo->click();
        QVERIFY(masked);
        QCOMPARE(p.box_texts(), QStringList{"A jelszó módosítva."});
        QCOMPARE(p.of(QStringLiteral("kanna"), QStringLiteral("password")).to_text(),
                 services::portal_password_form(QStringLiteral("titok2")));
        QCOMPARE(p.of(QStringLiteral("kanna"), QStringLiteral("email")).to_text(), QStringLiteral("anna@uj.hu"));

        form.cmdUgyfelValasztas->click();
        // The chosen customer's code lands in the field and the filter follows at once, replacing
        // the text "anna", so only geza is left.
        QCOMPARE(form.txtUgyfelkod->text(), QString::number(p.unset));
        QCOMPARE(grid_logins(g), QStringList{"geza"});
        const int restricted = g->model()->column_of(QStringLiteral("query_only"));
        // The restriction is a check box in the grid, so it is set through the check state role
        // and not as text.
        QVERIFY(g->model()->setData(g->model()->index(0, restricted), Qt::Checked, Qt::CheckStateRole));

        // Escape closes the form as rejected, yet the pending restriction is still written and the
        // account cursor is closed.
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!p.ca->online_user_opened());
        QCOMPARE(p.of(QStringLiteral("geza"), QStringLiteral("query_only")).to_int(), qint64(1));
    }
};

QTEST_MAIN(test_online_felhasznalok)
#include "test_online_felhasznalok.moc"
