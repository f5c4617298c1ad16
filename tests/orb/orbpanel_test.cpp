// The expanded panel's view and the orb's disc on the offscreen platform:
// the link field and its buttons, paste, the drop zone, the recent rows,
// the Arabic layout, and pictures of the disc for review.

#include "orbfixture.h"

#include "orb/orbdropzone.h"
#include "orb/orbmodel.h"
#include "orb/orbpanelrows.h"
#include "orb/orbpanelview.h"
#include "orb/orbview.h"
#include "orb/selectionoverlay.h"
#include "ui/symbolbutton.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

using namespace ostrel;
using namespace ostrel::test;
using orb::OrbModel;
using orb::OrbPanelView;
using Level = shell::MotionPolicy::Level;

namespace {

class PanelViewTest : public ::testing::Test {
protected:
    struct Download {
        QString link;
        downloads::DownloadKind kind;
    };

    PanelViewTest()
    {
        view = std::make_unique<OrbPanelView>(
            model,
            [] { return Level::minimal; },
            orb::OrbPanelActions {
                .download = [this](const QString &link, downloads::DownloadKind kind) { downloads.append({ link, kind }); },
                .screenshot = [] {},
                .clipboard = [] {},
                .settings = [] {},
                .dropped = [this](const QList<QUrl> &items) { dropped.append(items); },
                .close = [] {},
            },
            orb::OrbPanelServices {
                .reveal = [this](const QList<QUrl> &outputs) { revealed.append(outputs); },
                .runAgain = [this](const run::RecentStore::Entry &entry) { ranAgain.append(entry.id); },
                .clipboardText = [this] { return clipboardText; },
            });
    }

    // Shows the content as the controller does when the panel opens.
    void open()
    {
        model.setExpanded(false);
        model.setExpanded(true);
        view->show();
    }

    QAbstractButton &button(const char *name) const
    {
        auto *found = view->findChild<QAbstractButton *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return *found;
    }

    // Keeps a picture of the panel for review, in <build>/test-renders.
    void saveReview(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
        view->content().layout()->activate();
        view->grab().save(QStringLiteral(OSTREL_RENDER_DIR "/%1.png").arg(name));
    }

    run::RecentStore::Entry entry(const QString &title, QStringList inputs, QStringList outputs) const
    {
        return { QUuid::createUuid(), QDateTime::currentDateTime(), u"tools.image.resize"_qs, title, inputs, outputs, {} };
    }

    LanguageScope english { localisation::L10n::Language::en };
    OrbModel model;
    std::optional<QString> clipboardText;
    QList<Download> downloads;
    QList<QList<QUrl>> dropped;
    QList<QList<QUrl>> revealed;
    QList<QUuid> ranAgain;
    std::unique_ptr<OrbPanelView> view;
};

TEST_F(PanelViewTest, TheDownloadButtonsFollowTheTrimmedLinkAndReturnAlwaysDownloads)
{
    open();
    QLineEdit &field = view->linkField();
    EXPECT_FALSE(button("video").isEnabled());
    EXPECT_FALSE(button("mp3").isEnabled());
    field.setText(u" \t "_qs);
    EXPECT_FALSE(button("video").isEnabled());
    // Return still hands the spaces on: the controller says there is no link.
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].link, u" \t "_qs);
    EXPECT_EQ(downloads[0].kind, downloads::DownloadKind::video);

    field.setText(u"  https://example.com/v  "_qs);
    EXPECT_TRUE(button("video").isEnabled());
    EXPECT_TRUE(button("mp3").isEnabled());
    button("mp3").click();
    ASSERT_EQ(downloads.size(), 2);
    EXPECT_EQ(downloads[1].link, u"  https://example.com/v  "_qs) << "the text as typed";
    EXPECT_EQ(downloads[1].kind, downloads::DownloadKind::audioMP3);
}

// The two downloads stand side by side at one height, whatever their
// styles (the video one is the main action).
TEST_F(PanelViewTest, TheDownloadButtonsStandOneHeight)
{
    open();
    view->content().layout()->activate();
    EXPECT_EQ(button("video").height(), button("mp3").height());
    EXPECT_EQ(button("video").y(), button("mp3").y());
}

TEST_F(PanelViewTest, PasteTakesTheClipboardsTextAndAPictureEmptiesTheField)
{
    open();
    clipboardText = u"https://example.com/a"_qs;
    button("paste").click();
    EXPECT_EQ(view->linkField().text(), u"https://example.com/a"_qs);
    // Only a picture (or files) on the clipboard: no text.
    clipboardText.reset();
    button("paste").click();
    EXPECT_TRUE(view->linkField().text().isEmpty());
    EXPECT_FALSE(button("video").isEnabled());

    // What was typed stays across closing and opening, and a new language.
    view->linkField().setText(u"kept"_qs);
    model.setExpanded(false);
    open();
    view->rebuild();
    EXPECT_EQ(view->linkField().text(), u"kept"_qs);
}

