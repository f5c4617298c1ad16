// The main menu's commands as shortcuts in every window of the application.

#include "localisation/l10n.h"
#include "shell/mainmenu.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using localisation::L10n;
using shell::MainMenu;

namespace {

// Checks the main menu through the actions it builds: their titles and keys, their presence in
// each kind of window, and where they act when triggered. The menu has nothing to offer until
// build() is called, so each test starts with that, and a second build() takes up a changed
// language. The language is global state, so it is set to English before each test and put back
// afterwards.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(L10n::Language::en); }
    void TearDown() override { L10n::setLanguage(L10n::Language::system); }

    // Declared before the menu, whose callbacks append to it.
    QStringList calls;
    // Only settings and quit need a callback. The editing and window commands find their target
    // themselves when triggered.
    MainMenu menu { { .openSettings = [this] { calls << u"settings"_qs; }, .quit = [this] { calls << u"quit"_qs; } } };
};

TEST_F(MainMenuTest, TheCommandsCarryTheirTitlesAndKeys)
{
    menu.build();
    // Looked up by object name, so the order of the rows does not matter.
    const struct {
        const char16_t *name;
        QString title;
        QKeySequence keys;
    } expected[] = {
        { u"openSettingsFromMenu", u"Settings…"_qs, QKeySequence(Qt::CTRL | Qt::Key_Comma) },
        { u"terminate", u"Quit OstrelTools"_qs, QKeySequence(Qt::CTRL | Qt::Key_Q) },
        { u"undo", u"Undo"_qs, QKeySequence(Qt::CTRL | Qt::Key_Z) },
        { u"redo", u"Redo"_qs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) },
        { u"cut", u"Cut"_qs, QKeySequence(Qt::CTRL | Qt::Key_X) },
        { u"copy", u"Copy"_qs, QKeySequence(Qt::CTRL | Qt::Key_C) },
        { u"paste", u"Paste"_qs, QKeySequence(Qt::CTRL | Qt::Key_V) },
        { u"selectAll", u"Select All"_qs, QKeySequence(Qt::CTRL | Qt::Key_A) },
        { u"performClose", u"Close"_qs, QKeySequence(Qt::CTRL | Qt::Key_W) },
        { u"performMiniaturize", u"Minimise"_qs, QKeySequence(Qt::CTRL | Qt::Key_M) },
    };
    // Catches a command that was added to the menu but not to this table, which the loop below
    // would not notice.
    ASSERT_EQ(menu.actions().size(), std::size(expected));
    for (const auto &e : expected) {
        const QAction *action = menu.action(QString::fromUtf16(e.name));
        // Stops the test here when a command is missing, since the next lines dereference the
        // action.
        ASSERT_TRUE(action) << QString::fromUtf16(e.name).toStdString();
        EXPECT_EQ(action->text(), e.title);
        EXPECT_EQ(action->shortcut(), e.keys);
    }
    menu.action(u"openSettingsFromMenu"_qs)->trigger();
    menu.action(u"terminate"_qs)->trigger();
    EXPECT_EQ(calls, (QStringList { u"settings"_qs, u"quit"_qs }));
}

TEST_F(MainMenuTest, EveryWindowGetsTheCommandsAndARebuildReplacesThem)
{
    // One window is shown before the build and one after it, because the commands reach them by
    // different ways: the first is already there when they are made, the second gets them on being
    // shown.
    QWidget before;
    before.show();
    menu.build();
    EXPECT_TRUE(before.actions().contains(menu.action(u"terminate"_qs)));
    QWidget later;
    later.show();
    EXPECT_TRUE(later.actions().contains(menu.action(u"copy"_qs)));
    // Menus are no windows.
    QMenu popup;
    popup.show();
    EXPECT_FALSE(popup.actions().contains(menu.action(u"copy"_qs)));
    popup.hide();

    L10n::setLanguage(L10n::Language::ar);
    menu.build();
    // The menu has ten commands, so a window that kept the old set beside the new one would hold
    // twenty.
    EXPECT_EQ(later.actions().size(), menu.actions().size()) << "the old commands left the window";
    EXPECT_EQ(menu.action(u"undo"_qs)->text(), L10n::text(u"menu.undo"));
    // Differing from the English title shows that the Arabic text was found, not merely that both
    // sides fell back to the same string.
    EXPECT_NE(menu.action(u"undo"_qs)->text(), u"Undo"_qs);
    EXPECT_TRUE(later.actions().contains(menu.action(u"undo"_qs)));
}

TEST_F(MainMenuTest, EditCommandsGoToTheFocusedWidgetOrItsNearestResponder)
{
    menu.build();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(u"some text"_qs);
    layout->addWidget(field);
    window.show();
    // Without an active window the application has no focus widget, and the commands below would
    // have no target.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Activation and focus may arrive through the event loop, so they are waited for.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    // The three commands build on one another: cut removes what select all marked, and undo brings
    // back what cut removed.
    menu.action(u"selectAll"_qs)->trigger();
    EXPECT_EQ(field->selectedText(), u"some text"_qs);
    menu.action(u"cut"_qs)->trigger();
    EXPECT_EQ(field->text(), QString());
    menu.action(u"undo"_qs)->trigger();
    EXPECT_EQ(field->text(), u"some text"_qs);

    // Close goes to the active window.
    menu.action(u"performClose"_qs)->trigger();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
