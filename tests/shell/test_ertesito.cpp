/*
 * Exercises the notifier that sends waiting e-mails from notification_log. A pass of
 * ertesito_rules claims a waiting row by setting processed to 2, hands the message to a mailer
 * function, and then closes the row with 1 or, after an outage, gives it back with 0. The tests
 * start passes by calling timer_fired themselves and use either the real mailer against a local
 * SMTP process or a function that makes up the result. The signals of the rules feed the log, the
 * queue text and the trace, which the window displays. The mail account and the clock are global
 * and are reset after each test.
 */
#include "notice_queue_fixture.h"
#include "platform/installation_key.h"
#include "platform/peer_process.h"
#include "shell/email_varakozas.h"
#include "shell/ertesito.h"
#include "shell/ertesito_rules.h"
#include "services/utils.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>

using core::Value;
using shell::ertesito_rules;

namespace {

const QString login = QStringLiteral("ertesito@pakro.hu");
const QString password = QString::fromUtf8("Tit0k-jelszó!");

// The business line's account as the settings loader leaves it: the password sealed.
void set_account(const QString &home, int port, bool with_login)
{
    services::mail_account &m = services::globals().omail;
    // Everything is reset first, so a login left by an earlier call cannot slip into an account
    // that should have none.
    m = {};
    m.smtp_host = QStringLiteral("127.0.0.1");
    m.smtp_port = port;
    m.from = QStringLiteral("ertesito@pakro.hu");
    m.from_name = QString::fromUtf8("Pakró Futárszolgálat Kft.");
    m.smtp_helo = QStringLiteral("raktar.pakro.hu");
    m.allow_plain_login = true;  // the loopback sinks have no TLS
    if (with_login) {
        m.auth_login = login;
        // The seal uses the installation key kept under home, so home must be the folder on which
        // the tested facade runs; a key from another folder would not open the password.
        m.auth_password = platform::installation_key::open_or_create(home).seal(password);
    }
}

// Lists the password as it could appear in an SMTP trace: plain, in Base64 as AUTH LOGIN sends it,
// and inside the AUTH PLAIN string without and with the leading user name. The joined strings need
// their own entries, because Base64 works on groups of three bytes and the password's letters come
// out differently when other bytes stand before it.
QStringList credential_forms()
{
    const QByteArray u = login.toUtf8();
    const QByteArray p = password.toUtf8();
    return {password, QString::fromLatin1(p.toBase64()), QString::fromLatin1(QByteArray('\0' + u + '\0' + p).toBase64()),
            QString::fromLatin1(QByteArray(u + '\0' + u + '\0' + p).toBase64())};
}

// The real mailer, counted; `during` runs while the message is on its way.
struct counting_mailer {
    int calls = 0;
    std::function<void()> during;
    ertesito_rules::mailer fn()
    {
        // The function refers to this object, so the counting_mailer must live longer than the
        // rules that call it.
        return [this](const platform::mail_settings &s, const platform::mail_message &m) {
            ++calls;
            // This moment lies after the claim and before the delivery, which is where a test can
            // look at the timer or let a second notifier in.
            if (during)
                during();
            return platform::send_mail(s, m);
        };
    }
};

// What one notifier showed.
struct shown {
    QStringList log;
    QString queue;
    QStringList traces;
    // The connections have no context object and are not cut when this object goes. No pass may
    // run after that, as its signals would write into destroyed members.
    explicit shown(ertesito_rules &r)
    {
        // Drops the first two blank-separated parts of a log line and keeps the rest, so that the
        // message can be compared exactly.
        QObject::connect(&r, &ertesito_rules::logged, [this](const QString &l) { log << l.section(u' ', 2, -1); });
        QObject::connect(&r, &ertesito_rules::queue_changed, [this](const QString &q) { queue = q; });
        QObject::connect(&r, &ertesito_rules::trace_changed, [this](const QString &t) { traces << t; });
    }
};

struct smtp_sink {
    // Declared before the process, so that it is removed after the process has been destroyed.
    QTemporaryDir folder;
    std::unique_ptr<test::peer_process> peer;
    explicit smtp_sink(QStringList args = {})
    {
        peer = std::make_unique<test::peer_process>(QStringLiteral("smtp_server.py"),
                                                    QStringList{QStringLiteral("--folder"), folder.path()} + args);
    }
    int port() const { return peer->port(); }
    // The sink leaves one message*.json file for a delivered message, so the number of files is
    // the number of deliveries.
    int received() const { return static_cast<int>(QDir(folder.path()).entryList({QStringLiteral("message*.json")}).size()); }
};

// A second workstation on the same database: its own connection, cursors and facade.
struct workstation {
    std::unique_ptr<db::Connection> conn;
    // The facade holds on to the connection, the session and the settings record, and the record
    // is built from the session and the home folder. The order of the members therefore has to
    // stay as it is.
    core::DataSession session;
    QTemporaryDir home;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    explicit workstation(test::test_database &db) : conn(db.connect())
    {
        ca = std::make_unique<services::catables>(*conn, session, ini);
    }
};

// One e-mail waiting, for a sink without a login.
struct one_waiting_email : test::notice_queue {
    smtp_sink sink;
    int mail = 0;
    one_waiting_email()
    {
        // The database of the base class and the sink exist by now, so the port is known before
        // the row is queued.
        set_account(home.path(), sink.port(), false);
        mail = email(QStringLiteral("kovacs@example.hu"), QString::fromUtf8("Csomagja megérkezett"));
    }
};

// Makes the database refuse the one update that closes a row. The trigger looks for processed = 1,
// so the claim with 2 still succeeds and the message is sent before the failure. SQLite takes the
// condition in the trigger itself, while PostgreSQL needs a function for it.
void refuse_marking_done(db::Connection &c)
{
    if (c.kind() == db::backend::sqlite)
        c.execute_script(QString::fromUtf8("CREATE TRIGGER refuse_done BEFORE UPDATE OF processed ON notification_log "
                                           "WHEN NEW.processed = 1 BEGIN SELECT RAISE(ABORT, 'a sor nem írható'); END"));
    else
        c.execute_script(QString::fromUtf8("CREATE FUNCTION refuse_done() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                           "IF NEW.processed = 1 THEN RAISE EXCEPTION 'a sor nem írható'; END IF; "
                                           "RETURN NEW; END $$;\n"
                                           "CREATE TRIGGER refuse_done BEFORE UPDATE ON notification_log FOR EACH ROW "
                                           "EXECUTE FUNCTION refuse_done()"));
}

} // namespace

