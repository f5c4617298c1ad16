/*
 * Drives the action runner through whole runs, with recording fakes for the toast panel,
 * telemetry, options window and sounds, and a clock that moves when a test advances it. A test
 * hands over an action, files and wheel callbacks; the action's work happens on a pool thread, and
 * its end comes back through the event loop as a report. Tests therefore wait for a report before
 * they look at what the run left behind, and advance the clock to reach the hand-over and card
 * timeouts. Answers, reports, sounds and toast states pile up in lists across the runs of one
 * test, so a test that loops either clears them or counts the sum.
 */
#include "fakes.h"
#include "manualscheduler.h"

#include "actions/fakeaction.h"

#include "run/actionrunner.h"
#include "run/appperformedaction.h"
#include "run/preferencestore.h"
#include "run/toastcontroller.h"

#include "actions/actionerror.h"
#include "actions/actionregistry.h"
#include "localisation/l10n.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ostrel::run;
using ostrel::actions::ActionContext;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionInteraction;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::actions::ActionPtr;
using ostrel::actions::ActionResult;
using ostrel::actions::EditorKind;
using ostrel::actions::FileKind;
using ostrel::actions::OptionField;
using ostrel::localisation::L10n;
using ostrel::test::FakeAction;

namespace {

// An application-side petal that answers what the test says, at once or,
// with `later`, when the test calls the held answer.
class FakePerformed final : public AppPerformedAction {
public:
    explicit FakePerformed(bool answer, bool later = false)
        : AppPerformedAction({ u"share.copyPath"_s, ActionMode::share, u"share.copyPath"_s, u"link"_s, 70 })
        , m_answer(answer)
        , m_later(later)
    {
    }
    bool accepts(const ActionInput &) const override { return true; }
    // The call is recorded before it is answered, so a test can look at it even while the answer
    // is still held.
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override
    {
        performed.append({ urls, window, point });
        if (m_later) {
            // Keeping the answer lets it outlive this call, and lets a test call it more than
            // once.
            held.append(std::move(answer));
        } else {
            answer(m_answer);
        }
    }
    struct Call {
        QList<QUrl> urls;
        QObject *window;
        QPointF point;
    };
    // Both lists are mutable because perform is const in the interface.
    mutable QList<Call> performed;
    mutable QList<Answer> held;

private:
    bool m_answer;
    bool m_later;
};

// Two fields whose defaults are "half" and "1600". Tests lean on those defaults: stored choices
// holding just size "custom" reach a rerun as size "custom" plus long "1600".
QList<OptionField> resizeFields()
{
    return {
        OptionField(u"size"_s, u"tool.resize.size"_s,
                    OptionField::choice({ { u"half"_s, u"tool.resize.half"_s }, { u"custom"_s, u"tool.resize.custom"_s } }),
                    u"half"_s),
        OptionField(u"long"_s, u"tool.resize.customLong"_s, OptionField::number(10, 5000, 10), u"1600"_s),
    };
}

// Declaration order matters: the runner holds pointers to the members above it, so it is built
// after them and destroyed before them. The toast and the runner share one clock, so a single
// advance moves the hand-over delay and the card timeouts together.
struct RunnerFixture : ::testing::Test {
    ostrel::test::TempDir dir;
    ostrel::test::ManualScheduler clock;
    // Stays null until the toast first asks for its panel. The toast owns the panel; this is a
    // plain pointer to look at it with.
    ostrel::test::FakeToastPanel *panel = nullptr;
    ToastController toast { [this](ToastController &) {
                               auto made = std::make_unique<ostrel::test::FakeToastPanel>();
                               panel = made.get();
                               return made;
                           },
                            clock };
    // The recent entries and the saved options both live in this one store, so tests can check raw
    // keys as well as what the runner reads back.
    MemoryPreferences preferences;
    RecentStore recents { preferences };
    ostrel::test::FakeTelemetry telemetry;
    ostrel::test::FakeOptionsPresenter options;
    ostrel::actions::ActionRegistry registry;
    // Name and volume of each sound, in the order played: "Glass" at 0.35 for a success, "Basso"
    // at 0.4 for a failure.
    QList<QPair<QString, float>> sounds;
    ActionRunner runner { {
        .toast = &toast,
        .recents = &recents,
        .preferences = &preferences,
        .telemetry = &telemetry,
        .planner = [this] { return ostrel::actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(dir.path())); },
        .options = &options,
        .playSound = [this](const QString &name, float volume) { sounds.append({ name, volume }); },
        .registry = &registry,
        .scheduler = &clock,
    } };

    // The history of the toast's states, not just the present one, so a test can prove that a card
    // did not appear even for a moment.
    QList<ToastModel::State> states;
    QList<RunReport> reports;
    QList<WheelAnswer> answers;
    QList<double> wheelProgress;

