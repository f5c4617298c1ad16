/*
 * Drives the floating orb and the panel that opens beside it. Clicks, drags, drops and the hotkey
 * arrive as callbacks and end in a few moves: expand() and collapse() for the panel, tuck() and
 * untuck() for the orb at the screen edge, openWheel() for items. The windows share m_model, whose
 * expanded and tucked flags also tell delayed work whether it still applies. The windows are built
 * on demand, and delayed callbacks hold a QPointer, as the controller may be gone when they run.
 */
#include "orbcontroller.h"

#include "orbexpandedpanel.h"
#include "orbpanel.h"

#include "actions/actioninput.h"
#include "desktop/compositorwatch.h"
#include "desktop/filemanager.h"
#include "desktop/hotkey.h"
#include "desktop/session.h"
#include "desktop/x11windows.h"
#include "downloads/downloadaction.h"
#include "downloads/downloadclient.h"
#include "downloads/linktools.h"
#include "localisation/l10n.h"
#include "run/actionrunner.h"
#include "run/preferencestore.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"
#include "shell/appsettings.h"
#include "shell/clipboardreader.h"
#include "wheel/wheelcontroller.h"

#include <QClipboard>
#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ostrel::orb {

using localisation::L10n;
using Level = shell::MotionPolicy::Level;

namespace {

// Written by snapToEdge() and read by storedOrigin(); a place counts only when both keys are
// there.
const QString storedXKey = QStringLiteral("orbX");
const QString storedYKey = QStringLiteral("orbY");
// How many recent results the panel lists.
constexpr int recentCount = 5;
// One frame of an animation: a move's first step is taken at once.
constexpr int frameMilliseconds = 16;

// The order is kept because mainScreen() falls back to the first entry.
QList<OrbScreen> desktopScreens()
{
    QList<OrbScreen> found;
    // Qt lists the primary screen first.
    for (const QScreen *screen : QGuiApplication::screens()) {
        found.append({ screen->geometry(), screen->availableGeometry() });
    }
    return found;
}

std::optional<QString> desktopClipboardText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

// The move of every orb animation: fast at first, a little past the target,
// then settling on it.
QEasingCurve orbEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.3, 1.15), QPointF(1, 1));
    return curve;
}

// A duration of 0 tells animateOrbFrame() to place the orb without an animation.
int moveDuration(Level level)
{
    switch (level) {
    case Level::minimal:
        return 0;
    case Level::reduced:
        return 150;
    case Level::full:
        break;
    }
    return 320;
}

} // namespace

OrbController::OrbController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // These services have no substitute. The ones tested below are optional, and an empty one gets
    // the desktop's own.
    Q_ASSERT(m_services.settings && m_services.hotKey && m_services.runner && m_services.toast && m_services.recents
             && m_services.preferences && m_services.fileManager);
    if (!m_services.scheduler) {
        m_services.scheduler = &run::DelayScheduler::mainLoop();
    }
    if (!m_services.motion) {
        m_services.motion = [] { return shell::MotionPolicy::shared().level(); };
    }
    if (!m_services.readClipboard) {
        m_services.readClipboard = &shell::readClipboardInput;
    }
    if (!m_services.clipboardText) {
        m_services.clipboardText = &desktopClipboardText;
    }
    if (!m_services.downloadAction) {
        m_services.downloadAction = [](downloads::DownloadKind kind) -> actions::ActionPtr {
            return std::make_shared<downloads::DownloadAction>(kind, downloads::DownloadClient::shared());
        };
    }
    if (!m_services.screens) {
        m_services.screens = &desktopScreens;
    }
    if (!m_services.pointer) {
        m_services.pointer = [] { return QCursor::pos(); };
    }
    if (!m_services.translucent) {
        m_services.translucent = &desktop::compositorRunning;
    }
    if (!m_services.activate) {
        // On X11 the time of the user's action goes along with the request, since window managers
        // use it to decide whether a window may take the focus. Elsewhere Qt's own request has to
        // do.
        m_services.activate = [](QWidget &window, quint32 serverTime) {
            if (desktop::applicationConnection()) {
                desktop::activateWindow(window.winId(), serverTime);
            } else {
                window.activateWindow();
            }
        };
    }
    if (!m_services.placeable) {
        // A Wayland client cannot choose where its windows stand, so the orb is not shown there.
        m_services.placeable = [] { return !desktop::isWaylandSession(); };
    }

    // A panel that is not built yet needs nothing: it is made later, in the language of that time.
    connect(m_services.settings, &shell::AppSettings::languageChanged, this, [this] {
        if (m_panel) {
            m_panel->view().rebuild();
        }
    });
    connect(&desktop::CompositorWatch::shared(),
            &desktop::CompositorWatch::runningChanged,
            this,
            &OrbController::compositorChanged);
    // Used for the screens present now and for each one added later, so a changed work area is
    // noticed on both.
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &OrbController::screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens()) {
        watch(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        // Qt moves the windows off the screen only after this signal.
        QMetaObject::invokeMethod(this, &OrbController::screensChanged, Qt::QueuedConnection);
    });
}

