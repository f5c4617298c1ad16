/*
 * Checks how clipboard contents become a list of local files. Copied files are passed on as they
 * are; failing that, a picture is saved as a PNG in a new folder of its own. The fixture puts a
 * fake clipboard and a temporary directory behind the reader, and its read() turns the callback
 * into a plain return value. Tests outside the fixture call the static helpers, destroy a receiver
 * early, or use the real Qt clipboard.
 */
#include "settingsfixture.h"

#include "desktop/fakeclipboard.h"
#include "desktop/qtclipboard.h"
#include "shell/clipboardreader.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace ostrel;
using localisation::L10n;
using shell::ClipboardReader;

namespace {

// Fills the image with one colour except for a blue pixel at the top left, so a check of the saved
// file can notice lost or shifted content.
QImage picture(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    image.setPixelColor(0, 0, Qt::blue);
    return image;
}

class ClipboardReaderTest : public ::testing::Test {
protected:
    // The language is global, so a test that changes it would otherwise affect the tests that
    // follow.
    void TearDown() override { L10n::setLanguage(L10n::Language::system); }

    // Starts a read and runs the wait loop until the callback has stored its list. If none arrives
    // in time, the test is marked as failed and an empty list is returned.
    QList<QUrl> read()
    {
        // Optional, so that a callback with an empty list can be told from no callback yet.
        std::optional<QList<QUrl>> result;
        QObject receiver;
        reader.read(&receiver, [&](QList<QUrl> files) { result = std::move(files); });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(QList<QUrl>());
    }

    // Lists the folders that reads have created in the temporary directory; empty means that
    // nothing was saved.
    QStringList promisedFolders() const
    {
        return QDir(temp.path()).entryList({ QStringLiteral("ostrel-promised-*") }, QDir::Dirs | QDir::Hidden);
    }

    test::TempDir temp;
    test::TempDir sources;
    desktop::FakeClipboard clipboard;
    // Declared last because it is built from the clipboard and the path above, which must exist
    // first.
    ClipboardReader reader { clipboard, temp.path() };
};

} // namespace

TEST_F(ClipboardReaderTest, CopiedFilesComeAsTheyAreAndThePictureIsIgnored)
{
    const QUrl a = sources.url(QStringLiteral("a b.txt"));
    const QUrl b = sources.url(QStringLiteral("\u0645\u0644\u0641.pdf"));
    // The web address between the two files must be dropped without disturbing their order.
    clipboard.urls = { a, QUrl(QStringLiteral("https://example.com/x")), b };
    clipboard.picture = picture(8, 8, Qt::red);
    EXPECT_TRUE(reader.canRead());
    EXPECT_EQ(read(), (QList<QUrl> { a, b }));
    EXPECT_TRUE(promisedFolders().isEmpty());
}

TEST_F(ClipboardReaderTest, NothingUsableGivesNothing)
{
    clipboard.urls = { QUrl(QStringLiteral("https://example.com/video")) };
    EXPECT_FALSE(reader.canRead());
    // Even with nothing to read the callback must run; otherwise the wait in read() would fail.
    EXPECT_TRUE(read().isEmpty());
    clipboard.urls.clear();
    EXPECT_TRUE(read().isEmpty());
    EXPECT_TRUE(promisedFolders().isEmpty());
}

TEST_F(ClipboardReaderTest, APictureIsSavedAsPngInANewPrivateFolder)
{
    clipboard.picture = picture(40, 30, Qt::green);
    EXPECT_TRUE(reader.canRead());
    const QList<QUrl> files = read();
    ASSERT_EQ(files.size(), 1);
    const QFileInfo file(files.first().toLocalFile());
    const QString folder = file.absolutePath();
    // The absolute path of the folder entry is its parent, so this places the new folder directly
    // inside the temporary directory.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ostrel-promised-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QFileInfo(folder).fileName())
                    .hasMatch())
        << folder.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask removes the file type bits. What remains must give access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Clipboard \\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\.\\d{2}\\.png$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    // Only the picture is there: no scratch file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { file.fileName() });

    QImageReader png(file.absoluteFilePath());
    EXPECT_EQ(png.format(), QByteArray("png"));
    const QImage back = png.read();
    EXPECT_EQ(back.size(), QSize(40, 30));
    // PNG is lossless, so the colours can be compared exactly.
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(back.pixelColor(20, 20), QColor(Qt::green));
}

