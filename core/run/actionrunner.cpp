/*
 * Takes a chosen action to its end, splitting first on how it interacts: an options window or an
 * editor is asked for values, an application-side action performs itself, and an immediate one
 * goes straight to `perform`. Background runs pass through `perform`, which builds a shared Run,
 * starts the task and lets the outcome land in `reportSuccess` or `reportFailure`. Those two
 * answer the wheel, drive the toast and emit `runFinished`. The Run ties the late-toast timer to
 * the task's handlers. The window, editor and timer callbacks hold the runner through a QPointer,
 * so they do nothing once it is gone.
 */
#include "actionrunner.h"

#include "appperformedaction.h"
#include "optionspresenter.h"
#include "preferencestore.h"
#include "toastcontroller.h"

#include "actions/actionerror.h"
#include "actions/actionexecution.h"
#include "actions/actionregistry.h"
#include "localisation/l10n.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace ostrel::run {

using actions::ActionError;
using actions::ActionInput;
using actions::ActionInteraction;
using actions::ActionOptions;
using actions::ActionPtr;
using actions::FileKind;
using localisation::L10n;

namespace {

const QString successSound = QStringLiteral("Glass");
constexpr float successVolume = 0.35f;
const QString failureSound = QStringLiteral("Basso");
constexpr float failureVolume = 0.4f;

// An error that yields no ActionError counts as an ordinary failure, which gets a reference code
// in `reportFailure`.
bool isNothingToDo(const std::exception_ptr &error)
{
    const auto actionError = actions::actionErrorOf(error);
    return actionError && actionError->errorCase() == ActionError::Case::nothingToDo;
}

// One hook for the whole process, whichever runner asks. As a function-local static it is built on
// first use, so setting it does not depend on the order of static initialisation.
ActionRunner::EditorHook &editorHookStorage()
{
    static ActionRunner::EditorHook hook;
    return hook;
}

} // namespace

// One run proper, shared by its late-toast timer and its result handler.
// `answered` is the flag that keeps the wheel's completion to one call.
struct ActionRunner::Run {
    ActionPtr action;
    QList<QUrl> urls;
    ActionOptions options; // resolved
    QString title;
    // Shares the record of what the run writes with the run's own copy.
    actions::OutputPlanner planner;
    // Empty for a run that the wheel does not follow; `perform` then marks it answered from the
    // start.
    std::optional<WheelCallbacks> callbacks;
    bool answered = false;
    foundation::TaskHandle task;
    // Stays default-constructed when there are no callbacks; cancelling it is then a no-op.
    DelayedCall lateToast;

    void answer(WheelAnswer code)
    {
        if (answered) {
            return;
        }
        // Set before the callback runs, so that an `answer` made from inside the completion is
        // already ignored.
        answered = true;
        if (callbacks && callbacks->completion) {
            callbacks->completion(code);
        }
    }
};

// Toast, recents, preferences and telemetry are required. A null registry or scheduler is replaced
// here, so later code uses both without a check, while `options`, `planner` and `playSound` may
// stay empty and are tested at each use.
ActionRunner::ActionRunner(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    Q_ASSERT(m_services.toast && m_services.recents && m_services.preferences && m_services.telemetry);
    if (!m_services.registry) {
        m_services.registry = &actions::ActionRegistry::shared();
    }
    if (!m_services.scheduler) {
        m_services.scheduler = &DelayScheduler::mainLoop();
    }
}

ActionRunner::~ActionRunner() = default;

void ActionRunner::setEditorHook(EditorHook hook)
{
    editorHookStorage() = std::move(hook);
}

const ActionRunner::EditorHook &ActionRunner::editorHook()
{
    return editorHookStorage();
}

