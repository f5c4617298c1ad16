#include "orbexpandedpanel.h"

#include "desktop/x11windows.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QKeyEvent>
#include <QRegion>

namespace ostrel::orb {

OrbExpandedPanel::OrbExpandedPanel(OrbModel &model,
                                   MotionLevel motion,
                                   OrbPanelActions actions,
                                   OrbPanelServices services,
                                   bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_view(new OrbPanelView(model, std::move(motion), std::move(actions), std::move(services), this))
{
    setObjectName(QStringLiteral("orbExpandedPanel"));
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // Behind the entrance's frames where the window cannot be translucent.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, ui::Palette::navyDeep());
    setPalette(dark);
    if (translucent && desktop::blurBehindOffered()) {
        desktop::requestBlurBehind(winId());
    }
    fitView();
    connect(m_view, &OrbPanelView::heightChanged, this, &OrbExpandedPanel::fitView);
}

void OrbExpandedPanel::fitView()
{
    setFixedSize(m_view->size());
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // No compositor: the corners would show; the window is cut to its
        // rounded shape (the frames of the entrance sit on the window's own
        // dark fill).
        setMask(QRegion(ui::roundedShape(QRectF(rect()), 26).toFillPolygon().toPolygon()));
    }
}

OrbExpandedPanel::~OrbExpandedPanel() = default;

void OrbExpandedPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrbExpandedPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        Q_EMIT hidden();
    }
}

} // namespace ostrel::orb
