// Test helper: adds items to an engine whose store is the given path and
// saves after each, for ever, until it is killed.

#include "downloads/downloadengine.h"

#include <QCoreApplication>
#include <QUrl>

using namespace ostrel::downloads;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    DownloadEngine engine(QString::fromLocal8Bit(argv[1]), {});
    for (int i = 0;; ++i) {
        engine.add(DownloadSource::direct(QUrl(QStringLiteral("https://h.invalid/f%1.bin").arg(i))),
            QUrl::fromLocalFile(QStringLiteral("/tmp/nowhere")),
            std::nullopt,
            QStringLiteral("main"),
            std::nullopt,
            false);
        engine.save();
    }
}
