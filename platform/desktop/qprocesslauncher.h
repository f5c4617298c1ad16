/*
 * Binds the launcher interface to Qt's own functions; the class holds no state, so instances are
 * interchangeable.
 */
#pragma once

#include "processlauncher.h"

namespace ostrel::desktop {

// QProcess::startDetached and QStandardPaths::findExecutable.
class QProcessLauncher final : public ProcessLauncher {
public:
    QString findProgram(const QString &name) const override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

} // namespace ostrel::desktop
