#pragma once

#include "desktop/dbusfilemanager.h"
#include "desktop/gnomepreviewer.h"
#include "desktop/kdeconnectservice.h"
#include "desktop/portalopenwith.h"
#include "desktop/qprocesslauncher.h"
#include "desktop/qtclipboardwriter.h"
#include "desktop/qturlopener.h"
#include "desktop/xdgemailservice.h"

namespace ostrel::runner {

// The desktop services the runner's windows and the share petals use, over
// this Linux desktop: made once, on first use, on the main thread.
struct DesktopServices {
    desktop::QtClipboardWriter clipboard;
    desktop::QtUrlOpener opener;
    desktop::QProcessLauncher launcher;
    desktop::DBusFileManager fileManager { opener };
    desktop::GnomePreviewer previewer;
    desktop::XdgEmailService mail { launcher };
    desktop::KdeConnectService phone;
    desktop::PortalOpenWith chooser;

    static DesktopServices &shared();
};

} // namespace ostrel::runner
