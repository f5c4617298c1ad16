/*
 * Checks the general settings page in both directions: a click or a choice must reach the settings
 * store, and a setting changed elsewhere must show in the controls. The page is built on first use
 * and then shared by the helpers, so a test that needs other services or another language replaces
 * it. Effects are read from the fixture's fakes, such as orb.applied, and stored() gives what was
 * kept under a key. One test measures the choice boxes pixel by pixel, and the last one works the
 * page inside a whole settings window.
 */
#include "windowfixture.h"

#include "settings/generalsettingsview.h"
#include "settings/settingrow.h"
#include "settings/settingsroot.h"
#include "settings/settingswindowcontroller.h"
#include "ui/darkstyle.h"
#include "ui/glasstoggle.h"
#include "wheel/modifierbinding.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace ostrel;
using namespace ostrel::settings;
using actions::ActionMode;
using localisation::L10n;
using wheel::ModifierBinding;

namespace {

class GeneralTabTest : public test::WindowFixture {
protected:
    // Builds the page on the first call, so a test can change settings before the page reads them.
    // Pointers to its children stay good only until m_view is replaced or reset.
    GeneralSettingsView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<GeneralSettingsView>(resolved(services()));
        }
        return *m_view;
    }
    // Looks the switch up by object name, so "orb" finds "switch:orb". The result is null when the
    // page has no such switch.
    ui::GlassToggle *toggle(const QString &name) { return view().findChild<ui::GlassToggle *>(u"switch:"_qs + name); }
    // Only for rows that exist and have a subtitle. The language row, for one, has no subtitle
    // label.
    QString subtitle(const QString &row) { return view().row(row)->subtitleLabel()->text(); }

    // Declared in the derived class, so the page is destroyed before the settings and fakes that
    // the base fixture holds.
    std::unique_ptr<GeneralSettingsView> m_view;
};

