// ostrel-icons SVG FOLDER NAME SIZE...
//
// Draws the SVG as square PNG pictures of the given sizes, each into
// FOLDER/<size>x<size>/apps/NAME.png (an icon theme's layout), with the same
// renderer the application draws its brand mark with. Exits 1 when the SVG
// cannot be read or a picture cannot be written.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 5) {
        err << "usage: ostrel-icons SVG FOLDER NAME SIZE...\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "ostrel-icons: cannot read " << args.at(1) << '\n';
        return 1;
    }
    for (const QString &sizeText : args.mid(4)) {
        bool ok = false;
        const int side = sizeText.toInt(&ok);
        if (!ok || side <= 0) {
            err << "ostrel-icons: not a size: " << sizeText << '\n';
            return 2;
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(side);
        const QString path = folder + u'/' + args.at(3) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            err << "ostrel-icons: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
