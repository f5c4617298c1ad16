/*
 * Keeps the usage counters between reports, together with the day and month of the last delivery
 * and the monthly install id. tally adds to the tool counts, StatsReport::daily copies the
 * counters into a report, and markReported subtracts that report after delivery. The state lives
 * in memory, so callers must store its JSON for changes to survive a restart.
 */
#include "statsstate.h"

#include "jsonfields.h"
#include "statsreport.h"
#include "telemetry.h"

#include <QRandomGenerator>

#include <algorithm>

namespace ostrel::telemetry {

void StatsState::tally(const QString &toolId)
{
    if (!Telemetry::isValidToolID(toolId)) {
        return;
    }
    const auto found = tools.find(toolId);
    if (found == tools.end()) {
        // The limit concerns distinct tools: once it is reached new ids are ignored, while known
        // ones go on counting up to maxCount.
        if (tools.size() >= maxTools) {
            return;
        }
        tools.insert(toolId, 1);
        return;
    }
    *found = std::min(*found + 1, maxCount);
}

QString StatsState::monthlyInstallID(const QString &month)
{
    // The id is reused only within its own month; a new month or a missing part leads to a fresh
    // random one, unrelated to the last.
    if (install && installMonth && *installMonth == month) {
        return *install;
    }
    QString id;
    id.reserve(32);
    QRandomGenerator &random = *QRandomGenerator::system();
    for (int i = 0; i < 16; ++i) {
        // Each byte gives exactly two hex digits, 10 becoming "0a", so 16 bytes make 32
        // characters.
        id += QString::number(random.bounded(256), 16).rightJustified(2, u'0');
    }
    install = id;
    installMonth = month;
    return id;
}

void StatsState::markReported(const StatsReport &report, const QDateTime &now)
{
    const QString day = Telemetry::dayString(now);
    // The day comes from `now`, not from the report, so a report delivered after midnight UTC
    // counts for the new day.
    lastDay = day;
    lastMonth = Telemetry::monthOf(day);
    reportedEver = true;
    // Subtracts instead of resetting, so that use counted after the report was built is kept: 12
    // sessions now and 10 reported leave 2.
    sessions = std::max(0, sessions - report.sessions.value_or(0));
    minutes = std::max(0, minutes - report.minutes.value_or(0));
    if (!report.tools) {
        return;
    }
    for (auto it = report.tools->begin(); it != report.tools->end(); ++it) {
        const int remainder = tools.value(it.key(), 0) - it.value();
        // Spent tools are removed rather than kept at 0, which frees their places under maxTools.
        // A tool no longer in the map gives a negative remainder, and removing it does nothing.
        if (remainder < 1) {
            tools.remove(it.key());
        } else {
            tools.insert(it.key(), remainder);
        }
    }
}

QJsonObject StatsState::toJson() const
{
    QJsonObject object;
    if (lastDay) {
        object.insert(QStringLiteral("lastDay"), *lastDay);
    }
    if (lastMonth) {
        object.insert(QStringLiteral("lastMonth"), *lastMonth);
    }
    object.insert(QStringLiteral("reportedEver"), reportedEver);
    object.insert(QStringLiteral("sessions"), sessions);
    object.insert(QStringLiteral("minutes"), minutes);
    object.insert(QStringLiteral("tools"), json::countsObject(tools));
    if (install) {
        object.insert(QStringLiteral("install"), *install);
    }
    if (installMonth) {
        object.insert(QStringLiteral("installMonth"), *installMonth);
    }
    return object;
}

std::optional<StatsState> StatsState::fromJson(const QJsonObject &object)
{
    bool ok = true;
    StatsState state;
    // The day, month and install fields may be absent, as in a state that has never reported; the
    // counters and reportedEver must be present.
    state.lastDay = json::optionalField<QString>(object, QStringLiteral("lastDay"), json::text, ok);
    state.lastMonth = json::optionalField<QString>(object, QStringLiteral("lastMonth"), json::text, ok);
    state.reportedEver = json::requiredField<bool>(object, QStringLiteral("reportedEver"), json::boolean, ok);
    state.sessions = json::requiredField<int>(object, QStringLiteral("sessions"), json::integer, ok);
    state.minutes = json::requiredField<int>(object, QStringLiteral("minutes"), json::integer, ok);
    state.tools = json::requiredField<QMap<QString, int>>(object, QStringLiteral("tools"), json::counts, ok);
    state.install = json::optionalField<QString>(object, QStringLiteral("install"), json::text, ok);
    state.installMonth = json::optionalField<QString>(object, QStringLiteral("installMonth"), json::text, ok);
    if (!ok) {
        return std::nullopt;
    }
    return state;
}

} // namespace ostrel::telemetry
