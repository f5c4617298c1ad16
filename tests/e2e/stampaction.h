#pragma once

#include "actions/actionerror.h"
#include "actions/actioncontext.h"
#include "actions/actioninput.h"
#include "actions/actionresult.h"
#include "actions/fileaction.h"

#include <QFile>
#include <QFileInfo>

namespace ostrel::test {

// A petal that only the test build offers: it copies each dropped file to
// "<name>-stamped.<ext>" beside it, through the same output rules as every
// action. It sorts before every built-in tool, so it is the first petal of
// the tools wheel.
class StampAction final : public actions::DeclaredAction {
public:
    static inline const QString actionId = QStringLiteral("tools.test.stamp");

    StampAction()
        : DeclaredAction({ actionId, actions::ActionMode::tools, QStringLiteral("mode.tools"), QStringLiteral("checkmark"), -1000 })
    {
    }

    std::optional<QString> titleOverride() const override { return QStringLiteral("Stamp"); }

    bool accepts(const actions::ActionInput &input) const override
    {
        for (const QUrl &url : input.urls()) {
            if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
                return false;
            }
        }
        return input.count() > 0;
    }

    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &,
                              const actions::ActionContext &context) const override
    {
        actions::ActionResult result;
        for (qsizetype i = 0; i < input.count(); ++i) {
            context.checkCancelled();
            const QUrl source = input.urls().at(i);
            const QFileInfo info(source.toLocalFile());
            const QUrl output = context.planner.outputURL(source, QStringLiteral("stamped"), info.suffix());
            const QUrl written = actions::writeOrRemoveOutput(output, [&](const QString &path) {
                QFile in(info.absoluteFilePath());
                QFile out(path);
                if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
                    || out.write(in.readAll()) != in.size()) {
                    throw actions::ActionError::cannotWrite(QFileInfo(output.toLocalFile()).fileName());
                }
            });
            result.outputs.append(written);
            context.reportProgress(double(i + 1) / double(input.count()));
        }
        return result;
    }
};

} // namespace ostrel::test
