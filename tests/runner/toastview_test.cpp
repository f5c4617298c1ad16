#include "manualscheduler.h"

#include "runner/toastpanelwindow.h"
#include "runner/toastview.h"

#include "run/toastcontroller.h"

#include "desktop/compositorwatch.h"
#include "desktop/fakeclipboardwriter.h"
#include "desktop/fakefilemanager.h"
#include "desktop/fakeurlopener.h"
#include "localisation/l10n.h"
#include "ui/elidedlabel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ostrel::run;
using ostrel::localisation::L10n;
using ostrel::runner::ToastActions;
using ostrel::runner::ToastPanelWindow;
using ostrel::runner::ToastView;

namespace {

struct ToastViewFixture : ::testing::Test {
    ostrel::test::ManualScheduler clock;
    ostrel::desktop::FakeFileManager fileManager;
    ostrel::desktop::FakeClipboardWriter clipboard;
    ostrel::desktop::FakeUrlOpener opener;
    QList<QList<QUrl>> previews;
    ToastPanelWindow *window = nullptr;
    ToastController toast { [this](ToastController &controller) {
                               auto panel = std::make_unique<ToastPanelWindow>(
                                   controller,
                                   ToastActions {
                                       .preview = [this](const QList<QUrl> &outputs) { previews.append(outputs); },
                                       .fileManager = &fileManager,
                                       .clipboard = &clipboard,
                                       .opener = &opener,
                                       .supportAddress = u"help@example.com"_s,
                                       .appName = u"OstrelTools"_s,
                                   });
                               window = panel.get();
                               return panel;
                           },
                            clock };
    const QList<QUrl> outputs { QUrl::fromLocalFile(u"/tmp/a.png"_s), QUrl::fromLocalFile(u"/tmp/b.png"_s) };

    // The card as a compositor shows it (toastnocompositor_test.cpp has the
    // look without one).
    void SetUp() override
    {
        L10n::setLanguage(L10n::Language::en);
        ostrel::desktop::CompositorWatch::shared().setRunning(true);
    }
    void TearDown() override
    {
        L10n::setLanguage(L10n::Language::en);
        ostrel::desktop::CompositorWatch::shared().setRunning(false);
    }

    void show(ToastModel::State state)
    {
        toast.model().setState(std::move(state));
        toast.present();
    }

    QAbstractButton *button(const char *name) const
    {
        return window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }

    // The names of the buttons shown, in their order.
    QStringList shownButtons() const
    {
        QStringList names;
        for (const char *name : { "cancel", "preview", "reveal", "copyCode", "contact", "offer", "close" }) {
            if (button(name)->isVisibleTo(window)) {
                names.append(QString::fromLatin1(name));
            }
        }
        return names;
    }
};

} // namespace