    void SetUp() override
    {
        // The tests compare whole English sentences, so the language has to be fixed before a run
        // produces text.
        L10n::setLanguage(L10n::Language::en);
        QObject::connect(&toast.model(), &ToastModel::stateChanged, [this] { states.append(toast.model().state()); });
        QObject::connect(&runner, &ActionRunner::runFinished, [this](const RunReport &report) { reports.append(report); });
    }
    // The hook is static and outlives the fixture. Left in place, it would carry references to a
    // finished test's locals into the next test.
    void TearDown() override { ActionRunner::setEditorHook({}); }

    // Gives callbacks that append to the fixture's lists. Each run gets its own pair, but all
    // pairs write to the same lists, so after two runs the answers hold both.
    WheelCallbacks wheel()
    {
        return { [this](double fraction) { wheelProgress.append(fraction); },
                 [this](WheelAnswer answer) { answers.append(answer); } };
    }

    // Writes a real file with the single byte "x". It is no valid image, which is enough because
    // the fake actions do not decode it, while a rerun needs its inputs to exist.
    QUrl input(const QString &name = u"photo.png"_s) { return QUrl::fromLocalFile(dir.write(name, "x")); }

    // An action writing one output next to its input.
    std::shared_ptr<FakeAction> writer(const QString &id = u"tools.image.resize"_s)
    {
        auto action = std::make_shared<FakeAction>(id, ActionMode::tools, 10);
        action->withRun([](const ActionInput &in, const ActionOptions &, const ActionContext &context) {
            // Gives the tests a known value to find on both the wheel and the toast after the run.
            context.reportProgress(0.5);
            // For photo.png the planner makes photo-small.png, the name the success card shows.
            const QUrl out = context.planner.outputURL(in.urls().first(), u"small"_s, u"png"_s);
            return ActionResult { { out }, std::nullopt, {} };
        });
        return action;
    }

    // An action that throws `error`.
    static std::shared_ptr<FakeAction> failing(ActionError error)
    {
        auto action = std::make_shared<FakeAction>(u"tools.image.resize"_s, ActionMode::tools, 10);
        // The error is captured by value because the lambda runs after this function has returned.
        action->withRun([error](const ActionInput &, const ActionOptions &, const ActionContext &) -> ActionResult {
            throw error;
        });
        return action;
    }

    // An action that waits until the test opens `gate`, checking for cancellation.
    std::shared_ptr<FakeAction> waiting(QSemaphore &gate)
    {
        auto action = writer();
        // The gate is held by reference, so the test that owns it has to wait for the run's end
        // before it returns.
        action->withRun([&gate](const ActionInput &in, const ActionOptions &, const ActionContext &context) {
            // Each try waits at most 5 ms and then looks for a cancellation, which leaves the loop
            // by throwing. A plain acquire would sleep through a cancel, and a test that never
            // opens the gate would hang.
            while (!gate.tryAcquire(1, 5)) {
                context.checkCancelled();
            }
            return ActionResult { { context.planner.outputURL(in.urls().first(), u"x"_s, u"png"_s) }, std::nullopt, {} };
        });
        return action;
    }

    // Starts a run as the wheel does, with callbacks and a point but no window. The runner takes
    // one kind per file, so the list is made as long as the URLs; every file counts as an image
    // here, even the PDF of the signing test.
    void runFromWheel(const ActionPtr &action, const QList<QUrl> &urls)
    {
        QList<FileKind> kinds(urls.size(), FileKind::image);
        runner.run(action, urls, kinds, nullptr, QPointF(10, 20), wheel());
    }

    // Waits until at least this many reports have come in since the list was last cleared, so the
    // count is a total and not a number of new ones. False means the wait ran out.
    bool waitForReports(int count)
    {
        return ostrel::test::waitUntil([&] { return reports.size() >= count; });
    }

    bool everShown(auto predicate) const { return std::any_of(states.begin(), states.end(), predicate); }
    static bool isWorking(const ToastModel::State &state) { return std::holds_alternative<ToastModel::Working>(state); }
};

} // namespace

