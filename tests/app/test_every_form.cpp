#include "app/screens.h"
#include "services/globals.h"
#include "services/test_shipment_fixture.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"
#include "ui/command_registry.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

// Every registered screen, opened as the menu opens it by a user of the top
// level, and closed again: each box that names its column takes no more than
// the column.
class test_every_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_bound_box_fits_its_column()
    {
        PAKRO_NEED_DATABASE();
        shipment_test::facade f;
        test::scripted_messages msgs;
        auto &g = services::globals();
        g.home = f.home.path();
        g.alk_jog = 5;
        g.alk_kod = f.insert("[user]", {{"login_id", core::Value("mind")}, {"name", core::Value("Minden Jog")},
                                        {"access_level", core::Value(5)}, {"password_hash", core::Value("$argon2id$x")}},
                             "user_id");
        ui::command_registry &r = ui::commands();
        r.set_context({f.ca.get(), nullptr});
        app::register_screens();

        QStringList too_wide, bound, opened, unlimited;
        QString current;
        QTimer poll;
        poll.setInterval(30);
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !w->isWindow())
                    continue;
                const test::bound_boxes b = test::bound_boxes_of(w);
                for (const QString &t : b.too_wide)
                    too_wide << current + u':' + t;
                for (const QString &t : b.bound)
                    bound << current + u':' + t;
                for (const QString &t : b.unlimited)
                    unlimited << current + u':' + t;
                opened << current;
                // done() rather than reject(): a form that asks before it closes
                // gets no answer here.
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->done(QDialog::Rejected);
                else
                    w->close();
            }
        });
        poll.start();
        for (const QString &name : r.names(ui::command_kind::form)) {
            current = name;
            QString reason;
            r.run(QStringLiteral("do form forms\\") + name, &reason);
            QCoreApplication::processEvents();
        }
        poll.stop();
        too_wide.removeDuplicates();
        bound.removeDuplicates();
        opened.removeDuplicates();
        QVERIFY2(opened.size() > 30, qPrintable(opened.join(u' ')));
        QVERIFY2(too_wide.isEmpty(), qPrintable(too_wide.join(u'\n')));
        unlimited.removeDuplicates();
        for (const QString &u : unlimited)
            qInfo("unlimited: %s", qPrintable(u));
        QVERIFY2(unlimited.isEmpty(), qPrintable(unlimited.join(u'\n')));
        // The screens that bind their boxes by the shared rule are among those looked at.
        for (const char *b : {"reklamacio:txtUjKapcsolattarto=claim.contact_name", "csomag_felvetel:txtKapcsolattarto=pickup.contact"})
            QVERIFY2(bound.contains(QString::fromLatin1(b)), b);
    }
};

QTEST_MAIN(test_every_form)
#include "test_every_form.moc"
