/*
 * Formats byte counts as short text and adds up sizes on disk. totalByteSize handles the dropped
 * items and hands folders to folderByteSize, which walks the tree up to a limit.
 */
#include "bytecount.h"

#include "foundation/posixformat.h"

#include <QDirIterator>
#include <QFileInfo>

#include <array>

namespace ostrel::ui {

QString byteCountText(qint64 bytes, ByteUnits units)
{
    const bool binary = units == ByteUnits::binary;
    const double step = binary ? 1024 : 1000;
    double x = bytes < 1 ? 0.0 : static_cast<double>(bytes);
    if (x < step) {
        return foundation::formatFixed(x, 0) + QStringLiteral(" B");
    }
    static constexpr std::array<const char16_t *, 4> decimalNames { u"KB", u"MB", u"GB", u"TB" };
    static constexpr std::array<const char16_t *, 4> binaryNames { u"KiB", u"MiB", u"GiB", u"TiB" };
    const auto &names = binary ? binaryNames : decimalNames;
    std::size_t unit = 0;
    x /= step;
    // 1,500,000 decimal bytes enter as 1500 and leave as 1.5 with unit 1, "1.5 MB". The index
    // bound stops at the fourth name, so larger counts just grow: "5000 TB".
    while (x >= step && unit + 1 < names.size()) {
        x /= step;
        ++unit;
    }
    return foundation::formatFixed(x, x < 100 ? 1 : 0) + u' ' + QString::fromUtf16(names[unit]);
}

qint64 folderByteSize(const QUrl &folder, int maxEntries)
{
    if (!folder.isLocalFile()) {
        return 0;
    }
    // Without QDir::Hidden hidden entries are skipped and hidden folders not
    // entered; without FollowSymlinks linked folders are not entered.
    QDirIterator it(folder.toLocalFile(),
                    QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    qint64 total = 0;
    for (int seen = 0; seen < maxEntries && it.hasNext(); ++seen) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isFile follows links, so the link test is needed to leave linked files out.
        if (info.isFile() && !info.isSymLink()) {
            total += info.size();
        }
    }
    return total;
}

qint64 totalByteSize(const QList<QUrl> &urls)
{
    qint64 total = 0;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) {
            continue;
        }
        // isDir follows links too, so a dropped link to a folder is walked, unlike one met inside
        // a folder. The entry limit applies to each dropped folder separately.
        total += info.isDir() ? folderByteSize(url) : info.size();
    }
    return total;
}

} // namespace ostrel::ui