// The clock stands still while the run works, so the run ends before the 1200 ms hand-over,
// however slow the machine is.
TEST_F(RunnerFixture, AWheelRunEndingWithinTheDelaySucceedsWithoutAWorkingToast)
{
    const auto action = writer();
    const QUrl photo = input();
    runFromWheel(action, { photo });
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::succeeded });
    // Looks through every recorded state, since a working card replaced by the done card would not
    // show in the present one.
    EXPECT_FALSE(everShown(isWorking));
    const auto *done = std::get_if<ToastModel::Done>(&toast.model().state());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->title, u"Saved “photo-small.png”"_s);
    EXPECT_EQ(done->outputs.size(), 1);
    EXPECT_EQ(done->detail, dir.path()); // outside the home folder: no "~"
    EXPECT_EQ(sounds, (QList<QPair<QString, float>> { { u"Glass"_s, 0.35f } }));
    EXPECT_EQ(telemetry.uses, QStringList { u"tools.image.resize"_s });
    // A run from the wheel leaves one step in telemetry; a rerun from the recent entries leaves
    // none.
    EXPECT_EQ(telemetry.steps.size(), 1);
    EXPECT_TRUE(telemetry.steps.first().endsWith(u" tool:tools.image.resize"));
    ASSERT_EQ(recents.entries().size(), 1);
    EXPECT_EQ(recents.entries().first().inputs, QStringList { photo.toLocalFile() });
    EXPECT_EQ(wheelProgress.last(), 0.5);
    EXPECT_EQ(toast.model().progress(), 0.5);

    // The late toast finds the run over: no second answer, no working card.
    clock.advance(2s);
    // Two seconds is past the 1200 ms delay, so the hand-over timer has had its chance to fire.
    EXPECT_EQ(answers.size(), 1);
    EXPECT_FALSE(everShown(isWorking));
    clock.advance(4s);
    // The done card has now had six seconds in all, 2 s and then 4 s, and has closed itself.
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(RunnerFixture, AWheelRunStillGoingAfterTheDelayIsHandedOverOnce)
{
    QSemaphore gate;
    runFromWheel(waiting(gate), { input() });
    // One millisecond short of the delay the wheel has heard nothing; the next millisecond makes
    // 1200 and hands the run over. The two steps pin the limit from both sides.
    clock.advance(1199ms);
    EXPECT_TRUE(answers.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::handedOver });
    EXPECT_EQ(toast.model().state(), ToastModel::State(ToastModel::Working { u"Resize…"_s }));
    // The working card offers a cancel while the run is still going.
    EXPECT_TRUE(toast.model().onCancel());
    gate.release();
    ASSERT_TRUE(waitForReports(1));
    // The wheel was answered at the hand-over, so the end of the run goes to the toast alone.
    EXPECT_EQ(answers.size(), 1);
    EXPECT_TRUE(std::holds_alternative<ToastModel::Done>(toast.model().state()));
    EXPECT_EQ(sounds.size(), 1);
    EXPECT_EQ(recents.entries().size(), 1);
}

TEST_F(RunnerFixture, CancellingFromTheToastIsNeverShown)
{
    QSemaphore gate;
    runFromWheel(waiting(gate), { input() });
    clock.advance(1200ms);
    // The first pair of parentheses fetches the handler, the second calls it. The gate stays shut,
    // so the cancellation check is the run's one way out.
    toast.model().onCancel()();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports.first().outcome, RunReport::Outcome::cancelled);
    // The hand-over remains the wheel's single answer; the cancel does not add a failed one.
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::handedOver });
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(telemetry.errors.isEmpty());
    EXPECT_TRUE(telemetry.uses.isEmpty());
    EXPECT_TRUE(recents.entries().isEmpty());
}

