#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QDrag;

namespace ostrel::settings {

// The sample picture as a 96-px file icon that can be dragged anywhere that
// takes files, the wheel included. The file is found (or painted and written)
// the first time the view draws or starts a drag, and kept for the view's
// life: a view that knows its path keeps offering it even if the file goes.
// A drag starts with the first move of the pressed left button and offers a
// copy only. Main thread only.
class SampleDragView final : public QWidget {
    Q_OBJECT
public:
    // `dataFolder` holds the "Try" folder of the sample.
    explicit SampleDragView(const QString &dataFolder, QWidget *parent = nullptr);

    QSize sizeHint() const override { return { 96, 96 }; }

    // The sample file's URL, made on first use.
    QUrl fileURL();
    // The drag a mouse move starts, not yet executed: one file URL, and the
    // icon as its picture.
    QDrag *makeDrag();
    static constexpr Qt::DropActions dropActions = Qt::CopyAction;

    // The area the icon is drawn into.
    QRect iconRect() const { return rect().adjusted(8, 8, -8, -8); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage icon();

    QString m_dataFolder;
    std::optional<QUrl> m_url;
    QImage m_icon;
    bool m_pressed = false;
};

} // namespace ostrel::settings