TEST_F(ToastViewFixture, EachStateShowsItsButtonsAndHeight)
{
    struct Case {
        ToastModel::State state;
        bool cancellable;
        QStringList buttons;
        int height;
    };
    const QList<Case> cases {
        { ToastModel::Working { u"Resize…"_s }, true, { u"cancel"_s, u"close"_s }, 72 },
        { ToastModel::Working { u"Resize…"_s }, false, { u"close"_s }, 72 },
        { ToastModel::Done { u"Saved 2 files"_s, u"~/Pictures"_s, outputs }, false,
          { u"preview"_s, u"reveal"_s, u"close"_s }, 72 },
        { ToastModel::Done { u"Path copied"_s, std::nullopt, {} }, false, { u"close"_s }, 72 },
        { ToastModel::Failed { u"Could not save."_s, u"OT-ABCDEF"_s }, false, { u"copyCode"_s, u"contact"_s, u"close"_s },
          96 },
        { ToastModel::Failed { u"Nothing to do for these files."_s, std::nullopt }, false, { u"close"_s }, 96 },
        { ToastModel::Offer { u"Download the copied link?"_s, u"https://example.com/a.zip"_s, u"Download"_s,
                              u"tray.and.arrow.down"_s, false },
          false, { u"offer"_s, u"close"_s }, 72 },
        { ToastModel::Offer { u"Updated to 2.0"_s, u"Long text"_s, u"OK"_s, u"checkmark"_s, true }, false,
          { u"offer"_s, u"close"_s }, 96 },
    };
    for (const Case &c : cases) {
        toast.model().setOnCancel(c.cancellable ? std::function<void()>([] {}) : std::function<void()>());
        show(c.state);
        EXPECT_EQ(shownButtons(), c.buttons);
        EXPECT_EQ(window->height(), c.height);
        EXPECT_EQ(window->width(), 380);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(ToastViewFixture, FailedCardShowsTheCodeLeftToRightEvenInArabic)
{
    L10n::setLanguage(L10n::Language::ar);
    show(ToastModel::Failed { u"تعذّر"_s, u"OT-K7M2QX"_s });
    auto *code = window->findChild<QLabel *>(u"code"_s);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isVisibleTo(window));
    EXPECT_EQ(code->text(), u"OT-K7M2QX"_s);
    EXPECT_EQ(code->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(window->view()->layoutDirection(), Qt::RightToLeft);
    auto *message = window->findChild<QLabel *>(u"message"_s);
    EXPECT_EQ(message->text(), u"تعذّر"_s);

    show(ToastModel::Failed { u"x"_s, std::nullopt });
    EXPECT_FALSE(code->isVisibleTo(window));
}

TEST_F(ToastViewFixture, DoneButtonsPreviewAndRevealTheOutputs)
{
    toast.showDone(u"Saved 2 files"_s, u"~/Pictures"_s, outputs);
    button("preview")->click();
    EXPECT_EQ(previews, QList<QList<QUrl>> { outputs });
    EXPECT_TRUE(window->isVisible()); // the card stays
    button("reveal")->click();
    EXPECT_EQ(fileManager.revealed, QList<QList<QUrl>> { outputs });
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(toast.model().isHidden());
}

// A saved file's name is shown whole where the card can hold it: the reveal
// button gives up its words for the folder symbol (keeping them as its
// tooltip, and still revealing); a short title keeps the worded button; a
// name too long for any room keeps both of its ends.
TEST_F(ToastViewFixture, ASavedFileNameGetsTheRoomItNeeds)
{
    struct Case {
        L10n::Language language;
        QString name;
        bool worded;
        bool whole;
    };
    const QList<Case> cases {
        { L10n::Language::en, u"sample-landscape.png"_s, false, true },
        { L10n::Language::ar, u"sample-landscape.png"_s, false, true },
        { L10n::Language::en, u"a.png"_s, true, true },
        { L10n::Language::en, u"holiday photo from the beach in the summer of 2024, final version.jpeg"_s, false, false },
    };
    for (const Case &c : cases) {
        L10n::setLanguage(c.language);
        const QString title = L10n::text(u"toast.savedFile", c.name);
        toast.showDone(title, std::nullopt, outputs);
        QCoreApplication::processEvents();
        auto *label = window->findChild<ostrel::ui::ElidedLabel *>(u"title"_s);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->shownText() == title, c.whole) << c.name.toStdString();
        const auto *reveal = button("reveal");
        EXPECT_TRUE(reveal->isVisibleTo(window));
        EXPECT_EQ(reveal->toolTip().isEmpty(), c.worded) << c.name.toStdString();
        if (!c.whole) {
            EXPECT_TRUE(label->shownText().endsWith(u".jpeg”"_s)) << label->shownText().toStdString();
        }
        fileManager.revealed.clear();
        button("reveal")->click();
        EXPECT_EQ(fileManager.revealed.size(), 1);
    }
}

TEST_F(ToastViewFixture, FailedButtonsCopyTheCodeAndWriteToSupport)
{
    show(ToastModel::Failed { u"Could not save."_s, u"OT-ABCDEF"_s });
    button("copyCode")->click();
    EXPECT_EQ(clipboard.text, u"OT-ABCDEF"_s);
    button("contact")->click();
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl mail = opener.opened.first();
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    EXPECT_EQ(mail.path(), u"help@example.com"_s);
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"OstrelTools — error OT-ABCDEF"_s);
    EXPECT_TRUE(window->isVisible());
}

