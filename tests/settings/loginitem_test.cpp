/*
 * Tests starting the app at login through a desktop entry in the autostart folder. Enabling writes
 * the entry and disabling removes it, and whether the item is enabled is judged from the file's
 * content, not from a remembered flag. Both operations report success as an empty optional and
 * failure as a message. The last test puts the same item behind AppSettings, where the change is
 * confirmed by a signal.
 */
#include "settingsfixture.h"

#include "desktop/xdgautostart.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace ostrel;
using desktop::XdgAutostart;
using test::readAll;
using test::TempDir;

TEST(XdgAutostart, WritesAndRemovesTheEntry)
{
    TempDir dir;
    // Neither level of this path is made here, so enabling has to create the missing folders
    // itself.
    const QString folder = dir.filePath(QStringLiteral("config/autostart"));
    XdgAutostart item(QStringLiteral("/opt/Ostrel Tools/bin/ostreltools"), QStringLiteral("OstrelTools"), folder);
    EXPECT_FALSE(item.isEnabled());

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.entryPath(), folder + QStringLiteral("/ostreltools.desktop"));
    const QString text = QString::fromUtf8(readAll(item.entryPath()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The newline on both sides makes each check match a whole line, not part of a longer one.
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=OstrelTools\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Ostrel Tools/bin/ostreltools\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=ostreltools\n")));

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    EXPECT_EQ(item.setEnabled(false), std::nullopt) << "removing a missing entry is no failure";
}

TEST(XdgAutostart, QuotesTheProgramAsDesktopEntriesAsk)
{
    const struct {
        const char *program;
        const char *exec;
    } cases[] = {
        { "/usr/bin/ostreltools", "/usr/bin/ostreltools" },
        { "/opt/My Apps/ostreltools", "\"/opt/My Apps/ostreltools\"" },
        { "/opt/a\"b", "\"/opt/a\\\\\"b\"" },
        { "/opt/cost$/x", "\"/opt/cost\\\\$/x\"" },
        { "/opt/back\\slash", "\"/opt/back\\\\\\\\slash\"" },
        { "/opt/50%/x", "/opt/50%%/x" },
        { "/opt/it's", "\"/opt/it's\"" },
        { "/opt/\u0645\u0644\u0641/x", "/opt/\u0645\u0644\u0641/x" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
    }
}

TEST(XdgAutostart, HiddenOrSwitchedOffEntriesDoNotStart)
{
    EXPECT_TRUE(XdgAutostart::entryIsActive(QStringLiteral("[Desktop Entry]\nExec=x\n")));
    EXPECT_FALSE(XdgAutostart::entryIsActive(QStringLiteral("[Desktop Entry]\nHidden=true\n")));
    EXPECT_FALSE(XdgAutostart::entryIsActive(QStringLiteral("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n")));
    // Only the main group counts: Hidden in an action's group does not switch the entry off.
    EXPECT_TRUE(XdgAutostart::entryIsActive(QStringLiteral("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n")));

    TempDir dir;
    XdgAutostart item(QStringLiteral("/usr/bin/ostreltools"), QStringLiteral("OstrelTools"), dir.path());
    // The file is written behind the item's back, so the result shows that isEnabled() reads it.
    // Spaces around the equals sign are accepted.
    dir.write(QStringLiteral("ostreltools.desktop"), "[Desktop Entry]\nHidden = true\n");
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostart, FailureSaysWhy)
{
    TempDir dir;
    // The autostart folder's place is taken by a file.
    const QString blocked = dir.write(QStringLiteral("autostart"), "not a folder");
    XdgAutostart item(QStringLiteral("/usr/bin/ostreltools"), QStringLiteral("OstrelTools"), blocked);
    const std::optional<QString> failure = item.setEnabled(true);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostart, DefaultFolderIsTheUsersAutostartFolder)
{
    // Needs XDG_CONFIG_HOME set in the test environment; when unset, the expected path would
    // shrink to "/autostart".
    EXPECT_EQ(XdgAutostart::defaultFolder(), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart"));
}

using LaunchAtLoginTest = test::SettingsFixture;

TEST_F(LaunchAtLoginTest, SettingsDriveTheAutostartEntry)
{
    const QString folder = dir.filePath(QStringLiteral("autostart"));
    auto item = std::make_shared<XdgAutostart>(QStringLiteral("/usr/bin/ostreltools"), QStringLiteral("OstrelTools"), folder);
    shell::AppSettings settings(shell::AppSettingsServices { &defaults(), item, &registry });
    // Attached before the change, so the signal is counted whether it comes during the call or
    // later from the event loop.
    QSignalSpy spy(&settings, &shell::AppSettings::launchAtLoginChanged);
    settings.setLaunchAtLogin(true);
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/ostreltools.desktop")));

    // A second store finds the entry at load.
    shell::AppSettings second(shell::AppSettingsServices { &defaults(), item, &registry });
    EXPECT_TRUE(second.launchAtLogin());
}
