/*
 * Checks how the application's name, version texts and support folder are worked out from optional
 * bundle values and a base path. The name and version functions run first on hand-made bundles,
 * then on the running test program's own bundle. The folder test works in a temporary directory
 * and then in the default location, so it needs XDG_DATA_HOME to be set.
 */
#include "support/testsupport.h"

#include "shell/appinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ostrel::shell;

TEST(AppInfo, NamesAndVersionsWithFallbacks)
{
    const struct {
        BundleInfo bundle;
        const char *name;
        const char *shortVersion;
        const char *withBuild;
    } cases[] = {
        { { QStringLiteral("Ostrel"), QStringLiteral("OstrelTools"), QStringLiteral("1.4"), QStringLiteral("34") },
          "Ostrel", "1.4", "1.4 (34)" },
        { { std::nullopt, QStringLiteral("OstrelTools"), QStringLiteral("1.4"), std::nullopt },
          "OstrelTools", "1.4", "1.4 (0)" },
        { { std::nullopt, std::nullopt, std::nullopt, QStringLiteral("7") }, "Ostrel Tools", "0", "0 (7)" },
        { {}, "Ostrel Tools", "0", "0 (0)" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(appDisplayName(c.bundle), QString::fromUtf8(c.name));
        EXPECT_EQ(appShortVersion(c.bundle), QString::fromUtf8(c.shortVersion));
        EXPECT_EQ(appVersionWithBuild(c.bundle), QString::fromUtf8(c.withBuild));
    }
}

TEST(AppInfo, ThisBuild)
{
    const BundleInfo bundle = BundleInfo::main();
    // The last fallback in the table above is spelled with a space, so this spelling shows that
    // the name came from the bundle itself.
    EXPECT_EQ(appDisplayName(), QStringLiteral("OstrelTools"));
    // Stops the test here when there is no version, because the next lines dereference the
    // optional.
    ASSERT_TRUE(bundle.shortVersion);
    EXPECT_EQ(appShortVersion(), *bundle.shortVersion);
    EXPECT_TRUE(appVersionWithBuild().startsWith(*bundle.shortVersion + QStringLiteral(" (")));
}

TEST(AppInfo, SupportFolderIsMadeWhenMissing)
{
    ostrel::test::TempDir dir;
    const QString base = dir.filePath(QStringLiteral("a/b/share"));
    const QString folder = appSupportDirectory(base);
    EXPECT_EQ(folder, base + QStringLiteral("/OstrelTools"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A file inside the folder shows that a second call keeps the existing contents.
    dir.write(QStringLiteral("a/b/share/OstrelTools/downloads.json"), "[]");
    EXPECT_EQ(appSupportDirectory(base), folder);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/downloads.json")));

    EXPECT_EQ(appSupportDirectory(),
              QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/OstrelTools"));
    EXPECT_TRUE(QFileInfo(appSupportDirectory()).isDir());

    // A failure to make it is ignored; the path comes all the same.
    const QString blocked = dir.write(QStringLiteral("file"), "x");
    // The base is a regular file, so no folder can be created below it.
    EXPECT_EQ(appSupportDirectory(blocked), blocked + QStringLiteral("/OstrelTools"));
}
