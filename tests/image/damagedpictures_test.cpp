// Damaged pictures through the runner, as the wheel and the command-line tool
// run them: every picture action refuses them in a sentence of the error
// table, in English and in Arabic, and leaves nothing behind.

#include "actions/actionerror.h"
#include "actions/actionregistry.h"
#include "image/imageformat.h"
#include "run/headlessrunner.h"
#include "support/imagefixtures.h"
#include "support/languagescope.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <vips/vips8>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;
using actions::ActionOptions;
using localisation::L10n;
using run::RunReport;

namespace {

struct Petal {
    QString id;
    ActionOptions options;
    bool withSecondPicture = false; // the action needs two pictures
    bool mayBeUnavailable = false;  // refused whole without its model
    bool mayFindNothing = false;    // looks for text or a subject
};

// Every picture action, with the options its window or editor would give.
QList<Petal> picturePetals(const QString &sourceFormat)
{
    QList<Petal> petals;
    for (const image::ImageFormat &format : image::ImageFormat::writable()) {
        if (format.id != sourceFormat) {
            petals.append({ u"convert.image." + format.id, {} });
        }
    }
    petals += QList<Petal> {
        { QStringLiteral("tools.compress"), {} },
        { QStringLiteral("share.compress"), {} },
        { QStringLiteral("tools.image.resize"), {} },
        { QStringLiteral("tools.image.rotate"), {} },
        { QStringLiteral("tools.image.crop"), { { QStringLiteral("rect"), QStringLiteral("0.1,0.1,0.5,0.5") } } },
        { QStringLiteral("tools.image.redact"), { { QStringLiteral("rects"), QStringLiteral("0.1,0.1,0.3,0.3") } } },
        { QStringLiteral("tools.image.annotate"),
          { { QStringLiteral("shapes"),
              QStringLiteral(R"([{"kind":"rect","points":[[0.1,0.1],[0.6,0.5]],"color":"#E53935","width":0.01}])") } } },
        { QStringLiteral("tools.image.background"), {} },
        { QStringLiteral("tools.image.grayscale"), {} },
        { QStringLiteral("tools.image.watermark"), {} },
        { QStringLiteral("tools.image.gif"), {}, true },
        { QStringLiteral("tools.image.removeBackground"), {}, false, true, true },
        { QStringLiteral("tools.ocr.text"), {}, false, false, true },
        { QStringLiteral("tools.ocr.copy"), {}, false, false, true },
        // Those that copy the picture data without decoding it.
        { QStringLiteral("tools.metadata.strip"), {} },
        { QStringLiteral("tools.metadata.edit"), { { QStringLiteral("title"), QStringLiteral("Harbour") } } },
        { QStringLiteral("tools.compress"), { { QStringLiteral("level"), QStringLiteral("lossless") } } },
    };
    return petals;
}

// A PNG whose compressed pixels are garbled halfway, as a failing disk or
// transfer leaves it; its header and end are whole.
QByteArray garbledPng()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    busyPicture().save(&buffer, "PNG");
    for (qsizetype i = png.size() / 2; i < png.size() / 2 + 2000; ++i) {
        png[i] = char(png[i] ^ 0x5A);
    }
    return png;
}

// The busy picture as libvips writes it with `options` ("interlace",
// "restart_interval=2").
QByteArray busyJpeg(const QString &options)
{
    TempDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
    busyPicture().save(whole, "JPEG", 90);
    if (options.isEmpty()) {
        return readAll(whole);
    }
    QProcess vips;
    vips.start(QStringLiteral("vips"),
               { QStringLiteral("copy"), whole, dir.filePath(QStringLiteral("copy.jpg[Q=90,") + options + u']') });
    EXPECT_TRUE(vips.waitForFinished(60000) && vips.exitCode() == 0);
    return readAll(dir.filePath(QStringLiteral("copy.jpg")));
}

// Half a JPEG with its end marker put back: the scan stops early, which the
// JPEG decoder only warns about, filling the rest with grey.
QByteArray halfJpegWithItsEnd(bool progressive)
{
    const QByteArray jpeg = busyJpeg(progressive ? QStringLiteral("interlace") : QString());
    return jpeg.left(jpeg.size() / 2) + QByteArrayLiteral("\xFF\xD9");
}

// A JPEG as some cameras and scanners write it: a stray byte before a restart
// marker, and another between two segments, which libjpeg passes over with
// a warning ("1 extraneous bytes before marker 0xd3").
QByteArray jpegWithStrayBytes()
{
    QByteArray jpeg = busyJpeg(QStringLiteral("restart_interval=2"));
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    const qsizetype restart = jpeg.indexOf("\xFF\xD3", scan);
    EXPECT_GT(restart, scan);
    jpeg.insert(restart, '\0');
    const qsizetype table = jpeg.indexOf("\xFF\xDB");
    EXPECT_GT(table, 0);
    jpeg.insert(table, '\0');
    return jpeg;
}

struct DamagedPictures : ::testing::Test {
    TempDir dir;
    run::HeadlessRunner headless { [this] { return actions::OutputPlanner(QUrl::fromLocalFile(dir.path()), {}); } };

    std::optional<RunReport> perform(const Petal &petal, const QList<QUrl> &urls)
    {
        std::optional<RunReport> report;
        const QMetaObject::Connection connection
            = QObject::connect(&headless.runner(), &run::ActionRunner::runFinished, [&report](const RunReport &finished) {
                  report = finished;
              });
        const actions::ActionPtr action = actions::ActionRegistry::shared().action(petal.id);
        EXPECT_TRUE(action) << petal.id.toStdString();
        if (action) {
            const actions::ActionInput input(urls);
            headless.runner().perform(action, input.urls(), input.kinds(), petal.options);
            waitUntil([&report] { return report.has_value(); }, std::chrono::seconds(60));
        }
        QObject::disconnect(connection);
        return report;
    }

    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Runs every petal on `name` (written from `bytes`) in both languages.
    void expectEveryPetalRefuses(const QString &name, const QByteArray &bytes, const QList<Petal> &petals)
    {
        dir.write(name, bytes);
        const QString good = QStringLiteral("good.png");
        ASSERT_TRUE(busyPicture().save(dir.filePath(good)));
        const QStringList sources = entries();
        for (const L10n::Language language : { L10n::Language::en, L10n::Language::ar }) {
            const LanguageScope scope(language);
            for (const Petal &petal : petals) {
                SCOPED_TRACE(QString(petal.id + u' ' + L10n::languageCode()).toStdString());
                QList<QUrl> urls { dir.url(name) };
                if (petal.withSecondPicture) {
                    urls.append(dir.url(good));
                }
                const std::optional<RunReport> report = perform(petal, urls);
                ASSERT_TRUE(report);
                EXPECT_EQ(report->outcome, RunReport::Outcome::failed);
                const QString refused = ActionError::cannotRead(name).errorDescription();
                if (petal.mayBeUnavailable && report->message != refused) {
                    EXPECT_EQ(report->message.toStdString(),
                              ActionError::unsupportedInput().errorDescription().toStdString());
                } else {
                    EXPECT_EQ(report->message.toStdString(), refused.toStdString());
                }
                // Nothing is left behind; what was, goes before the next run.
                QStringList left = entries();
                for (const QString &source : sources) {
                    left.removeOne(source);
                }
                EXPECT_EQ(left.join(u' ').toStdString(), std::string());
                for (const QString &leftover : left) {
                    QFile::remove(dir.filePath(leftover));
                }
            }
        }
    }
};

} // namespace

TEST_F(DamagedPictures, EveryPictureActionRefusesAGarbledPngInASentence)
{
    expectEveryPetalRefuses(QStringLiteral("damaged.png"), garbledPng(), picturePetals(QStringLiteral("png")));
}

// A cut JPEG with its end marker put back is refused whatever reads it: the
// conversions (the PDF one passes JPEG data on undecoded), the transforms,
// compression, and the actions that copy the data without decoding it.
TEST_F(DamagedPictures, AJpegWhoseScanStopsEarlyIsRefused)
{
    const QList<Petal> petals = picturePetals(QStringLiteral("jpeg"));
    expectEveryPetalRefuses(QStringLiteral("half.jpg"), halfJpegWithItsEnd(false), petals);
    expectEveryPetalRefuses(QStringLiteral("half-progressive.jpg"), halfJpegWithItsEnd(true), petals);
}

// A PNG whose last chunk is missing, its pixels whole, is as cut short for
// the actions that decode it as for those that copy it: the walk of the file
// reaches its end ahead of libpng.
TEST_F(DamagedPictures, APngWithoutItsEndChunkIsRefusedByDecodingAndCopyingAlike)
{
    const QList<Petal> petals {
        { QStringLiteral("convert.image.jpeg"), {} },
        { QStringLiteral("tools.image.rotate"), {} },
        { QStringLiteral("tools.compress"), {} },
        { QStringLiteral("tools.metadata.strip"), {} },
        { QStringLiteral("tools.metadata.edit"), { { QStringLiteral("title"), QStringLiteral("Harbour") } } },
    };
    // Larger than the pieces the walk reads, so its end is found as libpng
    // reads the pixels, not when the header is read.
    const QByteArray png = savedAs(grain(400, 300), ".png");
    ASSERT_GT(png.size(), 256 * 1024);
    expectEveryPetalRefuses(QStringLiteral("endless.png"), png.chopped(12), petals);
}

// What libjpeg recovers without loss, every picture action takes.
TEST_F(DamagedPictures, EveryPictureActionTakesAJpegThatLibjpegRecovers)
{
    const QString name = QStringLiteral("scanner.jpg");
    dir.write(name, jpegWithStrayBytes());
    const QString good = QStringLiteral("good.png");
    ASSERT_TRUE(busyPicture().save(dir.filePath(good)));
    for (const Petal &petal : picturePetals(QStringLiteral("jpeg"))) {
        SCOPED_TRACE(petal.id.toStdString());
        QList<QUrl> urls { dir.url(name) };
        if (petal.withSecondPicture) {
            urls.append(dir.url(good));
        }
        const std::optional<RunReport> report = perform(petal, urls);
        ASSERT_TRUE(report);
        if (petal.mayFindNothing && report->outcome == RunReport::Outcome::failed) {
            // Grain holds no text and no subject, which it says once it has
            // read the picture.
            EXPECT_NE(report->message.toStdString(), ActionError::cannotRead(name).errorDescription().toStdString());
            continue;
        }
        EXPECT_EQ(report->outcome, RunReport::Outcome::succeeded) << report->message.toStdString();
    }
}
