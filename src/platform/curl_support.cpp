#include "platform/curl_support.h"

#include <mutex>

namespace platform {

void ensure_curl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_easy make_curl_easy()
{
    ensure_curl();
    return curl_easy(curl_easy_init());
}

} // namespace platform
