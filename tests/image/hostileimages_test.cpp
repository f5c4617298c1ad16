// Pictures that are cut short, named in bytes that are not UTF-8, or written
// onto a disk that refuses the bytes.

#include "image/imageconvertaction.h"
#include "image/imageformat.h"

#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include "imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::foundation::LocalFiles;
using ostrel::foundation::LocalPath;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void makeBusyPicture(const QString &path)
{
    ASSERT_TRUE(busyPicture().save(path));
}

} // namespace

// Only a decoder that reached the end of the data counts as having read the
// picture: a cut file fails, naming it, instead of turning out grey.
TEST(HostileImages, TruncatedPicturesFailToRead)
{
    TempDir dir;
    for (const QString &name : { QStringLiteral("cut.jpg"), QStringLiteral("cut.png") }) {
        SCOPED_TRACE(name.toStdString());
        const QString whole = dir.filePath(QStringLiteral("whole.") + name.section(u'.', 1));
        makeBusyPicture(whole);
        const QByteArray data = readAll(whole);
        dir.write(name, data.left(data.size() * 6 / 10));
        QFile::remove(whole);
        const ImageConvertAction action(name.endsWith(u".jpg") ? ImageFormat::png() : ImageFormat::jpeg());
        const RunRecord run = runAction(action, { dir.url(name) });
        ASSERT_TRUE(run.actionError());
        EXPECT_EQ(*run.actionError(), ActionError::cannotRead(name));
        EXPECT_EQ(entries(dir.path()), QStringList { name });
        QFile::remove(dir.filePath(name));
    }
}

// A phone's motion photo (its JPEG, then a video holding no JPEG end marker)
// and a PNG followed by other bytes are the pictures they begin with: they
// convert like them, and the video stays out of a PDF page.
TEST(HostileImages, DataAfterThePicturesEndIsLeftAlone)
{
    TempDir dir;
    const QByteArray video = trailerWithoutJpegEnd(3 * 1024 * 1024);
    struct Case {
        QString source;
        QByteArray trailer;
        ImageFormat target;
    };
    const Case cases[] = {
        { QStringLiteral("motion.jpg"), video, ImageFormat::png() },
        { QStringLiteral("motion.jpg"), video, ImageFormat::pdf() },
        { QStringLiteral("padded.png"), video.left(5000), ImageFormat::tiff() },
        { QStringLiteral("padded.png"), video.left(5000), ImageFormat::pdf() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.source + u" -> " + c.target.id).toStdString());
        const QString whole = dir.filePath(QStringLiteral("whole.") + c.source.section(u'.', 1));
        makeBusyPicture(whole);
        dir.write(c.source, readAll(whole) + c.trailer);
        const QString out = dir.mkdir(QStringLiteral("out-") + c.source + u'-' + c.target.id);
        const RunRecord run = runAction(ImageConvertAction(c.target), { dir.url(c.source) }, out);
        ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
        ASSERT_EQ(run.result->outputs.size(), 1);
        const QString output = run.result->outputs.front().toLocalFile();
        if (c.target.id == u"pdf") {
            EXPECT_LT(QFileInfo(output).size(), video.size() / 3);
        } else {
            EXPECT_EQ(readPicture(output), readPicture(whole));
        }
    }
}

TEST(HostileImages, ANameThatIsNotUtf8Converts)
{
    TempDir dir;
    const QString source = LocalPath::fromBytes(QFile::encodeName(dir.path()) + "/caf\xe9.png");
    makePlainPicture(dir.filePath(QStringLiteral("plain.png")), QSize(30, 20), Qt::blue);
    ASSERT_TRUE(LocalFiles::rename(dir.filePath(QStringLiteral("plain.png")), source));
    const RunRecord run = runAction(ImageConvertAction(ImageFormat::jpeg()), { LocalPath::url(source) });
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    ASSERT_EQ(run.result->outputs.size(), 1);
    const QString output = LocalPath::ofUrl(run.result->outputs.first());
    EXPECT_EQ(LocalPath::bytes(output), QFile::encodeName(dir.path()) + "/caf\xe9.jpg");
    EXPECT_GT(LocalFiles::fileSize(output).value_or(0), 0);
}

// Every writer, libraries' and our own: a write the file system refuses
// partway is the output's failure, named, never a missing encoder, and
// leaves nothing behind.
TEST(HostileImages, AFailedWriteNamesTheOutput)
{
    TempDir dir;
    const QString png = dir.filePath(QStringLiteral("busy.png"));
    makeBusyPicture(png);
    // PNG is written from a JPEG (a picture is never converted to its own
    // format), named apart so that no output takes another source's name.
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QImage(png).save(jpeg, "JPEG", 95));
    const WriteLimit limit(512);
    for (const ImageFormat &format : ImageFormat::writable()) {
        SCOPED_TRACE(format.id.toStdString());
        const bool fromJpeg = format.id == u"png";
        const RunRecord run = runAction(ImageConvertAction(format), { QUrl::fromLocalFile(fromJpeg ? jpeg : png) });
        ASSERT_TRUE(run.actionError());
        EXPECT_EQ(*run.actionError(),
                  ActionError::cannotWrite((fromJpeg ? QStringLiteral("photo.") : QStringLiteral("busy.")) + format.ext));
        EXPECT_EQ(entries(dir.path()), (QStringList { QStringLiteral("busy.png"), QStringLiteral("photo.jpg") }));
    }
}
