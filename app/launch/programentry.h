#pragma once

#include "actions/fileaction.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace ostrel::launch {

class AppDelegate;

// What a special build adds to the application: the test build's petal and
// its probe. The application itself adds nothing.
struct LaunchAdditions {
    // Registered with the built-in actions, before launching.
    QList<actions::ActionPtr> actions;
    // Called once the launch sequence has run.
    std::function<void(AppDelegate &)> launched;
};

// Starts the accessory application: no main window, an icon in the tray,
// one instance per user. A second start hands its links (or, without any,
// "opened again") to the running instance and ends. "--version" prints the
// name and version and ends.
class ProgramEntry final {
public:
    ProgramEntry() = delete;
    static int run(int argc, char **argv, const LaunchAdditions &additions = {});

    // The arguments that are links (a scheme and a valid URL), in order.
    static QList<QUrl> urlArguments(const QStringList &arguments);
};

} // namespace ostrel::launch
