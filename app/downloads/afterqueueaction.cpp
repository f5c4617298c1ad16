/*
 * Puts the computer to sleep or shuts it down some time after a queue has finished, with a toast
 * that offers to cancel. queueFinished() checks that the machine can do it, schedules fire() and
 * shows the toast for the same length of time. fire() asks the owner once more whether the action
 * is still due and then hands it to logind. m_waiting holds the scheduled calls by queue id, which
 * is how a repeated report is recognised. Steps that do not succeed end as "power" breadcrumbs.
 */
#include "afterqueueaction.h"

#include "desktop/logindpower.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"

namespace ostrel::downloadsui {

using desktop::LogindPower;
using downloads::DownloadQueue;
using localisation::L10n;

namespace {

// Every value other than sleep maps to power off, "nothing" included, so callers must sort that
// one out first. queueFinished() does so before it asks for the ability or schedules fire().
LogindPower::Action powerAction(DownloadQueue::AfterDone afterDone)
{
    return afterDone == DownloadQueue::AfterDone::sleep ? LogindPower::Action::suspend
                                                        : LogindPower::Action::powerOff;
}

// The breadcrumb word of an action.
QString actionWord(DownloadQueue::AfterDone afterDone)
{
    return afterDone == DownloadQueue::AfterDone::sleep ? QStringLiteral("sleep") : QStringLiteral("shutdown");
}

QString outcomeWord(LogindPower::Outcome outcome)
{
    switch (outcome) {
    case LogindPower::Outcome::done:
        return QStringLiteral("done");
    case LogindPower::Outcome::unavailable:
        return QStringLiteral("unavailable");
    case LogindPower::Outcome::notAllowed:
        return QStringLiteral("notallowed");
    case LogindPower::Outcome::inhibited:
        return QStringLiteral("inhibited");
    case LogindPower::Outcome::failed:
        break;
    }
    return QStringLiteral("failed");
}

// Does nothing without telemetry, or when no breadcrumb line can be made from the detail.
void recordPowerStep(telemetry::Telemetry *telemetry, const QString &detail)
{
    if (!telemetry) {
        return;
    }
    if (const auto line = telemetry::Breadcrumb::line(QStringLiteral("power"), detail, QDateTime::currentDateTimeUtc())) {
        telemetry->recordStep(*line);
    }
}

} // namespace

AfterQueueAction::AfterQueueAction(Services services)
    : m_services(std::move(services))
{
}

AfterQueueAction::~AfterQueueAction()
{
    // The scheduled calls capture this object, so they must not outlive it.
    cancelAll();
}

void AfterQueueAction::queueFinished(const DownloadQueue &queue)
{
    // A queue id without an entry yields a default call here, so a first report passes. The test
    // is for a pending call, not for a mere entry; an entry that is no longer pending is replaced
    // by the insert below.
    if (queue.afterDone == DownloadQueue::AfterDone::nothing || m_waiting.value(queue.id).isPending()) {
        return;
    }
    // A machine that cannot do it is not told it will.
    LogindPower *power = m_services.power;
    if (!power || !LogindPower::allows(power->ability(powerAction(queue.afterDone)))) {
        leaveBreadcrumb(actionWord(queue.afterDone) + outcomeWord(LogindPower::Outcome::unavailable));
        return;
    }
    // The queue is captured by value, so fire() works with the choice as it was when the queue
    // finished. The entry goes first, so the queue no longer counts as waiting while its action
    // runs.
    run::DelayedCall call = m_services.scheduler->schedule(m_services.delay, [this, queue] {
        m_waiting.remove(queue.id);
        fire(queue);
    });
    m_waiting.insert(queue.id, call);

    run::ToastController &toast = *m_services.toast;
    const bool sleep = queue.afterDone == DownloadQueue::AfterDone::sleep;
    // The toast's model is shared, so a cancel handler set earlier must not stay with this offer.
    toast.model().setOnCancel({});
    // The button cancels this action only; the toast closes after it.
    toast.model().setOnOffer([call]() mutable { call.cancel(); });
    toast.model().setState(run::ToastModel::Offer {
        .title = L10n::text(sleep ? u"dm.after.sleeping" : u"dm.after.shuttingDown"),
        .detail = queue.name,
        .actionTitle = L10n::text(u"common.cancel"),
        .symbol = sleep ? QStringLiteral("moon.zzz.fill") : QStringLiteral("power"),
        .wraps = true,
    });
    toast.present();
    toast.scheduleHide(m_services.delay);
}

void AfterQueueAction::cancelAll()
{
    for (run::DelayedCall &call : m_waiting) {
        call.cancel();
    }
    m_waiting.clear();
}

void AfterQueueAction::fire(const DownloadQueue &queue)
{
    // A missing stillDue callback counts as "not due". It has to be tested before the call, since
    // calling an empty std::function throws.
    if (!m_services.power || !m_services.stillDue || !m_services.stillDue(queue)) {
        return;
    }
    const QString word = actionWord(queue.afterDone);
    m_services.power->perform(powerAction(queue.afterDone),
                              [telemetry = m_services.telemetry, word](LogindPower::Outcome outcome) {
                                  if (outcome != LogindPower::Outcome::done) {
                                      // The two words are joined without a space: a shutdown that
                                      // is inhibited is recorded as "shutdowninhibited".
                                      recordPowerStep(telemetry, word + outcomeWord(outcome));
                                  }
                              });
}

void AfterQueueAction::leaveBreadcrumb(const QString &detail)
{
    recordPowerStep(m_services.telemetry, detail);
}

} // namespace ostrel::downloadsui