// The step is recorded before the split, so a petal whose options window is later closed without
// values still leaves one. Each branch then sees to the wheel's answer in its own way.
void ActionRunner::run(const ActionPtr &action,
                       const QList<QUrl> &urls,
                       const QList<FileKind> &kinds,
                       QObject *window,
                       QPointF point,
                       WheelCallbacks callbacks)
{
    if (const auto line = telemetry::Breadcrumb::line(QStringLiteral("tool"), action->id(),
                                                      QDateTime::currentDateTimeUtc())) {
        m_services.telemetry->recordStep(*line);
    }
    // Has no guard against a second call, unlike `Run::answer`, so a branch must call it once at
    // most. It refers to `callbacks`, so it must not be used after they have been moved from.
    const auto answer = [&callbacks](WheelAnswer code) {
        if (callbacks.completion) {
            callbacks.completion(code);
        }
    };
    const ActionInteraction interaction = action->interaction();
    switch (interaction.kind()) {
    case ActionInteraction::Kind::options: {
        // Answered before the window opens, so the wheel does not wait for the user's choices.
        answer(WheelAnswer::handedOver);
        const ActionOptions saved = savedOptions(*action);
        if (!m_services.options) {
            return;
        }
        m_services.options->open(action,
                                 interaction.fields(),
                                 ActionInput(urls, kinds),
                                 saved,
                                 [self = QPointer<ActionRunner>(this), action, urls, kinds](
                                     std::optional<ActionOptions> values) {
                                     if (!values || !self) {
                                         return;
                                     }
                                     // Saved before the run starts, so the confirmed choices are
                                     // remembered even when the run fails or is cancelled.
                                     self->saveOptions(*values, *action);
                                     // No callbacks are passed on, because the wheel has had its
                                     // answer; the working toast therefore shows at once.
                                     self->perform(action, urls, kinds, *values);
                                 });
        return;
    }
    case ActionInteraction::Kind::editor: {
        answer(WheelAnswer::handedOver);
        if (const EditorHook &hook = editorHook()) {
            hook(interaction.editorKind(),
                 action,
                 urls,
                 kinds,
                 [self = QPointer<ActionRunner>(this), action, urls, kinds](std::optional<ActionOptions> values) {
                     // Editor answers are used for this run only, never remembered.
                     if (values && self) {
                         self->perform(action, urls, kinds, *values);
                     }
                 });
        }
        return;
    }
    case ActionInteraction::Kind::appHandled: {
        // The answer may come later; the wheel waits for it as for any run.
        const auto finish = [self = QPointer<ActionRunner>(this), id = action->id(),
                             completion = std::move(callbacks.completion)](bool succeeded) {
            if (!self) {
                return;
            }
            // This path never reaches `perform`, so the usage count and the failure sound are
            // handled here; it adds no recent entry and emits no `runFinished`.
            if (succeeded) {
                self->m_services.telemetry->countToolUse(id);
            }
            if (completion) {
                completion(succeeded ? WheelAnswer::succeeded : WheelAnswer::failed);
            }
            if (!succeeded) {
                self->playSound(failureSound, failureVolume);
            }
        };
        // The interaction kind alone does not prove the class. An action that claims to be handled
        // by the application but is no AppPerformedAction is answered as failed.
        const auto *performer = dynamic_cast<const AppPerformedAction *>(action.get());
        if (!performer) {
            finish(false);
            return;
        }
        // The flag sits behind a shared pointer because std::function copies its target: copies of
        // the answer must share one flag. The first call exchanges false for true and passes;
        // later ones read true and are dropped.
        performer->perform(urls, window, point, [finish, answered = std::make_shared<bool>(false)](bool succeeded) {
            if (!std::exchange(*answered, true)) {
                finish(succeeded);
            }
        });
        return;
    }
    case ActionInteraction::Kind::immediate:
        // The callbacks arrive as a filled optional even when both functions in them are empty, so
        // this path always gets the delayed working toast.
        perform(action, urls, kinds, {}, std::move(callbacks));
        return;
    }
}