TEST_F(RunnerFixture, ACancelledErrorBeforeTheHandOverAnswersFailedSilently)
{
    // A cancel can arrive as an action error or as the foundation's own exception. Both have to
    // end alike, so one run throws each.
    for (const ActionError &error : { ActionError::cancelled() }) {
        runFromWheel(failing(error), { input() });
    }
    auto action = writer();
    action->withRun([](const ActionInput &, const ActionOptions &, const ActionContext &) -> ActionResult {
        throw ostrel::foundation::CancelledError();
    });
    runFromWheel(action, { input() });
    // The second run starts without waiting for the first, so both reports are awaited together.
    // The order of their ends does not matter, as both answers are the same.
    ASSERT_TRUE(waitForReports(2));
    // The wheel is still open and needs some answer to close on, so it gets failed, while sound,
    // card and telemetry stay silent.
    EXPECT_EQ(answers, (QList<WheelAnswer> { WheelAnswer::failed, WheelAnswer::failed }));
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(telemetry.errors.isEmpty());
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(RunnerFixture, NothingToDoShowsSevenSecondsWithoutACode)
{
    runFromWheel(failing(ActionError::nothingToDo()), { input() });
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::failed });
    EXPECT_EQ(sounds, (QList<QPair<QString, float>> { { u"Basso"_s, 0.4f } }));
    EXPECT_EQ(toast.model().state(), ToastModel::State(ToastModel::Failed { u"Nothing to do for these files."_s, std::nullopt }));
    // Having nothing to do is no fault worth a record, which is also why the card has no code to
    // quote.
    EXPECT_TRUE(telemetry.errors.isEmpty());
    EXPECT_EQ(panel->heights.last(), 96);
    // 6999 ms leaves the card up and one more closes it at exactly 7000.
    clock.advance(6999ms);
    EXPECT_FALSE(toast.model().isHidden());
    clock.advance(1ms);
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(RunnerFixture, OtherFailuresShowFourteenSecondsWithACode)
{
    const QList<ActionError> errors {
        ActionError::cannotRead(u"photo.png"_s),
        ActionError::unsupportedInput(),
        ActionError::failed(u"The encoder crashed."_s),
    };
    for (const ActionError &error : errors) {
        // Without this the wait below would be met at once by the previous round's report, and the
        // checks would read the old card.
        reports.clear();
        telemetry.errors.clear();
        runFromWheel(failing(error), { input() });
        ASSERT_TRUE(waitForReports(1));
        const auto *failed = std::get_if<ToastModel::Failed>(&toast.model().state());
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->message, error.errorDescription());
        ASSERT_TRUE(failed->code);
        // The code on the card is the one telemetry handed out for this error, so a code quoted by
        // a user leads to its record.
        EXPECT_EQ(*failed->code, telemetry.lastCode);
        ASSERT_EQ(telemetry.errors.size(), 1);
        EXPECT_EQ(telemetry.errors.first().second, u"tool:tools.image.resize"_s);
        // 13999 ms and one more make 14 seconds, twice the time of a card without a code.
        clock.advance(13999ms);
        EXPECT_FALSE(toast.model().isHidden());
        clock.advance(1ms);
        EXPECT_TRUE(toast.model().isHidden());
    }
    // The answers are not cleared between rounds, so all three failures are counted here.
    EXPECT_EQ(answers, QList<WheelAnswer>(3, WheelAnswer::failed));
    EXPECT_EQ(sounds.size(), 3);
    EXPECT_TRUE(recents.entries().isEmpty());
}

// A batch that fails part-way tells what it wrote before: the report and the
// failure card carry the outputs still on disk, in input order, whatever the
// failure; a cancelled run's report carries them too, its card hidden.
TEST_F(RunnerFixture, ABatchThatFailsPartWayOffersWhatItWrote)
{
    // A case with no card expects a failure card, which is checked field by field because its code
    // differs: an unreadable file gets one, nothing to do does not.
    const struct {
        const char *name;
        std::optional<ActionError> error; // none: cancelled
        std::optional<ToastModel::State> card;
    } cases[] = {
        { "unreadable file", ActionError::cannotRead(u"big1.png"_s), std::nullopt },
        { "nothing to do", ActionError::nothingToDo(), std::nullopt },
        { "cancelled", std::nullopt, ToastModel::State(ToastModel::Hidden {}) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const QList<QUrl> urls { input(u"m1.png"_s), input(u"big1.png"_s), input(u"m2.png"_s) };
        auto action = writer();
        // The case is captured by reference, which holds because each round waits for its report
        // before the loop moves on.
        action->withRun([&c](const ActionInput &in, const ActionOptions &, const ActionContext &context) -> ActionResult {
            // The second file's name is reserved, the first's written after.
            const QUrl first = context.planner.outputURL(in.urls()[0], u"rotated"_s, u"png"_s);
            const QUrl second = context.planner.outputURL(in.urls()[1], u"rotated"_s, u"png"_s);
            Q_UNUSED(second);
            // Of the two names asked for, this is the one that gets content, so it alone may
            // appear among the outputs.
            ostrel::actions::writeOrRemoveOutput(first, [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("png");
            });
            if (c.error) {
                throw *c.error;
            }
            throw ostrel::foundation::CancelledError();
        });
        runFromWheel(action, urls);
        ASSERT_TRUE(waitForReports(1));
        const QList<QUrl> written { QUrl::fromLocalFile(dir.filePath(u"m1-rotated.png"_s)) };
        // Checked for the cancelled case too: the report lists m1-rotated.png although the run
        // ended by an exception and returned no result.
        EXPECT_EQ(reports.first().outputs, written);
        if (c.card) {
            EXPECT_EQ(toast.model().state(), *c.card);
        } else {
            const auto *failed = std::get_if<ToastModel::Failed>(&toast.model().state());
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->message, c.error->errorDescription());
            EXPECT_EQ(failed->outputs, written);
        }
        // Nothing is left under the name reserved for the failing file.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"big1-rotated.png"_s)));
        EXPECT_TRUE(recents.entries().isEmpty());
        // Takes the written file away so that the next round starts clean and cannot pass on this
        // round's output.
        QFile::remove(written.first().toLocalFile());
    }
}

