/*
 * Drives the settings window through its controller: show a tab, let the event loop settle, then
 * inspect the root's content, tab bar and scroll area. The language comes from the shared settings
 * object, and changing it on an open window rebuilds the page later, from the event loop. The
 * tests therefore wait before they look, and fetch the page's widgets again afterwards. Layout is
 * checked by comparing the centres of widgets, and colours by counting pixels in a grab of the
 * window.
 */
#include "windowfixture.h"

#include "settings/aboutsettingsview.h"
#include "settings/generalsettingsview.h"
#include "settings/settingrow.h"
#include "settings/settingsroot.h"
#include "settings/settingsstate.h"
#include "settings/settingswindowcontroller.h"
#include "ui/glasssegmented.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>

using namespace ostrel;
using namespace ostrel::settings;
using localisation::L10n;

namespace {

class SettingsWindowTest : public test::WindowFixture {
protected:
    // The centre of a widget in the window's coordinates.
    static int centreX(const QWidget *widget, const QWidget *window)
    {
        // mapTo() needs `window` to be an ancestor of the widget. It need not be a top-level
        // window: the row test below passes the row itself.
        return widget->mapTo(window, widget->rect().center()).x();
    }
};

TEST_F(SettingsWindowTest, ShowingAgainReusesTheWindowOnTheAskedTabAndRecordsEachStep)
{
    SettingsWindowController controller(services());
    // The window is made by the first show(), not by the constructor.
    EXPECT_EQ(controller.window(), nullptr);
    controller.show(SettingsTab::general);
    QWidget *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"OstrelTools Settings"_qs);
    EXPECT_EQ(window->size(), QSize(940, 640));
    EXPECT_EQ(controller.root()->content()->objectName(), u"generalTab"_qs);

    // Closing only hides the window: the next show() has to bring back the same pointer, on the
    // new tab.
    window->close();
    controller.show(SettingsTab::about);
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.state().tab(), SettingsTab::about);
    EXPECT_EQ(controller.root()->content()->objectName(), u"aboutTab"_qs);
    EXPECT_EQ(controller.root()->tabBar()->selection().toString(), u"about"_qs);

    // Two calls of show() make two steps, and the close between them adds none. Each step has text
    // before the tab's part, so only its end is compared.
    ASSERT_EQ(telemetry.steps.size(), 2);
    EXPECT_TRUE(telemetry.steps[0].endsWith(u" settings:general"_qs)) << telemetry.steps[0].toStdString();
    EXPECT_TRUE(telemetry.steps[1].endsWith(u" settings:about"_qs));
}

TEST_F(SettingsWindowTest, TheTabBarReplacesTheContentAndTheTabSurvivesALanguageChange)
{
    SettingsWindowController controller(services());
    controller.show(SettingsTab::general);
    SettingsRoot *root = controller.root();
    // The segments stand in the order of the tabs, so index 2 is the petals tab.
    const QList<QWidget *> segments = root->tabBar()->segments();
    ASSERT_EQ(segments.size(), 4);
    static_cast<QAbstractButton *>(segments[2])->click();
    EXPECT_EQ(controller.state().tab(), SettingsTab::petals);
    EXPECT_EQ(root->content()->objectName(), u"petalsTab"_qs);

    settings->setLanguage(L10n::Language::ar);
    settle();
    // The root stays the same across the language change, but its content is asked for again,
    // since the page may be a new widget by now.
    EXPECT_EQ(root->content()->objectName(), u"petalsTab"_qs);
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(controller.window()->windowTitle(), L10n::text(u"settings.title", u"OstrelTools"_qs));
    // Without this check the test would also pass if the Arabic title were missing and the English
    // one came back for both sides.
    EXPECT_NE(controller.window()->windowTitle(), u"OstrelTools Settings"_qs);
}

// Choosing another language rebuilds the page where it was scrolled to:
// the language control sits low on the General tab.
TEST_F(SettingsWindowTest, ALanguageChangeKeepsTheScrollPosition)
{
    SettingsWindowController controller(services());
    controller.show(SettingsTab::general);
    settle();
    // The window starts in English, so Arabic has to come first for each turn to be a real change
    // that rebuilds the page.
    for (const auto language : { L10n::Language::ar, L10n::Language::en }) {
        QScrollBar *bar = controller.root()->scrollArea()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 40) << "the general tab should scroll at this size";
        // Ten short of the end, so the value is neither the top nor the very bottom. The lower
        // bound of 40 on the maximum keeps it above 30.
        const int scrolled = bar->maximum() - 10;
        bar->setValue(scrolled);
        // The spy must exist before the language changes, or it could miss the signal.
        QSignalSpy rebuilt(controller.root(), &SettingsRoot::rebuilt);
        settings->setLanguage(language);
        ASSERT_TRUE(rebuilt.wait(5000));
        // The scroll bar is looked up again and not reused from before the rebuild.
        QScrollBar *after = controller.root()->scrollArea()->verticalScrollBar();
        // The two languages can give pages of different heights. Scrolled to 190, a page whose new
        // maximum is 150 should stand at 150, and one with a maximum of 300 at 190.
        EXPECT_EQ(after->value(), std::min(scrolled, after->maximum())) << L10n::rawValue(language).toStdString();
        EXPECT_GT(after->value(), 0);
    }
}

