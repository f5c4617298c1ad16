/*
 * Connects the download engine with the toast, clipboard, power service and settings. Links from
 * outside pass through enqueue() into the engine, and the engine's reports come back as queued
 * calls that feed the mirror and the after-queue action. Around a suspend, pauseForSleep() notes
 * which items it stopped, a worker saves the store and resumeAfterWake() starts the noted items
 * again after a delay. That list, m_pausedForSleep, also tells queueStillFinished() that a queue
 * has work left. start() sets the schedule and sleep handling going; saveState() ends them before
 * the last save.
 */
#include "downloadscenter.h"

#include "incominglinks.h"

#include "desktop/logindpower.h"
#include "downloads/linktools.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "shell/appsettings.h"
#include "telemetry/telemetry.h"

#include <QPointer>

namespace ostrel::downloadsui {

using downloads::DownloadEngine;
using downloads::DownloadItem;
using downloads::DownloadKind;
using downloads::DownloadQueue;
using downloads::DownloadSource;
using downloads::DownloadState;
using downloads::LinkTools;
using localisation::L10n;

namespace {

// Queued items count although nothing is being transferred for them yet: a suspend pauses them
// too, and a queue holding one is not finished.
bool isLeftToRun(DownloadState state)
{
    return state == DownloadState::queued || downloads::DownloadStates::isActive(state);
}

} // namespace

// The initialisers build on each other: m_services is filled first and read by the rest, and the
// mirror takes the engine. The declaration order in the class therefore matters. Clipboard and
// scheduler are dereferenced here and must not be null.
DownloadsCenter::DownloadsCenter(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_engine(std::make_unique<DownloadEngine>(m_services.storePath, m_services.resolver, m_services.engineTiming))
    , m_mirror(std::make_unique<DownloadsMirror>(*m_engine))
    , m_clipboardWatch(*m_services.clipboard,
                       *m_services.scheduler,
                       m_services.timing.clipboardInterval,
                       [this](const QUrl &link) { offerLink(link); })
    , m_afterQueue(AfterQueueAction::Services {
          .toast = m_services.toast,
          .telemetry = m_services.telemetry,
          .scheduler = m_services.scheduler,
          .power = m_services.power,
          .delay = m_services.timing.afterQueueDelay,
          .stillDue = [this](const DownloadQueue &finished) { return queueStillFinished(finished); },
      })
{
    // One thread, so saves for sleeps in quick succession run one after the other.
    m_sleepSave.setMaxThreadCount(1);
    // The engine outlives none of these calls: the destructor closes it
    // (waiting for its threads) before anything else goes.
    m_engine->setHandlers({
        .onChange =
            [this](const DownloadItem &item) {
                // The item is captured by value because the call runs later, on the main thread.
                // With this object as context, calls still pending when it is destroyed are
                // dropped.
                QMetaObject::invokeMethod(
                    this, [this, item] { m_mirror->itemReported(item); }, Qt::QueuedConnection);
            },
        .onListChange =
            [this] { QMetaObject::invokeMethod(this, [this] { m_mirror->reload(); }, Qt::QueuedConnection); },
        .onQueueFinished =
            [this](const DownloadQueue &queue) {
                // This copy keeps the queue as it was when it finished; queueStillFinished() later
                // compares it with the engine's current one.
                QMetaObject::invokeMethod(
                    this, [this, queue] { m_afterQueue.queueFinished(queue); }, Qt::QueuedConnection);
            },
    });
    // Connected before start() starts the power service, so abilities it reports at once are not
    // missed.
    if (m_services.power) {
        connect(m_services.power,
                &desktop::LogindPower::abilitiesChanged,
                this,
                &DownloadsCenter::powerAbilitiesChanged);
    }
}

DownloadsCenter::~DownloadsCenter()
{
    // The worker uses the engine, so its save has to end before the engine is closed and
    // destroyed.
    m_sleepSave.waitForDone();
    m_engine->close();
}

void DownloadsCenter::start()
{
    // A second run would connect the sleep and wake slots again, and each signal would then be
    // handled twice.
    if (m_started) {
        return;
    }
    m_started = true;
    m_engine->start();
    m_scheduleTimer = m_services.scheduler->schedule(m_services.timing.scheduleInterval, [this] { scheduleTick(); });
    if (desktop::LogindPower *power = m_services.power) {
        connect(power, &desktop::LogindPower::willSleep, this, &DownloadsCenter::pauseForSleep);
        connect(power, &desktop::LogindPower::didWake, this, &DownloadsCenter::resumeAfterWake);
        power->start();
        power->holdSleepDelay();
    }
    watchClipboard();
}

void DownloadsCenter::scheduleTick()
{
    // Each tick schedules the next. The handle is stored every time so that saveState() can cancel
    // whichever call is pending.
    m_scheduleTimer = m_services.scheduler->schedule(m_services.timing.scheduleInterval, [this] { scheduleTick(); });
    m_engine->scheduleTick(m_services.now ? m_services.now() : QDateTime::currentDateTime());
}

// --- Links from outside ---

bool DownloadsCenter::handleURL(const QUrl &url)
{
    const std::optional<IncomingLinks::SchemeRequest> request = IncomingLinks::schemeRequest(url);
    if (!request) {
        return false;
    }
    enqueue(request->link, request->kind, DownloadQueue::mainID.toString());
    showWindow();
    return true;
}

QUuid DownloadsCenter::enqueue(const QUrl &link, std::optional<DownloadKind> kind, const QString &queueID)
{
    const QUuid id = add(link, kind, queueID);
    m_services.toast->showDone(L10n::text(u"dm.added"), L10n::outsideName(link.toDisplayString()), {});
    return id;
}

QUuid DownloadsCenter::add(const QUrl &link, std::optional<DownloadKind> kind, const QString &queueID)
{
    m_services.telemetry->countToolUse(kind ? QStringLiteral("download.media") : QStringLiteral("download.file"));
    DownloadSource source = DownloadSource::direct(link);
    // A given kind decides by itself, whatever the host. Without one, only a link that has a
    // service key becomes an api source; the rest stay direct.
    if (kind) {
        source = DownloadSource::api(link, kind->rawValue());
    } else if (!LinkTools::serviceKey(link).isEmpty()) {
        source = DownloadSource::api(link, DownloadKind(DownloadKind::video).rawValue());
    }
    return m_engine->add(source, downloadFolder(), std::nullopt, queueID, std::nullopt, true);
}

int DownloadsCenter::addLinks(const QString &text, std::optional<DownloadKind> kind, const QString &queueID)
{
    const QList<QUrl> links = IncomingLinks::linksInText(text);
    // Each link is counted and toasted on its own; text without links shows nothing and gives 0.
    for (const QUrl &link : links) {
        enqueue(link, kind, queueID);
    }
    return int(links.size());
}

QUrl DownloadsCenter::downloadFolder() const
{
    const shell::AppSettings &settings = *m_services.settings;
    // With the folder option chosen but no path stored, the fallback applies as well.
    if (settings.outputLocation() == shell::OutputLocation::folder && !settings.outputFolderPath().isEmpty()) {
        return QUrl::fromLocalFile(settings.outputFolderPath());
    }
    return DownloadEngine::fallbackFolder();
}

void DownloadsCenter::showWindow()
{
    Q_EMIT windowRequested();
}

// --- Clipboard ---

void DownloadsCenter::watchClipboard()
{
    // The setting is read at each call, so this has to be called again after it changes.
    m_clipboardWatch.watch(m_services.settings->watchClipboardLinks());
}

void DownloadsCenter::offerLink(const QUrl &link)
{
    run::ToastController &toast = *m_services.toast;
    // The toast is shared: a cancel handler left by its previous use must not fire for this offer.
    toast.model().setOnCancel({});
    // The toast outlives this object and may still hold the handler, hence the guarded pointer.
    toast.model().setOnOffer([self = QPointer<DownloadsCenter>(this), link] {
        if (self) {
            self->enqueue(link, std::nullopt, DownloadQueue::mainID.toString());
        }
    });
    toast.model().setState(run::ToastModel::Offer {
        .title = L10n::text(u"dm.clipboardOffer"),
        .detail = L10n::outsideName(LinkTools::displayHost(link) + link.path()),
        .actionTitle = L10n::text(u"dm.download"),
        .symbol = QStringLiteral("arrow.down.circle.fill"),
        .wraps = false,
    });
    toast.present();
    toast.scheduleHide(run::ToastController::offerHideDelay);
}

// --- Sleep and wake ---

void DownloadsCenter::pauseForSleep()
{
    // No power action runs into a sleep; after the wake the user decides.
    m_afterQueue.cancelAll();
    // A resume still waiting from the last wake: its items stay remembered.
    m_resumeWork.cancel();
    QList<QUuid> remembered;
    QList<QUuid> toPause;
    // Say A is running, B was paused by the user and C was paused by the last sleep with its
    // resume still pending. A and C are remembered, only A is paused now, and B stays paused after
    // the wake. Ids of items that have finished or gone drop out, as the list is replaced.
    for (const DownloadItem &item : m_engine->snapshot()) {
        if (isLeftToRun(item.state)) {
            remembered.append(item.id);
            toPause.append(item.id);
        } else if (item.state == DownloadState::paused && m_pausedForSleep.contains(item.id)) {
            remembered.append(item.id);
        }
    }
    m_pausedForSleep = remembered;
    for (const QUuid &id : std::as_const(toPause)) {
        m_engine->pause(id);
    }
    m_goingToSleep = true;
    saveForSleep();
}

void DownloadsCenter::saveForSleep()
{
    // The suspend waits for the inhibitor; it is let go once the pause is on disk.
    m_sleepSave.start([this] {
        m_engine->save();
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A wake before the save is through clears the flag; the late release is then
                // skipped and does not give up the delay needed for the next sleep.
                if (m_goingToSleep && m_services.power) {
                    m_services.power->releaseSleepDelay();
                }
            },
            Qt::QueuedConnection);
    });
}

