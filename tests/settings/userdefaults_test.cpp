/*
 * Exercises the settings store on INI files in temporary folders. A test writes through the store,
 * then reads the file back as raw text or through a separate QSettings, so that what the store
 * holds in memory and what reaches the disk are checked apart. The disk lags behind the calls, so
 * a test that looks at the file first calls flush() or lets the store be destroyed.
 */
#include "settingsfixture.h"

#include <QFileInfo>
#include <QSettings>

using namespace ostrel;
using ostrel::test::readAll;
using ostrel::test::TempDir;

TEST(UserDefaults, WritesReachTheFileInOrder)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/OstrelTools.conf"));
    shell::UserDefaults defaults(path);
    defaults.setValue(QStringLiteral("language"), QStringLiteral("en"));
    // A second value for the same key. The file must end up with ar alone, so the last check fails
    // if the earlier en is still there.
    defaults.setValue(QStringLiteral("language"), QStringLiteral("ar"));
    defaults.setGroup(QStringLiteral("bindings"), { { QStringLiteral("convert"), 131072 } });
    // Visible at once, before the disk has it.
    EXPECT_EQ(defaults.value(QStringLiteral("language")).toString(), QStringLiteral("ar"));
    defaults.flush();

    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(text.contains(QStringLiteral("language=ar"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[bindings]\nconvert=131072"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("language=en")));
}

TEST(UserDefaults, SetGroupReplacesTheWholeGroup)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("OstrelTools.conf"));
    shell::UserDefaults defaults(path);
    defaults.setGroup(QStringLiteral("petalOrder"),
                      { { QStringLiteral("tools"), QStringList { QStringLiteral("a") } },
                        { QStringLiteral("share"), QStringList { QStringLiteral("b") } } });
    // The group holds tools and share at this point. A merge would leave three keys, a replacement
    // leaves only convert.
    defaults.setGroup(QStringLiteral("petalOrder"), { { QStringLiteral("convert"), QStringList { QStringLiteral("c") } } });
    EXPECT_EQ(defaults.childKeys(QStringLiteral("petalOrder")), QStringList { QStringLiteral("convert") });
    defaults.remove(QStringLiteral("petalOrder"));
    EXPECT_TRUE(defaults.childKeys(QStringLiteral("petalOrder")).isEmpty());
    defaults.flush();
    EXPECT_FALSE(QString::fromUtf8(readAll(path)).contains(QStringLiteral("petalOrder")));
}

TEST(UserDefaults, NothingIsWrittenWithoutAChange)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("OstrelTools.conf"));
    {
        // The inner scope ends the store before the file is looked for, so a write made on closing
        // would be caught too.
        shell::UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("language")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(UserDefaults, ManyQuickWritesAllArrive)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("OstrelTools.conf"));
    {
        shell::UserDefaults defaults(path);
        for (int i = 0; i < 200; ++i) {
            defaults.setValue(QStringLiteral("key%1").arg(i), i);
        }
    } // the destructor waits for the writer
    QSettings reader(path, QSettings::IniFormat);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(reader.value(QStringLiteral("key%1").arg(i)).toInt(), i);
    }
    // QSettings objects on one path can share loaded data within a process, so the raw text is
    // read as well.
    EXPECT_TRUE(QString::fromUtf8(readAll(path)).contains(QStringLiteral("key199=199")));
}

TEST(UserDefaults, StandardFileIsInTheXdgConfigFolder)
{
    // The variable must be set for the test run. With /tmp/cfg the expected path is
    // /tmp/cfg/OstrelTools/OstrelTools.conf.
    EXPECT_EQ(shell::UserDefaults::standardPath(),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/OstrelTools/OstrelTools.conf"));
}
