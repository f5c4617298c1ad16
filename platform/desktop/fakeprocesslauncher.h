#pragma once

#include "processlauncher.h"

#include <QList>
#include <QSet>

namespace ostrel::desktop {

// Records what would have been started; knows only the programs it is told of.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    QString findProgram(const QString &name) const override
    {
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append({ program, arguments });
        return answer;
    }

    QSet<QString> installed;
    QList<Start> started;
    bool answer = true;
};

} // namespace ostrel::desktop
