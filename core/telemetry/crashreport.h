#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace ostrel::telemetry {

// One crash or error report: the reference code the user was shown, the
// scrubbed message, details and reason, and the last steps. A plain value;
// CrashReport::make is the only way the application builds one.
struct CrashReport {
    QString app;
    QString code;
    QString message;
    QString stack;
    QString reason;
    bool fatal = false;
    QStringList screens;
    QString device;
    QString os;
    QString version;
    QString platform;
    QString lang;
    std::optional<QString> at;

    static constexpr int messageLength = 300;
    static constexpr int stackLength = 2000;
    static constexpr int reasonLength = 120;
    static constexpr int screenCount = 20;
    static constexpr int screenLength = 60;
    static constexpr int deviceLength = 60;
    static constexpr int osLength = 60;
    static constexpr int versionLength = 20;

    bool operator==(const CrashReport &) const = default;

    // Scrubs the free texts with the personal tokens (the process's own
    // unless given, as tests do; a reason of the tag form "kind:detail"
    // stays as it is), keeps the last 20 steps cut to 60 characters and
    // bounds the other texts.
    static CrashReport make(const QString &code,
        const QString &message,
        const QString &stack,
        const QString &reason,
        bool fatal,
        const QStringList &screens,
        const QString &device,
        const QString &os,
        const QString &version,
        const QString &lang,
        const std::optional<QString> &at,
        const std::optional<QStringList> &personalTokens = std::nullopt);

    QJsonObject toJson() const;
    // Nothing when a field other than `at` is missing or any has the wrong type.
    static std::optional<CrashReport> fromJson(const QJsonObject &object);
};

} // namespace ostrel::telemetry