TEST_F(PanelViewTest, TheDropZoneTakesOnlyDropsWithFilesOrLinks)
{
    open();
    auto *zone = view->findChild<orb::OrbDropZone *>();
    ASSERT_TRUE(zone);
    TempDir dir;
    QList<QUrl> three;
    for (const char *name : { "a.jpg", "b.pdf", "c.txt" }) {
        three.append(QUrl::fromLocalFile(dir.write(QString::fromLatin1(name), "x")));
    }
    QMimeData files;
    files.setUrls(three);
    EXPECT_TRUE(dropOn(*zone, files));
    ASSERT_TRUE(waitUntil([&] { return !dropped.isEmpty(); }));
    EXPECT_EQ(dropped, QList<QList<QUrl>> { three }) << "one call for all three";

    // A browser's address bar: one link; with a scheme of another kind beside it.
    QMimeData links;
    links.setUrls({ QUrl(u"https://example.com/watch"_qs), QUrl(u"mailto:a@b.c"_qs) });
    EXPECT_TRUE(dropOn(*zone, links));
    ASSERT_TRUE(waitUntil([&] { return dropped.size() == 2; }));
    EXPECT_EQ(dropped[1], QList<QUrl> { QUrl(u"https://example.com/watch"_qs) });

    // No URL, or none that may reach the wheel: refused, nothing called.
    QMimeData text;
    text.setText(u"https://example.com/in-text"_qs);
    EXPECT_FALSE(dropOn(*zone, text));
    QMimeData other;
    other.setUrls({ QUrl(u"smb://server/share/a.txt"_qs) });
    EXPECT_FALSE(dropOn(*zone, other));
    QCoreApplication::processEvents();
    EXPECT_EQ(dropped.size(), 2);
    EXPECT_FALSE(zone->dropOn());
}

TEST_F(PanelViewTest, RecentRowsSayWhatCanStillBeDone)
{
    TempDir dir;
    const QString input = dir.write(u"photo.jpg"_qs, "in");
    const QString output = dir.write(u"photo-small.jpg"_qs, "out");
    const QString gone = dir.filePath(u"gone.jpg"_qs);
    model.setRecent({
        entry(u"Resize"_qs, { input }, { output }),
        entry(u"Compress"_qs, { input }, { gone }),
        entry(u"Rotate"_qs, { gone }, { output }),
        entry(u"Checksum"_qs, {}, {}),
        entry(u"Zip"_qs, { input, gone }, { dir.filePath(u"a.zip"_qs), output }),
    });
    open();
    const QList<orb::OrbRecentRow *> rows = view->recentRows();
    ASSERT_EQ(rows.size(), 5);
    const struct {
        QString firstLine;
        bool reveal;
        bool again;
    } expected[] = {
        { u"photo-small.jpg"_qs, true, true },
        { u"gone.jpg"_qs, false, true }, // the outputs are gone: the name stays
        { u"photo-small.jpg"_qs, true, false }, // its input was moved away
        { u"Checksum"_qs, false, false },      // no outputs: the title; no inputs
        { u"a.zip"_qs, true, false },
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]->shownName(), expected[i].firstLine) << i;
        EXPECT_EQ(rows[i]->revealButton().isEnabled(), expected[i].reveal) << i;
        EXPECT_EQ(rows[i]->againButton().isEnabled(), expected[i].again) << i;
    }
    EXPECT_FALSE(view->findChild<QWidget *>(u"recentEmpty"_qs));

    // Reveal hands every output on, there or not.
    rows[4]->revealButton().click();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed[0], (QList<QUrl> { QUrl::fromLocalFile(dir.filePath(u"a.zip"_qs)), QUrl::fromLocalFile(output) }));
    rows[0]->againButton().click();
    EXPECT_EQ(ranAgain, QList<QUuid> { model.recent()[0].id });

    // The five rows fit the panel.
    saveReview(u"orb-panel-ltr"_qs);
    EXPECT_LE(view->content().layout()->minimumSize().height(), 500);
    for (const orb::OrbRecentRow *row : rows) {
        EXPECT_GE(row->height(), row->sizeHint().height()) << "a row is cut";
    }
    EXPECT_LE(view->height(), OrbPanelView::maximumHeight);
    EXPECT_LE(rows[4]->geometry().bottom(), view->height() - OrbPanelView::margin);
    const int fullHeight = view->height();

    // Nothing recent: the note, and no rows.
    model.setRecent({});
    auto *empty = view->findChild<QLabel *>(u"recentEmpty"_qs);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"Nothing yet"_qs);
    EXPECT_TRUE(view->recentRows().isEmpty());
    // The panel fits what it holds: the note is its last line, with only
    // the margin below it.
    view->content().layout()->activate();
    EXPECT_LT(view->height(), fullHeight);
    EXPECT_EQ(view->content().height(), view->height());
    const int below = view->height() - empty->mapTo(&view->content(), QPoint(0, empty->height())).y();
    EXPECT_GE(below, OrbPanelView::margin);
    EXPECT_LE(below, OrbPanelView::margin + 4);
    saveReview(u"orb-panel-empty"_qs);
}

