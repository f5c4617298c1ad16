#include "wheelcontroller.h"

#include "linkreading.h"
#include "wheeldropview.h"
#include "wheelpanel.h"
#include "wheelview.h"

#include "actions/actionregistry.h"
#include "downloads/linktools.h"
#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "shell/feedback.h"
#include "shell/motionpolicy.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"
#include "ui/bytecount.h"
#include "wheel/modifierbinding.h"
#include "x11/dragmonitor.h"
#include "x11/dragsensor.h"
#include "x11/pasteboardreaders.h"
#include "x11/promisereceiver.h"
#include "x11/x11dragsensor.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace ostrel::wheelui {

using actions::ActionInput;
using actions::ActionMode;
using actions::ActionPtr;
using localisation::L10n;

namespace {

bool isSingleWebLink(const QList<QUrl> &urls)
{
    return urls.size() == 1 && !urls.first().isLocalFile();
}

WheelController *currentWheel = nullptr;

} // namespace

WheelController *WheelController::current()
{
    return currentWheel;
}

void WheelController::setCurrent(WheelController *wheel)
{
    currentWheel = wheel;
}

WheelController::WheelController(Services services, QObject *parent)
    : QObject(parent)
    , m_monitor(std::make_unique<x11::DragMonitor>(services.sensor ? std::move(services.sensor)
                                                                   : std::make_unique<x11::X11DragSensor>(),
                                                   linkReading()))
    , m_runner(*services.runner)
    , m_settings(*services.settings)
    , m_registry(*services.registry)
    , m_feedback(*services.feedback)
    , m_motion(*services.motion)
    , m_telemetry(*services.telemetry)
    , m_scheduler(services.scheduler ? *services.scheduler : run::DelayScheduler::mainLoop())
    , m_pointer(std::move(services.pointer))
    , m_translucent(std::move(services.translucent))
{
    m_clickModifierTimer.setInterval(clickModifierInterval);
    connect(&m_clickModifierTimer, &QTimer::timeout, this, &WheelController::pollClickModifiers);
}

WheelController::~WheelController()
{
    m_classifyTask.discard();
    // The panel's drop view calls back into this controller: it goes first.
    m_panel.reset();
}

bool WheelController::start()
{
    if (m_started) {
        return true;
    }
    m_started = true;
    m_model.onActivate = [self = QPointer<WheelController>(this)](const QString &id) {
        if (self) {
            self->activatePetal(id);
        }
    };
    connect(m_monitor.get(), &x11::DragMonitor::dragBegan, this, &WheelController::dragBegan);
    connect(m_monitor.get(), &x11::DragMonitor::modifiersChanged, this, [this](Qt::KeyboardModifiers held) {
        modifiersChanged(wheel::ModifierBinding::fromQt(held));
    });
    connect(m_monitor.get(), &x11::DragMonitor::dragEnded, this, &WheelController::dragEnded);
    // In click mode a modifier key is seen at once, as during a drag.
    connect(&m_monitor->sensor(), &x11::DragSensor::modifierKeyMoved, this, [this] {
        if (m_clickMode) {
            pollClickModifiers();
        }
    });
    // Escape folds every open wheel, whatever opened it; a run it started
    // goes on.
    connect(&m_monitor->sensor(), &x11::DragSensor::escapePressed, this, [this] {
        if (m_model.phase().kind == Phase::open) {
            close(true);
        }
    });
    const bool watching = m_monitor->start();
    m_scheduler.schedule(panelBuildDelay, [self = QPointer<WheelController>(this)] {
        if (self) {
            self->buildPanel();
        }
    });
    return watching;
}

QPoint WheelController::pointer() const
{
    return m_pointer ? m_pointer() : QCursor::pos();
}

QPoint WheelController::dragPointer() const
{
    // The drag monitor's poll has just read the pointer along with the keys:
    // asking the server again would cost the opening a round trip.
    if (const std::optional<QPoint> polled = m_monitor->pointerPosition()) {
        return *polled;
    }
    return pointer();
}

WheelPanel &WheelController::panel()
{
    if (!m_panel) {
        const QPointer<WheelController> self(this);
        WheelDropView::Handler handler {
            .drop = [self](const QString &id, const QMimeData &data, QPoint point) {
                return self && self->handleDrop(id, data, point);
            },
            .hoverChanged = [self](const std::optional<QString> &id) {
                if (self) {
                    self->hoverChanged(id);
                }
            },
            .click = [self](const QString &id) {
                if (self) {
                    self->activatePetal(id);
                }
            },
            .clickOutside = [self] {
                if (self) {
                    self->close(true);
                }
            },
        };
        m_panel = std::make_unique<WheelPanel>(m_model, std::move(handler), m_translucent);
    }
    return *m_panel;
}

