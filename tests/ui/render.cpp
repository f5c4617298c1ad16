/*
 * Puts one control in a window of known colours and turns it into an image that tests can measure.
 * A test builds the host, places the control, shows it if animations matter, then grabs; the free
 * helpers work on the resulting image and colours alone. The host sets the interface language
 * through a static call that outlives it, and the fixture's teardown sets it back.
 */
#include "render.h"

#include "localisation/l10n.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <cstdlib>

namespace ostrel::test {

RenderHost::RenderHost(Qt::LayoutDirection direction, QSize size, QMargins margins)
{
    // Build the host before the control, so that texts looked up for the control are in this
    // language.
    localisation::L10n::setLanguage(direction == Qt::RightToLeft ? localisation::L10n::Language::ar
                                                                  : localisation::L10n::Language::en);
    setLayoutDirection(direction);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background());
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    resize(size);
}

RenderHost::~RenderHost() = default;

QColor RenderHost::background()
{
    return QColor(11, 18, 32);
}

void RenderHost::addControl(QWidget *control)
{
    // The layout makes the control a child of the host, which then deletes it; a control owned
    // elsewhere must be detached or destroyed first.
    layout()->addWidget(control);
}

void RenderHost::showAndSettle()
{
    show();
    layout()->activate();
    QApplication::processEvents();
}

QImage RenderHost::grabImage()
{
    // Applies a pending layout now, so a host that was never shown can be grabbed too.
    layout()->activate();
    return grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void saveRender(const QImage &image, const QString &name, Qt::LayoutDirection direction)
{
    const QString folder = QStringLiteral(OSTREL_RENDER_DIR);
    QDir().mkpath(folder);
    image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, QLatin1StringView(directionName(direction))));
}

QColor over(const QColor &bottom, const QColor &top)
{
    // White at 0.1 over a channel of 20 gives 25.5 + 18 = 43.5. The result is opaque, so it can be
    // the bottom of the next call.
    const double a = top.alphaF();
    QColor result;
    result.setRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                   static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                   static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
    return result;
}

::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance)
{
    // Each channel has its own limit, inclusive; alpha is not compared.
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << " expected "
                                         << expected.name().toStdString();
}

bool hasInk(const QImage &image, const QRect &area, const QColor &color, int threshold)
{
    // An area wholly outside the image becomes empty, and the answer is then false.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                + std::abs(c.blue() - color.blue());
            // The three differences are summed: 20 in each channel makes 60, which does not pass a
            // threshold of 60.
            if (distance > threshold) {
                return true;
            }
        }
    }
    return false;
}

void BothDirections::TearDown()
{
    localisation::L10n::setLanguage(localisation::L10n::Language::system);
}

} // namespace ostrel::test
