/*
 * Sends one HTML mail over SMTP with libcurl and blocks until the attempt has ended. send_mail()
 * checks the settings, has compose() build the whole message and lets libcurl fetch it through
 * read_message(). Meanwhile on_debug() passes the conversation to a trace_recorder, which masks
 * the login lines and remembers the last refusal. Afterwards the forms from secret_forms() are
 * masked in the trace and in the error texts as well.
 */
#include "platform/mail.h"
#include "platform/curl_support.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstring>
#include <vector>

namespace platform {
namespace {

const QString mask = QStringLiteral("****");

// A rough check, not the full mail grammar: one "@" with something on both sides. Shutting out
// white space, angle brackets and commas matters because the address is put between "<" and ">" in
// headers and SMTP commands.
bool valid_address(const QString &address)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^\s<>()\[\],;:"@]+@[^\s<>()\[\],;:"@]+$)"));
    return re.match(address).hasMatch();
}

// A header text as RFC 2047 encoded words of UTF-8, each short enough for one
// folded line and never splitting a character.
QByteArray encoded_words(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 45 bytes become 60 base64 characters, and with the 12 of the frame a word has 72, below
        // the 75 that RFC 2047 allows.
        qsizetype end = std::min(start + 45, utf8.size());
        // Bytes of the form 10xxxxxx continue a character. If a two-byte letter lies at 44 and 45,
        // end moves from 45 back to 44 and the whole letter goes into the next word.
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // A line break followed by a space continues the header. Mail readers drop the white space
    // between encoded words, so the text joins up again without a gap.
    return words.join("\r\n ");
}

// Breaks the base64 into lines of 76 characters, the MIME limit. 100 bytes give 136 characters, in
// lines of 76 and 60.
QByteArray folded_base64(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// Expects addresses that send_mail() has trimmed and checked and a subject without line breaks; it
// puts the addresses into the headers as they are.
QByteArray compose(const mail_settings &s, const mail_message &m)
{
    QByteArray msg;
    msg += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    msg += "From: ";
    if (!s.from_name.trimmed().isEmpty())
        msg += encoded_words(s.from_name.trimmed()) + " ";
    msg += "<" + s.from.toUtf8() + ">\r\n";
    msg += "To: <" + m.to.toUtf8() + ">\r\n";
    msg += "Subject: " + encoded_words(m.subject) + "\r\n";
    // The part after the "@", which valid_address() has made sure exists.
    const QString domain = s.from.section(u'@', 1);
    msg += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toUtf8() + ">\r\n";
    msg += "MIME-Version: 1.0\r\n";
    msg += "Content-Type: text/html; charset=UTF-8\r\n";
    msg += "Content-Transfer-Encoding: base64\r\n";
    msg += "\r\n";
    msg += folded_base64(m.html_body.toUtf8());
    return msg;
}

// Read position in the composed message. send_mail() looks at sent after a failure too: anything
// above 0 means that the body was on its way, and the failure then does not count as unreachable.
struct upload_state {
    QByteArray data;
    qsizetype sent = 0;
};

// Called by libcurl whenever it wants more data. With room for 40000 bytes a message of 100000
// goes out as 40000, 40000 and 20000; a further call returns 0, which means the end.
size_t read_message(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<upload_state *>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(u->data.size() - u->sent);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, u->data.constData() + u->sent, n);
    u->sent += static_cast<qsizetype>(n);
    return n;
}

// The conversation as the notice queue may keep it: while the client is in an
// AUTH exchange every line it sends is masked, and so is whatever follows the
// mechanism on the AUTH line itself.
class trace_recorder {
public:
    void text(const QByteArray &bytes) { add("* ", bytes, false); }
    void sent(const QByteArray &bytes) { add("> ", bytes, true); }
    void received(const QByteArray &bytes) { add("< ", bytes, false); }