TEST_F(RunnerFixture, ASuccessWithoutOutputsButANoteIsNotCalledSavedZeroFiles)
{
    auto action = std::make_shared<FakeAction>(u"tools.image.copyText"_s, ActionMode::tools, 10);
    action->withRun([](const ActionInput &, const ActionOptions &, const ActionContext &) {
        // The result has no outputs, a text key for the note and the note's argument; the card's
        // detail becomes "Copied 42 characters of text."
        return ActionResult { {}, u"tool.copyText.done"_s, { u"42"_s } };
    });
    runFromWheel(action, { input() });
    ASSERT_TRUE(waitForReports(1));
    const auto *done = std::get_if<ToastModel::Done>(&toast.model().state());
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->title.contains(u"Saved"));
    // With no file to name or count, the title falls back to the action's own.
    EXPECT_EQ(done->title, action->title());
    EXPECT_EQ(done->detail, u"Copied 42 characters of text."_s);
    EXPECT_TRUE(done->outputs.isEmpty());
    // A success that wrote nothing leaves no recent entry.
    EXPECT_TRUE(recents.entries().isEmpty());
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::succeeded });
}

TEST_F(RunnerFixture, DoneTitlesCountTheOutputs)
{
    // From two outputs on, the title gives a number instead of a file name: "Saved 2 files", then
    // "Saved 3 files".
    for (int count : { 2, 3 }) {
        reports.clear();
        auto action = writer();
        action->withRun([count](const ActionInput &in, const ActionOptions &, const ActionContext &context) {
            ActionResult result;
            for (int i = 0; i < count; ++i) {
                result.outputs.append(context.planner.outputURL(in.urls().first(), u"page"_s, u"png"_s));
            }
            return result;
        });
        runFromWheel(action, { input() });
        ASSERT_TRUE(waitForReports(1));
        EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).title, QStringLiteral("Saved %1 files").arg(count));
    }
}

TEST_F(RunnerFixture, TheDoneDetailAbbreviatesTheHomeFolder)
{
    const QString folder = QDir::homePath() + u"/Pictures"_s;
    QDir().mkpath(folder);
    auto action = writer();
    action->withRun([folder](const ActionInput &, const ActionOptions &, const ActionContext &) {
        // The action writes no a.png; the detail comes from the output's folder, with the home
        // part shortened to "~".
        return ActionResult { { QUrl::fromLocalFile(folder + u"/a.png"_s) }, std::nullopt, {} };
    });
    runFromWheel(action, { input() });
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).detail, u"~/Pictures"_s);
}

TEST_F(RunnerFixture, OptionsArePresentedFromTheRememberedChoicesAndStoredWhenConfirmed)
{
    auto action = writer();
    action->withInteraction(ActionInteraction::options(resizeFields()));
    // Written on the pool thread and read here, so it must not be looked at before the report has
    // arrived.
    ActionOptions seen;
    action->withRun([&seen](const ActionInput &in, const ActionOptions &given, const ActionContext &context) {
        seen = given;
        return ActionResult { { context.planner.outputURL(in.urls().first(), u"x"_s, u"png"_s) }, std::nullopt, {} };
    });
    runner.saveOptions({ { u"size"_s, u"custom"_s } }, *action);
    const QUrl photo = input();
    runFromWheel(action, { photo });
    // The wheel is let go as soon as the options window is asked for, without any move of the
    // clock.
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::handedOver });
    ASSERT_EQ(options.requests.size(), 1);
    // The window receives just what was stored. The default for the long field is not filled in at
    // this point.
    EXPECT_EQ(options.requests.first().remembered, (ActionOptions { { u"size"_s, u"custom"_s } }));
    EXPECT_EQ(options.requests.first().fields, resizeFields());
    EXPECT_EQ(options.requests.first().input.urls(), QList<QUrl> { photo });

    options.answer(ActionOptions { { u"size"_s, u"custom"_s }, { u"long"_s, u"800"_s } });
    // Without the wheel the working card shows at once.
    EXPECT_TRUE(isWorking(toast.model().state()));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(seen, (ActionOptions { { u"size"_s, u"custom"_s }, { u"long"_s, u"800"_s } }));
    // Confirming stores the full answer for the action, in place of the earlier entry that held
    // size alone.
    EXPECT_EQ(runner.savedOptions(*action), seen);
    EXPECT_EQ(recents.entries().first().options, seen);
    // The wheel had its answer when the window opened, and the run that follows adds none.
    EXPECT_EQ(answers.size(), 1);
}

