#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace ostrel::orb {

// The panel's drop zone: a dashed, rounded area that takes files and web
// links together. It welcomes drags that carry URLs (and lights up green
// while one is over it); a drop is taken, as a copy, only when it holds at
// least one local file or http(s) link (one link file standing for its
// link), and those reach `dropped` on the next turn of the event loop, in
// the order offered. Anything else is refused and changes nothing. Main
// thread only.
class OrbDropZone final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 70;

    explicit OrbDropZone(std::function<void(const QList<QUrl> &)> dropped, QWidget *parent = nullptr);

    // A drag that the zone takes is over it.
    bool dropOn() const { return m_dropOn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropOn(bool on);

    std::function<void(const QList<QUrl> &)> m_dropped;
    bool m_dropOn = false;
};

} // namespace ostrel::orb
