#pragma once

#include <QString>
#include <QStringList>

namespace ostrel::desktop {

// Starts programs that outlive the request (a mail composer, an application
// opening files): always a program and its argument list, never a shell line.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // The program's full path found on PATH, or empty.
    virtual QString findProgram(const QString &name) const = 0;
    // Starts the program detached; true when it started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;

protected:
    ProcessLauncher() = default;
    ProcessLauncher(const ProcessLauncher &) = default;
    ProcessLauncher &operator=(const ProcessLauncher &) = default;
};

} // namespace ostrel::desktop