// The second request comes while the first is still open, so one window is replaced and the other
// is cancelled.
TEST_F(RunnerFixture, ACancelledOrReplacedOptionsWindowRunsNothing)
{
    auto first = writer(u"tools.image.resize"_s);
    first->withInteraction(ActionInteraction::options(resizeFields()));
    auto second = writer(u"tools.image.rotate"_s);
    second->withInteraction(ActionInteraction::options(resizeFields()));
    runFromWheel(first, { input() });
    runFromWheel(second, { input() });
    options.answer(std::nullopt);
    // Gives the event loop a turn, so that a run's end already waiting there would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(runner.savedOptions(*first).isEmpty());
    EXPECT_TRUE(runner.savedOptions(*second).isEmpty());
    EXPECT_EQ(answers, (QList<WheelAnswer> { WheelAnswer::handedOver, WheelAnswer::handedOver }));
}

TEST_F(RunnerFixture, RememberedOptionsThatAreNoDictionaryOfTextsCountAsNone)
{
    auto action = writer();
    // The value under the option's key is a list and not a text, so the action counts as having no
    // saved options.
    preferences.setValue(u"actionOptions/tools.image.resize/size"_s, QVariantList { 1, 2 });
    EXPECT_TRUE(runner.savedOptions(*action).isEmpty());
    // Puts a plain value on the key that is meant to be a group. Saving has to clear it away
    // first, which the next checks see as the key itself being gone and the option below it
    // readable.
    preferences.setValue(u"actionOptions"_s, u"broken"_s);
    runner.saveOptions({ { u"size"_s, u"half"_s } }, *action);
    EXPECT_FALSE(preferences.contains(u"actionOptions"_s));
    EXPECT_EQ(runner.savedOptions(*action), (ActionOptions { { u"size"_s, u"half"_s } }));
    // Saving replaces the action's entry whole.
    runner.saveOptions({ { u"long"_s, u"20"_s } }, *action);
    // Size "half" from the save before is gone: entries are replaced, not merged.
    EXPECT_EQ(runner.savedOptions(*action), (ActionOptions { { u"long"_s, u"20"_s } }));
}