TEST_F(ClipboardReaderTest, TwoReadsNeverShareAFolder)
{
    clipboard.picture = picture(4, 4, Qt::red);
    const QList<QUrl> first = read();
    const QList<QUrl> second = read();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(QFileInfo(first[0].toLocalFile()).absolutePath(), QFileInfo(second[0].toLocalFile()).absolutePath());
    // The second read must not remove what the first one saved.
    EXPECT_TRUE(QFileInfo::exists(first[0].toLocalFile()));
    EXPECT_EQ(promisedFolders().size(), 2);
}

TEST_F(ClipboardReaderTest, ArabicNameKeepsWesternDigits)
{
    L10n::setLanguage(L10n::Language::ar);
    const QLocale previous;
    // This locale would write numbers with Arabic digits, so the file name must not depend on the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    clipboard.picture = picture(4, 4, Qt::red);
    const QList<QUrl> files = read();
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // locale changed.
    QLocale::setDefault(previous);
    ASSERT_EQ(files.size(), 1);
    const QString name = QFileInfo(files[0].toLocalFile()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("\u0627\u0644\u062d\u0627\u0641\u0638\u0629 "))) << name.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.png$"))
                    .match(name)
                    .hasMatch());
}

TEST(ClipboardReader, FileNameFormat)
{
    // One-digit values show the padding: month 3 becomes 03 and 9:05:07 becomes 09.05.07.
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 5, 7));
    EXPECT_EQ(ClipboardReader::fileName(QStringLiteral("Clipboard"), when), QStringLiteral("Clipboard 2026-03-01 09.05.07.png"));
}

TEST(ClipboardReader, WriteFailuresGiveNothingAndLeaveNothing)
{
    test::TempDir temp;
    const QImage image = picture(4, 4, Qt::red);
    const QDateTime now = QDateTime::currentDateTime();
    // A missing base folder is a failure and is not created. The next call fails because its image
    // is null.
    EXPECT_TRUE(ClipboardReader::saveImage(image, temp.filePath(QStringLiteral("missing")), QStringLiteral("C"), now).isEmpty());
    EXPECT_TRUE(ClipboardReader::saveImage(QImage(), temp.path(), QStringLiteral("C"), now).isEmpty());
    // A name the file system refuses (too long) fails the write; the folder
    // goes too.
    const QString tooLong(300, u'x');
    EXPECT_TRUE(ClipboardReader::saveImage(image, temp.path(), tooLong, now).isEmpty());
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(ClipboardReader, ADestroyedReceiverGetsNothing)
{
    test::TempDir temp;
    desktop::FakeClipboard clipboard;
    clipboard.picture = picture(64, 64, Qt::red);
    ClipboardReader reader(clipboard, temp.path());
    bool called = false;
    foundation::TaskHandle handle;
    {
        QObject receiver;
        // The receiver is destroyed at the end of this block, before the test processes events
        // again; the handle outlives it and tells when the work is done.
        handle = reader.read(&receiver, [&](QList<QUrl>) { called = true; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return handle.isFinished(); }));
    // Delivers whatever the finished task may have queued, so the flag is not false merely because
    // a call is still waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(QtClipboard, ReadsLocalFilesAndPictures)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    desktop::QtClipboard reader;
    // Not deleted here: the clipboard takes ownership in setMimeData().
    auto *data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl(QStringLiteral("https://example.com/")) });
    clipboard->setMimeData(data);
    EXPECT_TRUE(reader.hasFileUrls());
    EXPECT_EQ(reader.fileUrls(), QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")) });
    EXPECT_FALSE(reader.hasImage());

    clipboard->setImage(picture(6, 5, Qt::red));
    // New contents replace the old ones entirely, so the file address set before must be gone.
    EXPECT_FALSE(reader.hasFileUrls());
    EXPECT_TRUE(reader.hasImage());
    EXPECT_EQ(reader.image().size(), QSize(6, 5));

    clipboard->setText(QStringLiteral("https://example.com/watch"));
    EXPECT_FALSE(reader.hasFileUrls());
    EXPECT_FALSE(reader.hasImage());
    EXPECT_TRUE(reader.image().isNull());
    // The clipboard is shared by the whole program, so it is left empty for later tests.
    clipboard->clear();
}
