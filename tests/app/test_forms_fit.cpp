#include "app/screens.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/command_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using core::Value;

namespace {

// A 1366×768 laptop: the taskbar and the window's title bar take their share.
constexpr int screen_width = 1366;
constexpr int screen_height = 768;
constexpr int taskbar = 40;
constexpr int title_bar = 30;
const QSize available(screen_width, screen_height - taskbar - title_bar);

// The forms that a fixture cannot open, and why.
const QMap<QString, QString> &not_opened()
{
    static const QMap<QString, QString> m = {
        {QStringLiteral("feltoltes"), QStringLiteral("needs the file to send and an FTP server")},
        {QStringLiteral("feltoltes_hatterben"), QStringLiteral("needs the file to send and an FTP server")},
    };
    return m;
}

// Further buttons that must stay in sight, by form.
const QMap<QString, QStringList> &kept_in_sight()
{
    static const QMap<QString, QStringList> m = {
        {QStringLiteral("szamlazas"), {"cmdStorno", "cmdSzamlaMasolat", "cmdPDF"}},
        {QStringLiteral("szallitolevel_adatai_sql"), {"cmdMentes", "cmdNyomtatas"}},
    };
    return m;
}

// Buttons that close or save a form.
bool closes_or_saves(const QAbstractButton *b)
{
    static const QRegularExpression words(QStringLiteral("^(bezár|kilépés|kilép|mégse|mentés|ment|rendben|ok|vissza|tárol|kész)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString t = b->text();
    t.remove(u'&');
    return words.match(t.trimmed()).hasMatch();
}

// Why the button lies outside what the window shows (empty when it is inside):
// every widget up to the window must hold it whole, so a scroll area's viewport
// that cuts it off counts as off the screen.
QString outside(QWidget *window, QWidget *b)
{
    QRect r(QPoint(0, 0), b->size());
    for (QWidget *w = b; w && w != window; w = w->parentWidget()) {
        r.translate(w->pos());
        QWidget *p = w->parentWidget();
        if (p && !QRect(QPoint(0, 0), p->size()).contains(r))
            return QStringLiteral("cut off by %1 (%2, %3×%4 of least %5×%6)")
                .arg(p->objectName(), QString::fromLatin1(p->metaObject()->className()))
                .arg(p->width())
                .arg(p->height())
                .arg(p->minimumSizeHint().width())
                .arg(p->minimumSizeHint().height());
    }
    return {};
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 \"%2\"").arg(w->objectName(), w->windowTitle());
}

} // namespace

class test_forms_fit : public QObject {
    Q_OBJECT

    std::unique_ptr<test::test_database> db;
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    std::unique_ptr<core::DataSession> session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;

    QStringList problems;
    QSet<QWidget *> seen;

    // Checks every new window: its least size fits the screen, and shown at
    // most as large as the screen its default and closing buttons are inside.
    void check_windows(const QString &form)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || seen.contains(w) || qobject_cast<QMenu *>(w) || w->windowType() == Qt::ToolTip)
                continue;
            seen.insert(w);
            QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
            if (w->layout())
                least = least.expandedTo(w->layout()->totalMinimumSize());
            if (least.width() > available.width() || least.height() > available.height()) {
                problems << QStringLiteral("%1: %2 needs %3×%4").arg(form, describe(w)).arg(least.width()).arg(least.height());
                continue;
            }
            // A maximised window is given the screen's size, any other one at most that.
            const QSize shown = w->isMaximized() ? available : w->size().expandedTo(least).boundedTo(available);
            w->setWindowState(Qt::WindowNoState);
            QApplication::processEvents();
            // Settled: the layouts, then what they resize in turn (splitters, scroll areas).
            for (int round = 0; round < 3; ++round) {
                w->resize(shown);
                if (w->layout())
                    w->layout()->activate();
                QApplication::sendPostedEvents();
                QApplication::processEvents();
            }
            if (w->size() != shown)
                problems << QStringLiteral("%1: %2 shown at %3×%4").arg(form, describe(w)).arg(w->width()).arg(w->height());
            int checked = 0;
            const QStringList kept = kept_in_sight().value(form);
            int found = 0;
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                const bool named = kept.contains(b->objectName());
                found += named ? 1 : 0;
                if (!b->isVisibleTo(w) || b->window() != w || !(named || b->isDefault() || closes_or_saves(b)))
                    continue;
                ++checked;
                if (const QString why = outside(w, b); !why.isEmpty())
                    problems << QStringLiteral("%1: %2, button \"%3\" %4").arg(form, describe(w), b->text(), why);
            }
            if (found < kept.size() && w->objectName() == form)
                problems << QStringLiteral("%1: not every one of %2 is there").arg(form, kept.join(u' '));
            if (checked == 0 && w->objectName() == form)
                qInfo().noquote() << form << describe(w) << "has no default, closing or saving button";
        }
    }

    // Closed as the user would; a form that asks first and stays open is
    // ended without its own closing at last.
    void close_windows(bool force = false)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QMenu *>(w))
                continue;
            auto *d = qobject_cast<QDialog *>(w);
            if (d && force)
                d->QDialog::done(QDialog::Rejected);
            else if (d)
                d->reject();
            else
                w->close();
        }
    }

    // What a form needs to open: the shipment its opener holds, or its argument.
    QString arguments(const QString &form)
    {
        if (form == u"szallitolevel_adatai_sql" || form == u"kivetelek") {
            ca->close_pickup();
            ca->open_pickup(db::filter("where pickup_id = ?", {Value(pickup_id)}));
        }
        if (form == u"kivetelek")
            return QStringLiteral(" with %1").arg(pickup_id);
        // The consignee book of the fixture's customer: its chooser, its one entry.
        if (form == u"cim_v")
            return QStringLiteral(" with 0, %1").arg(customer_id);
        if (form == u"cim_f")
            return QStringLiteral(" with 0, %1, %2").arg(consignee_id).arg(customer_id);
        // A new telephone order.
        if (form == u"arufelvetel_szerkesztes")
            return QStringLiteral(" with 0");
        return {};
    }

    int pickup_id = 0;
    int customer_id = 0;
    int consignee_id = 0;