// Each plain switch writes its setting, which the store keeps under its key
// and acts on; a change made elsewhere shows at once.
TEST_F(GeneralTabTest, EverySwitchIsBoundToItsSetting)
{
    // One switch: the end of its object name, its key in the store, the setting's getter and
    // setter, and a counter for what the change sets off. The counter is left empty where no
    // effect is counted, and is tested before it is called.
    struct Case {
        const char *name;
        const char *key;
        std::function<bool(const shell::AppSettings &)> read;
        std::function<void(shell::AppSettings &, bool)> write;
        std::function<int()> effects;
    };
    const Case cases[] = {
        { "orb", "orbEnabled", &shell::AppSettings::orbEnabled, &shell::AppSettings::setOrbEnabled, [this] { return orb.applied; } },
        { "clipboardLinks",
          "watchClipboardLinks",
          &shell::AppSettings::watchClipboardLinks,
          &shell::AppSettings::setWatchClipboardLinks,
          [this] { return clipboardWatch.watched; } },
        { "motion", "thermalAware", &shell::AppSettings::thermalAware, &shell::AppSettings::setThermalAware, {} },
        { "sounds", "soundsEnabled", &shell::AppSettings::soundsEnabled, &shell::AppSettings::setSoundsEnabled, {} },
        { "wheelEnabled", "wheelEnabled", &shell::AppSettings::wheelEnabled, &shell::AppSettings::setWheelEnabled, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::GlassToggle *control = toggle(QString::fromUtf8(c.name));
        ASSERT_NE(control, nullptr);
        // Everything below is compared with this starting value, so the test holds whether a
        // setting is on or off by default.
        const bool before = c.read(*settings);
        EXPECT_EQ(control->isChecked(), before);
        const int effectsBefore = c.effects ? c.effects() : 0;
        control->click();
        EXPECT_EQ(c.read(*settings), !before);
        EXPECT_EQ(stored(QString::fromUtf8(c.key)).toBool(), !before);
        // Exactly one more: a click that applied its effect twice would fail as well.
        if (c.effects) {
            EXPECT_EQ(c.effects(), effectsBefore + 1);
        }
        // Goes through the store and not the control, to show that the page follows a change made
        // elsewhere. It also puts the setting back before the next case.
        c.write(*settings, before);
        EXPECT_EQ(control->isChecked(), before);
    }
    // There is no such row on this page, and row() answers null for a name it does not have.
    EXPECT_EQ(view().row(u"haptics"_qs), nullptr);
}

TEST_F(GeneralTabTest, WheelSwitchesWriteOffOrTheDefaultKeys)
{
    // The tools wheel gets keys of its own first. The second round can then show that switching on
    // brings back the default keys and not the earlier choice.
    wheel::ModeBindings chosen = settings->bindings();
    chosen.insert(ActionMode::tools, ModifierBinding(ModifierBinding::ctrl | ModifierBinding::alt));
    settings->setBindings(chosen);
    for (const ActionMode mode : ActionMode::modifierModes()) {
        // The first click on each wheel switches it off, and its subtitle then names no keys.
        toggle(u"wheel."_qs + mode.rawValue())->click();
        EXPECT_TRUE(settings->binding(mode).isOff());
        EXPECT_EQ(subtitle(u"wheel."_qs + mode.rawValue()), u"Hold — while dragging"_qs);
    }
    // Off is kept as the number 0 under the mode's own key in the bindings group.
    EXPECT_EQ(stored(u"bindings/tools"_qs).toULongLong(), 0u);
    for (const ActionMode mode : ActionMode::modifierModes()) {
        // The second click on each wheel switches it on again, and the subtitle must show the
        // symbols of the default keys.
        toggle(u"wheel."_qs + mode.rawValue())->click();
        EXPECT_EQ(settings->binding(mode), wheel::defaultBinding(mode));
        EXPECT_EQ(subtitle(u"wheel."_qs + mode.rawValue()),
                  L10n::text(u"settings.wheel.hold", ModifierBinding::symbols(wheel::defaultBinding(mode).raw())));
    }
}

TEST_F(GeneralTabTest, TheHotKeyPickerStoresThePresetAndReappliesTheOrb)
{
    auto *picker = view().findChild<QComboBox *>(u"hotKey"_qs);
    ASSERT_EQ(picker->count(), 5);
    // Linux names on screen; the stored label stays the identity.
    EXPECT_EQ(picker->currentText(), u"Ctrl+Alt+Space"_qs);
    EXPECT_EQ(picker->currentData().toString(), u"\u2303\u2325Space"_qs);
    EXPECT_EQ(picker->itemText(4), u"Off"_qs);
    EXPECT_EQ(picker->layoutDirection(), Qt::LeftToRight);
    const int before = orb.applied;
    picker->setCurrentIndex(4);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it itself. The same is done for the language picker below.
    Q_EMIT picker->activated(4);
    EXPECT_TRUE(settings->orbHotKey().isOff());
    EXPECT_EQ(orb.applied, before + 1);
    // The stored JSON must read back as a default-made combination, which is the off value.
    EXPECT_EQ(desktop::HotKeyCombo::fromJson(stored(u"orbHotKey"_qs).toByteArray()), desktop::HotKeyCombo {});
    // The other direction: the store changes and the picker follows. Preset 2 must select row 2,
    // so the rows keep the order of the presets.
    settings->setOrbHotKey(desktop::HotKeyCombo::presets()[2]);
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(picker->currentText(), u"Shift+Super+Space"_qs);
}

// The orb row says why the shortcut does nothing, as soon as the hot key
// tells.
TEST_F(GeneralTabTest, TheOrbRowSaysWhyTheShortcutDoesNothing)
{
    EXPECT_EQ(subtitle(u"orb"_qs), L10n::text(u"settings.orb.sub"));
    const struct {
        desktop::HotKeyStatus status;
        QString note;
    } cases[] = {
        { desktop::HotKeyStatus::inUse, u"Ctrl+Alt+Space is taken by another application. Choose another shortcut."_qs },
        { desktop::HotKeyStatus::unavailable, u"A shortcut that works in every application needs an X11 session."_qs },
        { desktop::HotKeyStatus::registered, L10n::text(u"settings.orb.sub") },
    };
    for (const auto &c : cases) {
        hotKey.answer = c.status;
        // Registering a key makes the fake report the answer set above, and the row already on
        // screen has to follow. The last case is a success, which shows that an earlier note is
        // taken away again.
        hotKey.registerKey(49, 0x1800, {});
        EXPECT_EQ(subtitle(u"orb"_qs), c.note);
    }
}

// Under Wayland the orb cannot be placed: its switch is off limits, and the
// row says why.
TEST_F(GeneralTabTest, UnderWaylandTheOrbSwitchIsDisabledWithANote)
{
    EXPECT_TRUE(toggle(u"orb"_qs)->isEnabled());
    WindowServices wayland = services();
    wayland.orbPlaceable = [] { return false; };
    // Replaces the page, so toggle() and subtitle() look at the new one from here on. The switch
    // reads as enabled in the first check because that page was built with the plain services.
    m_view = std::make_unique<GeneralSettingsView>(resolved(wayland));
    EXPECT_FALSE(toggle(u"orb"_qs)->isEnabled());
    EXPECT_EQ(subtitle(u"orb"_qs),
              u"The floating orb needs an X11 session: under Wayland an application cannot place its own windows."_qs);
    // The shortcut's own note does not replace it.
    hotKey.answer = desktop::HotKeyStatus::unavailable;
    hotKey.registerKey(49, 0x1800, {});
    EXPECT_EQ(subtitle(u"orb"_qs), L10n::text(u"settings.orb.wayland"));
}

TEST_F(GeneralTabTest, ChoosingAFolderAndGoingBackNextToTheOriginal)
{
    auto *menu = view().findChild<QToolButton *>(u"outputMenu"_qs);
    EXPECT_EQ(menu->text(), u"Next to the original file"_qs);
    EXPECT_EQ(subtitle(u"output"_qs), L10n::text(u"settings.output.note"));

    // A cancelled chooser changes nothing.
    view().chooseOutputFolder();
    EXPECT_EQ(settings->outputLocation(), shell::OutputLocation::nextToSource);

    // From here on the chooser answers with this folder. It lies under the home folder, so the
    // subtitle can be checked for the short form ~/Results.
    chosenFolder = QDir::homePath() + u"/Results"_qs;
    menu->menu()->findChild<QAction *>(u"choose"_qs)->trigger();
    EXPECT_EQ(settings->outputFolderPath(), *chosenFolder);
    EXPECT_EQ(settings->outputLocation(), shell::OutputLocation::folder);
    EXPECT_EQ(stored(u"outputLocation"_qs).toString(), u"folder"_qs);
    EXPECT_EQ(menu->text(), u"In a folder I choose"_qs);
    EXPECT_EQ(subtitle(u"output"_qs), u"~/Results"_qs);

    // Going back changes only where results are saved. The chosen folder stays in the settings.
    menu->menu()->findChild<QAction *>(u"next"_qs)->trigger();
    EXPECT_EQ(settings->outputLocation(), shell::OutputLocation::nextToSource);
    EXPECT_EQ(settings->outputFolderPath(), *chosenFolder);
    EXPECT_EQ(subtitle(u"output"_qs), L10n::text(u"settings.output.note"));
    // Only the home folder is shortened; a path outside it stays as it is.
    EXPECT_EQ(GeneralSettingsView::abbreviatedPath(u"/srv/out"_qs), u"/srv/out"_qs);
}

// The page's three choices (the orb's shortcut, where results are saved,
// the language) are drawn alike, in both languages: one height, one field
// (the same fill and edge), their whole text, and the arrow of each at the
// same place from its trailing end (the left in Arabic, the shortcut's too).
// Where the arrow lies is found from the box drawn without its text.
TEST_F(GeneralTabTest, TheThreeChoiceBoxesAreDrawnAlikeAndMirrorAlike)
{
    ui::DarkStyle::install();
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        const bool rtl = language == L10n::Language::ar;
        SCOPED_TRACE(rtl ? "ar" : "en");
        settings->setLanguage(language);
        // A page left from the previous pass must not live on into the new language.
        m_view.reset();
        QWidget page;
        page.setPalette(ui::DarkStyle::darkPalette());
        page.setAutoFillBackground(true);
        page.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *column = new QVBoxLayout(&page);
        m_view = std::make_unique<GeneralSettingsView>(resolved(services()));
        column->addWidget(m_view.get());
        page.resize(640, 900);
        page.show();
        settle();
        test::saveRender(page, u"settings-general-choices-"_qs + L10n::rawValue(language));
        auto *hotKey = view().findChild<QComboBox *>(u"hotKey"_qs);
        auto *output = view().findChild<QToolButton *>(u"outputMenu"_qs);
        auto *languages = view().findChild<QComboBox *>(u"language"_qs);
        ASSERT_TRUE(hotKey && output && languages);
        // A box to measure, with a way to take its text away and put it back.
        struct Box {
            QWidget *widget;
            std::function<void(bool)> showText;
        };
        const QString outputText = output->text();
        const int hotKeyIndex = hotKey->currentIndex();
        const int languageIndex = languages->currentIndex();
        // Index -1 leaves a combo box without a current text, while the tool button is simply
        // given an empty one. The texts and indexes saved above bring each box back.
        const Box boxes[] = {
            { hotKey, [&](bool on) { hotKey->setCurrentIndex(on ? hotKeyIndex : -1); } },
            { output, [&](bool on) { output->setText(on ? outputText : QString()); } },
            { languages, [&](bool on) { languages->setCurrentIndex(on ? languageIndex : -1); } },
        };
        std::optional<int> height;
        std::optional<QColor> fill;
        std::optional<QColor> edge;
        std::optional<int> arrowFromEnd;
        for (const Box &box : boxes) {
            const std::string name = box.widget->objectName().toStdString();
            QWidget *w = box.widget;
            EXPECT_EQ(w->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight) << name;
            // The first box sets the measure and the others are held to it: value_or keeps a value
            // that is already there. Edge, fill and arrow place work the same way.
            height = height.value_or(w->height());
            EXPECT_EQ(w->height(), *height) << name;
            const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int middle = shown.height() / 2;
            // The field: its edge one pixel in from the side, its fill beside it.
            const QColor edgeHere = shown.pixelColor(0, middle);
            const QColor fillHere = shown.pixelColor(shown.width() / 2, 2);
            edge = edge.value_or(edgeHere);
            fill = fill.value_or(fillHere);
            // Each colour channel may differ by up to 6, so 40 and 46 count as alike and 40 and 47
            // do not.
            const auto near = [](const QColor &a, const QColor &b) {
                return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6
                    && std::abs(a.blue() - b.blue()) <= 6;
            };
            EXPECT_TRUE(near(edgeHere, *edge)) << name;
            EXPECT_TRUE(near(fillHere, *fill)) << name;
            // With a fill lightness of 30 the edge needs at least 41.
            EXPECT_GT(edgeHere.lightness(), fillHere.lightness() + 10) << name << ": a visible edge";
            // The box without its text: what is lit is the arrow.
            box.showText(false);
            const QImage bare = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Put back at once, because the width check at the end of the loop reads the box's
            // current text.
            box.showText(true);
            int left = -1;
            int right = -1;
            // Scans column by column, leaving out 3 pixels on each side so the edge is not taken
            // for the arrow. A pixel is lit when it is more than 60 grey steps brighter than the
            // background beside the left edge. One lit pixel settles a column: the first such
            // column becomes left and the latest becomes right.
            for (int x = 3; x < bare.width() - 3; ++x) {
                for (int y = 3; y < bare.height() - 3; ++y) {
                    if (qGray(bare.pixel(x, y)) > qGray(bare.pixel(3, middle)) + 60) {
                        left = left < 0 ? x : left;
                        right = x;
                        break;
                    }
                }
            }
            ASSERT_GE(left, 0) << name << ": no arrow";
            EXPECT_LT(right - left, 16) << name << ": one small arrow";
            // Counts the columns between the arrow and the trailing side. In a box 220 wide with
            // the arrow in columns 200 to 207 that is 220 - 1 - 207 = 12; in Arabic the arrow
            // starts at column 12 for the same result.
            const int fromEnd = rtl ? left : bare.width() - 1 - right;
            EXPECT_LT(fromEnd, 24) << name << ": the arrow at the trailing end";
            arrowFromEnd = arrowFromEnd.value_or(fromEnd);
            // One pixel of difference is allowed for rounding.
            EXPECT_NEAR(fromEnd, *arrowFromEnd, 1) << name;
            // The whole text fits beside the arrow.
            const QString text = w == output ? output->text() : static_cast<QComboBox *>(w)->currentText();
            // Leaves 16 pixels beside the text: a text 100 pixels wide needs a box of at least
            // 116.
            EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(text) + 16) << name;
        }
        // The layout made the page the view's parent. The view has to go first, or the page would
        // delete it and m_view would delete it a second time.
        m_view.reset();
    }
}

