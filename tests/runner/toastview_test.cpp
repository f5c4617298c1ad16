#include "manualscheduler.h"

#include "support/textrecorder.h"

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
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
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
        for (const char *name :
             { "cancel", "preview", "reveal", "copyCode", "contact", "offer", "close", "savedPreview", "savedReveal" }) {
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
        { ToastModel::Failed { u"Could not read “big1.png”."_s, u"OT-ABCDEF"_s, outputs }, false,
          { u"copyCode"_s, u"contact"_s, u"close"_s, u"savedPreview"_s, u"savedReveal"_s }, 120 },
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

// A run that failed part-way counts what it wrote under the failure and
// offers it as a finished run does.
TEST_F(ToastViewFixture, FailedButtonsPreviewAndRevealWhatWasWrittenBefore)
{
    show(ToastModel::Failed { u"Could not read “big1.png”."_s, u"OT-ABCDEF"_s, outputs });
    EXPECT_EQ(window->findChild<QLabel *>(u"savedText"_s)->text(), u"Saved 2 files"_s);
    EXPECT_EQ(button("savedReveal")->text(), L10n::text(u"toast.reveal"));
    button("savedPreview")->click();
    EXPECT_EQ(previews, QList<QList<QUrl>> { outputs });
    EXPECT_TRUE(window->isVisible());
    button("savedReveal")->click();
    EXPECT_EQ(fileManager.revealed, QList<QList<QUrl>> { outputs });
    EXPECT_TRUE(toast.model().isHidden());

    // Where the words do not fit beside the count, as the Arabic ones, the
    // folder symbol stands for them, which stay as its tooltip.
    L10n::setLanguage(L10n::Language::ar);
    show(ToastModel::Failed { L10n::text(u"error.cannotRead", u"big1.png"_s), u"OT-ABCDEF"_s, outputs });
    EXPECT_EQ(button("savedReveal")->toolTip(), L10n::text(u"toast.reveal"));
    EXPECT_EQ(window->height(), 120);
}

// A failure quoting a long file name shows its reason whole: the name gives
// way, cut in its middle so that its beginning and its extension stay; only
// a message too long without any name ends its third line with an
// ellipsis. The whole message stays as the tooltip.
TEST_F(ToastViewFixture, ALongFailureMessageKeepsItsReasonAndCutsTheNameInItsMiddle)
{
    struct Case {
        L10n::Language language;
        QString message;
        QList<QUrl> outputs;
    };
    const QString longName
        = u"damaged copy of a very long holiday photograph name taken on the last day final edit.png"_s;
    const auto cannotRead = [&](L10n::Language language) {
        L10n::setLanguage(language);
        return L10n::text(u"error.cannotRead", longName);
    };
    const QList<Case> cases {
        { L10n::Language::en, cannotRead(L10n::Language::en), outputs },
        { L10n::Language::en, cannotRead(L10n::Language::en), {} },
        { L10n::Language::ar, cannotRead(L10n::Language::ar), outputs },
        { L10n::Language::ar, cannotRead(L10n::Language::ar), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            std::string(c.language == L10n::Language::ar ? "ar" : "en") + (c.outputs.isEmpty() ? "" : " saved"));
        L10n::setLanguage(c.language);
        show(ToastModel::Failed { c.message, u"OT-ABCDEF"_s, c.outputs });
        const QLabel *label = window->findChild<QLabel *>(u"message"_s);
        const int threeLines = label->fontMetrics().lineSpacing() * 3 + 1;
        EXPECT_LE(label->heightForWidth(label->width()), threeLines);
        EXPECT_EQ(label->toolTip(), c.message);
        // What the card draws: every word of the reason after the name, and
        // the name's two ends around an ellipsis.
        ostrel::test::TextRecorder recorder(window->size());
        window->render(&recorder);
        QString drawn = recorder.texts().join(u' ');
        drawn.removeIf([](QChar ch) { return ch.category() == QChar::Other_Format; });
        drawn.replace(QChar(0x00A0), u' ');
        const qsizetype nameEnd = c.message.lastIndexOf(u".png"_s) + 4;
        const QString reason = c.message.mid(nameEnd);
        for (QString word : reason.split(u' ', Qt::SkipEmptyParts)) {
            word.removeIf([](QChar ch) { return ch.category() == QChar::Other_Format; });
            word.remove(u'\u00BB').remove(u'\u201D');
            if (!word.isEmpty()) {
                EXPECT_TRUE(drawn.contains(word)) << word.toStdString() << " is not drawn in " << drawn.toStdString();
            }
        }
        // The name's two ends on one line: in one run of letters.
        EXPECT_TRUE(std::any_of(recorder.runs.begin(), recorder.runs.end(), [](const auto &run) {
            const QString letters = QString(run.text).replace(QChar(0x00A0), u' ');
            return letters.contains(u"damaged"_s) && letters.contains(u".png"_s);
        })) << drawn.toStdString();
        const qsizetype ellipsis = drawn.indexOf(u'…');
        ASSERT_GE(ellipsis, 0) << drawn.toStdString();
        EXPECT_GE(drawn.lastIndexOf(u"damaged"_s, ellipsis), 0) << drawn.toStdString();
        EXPECT_GT(drawn.indexOf(u".png"_s, ellipsis), ellipsis) << drawn.toStdString();
    }

    // Nothing quoted to give way: the end of the third line is cut.
    L10n::setLanguage(L10n::Language::en);
    const QString plain = QStringList(12, u"the conversion stopped for a reason of its own"_s).join(u' ');
    show(ToastModel::Failed { plain, u"OT-ABCDEF"_s, {} });
    const QLabel *label = window->findChild<QLabel *>(u"message"_s);
    EXPECT_LE(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing() * 3 + 1);
    EXPECT_TRUE(label->text().endsWith(u'…'));
    EXPECT_TRUE(plain.startsWith(label->text().chopped(1))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), plain);

    // A short name is shown whole.
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        const QString message = L10n::text(u"error.cannotRead", u"big1.png"_s);
        show(ToastModel::Failed { message, u"OT-ABCDEF"_s, outputs });
        EXPECT_EQ(window->findChild<QLabel *>(u"message"_s)->text(), message);
        EXPECT_EQ(window->findChild<QLabel *>(u"message"_s)->toolTip(), QString());
    }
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

