#pragma once

#include "downloads/downloadmodel.h"
#include "run/delayscheduler.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

namespace ostrel::desktop {
class LogindPower;
}
namespace ostrel::run {
class ToastController;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::downloadsui {

// What a queue that finished asks for: put the computer to sleep or shut it
// down after a grace time. The toast says so for the whole grace time and
// its button cancels; a queue has at most one action waiting, however often
// it reports finishing. When the time is up the action runs only if the
// owner still finds it due (the queue is there with the same choice and
// nothing of it is left to run), and only through logind, which may refuse:
// a refusal leaves a breadcrumb and nothing else. Main thread only; the
// services must outlive it.
class AfterQueueAction final {
public:
    struct Services {
        run::ToastController *toast = nullptr;
        telemetry::Telemetry *telemetry = nullptr;
        run::DelayScheduler *scheduler = nullptr;
        // Null: no power action.
        desktop::LogindPower *power = nullptr;
        std::chrono::milliseconds delay { 30000 };
        // Whether the action the finished queue asked for is still wanted
        // at the end of the grace time.
        std::function<bool(const downloads::DownloadQueue &finished)> stillDue;
    };

    explicit AfterQueueAction(Services services);
    ~AfterQueueAction();
    Q_DISABLE_COPY_MOVE(AfterQueueAction)

    // The engine reported that `queue` has nothing left to run.
    void queueFinished(const downloads::DownloadQueue &queue);
    // Drops every waiting action (the computer goes to sleep anyway).
    void cancelAll();
    bool isWaiting(const QString &queueID) const { return m_waiting.contains(queueID); }

private:
    void fire(const downloads::DownloadQueue &queue);
    void leaveBreadcrumb(const QString &detail);

    Services m_services;
    QHash<QString, run::DelayedCall> m_waiting;
};

} // namespace ostrel::downloadsui
