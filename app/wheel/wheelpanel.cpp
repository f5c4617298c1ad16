#include "wheelpanel.h"

#include "wheelmodel.h"
#include "wheelview.h"

#include "desktop/x11windows.h"
#include "wheel/wheelgeometry.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <cmath>

namespace ostrel::wheelui {

namespace {

constexpr double screenMargin = 8;

} // namespace

bool WheelPanel::compositorRunning()
{
    return desktop::compositorRunning();
}

WheelPanel::WheelPanel(WheelModel &model, WheelDropView::Handler handler, bool translucent, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::NoDropShadowWindowHint)
    , m_model(model)
    , m_translucent(translucent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
    const int side = int(std::ceil(model.canvasSize()));
    setFixedSize(side, side);

    m_view = new WheelView(model, this);
    m_view->setGeometry(rect());
    m_view->setOpaqueBackdrop(!translucent);
    m_dropView = new WheelDropView(model, std::move(handler), this);
    m_dropView->setGeometry(rect());
    m_dropView->raise();
    connect(&model, &WheelModel::petalsChanged, this, [this] { updateMask(m_model.geometry()); });
}

void WheelPanel::updateMask(const wheel::WheelGeometry &geometry)
{
    if (m_translucent) {
        return;
    }
    // Without a compositor the corners would show black: the window is cut
    // to the wheel's reach.
    const int r = int(std::ceil(geometry.reach())) + 1;
    const QPoint centre(width() / 2, height() / 2);
    setMask(QRegion(QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r)), QRegion::Ellipse));
}

void WheelPanel::place(QPoint screenPoint, const wheel::WheelGeometry &geometry)
{
    const double w = width();
    QScreen *screen = QGuiApplication::screenAt(screenPoint);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QPointF c = screenPoint;
    if (screen) {
        c = geometry.clampCenter(screenPoint, QRectF(screen->availableGeometry()), screenMargin);
    }
    move(QPoint(int(std::lround(c.x() - w / 2)), int(std::lround(c.y() - w / 2))));
    updateMask(geometry);
}

} // namespace ostrel::wheelui
