/*
 * Turns download failures into stable dotted codes and those codes into text for the user. The two
 * factories map an HTTP status or a transport error to a code; the constructor also takes a code
 * directly, with a context of values for the text. Nothing is translated until message() runs: it
 * reduces the code to a text key through messageKey(), looks the text up and fills its
 * placeholders from the context and the operator's site.
 */
#include "downloaderror.h"

#include "downloadconfig.h"

#include "linktools.h"

#include "foundation/posixformat.h"
#include "localisation/l10n.h"
#include "net/httperror.h"

#include <QRegularExpression>

#include <cmath>

namespace ostrel::downloads {

using localisation::L10n;

namespace {

// Shown for "{limit}" when the service sends no usable number.
constexpr QStringView defaultLimit = u"60";

// A number is cut towards zero, so "90.7" gives "90". A missing, unparsable or out-of-range value
// gives the default.
QString limitText(const DownloadError::Context &context)
{
    const auto value = context.constFind(QStringLiteral("limit"));
    if (value == context.cend()) {
        return defaultLimit.toString();
    }
    double number = 0;
    // Beyond ±2^63 a whole number no longer fits the 64-bit range.
    constexpr double bound = 9223372036854775808.0;
    // The negated comparison also rejects NaN, for which a plain `>= bound` would be false and let
    // the cast run.
    if (!foundation::parsePosixNumber(*value, &number) || !(std::fabs(number) < bound)) {
        return defaultLimit.toString();
    }
    return QString::number(static_cast<qint64>(std::trunc(number)));
}

QString serviceName(const DownloadError::Context &context)
{
    const auto value = context.constFind(QStringLiteral("service"));
    if (value != context.cend()) {
        if (auto label = LinkTools::serviceLabel(*value)) {
            return *label;
        }
    }
    return L10n::lookup(u"dlerr.this_site");
}

} // namespace

// m_what is built from m_code because the parameter has been moved from by then; this relies on
// m_code being declared before m_what.
DownloadError::DownloadError(QString code, Context context)
    : m_code(std::move(code))
    , m_context(std::move(context))
    , m_what(m_code.toUtf8())
{
}

QString DownloadError::messageKey(const QString &code, QStringView languageCode)
{
    static const QRegularExpression prefix = [] {
        QRegularExpression expression(QStringLiteral("^(dl|error)\\.(api\\.|gateway\\.)?"));
        expression.optimize();
        return expression;
    }();
    QString part = code;
    part.remove(prefix);
    // Every code below "auth." shares one text, even if the table has a longer key; "header."
    // works the same way.
    if (part.startsWith(u"auth.")) {
        part = QStringLiteral("auth");
    }
    if (part.startsWith(u"header.")) {
        part = QStringLiteral("header");
    }
    if (part == u"fetch.critical.core") {
        part = QStringLiteral("fetch.critical");
    }

    const QHash<QString, QString> &table = L10n::downloadErrorTexts(languageCode);
    const auto known = [&table](const QString &keyPart) { return table.contains(u"dlerr." + keyPart); };
    // Drops trailing parts until a text exists: "dl.api.a.b" is tried as "a.b", then "a", then
    // becomes "generic".
    while (!known(part)) {
        const qsizetype dot = part.lastIndexOf(u'.');
        if (dot < 0) {
            break;
        }
        part.truncate(dot);
    }
    if (!known(part)) {
        part = QStringLiteral("generic");
    }
    return u"dlerr." + part;
}

QString DownloadError::message() const
{
    return message(DownloadConfig::operatorSite());
}

QString DownloadError::message(const QString &operatorSite) const
{
    // Any language but Arabic uses the English table to choose the key.
    const QString language = L10n::languageCode() == u"ar" ? QStringLiteral("ar") : QStringLiteral("en");
    const QString key = messageKey(m_code, language);
    const bool siteless = key == u"dlerr.challenge" && operatorSite.isEmpty();
    QString text = L10n::lookup(siteless ? QStringLiteral("download.challenge") : key);
    text.replace(QStringLiteral("{site}"), L10n::island(operatorSite));
    text.replace(QStringLiteral("{service}"), L10n::island(serviceName(m_context)));
    text.replace(QStringLiteral("{limit}"), limitText(m_context));
    text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return text;
}

DownloadError DownloadError::ofStatus(int status)
{
    switch (status) {
    case 404:
        return DownloadError(QStringLiteral("dl.not_found"));
    case 410:
        return DownloadError(QStringLiteral("dl.expired"));
    default:
        return DownloadError(QStringLiteral("dl.fetch.fail"));
    }
}

// A cancellation also becomes the general failure here, so a caller that must tell it apart has to
// check kind() first.
DownloadError DownloadError::ofTransfer(const net::HttpError &error)
{
    using Kind = net::HttpError::Kind;
    switch (error.kind()) {
    case Kind::timedOut:
        return DownloadError(QStringLiteral("dl.timed_out"));
    case Kind::cannotFindHost:
    case Kind::cannotConnect:
    case Kind::secureConnectionFailed:
        return DownloadError(QStringLiteral("dl.unreachable"));
    case Kind::tooManyRedirects:
        return DownloadError(QStringLiteral("dl.redirect.loop"));
    case Kind::unsupportedURL:
        return DownloadError(QStringLiteral("dl.redirect.scheme"));
    // Listed without a default so that a compiler can warn when a new kind is left unmapped.
    case Kind::cancelled:
    case Kind::connectionLost:
    case Kind::other:
        break;
    }
    return DownloadError(QStringLiteral("dl.fetch.fail"));
}

} // namespace ostrel::downloads
