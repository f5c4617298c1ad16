/*
 * Drives the onboarding window through its controller: walking the pages, confirming a trial drag,
 * and laying out the pages in English and Arabic. Drags come from a fake sensor that belongs to
 * the monitor, while the fixture keeps a plain pointer to steer it. The view counts drags as the
 * monitor's total less a baseline taken at its first poll, so only later drags confirm anything.
 * Tests either wait for the view's timer or call pollDragCount() themselves.
 */
#include "windowfixture.h"

#include "settings/onboardingview.h"
#include "settings/onboardingwindowcontroller.h"
#include "wheel/linkreading.h"
#include "wheel/modifierbinding.h"
#include "x11/dragmonitor.h"
#include "x11/fakedragsensor.h"

#include <QLabel>
#include <QTest>

using namespace ostrel;
using namespace ostrel::settings;
using actions::ActionMode;
using localisation::L10n;
using wheel::ModifierBinding;

namespace {

class OnboardingTest : public test::WindowFixture {
protected:
    OnboardingTest()
    {
        auto fake = std::make_unique<x11::FakeDragSensor>();
        // The plain pointer is taken before the move empties fake. The monitor owns the sensor, so
        // the pointer is good only as long as the monitor lives.
        sensor = fake.get();
        monitor = std::make_unique<x11::DragMonitor>(std::move(fake), wheelui::linkReading());
        monitor->start();
    }

    // One whole drag of a file, as the monitor sees it.
    void drag()
    {
        // The total must grow by exactly one before the button is released, so the monitor has
        // seen the drag while it was still going on. A failed wait leaves only this helper, not
        // the test that called it.
        const qint64 before = monitor->detectedDrags();
        sensor->press();
        sensor->beginDrag({ { u"text/uri-list"_qs, "file:///tmp/sample.jpg\r\n" } });
        ASSERT_TRUE(test::waitUntil([&] { return monitor->detectedDrags() == before + 1; }));
        sensor->release();
    }

    bool confirmationShown(OnboardingView &view)
    {
        // A page without the confirmation counts as not showing it. Visibility is asked relative
        // to the view, so it does not matter whether the window itself is on screen.
        QWidget *ok = view.pageWidget()->findChild<QWidget *>(u"tryOk"_qs);
        return ok && ok->isVisibleTo(&view);
    }

