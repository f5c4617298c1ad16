#include "wheelpanel.h"

#include "wheelmodel.h"
#include "wheelview.h"

#include "desktop/compositorwatch.h"
#include "ui/shapes.h"
#include "wheel/wheelgeometry.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <cmath>

namespace ostrel::wheelui {

namespace {

constexpr double screenMargin = 8;
constexpr std::size_t maxKeptCuts = 128;

} // namespace

bool WheelPanel::compositorRunning()
{
    return desktop::CompositorWatch::shared().running();
}

WheelPanel::WheelPanel(WheelModel &model,
                       WheelDropView::Handler handler,
                       std::function<bool()> translucent,
                       QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::NoDropShadowWindowHint)
    , m_model(model)
    , m_translucentNow(std::move(translucent))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Never the active window, yet a petal's tool tip shows in click mode.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Nothing of the panel's own is drawn behind the wheel (a light window
    // fill would shine through the edge of the opaque disc).
    setAttribute(Qt::WA_NoSystemBackground);
    m_translucent = translucentNow();
    matchWindowAlpha();
    setFocusPolicy(Qt::NoFocus);
    const int side = int(std::ceil(model.canvasSize()));
    setFixedSize(side, side);

    m_view = new WheelView(model, this);
    m_view->setGeometry(rect());
    m_dropView = new WheelDropView(model, std::move(handler), this);
    m_dropView->setGeometry(rect());
    m_dropView->raise();
    // Petals that arrive after the wheel opened change its reach: it is
    // placed again for its real size, from the point it was opened at.
    connect(&model, &WheelModel::petalsChanged, this, [this] {
        if (m_anchor) {
            moveInside(*m_anchor, m_model.geometry());
        }
        updateLook(m_model.geometry());
    });
    // The petal under the pointer grows: the cut follows it.
    connect(&model, &WheelModel::hoveredIDChanged, this, [this] {
        if (!m_translucent) {
            updateLook(m_model.geometry());
        }
    });
    // A compositor that starts or stops while the wheel is open changes its
    // look at once.
    connect(&desktop::CompositorWatch::shared(), &desktop::CompositorWatch::runningChanged, this, [this] {
        m_translucent = translucentNow();
        matchWindowAlpha();
        updateLook(m_model.geometry());
    });
}

void WheelPanel::matchWindowAlpha()
{
    // A window with alpha only for the translucent look. Without a
    // compositor the X server keeps an off-screen copy of such a window,
    // allocated and filled from the screen at every map (the first one takes
    // milliseconds), for an alpha nobody sees.
    if (testAttribute(Qt::WA_TranslucentBackground) == m_translucent) {
        return;
    }
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    if (!testAttribute(Qt::WA_WState_Created)) {
        return; // made with it
    }
    // The kind of window is chosen when it is made: a compositor that starts
    // or stops has it made again, shown again if it was.
    const bool shown = isVisible();
    if (shown) {
        hide();
    }
    destroy(true, true);
    create();
    if (shown) {
        show();
    }
}

void WheelPanel::updateLook(const wheel::WheelGeometry &geometry)
{
    m_view->setOpaqueBackdrop(!m_translucent);
    if (m_translucent) {
        clearMask();
        return;
    }
    // Without a compositor nothing shows through: the window, which has no
    // alpha then, is cut to the drawn wheel's outline, which the view fills
    // opaque.
    const QRegion &region = cut(geometry, WheelView::hoveredIndex(m_model)).region;
    if (mask() != region) {
        setMask(region);
    }
}

QRegion WheelPanel::cutFor(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted, int side)
{
    return ui::shapeRegion(WheelView::opaqueArea(geometry, lifted).translated(side / 2.0, side / 2.0));
}

const WheelPanel::Cut &WheelPanel::cut(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted)
{
    for (const Cut &cut : m_cuts) {
        if (cut.lifted == lifted && cut.geometry == geometry) {
            return cut;
        }
    }
    // A few layouts, each with its petals lifted one at a time: a handful of
    // kilobytes each. Started again should they ever pile up.
    if (m_cuts.size() >= maxKeptCuts) {
        m_cuts.clear();
    }
    m_cuts.push_back(Cut { geometry, lifted, cutFor(geometry, lifted, width()) });
    return m_cuts.back();
}

void WheelPanel::keepCut(const wheel::WheelGeometry &geometry, QRegion region)
{
    for (const Cut &cut : m_cuts) {
        if (!cut.lifted && cut.geometry == geometry) {
            return;
        }
    }
    if (m_cuts.size() >= maxKeptCuts) {
        m_cuts.clear();
    }
    m_cuts.push_back(Cut { geometry, std::nullopt, std::move(region) });
}

bool WheelPanel::translucentNow() const
{
    return m_translucentNow ? m_translucentNow() : compositorRunning();
}

void WheelPanel::place(QPoint screenPoint, const wheel::WheelGeometry &geometry)
{
    m_anchor = screenPoint;
    moveInside(screenPoint, geometry);
    m_translucent = translucentNow();
    matchWindowAlpha();
    updateLook(geometry);
}

void WheelPanel::moveInside(QPoint screenPoint, const wheel::WheelGeometry &geometry)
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
}

} // namespace ostrel::wheelui