TEST_F(PanelViewTest, ArabicIsRightToLeftWithALeftToRightLinkField)
{
    LanguageScope arabic(localisation::L10n::Language::ar);
    view->rebuild();
    open();
    EXPECT_EQ(view->content().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view->linkField().layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(view->linkField().placeholderText(), localisation::L10n::text(u"orb.linkPlaceholder"));
    // The settings button sits on the left, the mark on the right.
    view->content().layout()->activate();
    EXPECT_LT(button("settings").x(), view->width() / 2);
    view->linkField().setText(u"https://example.com/a"_qs);
    EXPECT_EQ(view->linkField().cursorPosition(), view->linkField().text().size());
    saveReview(u"orb-panel-rtl"_qs);
}

TEST(OrbDisc, PicturesOfItsThreeLooks)
{
    const struct {
        const char *name;
        bool hovering;
        bool targeted;
        qreal scale;
    } looks[] = {
        { "orb-disc-rest", false, false, 1.0 },
        { "orb-disc-hover", true, false, 1.06 },
        { "orb-disc-drop", true, true, 1.15 },
    };
    for (const auto &look : looks) {
        OrbModel model;
        model.setHovering(look.hovering);
        model.setDropTargeted(look.targeted);
        orb::OrbView disc(model, [] { return Level::minimal; }, false);
        disc.resize(60, 60);
        EXPECT_EQ(disc.scale(), look.scale) << look.name;
        const QImage picture = disc.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Clear outside the disc, drawn inside it; green only under a drag.
        EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0) << look.name;
        EXPECT_GT(qAlpha(picture.pixel(30, 12)), 150) << look.name;
        const QColor rim = picture.pixelColor(30, 30 - int(26 * look.scale) + 3);
        EXPECT_EQ(rim.green() > rim.red() + 40, look.targeted) << look.name << " " << rim.name().toStdString();
        QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
        EXPECT_TRUE(picture.save(QStringLiteral(OSTREL_RENDER_DIR "/%1.png").arg(QLatin1StringView(look.name))));
    }
}

// The screenshot selector says what to do, in the interface's language, on
// one line near the top of the dimmed screen, until the button goes down.
TEST(SelectionOverlayHint, OneLineInTheInterfacesLanguageUntilThePress)
{
    for (const auto language : { localisation::L10n::Language::en, localisation::L10n::Language::ar }) {
        LanguageScope scope(language);
        QScreen &screen = *QGuiApplication::primaryScreen();
        QPixmap frozen(screen.geometry().size());
        frozen.fill(QColor(90, 90, 90));
        orb::SelectionOverlay overlay(screen, frozen);
        overlay.show();
        const QRect hint = overlay.hintRect();
        EXPECT_TRUE(overlay.isHintShown());
        EXPECT_TRUE(overlay.rect().contains(hint));
        EXPECT_LT(hint.top(), overlay.height() / 4);
        EXPECT_LT(hint.height(), 2 * QFontMetrics(overlay.font()).height() + 14) << "one line";
        // White letters on the dark capsule, where the dimmed screen is grey.
        const auto whiteIn = [&overlay](const QRect &area) {
            const QImage picture = overlay.grab(area).toImage();
            int white = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    white += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
                }
            }
            return white;
        };
        EXPECT_GT(whiteIn(hint), 50);
        overlay.grab().save(QStringLiteral(OSTREL_RENDER_DIR "/screenshot-hint-%1.png").arg(localisation::L10n::uiLanguageCode()));

        QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(400, 400));
        EXPECT_FALSE(overlay.isHintShown());
        EXPECT_EQ(whiteIn(hint), 0);
        QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(400, 400));
    }
}

} // namespace