    // The last reply that refused something; the QUIT after it does not count.
    QString refusal() const { return refusal_; }
    QString finished(const std::vector<QByteArray> &secrets) const
    {
        QString out = QString::fromUtf8(lines_.join("\n"));
        for (const QByteArray &s : secrets) {
            // A shorter form would match ordinary letters all over the trace.
            if (s.size() >= 3)
                out.replace(QString::fromUtf8(s), mask);
        }
        return out;
    }

private:
    void add(const char *prefix, const QByteArray &bytes, bool from_client)
    {
        // One call can bring several lines, such as a multi-line reply to EHLO, so each is judged
        // on its own.
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            if (from_client) {
                // "AUTH PLAIN abcd" is kept as "AUTH PLAIN ****", while "AUTH LOGIN" has only two
                // words and stays as it is; its credentials follow on later lines.
                if (line.toUpper().startsWith("AUTH ")) {
                    in_auth_ = true;
                    const QList<QByteArray> words = line.split(' ');
                    line = words.size() > 2 ? words[0] + ' ' + words[1] + ' ' + mask.toLatin1() : line;
                } else if (in_auth_) {
                    line = mask.toLatin1();
                }
            } else if (*prefix == '<') {
                // Any reply but a challenge (334) ends the exchange.
                if (!line.startsWith("334"))
                    in_auth_ = false;
                // Codes in the 400s are temporary refusals and those in the 500s permanent ones. A
                // later refusal replaces an earlier one, and of a multi-line reply the last line
                // remains.
                if (line.size() >= 3 && (line[0] == '4' || line[0] == '5'))
                    refusal_ = QString::fromUtf8(line);
            }
            lines_ << QByteArray(prefix) + line;
        }
    }

    QList<QByteArray> lines_;
    // Carries over between calls: set by the client's AUTH line, cleared by the first server line
    // that is not a 334 challenge.
    bool in_auth_ = false;
    QString refusal_;
};

int on_debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *t = static_cast<trace_recorder *>(user);
    // libcurl's data has no terminating zero, so the size must be passed along.
    const QByteArray bytes(data, static_cast<qsizetype>(size));
    switch (type) {
    case CURLINFO_TEXT: t->text(bytes); break;
    case CURLINFO_HEADER_OUT: t->sent(bytes); break;
    case CURLINFO_HEADER_IN: t->received(bytes); break;
    default: break;  // the message itself and TLS records stay out of the trace
    }
    return 0;
}

// Every form in which a credential can appear in the conversation.
std::vector<QByteArray> secret_forms(const mail_settings &s)
{
    std::vector<QByteArray> out;
    const QByteArray login = s.auth_login.toUtf8();
    const QByteArray password = s.auth_password.toUtf8();
    // Without a password nothing is masked afterwards, and the login name stays readable.
    if (password.isEmpty())
        return out;
    out.push_back(password);
    // AUTH LOGIN sends the password and the login name each as base64 of its own.
    out.push_back(password.toBase64());
    // AUTH PLAIN sends identity, login and password in one piece with zero bytes between them. The
    // identity may be empty or repeat the login, hence two forms. For login "ab" and password
    // "xyz" the first is the base64 of 7 bytes.
    out.push_back(QByteArray('\0' + login + '\0' + password).toBase64());
    out.push_back(QByteArray(login + '\0' + login + '\0' + password).toBase64());
    if (!login.isEmpty())
        out.push_back(login.toBase64());
    return out;
}

} // namespace