private Q_SLOTS:
    void initTestCase()
    {
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        db = std::make_unique<test::test_database>();
        server::init_db(db->conn());
        conn = db->connect();
        session = std::make_unique<core::DataSession>();
        ini = std::make_unique<services::settings_record>(*session, home.path());
        ca = std::make_unique<services::catables>(*conn, *session, *ini);
        ca->end_program = [] {};
        db->conn().execute(QStringLiteral("INSERT INTO [user] (login_id, name, access_level) VALUES ('fejleszto', 'Fejlesztő', 99)"));
        services::program_globals &g = services::globals();
        g.alk_kod = static_cast<int>(db->conn().query(QStringLiteral("SELECT user_id FROM [user] WHERE login_id = 'fejleszto'")).scalar().to_int());
        g.alk_jog = 99;
        g.kulcs_rendben = true;
        g.home = home.path();
        const int customer = customer_id = static_cast<int>(
            db->conn()
                .query(QStringLiteral("INSERT INTO customer (name, postal_code, city, street, payment_type, active) VALUES "
                                      "('Alfa Kft.', 1111, 'Budapest', 'Fő utca 1.', 2, 1) RETURNING customer_id"))
                .scalar()
                .to_int());
        pickup_id = static_cast<int>(db->conn()
                                         .query(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, shipment_packs, "
                                                               "shipment_type_id, service_id) VALUES ('FIT1', ?, 1, 2, 3) "
                                                               "RETURNING pickup_id"),
                                                {Value(customer)})
                                         .scalar()
                                         .to_int());
        consignee_id = static_cast<int>(db->conn()
                                            .query(QStringLiteral("INSERT INTO consignee (customer_id, name, postal_code, city, street) "
                                                                  "VALUES (?, 'Béta Bt.', 9021, 'Győr', 'Híd utca 3.') "
                                                                  "RETURNING consignee_id"),
                                                   {Value(customer)})
                                            .scalar()
                                            .to_int());
        app::register_screens();
        ui::commands().set_context({ca.get(), nullptr});
    }

    // Every registered form shown on a 1366×768 screen: it fits, and its
    // default and closing buttons lie on the screen.
    void every_form_fits_a_laptop_screen()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages msgs;
        QStringList silent;
        for (const QString &form : ui::commands().names(ui::command_kind::form)) {
            if (not_opened().contains(form.toLower()))
                continue;
            // Windows of earlier forms are gone; a new one may take an old one's address.
            seen.clear();
            // Modal forms are looked at from inside their own event loop.
            QTimer poll;
            int ticks = 0;
            connect(&poll, &QTimer::timeout, this, [&] {
                check_windows(form);
                ++ticks;
                if (ticks > 3)
                    close_windows(ticks > 20);
            });
            poll.start(30);
            QString reason;
            try {
                if (!ui::commands().run(QStringLiteral("do form forms\\") + form + arguments(form), &reason))
                    problems << QStringLiteral("%1: refused: %2").arg(form, reason);
            } catch (const std::exception &e) {
                problems << QStringLiteral("%1: threw %2").arg(form, QString::fromUtf8(e.what()));
            }
            poll.stop();
            // Non-modal forms are still open.
            check_windows(form);
            close_windows();
            QApplication::processEvents();
            if (seen.isEmpty())
                silent << form;
            if (seen.isEmpty())
                for (const auto &b : msgs.boxes)
                    qInfo().noquote() << form << "said:" << b.text;
            msgs.clear();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("opened nothing: ") + silent.join(u' ')));
    }
};

QTEST_MAIN(test_forms_fit)
#include "test_forms_fit.moc"
