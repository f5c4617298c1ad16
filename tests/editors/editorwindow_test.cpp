// The editor presenter and its window on the offscreen platform: one editor
// at a time, the answer given exactly once, the picture it shows, and the
// answer reaching the runner (and nothing else) end to end.

#include "actions/fakeaction.h"
#include "runner/fakes.h"

#include "editors/editormodel.h"
#include "editors/editorwindow.h"
#include "editors/editorwindowcontroller.h"
#include "editors/imageeditorview.h"
#include "foundation/task.h"
#include "image/memorybudget.h"
#include "launch/editorsneighbour.h"

#include "actions/actionregistry.h"
#include "catalogue/toolactions.h"
#include "foundation/task.h"
#include "run/actionrunner.h"
#include "run/preferencestore.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"
#include "support/imagefixtures.h"
#include "support/languagescope.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ostrel;
using actions::ActionInput;
using actions::ActionInteraction;
using actions::ActionMode;
using actions::ActionOptions;
using actions::EditorKind;
using editors::EditorWindow;
using editors::EditorWindowController;
using editors::ImageEditorView;

namespace {

using Answer = std::optional<ActionOptions>;

// Common ground for the presenter tests. The services hold a plain pointer to the telemetry, so
// the telemetry is declared first and outlives them; the folder comes before both and is removed
// last.
struct PresenterFixture : ::testing::Test {
    test::TempDir dir;
    test::FakeTelemetry telemetry;
    editors::EditorServices services { .telemetry = &telemetry, .eventTime = {} };
    std::shared_ptr<test::FakeAction> action = std::make_shared<test::FakeAction>(u"tools.image.crop"_s, ActionMode::tools, 30);
    test::LanguageScope english { localisation::L10n::Language::en };

    // The current editor is reached through a static call and would carry over into the next test.
    // Ending it here, and then letting loads and deletions run out, happens while the fixture's
    // members still exist for the callbacks.
    void TearDown() override
    {
        if (const auto open = EditorWindowController::current()) {
            open->finish(std::nullopt);
        }
        settle();
    }

    QString photo(const QString &name, QSize size = { 300, 200 })
    {
        const QString path = dir.filePath(name);
        test::makePlainPicture(path, size, QColor(30, 120, 200));
        return path;
    }

    // Presents the editor of `kind` on `paths`; gives the answers it gets
    // (they may come after the test, when the fixture ends the editor).
    using Answers = std::shared_ptr<QList<Answer>>;
    Answers present(EditorKind kind, const QStringList &paths)
    {
        QList<QUrl> urls;
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        // A list rather than a single value, so that a second answer shows up as a size of two.
        // The callback holds its own share of it, which keeps it alive after the test body has
        // returned.
        auto answers = std::make_shared<QList<Answer>>();
        EditorWindowController::present(services, kind, action, ActionInput(urls), [answers](Answer answer) {
            answers->append(std::move(answer));
        });
        return answers;
    }

    // The window of the open editor once it shows; null when none came.
    static EditorWindow *shownWindow()
    {
        EditorWindow *window = nullptr;
        // The controller exists while its picture is still loading, before any window shows, so
        // this polls. It asks for the current editor afresh each time, because that editor may end
        // or be replaced meanwhile.
        test::waitUntil([&window] {
            const auto open = EditorWindowController::current();
            window = open ? open->window() : nullptr;
            return window && window->isVisible();
        });
        return window;
    }

    // Gives null when the window's content is of another type, so it suits the picture editors
    // only.
    static ImageEditorView *viewOf(EditorWindow *window) { return qobject_cast<ImageEditorView *>(window->content()); }

