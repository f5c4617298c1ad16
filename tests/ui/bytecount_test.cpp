/*
 * Pins the text shown for a number of bytes and the way sizes of files and folders are added up.
 * The text tests compare exact strings; the size tests build small trees in a temporary folder,
 * with sizes chosen so that a wrong total points to the item counted or missed.
 */
#include "support/testsupport.h"

#include "ui/bytecount.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ostrel;
using ui::byteCountText;

TEST(ByteCountText, UnitsAndRounding)
{
    // Units step by 1000 and TB is the last one, so larger values only get more digits. The unit,
    // like the format, is chosen before rounding: 999,999 bytes are 999.999 KB, which prints as
    // 1000 KB and not 1.0 MB.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        { 0, "0 B" },
        { -5, "0 B" },
        { 1, "1 B" },
        { 999, "999 B" },
        { 1000, "1.0 KB" },
        { 1500, "1.5 KB" },
        { 99'950, "100.0 KB" }, // the format is chosen before rounding
        { 100'000, "100 KB" },
        { 999'999, "1000 KB" },
        { 1'500'000, "1.5 MB" },
        { 123'456'789, "123 MB" },
        { 1'000'000'000, "1.0 GB" },
        { 5'000'000'000'000'000, "5000 TB" },
        { std::numeric_limits<qint64>::max(), "9223372 TB" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(byteCountText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(ByteCountText, WesternDigitsWhateverTheLocale)
{
    // A default-constructed QLocale copies the current default, which is put back below because
    // the whole process shares it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(byteCountText(1'500'000), QStringLiteral("1.5 MB"));
    QLocale::setDefault(previous);
}

TEST(TotalByteSize, FilesFoldersAndMissingItems)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("a.bin"), QByteArray(1200, 'a'));
    dir.write(QStringLiteral("folder/b.bin"), QByteArray(300, 'b'));
    dir.write(QStringLiteral("folder/sub/c.bin"), QByteArray(40, 'c'));
    dir.write(QStringLiteral("folder/.hidden"), QByteArray(5000, 'h'));
    dir.write(QStringLiteral("folder/.cache/d.bin"), QByteArray(7000, 'd'));
    // A link inside a folder is not followed.
    ::symlink(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath(QStringLiteral("folder/link"))).constData());
    const QString hiddenFile = dir.write(QStringLiteral(".dropped"), QByteArray(9, 'x'));

    EXPECT_EQ(ui::totalByteSize({}), 0);
    EXPECT_EQ(ui::totalByteSize({ QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))) }), 0);
    EXPECT_EQ(ui::totalByteSize({ QUrl::fromLocalFile(file) }), 1200);
    // Only b.bin and sub/c.bin count: 300 + 40. Hidden entries and the link add nothing.
    EXPECT_EQ(ui::folderByteSize(QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder")))), 340);
    // A hidden file named directly does count, unlike one found inside a folder; the missing item
    // and the web address add 0.
    EXPECT_EQ(ui::totalByteSize({ QUrl::fromLocalFile(file),
                                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))),
                                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))),
                                  QUrl::fromLocalFile(hiddenFile),
                                  QUrl(QStringLiteral("https://example.com/big.iso")) }),
              1200 + 340 + 9);
}

TEST(TotalByteSize, LargeFoldersCountOnlyTheirFirstEntries)
{
    test::TempDir dir;
    // 3 sub-folders of 10 one-byte files: 33 entries.
    for (int folder = 0; folder < 3; ++folder) {
        for (int i = 0; i < 10; ++i) {
            dir.write(QStringLiteral("big/f%1/%2").arg(folder).arg(i), "x");
        }
    }
    const QUrl big = QUrl::fromLocalFile(dir.filePath(QStringLiteral("big")));
    EXPECT_EQ(ui::folderByteSize(big), 30);
    const qint64 capped = ui::folderByteSize(big, 12);
    // At most 12 entries, of which at least one is a folder.
    EXPECT_LE(capped, 11);
    // Each file is one byte, so the sum is the number of files seen. At most 3 of the 12 entries
    // are folders, which leaves at least 9 files.
    EXPECT_GE(capped, 9);
    EXPECT_EQ(ui::folderEntryLimit, 20000);
}