OrbController::~OrbController()
{
    m_tuckWork.cancel();
    m_panelBuild.cancel();
}

void OrbController::setWheel(wheelui::WheelController *wheel)
{
    m_wheel = wheel;
}

QList<OrbScreen> OrbController::screens() const
{
    return m_services.screens();
}

Level OrbController::motionLevel() const
{
    return m_services.motion();
}

// The screen under the pointer, else the first one; empty only when there are no screens.
std::optional<OrbScreen> OrbController::mainScreen() const
{
    const QList<OrbScreen> all = screens();
    if (all.isEmpty()) {
        return std::nullopt;
    }
    const QPoint pointer = m_services.pointer();
    for (const OrbScreen &screen : all) {
        if (screen.frame.contains(pointer)) {
            return screen;
        }
    }
    return all.first();
}

// The orb's own screen comes first. Before the orb exists, or when it lies on no screen, the
// pointer's screen stands in.
std::optional<OrbScreen> OrbController::orbScreen() const
{
    if (!m_orb) {
        return mainScreen();
    }
    const QList<OrbScreen> all = screens();
    if (const auto index = OrbGeometry::screenOf(all, m_orb->geometry())) {
        return all.at(*index);
    }
    return mainScreen();
}

// Visible alone is not enough: while collapse() waits to hide the window, the panel still shows
// but is no longer expanded. A click in that time opens it again.
bool OrbController::isPanelOpen() const
{
    return m_panel && m_panel->isVisible() && m_model.expanded();
}

bool OrbController::isMoving() const
{
    return m_move && m_move->state() == QAbstractAnimation::Running;
}

// May be called again after each change of the settings: the orb is built once, and a pending
// panel build is not scheduled twice.
void OrbController::applySettings()
{
    if (m_services.settings->orbEnabled() && m_services.placeable()) {
        showOrb();
    } else {
        collapse();
        if (m_orb) {
            m_orb->hide();
        }
    }
    // Registered whether or not the orb is shown, as the hotkey can bring it up.
    registerHotKey();
    // The panel is made ahead of its first opening, once launch is over.
    if (!m_panel && !m_panelBuild.isPending() && m_services.placeable()) {
        m_panelBuild = m_services.scheduler->schedule(panelBuildDelay, [self = QPointer<OrbController>(this)] {
            if (self) {
                self->buildExpandedPanel();
            }
        });
    }
}

void OrbController::registerHotKey()
{
    const desktop::HotKeyCombo combo = m_services.settings->orbHotKey();
    desktop::HotKey *hotKey = m_services.hotKey;
    // The press time is read when the key fires, so that expand() can pass on the time of this
    // very press.
    m_services.hotKey->registerKey(combo.keyCode, combo.modifiers, [self = QPointer<OrbController>(this), hotKey] {
        if (self) {
            self->hotKeyPressed(hotKey->lastPressTime());
        }
    });
}

void OrbController::hotKeyPressed(quint32 serverTime)
{
    // The chord's modifier keys may have switched the wheel's mode on their
    // way down: that wheel is not what the user asked for.
    if (m_services.closeClickWheel) {
        m_services.closeClickWheel();
    } else if (m_wheel) {
        m_wheel->closeClickWheel();
    }
    toggle(serverTime);
}

void OrbController::showOrb()
{
    // Checked here too, because toggle() comes this way without passing applySettings().
    if (!m_services.placeable()) {
        return;
    }
    if (!m_orb) {
        buildOrbPanel();
    }
    m_orb->show();
    m_orb->raise();
    scheduleTuck();
}

