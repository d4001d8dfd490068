#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace platform {

struct form_field {
    QString name;
    QString value;
};
// In the order they are sent.
using form_fields = std::vector<form_field>;

// The trace events of a post, numbered as libcurl's debug callback numbers them.
enum class post_event : int {
    text = 0,          // libcurl's own notes
    header_in = 1,
    header_out = 2,
    data_in = 3,       // one block of the answer's body, as it arrived
    data_out = 4,      // the sent body, with the masked fields masked
    ssl_data_in = 5,
    ssl_data_out = 6,
    end = 7,           // once, last: the outcome
};
using post_trace = std::function<void(int type, const QByteArray &data)>;

struct form_post_options {
    // The certificates the server's certificate must chain to: empty means the
    // system's store; a file here takes its place (a test's own authority).
    QString ca_file;
    int timeout_seconds = 60;
    // Fields whose values the traced body shows as "****" (passwords).
    std::vector<QString> masked_fields;
    // The most of the answer's body that is read: the blocks up to it reach the
    // trace, and a longer answer ends the transfer there, as not carried out.
    qint64 answer_limit = 64 * 1024;
};

struct form_post_result {
    // The server took the post and answered with a 2xx status.
    bool carried_out = false;
    long status = 0;   // the answer's HTTP status, 0 when none came
    QString error;     // Hungarian, fit to show, when not carried out; never a field's value
};

// The body as application/x-www-form-urlencoded: values in UTF-8, percent-encoded,
// blanks as "+", in the given order.
QByteArray form_body(const form_fields &fields);

// Posts the fields as a form to an https:// address, verifying the server's
// certificate and host name, and blocks until the answer is in. Every block of
// the answer's body reaches the trace as a data_in event before the call
// returns; the sent body as data_out, masked. Redirects are not followed.
form_post_result https_form_post(const QString &address, const form_fields &fields, const post_trace &trace,
                                 const form_post_options &options = {});

} // namespace platform
