/*
 * Turns the deployment's settings into the addresses and host name the download code uses. An
 * environment variable takes precedence over the build-time macro, and the chosen text is then
 * parsed or trimmed into its final form. The parsed values sit in function-local statics, which
 * C++ initialises once even when several threads ask at the same time. A later change of the
 * environment therefore has no effect on a value already read.
 */
#include "downloadconfig.h"

#include "net/useragent.h"

#include <QRegularExpression>

namespace ostrel::downloads {

namespace {

// A variable that is set but empty gives an empty text, not nullopt, so it still replaces the
// built-in default.
std::optional<QString> environment(QStringView name)
{
    const QByteArray key = name.toLatin1();
    if (!qEnvironmentVariableIsSet(key.constData())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(key.constData());
}

} // namespace

QList<QUrl> DownloadConfig::parseBases(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QList<QUrl> bases;
    for (const QString &entry : text.split(separators, Qt::SkipEmptyParts)) {
        QUrl url(entry, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()
            || !url.userName().isEmpty() || !url.password().isEmpty()) {
            continue;
        }
        url.setQuery(QString());
        url.setFragment(QString());
        if (!url.path().endsWith(u'/')) {
            url.setPath(url.path() + u'/');
        }
        bases.append(url);
    }
    return bases;
}

const QList<QUrl> &DownloadConfig::apiBases()
{
    static const QList<QUrl> bases = [] {
        if (const auto configured = environment(apiBasesVariable)) {
            return parseBases(*configured);
        }
        // The preprocessor joins the literals into one text; the space between them is the
        // separator parseBases() splits at.
        return parseBases(QStringLiteral(OSTREL_MEDIA_API_PRIMARY " " OSTREL_MEDIA_API_FALLBACK));
    }();
    return bases;
}

const QString &DownloadConfig::thumbnailBase()
{
    static const QString base = [] {
        QString value = environment(thumbnailBaseVariable).value_or(QStringLiteral(OSTREL_THUMBNAIL_BASE)).trimmed();
        while (value.endsWith(u'/')) {
            value.chop(1);
        }
        return value;
    }();
    return base;
}

QString DownloadConfig::parseSite(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // A bare name gets a scheme first, because QUrl would otherwise read it as a path and find no
    // host. "Tools.example/help" thus gives "tools.example".
    const QUrl url = trimmed.contains(u"://") ? QUrl(trimmed, QUrl::StrictMode)
                                             : QUrl(u"https://" + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    static const QRegularExpression hostName(QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$"));
    const QString host = url.host().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || !url.userName().isEmpty()
        || !hostName.match(host).hasMatch()) {
        return {};
    }
    return host;
}

const QString &DownloadConfig::operatorSite()
{
    static const QString site = parseSite(environment(operatorSiteVariable).value_or(QStringLiteral(OSTREL_OPERATOR_SITE)));
    return site;
}

QString DownloadConfig::makeUserAgent(const std::optional<QString> &shortVersion)
{
    return net::userAgentFor(shortVersion);
}

QString DownloadConfig::userAgent()
{
    return net::userAgent();
}

} // namespace ostrel::downloads
