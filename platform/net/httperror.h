#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace ostrel::net
{

// Why a transfer did not reach its end. The HTTP status is not part of it: an
// answer with any status is a completed transfer, which callers judge.
class HttpError final : public std::exception
{
public:
    enum class Kind {
        // The transfer was cancelled (by its owner, or because its session
        // went away). Not a failure: callers treat it as a normal stop.
        cancelled,
        // No data for the request's time-out, or no connection within it.
        timedOut,
        cannotFindHost,
        cannotConnect,
        // The connection broke or the answer was cut off or malformed.
        connectionLost,
        secureConnectionFailed,
        tooManyRedirects,
        // Not an http or https address, or not an address at all.
        unsupportedURL,
        other,
    };

    // `detail` is libcurl's own explanation of this failure, when it gave one.
    HttpError(Kind kind, int curlCode, const QString &detail = {});

    static HttpError cancelled() { return HttpError(Kind::cancelled, 0); }
    // The error for a libcurl result code other than success, with its kind
    // chosen from the code.
    static HttpError fromCurlCode(int curlCode, const QString &detail = {});
    static Kind kindOfCurlCode(int curlCode);

    Kind kind() const { return m_kind; }
    bool isCancellation() const { return m_kind == Kind::cancelled; }
    // libcurl's result code (0 for a cancellation).
    int curlCode() const { return m_curlCode; }
    // What the network library says about the failure, for the user: libcurl
    // only speaks English, so this is the one failure text that is not
    // looked up in our tables.
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    int m_curlCode;
    QString m_description;
    QByteArray m_what;
};

} // namespace ostrel::net