void DownloadsCenter::resumeAfterWake()
{
    m_goingToSleep = false;
    // Two wakes in a row leave a single resume pending, counted from the later one.
    m_resumeWork.cancel();
    m_resumeWork = m_services.scheduler->schedule(m_services.timing.resumeDelay, [this] {
        // The list is emptied as it is taken, so an item the user pauses afterwards is not
        // mistaken for one paused by a sleep.
        const QList<QUuid> ids = std::exchange(m_pausedForSleep, {});
        for (const QUuid &id : ids) {
            m_engine->resume(id);
        }
    });
}

// --- After a queue ---

bool DownloadsCenter::queueStillFinished(const DownloadQueue &finished) const
{
    const QList<DownloadQueue> queues = m_engine->queues();
    const auto queue = std::find_if(queues.cbegin(), queues.cend(), [&](const auto &q) { return q.id == finished.id; });
    // The queue may have been deleted or given another action since it finished; either way the
    // old action is no longer due.
    if (queue == queues.cend() || queue->afterDone != finished.afterDone) {
        return false;
    }
    const QList<DownloadItem> items = m_engine->snapshot();
    // An item the user paused does not hold the action back, one paused for a sleep does. A queue
    // with no items left counts as finished.
    return std::none_of(items.cbegin(), items.cend(), [&](const DownloadItem &item) {
        return item.queueID == finished.id && (isLeftToRun(item.state) || m_pausedForSleep.contains(item.id));
    });
}

bool DownloadsCenter::canSleep() const
{
    return m_services.power
        && desktop::LogindPower::allows(m_services.power->ability(desktop::LogindPower::Action::suspend));
}

bool DownloadsCenter::canShutDown() const
{
    return m_services.power
        && desktop::LogindPower::allows(m_services.power->ability(desktop::LogindPower::Action::powerOff));
}

// --- The end ---

void DownloadsCenter::saveState()
{
    // The order matters: the worker's save ends first so that it cannot overlap the last one, the
    // pending calls are cancelled so that none reaches a closed engine, and the store is written
    // after close() so that it holds the state in which the transfers stopped. The destructor
    // calls close() again, so that call has to stand being repeated.
    m_sleepSave.waitForDone();
    m_afterQueue.cancelAll();
    m_scheduleTimer.cancel();
    m_resumeWork.cancel();
    m_clipboardWatch.watch(false);
    m_engine->close();
    m_engine->save();
}

} // namespace ostrel::downloadsui
