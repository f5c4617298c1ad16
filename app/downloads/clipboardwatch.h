#pragma once

#include "run/delayscheduler.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace ostrel::desktop {
class Clipboard;
}

namespace ostrel::downloadsui {

// Watches the clipboard for a newly copied file or media link while the
// user allows it: a poll every interval that looks at the content only when
// the clipboard's change count moved, skips what password managers mark
// secret, and hands each link on at most once while the application runs.
// What was on the clipboard when watching began is never offered. Nothing
// copied is ever written anywhere. Main thread only; the clipboard and the
// scheduler must outlive it.
class ClipboardWatch final {
public:
    using Offer = std::function<void(const QUrl &link)>;

    ClipboardWatch(desktop::Clipboard &clipboard,
                   run::DelayScheduler &scheduler,
                   std::chrono::milliseconds interval,
                   Offer offer);
    ~ClipboardWatch();
    Q_DISABLE_COPY_MOVE(ClipboardWatch)

    // Stops the poll; with `on`, takes the clipboard's change count as seen
    // and polls again.
    void watch(bool on);
    bool isWatching() const { return m_poll.isPending(); }

    // One poll.
    void check();

private:
    void scheduleNext();

    desktop::Clipboard &m_clipboard;
    run::DelayScheduler &m_scheduler;
    std::chrono::milliseconds m_interval;
    Offer m_offer;
    quint64 m_lastCount;
    // Links already offered (their encoded text); it only grows.
    QSet<QString> m_offered;
    run::DelayedCall m_poll;
};

} // namespace ostrel::downloadsui
