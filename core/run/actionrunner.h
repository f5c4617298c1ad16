#pragma once

#include "delayscheduler.h"
#include "recentstore.h"
#include "runsummary.h"

#include "actions/fileaction.h"
#include "foundation/task.h"

#include <QObject>
#include <QPointF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::run {

class OptionsPresenter;
class PreferenceStore;
class ToastController;

// The wheel's answer to a petal: given exactly once per drop or click.
enum class WheelAnswer : int {
    failed = 0,     // the run failed or was cancelled before it was handed over
    succeeded = 1,  // the run finished before it was handed over
    handedOver = 2, // options window, editor, or still running after 1.2 s
};

// What a run started from the wheel reports back to it; both or neither.
struct WheelCallbacks {
    std::function<void(double)> progress;
    std::function<void(WheelAnswer)> completion;
};

// How a run proper ended, once it has been reported to the user.
struct RunReport {
    enum class Outcome { succeeded, cancelled, nothingToDo, failed };

    Outcome outcome = Outcome::failed;
    QString actionId;
    // What the run wrote: a success's outputs; for a failure or a
    // cancellation, what it wrote before it stopped and left on disk.
    QList<QUrl> outputs;
    DoneSummary done;            // succeeded: what the done card says
    QString message;             // failures: the error's description
    std::optional<QString> code; // failures with a reference code
};

// Turns a chosen action into a finished run: asks for its options or opens its
// editor first, lets an application-side action perform itself, or runs it in
// the background and reports on the main thread: the wheel's one answer, the
// success or failure sound, the usage count, the recent list and the toast.
// Everything here runs on the main thread; only the action's `run` does not.
class ActionRunner final : public QObject {
    Q_OBJECT
public:
    // The editor's answer, or nothing when it was closed without one.
    using EditorAnswer = std::function<void(std::optional<actions::ActionOptions>)>;
    using EditorHook = std::function<void(actions::EditorKind,
                                          const actions::ActionPtr &,
                                          const QList<QUrl> &,
                                          const QList<actions::FileKind> &,
                                          EditorAnswer)>;
    using SoundPlayer = std::function<void(const QString &name, float volume)>;

    // What a runner works with. The pointers must outlive the runner.
    struct Services {
        ToastController *toast = nullptr;
        RecentStore *recents = nullptr;
        // Where the choices confirmed in the options window are remembered.
        PreferenceStore *preferences = nullptr;
        telemetry::Telemetry *telemetry = nullptr;
        // The output planner of one run, worked out anew for each.
        std::function<actions::OutputPlanner()> planner {};
        // Null: an options-driven petal closes the wheel and nothing runs.
        OptionsPresenter *options = nullptr;
        // Empty: no sounds.
        SoundPlayer playSound {};
        // Null: the shared registry.
        actions::ActionRegistry *registry = nullptr;
        // Null: the main loop's timers.
        DelayScheduler *scheduler = nullptr;
    };

    static inline const QString optionsKey = QStringLiteral("actionOptions");
    static constexpr std::chrono::milliseconds lateWorkingDelay { 1200 };

    explicit ActionRunner(Services services, QObject *parent = nullptr);
    ~ActionRunner() override;

    // The application's runner; defined by the application, which wires the
    // settings, the toast panel, the options window and telemetry.
    static ActionRunner &shared();

    // The process-wide editor presenter, installed at launch. Without one an
    // editor-driven petal closes the wheel and nothing else happens.
    static void setEditorHook(EditorHook hook);
    static const EditorHook &editorHook();

    // A drop on a petal, or a click in click mode. `kinds` has one entry per
    // URL; `window` (the wheel's panel) and `point` (screen coordinates) reach
    // application-side actions only.
    void run(const actions::ActionPtr &action,
             const QList<QUrl> &urls,
             const QList<actions::FileKind> &kinds,
             QObject *window,
             QPointF point,
             WheelCallbacks callbacks);
    // Runs a recent entry again on its inputs with its options. Files that are
    // gone, or an action this build no longer has, are said so for 7 s.
    void runAgain(const RecentStore::Entry &entry);
    // The run proper: with callbacks the working toast waits 1.2 s, without
    // it shows at once.
    void perform(const actions::ActionPtr &action,
                 const QList<QUrl> &urls,
                 const QList<actions::FileKind> &kinds,
                 const actions::ActionOptions &options,
                 std::optional<WheelCallbacks> callbacks = std::nullopt);

    // A download petal's action run outside the wheel (the orb's link
    // field): the run proper, with no step recorded. Without callbacks the
    // working toast ("toast.working" with the action's title) shows at once
    // and its cancel button cancels the run.
    void runDownload(const actions::ActionPtr &action,
                     const QList<QUrl> &urls,
                     const QList<actions::FileKind> &kinds,
                     const actions::ActionOptions &options,
                     std::optional<WheelCallbacks> callbacks = std::nullopt)
    {
        perform(action, urls, kinds, options, std::move(callbacks));
    }

    // The choices last confirmed for the action; empty when none or unreadable.
    actions::ActionOptions savedOptions(const actions::FileAction &action) const;
    // Replaces the action's remembered choices whole.
    void saveOptions(const actions::ActionOptions &options, const actions::FileAction &action);

    ToastController &toast() const { return *m_services.toast; }

Q_SIGNALS:
    // A run proper ended and the user has been told.
    void runFinished(const ostrel::run::RunReport &report);

private:
    struct Run;

    void showWorkingToast(const std::shared_ptr<Run> &run);
    void lateWorkingToast(const std::shared_ptr<Run> &run);
    void reportSuccess(Run &run, const actions::ActionResult &result);
    void reportFailure(Run &run, const std::exception_ptr &error);
    void showQuietFailure(const QString &message);
    void playSound(const QString &name, float volume) const;

    Services m_services;
};

} // namespace ostrel::run