// The hook is left unset here. The wheel still gets its answer, so it closes, but no run starts
// and no card appears.
TEST_F(RunnerFixture, WithoutAnEditorHookAnEditorPetalOnlyClosesTheWheel)
{
    auto action = writer(u"tools.image.crop"_s);
    action->withInteraction(ActionInteraction::editor(EditorKind::crop));
    runFromWheel(action, { input() });
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::handedOver });
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(RunnerFixture, EditorAnswersRunOnceAndAreNeverStored)
{
    struct Opened {
        EditorKind kind;
        QString id;
        QList<QUrl> urls;
        ActionRunner::EditorAnswer answer;
    };
    // The hook holds this list by reference, so it must not be called once the test has ended; the
    // teardown removes it.
    QList<Opened> opened;
    ActionRunner::setEditorHook([&opened](EditorKind kind, const ActionPtr &action, const QList<QUrl> &urls,
                                          const QList<FileKind> &, ActionRunner::EditorAnswer answer) {
        // The answer is kept instead of called, so the test decides when the editor is done.
        opened.append({ kind, action->id(), urls, std::move(answer) });
    });
    auto action = writer(u"tools.pdf.sign"_s);
    action->withInteraction(ActionInteraction::editor(EditorKind::sign));
    ActionOptions seen;
    action->withRun([&seen](const ActionInput &in, const ActionOptions &given, const ActionContext &context) {
        seen = given;
        return ActionResult { { context.planner.outputURL(in.urls().first(), u"signed"_s, u"pdf"_s) }, std::nullopt, {} };
    });
    const QUrl pdf = input(u"contract.pdf"_s);
    runFromWheel(action, { pdf });
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::handedOver });
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().kind, EditorKind::sign);
    EXPECT_EQ(opened.first().urls, QList<QUrl> { pdf });

    const ActionOptions answer { { u"signature"_s, u"iVBORw0KGgo="_s }, { u"placements"_s, u"0:0.1,0.1,0.2,0.1"_s } };
    opened.first().answer(answer);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(seen, answer);
    ASSERT_EQ(recents.entries().size(), 1);
    // The run received the editor's answer, but the recent entry leaves it out, so a signature is
    // not kept in the history.
    EXPECT_TRUE(recents.entries().first().options.isEmpty());
    // Searches the stored bytes as well, since the value could sit somewhere the entry's options
    // do not show.
    EXPECT_FALSE(QString::fromUtf8(preferences.value(u"recentResults"_s).toByteArray()).contains(u"iVBORw0KGgo"));
    EXPECT_TRUE(runner.savedOptions(*action).isEmpty());
    EXPECT_TRUE(preferences.childKeys(u"actionOptions"_s).isEmpty());

    // Running the entry again asks the editor again.
    registry.registerAction(action);
    // The runner finds the action by its id in the registry, so it had to be registered first.
    // With no answer stored, the editor is the one source of options.
    runner.runAgain(recents.entries().first());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last().urls, QList<QUrl> { pdf });
    opened.last().answer(std::nullopt);
    QCoreApplication::processEvents();
    // An empty answer means the editor was closed, so the count stays at the first run's one
    // report.
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(RunnerFixture, AppHandledPetalsAnswerTheWheelOnce)
{
    // This petal answers inside the call, so the checks follow at once without waiting for a
    // report.
    auto good = std::make_shared<FakePerformed>(true);
    QObject panelWindow;
    const QUrl file = input();
    runner.run(good, { file }, { FileKind::image }, &panelWindow, QPointF(3, 4), wheel());
    ASSERT_EQ(good->performed.size(), 1);
    EXPECT_EQ(good->performed.first().window, &panelWindow);
    EXPECT_EQ(good->performed.first().point, QPointF(3, 4));
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::succeeded });
    // A petal done by the application counts as a use, but plays no success sound and leaves no
    // recent entry.
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_EQ(telemetry.uses, QStringList { u"share.copyPath"_s });
    EXPECT_TRUE(recents.entries().isEmpty());

    auto bad = std::make_shared<FakePerformed>(false);
    runner.run(bad, { file }, { FileKind::image }, nullptr, {}, wheel());
    EXPECT_EQ(answers.last(), WheelAnswer::failed);
    EXPECT_EQ(sounds, (QList<QPair<QString, float>> { { u"Basso"_s, 0.4f } }));

    // Declared app-handled but not performed by the application.
    auto pretender = writer();
    pretender->withInteraction(ActionInteraction::appHandled());
    runner.run(pretender, { file }, { FileKind::image }, nullptr, {}, wheel());
    // The interaction alone is not enough: the action must also be one the application performs.
    // This one is not, so the wheel hears failed instead of waiting for an answer that cannot
    // come.
    EXPECT_EQ(answers.last(), WheelAnswer::failed);
    EXPECT_EQ(sounds.size(), 2);
    EXPECT_EQ(telemetry.uses.size(), 1);

    // A petal that waits for another process: the wheel hears when it has
    // answered, once, however often it answers.
    auto waiting = std::make_shared<FakePerformed>(true, true);
    answers.clear();
    runner.run(waiting, { file }, { FileKind::image }, nullptr, {}, wheel());
    // The petal has been called but still holds its answer, so the wheel has to stay open.
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_EQ(waiting->held.size(), 1);
    waiting->held.first()(false);
    // The second answer contradicts the first and is dropped: the wheel keeps failed, and no use
    // is counted.
    waiting->held.first()(true);
    EXPECT_EQ(answers, QList<WheelAnswer> { WheelAnswer::failed });
    // One sound each for the failing petal, the pretender and the first held answer.
    EXPECT_EQ(sounds.size(), 3);
    EXPECT_EQ(telemetry.uses.size(), 1);
}

TEST_F(RunnerFixture, AppPerformedActionsRefuseToRun)
{
    FakePerformed action(true);
    EXPECT_EQ(action.interaction(), ActionInteraction::appHandled());
    EXPECT_FALSE(action.titleOverride());
    try {
        // Called directly, past the runner, to show that such an action has no work of its own to
        // run.
        action.run(ActionInput(), {}, ActionContext {});
        FAIL() << "run should throw";
    } catch (const ActionError &error) {
        EXPECT_EQ(error, ActionError::unsupportedInput());
    }
}

TEST_F(RunnerFixture, RunningAgainUsesTheStoredOptionsCompletedWithNewDefaults)
{
    auto action = writer();
    action->withInteraction(ActionInteraction::options(resizeFields()));
    ActionOptions seen;
    action->withRun([&seen](const ActionInput &in, const ActionOptions &given, const ActionContext &context) {
        seen = given;
        return ActionResult { { context.planner.outputURL(in.urls().first(), u"x"_s, u"png"_s) }, std::nullopt, {} };
    });
    registry.registerAction(action);
    RecentStore::Entry entry;
    entry.actionID = action->id();
    entry.inputs = { input().toLocalFile() };
    // The entry lacks the long field, as if it had been stored before the field existed. The run
    // gets size "custom" from the entry and long "1600" from the field's default.
    entry.options = { { u"size"_s, u"custom"_s } };
    runner.runAgain(entry);
    // No wheel is waiting, so there is no delay to sit out and the card shows at once.
    EXPECT_TRUE(isWorking(toast.model().state()));
    EXPECT_TRUE(telemetry.steps.isEmpty());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(seen, (ActionOptions { { u"size"_s, u"custom"_s }, { u"long"_s, u"1600"_s } }));
    EXPECT_TRUE(options.requests.isEmpty());
    // Options taken from a recent entry are used for that run and do not become the remembered
    // choices.
    EXPECT_TRUE(runner.savedOptions(*action).isEmpty());
}

