#pragma once

#include "actions/localisederror.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <exception>

namespace ostrel::net {
class HttpError;
}

namespace ostrel::downloads {

// The failure of the media-link client and of the download engine: a code
// sent by the media-link service (passed on unchanged) or a local one
// beginning "dl." ("dl.unreachable", "dl.timed_out", "dl.not_found", "dl.expired", ...), and
// the details the service sent with it (only "service" and "limit" are read).
// Its description is looked up when asked for, in the language of that moment.
class DownloadError final : public std::exception, public actions::LocalisedError {
public:
    using Context = QMap<QString, QString>;

    explicit DownloadError(QString code, Context context = {});

    const QString &code() const { return m_code; }
    const Context &context() const { return m_context; }

    // The text of the "dlerr." key the code maps to (its longest known
    // prefix, else "dlerr.generic"), with "{service}" and "{limit}" filled
    // from the context, in the current interface language. The browser
    // check's text names the host of the operator's web site
    // (DownloadConfig::operatorSite()); without one it asks to open the link
    // in the browser.
    QString message() const;
    QString message(const QString &operatorSite) const;
    QString errorDescription() const override { return message(); }
    // The code; for logs and tests, never shown.
    const char *what() const noexcept override { return m_what.constData(); }

    // The "dlerr." key the code's text comes from in the given language table.
    static QString messageKey(const QString &code, QStringView languageCode);

    // A failed transfer in this subsystem's words, never the network
    // library's: no answer within the time-out "dl.timed_out"; no host or
    // no connection "dl.unreachable"; a redirect loop "dl.redirect.loop"; a
    // redirect to an address that is not http or https (file:, ftp:, ...),
    // or such an address to begin with, "dl.redirect.scheme"; a broken or
    // cut-off answer and anything else "dl.fetch.fail". Not for
    // cancellations, which callers handle first.
    static DownloadError ofTransfer(const net::HttpError &error);

    // An HTTP answer that is not a success in this subsystem's words: 404
    // "dl.not_found", 410 (gone for good) "dl.expired", any other
    // "dl.fetch.fail".
    static DownloadError ofStatus(int status);

    bool operator==(const DownloadError &other) const
    {
        return m_code == other.m_code && m_context == other.m_context;
    }

private:
    QString m_code;
    Context m_context;
    QByteArray m_what;
};

} // namespace ostrel::downloads