// Replays an entry without the wheel: no step is recorded and no callbacks are passed. The inputs
// are checked before the action, so when both are gone the message is about the files.
void ActionRunner::runAgain(const RecentStore::Entry &entry)
{
    if (!entry.inputsExist()) {
        showQuietFailure(L10n::text(u"recent.missing"));
        return;
    }
    const ActionPtr action = m_services.registry->action(entry.actionID);
    if (!action) {
        // The files are there; what is gone is the action: this build cannot
        // make what the entry made (a format it cannot write, say).
        showQuietFailure(L10n::text(u"error.encoder", entry.title));
        return;
    }
    const ActionInput input(entry.inputURLs());
    const ActionInteraction interaction = action->interaction();
    if (interaction.kind() == ActionInteraction::Kind::editor) {
        // The entry holds no editor answers (they are never stored), so the
        // editor asks for them again.
        if (const EditorHook &hook = editorHook()) {
            hook(interaction.editorKind(),
                 action,
                 input.urls(),
                 input.kinds(),
                 [self = QPointer<ActionRunner>(this), action, input](std::optional<ActionOptions> values) {
                     if (values && self) {
                         self->perform(action, input.urls(), input.kinds(), *values);
                     }
                 });
        }
        return;
    }
    // An action with an options window also lands here and runs on the entry's stored options
    // without asking again.
    perform(action, input.urls(), input.kinds(), entry.options);
}

void ActionRunner::perform(const ActionPtr &action,
                           const QList<QUrl> &urls,
                           const QList<FileKind> &kinds,
                           const ActionOptions &options,
                           std::optional<WheelCallbacks> callbacks)
{
    auto run = std::make_shared<Run>();
    run->action = action;
    run->urls = urls;
    // Resolved once, so the task and the recent entry use the same values.
    run->options = action->resolvedOptions(options);
    run->title = action->title();
    run->callbacks = std::move(callbacks);
    // Without callbacks there is nobody to answer, so `answer` becomes a no-op for this run.
    run->answered = !run->callbacks;
    run->planner = m_services.planner ? m_services.planner() : actions::OutputPlanner();

    actions::ActionRunRequest request {
        action,
        ActionInput(urls, kinds),
        run->options,
        run->planner,
    };
    // Both handlers run on the main thread, and only while the runner exists.
    // The run holds its task, so the progress handler, which the task keeps,
    // holds the run weakly: the result handler keeps it until the end.
    run->task = actions::ActionExecution::start(
        this,
        std::move(request),
        [this, weak = std::weak_ptr<Run>(run)](double fraction) {
            // Locking fails once the result handler has let go of the run, so progress that
            // arrives afterwards is dropped.
            const std::shared_ptr<Run> run = weak.lock();
            if (!run) {
                return;
            }
            if (run->callbacks && run->callbacks->progress) {
                run->callbacks->progress(fraction);
            }
            // The model is updated whether or not the working toast is up yet.
            m_services.toast->model().setProgress(fraction);
        },
        [this, run](foundation::TaskOutcome<actions::ActionResult> outcome) {
            // Stops a pending working toast from replacing the result that is about to be shown.
            run->lateToast.cancel();
            if (outcome.hasValue()) {
                reportSuccess(*run, outcome.value());
            } else {
                reportFailure(*run, outcome.error());
            }
        });

    if (!run->callbacks) {
        showWorkingToast(run);
    } else {
        // A run that ends after 0.8 s cancels this call and answers succeeded or failed. One that
        // takes 3 s answers handedOver at 1.2 s, and its result then shows in the toast only.
        run->lateToast = m_services.scheduler->schedule(lateWorkingDelay, [self = QPointer<ActionRunner>(this), run] {
            if (self) {
                self->lateWorkingToast(run);
            }
        });
    }
}

void ActionRunner::showWorkingToast(const std::shared_ptr<Run> &run)
{
    // The cancel callback keeps a copy of the task handle rather than the Run, so the toast does
    // not keep the whole run alive.
    m_services.toast->showWorking(L10n::text(u"toast.working", run->title),
                                  [task = run->task]() mutable { task.cancel(); });
}

void ActionRunner::lateWorkingToast(const std::shared_ptr<Run> &run)
{
    if (run->answered) {
        return;
    }
    // Uses up the run's single answer, so the one made later by `reportSuccess` or `reportFailure`
    // has no effect on the wheel.
    run->answer(WheelAnswer::handedOver);
    showWorkingToast(run);
}