    x11::FakeDragSensor *sensor = nullptr;
    std::unique_ptr<x11::DragMonitor> monitor;
};

TEST_F(OnboardingTest, NextBackAndStartWalkThePagesAndFinishOnce)
{
    OnboardingWindowController controller(services());
    controller.show(0);
    OnboardingView *view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(view->page(), 0);
    EXPECT_FALSE(view->backButton()->isVisibleTo(view));
    EXPECT_EQ(view->mainButton()->text(), u"Next"_qs);
    ASSERT_EQ(telemetry.steps.size(), 1);
    EXPECT_TRUE(telemetry.steps[0].endsWith(u" onboarding"_qs));

    // Return presses the main button.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->page(), 1);
    EXPECT_TRUE(view->backButton()->isVisibleTo(view));
    view->backButton()->click();
    EXPECT_EQ(view->page(), 0);
    // Two presses from page 0 lead to the last page, where the button's text changes to Start.
    view->mainButton()->click();
    view->mainButton()->click();
    EXPECT_EQ(view->page(), 2);
    EXPECT_EQ(view->mainButton()->text(), u"Start"_qs);

    // Closing leaves onboarding to do; Start marks it done and hides.
    controller.window()->close();
    EXPECT_FALSE(settings->onboardingDone());
    // Opens straight on the last page. The view is asked for again from here on and not taken from
    // the earlier pointer.
    controller.show(2);
    EXPECT_EQ(controller.view()->page(), 2);
    controller.view()->mainButton()->click();
    EXPECT_TRUE(settings->onboardingDone());
    EXPECT_TRUE(stored(u"onboardingDone"_qs).toBool());
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(OnboardingTest, TheTryItPageConfirmsOnlyDragsAfterCountingStarted)
{
    OnboardingWindowController controller(services());
    controller.setMonitor(monitor.get());
    drag(); // before the window: never counts
    controller.show(1);
    OnboardingView *view = controller.view();
    // -1 means that no baseline has been taken yet. Zero cannot say that, since it is a real
    // baseline when no drag has been seen.
    EXPECT_EQ(view->baseline(), -1);
    EXPECT_FALSE(confirmationShown(*view));

    // The first tick of the view's own timer takes the baseline.
    ASSERT_TRUE(test::waitUntil([&] { return view->baseline() == 1; }));
    // The early drag made the total 1 and the baseline is 1 too, which leaves 1 - 1 = 0 drags
    // seen.
    EXPECT_EQ(view->seenDrags(), 0);
    EXPECT_FALSE(confirmationShown(*view));

    drag();
    ASSERT_TRUE(test::waitUntil([&] { return confirmationShown(*view); }));
    // The total is now 2, and less the baseline of 1 that is one drag.
    EXPECT_EQ(view->seenDrags(), 1);

    // Showing again restarts the count.
    controller.show(0);
    EXPECT_EQ(controller.view()->seenDrags(), 0);
    // Moves on to the trial page, where the confirmation from the earlier showing must not have
    // stayed.
    controller.view()->mainButton()->click();
    EXPECT_FALSE(confirmationShown(*controller.view()));
}

TEST_F(OnboardingTest, WithoutAMonitorNothingIsConfirmed)
{
    OnboardingWindowController controller(services());
    controller.show(1);
    OnboardingView *view = controller.view();
    // The first poll takes the baseline and the second compares with it. Without a monitor both
    // read a total of 0.
    view->pollDragCount();
    view->pollDragCount();
    EXPECT_EQ(view->baseline(), 0);
    EXPECT_EQ(view->seenDrags(), 0);
    EXPECT_FALSE(confirmationShown(*view));

    // The monitor may go first: the count then reads 0 and never goes below.
    controller.setMonitor(monitor.get());
    drag();
    view->pollDragCount();
    // The baseline stayed at 0 from the polls without a monitor, so this first drag counts at
    // once.
    EXPECT_EQ(view->seenDrags(), 1);
    // The controller was given this monitor and is not told that it goes. The next poll must
    // notice that and not reach for the deleted object.
    monitor.reset();
    view->pollDragCount();
    EXPECT_EQ(view->seenDrags(), 0);
}

TEST_F(OnboardingTest, CardsAndTryTextShowTheCurrentKeysInBothLanguages)
{
    wheel::ModeBindings bindings = settings->bindings();
    // An empty binding switches the convert wheel off, and its card and the trial text must then
    // show a dash in place of keys.
    bindings.insert(ActionMode::convert, ModifierBinding());
    settings->setBindings(bindings);
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        OnboardingWindowController controller(services());
        controller.show(0);
        // Lets the layout finish, since heights and positions are measured below.
        settle();
        OnboardingView *view = controller.view();
        EXPECT_EQ(view->layoutDirection(), language == L10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight);
        const std::pair<ActionMode, QString> keys[] = {
            { ActionMode::convert, u"\u2014"_qs },
            { ActionMode::tools, ModifierBinding::symbols(ModifierBinding::shift | ModifierBinding::alt) },
            { ActionMode::share, ModifierBinding::symbols(ModifierBinding::ctrl) },
        };
        QList<int> keyLines;
        for (const auto &[mode, text] : keys) {
            QWidget *card = view->pageWidget()->findChild<QWidget *>(u"card:"_qs + mode.rawValue());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->findChild<QLabel *>(u"keys"_qs)->text(), text);
            // The position is relative to the label's parent, so the values can be compared
            // between cards that stand in different places.
            keyLines.append(card->findChild<QLabel *>(u"keys"_qs)->geometry().top());
            const QLabel *caption = card->findChild<QLabel *>(u"caption"_qs);
            EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << "a caption is cut";
        }
        // The cards' contents stand on the same lines, whatever their captions wrap to.
        EXPECT_EQ(keyLines, QList<int>(3, keyLines.first()));
        test::saveRender(*controller.window(), u"onboarding-0-"_qs + L10n::rawValue(language));
        for (const int page : { 1, 2 }) {
            view->mainButton()->click();
            settle();
            test::saveRender(*controller.window(), u"onboarding-"_qs + QString::number(page) + u'-' + L10n::rawValue(language));
            if (page == 1) {
                EXPECT_EQ(view->pageWidget()->findChild<QLabel *>(u"tryBody"_qs)->text(),
                          L10n::text(u"onboarding.try.body", u"\u2014"_qs));
            }
        }
        // A language change redraws the texts and keeps the page.
        settings->setLanguage(language == L10n::Language::ar ? L10n::Language::en : L10n::Language::ar);
        settle();
        EXPECT_EQ(view->page(), 2);
        EXPECT_EQ(view->mainButton()->text(), L10n::text(u"onboarding.start"));
        controller.window()->close();
    }
}

// On the last page the body is shown whole, however many lines it takes in
// either language; Back and Start stand apart, one height.
TEST_F(OnboardingTest, TheLastPageShowsItsWholeTextAndTheButtonsStandApart)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        OnboardingWindowController controller(services());
        controller.show(2);
        settle();
        OnboardingView *view = controller.view();
        QLabel *body = nullptr;
        // The body is found by its text in the current language. If no label has it, body stays
        // null and the check below stops the test.
        for (QLabel *label : view->pageWidget()->findChildren<QLabel *>()) {
            if (label->text() == L10n::text(u"onboarding.done.body")) {
                body = label;
            }
        }
        ASSERT_NE(body, nullptr);
        EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the body is cut";
        EXPECT_GT(body->height(), body->fontMetrics().lineSpacing()) << "the body takes two lines at least";

        QWidget *back = view->backButton();
        QWidget *start = view->mainButton();
        EXPECT_EQ(back->height(), start->height());
        EXPECT_EQ(back->y(), start->y());
        // The row is mirrored in Arabic, so Start stands on the left there. Here leading means the
        // left button in both languages, which keeps the difference below positive.
        const QRect leading = language == L10n::Language::ar ? start->geometry() : back->geometry();
        const QRect trailing = language == L10n::Language::ar ? back->geometry() : start->geometry();
        // QRect::right() is the last column inside the button, hence the + 1. A left button at 20
        // with a width of 80 ends at 99, so a right one starting at 112 leaves a gap of 12.
        EXPECT_GE(trailing.left() - (leading.right() + 1), OnboardingView::buttonGap);
        controller.window()->close();
    }
}

} // namespace
