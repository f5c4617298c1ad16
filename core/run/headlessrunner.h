#pragma once

#include "actionrunner.h"
#include "preferencestore.h"
#include "recentstore.h"
#include "toastcontroller.h"

#include "telemetry/telemetry.h"

namespace ostrel::run {

// The runner for programs without windows, such as the command-line tool: the
// application's run path, with a toast that only holds its model (callers
// observe it), remembered options and recent results kept in memory, and
// telemetry that makes reference codes and records nothing. Main thread.
class HeadlessRunner final {
public:
    HeadlessRunner(std::function<actions::OutputPlanner()> planner, actions::ActionRegistry *registry = nullptr);
    Q_DISABLE_COPY_MOVE(HeadlessRunner)

    ActionRunner &runner() { return m_runner; }
    ToastController &toast() { return m_toast; }
    RecentStore &recents() { return m_recents; }

private:
    class QuietTelemetry final : public telemetry::Telemetry {
    public:
        void recordStep(const QString &) override { }
        QString reportError(const QString &, const QString &) override;
        void countToolUse(const QString &) override { }
    };

    MemoryPreferences m_preferences;
    RecentStore m_recents;
    TimerScheduler m_scheduler;
    ToastController m_toast;
    QuietTelemetry m_telemetry;
    ActionRunner m_runner;
};

} // namespace ostrel::run