TEST_F(RunnerFixture, RunningAgainWithTheFilesGoneSaysSoQuietly)
{
    registry.registerAction(writer());
    // One missing file, no files at all, and one present beside one missing. The last shows that a
    // single lost input stops the whole rerun instead of running on what is left.
    const QList<QStringList> inputs { { dir.filePath(u"moved.png"_s) }, {}, { input().toLocalFile(), dir.filePath(u"gone.png"_s) } };
    for (const QStringList &paths : inputs) {
        RecentStore::Entry entry;
        entry.actionID = u"tools.image.resize"_s;
        entry.inputs = paths;
        runner.runAgain(entry);
        EXPECT_EQ(toast.model().state(),
                  ToastModel::State(ToastModel::Failed { u"The original files are no longer there."_s, std::nullopt }));
        clock.advance(7s);
        EXPECT_TRUE(toast.model().isHidden());
    }
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(telemetry.errors.isEmpty());
}

// The registry is empty, so the entry's id leads to no action and the reason must come from the
// entry alone.
TEST_F(RunnerFixture, RunningAgainAnActionThisBuildLacksGivesThatReason)
{
    RecentStore::Entry entry;
    entry.actionID = u"convert.image.heic"_s;
    entry.title = u"HEIC"_s;
    entry.inputs = { input().toLocalFile() };
    runner.runAgain(entry);
    const auto *failed = std::get_if<ToastModel::Failed>(&toast.model().state());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, u"Saving as HEIC is not available on this computer."_s);
    // Guards the specific sentence against slipping back to the general one for a missing action.
    EXPECT_NE(failed->message, L10n::text(u"recent.missing"));
    EXPECT_FALSE(failed->code);
    EXPECT_TRUE(sounds.isEmpty());
    clock.advance(7s);
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(RunnerFixture, ProgressReachesTheWheelAndTheToast)
{
    QSemaphore gate;
    QSemaphore reported;
    auto action = writer();
    action->withRun([&](const ActionInput &, const ActionOptions &, const ActionContext &context) {
        context.reportProgress(0.25);
        reported.release();
        gate.acquire();
        return ActionResult {};
    });
    runFromWheel(action, { input() });
    // The action is still held at the gate, so the value seen here arrived during the run and not
    // with its end.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !wheelProgress.isEmpty(); }));
    EXPECT_EQ(wheelProgress.last(), 0.25);
    EXPECT_EQ(toast.model().progress(), 0.25);
    gate.release();
    // The action uses the semaphores of this test by reference, so it has to end before they go
    // away.
    ASSERT_TRUE(waitForReports(1));
}

TEST_F(RunnerFixture, ARunnerGoneBeforeItsRunEndsReportsNothing)
{
    QSemaphore gate;
    // Atomic because the pool thread sets it while this thread reads it.
    std::atomic<bool> ended { false };
    auto action = writer();
    action->withRun([&](const ActionInput &, const ActionOptions &, const ActionContext &) {
        gate.acquire();
        ended = true;
        return ActionResult {};
    });
    // Declared outside the inner scope so that it outlives the runner and could still catch an
    // answer sent too late.
    QList<WheelAnswer> lateAnswers;
    {
        // This runner dies at the closing brace while its action is held at the gate. A destructor
        // that waited for the run would hang here, because the gate opens after the scope. The
        // action uses neither planner nor options window, so both are left empty.
        ActionRunner shortLived({ .toast = &toast,
                                  .recents = &recents,
                                  .preferences = &preferences,
                                  .telemetry = &telemetry,
                                  .planner = {},
                                  .options = nullptr,
                                  .playSound = [this](const QString &name, float volume) { sounds.append({ name, volume }); },
                                  .registry = &registry,
                                  .scheduler = &clock });
        shortLived.run(action, { input() }, { FileKind::image }, nullptr, {},
                       { {}, [&lateAnswers](WheelAnswer answer) { lateAnswers.append(answer); } });
    }
    clock.advance(2s); // the late toast finds its runner gone
    gate.release();
    // Waits for the pool itself, since no report will come to wait for. It also makes sure that
    // the action no longer touches the gate and the flag.
    ASSERT_TRUE(ostrel::foundation::jobPool().waitForDone(10000));
    QCoreApplication::processEvents(); // the run's end, delivered to nobody
    // Shows that the action did run to its end, so the silence checked below comes from the
    // missing runner and not from a run that never finished.
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(lateAnswers.isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_TRUE(recents.entries().isEmpty());
}
