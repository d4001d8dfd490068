#pragma once

#include <QString>
#include <curl/curl.h>
#include <memory>

namespace platform {

// libcurl's global set-up, done once before the first handle.
void ensure_curl();

struct curl_easy_deleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
using curl_easy = std::unique_ptr<CURL, curl_easy_deleter>;

// A fresh handle, with the global set-up done.
curl_easy make_curl_easy();

// Why a transfer failed, in Hungarian, from libcurl's code alone: the error
// buffer keeps the first note of a transfer, which may belong to a step that
// libcurl got over, so its text goes to the log only (curl_failure_logged).
QString curl_failure_reason(CURLcode rc);
// The server could not be reached or went silent: a connection failure, not
// a refusal of what was sent.
bool curl_unreachable(CURLcode rc);
// Logs libcurl's own text of a failure under the caller's name; `detail` is the
// error buffer with every secret already masked.
void curl_failure_logged(const char *who, CURLcode rc, const QString &detail);

} // namespace platform