mail_result send_mail(const mail_settings &settings, const mail_message &message)
{
    mail_result result;
    const QString host = settings.smtp_host.trimmed();
    const QString from = settings.from.trimmed();
    const QString to = message.to.trimmed();
    if (host.isEmpty()) {
        result.error = QStringLiteral("Nincs megadva SMTP kiszolgáló.");
        return result;
    }
    if (settings.smtp_port < 1 || settings.smtp_port > 65535) {
        result.error = QStringLiteral("Hibás SMTP port: %1.").arg(settings.smtp_port);
        return result;
    }
    if (!valid_address(from)) {
        result.error = QStringLiteral("Hibás feladó e-mail cím: \"%1\".").arg(from);
        return result;
    }
    if (!valid_address(to)) {
        result.error = QStringLiteral("Hibás címzett e-mail cím: \"%1\".").arg(to);
        return result;
    }
    // Copies with the trimmed addresses, so that the envelope and the headers carry the same ones.
    mail_settings s = settings;
    s.from = from;
    mail_message m = message;
    m.to = to;
    // A run of line breaks becomes one space; encoded, it would otherwise come back as a line
    // break inside the decoded subject.
    m.subject.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));

    curl_easy curl = make_curl_easy();
    if (!curl) {
        result.error = QStringLiteral("Az e-mail küldő nem indítható.");
        return result;
    }
    CURL *c = curl.get();
    // On port 465 TLS starts with the connection; on other ports the conversation begins in the
    // clear and may be upgraded with STARTTLS.
    const bool implicit_tls = s.smtp_port == 465;
    QByteArray url = (implicit_tls ? "smtps://" : "smtp://") + QUrl::toAce(host);
    // toAce() gives an empty result for a host name it cannot convert; the name is then used as
    // typed.
    if (url.endsWith("://"))
        url += host.toUtf8();
    url += ":" + QByteArray::number(s.smtp_port);
    // libcurl takes the path of an SMTP URL as the name to give in EHLO.
    if (!s.smtp_helo.trimmed().isEmpty())
        url += "/" + QUrl::toPercentEncoding(s.smtp_helo.trimmed());
    const QByteArray mail_from = "<" + s.from.toUtf8() + ">";
    const QByteArray rcpt = "<" + m.to.toUtf8() + ">";
    const QByteArray login = s.auth_login.toUtf8();
    const QByteArray password = s.auth_password.toUtf8();
    const QByteArray ca_file = s.ca_file.toLocal8Bit();

    // libcurl keeps a pointer to this list and does not copy it, so it may be freed only after
    // curl_easy_perform().
    curl_slist *recipients = curl_slist_append(nullptr, rcpt.constData());
    upload_state upload{compose(s, m)};
    trace_recorder trace;
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_message);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    // A password never crosses the network in the clear unless the account allows it.
    const bool tls_required = !password.isEmpty() && !s.allow_plain_login;
    // CURLUSESSL_ALL gives up when the server offers no STARTTLS, whereas CURLUSESSL_TRY goes on
    // without encryption. Mail without a password therefore still reaches a server that has no
    // TLS.
    if (!implicit_tls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(tls_required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!ca_file.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.constData());
    if (!login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.timeout_seconds));
    // Together with the next option this ends a transfer that stays below one byte per second for
    // timeout_seconds. There is no limit on the total time, so a large mail on a slow line can
    // finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.timeout_seconds));
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    // The debug callback is called only while this is on; without it the trace and the server's
    // refusal would stay empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &trace);

    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(recipients);

    const std::vector<QByteArray> secrets = secret_forms(s);
    result.trace = trace.finished(secrets);
    if (rc == CURLE_OK) {
        result.ok = true;
        return result;
    }
    QString detail = QString::fromUtf8(error_buffer).trimmed();
    // Masked before the text is passed to curl_failure_logged().
    for (const QByteArray &secret : secrets) {
        if (secret.size() >= 3)
            detail.replace(QString::fromUtf8(secret), mask);
    }
    curl_failure_logged("send_mail:", rc, detail);
    // The same code without tls_required gets the general message, since the advice about the
    // password would not apply.
    if (rc == CURLE_USE_SSL_FAILED && tls_required)
        result.error = QStringLiteral("Az e-mail küldése nem sikerült: a kiszolgáló nem kínál titkosított kapcsolatot "
                                      "(STARTTLS), a jelszó titkosítatlanul nem küldhető el. Helyi vagy megbízható "
                                      "hálózaton lévő kiszolgálóhoz a titkosítatlan bejelentkezés a levelezési "
                                      "beállításoknál engedélyezhető.");
    else
        result.error = QStringLiteral("Az e-mail küldése nem sikerült: %1.").arg(curl_failure_reason(rc));
    const QString reply = trace.refusal();
    if (!reply.isEmpty())
        result.error += QStringLiteral(" A szerver válasza: %1").arg(reply);
    // The server's reply was added as received and may repeat what the client sent, so the
    // finished text is masked once more.
    for (const QByteArray &secret : secrets) {
        if (secret.size() >= 3)
            result.error.replace(QString::fromUtf8(secret), mask);
    }
    // Only a message that never reached the server may go again: once its
    // body was on the way, a broken line could have delivered it.
    result.unreachable = curl_unreachable(rc) && upload.sent == 0 && reply.isEmpty();
    return result;
}

} // namespace platform
