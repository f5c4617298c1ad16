#pragma once

#include "telemetry/steplog.h"
#include "telemetry/telemetry.h"

namespace ostrel::shell {
class UserDefaults;
}

namespace ostrel::services {

// The application's telemetry. Sending statistics and reports is not built
// yet: until it is, failures get their reference codes, the trail of steps is
// kept in memory for the reports to come, and nothing else is recorded (no
// usage counts, no queued reports). Main thread, except recordStep (any).
class AppTelemetry final : public telemetry::Telemetry {
public:
    // `defaults` must outlive this object.
    explicit AppTelemetry(shell::UserDefaults &defaults);
    Q_DISABLE_COPY_MOVE(AppTelemetry)

    // Over the user defaults.
    static AppTelemetry &shared();

    static inline const QString enabledKey = QStringLiteral("ShareUsage");

    // Whether anonymous usage statistics and error reports are allowed: the
    // stored switch, on when it was never set.
    bool enabled() const;

    void recordStep(const QString &line) override;
    QString reportError(const QString &description, const QString &reason) override;
    void countToolUse(const QString &toolId) override;

    QStringList steps() const { return m_steps.lines(); }

private:
    shell::UserDefaults &m_defaults;
    telemetry::StepLog m_steps;
};

} // namespace ostrel::services
