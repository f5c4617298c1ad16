// The walkers of JPEG and PNG files: where a picture's own data ends, whatever
// follows it, and that a file cut short or damaged has no end.

#include "image/jpegsegments.h"
#include "image/pngchunks.h"
#include "image/vipsruntime.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <vips/vips8>
#include <zlib.h>

using namespace ostrel::image;
using namespace ostrel::test;
using vips::VImage;

namespace {

// The PNG with a tEXt chunk after its header chunk.
QByteArray withTextChunk(const QByteArray &png)
{
    // The literal keeps its embedded zero byte, which parts the keyword from the text as tEXt
    // requires. `body` is thus 27 bytes: 4 of chunk type and 23 of data.
    const QByteArray body = QByteArrayLiteral("tEXtComment\0made for a test");
    QByteArray chunk(4, Qt::Uninitialized);
    // A chunk's length field counts the data alone, so the 4 type bytes come off: 27 - 4 = 23.
    qToBigEndian(quint32(body.size() - 4), chunk.data());
    chunk += body;
    QByteArray crc(4, Qt::Uninitialized);
    // The checksum covers type and data but not the length field, which is why `body` is summed
    // and not `chunk`.
    qToBigEndian(quint32(crc32(0L, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc.data());
    // 8 bytes of signature, then the header chunk: 4 length + 4 type + 13 data + 4 checksum = 25.
    constexpr qsizetype afterHeader = 8 + 25;
    return png.left(afterHeader) + chunk + crc + png.mid(afterHeader);
}

// Flips one bit of the byte at `at`, so that byte surely changes while the size and every other
// offset stay as they were.
QByteArray damaged(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
}

// The bytes with `stray` put in before the first marker `code`.
QByteArray withStrayBytes(QByteArray bytes, const char *code, const QByteArray &stray)
{
    return bytes.insert(bytes.indexOf(code), stray);
}

// The PNG walk fed as a decoder reads: in pieces of a few bytes.
std::optional<qint64> endWalkedInPieces(const QByteArray &bytes)
{
    // Steps of 7 bytes split the 8-byte signature over two feeds, and chunk fields fall across
    // piece borders too, so the walker has to carry its state between calls.
    PngChunks walk;
    for (qsizetype at = 0; at < bytes.size(); at += 7) {
        const QByteArray piece = bytes.mid(at, 7);
        walk.feed(reinterpret_cast<const unsigned char *>(piece.constData()), piece.size());
    }
    // The state is read only after the walker has been told that no more bytes come.
    walk.endOfData();
    if (walk.state() != PngChunks::State::ended) {
        return std::nullopt;
    }
    return walk.chunks().back().end();
}

// The same question put to the whole buffer at once. Both formats answer with the end offset of
// their last piece, or nothing when the walk finds no proper end.
std::optional<qint64> endOf(const QByteArray &bytes, bool jpeg)
{
    if (jpeg) {
        const auto pieces = JpegSegments::of(bytes);
        return pieces ? std::optional<qint64>(pieces->back().end()) : std::nullopt;
    }
    const auto chunks = PngChunks::of(bytes);
    return chunks ? std::optional<qint64>(chunks->back().end()) : std::nullopt;
}

} // namespace

TEST(PictureLayout, FindsTheEndByTheStructureAndIgnoresWhatFollows)
{
    VipsRuntime::ensure();
    const VImage picture = grain(400, 300);
    const QByteArray baseline = savedAs(picture, ".jpg[Q=90]");
    const QByteArray progressive = savedAs(picture, ".jpg[Q=90,interlace,restart-interval=2]");
    TempDir dir;
    makeMarkerJpeg(dir.filePath(QStringLiteral("thumb.jpg")), QSize(640, 480));
    const QByteArray withThumbnail = readAll(dir.filePath(QStringLiteral("thumb.jpg")));
    ASSERT_GT(withThumbnail.indexOf("\xFF\xD9"), 0);
    // The first end marker must lie before the file's last two bytes. Otherwise the fixture would
    // hold no inner JPEG, and a plain search for the marker would pass the thumbnail case too.
    ASSERT_LT(withThumbnail.indexOf("\xFF\xD9"), withThumbnail.size() - 2) << "the Exif thumbnail ends first";
    const QByteArray png = savedAs(picture, ".png");
    const QByteArray withText = withTextChunk(png);
    const QByteArray trailer = trailerWithoutJpegEnd(3 * 1024 * 1024);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool jpeg;
        std::optional<qint64> end;
    };
    // Stray bytes between segments count towards the picture, hence `baseline.size() + 3`. Damage
    // to PNG picture data leaves no end, but damage to a text chunk does not matter: `+ 6` skips
    // the 4 type bytes and hits the third letter of the keyword.
    const Case cases[] = {
        { "baseline JPEG, then a video", baseline + trailer, true, baseline.size() },
        { "progressive JPEG with restarts, then a video", progressive + trailer, true, progressive.size() },
        { "JPEG holding an Exif thumbnail", withThumbnail, true, withThumbnail.size() },
        { "second picture of a multi-picture file", baseline + progressive, true, baseline.size() },
        { "JPEG cut in its scan", baseline.left(baseline.size() * 6 / 10), true, std::nullopt },
        { "JPEG cut in its header", baseline.left(60), true, std::nullopt },
        { "JPEG without its end marker", baseline.chopped(2) + trailer, true, std::nullopt },
        { "JPEG with stray bytes between two segments",
            withStrayBytes(baseline, "\xFF\xDB", QByteArray(3, '\0')),
            true,
            baseline.size() + 3 },
        { "PNG, then 5000 bytes", png + trailer.left(5000), false, png.size() },
        { "PNG cut in its data", png.left(png.size() / 2), false, std::nullopt },
        { "PNG cut in its end chunk", png.chopped(2), false, std::nullopt },
        { "PNG with a byte of its data changed", damaged(png, png.size() / 2), false, std::nullopt },
        { "PNG with a byte of an ancillary chunk changed",
            damaged(withText, withText.indexOf("tEXt") + 6),
            false,
            withText.size() },
        { "PNG read as a JPEG", png, true, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(endOf(c.bytes, c.jpeg), c.end) << c.name;
        // Only the PNG walker is fed in pieces here, and it must give the same answer as the walk
        // over the whole buffer.
        if (!c.jpeg) {
            EXPECT_EQ(endWalkedInPieces(c.bytes), c.end) << c.name << ", walked in pieces";
        }
    }
}
