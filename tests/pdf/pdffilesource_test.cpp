#include "pdf/pdffilesource.h"

#include "support/testsupport.h"

#include <QFile>

#include <qpdf/FileInputSource.hh>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using ostrel::pdf::PdfFileSource;
using ostrel::test::TempDir;

namespace {

// Bytes with end-of-line runs of every kind, some long, spread over several
// of the source's windows.
QByteArray linesOfEveryKind(std::mt19937 &random)
{
    static const char *const breaks[] = { "\n", "\r", "\r\n", "\n\r\r\n", "\r\r\r\r" };
    QByteArray data;
    while (data.size() < 300 * 1024) {
        const int length = std::uniform_int_distribution<int>(0, 3000)(random);
        data.append(QByteArray(length, static_cast<char>('a' + length % 26)));
        data.append(breaks[std::uniform_int_distribution<int>(0, 4)(random)]);
    }
    // One line much longer than a window, and a file that ends in the middle
    // of a line.
    data.append(QByteArray(200 * 1024, 'z'));
    data.append("\r\n\n");
    data.append("tail without end");
    return data;
}

} // namespace

// The tokenizer and the cross-reference repair rely on every detail of how a
// source reads, seeks, unreads and skips line ends: the buffered source must
// answer exactly as qpdf's own file source does.
TEST(PdfFileSource, ReadsLikeQpdfsOwnFileSource)
{
    std::mt19937 random(20240611);
    TempDir dir;
    const QByteArray data = linesOfEveryKind(random);
    const QString path = dir.write(QStringLiteral("lines.pdf"), data);
    const std::string name = QFile::encodeName(path).toStdString();

    PdfFileSource ours(name);
    FileInputSource theirs(name.c_str());
    std::vector<char> a(256 * 1024);
    std::vector<char> b(256 * 1024);
    for (int step = 0; step < 5000; ++step) {
        SCOPED_TRACE(step);
        switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0: {
            const qpdf_offset_t to = std::uniform_int_distribution<qpdf_offset_t>(0, data.size() + 10)(random);
            ours.seek(to, SEEK_SET);
            theirs.seek(to, SEEK_SET);
            break;
        }
        case 1: {
            const qpdf_offset_t by = std::uniform_int_distribution<qpdf_offset_t>(-5000, 5000)(random);
            if (ours.tell() + by >= 0) {
                ours.seek(by, SEEK_CUR);
                theirs.seek(by, SEEK_CUR);
            }
            break;
        }
        case 2: {
            const qpdf_offset_t back = std::uniform_int_distribution<qpdf_offset_t>(0, 3000)(random);
            ours.seek(-back, SEEK_END);
            theirs.seek(-back, SEEK_END);
            break;
        }
        case 3: {
            // Mostly short reads, as the tokenizer makes; now and then one
            // longer than a window, as stream data is read.
            const size_t length = std::uniform_int_distribution<int>(0, 9)(random) == 0
                ? std::uniform_int_distribution<size_t>(0, a.size())(random)
                : std::uniform_int_distribution<size_t>(0, 300)(random);
            const size_t got = ours.read(a.data(), length);
            ASSERT_EQ(got, theirs.read(b.data(), length));
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), got));
            ASSERT_EQ(ours.getLastOffset(), theirs.getLastOffset());
            if (got > 0 && std::uniform_int_distribution<int>(0, 1)(random) == 0) {
                ours.unreadCh(a[got - 1]);
                theirs.unreadCh(b[got - 1]);
            }
            break;
        }
        case 4:
            ASSERT_EQ(ours.findAndSkipNextEOL(), theirs.findAndSkipNextEOL());
            break;
        case 5:
            // (qpdf's line reader itself refuses a position past the end.)
            if (ours.tell() <= data.size()) {
                ASSERT_EQ(ours.readLine(100), theirs.readLine(100));
            }
            break;
        }
        ASSERT_EQ(ours.tell(), theirs.tell());
    }
    EXPECT_EQ(ours.getName(), theirs.getName());
}

TEST(PdfFileSource, AMissingFileIsAnError)
{
    TempDir dir;
    EXPECT_THROW(PdfFileSource(QFile::encodeName(dir.filePath(QStringLiteral("none.pdf"))).toStdString()),
                 std::runtime_error);
}
