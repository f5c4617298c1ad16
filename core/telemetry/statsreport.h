#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace ostrel::telemetry {

struct StatsState;

// One usage-statistics report (the daily "report") or one-off event ("optin",
// "optout"). A plain value; an event carries only `app` and `event`.
struct StatsReport {
    QString app;
    QString event;
    std::optional<QString> platform;
    std::optional<QString> lang;
    std::optional<QString> version;
    std::optional<QString> os;
    // No daily report was delivered from this installation yet.
    std::optional<bool> firstEver;
    // None was delivered in the current calendar month (UTC) yet.
    std::optional<bool> firstThisMonth;
    std::optional<int> sessions;
    std::optional<int> minutes;
    // The installation's identifier for the current month.
    std::optional<QString> install;
    std::optional<QMap<QString, int>> tools;

    bool operator==(const StatsReport &) const = default;

    // A one-off event: only `app` and `event` are set.
    static StatsReport eventReport(const QString &name);

    // The daily report from the stored state, or nothing when one was already
    // delivered on `now`'s UTC day. May give the state a new monthly install
    // id (the caller stores the state when a report comes out); counts are
    // not reduced here, only once the report is delivered.
    static std::optional<StatsReport> daily(
        const QDateTime &now, const QString &language, const QString &version, const QString &os, StatsState &state);

    // Every field with a value, under its own name.
    QJsonObject toJson() const;
    // Nothing when `app` or `event` is missing or a field has the wrong type.
    static std::optional<StatsReport> fromJson(const QJsonObject &object);
};

} // namespace ostrel::telemetry
