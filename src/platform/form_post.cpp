/*
 * Sends a list of fields as one HTTPS form post and reports its course to a trace function.
 * https_form_post() checks the address, builds the body twice, once real and once masked, and runs
 * libcurl in the calling thread. During the run on_body() and on_debug() share one transfer
 * object, which forwards events to the trace, counts bytes and holds back an exception. Afterwards
 * that exception is thrown again, or the outcome is worked out and told as the last event.
 */
#include "platform/form_post.h"
#include "platform/curl_support.h"

#include <QUrl>
#include <algorithm>
#include <exception>

namespace platform {
namespace {

const QByteArray masked = "****";

QByteArray encoded(const QString &text)
{
    // Blanks are spared at first and then turned into "+". A real plus is already "%2B" by then,
    // so "a b+c" becomes "a+b%2Bc" without ambiguity.
    QByteArray out = QUrl::toPercentEncoding(text, " ");
    out.replace(' ', '+');
    return out;
}

QByteArray body_of(const form_fields &fields, const std::vector<QString> &masked_fields)
{
    QByteArray out;
    for (const form_field &f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += encoded(f.name) + '=';
        // Names are compared exactly, and a name that occurs twice is hidden both times. Only the
        // value is masked, so the trace still shows which fields were sent.
        const bool hidden = std::find(masked_fields.begin(), masked_fields.end(), f.name) != masked_fields.end();
        out += hidden ? masked : encoded(f.value);
    }
    return out;
}

// What the callbacks share while libcurl runs; an exception of the trace is
// kept here and thrown again once libcurl has returned, never through its C frames.
struct transfer {
    const post_trace *trace = nullptr;
    QByteArray traced_body;   // the body as the trace may show it
    qsizetype body_size = 0;
    qsizetype body_sent = 0;  // of the current sending of the body
    qint64 answer_limit = 0;
    qint64 received = 0;      // of the answer's body
    bool too_long = false;
    std::exception_ptr failure;

    void tell(post_event e, const QByteArray &data)
    {
        // After an exception the trace is not called again, so the first one is what the caller
        // gets. An empty trace function is allowed and simply hears nothing.
        if (failure || !*trace)
            return;
        try {
            (*trace)(static_cast<int>(e), data);
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

size_t on_body(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<transfer *>(user);
    const size_t n = size * count;
    // What lies beyond the limit is not kept anywhere: the transfer ends here.
    const qint64 room = t->answer_limit - t->received;
    // With a limit of 65536 and 60000 bytes received, a block of 10000 leaves room for 5536: those
    // are traced and the transfer ends. An answer of exactly the limit passes.
    if (static_cast<qint64>(n) > room) {
        if (room > 0)
            t->tell(post_event::data_in, QByteArray(data, static_cast<qsizetype>(room)));
        t->received += std::max<qint64>(room, 0);
        t->too_long = true;
        return 0;
    }
    t->received += static_cast<qint64>(n);
    t->tell(post_event::data_in, QByteArray(data, static_cast<qsizetype>(n)));
    // Returning fewer bytes than were handed over makes libcurl stop, which ends the transfer
    // early once the trace has thrown.
    return t->failure ? 0 : n;
}

int on_debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *t = static_cast<transfer *>(user);
    const QByteArray bytes(data, static_cast<qsizetype>(size));
    switch (type) {
    case CURLINFO_TEXT: t->tell(post_event::text, bytes); break;
    case CURLINFO_HEADER_IN: t->tell(post_event::header_in, bytes); break;
    case CURLINFO_HEADER_OUT: t->tell(post_event::header_out, bytes); break;
    case CURLINFO_DATA_IN: break;  // the body blocks come from the write callback, as the server sent them
    case CURLINFO_DATA_OUT:
        // The sent body never reaches the trace as it is: its masked copy goes
        // once per sending, whichever pieces libcurl sends it in.
        if (t->body_sent == 0)
            t->tell(post_event::data_out, t->traced_body);
        // A body of 300 bytes sent as 100 and 200 is traced at the first piece; at 300 the count
        // returns to 0, so a repeated sending is traced again.
        t->body_sent += static_cast<qsizetype>(size);
        if (t->body_sent >= t->body_size)
            t->body_sent = 0;
        break;
    case CURLINFO_SSL_DATA_IN: t->tell(post_event::ssl_data_in, bytes); break;
    case CURLINFO_SSL_DATA_OUT: t->tell(post_event::ssl_data_out, bytes); break;
    default: break;
    }
    return 0;
}

} // namespace

QByteArray form_body(const form_fields &fields)
{
    return body_of(fields, {});
}

form_post_result https_form_post(const QString &address, const form_fields &fields, const post_trace &trace,
                                 const form_post_options &options)
{
    form_post_result result;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        result.error = QStringLiteral("Érvénytelen HTTPS cím: \"%1\".").arg(address);
        return result;
    }
    curl_easy curl = make_curl_easy();
    if (!curl) {
        result.error = QStringLiteral("A küldő modul nem indítható.");
        return result;
    }
    CURL *c = curl.get();
    const QByteArray target = url.toEncoded();
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so body must live until the
    // transfer has ended.
    const QByteArray body = form_body(fields);
    const QByteArray ca_file = options.ca_file.toLocal8Bit();
    transfer t;
    t.trace = &trace;
    t.traced_body = body_of(fields, options.masked_fields);
    t.body_size = body.size();
    t.answer_limit = options.answer_limit;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // A header name without a value removes the header: libcurl then sends no "Expect:
    // 100-continue" and does not wait for an answer to it.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout_seconds));
    // Less than 1 byte per second for timeout_seconds ends the transfer. There is no limit on the
    // total time, so a slow but moving answer is let through.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout_seconds));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl calls the debug function only in verbose mode.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);

    const CURLcode rc = curl_easy_perform(c);
    // Freed before the rethrow below, which would otherwise leak the list.
    curl_slist_free_all(headers);
    if (t.failure)
        std::rethrow_exception(t.failure);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // Tested before rc, because stopping in on_body() also makes libcurl report a write error,
    // which would hide the real reason.
    if (t.too_long)
        result.error = QStringLiteral("A kiszolgáló válasza hosszabb %1 bájtnál, ezért a fogadását megszakítottuk.")
                           .arg(options.answer_limit);
    else if (rc != CURLE_OK) {
        result.error = QStringLiteral("A küldés nem sikerült: %1.").arg(curl_failure_reason(rc));
        curl_failure_logged("https_form_post:", rc, QString::fromUtf8(error_buffer).trimmed());
    }
    else if (result.status < 200 || result.status > 299)
        result.error = QStringLiteral("A kiszolgáló hibával válaszolt (HTTP %1).").arg(result.status);
    else
        result.carried_out = true;
    // Told after the result is settled; the trace can throw here too, hence the second check.
    t.tell(post_event::end, result.carried_out ? QByteArray::number(result.status) : result.error.toUtf8());
    if (t.failure)
        std::rethrow_exception(t.failure);
    return result;
}

} // namespace platform
