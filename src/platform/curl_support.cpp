/*
 * Puts libcurl behind a few helpers: a handle that cleans itself up, and a sorting of libcurl's
 * result codes for the user, for the program and for the log. make_curl_easy does the global
 * set-up before it creates a handle. After a transfer its CURLcode can go to curl_failure_reason
 * for a Hungarian sentence, to curl_unreachable for a yes or no, and to curl_failure_logged for
 * the technical text. The set-up flag is the one piece of state shared between calls.
 */
#include "platform/curl_support.h"

#include <QDebug>
#include <mutex>

namespace platform {

void ensure_curl()
{
    // Threads that arrive together wait here until the first has finished curl_global_init, so
    // none of them goes on with a half-initialised library.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_easy make_curl_easy()
{
    // Must come before curl_easy_init, which would otherwise run the global set-up by itself,
    // without the once_flag guarding it.
    ensure_curl();
    // curl_easy_init answers null on failure; the unique_ptr then holds null and skips its
    // deleter, so the caller has to test the handle before using it.
    return curl_easy(curl_easy_init());
}

QString curl_failure_reason(CURLcode rc)
{
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL: return QStringLiteral("a cím protokollját a kliens nem ismeri");
    case CURLE_URL_MALFORMAT: return QStringLiteral("hibás cím");
    case CURLE_COULDNT_RESOLVE_PROXY: return QStringLiteral("a proxy neve nem oldható fel");
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("a kiszolgáló neve nem oldható fel");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("a kiszolgáló nem érhető el");
    case CURLE_WEIRD_SERVER_REPLY: return QStringLiteral("a kiszolgáló érthetetlen választ adott");
    case CURLE_REMOTE_ACCESS_DENIED: return QStringLiteral("a kiszolgáló megtagadta a hozzáférést");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT: return QStringLiteral("a kiszolgáló nem kapcsolódott vissza az adatkapcsolathoz");
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED: return QStringLiteral("az adatkapcsolat nem jött létre");
    case CURLE_PARTIAL_FILE: return QStringLiteral("az átvitel hiányos maradt");
    case CURLE_QUOTE_ERROR: return QStringLiteral("a kiszolgáló elutasított egy parancsot");
    case CURLE_HTTP_RETURNED_ERROR: return QStringLiteral("a kiszolgáló hibával válaszolt");
    case CURLE_WRITE_ERROR: return QStringLiteral("a kapott adat nem írható");
    case CURLE_UPLOAD_FAILED: return QStringLiteral("a kiszolgáló nem fogadta a feltöltést");
    case CURLE_READ_ERROR: return QStringLiteral("a küldendő adat nem olvasható");
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("elfogyott a memória");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("a kiszolgáló nem válaszolt időben");
    case CURLE_RANGE_ERROR: return QStringLiteral("a kiszolgáló nem folytatja az átvitelt");
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("a titkosított kapcsolat nem jött létre");
    case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("a művelet megszakítva");
    case CURLE_TOO_MANY_REDIRECTS: return QStringLiteral("túl sok átirányítás");
    case CURLE_GOT_NOTHING: return QStringLiteral("a kiszolgáló nem adott választ");
    case CURLE_SEND_ERROR: return QStringLiteral("az adatok küldése megszakadt");
    case CURLE_RECV_ERROR: return QStringLiteral("az adatok fogadása megszakadt");
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: return QStringLiteral("a titkosítás beállítása hibás");
    case CURLE_PEER_FAILED_VERIFICATION: return QStringLiteral("a kiszolgáló tanúsítványa nem megbízható");
    case CURLE_SSL_CACERT_BADFILE: return QStringLiteral("a megbízható tanúsítványok fájlja nem olvasható");
    case CURLE_USE_SSL_FAILED: return QStringLiteral("a kiszolgáló nem kínál titkosított kapcsolatot");
    case CURLE_LOGIN_DENIED: return QStringLiteral("a kiszolgáló elutasította a bejelentkezést");
    case CURLE_REMOTE_FILE_NOT_FOUND: return QStringLiteral("a kért fájl nincs a kiszolgálón");
    case CURLE_REMOTE_DISK_FULL: return QStringLiteral("a kiszolgáló lemeze megtelt");
    case CURLE_AUTH_ERROR: return QStringLiteral("a hitelesítés nem sikerült");
    // Codes without a sentence of their own keep their number in the text, so a user's report can
    // still be matched to libcurl's list.
    default: return QStringLiteral("ismeretlen hiba (a hálózati könyvtár %1. hibakódja)").arg(static_cast<int>(rc));
    }
}

// TLS, login and HTTP status failures give false, because a server did answer in those cases. A
// time-out gives true even if part of the data had already passed.
bool curl_unreachable(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return true;
    default: return false;
    }
}

void curl_failure_logged(const char *who, CURLcode rc, const QString &detail)
{
    // noquote keeps Qt from putting quotation marks and escapes around the QString; an empty
    // detail leaves out the parentheses as well.
    qWarning().noquote() << who << static_cast<int>(rc) << curl_easy_strerror(rc) << (detail.isEmpty() ? QString() : u'(' + detail + u')');
}

} // namespace platform
