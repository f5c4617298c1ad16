/*
 * Turns a libcurl result code into an exception that carries a coarse kind for callers to branch
 * on and a text to show. fromCurlCode picks the kind through kindOfCurlCode, and the constructor
 * builds both forms of the text once, so the accessors only hand out stored values.
 */
#include "httperror.h"

#include <curl/curl.h>

namespace ostrel::net
{

HttpError::HttpError(Kind kind, int curlCode, const QString &detail)
    : m_kind(kind)
    , m_curlCode(curlCode)
{
    // A cancellation carries code 0, which is CURLE_OK, so libcurl's summary would describe a
    // success.
    if (kind == Kind::cancelled) {
        m_description = QStringLiteral("Cancelled");
    } else {
        // libcurl's summary of the code, then its detail when that says more.
        const QString summary = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode)));
        // Code 28 with the detail "Connection timed out\n" gives "Timeout was reached: Connection
        // timed out".
        const QString trimmed = detail.trimmed();
        m_description = trimmed.isEmpty() || trimmed == summary ? summary : summary + u": " + trimmed;
    }
    // Kept as a member because what() returns a pointer into these bytes, which must live as long
    // as the error.
    m_what = m_description.toUtf8();
}

HttpError HttpError::fromCurlCode(int curlCode, const QString &detail)
{
    return HttpError(kindOfCurlCode(curlCode), curlCode, detail);
}

HttpError::Kind HttpError::kindOfCurlCode(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Kind::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return Kind::cannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return Kind::connectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return Kind::secureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
        return Kind::tooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Kind::unsupportedURL;
    // Also takes CURLE_ABORTED_BY_CALLBACK: no code maps to cancelled, so HttpSession::send checks
    // the token before it converts a code.
    default:
        return Kind::other;
    }
}

} // namespace ostrel::net
