#include "dpd_fixture.h"

#include <QFile>
#include <QMutex>
#include <QTest>
#include <QUrl>
#include <thread>

using namespace dpd_test;
using imports::dpd_feladasok_rules;

namespace {

// Goes in front of a stored answer. It stops at the minute, while upload_date keeps the seconds of
// the same moment, 10:15:42.
const QString stamp = QStringLiteral("2024.05.17 10:15: ");

// A second workstation: its own connection, session and facade on the same database.
struct workstation {
    // Members are built in this order and destroyed in reverse. The settings need the session and
    // the directory, and the facade needs the connection, the session and the settings, so it
    // comes last and goes first.
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    QTemporaryDir home;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;

    explicit workstation(const dpd_db &f) : conn(f.db.connect()) { ca = std::make_unique<services::catables>(*conn, session, ini); }
};

// Boxes and passing texts from two threads at once.
class shared_messages : public platform::messages {
public:
    // Installs itself as the receiver of messages for the whole process, so both workstations
    // report here; the destructor takes it out again.
    shared_messages() { platform::install_messages(this); }
    ~shared_messages() override { platform::install_messages(nullptr); }
    answer box(icon, const QString &title, const QString &text, buttons) override
    {
        // upload() runs on two threads in the test below and either may open a box, so the list is
        // touched only under the lock.
        QMutexLocker lock(&mutex_);
        boxes << title + " | " + text;
        return answer::ok;
    }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
    QStringList taken()
    {
        QMutexLocker lock(&mutex_);
        // The copy is made while the lock is still held, so the caller gets a list that no thread
        // can change.
        return boxes;
    }

private:
    QMutex mutex_;
    QStringList boxes;
};

} // namespace