void WheelController::buildPanel()
{
    if (m_panel) {
        return;
    }
    panel();
    preparePanel();
    Q_EMIT panelReady();
}

void WheelController::preparePanel()
{
    // The native window exists before the first drag, and the drawings the
    // first frames need are made now rather than while the user waits. The
    // petals drawn ahead take turns among the modes, the first of each. (The
    // panel asked for the compositor when it was made, so the compositor is
    // followed from then on: an opening never has to ask.)
    m_panel->winId();
    const QScreen *screen = m_panel->screen() ? m_panel->screen() : QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSet<QString> disabled = m_settings.disabledPetals();
    QList<QList<ActionPtr>> byMode;
    qsizetype longest = 0;
    for (const ActionMode mode : ActionMode::allCases()) {
        QList<ActionPtr> list;
        for (const ActionPtr &action : m_registry.modeActions(mode)) {
            if (!disabled.contains(action->id())) {
                list.append(action);
            }
        }
        longest = std::max(longest, list.size());
        byMode.append(list);
    }
    QList<ActionPtr> petals;
    for (qsizetype i = 0; i < longest; ++i) {
        for (const QList<ActionPtr> &list : std::as_const(byMode)) {
            if (i < list.size()) {
                petals.append(list.at(i));
            }
        }
    }
    m_panel->view().prepare(petals, scale);
}

// MARK: the drag

void WheelController::dragBegan(const x11::DraggedItems &items)
{
    if (!m_settings.wheelEnabled()) {
        return;
    }
    m_items = items;
    m_lastFlags = 0;
    m_input.reset();
    m_prefetched.clear();
    m_model.setSizeText({});
    m_classifyTask.discard();

    const QSet<QString> disabled = m_settings.disabledPetals();
    const QList<QUrl> urls = items.urls;
    const bool promise = items.isPromise;
    actions::ActionRegistry *registry = &m_registry;
    // Without a compositor the wheel opens cut to its outline: the cuts for
    // the layouts this drag can open with are made beside the lists, not
    // after the key press.
    const int cutSide = m_panel && !m_panel->translucentNow() ? m_panel->width() : 0;
    // A newer drag discards this task: its result is then never delivered.
    m_classifyTask = foundation::runTask<Classification>(
        this,
        [urls, registry, disabled, cutSide, promise](const foundation::TaskControl &) {
            return classify(urls, *registry, disabled, cutSide, promise);
        },
        {},
        [this, urls](foundation::TaskOutcome<Classification> outcome) {
            if (outcome.hasValue()) {
                applyClassification(outcome.value(), urls);
            }
        });
}

WheelController::Classification WheelController::classify(const QList<QUrl> &urls,
                                                          const actions::ActionRegistry &registry,
                                                          const QSet<QString> &disabled,
                                                          int cutSide,
                                                          bool promise)
{
    Classification result;
    result.input = ActionInput(urls);
    for (const ActionMode mode : ActionMode::allCases()) {
        QList<ActionPtr> list;
        if (promise) {
            // What the source will write is not known until the drop: every
            // petal of the mode is offered, and the chosen action gets the
            // received files.
            for (const ActionPtr &action : registry.modeActions(mode)) {
                if (!disabled.contains(action->id())) {
                    list.append(action);
                }
            }
        } else {
            list = registry.acceptingActions(mode, result.input, disabled);
        }
        result.lists.insert(mode, list);
    }
    result.totalBytes = ui::totalByteSize(urls);
    if (cutSide > 0) {
        QSet<int> counts;
        for (const QList<ActionPtr> &list : std::as_const(result.lists)) {
            counts.insert(int(std::min<qsizetype>(list.size(), wheel::WheelGeometry::maxPetals)));
        }
        for (const int count : std::as_const(counts)) {
            result.cuts.append({ count, WheelPanel::cutFor(wheel::WheelGeometry(count), std::nullopt, cutSide) });
        }
    }
    return result;
}

