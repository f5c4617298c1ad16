#pragma once

// The downloads centre over fakes: the application's settings, toast,
// telemetry and clock from AppWorld, a fake clipboard, a store in a
// temporary folder, transfers that only ever reach the loopback server, and
// (for the sleep and power tests) logind on a bus of its own.

#include "support/appworld.h"
#include "support/loopbackserver.h"

#include "desktop/fakeclipboard.h"
#include "desktop/logindpower.h"
#include "downloads/downloadscenter.h"
#include "downloads/downloaderror.h"

#include <QDir>

#include <memory>

namespace ostrel::test {

struct CentreWorld {
    using Resolver = downloads::DownloadEngine::Resolver;

    // Media links resolve to nothing unless a test says otherwise: no test
    // leaves the machine.
    static Resolver unreachable()
    {
        return [](const QUrl &, const QString &, const foundation::CancellationToken &) -> downloads::DownloadEngine::ResolvedFile {
            throw downloads::DownloadError(QStringLiteral("dl.unreachable"));
        };
    }

    // `saveDelay`: the store's delayed save after a change.
    explicit CentreWorld(desktop::LogindPower *power = nullptr,
                         Resolver resolver = unreachable(),
                         std::chrono::milliseconds saveDelay = std::chrono::milliseconds(20))
    {
        app.settings.setOutputLocation(shell::OutputLocation::folder);
        app.settings.setOutputFolderPath(folder());
        downloads::DownloadEngine::Timing timing;
        timing.saveDelay = saveDelay;
        timing.requestTimeout = std::chrono::seconds(5);
        timing.retryUnit = std::chrono::milliseconds(1);
        centre = std::make_unique<downloadsui::DownloadsCenter>(downloadsui::DownloadsCenter::Services {
            .storePath = storePath(),
            .resolver = std::move(resolver),
            .engineTiming = timing,
            .settings = &app.settings,
            .clipboard = &clipboard,
            .toast = &app.toast,
            .telemetry = &app.telemetry,
            .scheduler = &app.clock,
            .power = power,
        });
    }
    ~CentreWorld() { centre.reset(); }
    Q_DISABLE_COPY_MOVE(CentreWorld)

    QString folder() const { return app.dir.filePath(QStringLiteral("Downloads")); }
    QString storePath() const { return app.dir.filePath(QStringLiteral("support/downloads.json")); }
    downloads::DownloadEngine &engine() const { return centre->engine(); }

    // Keeps the queue "main" from starting anything: the items stay queued
    // and no address is ever asked.
    void holdMainQueue() const { engine().stopQueue(downloads::DownloadQueue::mainID.toString()); }

    const run::ToastModel::Offer *offer() const { return std::get_if<run::ToastModel::Offer>(&app.toast.model().state()); }
    const run::ToastModel::Done *done() const { return std::get_if<run::ToastModel::Done>(&app.toast.model().state()); }

    AppWorld app;
    desktop::FakeClipboard clipboard;
    LoopbackServer server;
    std::unique_ptr<downloadsui::DownloadsCenter> centre;
};

} // namespace ostrel::test
