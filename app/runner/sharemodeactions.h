#pragma once

#include "actions/fileaction.h"

namespace ostrel::desktop {
class ClipboardWriter;
class SharingService;
} // namespace ostrel::desktop
namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

class SharePickerHost;

// What the share petals hand things to. Every pointer must outlive the petals;
// a null service means the petal has nothing to hand to.
struct ShareServices {
    desktop::ClipboardWriter *clipboard = nullptr;
    run::ToastController *toast = nullptr;
    desktop::SharingService *phone = nullptr;
    desktop::SharingService *mail = nullptr;
    SharePickerHost *picker = nullptr;
};

// The share wheel's own petals, in their order: "share.airdrop" (a paired
// phone), "share.more" (the share picker), "share.mail", "share.copyFiles" and
// "share.copyPath". "share.messages" has no counterpart on this desktop and is
// left out. The application registers them at launch.
QList<actions::ActionPtr> shareModeActions(const ShareServices &services);
// Over the desktop's services and the shared toast.
QList<actions::ActionPtr> shareModeActions();

} // namespace ostrel::runner
