/*
 * Posts a form over HTTPS to a local fixture and compares three views of the exchange: the request
 * the server recorded, the result the caller gets and the events handed to the trace. Each test
 * first tells the fixture how to answer /import, then calls https_form_post, which returns once
 * the exchange is over, so the checks can follow directly. The options from trusting() name the
 * fixture's own CA file; without it the certificate is refused. The password must appear neither
 * in the trace nor in an error text.
 */
#include "platform/form_post.h"
#include "support/http_fixture.h"

#include <QRegularExpression>
#include <QTest>

using platform::form_fields;
using platform::https_form_post;
using test::http_fixture;

namespace {

// The values cover what form encoding must change: a space becomes +, a real + becomes %2B, &
// becomes %26, and ő becomes its two UTF-8 bytes %C5%91. The empty value must still be sent as
// "empty=".
const form_fields fields = {{"username", "dpd user"}, {"password", "t&+ő"}, {"name1", "Árvíztűrő Kft."}, {"empty", ""}};

// Keeps the trace events in order of arrival. In the checks below, type 2 carries the request
// head, 4 the sent body, 3 the answer's body and 7 the outcome.
struct events {
    std::vector<std::pair<int, QByteArray>> all;
    platform::post_trace trace()
    {
        // The returned function holds a pointer to this object, so the object must stay in place
        // until the post is over.
        return [this](int type, const QByteArray &data) { all.emplace_back(type, data); };
    }
    QList<QByteArray> of(int type) const
    {
        QList<QByteArray> out;
        for (const auto &[t, d] : all)
            if (t == type)
                out << d;
        return out;
    }
};

platform::form_post_options trusting(const http_fixture &server)
{
    platform::form_post_options o;
    o.ca_file = server.ca_file();
    o.masked_fields = {QStringLiteral("password")};
    o.timeout_seconds = 10;
    return o;
}

// With a split_at of 10 the body reaches the client in two blocks; tests that leave it at -1
// expect a single one.
http_fixture::answer json(const QByteArray &body, qsizetype split_at = -1)
{
    http_fixture::answer a;
    a.content_type = "application/json";
    a.body = body;
    a.split_at = split_at;
    return a;
}

} // namespace

