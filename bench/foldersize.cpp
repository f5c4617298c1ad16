// Sizes a dropped folder the way the wheel does (ostrel::ui::totalByteSize)
// and with `du --apparent-size` on the same tree, and prints the ratio.
// Usage: ostrel-bench-foldersize [FOLDER]   (without FOLDER a 20,000-entry
// tree of small files is made in the temporary folder and removed after).

#include "ui/bytecount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void makeTree(const QString &root)
{
    // 100 folders of 199 files: 20,000 entries, the most the wheel looks at.
    for (int d = 0; d < 100; ++d) {
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < 199; ++f) {
            QFile file(QStringLiteral("%1/f%2.bin").arg(folder).arg(f));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(100 + f, 'x'));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty()) {
        root = temporary.path();
        makeTree(root);
    }
    const int rounds = 20;
    qint64 ours = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        ours = ostrel::ui::totalByteSize({ QUrl::fromLocalFile(root) });
    }
    const double oursMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / rounds;

    QByteArray duOut;
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        QProcess du;
        du.start(QStringLiteral("du"), { QStringLiteral("-s"), QStringLiteral("-B1"), QStringLiteral("--apparent-size"), root });
        du.waitForFinished(-1);
        duOut = du.readAllStandardOutput();
    }
    const double duMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / rounds;
    std::printf("folder size: ours %lld bytes in %.1f ms, du %s in %.1f ms, ratio ours/du %.2f\n",
                static_cast<long long>(ours),
                oursMs,
                duOut.split('\t').value(0).constData(),
                duMs,
                oursMs / duMs);
    return 0;
}
