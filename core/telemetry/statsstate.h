#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace ostrel::telemetry {

struct StatsReport;

// What usage statistics keep between runs: counters and tool uses since the
// last delivered daily report, and the installation's identifier of the month.
// A plain value; its users load, change and store it in one go on the main
// thread.
struct StatsState {
    // The day ("yyyy-MM-dd", UTC) and month of the last delivered daily report.
    std::optional<QString> lastDay;
    std::optional<QString> lastMonth;
    bool reportedEver = false;
    // Launches counted while statistics were on.
    int sessions = 0;
    // Reported and reduced like `sessions`; nothing adds to it.
    int minutes = 0;
    // Uses per tool id: at most `maxTools` ids, each count 1 to `maxCount`.
    QMap<QString, int> tools;
    // 32 lower-case hexadecimal digits, drawn for the month in `installMonth`.
    std::optional<QString> install;
    std::optional<QString> installMonth;

    static constexpr int maxTools = 80;
    static constexpr int maxCount = 10000;

    bool operator==(const StatsState &) const = default;

    static StatsState empty() { return {}; }

    // Counts one use; an id that is not a tool id, or a new id beyond the
    // 80th, is dropped, and a count never passes 10000.
    void tally(const QString &toolId);
    // The installation id for `month` ("yyyy-MM"): the stored one when it was
    // drawn for that month, else a fresh one from the system's random source,
    // which is stored with the month.
    QString monthlyInstallID(const QString &month);
    // After the statistics endpoint accepted `report`: records the day and
    // takes away what the report counted, keeping what was counted since.
    void markReported(const StatsReport &report, const QDateTime &now);

    QJsonObject toJson() const;
    // Nothing when `reportedEver`, `sessions`, `minutes` or `tools` is missing
    // or any field has the wrong type.
    static std::optional<StatsState> fromJson(const QJsonObject &object);
};

} // namespace ostrel::telemetry