class test_form_post : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_fields_arrive_in_order_in_utf8()
    {
        http_fixture server(http_fixture::scheme::https);
        server.serve("/import", json("{\"status\":\"ok\"}"));
        events e;
        const auto r = https_form_post(server.base_url() + "/import", fields, e.trace(), trusting(server));
        QVERIFY2(r.carried_out, qPrintable(r.error));
        // QCOMPARE wants the same type on both sides, hence the long literal here and the size_t
        // below.
        QCOMPARE(r.status, 200L);
        QCOMPARE(server.requests().size(), size_t(1));
        const auto post = server.requests().front();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(post.body, QByteArray("username=dpd+user&password=t%26%2B%C5%91&name1=%C3%81rv%C3%ADzt%C5%B1r%C5%91+Kft.&empty="));
        const std::vector<std::pair<QString, QString>> expected = {
            {"username", "dpd user"}, {"password", "t&+ő"}, {"name1", "Árvíztűrő Kft."}, {"empty", ""}};
        QCOMPARE(post.form(), expected);
        // The trace: the sent body masked, the answer's block, the outcome last.
        QCOMPARE(e.of(4), QList<QByteArray>{"username=dpd+user&password=****&name1=%C3%81rv%C3%ADzt%C5%B1r%C5%91+Kft.&empty="});
        QCOMPARE(e.of(3), QList<QByteArray>{"{\"status\":\"ok\"}"});
        QVERIFY(e.of(2).join().startsWith("POST /import HTTP/1.1\r\n"));
        QVERIFY(!e.of(1).isEmpty());
        QCOMPARE(e.all.back(), (std::pair<int, QByteArray>(7, "200")));
        // Goes through every event, whatever its type, so the password can't slip out through a
        // kind not compared above. Both the encoded and the plain form are searched for.
        for (const auto &[t, d] : e.all)
            QVERIFY2(!d.contains("t%26%2B%C5%91") && !d.contains("t&+"), qPrintable(QString::number(t)));
    }

    void an_answer_in_two_blocks_reaches_the_trace_as_two()
    {
        http_fixture server(http_fixture::scheme::https);
        // The first 10 characters are {"status": and the rest forms the second block.
        server.serve("/import", json("{\"status\":\"ok\", \"errlog\":\"\"}", 10));
        events e;
        const auto r = https_form_post(server.base_url() + "/import", fields, e.trace(), trusting(server));
        QVERIFY(r.carried_out);
        QCOMPARE(e.of(3), (QList<QByteArray>{"{\"status\":", "\"ok\", \"errlog\":\"\"}"}));
    }

    // A 1.5 GB answer: its first 64 KB reach the trace, then the client hangs
    // up, and the post counts as failed. The server makes the answer as it is
    // read, so the test holds none of it either.
    void an_endless_answer_is_cut_off_after_its_limit()
    {
        http_fixture server(http_fixture::scheme::https);
        http_fixture::answer a = json("{\"status\":\"ok\", \"errlog\":\"\"");
        a.streamed_size = 1536LL * 1024 * 1024;
        server.serve("/import", a);
        events e;
        qint64 received = 0;
        // Answer blocks are only counted, not stored; the other events are kept so that the last
        // one can be checked.
        const platform::post_trace counting = [&](int type, const QByteArray &data) {
            if (type == 3)
                received += data.size();
            else
                e.all.emplace_back(type, data);
        };
        const auto r = https_form_post(server.base_url() + "/import", fields, counting, trusting(server));
        QVERIFY(!r.carried_out);
        QCOMPARE(r.error, QStringLiteral("A kiszolgáló válasza hosszabb 65536 bájtnál, ezért a fogadását megszakítottuk."));
        // Exactly the limit, even if a block from the network reaches across it: the trace sees
        // the part up to byte 65536 and nothing after it.
        QCOMPARE(received, qint64(64 * 1024));
        QCOMPARE(e.all.back().first, 7);
        // The client stopped reading long before the end.
        QVERIFY2(server.streamed_bytes() < 64LL * 1024 * 1024, qPrintable(QString::number(server.streamed_bytes())));
    }

    // The kind selects the fault that the test below sets up. The text is a regular expression for
    // the whole message, so literal parentheses are escaped, and the first row accepts either of
    // two messages, separated by |.
    void failures_are_told_in_hungarian_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error_start");
        QTest::newRow("closed without an answer") << 0 << "A küldés nem sikerült: a kiszolgáló nem adott választ.|A küldés nem sikerült: az adatok fogadása megszakadt.";
        QTest::newRow("error status") << 1 << "A kiszolgáló hibával válaszolt \\(HTTP 500\\).";
        QTest::newRow("untrusted certificate") << 2 << "A küldés nem sikerült: a kiszolgáló tanúsítványa nem megbízható.";
        QTest::newRow("plain http") << 3 << "Érvénytelen HTTPS cím: .*";
        QTest::newRow("nobody listening") << 4 << "A küldés nem sikerült: a kiszolgáló nem érhető el.";
    }
    void failures_are_told_in_hungarian()
    {
        QFETCH(int, kind);
        QFETCH(QString, error_start);
        // For kind 3 the fixture speaks plain HTTP, so its base address is not an HTTPS one. The
        // post must refuse it before sending, which is why no request may be recorded.
        http_fixture server(kind == 3 ? http_fixture::scheme::http : http_fixture::scheme::https);
        http_fixture::answer a = json("{}");
        a.close_without_answer = kind == 0;
        if (kind == 1)
            a.status = 500;
        server.serve("/import", a);
        platform::form_post_options o = trusting(server);
        // Without the CA file nothing vouches for the fixture's certificate, so the connection has
        // to fail.
        if (kind == 2)
            o.ca_file.clear();
        QString address = server.base_url() + "/import";
        if (kind == 4)
            address = QStringLiteral("https://127.0.0.1:1/import");
        events e;
        const auto r = https_form_post(address, fields, e.trace(), o);
        QVERIFY(!r.carried_out);
        // The library's own English text stays in the log.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(error_start)).match(r.error).hasMatch(), qPrintable(r.error));
        QVERIFY(!r.error.contains(QStringLiteral("t&+ő")));
        if (kind == 3)
            QVERIFY(server.requests().empty());
    }

    void a_throwing_trace_is_thrown_after_the_post()
    {
        http_fixture server(http_fixture::scheme::https);
        server.serve("/import", json("{}"));
        // Throws on the answer's block, in the middle of the transfer. The exception must still
        // come out of https_form_post with its own type, instead of being lost or turned into an
        // error result.
        const platform::post_trace trace = [](int type, const QByteArray &) {
            if (type == 3)
                throw std::runtime_error("a nyomkövetés hibája");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, https_form_post(server.base_url() + "/import", fields, trace, trusting(server)));
    }
};

QTEST_GUILESS_MAIN(test_form_post)
#include "test_form_post.moc"
