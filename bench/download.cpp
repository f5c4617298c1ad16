// The download engine against the standard tools, on loopback.
//
//   ostrel-bench-download serve FILE
//       serves FILE (ranges honoured) at http://127.0.0.1:PORT/file, prints
//       the URL on one line and runs until its standard input closes;
//   ostrel-bench-download get URL FOLDER CONNECTIONS
//       downloads URL into FOLDER with the engine and that many
//       connections; exits 0 when the file is complete.

#include "downloads/downloadengine.h"
#include "support/loopbackserver.h"

#include <QCoreApplication>
#include <QFile>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>

using namespace ostrel::downloads;

namespace
{

int serve(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << path.toStdString() << '\n';
        return 1;
    }
    ostrel::test::LoopbackServer server;
    ostrel::test::LoopbackServer::Reply reply(file.readAll());
    reply.chunkSize = 256 * 1024;
    server.serve("/file", reply);
    std::cout << server.url(QStringLiteral("/file")).toString().toStdString() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}

int get(const QUrl &url, const QString &folder, int connections)
{
    std::mutex mutex;
    std::condition_variable settled;
    std::optional<DownloadState> end;
    DownloadEngine engine(std::nullopt, {});
    DownloadSettings settings = engine.settings();
    settings.connections = connections;
    engine.setSettings(settings);
    engine.setHandlers({ [&](const DownloadItem &item) {
                            if (item.state == DownloadState::completed || item.state == DownloadState::failed) {
                                const std::lock_guard lock(mutex);
                                end = item.state;
                                if (item.errorMessage) {
                                    std::cerr << item.errorMessage->toStdString() << '\n';
                                }
                                settled.notify_all();
                            }
                        },
        {},
        {} });
    engine.start();
    engine.add(DownloadSource::direct(url),
        QUrl::fromLocalFile(folder),
        QStringLiteral("out.bin"),
        QStringLiteral("main"),
        std::nullopt,
        true);
    std::unique_lock lock(mutex);
    settled.wait(lock, [&] { return end.has_value(); });
    return *end == DownloadState::completed ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"serve") {
        return serve(args[2]);
    }
    if (args.size() == 5 && args[1] == u"get") {
        return get(QUrl(args[2]), args[3], args[4].toInt());
    }
    std::cerr << "usage: ostrel-bench-download serve FILE | get URL FOLDER CONNECTIONS\n";
    return 2;
}
