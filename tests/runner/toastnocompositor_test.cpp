#include "manualscheduler.h"

#include "desktop/compositorwatch.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "runner/toastpanelwindow.h"
#include "runner/toastview.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::run;
using ostrel::desktop::CompositorWatch;
using ostrel::localisation::L10n;
using ostrel::runner::ToastPanelWindow;

namespace {

// The toast over the shared compositor watch, which on the offscreen
// platform is a plain value the test sets.
struct NoCompositorToast : ::testing::Test {
    ostrel::test::ManualScheduler clock;
    ToastPanelWindow *window = nullptr;
    ToastController toast { [this](ToastController &controller) {
                               auto panel
                                   = std::make_unique<ToastPanelWindow>(controller, ostrel::runner::ToastActions {});
                               window = panel.get();
                               return panel;
                           },
        clock };

    void TearDown() override
    {
        CompositorWatch::shared().setRunning(false);
        L10n::setLanguage(L10n::Language::en);
    }

    // Pixels the window shows (inside its shape, or everywhere when it is
    // not cut) that are not opaque, and shown pixels outside the card's
    // outline.
    struct Shown {
        int translucent = 0;
        int outside = 0;
    };
    Shown shown() const
    {
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRegion shape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
        const QPainterPath outline = window->view()->outline();
        Shown result;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!shape.contains(QPoint(x, y))) {
                    continue;
                }
                result.translucent += qAlpha(image.pixel(x, y)) < 255 ? 1 : 0;
                result.outside += outline.contains(QPointF(x + 0.5, y + 0.5)) ? 0 : 1;
            }
        }
        return result;
    }
};

} // namespace

// Without a compositor every state's card, in both languages, is cut to
// its rounded outline and shows only opaque pixels: no black corners.
TEST_F(NoCompositorToast, EveryCardIsOpaqueAndCutToItsOutline)
{
    CompositorWatch::shared().setRunning(false);
    const ToastModel::State states[] = {
        ToastModel::Working { u"Compress…"_s },
        ToastModel::Done { u"Saved “a.png”"_s, u"~/Pictures"_s, { QUrl::fromLocalFile(u"/tmp/a.png"_s) } },
        ToastModel::Failed { u"Could not save “report.pdf”."_s, u"OT-K7M2QX"_s },
        ToastModel::Offer {
            u"Download the copied link?"_s, u"https://example.com/file.zip"_s, u"Download"_s, u"checkmark"_s, true },
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        for (const auto &state : states) {
            toast.model().setState(state);
            toast.present();
            QCoreApplication::processEvents();
            ASSERT_FALSE(window->mask().isEmpty());
            const Shown result = shown();
            EXPECT_EQ(result.translucent, 0) << window->height();
            EXPECT_EQ(result.outside, 0) << window->height();
            // The corner is cut away.
            EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
            EXPECT_FALSE(window->mask().contains(QPoint(window->width() - 1, window->height() - 1)));
        }
    }
}

// A compositor that starts while the card is shown makes it translucent and
// whole; one that stops cuts it again.
TEST_F(NoCompositorToast, FollowsACompositorThatStartsOrStops)
{
    CompositorWatch::shared().setRunning(false);
    toast.model().setState(ToastModel::Working { u"Compress…"_s });
    toast.present();
    ASSERT_FALSE(window->mask().isEmpty());
    EXPECT_TRUE(window->view()->isOpaque());

    CompositorWatch::shared().setRunning(true);
    EXPECT_TRUE(window->mask().isEmpty());
    EXPECT_FALSE(window->view()->isOpaque());
    const QImage image = window->grab().toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "soft corners where the compositor shows them";

    CompositorWatch::shared().setRunning(false);
    EXPECT_FALSE(window->mask().isEmpty());
    EXPECT_EQ(shown().translucent, 0);
}
