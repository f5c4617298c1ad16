#pragma once

// The downloads window over the downloads centre and fakes: the clipboard,
// the file manager, the opener and the clipboard writer are recorded; the
// queue "main" is held so that nothing starts unless a test lets it; items
// in any state come in as previews.

#include "centre/centreworld.h"

#include "desktop/fakeclipboardwriter.h"
#include "desktop/fakefilemanager.h"
#include "desktop/fakeurlopener.h"
#include "downloads/downloadswindow.h"
#include "downloads/downloadswindowcontroller.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace ostrel::test {

struct DownloadsWindowWorld {
    DownloadsWindowWorld()
    {
        world.holdMainQueue();
        settle();
    }

    downloadsui::DownloadsWindowServices services(downloadsui::SheetServices::Lister lister = {})
    {
        return {
            .settings = &world.app.settings,
            .clipboard = &world.clipboard,
            .commands = { .engine = &world.engine(), .opener = &opener, .fileManager = &fileManager, .clipboard = &writer },
            .sheets = { .center = world.centre.get(),
                        .toast = &world.app.toast,
                        .telemetry = &world.app.telemetry,
                        .listPlaylist = std::move(lister) },
        };
    }

    // An item in `state` of `category`, added as the engine's own.
    downloads::DownloadItem preview(const QString &name,
                                    downloads::DownloadState state,
                                    const QString &queueID = QStringLiteral("main"))
    {
        downloads::DownloadItem item = downloads::DownloadItem::make(
            downloads::DownloadSource::direct(QUrl(QStringLiteral("https://example.com/") + name)), name, world.folder());
        item.state = state;
        item.queueID = queueID;
        world.engine().addPreview(item);
        settle();
        return item;
    }

    // Lets the engine's reports reach the mirror.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    downloadsui::DownloadsMirror &mirror() const { return world.centre->mirror(); }

    CentreWorld world;
    desktop::FakeUrlOpener opener;
    desktop::FakeFileManager fileManager;
    desktop::FakeClipboardWriter writer;
};

} // namespace ostrel::test
