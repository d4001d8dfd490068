#pragma once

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

} // namespace platform