TEST_F(GeneralTabTest, OpenAtLoginFollowsWhatTheSystemReports)
{
    ui::GlassToggle *control = toggle(u"launchAtLogin"_qs);
    QSignalSpy changed(settings.get(), &shell::AppSettings::launchAtLoginChanged);
    control->click();
    // The outcome arrives later through the signal, so the state is read only after waiting for
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return changed.size() == 1; }));
    EXPECT_TRUE(login->enabled);
    EXPECT_TRUE(control->isChecked());

    // A refused change springs back.
    login->failure = u"refused"_qs;
    // The click turns the switch off, but the login item refuses. The signal still has to come,
    // since it is what brings the switch back on.
    control->click();
    ASSERT_TRUE(test::waitUntil([&] { return changed.size() == 2; }));
    EXPECT_TRUE(login->enabled);
    EXPECT_TRUE(control->isChecked());
    // The state belongs to the system, so no copy is kept in the settings file.
    EXPECT_FALSE(stored(u"launchAtLogin"_qs).isValid());
}

TEST_F(GeneralTabTest, PickingALanguageSwitchesTheWholeWindowButTheSameOneDoesNothing)
{
    SettingsWindowController controller(services());
    controller.show(SettingsTab::general);
    // Set up after the window is shown, so only the picks below are counted.
    QSignalSpy languageChanges(settings.get(), &shell::AppSettings::languageChanged);
    // Finds the picker anew for each pick, as a language change may have replaced the page. The
    // entry is found by its raw value, such as "ar", and not by the name on screen.
    auto pickLanguage = [&](const QString &raw) {
        auto *picker = controller.root()->content()->findChild<QComboBox *>(u"language"_qs);
        const int index = picker->findData(raw);
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        settle();
    };
    // This is the language already in use, so no change may be announced.
    pickLanguage(u"system"_qs);
    EXPECT_EQ(languageChanges.size(), 0);

    pickLanguage(u"ar"_qs);
    EXPECT_EQ(languageChanges.size(), 1);
    EXPECT_EQ(stored(u"language"_qs).toString(), u"ar"_qs);
    EXPECT_EQ(controller.root()->layoutDirection(), Qt::RightToLeft);
    const QString arabicTitle = controller.window()->windowTitle();
    // The expected title is looked up after the switch, so it is the Arabic one.
    EXPECT_EQ(arabicTitle, L10n::text(u"settings.title", u"OstrelTools"_qs));

    pickLanguage(u"ar"_qs);
    EXPECT_EQ(languageChanges.size(), 1);

    pickLanguage(u"en"_qs);
    EXPECT_EQ(languageChanges.size(), 2);
    EXPECT_EQ(controller.window()->windowTitle(), u"OstrelTools Settings"_qs);
    EXPECT_EQ(controller.root()->layoutDirection(), Qt::LeftToRight);
    // The content is fetched again after the last change. The cast gives null if some other page
    // is shown.
    auto *general = qobject_cast<GeneralSettingsView *>(controller.root()->content());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->row(u"language"_qs)->titleLabel()->text(), u"Language"_qs);
    EXPECT_EQ(general->row(u"language"_qs)->subtitleLabel(), nullptr);
}

} // namespace
