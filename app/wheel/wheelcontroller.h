#pragma once

#include "wheelmodel.h"

#include "actions/actioninput.h"
#include "actions/actionmode.h"
#include "foundation/task.h"
#include "run/actionrunner.h"
#include "run/delayscheduler.h"
#include "x11/draggeditems.h"
#include "x11/windowraiser.h"

#include <QHash>
#include <QPair>
#include <QPoint>
#include <QRegion>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::shell {
class AppSettings;
class Feedback;
class MotionPolicy;
} // namespace ostrel::shell
namespace ostrel::telemetry {
class Telemetry;
}
namespace ostrel::x11 {
class DragMonitor;
class DragSensor;
} // namespace ostrel::x11

namespace ostrel::wheelui {

class WheelPanel;

// The conductor of the wheel. It listens to the drag monitor, decides from
// the held keys which wheel opens, classifies the dragged items in the
// background (the petals of every mode worked out once per drag, before any
// mode is chosen), shows the panel around the pointer, switches modes while
// it is open, and hands a drop or a click on a petal to the action runner,
// whose one answer decides how the wheel closes. It also opens the same
// wheel without a drag (click mode) for the clipboard, the orb and
// screenshots, and receives promised files when a drop carries only those.
// Escape folds any open wheel; while a click-mode wheel shows, the key is
// the wheel's alone (the focused window does not get it).
//
// One per application, made with the application delegate and started at
// launch; the panel is built, and its drawings prepared, 0.8 s after the
// start, so that the first wheel opens without building anything.
// Main thread only; every delayed call and callback holds the controller
// weakly.
class WheelController final : public QObject {
    Q_OBJECT

public:
    using Phase = WheelModel::Phase;

    // What the controller works with. The pointers must outlive it.
    struct Services {
        run::ActionRunner *runner = nullptr;
        shell::AppSettings *settings = nullptr;
        actions::ActionRegistry *registry = nullptr;
        shell::Feedback *feedback = nullptr;
        shell::MotionPolicy *motion = nullptr;
        telemetry::Telemetry *telemetry = nullptr;
        // What the drag monitor reads; null: the X server.
        std::unique_ptr<x11::DragSensor> sensor {};
        // Null: the main loop's timers.
        run::DelayScheduler *scheduler = nullptr;
        // The pointer in screen coordinates; empty: QCursor::pos().
        std::function<QPoint()> pointer {};
        // Whether the panel can be translucent, asked at each opening; empty:
        // whether a compositor runs then.
        std::function<bool()> translucent {};
    };

    // Delays of the wheel's life.
    static constexpr std::chrono::milliseconds panelBuildDelay { 800 };
    static constexpr std::chrono::milliseconds dragEndCloseDelay { 250 };
    static constexpr std::chrono::milliseconds foldDuration { 160 };
    static constexpr std::chrono::milliseconds successCloseDelay { 350 };
    static constexpr std::chrono::milliseconds clickModifierInterval { 50 };

    explicit WheelController(Services services, QObject *parent = nullptr);
    ~WheelController() override;
    Q_DISABLE_COPY_MOVE(WheelController)

    // Wires the drag monitor and starts it; the panel is built 0.8 s later.
    // Called once, at launch. False when the desktop cannot be watched (the
    // wheel then still opens in click mode).
    bool start();

    // Click mode: opens the wheel without a drag on `urls` at `screenPoint`,
    // in `mode` (the download wheel for one web link). A wheel already shown
    // is replaced at once. Nothing happens without URLs.
    void openAt(const QList<QUrl> &urls, actions::ActionMode mode, QPoint screenPoint);

    // The application's wheel, set at launch: the screenshot capture opens
    // the wheel through it. Null before.
    static WheelController *current();
    static void setCurrent(WheelController *wheel);

    WheelModel &model() { return m_model; }
    x11::DragMonitor &monitor() const { return *m_monitor; }
    // The panel, built on first use.
    WheelPanel &panel();
    bool hasPanel() const { return m_panel != nullptr; }
    bool isClickMode() const { return m_clickMode; }
    // Whether the current drag's items have been classified.
    bool isClassified() const { return m_input.has_value(); }

    // What the drop view and the runner report; public for the wheel's own
    // tests, which drive a wheel without a window system.
    bool handleDrop(const QString &petalID, const QMimeData &data, QPoint screenPoint);
    void activatePetal(const QString &petalID);
    void hoverChanged(const std::optional<QString> &petalID);
    void finishRun(run::WheelAnswer answer);
    void close(bool animated);

    // A wheel open in click mode folds away; any other is left as it is.
    // The orb's hot key calls it before doing its own job: the chord's
    // modifier keys are no wheel mode to switch to.
    void closeClickWheel();

Q_SIGNALS:
    // The panel was built and its drawings prepared.
    void panelReady();
    // The wheel was ordered front in `mode` (tests, the benchmark's probe).
    void shown(actions::ActionMode mode);

private:
    struct Classification {
        actions::ActionInput input;
        QHash<actions::ActionMode, QList<actions::ActionPtr>> lists;
        qint64 totalBytes = 0;
        // The opaque look's cuts for the layouts these lists open with, made
        // ahead when no compositor runs.
        QList<QPair<int, QRegion>> cuts;
    };

    void dragBegan(const x11::DraggedItems &items);
    void modifiersChanged(quint64 modifiers);
    void dragEnded();
    void applyClassification(const Classification &result, const QList<QUrl> &urls);
    static Classification classify(const QList<QUrl> &urls,
                                   const actions::ActionRegistry &registry,
                                   const QSet<QString> &disabled,
                                   int cutSide,
                                   bool promise);
    void loadPetals(actions::ActionMode mode);
    QString summaryText() const;
    void show(actions::ActionMode mode, std::optional<QPoint> point);
    void switchMode(actions::ActionMode mode);
    void bloomNextTurn();
    void orderOut();
    void endClickMode();
    void clickElsewhere(quint32 serverTime);
    void pollClickModifiers();
    void markRunning(const QString &petalID);
    void runAction(const actions::ActionPtr &action, const actions::ActionInput &input, QPoint point);
    void buildPanel();
    void preparePanel();
    QPoint pointer() const;
    QPoint dragPointer() const;

    WheelModel m_model;
    std::unique_ptr<x11::DragMonitor> m_monitor;
    run::ActionRunner &m_runner;
    shell::AppSettings &m_settings;
    actions::ActionRegistry &m_registry;
    shell::Feedback &m_feedback;
    shell::MotionPolicy &m_motion;
    telemetry::Telemetry &m_telemetry;
    run::DelayScheduler &m_scheduler;
    std::function<QPoint()> m_pointer;
    std::function<bool()> m_translucent;
    std::unique_ptr<WheelPanel> m_panel;
    x11::WindowRaiser m_raiser;
    bool m_started = false;

    // Click mode: its presses elsewhere and its modifier poll.
    bool m_clickMode = false;
    quint32 m_clickModeSince = 0;
    QMetaObject::Connection m_clickMonitor;
    QTimer m_clickModifierTimer;
    quint64 m_clickFlags = 0;

    // The current drag (or click-mode opening).
    std::optional<x11::DraggedItems> m_items;
    std::optional<actions::ActionInput> m_input;
    QHash<actions::ActionMode, QList<actions::ActionPtr>> m_prefetched;
    std::optional<actions::ActionMode> m_pendingMode;
    foundation::TaskHandle m_classifyTask;
    quint64 m_lastFlags = 0;

    // The bloom of the next turn; a close cancels it.
    run::DelayedCall m_bloomWork;
};

} // namespace ostrel::wheelui
