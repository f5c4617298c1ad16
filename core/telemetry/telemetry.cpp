/*
 * Builds the report addresses and holds the text and environment rules that reports share. Both
 * addresses come from one build-time host through withPath(), and both time texts are converted to
 * UTC before formatting.
 */
#include "telemetry.h"

#include "breadcrumb.h"
#include "referencecode.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace ostrel::telemetry {
namespace {

QUrl withPath(const QUrl &host, const QString &path)
{
    // Scheme, host and port are kept; the host's own path, query and fragment are replaced or
    // cleared.
    QUrl url = host;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl reportHost()
{
    return QUrl(QStringLiteral(OSTREL_REPORT_HOST));
}

} // namespace

QUrl Telemetry::statsURL(const QUrl &host)
{
    return withPath(host, QStringLiteral("/api/stats/report"));
}

QUrl Telemetry::crashURL(const QUrl &host)
{
    return withPath(host, QStringLiteral("/api/crash/report"));
}

QUrl Telemetry::statsURL()
{
    static const QUrl url = statsURL(reportHost());
    return url;
}

QUrl Telemetry::crashURL()
{
    static const QUrl url = crashURL(reportHost());
    return url;
}

QString Telemetry::newReportCode()
{
    return ReferenceCode::make();
}

bool Telemetry::isValidReportCode(const QString &code)
{
    // The last six characters leave out I, O, 0 and 1, so "AB-7KQ2MX" passes and "AB-7KQ2M0"
    // fails. \z also refuses a trailing newline, which $ would let through.
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Z]{2}-[A-HJ-NP-Z2-9]{6}\z)"));
    return pattern.match(code).hasMatch();
}

bool Telemetry::isValidToolID(const QString &id)
{
    return Breadcrumb::isToolId(id);
}

// The conversion can change the day: 00:30 at UTC+3 belongs to the previous day.
QString Telemetry::dayString(const QDateTime &date)
{
    // QDateTime's format strings use the C locale: Western digits always.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

QString Telemetry::timestamp(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QString Telemetry::reportLanguage(const QString &language)
{
    return language == u"ar" ? QStringLiteral("ar") : QStringLiteral("en");
}

bool Telemetry::sendingSuppressed(const QProcessEnvironment &environment)
{
    // The first two variables count by presence, so "CI=false" suppresses too; the third needs its
    // exact value.
    return environment.contains(QStringLiteral("CI")) || environment.contains(QStringLiteral("GITHUB_ACTIONS"))
        || environment.value(QStringLiteral("OSTREL_NO_TELEMETRY")) == u"1";
}

} // namespace ostrel::telemetry
