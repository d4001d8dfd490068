#pragma once

#include <QString>

namespace platform {

// The mailer's account, as the business line's settings give it.
struct mail_settings {
    QString smtp_host;
    int smtp_port = 25;
    QString auth_login;     // empty: no login
    QString auth_password;  // held in memory only; never traced
    QString from;           // sender address
    QString from_name;
    QString smtp_helo;      // the name the mailer greets the server with; empty: libcurl's default
    // The certificates that the server's TLS certificate must chain to: empty
    // means the system's store; a file here takes its place (a firm's own
    // server with its own authority).
    QString ca_file;
    int timeout_seconds = 60;  // connection and silence limit
    // With a password set the login goes over TLS or not at all; this lets it
    // go in the clear, for a server on the same machine or a trusted network.
    bool allow_plain_login = false;
};

struct mail_message {
    QString to;
    QString subject;
    QString html_body;
};

struct mail_result {
    bool ok = false;
    // What went wrong, with the server's own reply where there was one: the text
    // that the notice queue keeps as its error. Empty after success.
    QString error;
    // The conversation, commands ("> ") and replies ("< ") and libcurl's notes
    // ("* "), with the AUTH exchange, the password and its base64 forms masked.
    QString trace;
    // The server could not be reached or went silent before the message was
    // handed over: nothing was refused, and the message may be sent again.
    bool unreachable = false;
};

// Sends one HTML message over SMTP (SMTPS on port 465), upgrading to TLS with
// STARTTLS when the server offers it, and logging in when a login is set; a
// password is sent only over TLS unless allow_plain_login says otherwise.
// Blocks until the server has answered.
mail_result send_mail(const mail_settings &settings, const mail_message &message);

} // namespace platform