    static QList<EditorWindow *> visibleEditorWindows()
    {
        QList<EditorWindow *> windows;
        // Qt lists hidden top-level widgets here too, hence the visibility check below.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<EditorWindow *>(widget); window && window->isVisible()) {
                windows << window;
            }
        }
        return windows;
    }

    // Lets every picture that is still loading arrive (or be dropped).
    static void settle()
    {
        // The jobs must end first, so that whatever they post is already queued when the events
        // are handled. This blocks the main thread, so a job that waits for the main thread would
        // hang here.
        foundation::jobPool().waitForDone();
        // processEvents does not deliver deferred deletions by itself, so they are sent
        // explicitly. Several rounds are made because handling one event can queue another, such
        // as a deletion asked for by a handler.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(PresenterFixture, ASecondPresentCancelsTheFirstBeforeItsWindowOpens)
{
    const Answers first = present(EditorKind::crop, { photo(u"a.png"_s) });
    // No events have been handled since present returned, so the load cannot have opened a window
    // yet.
    EXPECT_TRUE(EditorWindowController::current()->isLoading());
    const Answers second = present(EditorKind::annotate, { photo(u"b.png"_s) });
    // The first hears of it at once, before anything opened.
    ASSERT_EQ(first->size(), 1);
    // Tests whether the optional is empty, which means cancelled; an answer with an empty set of
    // options would count as true.
    EXPECT_FALSE(first->first());
    EXPECT_TRUE(visibleEditorWindows().isEmpty());

    // A guarded pointer, as the third present below destroys this window and the test then checks
    // that the pointer has become null.
    QPointer<EditorWindow> window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(viewOf(window)->model().kind(), EditorKind::annotate);
    // The first picture's load, had it finished late, opened nothing.
    settle();
    EXPECT_EQ(visibleEditorWindows(), QList<EditorWindow *> { window.data() });
    EXPECT_EQ(first->size(), 1);
    EXPECT_TRUE(second->isEmpty());

    // An open one is closed by the next as well.
    const Answers third = present(EditorKind::redact, { photo(u"c.png"_s) });
    // Checked without waiting: the open editor's answer has to arrive inside the call that
    // replaces it. Only the window's deletion may come later, hence the settle that follows.
    ASSERT_EQ(second->size(), 1);
    EXPECT_FALSE(second->first());
    settle();
    EXPECT_FALSE(window) << "the replaced window is gone";
    ASSERT_TRUE(shownWindow());
    EXPECT_EQ(visibleEditorWindows().size(), 1);
}

// Each case applies a crop, then does one more thing that could also end the editor, and expects
// the list of answers to stay at one.
TEST_F(PresenterFixture, TheAnswerComesOnceWhateverFollowsApply)
{
    struct Case {
        const char *name;
        std::function<void(EditorWindow *, ImageEditorView *)> afterApply;
    };
    const Case cases[] = {
        { "a second Apply", [](EditorWindow *, ImageEditorView *view) { view->apply(); } },
        { "closing the window", [](EditorWindow *window, ImageEditorView *) { window->close(); } },
        { "Escape", [](EditorWindow *, ImageEditorView *view) { view->cancel(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answers answers = present(EditorKind::crop, { photo(u"a.png"_s) });
        // Both pointers are guarded, because Apply may already have destroyed the window and its
        // view.
        QPointer<EditorWindow> window = shownWindow();
        ASSERT_TRUE(window);
        QPointer<ImageEditorView> view = viewOf(window);
        view->model().setDragStart(QPointF(0.1, 0.1));
        view->model().setDragNow(QPointF(0.6, 0.6));
        view->model().commitDrag();
        // QTest delivers the click before it returns, so the answer can be checked on the next
        // line without waiting.
        QTest::mouseClick(view->applyButton(), Qt::LeftButton);
        ASSERT_EQ(answers->size(), 1);
        ASSERT_TRUE(answers->first());
        EXPECT_EQ(answers->first()->value(u"rect"_s), u"0.10000,0.10000,0.50000,0.50000"_s);
        // The editor is no longer current once it has answered, even if its window is still
        // waiting to be deleted.
        EXPECT_FALSE(EditorWindowController::current());
        // The follow-up runs only if the widgets still exist; otherwise there is nothing left to
        // call it on, and the checks below still apply.
        if (window && view) {
            c.afterApply(window, view);
        }
        settle();
        EXPECT_EQ(answers->size(), 1);
        EXPECT_FALSE(window) << "the window goes with the editor";
    }
}

TEST_F(PresenterFixture, TheCloseButtonGivesNoResult)
{
    const Answers answers = present(EditorKind::redact, { photo(u"a.png"_s) });
    EditorWindow *window = shownWindow();
    ASSERT_TRUE(window);
    // Closing has to give the answer and clear the current editor before it returns, as no events
    // are handled before the checks.
    window->close();
    ASSERT_EQ(answers->size(), 1);
    EXPECT_FALSE(answers->first());
    EXPECT_FALSE(EditorWindowController::current());
}

TEST_F(PresenterFixture, WhatCannotBeShownAnswersNothingAndOpensNothing)
{
    const QString broken = dir.write(u"broken.jpg"_s, "not a picture at all");
    // A header that promises more pixels than the image layer decodes.
    const QString bomb = dir.write(u"bomb.png"_s, test::pngHeaderOnly(100000, 100000));
    struct Case {
        const char *name;
        EditorKind kind;
        QStringList paths;
    };
    // In the first case a readable picture follows the broken one: the first file alone decides
    // whether the editor opens. The oversized picture claims 100000 × 100000, or ten thousand
    // million pixels, in a file that holds only a header.
    const Case cases[] = {
        { "an unreadable first picture", EditorKind::crop, { broken, photo(u"fine.png"_s) } },
        { "no file at all", EditorKind::annotate, {} },
        { "a missing file", EditorKind::redact, { dir.filePath(u"gone.png"_s) } },
        { "a picture past the pixel cap", EditorKind::annotate, { bomb } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's telemetry is shared by the cases, and the count below expects just this
        // case's step.
        telemetry.steps.clear();
        const Answers answers = present(c.kind, c.paths);
        ASSERT_TRUE(test::waitUntil([&answers] { return !answers->isEmpty(); }));
        settle();
        // Compares the whole list, so both a second answer and an answer with options would fail.
        EXPECT_EQ(*answers, QList<Answer> { std::nullopt });
        EXPECT_FALSE(EditorWindowController::current());
        // No window and no toast: nothing of the application is on screen.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
        }
        // The step is recorded with the kind only, never a file's name.
        ASSERT_EQ(telemetry.steps.size(), 1);
        // The pattern is anchored at both ends: a time, then "editor:" and the kind, with no room
        // for a file name after it.
        EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d editor:"_s + c.kind.rawValue() + u'$')
                        .match(telemetry.steps.first())
                        .hasMatch())
            << telemetry.steps.first().toStdString();
    }
}

TEST_F(PresenterFixture, ASignRequestStillEndsTheOpenEditor)
{
    const Answers crop = present(EditorKind::crop, { photo(u"a.png"_s) });
    ASSERT_TRUE(shownWindow());
    // The file is a PDF header line and nothing else, enough to carry the name and type but not to
    // be shown.
    const Answers sign = present(EditorKind::sign, { dir.write(u"paper.pdf"_s, "%PDF-1.4\n") });
    // The crop editor must have answered by the time present returns, whether or not the sign
    // request itself succeeds.
    EXPECT_EQ(*crop, QList<Answer> { std::nullopt });
    // The damaged PDF opens no editor either.
    ASSERT_TRUE(test::waitUntil([&sign] { return !sign->isEmpty(); }));
    EXPECT_EQ(*sign, QList<Answer> { std::nullopt });
    settle();
    EXPECT_TRUE(visibleEditorWindows().isEmpty());
}

TEST_F(PresenterFixture, ThePreviewIsUprightAndAtMost2400PixelsFromTheFullPicture)
{
    struct Case {
        const char *name;
        QSize size; // as shown, upright
        std::optional<int> orientation; // a marker JPEG stored for it
        QSize expected;
    };
    // The longer side decides the scale: 4000 × 1000 is reduced by 0.6 to 2400 × 600, while 300 ×
    // 200 is not enlarged.
    const Case cases[] = {
        { "a 4000-px picture", { 4000, 1000 }, std::nullopt, { 2400, 600 } },
        { "a small one keeps its size", { 300, 200 }, std::nullopt, { 300, 200 } },
        // Stored turned a quarter, with a small embedded thumbnail that must
        // not be what is shown.
        { "an Exif-rotated camera photo", { 320, 480 }, 6, { 320, 480 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"preview.jpg"_s);
        // The cases share one path, so the previous picture is removed before the next is written.
        QFile::remove(path);
        if (c.orientation) {
            test::JpegExtras extras;
            extras.orientation = *c.orientation;
            test::makeMarkerJpeg(path, c.size, extras);
        } else {
            test::makePlainPicture(path, c.size, Qt::darkCyan);
        }
        // Called directly on this thread, without the presenter, so size and orientation are
        // tested apart from any window.
        const QImage preview = EditorWindowController::loadPreview(QUrl::fromLocalFile(path)).picture;
        EXPECT_EQ(preview.size(), c.expected);
        if (c.orientation) {
            EXPECT_TRUE(test::showsUprightMarker(preview));
        }
    }

    // Through the presenter: the model holds that picture and the count.
    test::JpegExtras turned;
    turned.orientation = 6;
    // Only the first file is turned and large. Its 3200 × 2400 is scaled by 0.75 to 2400 × 1800,
    // while the source size must stay unscaled.
    test::makeMarkerJpeg(dir.filePath(u"camera.jpg"_s), { 3200, 2400 }, turned);
    const Answers answers = present(EditorKind::crop, { dir.filePath(u"camera.jpg"_s), photo(u"b.png"_s), photo(u"c.png"_s) });
    EditorWindow *window = shownWindow();
    ASSERT_TRUE(window);
    const editors::EditorModel &model = viewOf(window)->model();
    EXPECT_EQ(model.image().size(), QSize(2400, 1800));
    // The action works on the picture's own pixels, upright.
    EXPECT_EQ(model.sourceSize(), QSize(3200, 2400));
    EXPECT_TRUE(test::showsUprightMarker(model.image()));
    EXPECT_EQ(model.count(), 3);
    // The label counts the files given, not the one picture shown.
    EXPECT_EQ(viewOf(window)->applyButton()->text(), u"Apply to 3 images"_s);
}

// The picture is decoded for the editor in turn with the picture actions'
// work: while the memory budget is full it waits; the open editor keeps a
// share for its preview and the copy scaled to the window, and gives it
// back when it ends.
TEST_F(PresenterFixture, ThePreviewIsAdmittedByThePictureMemoryBudget)
{
    const QString path = photo(u"wide.png"_s, { 3000, 2000 });
    image::MemoryBudget &shared = image::MemoryBudget::shared();
    // Takes the whole budget, so the load below cannot be admitted until this lease is released.
    image::MemoryBudget::Lease everything = shared.acquire(shared.total());
    // The load needs a thread of its own: it blocks on the budget, and this thread is the one that
    // must release it.
    auto load = std::async(std::launch::async, [&path] {
        return EditorWindowController::loadPreview(QUrl::fromLocalFile(path));
    });
    // Must be declared after the future. If the ASSERT below returns early, the guard runs first
    // and frees the budget; the other way round, the future's destructor would wait for a load
    // that can never be admitted. On the normal path the lease is released twice, here and by
    // hand.
    const auto unblock = qScopeGuard([&everything] { everything.release(); });
    ASSERT_TRUE(test::waitUntil([&shared] { return shared.waiting() == 1; }));
    everything.release();
    EXPECT_EQ(load.get().picture.size(), QSize(2400, 1600));
    // The loaded result was a temporary that died at the end of the line above, and nothing may
    // stay admitted after it.
    EXPECT_EQ(shared.admitted(), 0);

    const Answers answers = present(EditorKind::crop, { path });
    ASSERT_TRUE(shownWindow());
    // Two pictures of 2400 × 1600 at 4 bytes a pixel, 30,720,000 bytes. The share follows the
    // scaled size, not the 3000 × 2000 of the file.
    EXPECT_EQ(shared.admitted(), qint64(2) * 2400 * 1600 * 4);
    EditorWindowController::current()->finish(std::nullopt);
    // Read straight after finish, with no events handled, so the share must not wait for the
    // window's deferred deletion.
    EXPECT_EQ(shared.admitted(), 0);
}

TEST_F(PresenterFixture, TheWindowOpensCentredAt940By640AndCannotShrinkBelow640By480)
{
    const Answers answers = present(EditorKind::annotate, { photo(u"a.png"_s) });
    EditorWindow *window = shownWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(940, 640));
    EXPECT_EQ(window->windowTitle(), action->title());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    if (QScreen *screen = window->screen()) {
        // Centred as far as the frame the window gets when shown allows.
        const QPoint offset = window->geometry().center() - screen->availableGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 8) << offset.x() << ", " << offset.y();
    }
    // Both sides are under the minimum, so Qt raises each of them: 300 to 640 and 200 to 480.
    window->resize(300, 200);
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
}

TEST_F(PresenterFixture, TheLaunchSequenceGetsTheRealEditors)
{
    // Declared outside the block because the callback holds a reference to it and is still called
    // when the block ends.
    QList<Answer> answers;
    {
        launch::EditorsNeighbour editors(services);
        editors.present(EditorKind::crop, action, { QUrl::fromLocalFile(photo(u"a.png"_s)) }, { actions::FileKind::image },
                        [&answers](Answer answer) { answers.append(std::move(answer)); });
        ASSERT_TRUE(shownWindow()) << "the editor hook opens the editor window";
    }
    // The end of the process ends the open editor without an answer.
    EXPECT_EQ(answers, QList<Answer> { std::nullopt });
    EXPECT_FALSE(EditorWindowController::current());
}

// The answer goes to the runner, which applies it to every file; it is never
// stored with the recent results or the remembered options.
TEST_F(PresenterFixture, TheAnswerRunsTheActionOnEveryFileAndIsNeverStored)
{
    actions::ActionPtr crop;
    // Looks up the real crop action by its id, as the fixture's fake one would write no files to
    // measure.
    for (const actions::ActionPtr &candidate : catalogue::ToolActions::all()) {
        if (candidate->id() == u"tools.image.crop") {
            crop = candidate;
        }
    }
    ASSERT_TRUE(crop);
    run::MemoryPreferences preferences;
    run::RecentStore recents(preferences);
    run::ToastController toast(
        [](run::ToastController &) { return std::make_unique<test::FakeToastPanel>(); }, run::DelayScheduler::mainLoop());
    // The runner gets plain pointers, so the toast, the recent results and the preferences are
    // declared before it and outlive it.
    run::ActionRunner runner({
        .toast = &toast,
        .recents = &recents,
        .preferences = &preferences,
        .telemetry = &telemetry,
        .planner = [this] { return actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(dir.path())); },
        .options = nullptr,
        .playSound = {},
        .registry = nullptr,
        .scheduler = nullptr,
    });
    // The hook is static and captures this fixture, so it is cleared at the end of the test; left
    // in place, it would point to a fixture that no longer exists.
    run::ActionRunner::setEditorHook([this](EditorKind kind, const actions::ActionPtr &chosen, const QList<QUrl> &urls,
                                            const QList<actions::FileKind> &kinds, run::ActionRunner::EditorAnswer answer) {
        EditorWindowController::present(services, kind, chosen, ActionInput(urls, kinds), std::move(answer));
    });
    QList<run::RunReport> reports;
    QObject::connect(&runner, &run::ActionRunner::runFinished, [&reports](const run::RunReport &report) { reports << report; });

    const QList<QUrl> urls { QUrl::fromLocalFile(photo(u"one.png"_s, { 400, 200 })),
                             QUrl::fromLocalFile(photo(u"two.png"_s, { 200, 100 })),
                             QUrl::fromLocalFile(photo(u"three.png"_s, { 800, 400 })) };
    const ActionInput input(urls);
    QList<run::WheelAnswer> wheel;
    runner.run(crop, urls, input.kinds(), nullptr, {}, { {}, [&wheel](run::WheelAnswer answer) { wheel << answer; } });
    // The wheel hears at once that the run was handed over, before the editor has a window or an
    // answer.
    EXPECT_EQ(wheel, QList<run::WheelAnswer> { run::WheelAnswer::handedOver });

    EditorWindow *window = shownWindow();
    ASSERT_TRUE(window);
    ImageEditorView *view = viewOf(window);
    // Half the width and half the height, starting a quarter in from the left at the top edge.
    view->model().setDragStart(QPointF(0.25, 0));
    view->model().setDragNow(QPointF(0.75, 0.5));
    view->model().commitDrag();
    view->apply();
    // The files are written after apply returns, so the test waits for the report before it looks
    // at them.
    ASSERT_TRUE(test::waitUntil([&reports] { return !reports.isEmpty(); }));
    ASSERT_EQ(reports.first().outcome, run::RunReport::Outcome::succeeded) << reports.first().message.toStdString();
    const QStringList expected { u"one-cropped.png"_s, u"two-cropped.png"_s, u"three-cropped.png"_s };
    // The marks are fractions, so one answer fits pictures of different sizes: 400 × 200 gives 200
    // × 100, and 200 × 100 gives 100 × 50.
    const QList<QSize> sizes { { 200, 100 }, { 100, 50 }, { 400, 200 } };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QImage(dir.filePath(expected[i])).size(), sizes[i]) << expected[i].toStdString();
    }

    // One run over three files makes one entry, not three.
    ASSERT_EQ(recents.entries().size(), 1);
    EXPECT_TRUE(recents.entries().first().options.isEmpty()) << "the marks are not kept with the recent results";
    EXPECT_TRUE(runner.savedOptions(*crop).isEmpty()) << "nor with the remembered options";
    // Looks under the options key as a whole, so an entry saved for another action would be found
    // too.
    EXPECT_TRUE(preferences.childKeys(run::ActionRunner::optionsKey).isEmpty());
    run::ActionRunner::setEditorHook({});
}

} // namespace
