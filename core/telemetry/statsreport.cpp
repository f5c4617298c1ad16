/*
 * Turns the stored usage counters into at most one report per delivered UTC day, and converts
 * reports to and from JSON. Building a report only copies the counters; StatsState::markReported
 * later subtracts what the report carried, so an undelivered report loses nothing. Fields without
 * a value are left out of the JSON, which lets small events and full daily reports share one type.
 */
#include "statsreport.h"

#include "jsonfields.h"
#include "statsstate.h"
#include "telemetry.h"

#include <QRegularExpression>

#include <algorithm>

namespace ostrel::telemetry {
namespace {

constexpr int maxSessions = 50;
constexpr int maxMinutes = 600;

// One to four numbers of one to three digits; anything else is sent empty.
QString reportedVersion(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[0-9]{1,3}(\.[0-9]{1,3}){0,3}\z)"));
    return pattern.match(version).hasMatch() ? version : QString();
}

} // namespace

StatsReport StatsReport::eventReport(const QString &name)
{
    StatsReport report;
    report.app = Telemetry::appID.toString();
    report.event = name;
    return report;
}

std::optional<StatsReport> StatsReport::daily(
    const QDateTime &now, const QString &language, const QString &version, const QString &os, StatsState &state)
{
    const QString day = Telemetry::dayString(now);
    const QString month = Telemetry::monthOf(day);
    // An unset lastDay equals no day, so a new state passes. Returning before the install id is
    // requested leaves the state untouched on a day already reported.
    if (state.lastDay == day) {
        return std::nullopt;
    }
    StatsReport report = eventReport(QStringLiteral("report"));
    report.platform = Telemetry::platform.toString();
    report.lang = Telemetry::reportLanguage(language);
    report.version = reportedVersion(version);
    report.os = os.left(60);
    report.firstEver = !state.reportedEver;
    // A missing month counts as a new one, so the very first report sets both flags.
    report.firstThisMonth = !state.lastMonth || *state.lastMonth != month;
    // What exceeds the cap is not lost: with 70 sessions the report says 50, and markReported
    // leaves 20 for the next one.
    report.sessions = std::min(state.sessions, maxSessions);
    report.minutes = std::min(state.minutes, maxMinutes);
    // May write a new id and month into `state`, the only change made to it here.
    report.install = state.monthlyInstallID(month);
    report.tools = state.tools;
    return report;
}

QJsonObject StatsReport::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("app"), app);
    object.insert(QStringLiteral("event"), event);
    // Tests whether the optional holds a value, not the value itself, so false and 0 are still
    // written.
    const auto put = [&object](const char16_t *key, const auto &value) {
        if (value) {
            object.insert(QString::fromUtf16(key), *value);
        }
    };
    put(u"platform", platform);
    put(u"lang", lang);
    put(u"version", version);
    put(u"os", os);
    put(u"firstEver", firstEver);
    put(u"firstThisMonth", firstThisMonth);
    put(u"sessions", sessions);
    put(u"minutes", minutes);
    put(u"install", install);
    // Handled apart from `put` because a map has to be turned into a JSON object first.
    if (tools) {
        object.insert(QStringLiteral("tools"), json::countsObject(*tools));
    }
    return object;
}

std::optional<StatsReport> StatsReport::fromJson(const QJsonObject &object)
{
    // Cleared by any failed read and tested once at the end. An absent optional field stays unset,
    // but a present one of the wrong type, such as 3.5 sessions, rejects the whole report.
    bool ok = true;
    StatsReport report;
    report.app = json::requiredField<QString>(object, QStringLiteral("app"), json::text, ok);
    report.event = json::requiredField<QString>(object, QStringLiteral("event"), json::text, ok);
    report.platform = json::optionalField<QString>(object, QStringLiteral("platform"), json::text, ok);
    report.lang = json::optionalField<QString>(object, QStringLiteral("lang"), json::text, ok);
    report.version = json::optionalField<QString>(object, QStringLiteral("version"), json::text, ok);
    report.os = json::optionalField<QString>(object, QStringLiteral("os"), json::text, ok);
    report.firstEver = json::optionalField<bool>(object, QStringLiteral("firstEver"), json::boolean, ok);
    report.firstThisMonth = json::optionalField<bool>(object, QStringLiteral("firstThisMonth"), json::boolean, ok);
    report.sessions = json::optionalField<int>(object, QStringLiteral("sessions"), json::integer, ok);
    report.minutes = json::optionalField<int>(object, QStringLiteral("minutes"), json::integer, ok);
    report.install = json::optionalField<QString>(object, QStringLiteral("install"), json::text, ok);
    report.tools = json::optionalField<QMap<QString, int>>(object, QStringLiteral("tools"), json::counts, ok);
    if (!ok) {
        return std::nullopt;
    }
    return report;
}

} // namespace ostrel::telemetry