void ActionRunner::reportSuccess(Run &run, const actions::ActionResult &result)
{
    run.answer(WheelAnswer::succeeded);
    playSound(successSound, successVolume);
    m_services.telemetry->countToolUse(run.action->id());
    // A success that wrote nothing leaves no recent entry, though it is still counted and shown as
    // done.
    if (!result.outputs.isEmpty()) {
        // An editor's answers (a drawn signature, marks on a picture) stay out
        // of the stored list, where they would sit in the clear.
        const bool fromEditor = run.action->interaction().kind() == ActionInteraction::Kind::editor;
        m_services.recents->record(*run.action, run.urls, fromEditor ? ActionOptions() : run.options, result.outputs);
    }
    RunReport report;
    report.outcome = RunReport::Outcome::succeeded;
    report.actionId = run.action->id();
    report.outputs = result.outputs;
    report.done = DoneSummary::of(*run.action, result);
    m_services.toast->showDone(report.done.title, report.done.detail, result.outputs);
    Q_EMIT runFinished(report);
}

// The wheel hears failed for a cancellation too; only the report tells the two apart. The planner
// is asked for outputs before the branches, so all three outcomes carry them.
void ActionRunner::reportFailure(Run &run, const std::exception_ptr &error)
{
    run.answer(WheelAnswer::failed);
    RunReport report;
    report.actionId = run.action->id();
    // Outputs of earlier files stay when a later one fails: the user is
    // offered them with the failure.
    report.outputs = run.planner.outputsOnDisk();
    // A cancellation ends quietly: the toast is hidden, with no sound, message or reference code.
    if (actions::isCancellation(error)) {
        m_services.toast->hide();
        report.outcome = RunReport::Outcome::cancelled;
        Q_EMIT runFinished(report);
        return;
    }
    playSound(failureSound, failureVolume);
    report.message = actions::describeError(error);
    ToastController &toast = *m_services.toast;
    // Having nothing to do plays the failure sound and shows the message, but is not reported to
    // telemetry and so has no code.
    if (isNothingToDo(error)) {
        report.outcome = RunReport::Outcome::nothingToDo;
        toast.showFailure(report.message, report.outputs);
    } else {
        report.outcome = RunReport::Outcome::failed;
        report.code = m_services.telemetry->reportFailure(error, report.message, u"tool:" + run.action->id());
        // The card is built by hand here because it carries the reference code. The cancel
        // callback is cleared first, as the run has ended.
        toast.model().setOnCancel({});
        toast.model().setState(ToastModel::Failed { report.message, report.code, report.outputs });
        toast.present();
        toast.scheduleHide(ToastController::codedFailureHideDelay);
    }
    Q_EMIT runFinished(report);
}

void ActionRunner::showQuietFailure(const QString &message)
{
    m_services.toast->showFailure(message);
}

ActionOptions ActionRunner::savedOptions(const actions::FileAction &action) const
{
    const PreferenceStore &store = *m_services.preferences;
    const QString group = optionsKey + u'/' + action.id();
    ActionOptions options;
    for (const QString &key : store.childKeys(group)) {
        const QVariant value = store.value(group + u'/' + key);
        const int type = value.metaType().id();
        // One value of another type discards the whole set: with one text and one integer stored,
        // the result is empty rather than half filled.
        if (type != QMetaType::QString && type != QMetaType::QByteArray) {
            // Not a dictionary of texts: remembered as nothing.
            return {};
        }
        options.insert(key, value.toString());
    }
    return options;
}

void ActionRunner::saveOptions(const ActionOptions &options, const actions::FileAction &action)
{
    PreferenceStore &store = *m_services.preferences;
    // A value stored in the dictionary's place cannot hold it: replace it.
    if (store.contains(optionsKey)) {
        store.remove(optionsKey);
    }
    const QString group = optionsKey + u'/' + action.id();
    // Clears the old group first, so a key missing from the new options does not survive: with a
    // and b stored, saving only a leaves only a.
    store.remove(group);
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        store.setValue(group + u'/' + it.key(), it.value());
    }
}

void ActionRunner::playSound(const QString &name, float volume) const
{
    if (m_services.playSound) {
        m_services.playSound(name, volume);
    }
}

} // namespace ostrel::run
