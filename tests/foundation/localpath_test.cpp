/*
 * Checks that file names which are not valid UTF-8 survive the way from bytes to QString, to URL
 * and back, and that files can be used through such strings. The first test converts names without
 * touching the disk; the second creates, copies and removes a file whose name holds a lone Latin-1
 * byte.
 */
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using ostrel::foundation::LocalFiles;
using ostrel::foundation::LocalPath;

// Every name the file system can hold comes back as the same bytes; UTF-8
// names are the text Qt would make of them.
TEST(LocalPath, BytesRoundTripAndUtf8StaysAsQtReadsIt)
{
    const QByteArray names[] = {
        "/tmp/plain.png",
        "/tmp/caf\xc3\xa9/\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7.txt", // UTF-8
        "/tmp/caf\xe9.png",                                              // Latin-1
        "/tmp/\xff\xfe\x80\xc3",                                         // stray and cut sequences
        "/tmp/\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80",                   // surrogate, overlong, past U+10FFFF
        "/tmp/\xe2\x82\xac\xe2\x82",                                     // a whole then a cut character
    };
    for (const QByteArray &bytes : names) {
        const QString path = LocalPath::fromBytes(bytes);
        EXPECT_EQ(LocalPath::bytes(path), bytes) << bytes.toHex().constData();
        const QUrl url = LocalPath::url(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(LocalPath::ofUrl(url), path) << url.toEncoded().constData();
        // Decoding replaces bad bytes with U+FFFD, so only valid UTF-8 encodes back to itself: a
        // lone E9 would return as EF BF BD.
        const bool valid = QString::fromUtf8(bytes).toUtf8() == bytes;
        EXPECT_EQ(LocalPath::hasRawBytes(path), !valid);
        if (valid) {
            EXPECT_EQ(path, QFile::decodeName(bytes));
            EXPECT_EQ(url, QUrl::fromLocalFile(path));
        }
    }
    // A drop delivers such a name percent-encoded.
    EXPECT_EQ(LocalPath::bytes(LocalPath::ofUrl(QUrl(QStringLiteral("file:///tmp/caf%E9.png")))),
              QByteArray("/tmp/caf\xe9.png"));
    // The display form loses the byte, so it cannot be turned back into the path.
    EXPECT_EQ(LocalPath::display(LocalPath::fromBytes("caf\xe9.png")), QStringLiteral("caf\uFFFD.png"));
    EXPECT_TRUE(LocalPath::ofUrl(QUrl(QStringLiteral("https://e.com/a.png"))).isEmpty());
}

TEST(LocalPath, FilesOpenByTheirOwnBytes)
{
    ostrel::test::TempDir dir;
    const QString path = LocalPath::fromBytes(QFile::encodeName(dir.path()) + "/caf\xe9.txt");
    QFile file;
    ASSERT_TRUE(LocalFiles::open(file, path, QIODevice::WriteOnly));
    file.write("abc");
    // QFile buffers what is written, so the size below is sure to be 3 only after the close.
    file.close();
    EXPECT_TRUE(LocalFiles::exists(path));
    EXPECT_EQ(LocalFiles::fileSize(path), 3);
    EXPECT_EQ(ostrel::test::readAll(QFile::decodeName(QFile::encodeName(dir.path()) + "/caf\xe9.txt")), QByteArray())
        << "Qt's own names miss it";
    // The copy's name holds the raw byte too, so both sides of the copy are tested.
    const QString copy = LocalPath::fromBytes(QFile::encodeName(dir.path()) + "/copie \xe9.txt");
    ASSERT_TRUE(LocalFiles::copy(path, copy));
    QFile read;
    ASSERT_TRUE(LocalFiles::open(read, copy, QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "abc");
    EXPECT_TRUE(LocalFiles::remove(path));
    EXPECT_FALSE(LocalFiles::exists(path));
}