// The card grows to the width a saved file's name needs beside its buttons,
// up to a third of the free area of the screen it shows on (never narrower
// than 380); only a name that needs more gives up the reveal button's words
// and then its middle.
TEST_F(ToastViewFixture, TheCardGrowsForASavedNameUpToAThirdOfTheScreen)
{
    struct Case {
        L10n::Language language;
        QString name;
        QRect screen;
        bool whole;
    };
    const QString name24 = u"sample-photo-cropped.png"_s;
    const QList<Case> cases {
        { L10n::Language::en, name24, QRect(0, 0, 1280, 760), true },
        { L10n::Language::ar, name24, QRect(0, 0, 1280, 760), true },
        { L10n::Language::en, u"sample-photo-crop-stamped.jpg"_s, QRect(0, 0, 1280, 760), true },
        { L10n::Language::ar, u"sample-photo-crop-stamped.jpg"_s, QRect(0, 0, 1280, 760), true },
        { L10n::Language::en, u"sample-landscape-photo-from-the-trip-cropped.png"_s, QRect(0, 0, 1920, 1040), true },
        { L10n::Language::en, name24, QRect(0, 0, 800, 560), false },
        { L10n::Language::en, u"holiday photo from the beach in the summer of 2024, final version, cropped.jpeg"_s,
          QRect(1280, 0, 1280, 760), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " on " + std::to_string(c.screen.width()));
        L10n::setLanguage(c.language);
        const QString title = L10n::text(u"toast.savedFile", L10n::outsideName(c.name));
        // Shown as the runner shows it (with the folder as detail), then on
        // the screen the case names.
        toast.showDone(title, u"~/Pictures"_s, outputs);
        window->presentIn(c.screen, ToastController::baseHeight);
        QCoreApplication::processEvents();
        auto *label = window->findChild<ostrel::ui::ElidedLabel *>(u"title"_s);
        ASSERT_NE(label, nullptr);
        const int limit = std::max(380, c.screen.width() / 3);
        EXPECT_GE(window->width(), 380);
        EXPECT_LE(window->width(), limit);
        EXPECT_EQ(label->shownText() == title, c.whole) << label->shownText().toStdString();
        if (c.whole) {
            // No wider than the name needs.
            EXPECT_TRUE(window->width() == 380 || label->width() - label->sizeHint().width() <= 2)
                << window->width() << " for a title of " << label->sizeHint().width();
        } else {
            EXPECT_EQ(window->width(), limit);
            EXPECT_TRUE(label->shownText().contains(u'\u2026'));
            EXPECT_TRUE(label->shownText().startsWith(u"Saved \u201c"_s + c.name.left(6)));
            EXPECT_TRUE(label->shownText().endsWith(c.name.right(6) + u"\u201d"_s)) << label->shownText().toStdString();
        }
        // Still 18 in from the bottom right of the free area.
        EXPECT_EQ(window->geometry().right() + 1, c.screen.right() + 1 - 18);
        EXPECT_EQ(window->geometry().bottom() + 1, c.screen.bottom() + 1 - 18);
        EXPECT_TRUE(button("reveal")->isVisibleTo(window));
    }

    // The next card with a short title is the card's own width again.
    toast.model().setState(ToastModel::Done { u"Saved 2 files"_s, std::nullopt, outputs });
    window->presentIn(QRect(0, 0, 1920, 1040), ToastController::baseHeight);
    EXPECT_EQ(window->width(), 380);
}

