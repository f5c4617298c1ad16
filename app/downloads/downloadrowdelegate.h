#pragma once

#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>

class QPainter;

namespace ostrel::downloads {
struct DownloadItem;
}

namespace ostrel::downloadsui {

class DownloadFilterModel;

// Paints the rows of the download list (only the rows in sight are asked
// for): the category symbol, the file name, the segment bar and the status
// line with the state, speed, time left and sizes. The name runs left to
// right in either layout direction; the bar, as every bar, fills from the
// leading edge (the file's start at the right in Arabic); the rest follows
// the view's.
// Main thread only.
class DownloadRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `selection` answers the id of the selected download.
    DownloadRowDelegate(const DownloadFilterModel &model, std::function<QUuid()> selection, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // One row inside `rect` (the row's own rectangle, spacing excluded).
    static void paintRow(QPainter &painter,
                         const QRectF &rect,
                         const downloads::DownloadItem &item,
                         bool selected,
                         Qt::LayoutDirection direction);
    // The bar inside `bar`, filled from its leading edge in `direction`.
    static void paintSegmentBar(
        QPainter &painter, const QRectF &bar, const downloads::DownloadItem &item, Qt::LayoutDirection direction);
    // Where the bar of a row in `rect` lies.
    static QRectF barRect(const QRectF &rect);

    static constexpr int rowHeight = 66;
    static constexpr int rowSpacing = 6;
    static constexpr int padding = 10;
    static constexpr int iconWidth = 26;

private:
    const DownloadFilterModel &m_model;
    std::function<QUuid()> m_selection;
};

} // namespace ostrel::downloadsui
