// Test helper: downloads one link with an engine whose store is the given
// path, and stops for good at a moment of the finished file's move to its
// final name ("recorded" or "moved"), after creating the given file to say
// it is there. The test kills it then.
//
//   ostrel-download-runner <store> <folder> <link> <recorded|moved> <signal file>

#include "downloads/downloadengine.h"

#include <QCoreApplication>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

using namespace ostrel::downloads;
using namespace std::chrono_literals;

namespace
{

[[noreturn]] void stopForGood()
{
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        return 2;
    }
    const QString step = QString::fromLocal8Bit(argv[4]);
    const QByteArray signalFile = argv[5];
    DownloadEngine::Timing timing;
    // Only the saves the engine makes at once reach the store before the kill.
    timing.saveDelay = 1h;
    DownloadEngine engine(QString::fromLocal8Bit(argv[1]), {}, timing);
    engine.setPublishWatch([&](DownloadEngine::PublishStep reached, const QString &) {
        const auto wanted
            = step == u"moved" ? DownloadEngine::PublishStep::moved : DownloadEngine::PublishStep::recorded;
        if (reached != wanted) {
            return;
        }
        const int fd = ::open(signalFile.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
        stopForGood();
    });
    engine.start();
    engine.add(DownloadSource::direct(QUrl(QString::fromLocal8Bit(argv[3]))),
        QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])),
        std::nullopt,
        QStringLiteral("main"),
        std::nullopt,
        true);
    stopForGood();
}