// The saved file's name stands between an opening and a closing mark as the
// title is drawn: in Arabic « on the name's right (drawn as », the mark
// pointing outward) and » on its left (drawn as «), the name itself a
// left-to-right island (an Arabic name reads from its left too); in English
// “ on the left and ” on the right. A name elided keeps both marks.
TEST_F(ToastViewFixture, TheSavedNameStandsBetweenAnOpeningAndAClosingMark)
{
    struct Case {
        L10n::Language language;
        QString name;
    };
    const QList<Case> cases {
        { L10n::Language::ar, u"x.png"_s },
        { L10n::Language::ar, u"\u0645\u0644\u0641.png"_s },
        { L10n::Language::ar, u"holiday photo from the beach in the summer of 2024, final version.jpeg"_s },
        { L10n::Language::en, u"x.png"_s },
        { L10n::Language::en, u"\u0645\u0644\u0641.png"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        L10n::setLanguage(c.language);
        const bool arabic = c.language == L10n::Language::ar;
        toast.showDone(L10n::text(u"toast.savedFile", L10n::outsideName(c.name)), std::nullopt, outputs);
        QCoreApplication::processEvents();
        auto *label = window->findChild<ostrel::ui::ElidedLabel *>(u"title"_s);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // The line as the label lays it out.
        const QString shown = label->shownText();
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setTextDirection(label->layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(4000);
        layout.endLayout();
        const QChar opening = arabic ? u'\u00ab' : u'\u201c';
        const QChar closing = arabic ? u'\u00bb' : u'\u201d';
        const qsizetype open = shown.indexOf(opening);
        const qsizetype close = shown.lastIndexOf(closing);
        ASSERT_GE(open, 0) << shown.toStdString();
        ASSERT_GT(close, open) << "both marks are shown: " << shown.toStdString();
        // Each mark's left edge, and the name's first letter.
        const auto left = [&](qsizetype at) {
            return std::min(line.cursorToX(int(at)), line.cursorToX(int(at + 1)));
        };
        const qsizetype first = shown.indexOf(c.name.left(2));
        ASSERT_GE(first, 0);
        EXPECT_EQ(left(open) > left(first), arabic) << "the opening mark stands at the name's reading start";
        EXPECT_EQ(left(close) < left(first), arabic) << "the closing mark stands at the name's end";
        // In Arabic the first letter of a name is its leftmost one, whatever script it is in.
        const qsizetype last = shown.indexOf(c.name.right(2));
        if (last >= 0) {
            EXPECT_LT(left(first), left(last)) << "the name reads from its left";
        }
        // The glyphs drawn for the marks: at their places, the opening one
        // points away from the name on its side.
        QList<std::pair<qreal, quint32>> drawn;
        quint32 pointsRight = 0;
        quint32 pointsLeft = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const auto indexes = run.glyphIndexes();
            const auto positions = run.positions();
            const quint32 right = font.glyphIndexesForString(arabic ? u"\u00bb"_s : u"\u201d"_s).value(0);
            const quint32 leftward = font.glyphIndexesForString(arabic ? u"\u00ab"_s : u"\u201c"_s).value(0);
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                if (indexes[i] == right || indexes[i] == leftward) {
                    drawn.append({ positions[i].x(), indexes[i] });
                    pointsRight = right;
                    pointsLeft = leftward;
                }
            }
        }
        std::sort(drawn.begin(), drawn.end());
        ASSERT_EQ(drawn.size(), 2);
        EXPECT_EQ(drawn.first().second, pointsLeft) << "the left mark is drawn as « (“ in English)";
        EXPECT_EQ(drawn.last().second, pointsRight) << "the right mark is drawn as » (” in English)";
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

// A failure told in Arabic whose first line ends in a left-to-right word
// (the update check's, naming a variable) shows that word whole at the
// card's left: no letter is cut off at the edge of the text.
TEST_F(ToastViewFixture, AnArabicMessageKeepsEveryLetterOfItsLatinWords)
{
    L10n::setLanguage(L10n::Language::ar);
    const QString message = L10n::text(u"update.failed.off");
    ASSERT_TRUE(message.contains(u"GITHUB_ACTIONS"_s));
    toast.showFailure(message);
    QCoreApplication::processEvents();
    auto *label = window->findChild<QLabel *>(u"message"_s);
    ASSERT_NE(label, nullptr);
    const QImage card = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(label->mapTo(window, QPoint()), label->size());
    const auto lit = [](QRgb pixel) { return QColor(pixel).lightness() > 110; };
    // The word at the left end of the first line: from the first lit column
    // to the first gap as wide as a space.
    const int lineHeight = label->fontMetrics().height();
    const auto litColumn = [&](const QImage &image, int x, int top, int height) {
        for (int y = top; y < top + height; ++y) {
            if (lit(image.pixel(x, y))) {
                return true;
            }
        }
        return false;
    };
    const auto leftWord = [&](const QImage &image, int left, int right, int top, int height) {
        int first = left;
        while (first < right && !litColumn(image, first, top, height)) {
            ++first;
        }
        int last = first;
        for (int x = first, dark = 0; x < right && dark < 3; ++x) {
            if (litColumn(image, x, top, height)) {
                last = x;
                dark = 0;
            } else {
                ++dark;
            }
        }
        return std::pair { first, last - first + 1 };
    };
    const auto [first, shown] = leftWord(card, area.left() - 8, area.right(), area.top(), lineHeight);
    // The same word drawn alone, whole.
    QImage alone(300, lineHeight + 8, QImage::Format_RGB32);
    alone.fill(Qt::black);
    {
        QPainter painter(&alone);
        painter.setFont(label->font());
        painter.setPen(Qt::white);
        painter.drawText(QPointF(20, 4 + label->fontMetrics().ascent()), u"GITHUB_ACTIONS"_s);
    }
    const int whole = leftWord(alone, 0, alone.width(), 0, alone.height()).second;
    EXPECT_GE(first, area.left()) << "ink left of the text's area";
    EXPECT_NEAR(shown, whole, 1) << "the word as shown is " << shown << " px wide, whole it is " << whole;
}