class test_ertesito : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, also after a failed one, so neither an account
    // nor a stopped clock reaches the next test.
    void cleanup()
    {
        services::globals().omail = {};
        services::globals().clock = [] { return core::now(); };
    }

    // Only SMS rows wait: they are counted, nothing is sent and nothing changes.
    void only_sms_rows_waiting_send_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        smtp_sink sink;
        QVERIFY(sink.port() > 0);
        set_account(q.home.path(), sink.port(), false);
        const int a = q.sms(QStringLiteral("Csomagja ma érkezik."));
        const int b = q.sms(QStringLiteral("Csomagja holnap érkezik."));
        counting_mailer mailer;
        ertesito_rules rules(*q.ca, mailer.fn());
        shown s(rules);
        // The second pass must find what the first one found: an empty result is logged once in
        // each, and the count stays 2. The timer is active although start was not called, because
        // a pass turns it on again at its end.
        for (int pass = 0; pass < 2; ++pass) {
            rules.timer_fired();
            QVERIFY(rules.timer_active());
        }
        QCOMPARE(s.queue, QString::fromUtf8("2 várakozó üzenet áll sorban."));
        QCOMPARE(s.log, QStringList(2, QString::fromUtf8("A lekérdezés eredménye üres lett!")));
        QCOMPARE(mailer.calls, 0);
        QCOMPARE(sink.received(), 0);
        for (int id : {a, b}) {
            QCOMPARE(q.column(id, "processed").to_int(), 0);
            QVERIFY(q.column(id, "smtp_log").is_null());
        }
        QVERIFY(q.boxes.boxes.empty());
    }

    // The sink asks for a login: the message arrives once, the row is closed
    // with the trace on one line and the password in no form; the SMS beside it waits.
    void a_waiting_email_goes_out_once_with_the_login_masked()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        smtp_sink sink({QStringLiteral("--user"), login, QStringLiteral("--password"), password});
        QVERIFY(sink.port() > 0);
        set_account(q.home.path(), sink.port(), true);
        const int sms = q.sms(QStringLiteral("Csomagja ma érkezik."));
        // The blanks around the address and the subject are there to be trimmed; the log line
        // below shows both without them.
        const int mail = q.email(QStringLiteral("  kovacs.odon@example.hu "), QString::fromUtf8(" Csomagja megérkezett: 1234567890 "));
        counting_mailer mailer;
        ertesito_rules rules(*q.ca, mailer.fn());
        shown s(rules);
        bool timer_off_while_sending = false;
        // The timer is off during a sending, so a slow server cannot cause a second pass to start
        // inside the first.
        mailer.during = [&] { timer_off_while_sending = !rules.timer_active(); };
        // Turns the timer on before the pass. Without this, finding it off during the sending
        // would prove nothing.
        rules.start();

        rules.timer_fired();
        QVERIFY(timer_off_while_sending);
        QVERIFY(rules.timer_active());
        QCOMPARE(sink.received(), 1);
        QCOMPARE(s.log, QStringList({QString::fromUtf8("E-mail küldés: kovacs.odon@example.hu (Csomagja megérkezett: 1234567890)"),
                                     QString::fromUtf8("Az e-mail elküldve.")}));
        QCOMPARE(q.column(mail, "processed").to_int(), 1);
        QVERIFY(q.column(mail, "email_error").is_null());
        const QString stored = q.column(mail, "smtp_log").to_text();
        // Proves that a login took place and is in the trace; otherwise the search for the
        // password's forms would succeed on a trace that could not contain them.
        QVERIFY(stored.contains(QStringLiteral("AUTH")));
        QVERIFY(!stored.contains(u'\n') && !stored.contains(u'\r'));
        for (const QString &form : credential_forms()) {
            QVERIFY2(!stored.contains(form), qPrintable(form));
            QVERIFY2(!s.traces.last().contains(form), qPrintable(form));
        }
        // The trace box keeps its line breaks, while the stored text has none, but the password is
        // masked in both.
        QVERIFY(s.traces.last().contains(u'\n'));
        QCOMPARE(q.column(sms, "processed").to_int(), 0);
        QCOMPARE(s.queue, QString::fromUtf8("1 várakozó üzenet áll sorban."));

        // The row has been closed with 1, so another pass finds no e-mail and the mailer is not
        // called again.
        rules.timer_fired();
        QCOMPARE(mailer.calls, 1);
        QCOMPARE(sink.received(), 1);
        QVERIFY(q.boxes.boxes.empty());
    }

    // The sink refuses the recipient: the row is closed with the mailer's text
    // and the trace, and the next pass leaves it alone.
    void a_refused_send_is_stored_and_not_tried_again()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        smtp_sink sink({QStringLiteral("--refuse"), QStringLiteral("nincs@example.hu")});
        QVERIFY(sink.port() > 0);
        set_account(q.home.path(), sink.port(), false);
        const int mail = q.email(QStringLiteral("nincs@example.hu"), QStringLiteral("Csomagja megérkezett"));
        QString error;
        QString trace;
        // Calls the real mailer and keeps its raw error and trace, from which the expected stored
        // texts are computed.
        ertesito_rules rules(*q.ca, [&](const platform::mail_settings &st, const platform::mail_message &m) {
            const platform::mail_result r = platform::send_mail(st, m);
            error = r.error;
            trace = r.trace;
            return r;
        });
        shown s(rules);
        rules.timer_fired();
        QVERIFY(error.contains(QStringLiteral("550")));
        // The row and the log line hold the error after SafeString, so the expected text has to go
        // through the same cleaning.
        const QString cleaned_error = services::cutils::SafeString(Value(error)).to_text();
        QCOMPARE(s.log.last(), QString::fromUtf8("E-mail hiba: ") + cleaned_error);
        QCOMPARE(q.column(mail, "processed").to_int(), 1);
        QCOMPARE(q.column(mail, "email_error").to_text(), cleaned_error);
        QCOMPARE(q.column(mail, "smtp_log").to_text(), services::cutils::SafeString(Value(trace)).to_text());
        QCOMPARE(sink.received(), 0);

        // A second call of the mailer would fill this again, so finding it empty after the next
        // pass proves that the row was left alone.
        error.clear();
        rules.timer_fired();
        QVERIFY(error.isEmpty());
        QCOMPARE(s.queue, QString::fromUtf8("0 várakozó üzenet áll sorban."));
    }

    // A server out of reach refuses nothing: the row waits for the next pass
    // until it has waited the retry hours, then it is closed with the error.
    void an_outage_keeps_the_row_for_the_next_pass_data()
    {
        // The ages lie on both sides of the six retry hours that the test sets: 0 and 5 are kept,
        // 7 is closed.
        QTest::addColumn<int>("queued_hours_ago");
        QTest::addColumn<bool>("kept");
        QTest::newRow("just queued") << 0 << true;
        QTest::newRow("within the retry hours") << 5 << true;
        QTest::newRow("beyond the retry hours") << 7 << false;
    }
    void an_outage_keeps_the_row_for_the_next_pass()
    {
        QFETCH(int, queued_hours_ago);
        QFETCH(bool, kept);
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        QTcpServer closed;
        // Port 0 lets the system choose a free port. The listener is closed again at once, so a
        // connection to that port finds nobody there.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const int port = closed.serverPort();
        closed.close();
        set_account(q.home.path(), port, false);
        const int mail = q.email(QStringLiteral("kovacs@example.hu"), QString::fromUtf8("Csomagja megérkezett"));
        // The age of a row is counted from insert_date, so the date is moved back. Seven hours are
        // 25200 seconds, more than the 21600 of the limit.
        q.db.conn().execute(QStringLiteral("UPDATE notification_log SET insert_date = ? WHERE id = ?"),
                            {Value(services::globals().now().addSecs(-3600LL * queued_hours_ago)), Value(mail)});
        counting_mailer mailer;
        ertesito_rules rules(*q.ca, mailer.fn());
        rules.set_retry_hours(6);
        shown s(rules);
        rules.timer_fired();
        QCOMPARE(mailer.calls, 1);
        QCOMPARE(q.column(mail, "processed").to_int(), kept ? 0 : 1);
        // A kept row must lose its claim date along with its claim, or the next pass could not
        // treat it as waiting.
        QVERIFY(q.column(mail, "claimed_date").is_null() || !kept);
        const QString error = q.column(mail, "email_error").to_text();
        // The error is stored in both cases, so a row that still waits also shows why it has not
        // gone out.
        QVERIFY2(error.startsWith(QString::fromUtf8("Az e-mail küldése nem sikerült: a kiszolgáló nem érhető el.")), qPrintable(error));
        QVERIFY(s.log.last().startsWith(QString::fromUtf8("E-mail hiba: ")));

        // The server is back: a kept row goes out at the next pass.
        smtp_sink sink;
        QVERIFY(sink.port() > 0);
        set_account(q.home.path(), sink.port(), false);
        rules.timer_fired();
        QCOMPARE(sink.received(), kept ? 1 : 0);
        // Both rows end with 1, for different reasons: the kept one has now been sent, and the
        // other was closed by the earlier pass and is not sent even though the server is back.
        QCOMPARE(q.column(mail, "processed").to_int(), 1);
        // A successful sending clears the error left by the outage, while a row that was given up
        // keeps it.
        QCOMPARE(q.column(mail, "email_error").is_null(), kept);
        QVERIFY(q.boxes.boxes.empty());
    }

    void the_stored_texts_are_cleaned_while_the_trace_box_shows_them_as_given_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("sent") << true;
        QTest::newRow("failed") << false;
    }
    void the_stored_texts_are_cleaned_while_the_trace_box_shows_them_as_given()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, ok);
        test::notice_queue q;
        // Port 25 is not contacted, because the mailer below makes up its result.
        set_account(q.home.path(), 25, false);
        const int mail = q.email(QStringLiteral("kovacs@example.hu"), QStringLiteral("Értesítés"));
        // The trace mixes both kinds of line end and has two apostrophes, so one text covers all
        // that the cleaning changes.
        const QString trace = QStringLiteral("< 220 it's ready\r\n> EHLO raktar\n< 250 O'K");
        ertesito_rules rules(*q.ca, [&](const platform::mail_settings &, const platform::mail_message &) {
            platform::mail_result r;
            r.ok = ok;
            r.trace = trace;
            if (!ok)
                r.error = QStringLiteral("Server's reply:\n554 refused");
            return r;
        });
        shown s(rules);
        rules.timer_fired();
        // An apostrophe becomes a backtick, and the line ends vanish without a blank in their
        // place: ready, line end, > EHLO turns into ready> EHLO.
        QCOMPARE(q.column(mail, "smtp_log").to_text(), QStringLiteral("< 220 it`s ready> EHLO raktar< 250 O`K"));
        // The box is emptied when the sending begins, hence the empty text first, and then gets
        // the trace with its line ends and apostrophes.
        QCOMPARE(s.traces, QStringList({QString(), trace}));
        if (ok) {
            QVERIFY(q.column(mail, "email_error").is_null());
        } else {
            QCOMPARE(q.column(mail, "email_error").to_text(), QStringLiteral("Server`s reply:554 refused"));
            QCOMPARE(s.log.last(), QStringLiteral("E-mail hiba: Server`s reply:554 refused"));
        }
    }

    // Two workstations: the second one passes while the first is sending the
    // one waiting e-mail; the sink gets it once.
    void two_notifiers_send_one_row_once()
    {
        PAKRO_NEED_DATABASE();
        one_waiting_email q;
        QVERIFY(q.sink.port() > 0);
        const int mail = q.mail;
        workstation other(q.db);
        counting_mailer first_mailer;
        counting_mailer second_mailer;
        ertesito_rules first(*q.ca, first_mailer.fn());
        ertesito_rules second(*other.ca, second_mailer.fn());
        shown second_shown(second);
        // The second notifier runs its pass inside the first one's mailer call, when the row is
        // claimed but not yet delivered. If the claim were written only after the sending, both
        // would send the message.
        first_mailer.during = [&] { second.timer_fired(); };
        first.timer_fired();
        // Tries again after the row has been closed, so the second notifier is refused in both
        // states.
        second.timer_fired();
        QCOMPARE(first_mailer.calls, 1);
        QCOMPARE(second_mailer.calls, 0);
        QCOMPARE(q.sink.received(), 1);
        QCOMPARE(q.column(mail, "processed").to_int(), 1);
        QCOMPARE(second_shown.queue, QString::fromUtf8("0 várakozó üzenet áll sorban."));
        QVERIFY(q.boxes.boxes.empty());
    }

    // The message went out but the row cannot be marked: the facade's box, the
    // row stays claimed and is never sent again; after ten minutes the log names it once.
    void a_failed_write_back_leaves_the_row_claimed()
    {
        PAKRO_NEED_DATABASE();
        one_waiting_email q;
        QVERIFY(q.sink.port() > 0);
        const int mail = q.mail;
        // Put in place after the row has been queued and before the pass that has to fail.
        refuse_marking_done(q.db.conn());
        counting_mailer mailer;
        ertesito_rules rules(*q.ca, mailer.fn());
        shown s(rules);
        rules.timer_fired();
        QCOMPARE(q.sink.received(), 1);
        QCOMPARE(q.boxes.boxes.size(), size_t(1));
        QCOMPARE(q.boxes.boxes.front().title, QStringLiteral("execute_sql_command HIBA"));
        // The row stays at 2. Going back to 0 would send the message a second time, and 1 is what
        // the database has refused.
        QCOMPARE(q.column(mail, "processed").to_int(), 2);

        rules.timer_fired();
        QCOMPARE(mailer.calls, 1);
        QVERIFY(!s.log.join(u'\n').contains(QString::fromUtf8("Félbemaradt")));

        const QDateTime later = core::now().addSecs(11 * 60);
        // The time is captured by value because the function stays in the globals until cleanup,
        // after this variable is gone. Eleven minutes are just past the ten after which a claim
        // counts as interrupted.
        services::globals().clock = [later] { return later; };
        rules.timer_fired();
        // A repeat at the same time, to show that the row is named once and not in each pass.
        rules.timer_fired();
        const QStringList stale = s.log.filter(QString::fromUtf8("Félbemaradt küldés"));
        QCOMPARE(stale.size(), 1);
        QVERIFY(stale.front().contains(QStringLiteral("%1.").arg(mail)));
        QVERIFY(stale.front().contains(QStringLiteral("kovacs@example.hu")));
        QCOMPARE(mailer.calls, 1);
        QCOMPARE(q.sink.received(), 1);
        QCOMPARE(q.column(mail, "processed").to_int(), 2);
    }

    // The window: the account read-only with the password masked, the first
    // pass an interval after opening, the newest log line selected; Esc closes
    // it and gives the toolbar back.
    void the_notifier_window_follows_its_passes()
    {
        PAKRO_NEED_DATABASE();
        test::notice_queue q;
        QMainWindow main;
        ui::create_toolbar(main);
        set_account(q.home.path(), 2525, true);
        q.email(QStringLiteral("kovacs@example.hu"), QStringLiteral("Csomagja megérkezett"));
        // The line ends are a bare \n, because toPlainText gives them back in that form and the
        // box is compared with this text.
        const QString trace = QStringLiteral("< 220 kész\n> EHLO raktar\n< 250 OK");
        // The form deletes itself after closing. The QPointer turns null at that moment, which is
        // how the end of the test can see it.
        QPointer<shell::ertesito> form = new shell::ertesito(
            *q.ca,
            [&](const platform::mail_settings &, const platform::mail_message &) {
                platform::mail_result r;
                r.ok = true;
                r.trace = trace;
                return r;
            },
            200);
        form->show();
        QVERIFY(!ui::tbar()->buttons_enabled());
        QCOMPARE(form->windowTitle(), QString::fromUtf8("E-mail értesítések"));
        QVERIFY(!form->isModal());
        QCOMPARE(form->txtFelado->text(), QStringLiteral("ertesito@pakro.hu"));
        QCOMPARE(form->txtKiszolgalo->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form->txtFelhasznalo->text(), login);
        // The mask has a fixed length, so it does not tell how long the password is.
        QCOMPARE(form->txtJelszo->text(), QString(shell::ertesito::password_mask_length, u'x'));
        QVERIFY(form->txtJelszo->isReadOnly());
        QVERIFY(form->chkHitelesites->isChecked());
        QCOMPARE(form->spnPort->value(), 2525);
        // Nothing may have happened yet: the first pass comes with the first tick, 200 ms after
        // the opening, and not with show.
        QCOMPARE(form->lblSor->text(), QStringLiteral("..."));
        QCOMPARE(form->lstNaplo->count(), 0);

        // Runs the event loop until the real timer has made a pass, which writes two lines, one
        // before and one after the sending.
        QTRY_COMPARE(form->lstNaplo->count(), 2);
        QVERIFY(form->lstNaplo->item(1)->text().endsWith(QString::fromUtf8(" Az e-mail elküldve.")));
        QCOMPARE(form->lstNaplo->currentRow(), 1);
        QCOMPARE(form->lblSor->text(), QString::fromUtf8("0 várakozó üzenet áll sorban."));
        QCOMPARE(form->edtSmtpNaplo->toPlainText(), trace);

        QTest::keyClick(form.data(), Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QVERIFY(ui::tbar()->buttons_enabled());
    }

    void the_wait_window_counts_half_seconds_data()
    {
        // Two ticks make a second, and the odd half is cut off: 119 ticks are 59.5 seconds and
        // show 00:59, and 130 are 65 seconds and show 01:05. The minutes do not turn into hours,
        // so 7200 ticks show 60:00.
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("opening") << 0 << "00:00";
        QTest::newRow("half a second") << 1 << "00:00";
        QTest::newRow("59.5 seconds") << 119 << "00:59";
        QTest::newRow("65 seconds") << 130 << "01:05";
        QTest::newRow("an hour") << 7200 << "60:00";
    }
    void the_wait_window_counts_half_seconds()
    {
        QFETCH(int, ticks);
        QFETCH(QString, shown);
        shell::email_varakozas_ido ido;
        for (int i = 0; i < ticks; ++i)
            ido.tick();
        QCOMPARE(ido.text(), shown);
    }

    void the_wait_window_shows_the_server_and_the_time()
    {
        QMainWindow main;
        ui::create_toolbar(main);
        services::globals().omail.smtp_host = QStringLiteral("smtp.pakro.hu");
        services::globals().omail.smtp_port = 587;
        QPointer<shell::email_varakozas> form = shell::email_varakozas::open();
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Email küldése..."));
        QVERIFY(!form->isModal());
        QVERIFY(!ui::tbar()->buttons_enabled());
        QCOMPARE(form->imgPostalada->toolTip(), QStringLiteral("smtp.pakro.hu:587"));
        QCOMPARE(form->lblIdo->text(), QStringLiteral("00:00"));
        QVERIFY(form->tmrIdo.isActive());
        QCOMPARE(form->tmrIdo.interval(), 500);
        // The ticks are called directly in place of waiting 65 seconds. The real timer cannot add
        // one in between, since the event loop does not run during the loop.
        for (int i = 0; i < 130; ++i)
            form->tick();
        QCOMPARE(form->lblIdo->text(), QStringLiteral("01:05"));
        QTest::keyClick(form.data(), Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QVERIFY(ui::tbar()->buttons_enabled());
        ui::dispose_toolbar();
    }
};

QTEST_MAIN(test_ertesito)
#include "test_ertesito.moc"
