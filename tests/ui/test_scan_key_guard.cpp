#include "ui/scan_key_guard.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

// Real boxes, as the program shows them.
class real_boxes : public platform::messages {
public:
    answer box(icon, const QString &title, const QString &text, buttons) override
    {
        QMessageBox m(QMessageBox::Warning, title, text, QMessageBox::Ok, QApplication::activeWindow());
        ++shown;
        m.exec();
        return answer::ok;
    }
    void passing(const QString &) override {}
    void timed(icon i, const QString &title, const QString &text, int) override { box(i, title, text, buttons::ok); }
    int shown = 0;
};

// A scanning window: every Enter in its box is a scan, and the first one
// opens a box.
struct scanning_window {
    QWidget window;
    QLineEdit *box = new QLineEdit(&window);
    QStringList scans;
    std::function<void()> after_box;   // more of the step that opened the box
    scanning_window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        QObject::connect(box, &QLineEdit::returnPressed, box, [this] {
            scans << box->text();
            box->clear();
            if (scans.size() == 1)
            {
                platform::current_messages().warning(QStringLiteral("HIBA"), QStringLiteral("Visszaírt küldemény nem módosítható!!!"));
                if (after_box)
                    after_box();
            }
        });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
    }
};

void type(QWidget *w, const QString &keys)
{
    for (const QChar ch : keys) {
        if (ch == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, ch.toLatin1());
    }
}

} // namespace

class test_scan_key_guard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The scanner's next code and its Enter reach the open box: the box stays
    // open and the code is scanned once the user has closed it.
    void a_burst_behind_a_real_box_data()
    {
        QTest::addColumn<int>("closing_key");
        QTest::newRow("Enter, seen") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void a_burst_behind_a_real_box()
    {
        QFETCH(int, closing_key);
        real_boxes boxes;
        platform::install_messages(&boxes);
        scanning_window w;
        qint64 ms = 0;
        auto *guard = new ui::scan_key_guard(&w.window);
        guard->clock = [&ms] { return ms; };
        bool stayed_open = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            poll.stop();
            QWidget *button = box->focusWidget() ? box->focusWidget() : box;
            type(button, QStringLiteral("K8\r"));   // the burst, in the box's first moment
            ms += 30;
            type(button, QStringLiteral("\r"));     // an Enter on its heels: still the burst's
            stayed_open = box->isVisible();
            ms += 1000;
            if (box->isVisible())
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, static_cast<Qt::Key>(closing_key));
            if (box->isVisible()) {
                stayed_open = false;
                box->close();
            }
        });
        poll.start();
        type(w.box, QStringLiteral("W1\r"));
        QVERIFY(stayed_open);
        QCOMPARE(boxes.shown, 1);
        QTRY_COMPARE(w.scans, (QStringList{QStringLiteral("W1"), QStringLiteral("K8"), QString()}));
        QVERIFY(!guard->holding());
        delete guard;
        QCOMPARE(&platform::current_messages(), static_cast<platform::messages *>(&boxes));
        platform::install_messages(nullptr);
    }

    // The step goes on in a window of its own after the box (an input box):
    // the held scan waits until that has closed too.
    void held_keys_wait_for_the_steps_other_windows()
    {
        real_boxes boxes;
        platform::install_messages(&boxes);
        scanning_window w;
        auto *guard = new ui::scan_key_guard(&w.window);
        QStringList seen_in_dialog;
        w.after_box = [&] {
            QDialog d(&w.window);
            QTimer::singleShot(150, &d, [&] {
                seen_in_dialog = w.scans;
                d.accept();
            });
            d.exec();
        };
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!qobject_cast<QMessageBox *>(box))
                return;
            poll.stop();
            type(box->focusWidget() ? box->focusWidget() : box, QStringLiteral("K8\r"));
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        });
        poll.start();
        type(w.box, QStringLiteral("W1\r"));
        QCOMPARE(seen_in_dialog, QStringList{QStringLiteral("W1")});
        QTRY_COMPARE(w.scans, (QStringList{QStringLiteral("W1"), QStringLiteral("K8")}));
        delete guard;
        platform::install_messages(nullptr);
    }
};

QTEST_MAIN(test_scan_key_guard)
#include "test_scan_key_guard.moc"
