#include "apptelemetry.h"

#include "shell/userdefaults.h"
#include "telemetry/referencecode.h"

namespace ostrel::services {

AppTelemetry::AppTelemetry(shell::UserDefaults &defaults)
    : m_defaults(defaults)
{
}

AppTelemetry &AppTelemetry::shared()
{
    static AppTelemetry instance(shell::UserDefaults::standard());
    return instance;
}

bool AppTelemetry::enabled() const
{
    return !m_defaults.contains(enabledKey) || m_defaults.value(enabledKey).toBool();
}

void AppTelemetry::recordStep(const QString &line)
{
    m_steps.append(line);
}

QString AppTelemetry::reportError(const QString &, const QString &)
{
    // The code is made in every case; the scrubbed report that would carry it
    // comes with the sending side of telemetry.
    return telemetry::ReferenceCode::make();
}

void AppTelemetry::countToolUse(const QString &)
{
    // Usage counts start with the sending side of telemetry.
}

} // namespace ostrel::services