TEST(ToastViewWithoutSupportAddress, OffersNoEmail)
{
    // A build without a support address: the code can be copied, but there
    // is no one to write to.
    ostrel::test::ManualScheduler clock;
    ostrel::desktop::FakeClipboardWriter clipboard;
    ostrel::desktop::FakeUrlOpener opener;
    ToastPanelWindow *window = nullptr;
    ToastController toast { [&](ToastController &controller) {
                               auto panel = std::make_unique<ToastPanelWindow>(
                                   controller,
                                   ToastActions { .clipboard = &clipboard, .opener = &opener, .appName = u"OstrelTools"_s });
                               window = panel.get();
                               return panel;
                           },
                            clock };
    toast.model().setState(ToastModel::Failed { u"Could not save."_s, u"OT-ABCDEF"_s });
    toast.present();
    EXPECT_TRUE(window->findChild<QAbstractButton *>(u"copyCode"_s)->isVisibleTo(window));
    EXPECT_FALSE(window->findChild<QAbstractButton *>(u"contact"_s)->isVisibleTo(window));
    window->view()->contactSupport();
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(ToastViewFixture, SupportSubjectFollowsTheInterfaceLanguage)
{
    L10n::setLanguage(L10n::Language::ar);
    const QUrl mail = ToastView::supportMailUrl(u"help@example.com"_s, u"OstrelTools"_s, u"OT-ABCDEF"_s);
    const QString subject = QUrlQuery(mail).queryItemValue(u"subject"_s, QUrl::FullyDecoded);
    EXPECT_EQ(subject, L10n::text(u"toast.supportSubject", u"OstrelTools"_s, u"OT-ABCDEF"_s));
    EXPECT_TRUE(subject.contains(u"OT-ABCDEF"));
    EXPECT_NE(subject, u"OstrelTools — error OT-ABCDEF"_s);
    // The query is percent-encoded.
    EXPECT_FALSE(mail.toString(QUrl::FullyEncoded).contains(u' '));
    EXPECT_FALSE(ToastView::supportMailUrl({}, u"OstrelTools"_s, u"OT-ABCDEF"_s).isValid());
}

TEST_F(ToastViewFixture, CancelRunsTheOwnersActionAndTheCardStays)
{
    bool cancelled = false;
    toast.showWorking(u"Zip…"_s, [&] { cancelled = true; });
    button("cancel")->click();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ToastViewFixture, OfferButtonRunsTheOfferAndCloses)
{
    bool ran = false;
    toast.model().setOnOffer([&] { ran = true; });
    show(ToastModel::Offer { u"Download?"_s, u"https://example.com/a.zip"_s, u"Download"_s, u"tray.and.arrow.down"_s, false });
    toast.scheduleHide(10s);
    button("offer")->click();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_FALSE(toast.hasPendingHide());
}

TEST_F(ToastViewFixture, LinksAreShownAsPlainText)
{
    // A link from outside (the URL scheme, the clipboard) may hold markup.
    const QString link = u"https://example.com/<b>x</b>?<a href=\"https://evil.example\">y</a>"_s;
    toast.showDone(u"Added to Downloads"_s, link, {});
    const auto *label = window->findChild<QLabel *>(u"detail"_s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), link);
    show(ToastModel::Offer { u"Download?"_s, link, u"Download"_s, u"arrow.down.circle.fill"_s, true });
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), link);
}

TEST_F(ToastViewFixture, CloseHidesAtOnce)
{
    toast.showDone(u"Saved"_s, std::nullopt, {});
    button("close")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(toast.model().isHidden());
    EXPECT_FALSE(toast.hasPendingHide());
}

TEST_F(ToastViewFixture, DoneCardHidesAfterSixSecondsThroughThePanel)
{
    toast.showDone(u"Saved"_s, std::nullopt, {});
    clock.advance(5s);
    EXPECT_TRUE(window->isVisible());
    clock.advance(1s);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ToastViewFixture, PanelNeverTakesTheFocus)
{
    toast.showWorking(u"Zip…"_s, {});
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window->isActiveWindow());
}

TEST(ToastPanelWindow, SitsEighteenInFromTheBottomRightOfTheFreeArea)
{
    EXPECT_EQ(ToastPanelWindow::placement(QRect(0, 0, 1280, 772), QSize(380, 72)), QPoint(1280 - 380 - 18, 772 - 72 - 18));
    EXPECT_EQ(ToastPanelWindow::placement(QRect(1280, 28, 1920, 1052), QSize(380, 96)),
              QPoint(1280 + 1920 - 380 - 18, 28 + 1052 - 96 - 18));
}

TEST_F(ToastViewFixture, CardIsARoundedDarkCard)
{
    toast.showDone(u"Saved “a.png”"_s, u"~/Pictures"_s, outputs);
    QCoreApplication::processEvents();
    const QImage image = window->view()->grab().toImage();
    image.save(QDir(QCoreApplication::applicationDirPath()).filePath(u"toast-done.png"_s));
    ASSERT_EQ(image.size(), QSize(380, 72) * image.devicePixelRatio());
    // Corners outside the rounded shape stay clear; the middle is the dark card.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const QColor middle = image.pixelColor(image.width() / 2, image.height() - 4);
    EXPECT_GT(middle.alpha(), 200);
    EXPECT_LT(middle.lightness(), 80);

    // Every state, for review: saved beside the test program.
    const QList<QPair<QString, ToastModel::State>> states {
        { u"working"_s, ToastModel::Working { u"Compress…"_s } },
        { u"failed"_s, ToastModel::Failed { u"Could not save “report final.pdf”."_s, u"OT-K7M2QX"_s } },
        { u"offer"_s, ToastModel::Offer { u"Download the copied link?"_s, u"https://example.com/very/long/path/file.zip"_s,
                                          u"Download"_s, u"checkmark"_s, false } },
    };
    toast.model().setOnCancel([] {});
    for (const auto &[name, state] : states) {
        show(state);
        QCoreApplication::processEvents();
        window->view()->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(u"toast-"_s + name + u".png"_s));
    }
    L10n::setLanguage(L10n::Language::ar);
    show(ToastModel::Failed { u"تعذّر حفظ الملف."_s, u"OT-K7M2QX"_s });
    QCoreApplication::processEvents();
    window->view()->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(u"toast-failed-ar.png"_s));
}