// Every tab renders in both languages; in Arabic the tab bar reads from the
// right and the heading stands at the right.
TEST_F(SettingsWindowTest, EveryTabRendersInBothLanguages)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        SettingsWindowController controller(services());
        for (const SettingsTab tab : allSettingsTabs()) {
            controller.show(tab);
            settle();
            // The marker has slid under the chosen segment.
            ui::GlassSegmented *bar = controller.root()->tabBar();
            // A lambda, so that each poll below reads the segment's place afresh: the layout may
            // still move it while the marker slides.
            const auto chosen = [bar, tab] {
                return bar->segments()[static_cast<int>(allSettingsTabs().indexOf(tab))]->geometry();
            };
            // The marker's rectangle is fractional while it slides, so it is rounded before it is
            // compared with the segment's whole pixels.
            ASSERT_TRUE(test::waitUntil([&] { return bar->markerRect().toRect() == chosen(); }));
            QWidget *window = controller.window();
            const QString name = u"settings-"_qs + rawValue(tab) + u'-' + L10n::rawValue(language);
            test::saveRender(*window, name);

            const QList<QWidget *> segments = controller.root()->tabBar()->segments();
            const auto *heading = controller.root()->findChild<QLabel *>(u"heading"_qs);
            ASSERT_NE(heading, nullptr);
            if (language == L10n::Language::ar) {
                EXPECT_GT(centreX(segments.first(), window), centreX(segments.last(), window)) << name.toStdString();
                // The heading only has to lie in the right half: at a width of 940 its centre must
                // be past 470.
                EXPECT_GT(centreX(heading, window), window->width() / 2);
            } else {
                EXPECT_LT(centreX(segments.first(), window), centreX(segments.last(), window)) << name.toStdString();
                EXPECT_LT(centreX(heading, window), window->width() / 2);
            }
            EXPECT_EQ(heading->text(), L10n::text(u"settings.heading"));
        }
        controller.window()->close();
    }
}

TEST_F(SettingsWindowTest, InArabicARowPutsItsControlAtTheLeft)
{
    settings->setLanguage(L10n::Language::ar);
    SettingsWindowController controller(services());
    controller.show(SettingsTab::general);
    settle();
    auto *general = qobject_cast<GeneralSettingsView *>(controller.root()->content());
    // The cast gives null if the content is another page, so this also proves that the General tab
    // is shown.
    ASSERT_NE(general, nullptr);
    SettingRow *row = general->row(u"sounds"_qs);
    EXPECT_LT(centreX(row->control(), row), centreX(row->titleLabel(), row));
}

// Under Qt's Fusion style (a plain X session without a desktop style), the
// standard controls on the dark window are dark too, in both languages.
TEST_F(SettingsWindowTest, UnderFusionTheScrollBarAndTheComboBoxesAreDark)
{
    QStyle *previous = QApplication::style();
    // Only the name is kept, because setStyle() deletes the style that was in use and `previous`
    // must not be touched after it.
    const QString previousName = previous ? previous->name() : QString();
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_qs));
    // The share of a control's pixels that are dark: its face, not its text.
    const auto darkShare = [](const QImage &image, const QRect &area) {
        int dark = 0;
        int all = 0;
        // QRect's bottom() and right() are the last row and column inside the area, hence the
        // inclusive bounds.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                ++all;
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        // An empty area counts as 0, which fails both limits below and avoids a division by zero.
        return all ? double(dark) / all : 0.0;
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        SettingsWindowController controller(services());
        controller.show(SettingsTab::general);
        settle();
        QWidget *window = controller.window();
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        test::saveRender(*window, u"settings-fusion-"_qs + L10n::rawValue(language));

        QScrollBar *bar = controller.root()->scrollArea()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "the general tab should scroll at this size";
        // Widget coordinates serve directly as pixel positions in the grab, so this relies on one
        // image pixel for each unit of the window.
        const QRect barArea(bar->mapTo(window, QPoint(0, 0)), bar->size());
        EXPECT_GT(darkShare(image, barArea), 0.95) << L10n::rawValue(language).toStdString();

        const QList<QComboBox *> combos = controller.root()->findChildren<QComboBox *>();
        ASSERT_FALSE(combos.isEmpty());
        for (const QComboBox *combo : combos) {
            // A hidden combo box is not in the grab, and its area would measure whatever is drawn
            // there instead.
            if (!combo->isVisible()) {
                continue;
            }
            const QRect area(combo->mapTo(window, QPoint(0, 0)), combo->size());
            // The limit is lower than the scroll bar's 0.95 to leave room for the text on the
            // face.
            EXPECT_GT(darkShare(image, area), 0.7) << L10n::rawValue(language).toStdString();
        }
        controller.window()->close();
    }
    // A new style is made from the saved name, so that later tests in the same process do not run
    // under Fusion.
    QApplication::setStyle(QStyleFactory::create(previousName));
}

} // namespace
