/*
 * Polls the clipboard and offers a newly copied link. watch() sets the starting change count and
 * begins a chain of delayed calls, in which scheduleNext() renews itself and runs check().
 */
#include "clipboardwatch.h"

#include "incominglinks.h"

#include "desktop/clipboard.h"

namespace ostrel::downloadsui {

ClipboardWatch::ClipboardWatch(desktop::Clipboard &clipboard,
                               run::DelayScheduler &scheduler,
                               std::chrono::milliseconds interval,
                               Offer offer)
    : m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_interval(interval)
    , m_offer(std::move(offer))
    , m_lastCount(clipboard.changeCount())
{
}

ClipboardWatch::~ClipboardWatch()
{
    m_poll.cancel();
}

void ClipboardWatch::watch(bool on)
{
    m_poll.cancel();
    if (!on) {
        return;
    }
    m_lastCount = m_clipboard.changeCount();
    scheduleNext();
}

void ClipboardWatch::scheduleNext()
{
    m_poll = m_scheduler.schedule(m_interval, [this] {
        // The next poll is scheduled before the check, so that an offer handler calling
        // watch(false) cancels it. The other way round, polling would start again after the
        // handler returned.
        scheduleNext();
        check();
    });
}

void ClipboardWatch::check()
{
    const quint64 count = m_clipboard.changeCount();
    if (count == m_lastCount) {
        return;
    }
    // Stored before the content is judged, so rejected content is not read again at the next poll.
    m_lastCount = count;
    if (m_clipboard.isConcealed()) {
        return;
    }
    const std::optional<QString> text = m_clipboard.text();
    if (!text) {
        return;
    }
    const std::optional<QUrl> link = IncomingLinks::clipboardLink(*text);
    if (!link) {
        return;
    }
    const QString key = link->toString(QUrl::FullyEncoded);
    if (m_offered.contains(key)) {
        return;
    }
    m_offered.insert(key);
    m_offer(*link);
}

} // namespace ostrel::downloadsui
