#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>

class QProcessEnvironment;

namespace ostrel::telemetry {

// What the action runner, the wheel and the windows ask of telemetry, and the
// fixed identifiers and rules every report follows. The application's instance
// is AppTelemetry; tools and tests bring their own. Main thread, unless an
// implementation says otherwise; the static members may be used from any
// thread.
class Telemetry {
public:
    virtual ~Telemetry() = default;

    // Appends one step line (made by Breadcrumb::line) to the trail of reports.
    virtual void recordStep(const QString &line) = 0;
    // A failure the user is shown with a code: always returns a fresh reference
    // code; queues an error report with `description` and `reason` only while
    // reports are allowed.
    virtual QString reportError(const QString &description, const QString &reason) = 0;
    // The same with the error itself, so that the report can name what kind of
    // error it was. By default the error is not looked at.
    virtual QString reportFailure(const std::exception_ptr &error, const QString &description, const QString &reason)
    {
        (void)error;
        return reportError(description, reason);
    }
    // Counts one use of a tool while usage statistics are on.
    virtual void countToolUse(const QString &toolId) = 0;

    // The `app` field of every report.
    static constexpr QStringView appID = u"ostrel-tools-mac";
    // The `platform` field of crash reports and daily reports.
    static constexpr QStringView platform = u"linux";
    // The `device` field of crash and error reports.
    static constexpr QStringView device = u"pc";
    // The letters every reference code starts with.
    static constexpr QStringView codePrefix = u"OT";

    // Where statistics and event reports, and crash and error reports, are
    // posted: "/api/stats/report" and "/api/crash/report" on the report host
    // (a build setting). Built on first use; the same for the whole run.
    static QUrl statsURL();
    static QUrl crashURL();
    // The same paths on another host (tests, other builds).
    static QUrl statsURL(const QUrl &host);
    static QUrl crashURL(const QUrl &host);

    // "OT-" and six characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", from the
    // system's secure random source.
    static QString newReportCode();
    // Any two capital letters, a hyphen and six characters of the code alphabet.
    static bool isValidReportCode(const QString &code);
    // The ids usage counting and step details accept.
    static bool isValidToolID(const QString &id);

    // The date's UTC day, "yyyy-MM-dd"; its first 7 characters are the month.
    static QString dayString(const QDateTime &date);
    // The date's UTC moment, "yyyy-MM-ddTHH:mm:ss.zzzZ".
    static QString timestamp(const QDateTime &date);
    // The month ("yyyy-MM") of a day text.
    static QString monthOf(const QString &day) { return day.left(7); }
    // "ar" for exactly "ar", "en" for anything else.
    static QString reportLanguage(const QString &language);

    // True when reports must not leave the machine: "CI" or "GITHUB_ACTIONS"
    // is set (to anything, even nothing), or "OSTREL_NO_TELEMETRY" is "1".
    // Such reports count as delivered.
    static bool sendingSuppressed(const QProcessEnvironment &environment);

protected:
    Telemetry() = default;
    Telemetry(const Telemetry &) = default;
    Telemetry &operator=(const Telemetry &) = default;
};

} // namespace ostrel::telemetry