class test_dpd_upload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void below_level_2_nothing_opens()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.login(1);
        // The check needs no rules object and follows the current login, so raising the level to 2
        // changes the outcome at once.
        QVERIFY(!dpd_feladasok_rules::access_allowed());
        f.login(2);
        QVERIFY(dpd_feladasok_rules::access_allowed());
    }

    void the_opening_lists_the_pending_rows_with_the_line_account()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        f.login(2);
        const int a = f.parcel({"parcel_reference=K1"});
        const int b = f.parcel({"parcel_reference=K2", "pickup_id=502"});
        // Already uploaded, so it must be missing from the list although it was staged between two
        // pending rows.
        f.parcel({"parcel_reference=K3", "pickup_id=503", "upload_date=2024-05-16 09:00:00"});
        const int c = f.parcel({"parcel_reference=K4", "pickup_id=504"});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        QCOMPARE(ids_of(rules.list()), (QList<int>{a, b, c}));
        QCOMPARE(rules.count_text(), QStringLiteral("Összesen 3 rekord."));
        QCOMPARE(rules.username(), QStringLiteral("dpduser"));
        QVERIFY(!rules.editable());
        QVERIFY(!rules.trace_shown());
        QVERIFY(rules.actions_enabled());
        // The settings are read for the user name and closed again; only the parcel table stays
        // open with the list.
        QVERIFY(!f.ca->global_settings_opened());
        f.login(4);
        // Rights are worked out when asked for, not stored at opening: a new login changes them
        // without loading the list again.
        QVERIFY(rules.editable() && rules.trace_shown());
        rules.close();
        QVERIFY(!f.ca->dpd_parcel_opened());
    }

    void a_delivery_row_is_posted_in_the_table_order()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        // Without a pickup_date of its own the parcel must still be posted with a day.
        f.parcel({"pickup_date="});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        QCOMPARE(dpd.posts().size(), size_t(1));
        const auto post = dpd.posts().front();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path(), QStringLiteral("/dpd_wow/parcel_import.php"));
        QCOMPARE(post.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QStringList names;
        for (const auto &[n, v] : post.form())
            names << n;
        // The 27 names of a plain delivery as they arrive over HTTP; delta_service and cod_amount
        // are missing because the row uses neither.
        QCOMPARE(names, (QStringList{"username", "password", "sender_name", "sender_city", "sender_street", "sender_pcode",
                                     "sender_country", "sender_phone", "sender_email", "sender_contact", "sender_note", "name1",
                                     "street", "city", "country", "pcode", "remark", "phone", "name2", "order_number", "weight",
                                     "num_of_parcel", "product_id", "same_day_pickup", "pickup_date", "who_sends",
                                     "who_prints"}));
        QCOMPARE(dpd.field(0, "username"), QStringLiteral("dpduser"));
        QCOMPARE(dpd.field(0, "password"), dpd_db::password);
        QCOMPARE(dpd.field(0, "pickup_date"), QStringLiteral("20240517"));
        QCOMPARE(dpd.field(0, "name1"), QStringLiteral("Címzett Kft."));
        QCOMPARE(texts(msgs), QStringList{" | A küldés kész."});
        // Progress is shown as a passing text, the number of the parcel and the total, and needs
        // no answer.
        QVERIFY(msgs.passing_texts.contains(QStringLiteral("1 / 1")));
    }

    void an_exchange_posts_its_reverse_leg_and_only_the_forward_answer_decides()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        const int id = f.parcel({"parcel_type=D-COD-SWAP", "cod_value=1250.50", "delta_service=I", "pickup_date=2024.05.17",
                                 "collect_name=Feladó Bt.", "collect_contact=Kis Ottó"});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        // One exchange parcel makes two posts: index 0 is the forward leg and index 1 the reverse.
        // Their answers go to communication_result and communication_result2.
        QCOMPARE(dpd.posts().size(), size_t(2));
        QCOMPARE(dpd.field(0, "cod_amount"), QStringLiteral("1250,50"));
        QCOMPARE(dpd.field(0, "pickup_date"), QStringLiteral("20240517"));
        QCOMPARE(dpd.field(0, "name1"), QStringLiteral("Címzett Kft."));
        QCOMPARE(dpd.posts()[1].form().size(), size_t(29));
        // Pickup on Friday 17 May moves the return past the weekend and Whit Monday to Tuesday the
        // 21st.
        QCOMPARE(dpd.field(1, "pickup_date"), QStringLiteral("20240521"));
        QCOMPARE(dpd.field(1, "name1"), QStringLiteral("Feladó Bt."));
        QCOMPARE(f.column(id, "communication_result").to_text(), stamp + QString::fromUtf8(ok_answer));
        QCOMPARE(f.column(id, "communication_result2").to_text(), stamp + QString::fromUtf8(ok_answer));
        QVERIFY(!f.column(id, "upload_date").is_null());

        // A refused forward leg keeps the row pending, whatever the reverse leg got.
        const int refused = f.parcel({"parcel_type=D-SWAP", "pickup_id=502", "parcel_reference=K2"});
        // The new row was staged after the list was loaded, so it has to be read in first. The
        // accepted parcel from above is no longer pending and drops out.
        rules.load_list();
        dpd.server.clear_requests();
        // The first answer goes to the forward leg and the second to the reverse. Although forward
        // is refused, the reverse leg is still posted.
        dpd.answers_in_turn({refused_answer, ok_answer});
        rules.upload();
        const int posts = static_cast<int>(dpd.posts().size());
        QCOMPARE(posts, 2);
        QCOMPARE(f.column(refused, "communication_result").to_text(), stamp + QString::fromUtf8(refused_answer));
        QCOMPARE(f.column(refused, "communication_result2").to_text(), stamp + QString::fromUtf8(ok_answer));
        QVERIFY(f.column(refused, "upload_date").is_null());
    }

    void the_answer_decides_the_row_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("split_at");
        QTest::addColumn<bool>("accepted");
        // A split_at of -1 sends the body in one piece; another value is the byte where the second
        // block begins.
        QTest::newRow("ok") << ok_answer << -1 << true;
        QTest::newRow("refused") << refused_answer << -1 << false;
        // The body continues after the success text, and the cut falls right between the two
        // parts.
        QTest::newRow("ok in the first of two blocks") << QByteArray(ok_answer + "\n{\"pl_count\":1}") << int(ok_answer.size()) << true;
        // The success text itself is cut after 12 bytes, so looking at single blocks would miss
        // it.
        QTest::newRow("ok across two blocks") << ok_answer << 12 << true;
        // The text before the success answer is 16 bytes long, so the second block starts exactly
        // with that answer.
        QTest::newRow("ok in the second of two blocks") << QByteArray("{\"warnings\":[],\n" + ok_answer) << 16 << true;
        // Only the first 234 bytes are kept: 230 blanks leave room for 4 bytes of the success
        // text, so the row counts as refused.
        QTest::newRow("ok beyond the kept part") << QByteArray(QByteArray(230, ' ') + ok_answer) << -1 << false;
    }
    void the_answer_decides_the_row()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, split_at);
        QFETCH(bool, accepted);
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        dpd.answer(body, split_at);
        const int id = f.parcel();
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        // The full body stays available here, while the column below gets the stamp and at most
        // 234 bytes of it.
        QCOMPARE(QString::fromUtf8(rules.httpgetresult()), QString::fromUtf8(body));
        QCOMPARE(f.column(id, "communication_result").to_text(), stamp + QString::fromUtf8(body.left(234)));
        // The user is recorded for a refused parcel as well; only upload_date depends on the
        // outcome.
        QCOMPARE(f.column(id, "uploaded_by").to_int(), f.user);
        QCOMPARE(!f.column(id, "upload_date").is_null(), accepted);
        if (accepted)
            QCOMPARE(f.column(id, "upload_date").as_datetime(), core::wall_clock(QDate(2024, 5, 17), QTime(10, 15, 42)));
        // The list is loaded again after the run: an accepted parcel is gone, a refused one waits
        // for the next run.
        QCOMPARE(rules.count_text(), accepted ? QStringLiteral("Összesen 0 rekord.") : QStringLiteral("Összesen 1 rekord."));
        // A refusal by DPD is an answer, not a failed post, so no error box appears.
        QCOMPARE(texts(msgs), QStringList{" | A küldés kész."});
    }

    void a_failed_post_keeps_the_answer_and_names_the_user_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("pending") << false;
        QTest::newRow("archive") << true;
    }
    void a_failed_post_keeps_the_answer_and_names_the_user()
    {
        QFETCH(bool, archive);
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        test::http_fixture::answer closed;
        // The server takes the request and closes the connection without a reply, so there is no
        // new answer to store.
        closed.close_without_answer = true;
        dpd.answer(closed);
        const QDate today = f.server_today();
        const QDateTime earlier = core::wall_clock(today.addDays(-2), QTime(8, 0));
        // The stored text of an earlier run reports success. It must neither be overwritten nor be
        // taken for the answer of this run.
        const QString old_answer = QStringLiteral("2024.05.15 08:00: ") + QString::fromUtf8(ok_answer);
        // The foreign user number 99 shows that uploaded_by is written even when the post fails.
        const int id = f.parcel({QStringLiteral("communication_result=") + old_answer, "uploaded_by=99"});
        if (archive)
            f.set(id, "upload_date", Value(earlier));
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        // open() starts with the pending rows, so the archived parcel appears only after this
        // switch.
        rules.set_archive(archive);
        QCOMPARE(rules.list()->count(), 1);
        rules.upload();
        // A failed post is not repeated within the run.
        QCOMPARE(dpd.posts().size(), size_t(1));
        QCOMPARE(f.column(id, "communication_result").to_text(), old_answer);
        QCOMPARE(f.column(id, "uploaded_by").to_int(), f.user);
        if (archive)
            QCOMPARE(f.column(id, "upload_date").as_datetime(), earlier);
        else
            QVERIFY(f.column(id, "upload_date").is_null());
        // The failures are summed up in one error box, and the usual closing message follows it.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("1 csomag adatait nem sikerült elküldeni")), qPrintable(msgs.boxes[0].text));
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("A küldés kész."));
    }

    // A 1.5 GB answer, even one that begins with the success text: the client
    // stops after 64 KB, the row stays pending and the run says why.
    void an_endless_answer_is_a_failed_post()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        test::http_fixture::answer endless;
        endless.content_type = "application/json";
        endless.body = ok_answer;
        // 1536 times 1 MB, that is 1.5 GB, produced as a stream behind a body that starts with the
        // success text.
        endless.streamed_size = 1536LL * 1024 * 1024;
        dpd.answer(endless);
        const int id = f.parcel();
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        QVERIFY(rules.httpgetresult().size() <= 64 * 1024);
        // The beginning alone would pass as accepted, so an answer over the limit must be dropped
        // whole and not judged by its kept part.
        QVERIFY(f.column(id, "communication_result").is_null());
        QVERIFY(f.column(id, "upload_date").is_null());
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("1 csomag adatait nem sikerült elküldeni")), qPrintable(msgs.boxes[0].text));
        QVERIFY2(msgs.boxes[0].text.contains(QStringLiteral("hosszabb 65536 bájtnál")), qPrintable(msgs.boxes[0].text));
        // Shows that the transfer was broken off and not read to the end and discarded. The bound
        // is loose because data already on its way still counts as sent; 64 MB is a 24th of the
        // whole answer.
        QVERIFY(dpd.server.streamed_bytes() < 64LL * 1024 * 1024);
    }

    void an_error_status_is_a_failed_post()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        test::http_fixture::answer failing;
        failing.status = 500;
        // The body holds the success text on purpose: the status is decisive, and with 500 the
        // body is neither stored nor taken as acceptance.
        failing.body = ok_answer;
        dpd.answer(failing);
        const int id = f.parcel();
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        QVERIFY(f.column(id, "communication_result").is_null());
        QVERIFY(f.column(id, "upload_date").is_null());
        QCOMPARE(f.column(id, "uploaded_by").to_int(), f.user);
        QVERIFY2(texts(msgs).first().contains(QStringLiteral("HTTP 500")), qPrintable(texts(msgs).join('\n')));
    }

    void the_trace_holds_the_blocks_and_never_the_password()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        f.parcel();
        // The block closes the file before the run opens it again. Its old text shows that a
        // traced run starts the file anew and does not append.
        f.parcel({"pickup_id=502", "parcel_reference=K2"});
        {
            QFile old(dpd_feladasok_rules::trace_file());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier run\r\n");
        }
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        // Has to be set before upload(), which writes the trace as it posts.
        rules.set_trace(true);
        rules.upload();
        QFile trace(dpd_feladasok_rules::trace_file());
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QByteArray text = trace.readAll();
        QVERIFY(!text.contains("an earlier run"));
        // Lines end in CR LF. Splitting at the LF leaves the CR at the end of each piece, hence
        // the "\r" in the comparison below.
        const QList<QByteArray> lines = text.split('\n');
        int sent = 0, received = 0;
        for (const QByteArray &line : lines) {
            if (line.startsWith(">SEND DATA: ")) {
                ++sent;
                // The data line is still useful for tracing, with the user name and order number
                // in it; only the password has to be missing.
                QVERIFY(line.contains("username=dpduser"));
                QVERIFY(line.contains("order_number="));
            }
            if (line.startsWith("<RECV DATA: ")) {
                ++received;
                QCOMPARE(line, "<RECV DATA: " + ok_answer + "\r");
            }
        }
        QCOMPARE(sent, 2);
        QCOMPARE(received, 2);
        QVERIFY(text.endsWith("\r\n"));
        QVERIFY(text.contains(">SEND HEADER: POST /dpd_wow/parcel_import.php"));
        QVERIFY(text.contains("END: 200\r\n"));
        const QByteArray plain = dpd_db::password.toUtf8();
        QVERIFY(!text.contains(plain));
        // The password could also appear encoded, so it is searched for as plain text,
        // percent-encoded and as the form body writes it. mid(2) cuts off the "p=" of the helper
        // field.
        QVERIFY(!text.contains(QUrl::toPercentEncoding(dpd_db::password)));
        QVERIFY(!text.contains(platform::form_body({{QStringLiteral("p"), dpd_db::password}}).mid(2)));
        QVERIFY(!text.contains("Tit0k"));
    }

    void two_workstations_post_each_parcel_once()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        f.parcel({"parcel_reference=K1"});
        f.parcel({"parcel_reference=K2", "pickup_id=502"});
        f.parcel({"parcel_reference=K3", "pickup_id=503"});
        shared_messages msgs;
        workstation other(f);
        dpd_feladasok_rules first(*f.ca, dpd.service());
        dpd_feladasok_rules second(*other.ca, dpd.service());
        // Both lists are loaded before either run starts, so each holds all three parcels. Only
        // the claim taken during the run can keep a parcel from being posted twice.
        first.open();
        second.open();
        QCOMPARE(second.list()->count(), 3);

        // The first workstation's post of K1 waits for DPD while the second runs.
        dpd.server.hold_answers();
        std::thread running([&] { first.upload(); });
        // Waits until the first run has claimed and posted K1 and hangs on the answer; starting
        // the second run earlier would leave the order to chance.
        QTRY_COMPARE_WITH_TIMEOUT(dpd.posts().size(), size_t(1), 10000);
        // The second skips K1 and posts K2; then DPD answers both.
        std::thread releaser([&] {
            while (dpd.posts().size() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            dpd.server.release_answers();
        });
        second.upload();
        running.join();
        releaser.join();
        QStringList numbers = dpd.order_numbers();
        // Either run may end up posting K3, and the arrival order is open, so only the set of
        // numbers is compared.
        numbers.sort();
        QCOMPARE(numbers, (QStringList{"K1", "K2", "K3"}));
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM dpd_parcel WHERE upload_date IS NULL")).to_int(), 0);
        // Claims last only as long as the work on a parcel; none may remain after both runs.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM dpd_parcel_claim")).to_int(), 0);
        QCOMPARE(msgs.taken(), (QStringList{" | A küldés kész.", " | A küldés kész."}));
    }

    void an_old_claim_of_a_lost_run_is_taken_over()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        const int fresh = f.parcel({"parcel_reference=K1"});
        const int stale = f.parcel({"parcel_reference=K2", "pickup_id=502"});
        // The claim times come from the database clock on either backend, so the test does not
        // depend on the clock of the test program.
        const QString now_sql = f.db.backend() == db::backend::postgres ? QStringLiteral("server_local_now()")
                                                                         : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
        // Eleven minutes old counts as abandoned and a claim made just now does not. The test
        // fixes no more than that the limit lies between the two.
        const QString old_sql = f.db.backend() == db::backend::postgres
                                    ? QStringLiteral("server_local_now() - INTERVAL '11 minutes'")
                                    : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-11 minutes')");
        f.conn().execute(QStringLiteral("INSERT INTO dpd_parcel_claim (id, token, claimed_by, claimed_at) VALUES (?, 'lost-1', 5, %1)")
                             .arg(now_sql),
                         {Value(fresh)});
        f.conn().execute(QStringLiteral("INSERT INTO dpd_parcel_claim (id, token, claimed_by, claimed_at) VALUES (?, 'lost-2', 5, %1)")
                             .arg(old_sql),
                         {Value(stale)});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        // The fresh claim is respected although its owner is gone: K1 is skipped without a message
        // to the server and stays pending.
        QCOMPARE(dpd.order_numbers(), QStringList{"K2"});
        QVERIFY(f.column(fresh, "upload_date").is_null());
        QVERIFY(!f.column(stale, "upload_date").is_null());
        // One claim is left, the fresh one. The old one was taken over for K2 and removed after
        // the work.
        QCOMPARE(f.scalar(QStringLiteral("SELECT token FROM dpd_parcel_claim")).to_text(), QStringLiteral("lost-1"));
    }

    void a_failed_write_ends_the_run()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        const int id = f.parcel({"parcel_reference=K1"});
        f.parcel({"parcel_reference=K2", "pickup_id=502"});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        // Comes after open(), so the list loads normally and the first refused write is the one
        // that stores the answer for K1.
        f.refuse_updates();
        rules.upload();
        // DPD has K1 by now but the result could not be saved. The run stops there, so K2 is not
        // sent into the same trouble.
        QCOMPARE(dpd.order_numbers(), QStringList{"K1"});
        // The error is the only box: a run that breaks off does not report that sending is
        // finished.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("Nem sikerült a csomag rekordok adatfeltöltésének dátumát menteni!\n")),
                 qPrintable(msgs.boxes[0].text));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("a tábla zárolva")));
        QVERIFY(f.column(id, "communication_result").is_null());
        // The row shows what the server holds; the list is not loaded again.
        QVERIFY(rules.list()->get(QStringLiteral("communication_result")).is_null());
        QCOMPARE(rules.list()->count(), 2);
        // The claim on K1 is given back even though the run failed, so a later run need not wait
        // for it to grow old.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM dpd_parcel_claim")).to_int(), 0);
    }

    void a_list_closed_by_the_staging_is_loaded_again()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        f.parcel({"parcel_reference=K1"});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        int loads = 0;
        // Hooked up after open(), so the first load is not counted.
        rules.list_loaded = [&] { ++loads; };
        // The delivery list stages another parcel and closes the cursor under the form.
        f.parcel({"parcel_reference=K2", "pickup_id=502"});
        f.ca->close_dpd_parcel();
        rules.upload();
        QCOMPARE(dpd.order_numbers(), (QStringList{"K1", "K2"}));
        // One load replaces the closed list before posting, which is how K2 gets into the run; the
        // other follows after the run.
        QCOMPARE(loads, 2);
    }

    void an_empty_list_posts_nothing()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        dpd_service_fixture dpd;
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, dpd.service());
        rules.open();
        rules.upload();
        QVERIFY(dpd.posts().empty());
        // An empty list is no error: the run ends with the usual message.
        QCOMPARE(texts(msgs), QStringList{" | A küldés kész."});
    }

    void the_archive_holds_30_days()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        const QDate today = f.server_today();
        const int pending = f.parcel({"parcel_reference=K0"});
        const int thirty = f.parcel({"parcel_reference=K30", "pickup_id=502"});
        const int thirty_one = f.parcel({"parcel_reference=K31", "pickup_id=503"});
        const int today_row = f.parcel({"parcel_reference=K00", "pickup_id=504"});
        // The first moment of the oldest day still shown. The row below is one second older and
        // already outside, so the limit falls at midnight; counting today the archive covers 31
        // calendar days.
        f.set(thirty, "upload_date", Value(core::wall_clock(today.addDays(-30), QTime(0, 0))));
        f.set(thirty_one, "upload_date", Value(core::wall_clock(today.addDays(-31), QTime(23, 59, 59))));
        f.set(today_row, "upload_date", Value(core::wall_clock(today, QTime(7, 0))));
        test::scripted_messages msgs;
        f.login(3);
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        QCOMPARE(ids_of(rules.list()), QList<int>{pending});
        rules.set_archive(true);
        QCOMPARE(ids_of(rules.list()), (QList<int>{thirty, today_row}));
        QCOMPARE(rules.count_text(), QStringLiteral("Összesen 2 rekord."));
        // Level 3 may look at the archive but not send or export from it; level 4 may do both.
        QVERIFY(!rules.actions_enabled());
        QVERIFY(!rules.editable());
        f.login(4);
        QVERIFY(rules.actions_enabled());
        QVERIFY(rules.editable());
        rules.set_archive(false);
        QCOMPARE(ids_of(rules.list()), QList<int>{pending});
        QVERIFY(msgs.boxes.empty());
    }

    void a_level_4_user_edits_and_deletes_rows()
    {
        PAKRO_NEED_DATABASE();
        dpd_db f;
        const int first = f.parcel({"parcel_reference=K1"});
        const int second = f.parcel({"parcel_reference=K2", "pickup_id=502"});
        test::scripted_messages msgs;
        dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        core::Cursor *c = rules.list();
        QVERIFY(c->go_to(c->visible_rows()[0]));
        c->set(QStringLiteral("city"), Value("Szeged"));
        // The change stays in the cursor until it moves off the row; this step writes it, and the
        // next line reads it back from the database.
        c->skip();
        QCOMPARE(f.column(first, "city").to_text(), QStringLiteral("Szeged"));
        // A "no" must leave the row in place, since the next call deletes the same one.
        msgs.script(platform::messages::answer::no);
        QVERIFY(!rules.delete_row(c->visible_rows()[1]));
        msgs.script(platform::messages::answer::yes);
        // delete_row() takes a row as given by visible_rows(), not a position on the screen, so
        // the list is asked again each time.
        QVERIFY(rules.delete_row(c->visible_rows()[1]));
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM dpd_parcel WHERE id = ?"), {Value(second)}).to_int(), 0);
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("Törlöd a(z) K2 küldemény sorát?"));
        f.login(3);
        // Level 3 is refused although the row exists and was editable a moment ago.
        QVERIFY(!rules.delete_row(c->visible_rows()[0]));
    }
};

// The rules need no widgets, so the test runs without a GUI application; the message boxes are
// replaced by the recorders above.
QTEST_GUILESS_MAIN(test_dpd_upload)
#include "test_dpd_upload.moc"