void WheelController::applyClassification(const Classification &result, const QList<QUrl> &urls)
{
    if (!m_items || m_items->urls != urls) {
        return;
    }
    m_input = result.input;
    m_prefetched = result.lists;
    if (m_panel) {
        for (const auto &[count, region] : result.cuts) {
            m_panel->keepCut(wheel::WheelGeometry(count), region);
        }
    }
    if (urls.isEmpty()) {
        m_model.setSizeText({});
    } else if (isSingleWebLink(urls)) {
        m_model.setSizeText(downloads::LinkTools::displayHost(urls.first()));
    } else {
        m_model.setSizeText(ui::byteCountText(result.totalBytes));
    }
    if (m_pendingMode) {
        loadPetals(*m_pendingMode);
    } else if (m_model.phase().kind == Phase::open) {
        loadPetals(m_model.mode());
    }
}

void WheelController::modifiersChanged(quint64 modifiers)
{
    const quint64 added = modifiers & ~m_lastFlags;
    m_lastFlags = modifiers;
    if (!m_settings.wheelEnabled() || !m_items) {
        return;
    }
    const Phase::Kind phase = m_model.phase().kind;
    if (phase != Phase::hidden && phase != Phase::open) {
        return;
    }
    // Letting go of keys keeps an open wheel as it is.
    if (phase == Phase::open && added == 0) {
        return;
    }
    std::optional<ActionMode> mode = m_settings.mode(modifiers);
    if (!mode) {
        return;
    }
    // One web link (also one that a shortcut file stood for) always opens
    // the download wheel, whichever bound keys are held.
    if (isSingleWebLink(m_items->urls)) {
        mode = ActionMode::download;
    }
    if (phase == Phase::hidden) {
        show(*mode, dragPointer());
    } else if (*mode != m_model.mode()) {
        switchMode(*mode);
    }
}

void WheelController::dragEnded()
{
    m_items.reset();
    m_pendingMode.reset();
    m_scheduler.schedule(dragEndCloseDelay, [self = QPointer<WheelController>(this)] {
        // A wheel that took a drop is running by now and stays.
        if (self && !self->m_items && self->m_model.phase().kind == Phase::open) {
            self->close(true);
        }
    });
}

// MARK: petals and showing

QString WheelController::summaryText() const
{
    if (m_input) {
        if (m_input->count() == 1) {
            return L10n::text(m_input->kinds().first().titleKey());
        }
        return L10n::plural(u"files", m_input->count());
    }
    if (m_items && m_items->isPromise) {
        return L10n::text(u"wheel.promised");
    }
    return L10n::plural(u"files", m_items ? m_items->urls.size() : 0);
}

void WheelController::loadPetals(ActionMode mode)
{
    m_model.setMode(mode);
    const bool promise = m_items && m_items->isPromise;
    m_model.setSummary(promise ? L10n::text(u"wheel.promised") : summaryText());
    if (const auto it = m_prefetched.constFind(mode); it != m_prefetched.constEnd()) {
        m_pendingMode.reset();
        m_model.setPetals(m_settings.orderedPetals(it.value(), mode), mode);
        if (promise && !it.value().isEmpty()) {
            // The files arrive only with the drop: the centre says so.
            m_model.setEmptyMessage(L10n::text(u"wheel.promisedHint"));
        }
        return;
    }
    m_pendingMode = mode;
    m_model.setPetals({}, mode);
    m_model.setEmptyMessage(L10n::text(promise ? u"wheel.promisedHint" : u"wheel.loading"));
}

void WheelController::show(ActionMode mode, std::optional<QPoint> point)
{
    m_model.setMotion(m_motion.level());
    m_model.setHoveredID(std::nullopt);
    m_model.setRunningID(std::nullopt);
    m_model.setProgress(0);
    loadPetals(mode);

    WheelPanel &wheel = panel();
    // Not value_or: that would ask for the pointer even with a point given.
    wheel.place(point ? *point : pointer(), m_model.geometry());
    // Shown without taking focus (the drag source keeps it), in front, as
    // the answer to the key press or click that opened it.
    wheel.show();
    m_monitor->sensor().watchEscape(x11::DragSensor::EscapeWatch::seen);
    m_raiser.raise(wheel.winId(), m_monitor->sensor().lastEventTime());
    // The trail of steps is written once the wheel is on its way to the screen.
    if (const auto line = telemetry::Breadcrumb::line(QStringLiteral("wheel"), mode.rawValue(), QDateTime::currentDateTimeUtc())) {
        m_telemetry.recordStep(*line);
    }

    m_model.setPhase({ Phase::open });
    m_model.setBloomed(false);
    bloomNextTurn();
    m_feedback.hapticLevelChange();
    Q_EMIT shown(mode);
}

