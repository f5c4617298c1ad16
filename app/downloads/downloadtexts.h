#pragma once

#include "downloads/downloadmodel.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace ostrel::downloadsui {

// The texts and the bar geometry of one download as the list row and the
// details show them. Pure functions of the item (and of the interface
// language for the localised texts); main thread for those.
class DownloadTexts final {
public:
    DownloadTexts() = delete;

    // The file name as shown: without the hidden characters a server's name
    // may carry (foundation::withoutHiddenCharacters), also in items stored
    // before names were cleaned of them. The row sets it as a left-to-right
    // island itself.
    static QString nameText(const downloads::DownloadItem &item);
    // "Waiting", "Connecting…", "42%", "Paused", "Done", or a failure's own
    // message ("Failed" without one).
    static QString stateText(const downloads::DownloadItem &item);
    // A size as every size of the downloads window reads: in the units the
    // speed limit is set in, powers of 1024 ("12.5 MiB").
    static QString sizeText(qint64 bytes);
    // A speed as every speed of the downloads window reads, the limit's
    // included: sizeText() and "/s" ("128 KiB/s").
    static QString rateText(qint64 bytesPerSecond);
    // "2.4 MiB/s" while connecting or running above 0 bytes per second; none
    // otherwise, or when the speed is no finite whole number of bytes.
    static std::optional<QString> speedText(const downloads::DownloadItem &item);
    // The time left, shown beside the speed when the size is known and the
    // speed is above 1 byte per second.
    static std::optional<QString> timeLeftText(const downloads::DownloadItem &item);
    // "m:ss" below an hour, else "h:mm:ss" (hours are not wrapped into days).
    static QString remainingTimeText(double seconds);
    // "11.9 MiB / 38.3 MiB", or the received bytes alone without a size.
    static QString sizesText(const downloads::DownloadItem &item);
    // The destination folder with the home folder as "~".
    static QString folderText(const QString &folder);

    // The bar's fills inside `bar`, from its leading edge in `direction`
    // (the right in Arabic): one rectangle per segment at its place in the
    // file when the size is known and there are two segments or more, else
    // one fill of the progress.
    struct BarFill {
        QList<QRectF> rects;
        // A single fill is drawn as a capsule; segments as plain rectangles.
        bool segmented = false;
        QColor color;
    };
    static BarFill barFill(const downloads::DownloadItem &item, const QRectF &bar, Qt::LayoutDirection direction);
};

} // namespace ostrel::downloadsui
