/*
 * Passes both jobs straight to Qt; arguments travel as a list, so spaces in them need no quoting.
 */
#include "qprocesslauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace ostrel::desktop {

QString QProcessLauncher::findProgram(const QString &name) const
{
    return QStandardPaths::findExecutable(name);
}

bool QProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace ostrel::desktop