void WheelController::switchMode(ActionMode mode)
{
    loadPetals(mode);
    if (m_model.motion() != WheelModel::Level::minimal) {
        m_model.setBloomed(false);
        bloomNextTurn();
    }
    m_feedback.hapticLevelChange();
}

void WheelController::bloomNextTurn()
{
    m_bloomWork.cancel();
    m_bloomWork = m_scheduler.schedule(std::chrono::milliseconds(0), [self = QPointer<WheelController>(this)] {
        if (self && self->m_model.phase().kind != Phase::hidden) {
            self->m_model.setBloomed(true);
        }
    });
}

void WheelController::close(bool animated)
{
    // A bloom still to come would undo the fold.
    m_bloomWork.cancel();
    endClickMode();
    if (animated && m_model.motion() != WheelModel::Level::minimal) {
        // The petals fold; the panel goes when they have, unless the wheel
        // bloomed again meanwhile.
        m_model.setBloomed(false);
        m_scheduler.schedule(foldDuration, [self = QPointer<WheelController>(this)] {
            if (self && !self->m_model.bloomed()) {
                self->orderOut();
            }
        });
        return;
    }
    orderOut();
}

void WheelController::orderOut()
{
    if (m_panel) {
        m_panel->hide();
    }
    m_monitor->sensor().watchEscape(x11::DragSensor::EscapeWatch::off);
    m_model.reset();
}

void WheelController::closeClickWheel()
{
    if (m_clickMode && m_model.phase().kind == Phase::open) {
        close(true);
    }
}

void WheelController::hoverChanged(const std::optional<QString> &petalID)
{
    if (m_model.phase().kind != Phase::open) {
        return;
    }
    m_model.setHoveredID(petalID);
    if (petalID) {
        m_feedback.hapticAlignment();
    }
}

// MARK: running

void WheelController::markRunning(const QString &petalID)
{
    m_model.setPhase({ Phase::running });
    m_model.setRunningID(petalID);
    m_model.setHoveredID(std::nullopt);
    m_model.setProgress(0);
    m_feedback.playSound(shell::dropSound);
}

void WheelController::runAction(const ActionPtr &action, const ActionInput &input, QPoint point)
{
    const QPointer<WheelController> self(this);
    run::WheelCallbacks callbacks {
        .progress = [self](double fraction) {
            if (self) {
                self->m_model.setProgress(fraction);
            }
        },
        .completion = [self](run::WheelAnswer answer) {
            if (self) {
                self->finishRun(answer);
            }
        },
    };
    m_runner.run(action, input.urls(), input.kinds(), m_panel.get(), QPointF(point), std::move(callbacks));
}

bool WheelController::handleDrop(const QString &petalID, const QMimeData &data, QPoint screenPoint)
{
    const ActionPtr action = m_registry.action(petalID);
    if (!action) {
        return false;
    }
    QList<QUrl> urls = x11::pasteboardFileURLs(data, linkReading());
    if (urls.isEmpty()) {
        if (const auto link = x11::pasteboardWebLink(data, linkReading())) {
            urls = { *link };
        }
    }
    // A source that lets its data go before the drop is read (seen with busy
    // sources) drops an empty list: the files are then those the drag showed
    // while it crossed the screen, the ones the wheel opened for.
    if (urls.isEmpty() && m_input && !m_input->urls().isEmpty()) {
        urls = m_input->urls();
    }
    markRunning(petalID);
    if (!urls.isEmpty()) {
        const ActionInput input = m_input && m_input->urls() == urls ? *m_input : ActionInput(urls);
        runAction(action, input, screenPoint);
        return true;
    }
    // Only promises: the files are received first (bounded by a time-out,
    // inside the drop, while the source still answers). When none arrives
    // the run ends as failed and the wheel folds: it never stays running.
    const QList<QUrl> received = x11::PromiseReceiver::receive(data);
    if (received.isEmpty()) {
        finishRun(run::WheelAnswer::failed);
        return true;
    }
    runAction(action, ActionInput(received), screenPoint);
    return true;
}

void WheelController::activatePetal(const QString &petalID)
{
    if (!m_input || m_model.phase().kind != Phase::open) {
        return;
    }
    const ActionPtr action = m_registry.action(petalID);
    if (!action) {
        return;
    }
    endClickMode();
    markRunning(petalID);
    m_items.reset();
    runAction(action, *m_input, pointer());
}