std::optional<QPoint> OrbController::storedOrigin() const
{
    const run::PreferenceStore &store = *m_services.preferences;
    // Half a position is as good as none.
    if (!store.contains(storedXKey) || !store.contains(storedYKey)) {
        return std::nullopt;
    }
    bool xRead = false;
    bool yRead = false;
    const double x = store.value(storedXKey).toDouble(&xRead);
    const double y = store.value(storedYKey).toDouble(&yRead);
    // Stored values may be damaged. Non-finite numbers cannot be rounded, and the limit of a
    // million keeps the result well inside an int. 12.6 becomes 13.
    if (!xRead || !yRead || !std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e6 || std::abs(y) > 1e6) {
        return std::nullopt;
    }
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

// Makes the orb and its animation as a pair. animateOrbFrame() relies on m_move being there
// whenever m_orb is.
void OrbController::buildOrbPanel()
{
    m_orb = std::make_unique<OrbPanel>(m_model, side, m_services.motion, m_services.translucent());
    const QPointer<OrbController> self(this);
    m_orb->onClick = [self](quint32 serverTime) {
        if (self) {
            self->clickOrb(serverTime);
        }
    };
    m_orb->onMoved = [self] {
        if (self) {
            self->snapToEdge();
        }
    };
    m_orb->onDrop = [self](const QList<QUrl> &items) {
        if (self) {
            self->openWheelForDrop(items);
        }
    };
    m_orb->onHover = [self](bool inside) {
        if (self) {
            self->hover(inside);
        }
    };
    // The animation works on this one window, so a rebuilt orb needs a new one.
    m_move = new QPropertyAnimation(m_orb.get(), "pos", this);
    m_move->setEasingCurve(orbEasing());

    // A place on a screen that is gone, or nothing stored: the first place.
    const auto main = mainScreen();
    m_orb->move(OrbGeometry::startOrigin(storedOrigin(), screens(), main ? main->available : fallbackScreen));
}

// Runs ahead of time from the scheduler or on the first expand(), whichever comes first; later
// calls return at once.
void OrbController::buildExpandedPanel()
{
    if (m_panel) {
        return;
    }
    // When expand() got here first, the build that was scheduled is no longer needed.
    m_panelBuild.cancel();
    const QPointer<OrbController> self(this);
    OrbPanelActions actions {
        .download = [self](const QString &link, downloads::DownloadKind kind) {
            if (self) {
                self->downloadLink(link, kind);
            }
        },
        .screenshot = [self, capture = m_services.captureScreenshot, scheduler = m_services.scheduler] {
            if (self) {
                self->collapse();
            }
            // Also when the controller is gone.
            if (capture) {
                scheduler->schedule(screenshotDelay, capture);
            }
        },
        .clipboard = [self] {
            if (self) {
                self->collapse();
                self->openClipboard();
            }
        },
        .settings = [self, open = m_services.openSettings] {
            if (self) {
                self->collapse();
            }
            if (open) {
                open();
            }
        },
        .dropped = [self](const QList<QUrl> &items) {
            if (self) {
                self->openDropped(items);
            }
        },
        .close = [self] {
            if (self) {
                self->collapse();
            }
        },
    };
    OrbPanelServices services {
        .reveal = [files = m_services.fileManager](const QList<QUrl> &outputs) { files->reveal(outputs); },
        .runAgain = [runner = m_services.runner](const run::RecentStore::Entry &entry) { runner->runAgain(entry); },
        .clipboardText = m_services.clipboardText,
    };
    m_panel = std::make_unique<OrbExpandedPanel>(m_model, m_services.motion, std::move(actions), std::move(services), m_services.translucent());
    connect(m_panel.get(), &OrbExpandedPanel::hidden, this, [this] {
        Q_EMIT panelHidden();
        // However it went (Escape included), the orb may tuck again.
        scheduleTuck();
    });
    // The window exists on the server before its first opening.
    m_panel->winId();
}

void OrbController::toggle(quint32 serverTime)
{
    if (isPanelOpen()) {
        collapse();
        return;
    }
    // The hotkey shows the orb even when the settings keep it hidden. On a desktop where it cannot
    // be placed, m_orb stays null and expand() stops early.
    if (!m_orb || !m_orb->isVisible()) {
        showOrb();
    }
    expand(serverTime);
}

void OrbController::clickOrb(quint32 serverTime)
{
    if (isPanelOpen()) {
        collapse();
    } else {
        expand(serverTime);
    }
}

void OrbController::expand(quint32 serverTime)
{
    // Comes first for two reasons: it stops the countdown to the next tuck, and it starts the
    // slide whose end the panel is placed by.
    untuck();
    if (!m_orb) {
        return;
    }
    // Does nothing when the panel was built ahead.
    buildExpandedPanel();
    // Read anew for each opening; with fewer than five entries, mid() returns those there are.
    m_model.setRecent(m_services.recents->entries().mid(0, recentCount));

    const QRect available = orbScreen().value_or(OrbScreen {}).available;
    // Beside where the orb comes to rest, not where its slide out has got to.
    QRect frame = m_orb->geometry();
    // If the orb is sliding from x = -30 to x = 8, the panel is placed for 8. Without this it
    // would stand beside a point the orb has already left.
    if (isMoving()) {
        frame.moveTopLeft(m_move->endValue().toPoint());
    }
    m_panel->move(OrbGeometry::panelOrigin(available, frame, m_panel->size()));
    m_model.setAnchorLeading(OrbGeometry::onLeftHalf(available, frame));
    // Starts from the closed state, so that the queued change to true is a real change and the
    // content can come in.
    m_model.setExpanded(false);
    const bool wasVisible = m_panel->isVisible();
    m_panel->show();
    m_panel->raise();
    m_services.activate(*m_panel, serverTime);
    // Reopening a panel that is still closing is not announced a second time.
    if (!wasVisible) {
        Q_EMIT panelShown();
    }
    // The content comes in once the window is on the screen.
    QMetaObject::invokeMethod(
        this, [this] { m_model.setExpanded(true); }, Qt::QueuedConnection);
}

void OrbController::collapse()
{
    if (!m_panel || !m_panel->isVisible()) {
        return;
    }
    // Starts the closing and is also the mark orderOut checks: an expand() that has set it back to
    // true keeps the window.
    m_model.setExpanded(false);
    const auto orderOut = [self = QPointer<OrbController>(this)] {
        // Opened again meanwhile: it stays.
        if (self && self->m_panel && !self->m_model.expanded()) {
            self->m_panel->hide();
        }
    };
    // Without motion there is nothing to wait for, so the window goes at once.
    if (motionLevel() == Level::minimal) {
        orderOut();
    } else {
        m_services.scheduler->schedule(collapseDelay, orderOut);
    }
    scheduleTuck();
}

// Ends a drag. The resting place is stored, not where the animation has got to, and tucked places
// are not stored, so the next start finds the orb fully out.
void OrbController::snapToEdge()
{
    const auto screen = orbScreen();
    if (!m_orb || !screen) {
        return;
    }
    const QPoint origin = OrbGeometry::snappedOrigin(screen->available, m_orb->geometry());
    animateOrbFrame(origin);
    m_services.preferences->setValue(storedXKey, double(origin.x()));
    m_services.preferences->setValue(storedYKey, double(origin.y()));
    scheduleTuck();
}

void OrbController::hover(bool inside)
{
    if (inside) {
        untuck();
    } else {
        scheduleTuck();
    }
}

void OrbController::scheduleTuck()
{
    // Each call starts the countdown anew, so the orb tucks only after a full delay without
    // another call.
    m_tuckWork.cancel();
    m_tuckWork = m_services.scheduler->schedule(tuckDelay, [self = QPointer<OrbController>(this)] {
        if (self) {
            self->tuck();
        }
    });
}

void OrbController::tuck()
{
    // Asked when the delay is over, not when it began: the panel may have opened or the pointer
    // come back since. The panel's hidden signal and the pointer leaving start a new countdown.
    if (!m_orb || (m_panel && m_panel->isVisible()) || m_model.hovering()) {
        return;
    }
    const auto screen = orbScreen();
    if (!screen) {
        return;
    }
    const QRect frame = m_orb->geometry();
    // Only x changes; the orb keeps its height on the screen.
    animateOrbFrame(QPoint(OrbGeometry::tuckedX(screen->available, frame), frame.y()));
    m_model.setTucked(true);
}

void OrbController::untuck()
{
    // Stopped even when the orb is not tucked, so it does not slide away under the pointer.
    m_tuckWork.cancel();
    if (!m_orb || !m_model.tucked()) {
        return;
    }
    const auto screen = orbScreen();
    if (!screen) {
        return;
    }
    const QRect frame = m_orb->geometry();
    animateOrbFrame(QPoint(OrbGeometry::untuckedX(screen->available, frame), frame.y()));
    m_model.setTucked(false);
}

// Moves the orb to target from wherever it is now. An orb called back halfway through a tuck turns
// round on the spot instead of jumping to an end first.
void OrbController::animateOrbFrame(QPoint target)
{
    m_move->stop();
    const int duration = moveDuration(motionLevel());
    // Also covers an orb that is already there, which needs no running animation.
    if (duration == 0 || target == m_orb->pos()) {
        m_orb->move(target);
        return;
    }
    m_move->setDuration(duration);
    m_move->setStartValue(m_orb->pos());
    m_move->setEndValue(target);
    m_move->start();
    // The first step now, not a timer tick later: the orb answers the
    // pointer in the frame it arrives.
    m_move->setCurrentTime(std::min(frameMilliseconds, duration));
}

void OrbController::openWheelForDrop(const QList<QUrl> &items)
{
    openWheel(items);
}

void OrbController::openWheel(const QList<QUrl> &items)
{
    // Either way to open a wheel will do, but the orb must exist, since the wheel is placed by it.
    if ((!m_services.openWheel && !m_wheel) || !m_orb) {
        return;
    }
    const QRect available = orbScreen().value_or(OrbScreen {}).available;
    // Half the side leads from the corner to the centre: with a side of 60, an orb at (100, 200)
    // gives (130, 230). The geometry then fits that point to the available area.
    const QPoint point = OrbGeometry::wheelPoint(available, m_orb->pos() + QPoint(side / 2, side / 2));
    if (m_services.openWheel) {
        m_services.openWheel(items, actions::ActionMode::tools, point);
    } else {
        m_wheel->openAt(items, actions::ActionMode::tools, point);
    }
}

void OrbController::openDropped(const QList<QUrl> &items)
{
    collapse();
    openWheel(items);
}

void OrbController::openSettings()
{
    collapse();
    if (m_services.openSettings) {
        m_services.openSettings();
    }
}

void OrbController::openClipboard()
{
    // Files win over text. Without files the first link in the text is used, and with neither the
    // user gets a message.
    m_services.readClipboard(&m_reads, [this](const QList<QUrl> &files) {
        if (!files.isEmpty()) {
            openWheel(files);
            return;
        }
        const std::optional<QString> text = m_services.clipboardText();
        if (const auto link = text ? downloads::LinkTools::firstLink(*text) : std::nullopt) {
            openWheel({ *link });
            return;
        }
        showFailure(u"orb.clipboardEmpty");
    });
}

// The panel closes only once the download is accepted. After a failure it stays open, so the link
// can be corrected.
void OrbController::downloadLink(const QString &text, downloads::DownloadKind kind)
{
    const auto link = downloads::LinkTools::firstLink(text);
    if (!link) {
        showFailure(u"dlerr.link.invalid");
        return;
    }
    const actions::ActionInput input({ *link });
    const actions::ActionPtr action = m_services.downloadAction(kind);
    // No action for this kind and an action that refuses the link lead to the same message.
    if (!action || !action->accepts(input)) {
        showFailure(u"dlerr.service.unsupported");
        return;
    }
    collapse();
    m_services.runner->runDownload(action, input.urls(), input.kinds(), {});
}

void OrbController::captureScreenshot()
{
    if (m_services.captureScreenshot) {
        m_services.captureScreenshot();
    }
}

// An orb whose place is still on a screen stays put. Otherwise it moves to the first place, while
// the stored position is left as it was.
void OrbController::screensChanged()
{
    if (!m_orb || OrbGeometry::isOnAScreen(m_orb->pos(), screens())) {
        return;
    }
    // A running animation would carry the orb back towards its old target.
    m_move->stop();
    const auto main = mainScreen();
    m_orb->move(OrbGeometry::firstLaunchOrigin(main ? main->available : fallbackScreen));
    // The first place is not a tucked one, so the flag must not survive the move.
    m_model.setTucked(false);
    scheduleTuck();
}

// Both windows receive their translucency when they are made, so a change means making them again.
// A hidden panel is dropped and rebuilt by the next expand(); a visible one is left as it is.
void OrbController::compositorChanged()
{
    const bool translucent = m_services.translucent();
    if (m_panel && !m_panel->isVisible()) {
        m_panel.reset();
    }
    if (!m_orb || m_orb->translucent() == translucent) {
        return;
    }
    const bool shown = m_orb->isVisible();
    // In the middle of a move the new orb goes straight to where the old one was heading.
    const QPoint origin = isMoving() ? m_move->endValue().toPoint() : m_orb->pos();
    m_move->stop();
    // The animation goes before the orb it moves, and buildOrbPanel() makes both anew.
    delete m_move;
    m_move = nullptr;
    m_orb.reset();
    buildOrbPanel();
    // Replaces the start place chosen by buildOrbPanel(). The model is kept, so a tucked orb is
    // tucked afterwards too.
    m_orb->move(origin);
    if (shown) {
        m_orb->show();
        m_orb->raise();
    }
}

// Takes a key, not a text, so the message is looked up at the moment it is shown.
void OrbController::showFailure(const char16_t *key)
{
    m_services.toast->showFailure(L10n::text(key));
}

} // namespace ostrel::orb
