/*
 * Turns one download item into the strings and bar rectangles drawn for it, keeping no state
 * between calls. The texts build on one another: a rate is a size with a suffix, a speed is a rate
 * behind range checks, and a time left is given only where a speed is. Speed and time left arrive
 * as floating point and are bounded before the cast to a 64-bit integer, since casting a value
 * that doesn't fit is undefined.
 */
#include "downloadtexts.h"

#include "foundation/outsidetext.h"
#include "localisation/l10n.h"
#include "ui/bytecount.h"
#include "ui/linedirection.h"
#include "ui/palette.h"

#include <QDir>

#include <cmath>

namespace ostrel::downloadsui {

using downloads::DownloadItem;
using downloads::DownloadState;
using localisation::L10n;

QString DownloadTexts::nameText(const DownloadItem &item)
{
    return foundation::withoutHiddenCharacters(item.fileName);
}

QString DownloadTexts::stateText(const DownloadItem &item)
{
    switch (item.state) {
    case DownloadState::queued:
        return L10n::text(u"dm.state.queued");
    case DownloadState::connecting:
        return L10n::text(u"dm.state.connecting");
    case DownloadState::running:
        // The cast drops the fraction, so a progress of 0.999 reads 99.
        return L10n::text(u"dm.state.running", QString::number(qint64(item.progress() * 100)));
    case DownloadState::paused:
        return L10n::text(u"dm.state.paused");
    case DownloadState::completed:
        return L10n::text(u"dm.state.completed");
    case DownloadState::failed:
        return item.errorMessage ? *item.errorMessage : L10n::text(u"dm.state.failed");
    }
    // Reached only by a value outside the listed states; without a default case, compilers can
    // warn when a new state is left out.
    return {};
}

QString DownloadTexts::sizeText(qint64 bytes)
{
    return ui::byteCountText(bytes, ui::ByteUnits::binary);
}

QString DownloadTexts::rateText(qint64 bytesPerSecond)
{
    return sizeText(bytesPerSecond) + u"/s";
}

std::optional<QString> DownloadTexts::speedText(const DownloadItem &item)
{
    const double speed = item.bytesPerSecond;
    // A value past a 64-bit count is no speed worth converting.
    if (!downloads::DownloadStates::isActive(item.state) || !std::isfinite(speed) || speed <= 0 || speed >= 9.2e18) {
        return std::nullopt;
    }
    return rateText(qint64(speed));
}

std::optional<QString> DownloadTexts::timeLeftText(const DownloadItem &item)
{
    // speedText() serves as the check on state and range. A speed of exactly 1 still has a speed
    // text but no time left.
    if (!speedText(item) || item.bytesPerSecond <= 1 || item.totalBytes <= 0) {
        return std::nullopt;
    }
    const std::optional<double> eta = item.eta();
    if (!eta || !std::isfinite(*eta) || *eta < 0 || *eta > 9.2e18) {
        return std::nullopt;
    }
    return remainingTimeText(*eta);
}

QString DownloadTexts::remainingTimeText(double seconds)
{
    // Fractions of a second are dropped: 75.9 gives 1:15, 3599 gives 59:59 and 3600 gives 1:00:00.
    const qint64 s = qint64(seconds);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (s < 3600) {
        return QString::number(s / 60) + u':' + two(s % 60);
    }
    return QString::number(s / 3600) + u':' + two((s / 60) % 60) + u':' + two(s % 60);
}

QString DownloadTexts::sizesText(const DownloadItem &item)
{
    if (item.totalBytes <= 0) {
        return sizeText(item.receivedBytes);
    }
    return sizeText(item.receivedBytes) + u" / " + sizeText(item.totalBytes);
}

QString DownloadTexts::folderText(const QString &folder)
{
    const QString home = QDir::homePath();
    if (folder == home) {
        return QStringLiteral("~");
    }
    // The slash keeps a sibling out: with home /home/me, /home/media stays whole while
    // /home/me/Videos becomes ~/Videos.
    if (folder.startsWith(home + u'/')) {
        return u'~' + folder.mid(home.size());
    }
    return folder;
}

DownloadTexts::BarFill DownloadTexts::barFill(
    const DownloadItem &item, const QRectF &bar, Qt::LayoutDirection direction)
{
    BarFill fill;
    if (item.totalBytes > 0 && item.segments.size() >= 2) {
        const double total = double(item.totalBytes);
        fill.segmented = true;
        fill.color = ui::Palette::green();
        for (const downloads::DownloadSegment &segment : item.segments) {
            // With a total of 1000, a segment starting at 500 with 250 received passes 0.5 and
            // 0.25.
            fill.rects.append(
                ui::leadingSpan(bar, double(segment.start) / total, double(segment.received) / total, direction));
        }
        return fill;
    }
    fill.color = item.state == DownloadState::failed ? ui::Palette::gold() : ui::Palette::green();
    fill.rects.append(ui::leadingSpan(bar, 0, item.progress(), direction));
    return fill;
}

} // namespace ostrel::downloadsui
