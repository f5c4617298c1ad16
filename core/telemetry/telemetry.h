#pragma once

#include <QString>

namespace ostrel::telemetry {

// What the action runner, the wheel and the windows ask of telemetry. The
// application's instance is AppTelemetry; tools and tests bring their own.
// Main thread, unless an implementation says otherwise.
class Telemetry {
public:
    virtual ~Telemetry() = default;

    // Appends one step line (made by Breadcrumb::line) to the trail of reports.
    virtual void recordStep(const QString &line) = 0;
    // A failure the user is shown with a code: always returns a fresh reference
    // code; queues an error report with `description` and `reason` only while
    // reports are allowed.
    virtual QString reportError(const QString &description, const QString &reason) = 0;
    // Counts one use of a tool while usage statistics are on.
    virtual void countToolUse(const QString &toolId) = 0;

protected:
    Telemetry() = default;
    Telemetry(const Telemetry &) = default;
    Telemetry &operator=(const Telemetry &) = default;
};

} // namespace ostrel::telemetry