void WheelController::finishRun(run::WheelAnswer answer)
{
    if (m_model.phase().kind != Phase::running) {
        return;
    }
    switch (answer) {
    case run::WheelAnswer::succeeded:
        m_model.setProgress(1);
        m_model.setPhase(Phase::finishedWith(true));
        m_scheduler.schedule(successCloseDelay, [self = QPointer<WheelController>(this)] {
            if (self) {
                self->close(true);
            }
        });
        return;
    case run::WheelAnswer::failed:
        close(true);
        return;
    case run::WheelAnswer::handedOver:
        close(false);
        return;
    }
}

// MARK: click mode

void WheelController::openAt(const QList<QUrl> &urls, ActionMode mode, QPoint screenPoint)
{
    if (urls.isEmpty()) {
        return;
    }
    if (m_model.phase().kind != Phase::hidden) {
        endClickMode();
        orderOut();
    }
    m_classifyTask.discard();
    m_items = x11::DraggedItems { urls, false };
    m_pendingMode.reset();
    const ActionMode wheelMode = isSingleWebLink(urls) ? ActionMode(ActionMode::download) : mode;

    // Worked out at once: a click-mode wheel holds a few chosen files.
    m_input = ActionInput(urls);
    m_prefetched.clear();
    const QSet<QString> disabled = m_settings.disabledPetals();
    for (const ActionMode each : ActionMode::allCases()) {
        m_prefetched.insert(each, m_registry.acceptingActions(each, *m_input, disabled));
    }
    m_model.setSizeText(isSingleWebLink(urls) ? downloads::LinkTools::displayHost(urls.first())
                                              : ui::byteCountText(ui::totalByteSize(urls)));

    // Presses seen up to now (the click that chose the menu item) are not
    // clicks elsewhere.
    m_clickModeSince = m_monitor->sensor().lastEventTime();
    show(wheelMode, screenPoint);

    m_clickMode = true;
    m_panel->dropView().setClickMode(true);
    // While it shows, Escape is this wheel's alone, as an open menu's is:
    // the window that has the keyboard does not get it.
    m_monitor->sensor().watchEscape(x11::DragSensor::EscapeWatch::taken);
    m_clickMonitor = connect(&m_monitor->sensor(), &x11::DragSensor::buttonPressed, this,
                             [this](Qt::MouseButton, quint32 time) { clickElsewhere(time); });
    m_clickFlags = 0;
    m_clickModifierTimer.start();
}

void WheelController::endClickMode()
{
    if (m_panel) {
        m_panel->dropView().setClickMode(false);
    }
    if (m_clickMode) {
        m_monitor->sensor().watchEscape(x11::DragSensor::EscapeWatch::seen);
    }
    m_clickMode = false;
    if (m_clickMonitor) {
        disconnect(m_clickMonitor);
        m_clickMonitor = {};
    }
    m_clickModifierTimer.stop();
}

void WheelController::clickElsewhere(quint32 serverTime)
{
    if (!m_clickMode || m_model.phase().kind != Phase::open || !m_panel) {
        return;
    }
    // Server times wrap after 49 days; a press older than the opening is
    // the one that opened the wheel.
    if (qint32(serverTime - m_clickModeSince) <= 0 && m_clickModeSince != 0) {
        return;
    }
    // A press on the wheel's own window is the drop view's to judge.
    const QPoint at = pointer();
    const QPoint local = at - m_panel->pos();
    const QRegion mask = m_panel->mask();
    const bool onPanel = m_panel->isVisible() && m_panel->rect().contains(local)
        && (mask.isEmpty() || mask.contains(local));
    if (!onPanel) {
        close(true);
    }
}

void WheelController::pollClickModifiers()
{
    if (!m_clickMode || m_model.phase().kind != Phase::open) {
        return;
    }
    const quint64 flags = wheel::ModifierBinding::fromQt(m_monitor->sensor().pointer().modifiers);
    if (flags == m_clickFlags) {
        return;
    }
    const quint64 added = flags & ~m_clickFlags;
    m_clickFlags = flags;
    // Pressing a bound combination switches; letting go never does, and the
    // download wheel is never forced here.
    if (added == 0) {
        return;
    }
    if (const auto mode = m_settings.mode(flags); mode && *mode != m_model.mode()) {
        switchMode(*mode);
    }
}

} // namespace ostrel::wheelui
