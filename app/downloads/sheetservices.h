#pragma once

#include "downloads/downloadclient.h"
#include "foundation/cancellation.h"

#include <functional>

namespace ostrel::run {
class ToastController;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::downloadsui {

class DownloadsCenter;

// What the sheets of the downloads window work with. The centre, toast and
// telemetry outlive every sheet.
struct SheetServices {
    DownloadsCenter *center = nullptr;
    run::ToastController *toast = nullptr;
    telemetry::Telemetry *telemetry = nullptr;
    // Lists a playlist link; runs on a worker thread and may throw (the
    // media-link client's `list` in the application).
    using Lister = std::function<downloads::DownloadClient::Playlist(const QUrl &, const foundation::CancellationToken &)>;
    Lister listPlaylist;
};

} // namespace ostrel::downloadsui
