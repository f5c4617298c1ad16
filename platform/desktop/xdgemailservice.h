#pragma once

#include "sharingservice.h"

namespace ostrel::desktop {

class ProcessLauncher;

// A new message in the user's mail application with the files attached,
// through xdg-email ("--attach FILE" for each file). There only while
// xdg-email is installed.
class XdgEmailService final : public SharingService {
public:
    // `launcher` must outlive this object.
    explicit XdgEmailService(ProcessLauncher &launcher);

    bool isAvailable() const override;
    // Existing local files only: a folder cannot be attached. Answers once
    // xdg-email has started (or could not), without waiting for the message.
    void perform(const QList<QUrl> &items, Done done) override;

    // xdg-email's arguments for `items`.
    static QStringList arguments(const QList<QUrl> &items);

private:
    ProcessLauncher &m_launcher;
};

} // namespace ostrel::desktop
