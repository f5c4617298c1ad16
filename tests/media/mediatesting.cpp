/*
 * Runs a file action synchronously for the media tests and gathers its result, its exception and
 * its progress reports in one ActionRun, so that tests can check failures and cancellations as
 * plain values.
 */
#include "mediatesting.h"

#include <QDir>

namespace ostrel::test {

std::optional<actions::ActionError> ActionRun::actionError() const
{
    return actions::actionErrorOf(error);
}

ActionRun runAction(const actions::FileAction &action,
                    const QStringList &files,
                    const actions::ActionOptions &options,
                    foundation::CancellationSource *cancellation,
                    const std::function<void(double)> &onProgress)
{
    ActionRun run;
    QList<QUrl> urls;
    for (const QString &file : files) {
        urls.append(QUrl::fromLocalFile(file));
    }
    actions::ActionContext context;
    context.planner = actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(QDir::tempPath()));
    // Captures `run` and `onProgress` by reference, so the action must not report once run() has
    // returned.
    context.progress = [&run, &onProgress](double fraction) {
        run.progress.push_back(fraction);
        if (onProgress) {
            onProgress(fraction);
        }
    };
    if (cancellation) {
        context.cancellation = cancellation->token();
    }
    try {
        run.result = action.run(actions::ActionInput(urls), action.resolvedOptions(options), context);
    } catch (...) {
        // Cancellation lands here too; `result` then stays empty, as its assignment never
        // happened.
        run.error = std::current_exception();
    }
    return run;
}

bool isMonotone(const std::vector<double> &values)
{
    // Empty and single-value lists pass, and so do equal neighbours.
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i] < values[i - 1]) {
            return false;
        }
    }
    return true;
}

QStringList folderEntries(const QString &folder)
{
    // Lists files only: subfolders, hidden ones too, are left out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace ostrel::test
