/*
 * Runs a picture action for a test and keeps the outcome for its checks. runAction takes the URLs
 * that urlsOf makes from paths and fills a RunRecord, which holds either the result or the
 * exception, next to the progress reported. catchActionError serves plain calls that should throw.
 */
#pragma once

// Helpers shared by the picture tests.

#include "actions/actionerror.h"
#include "actions/fileaction.h"
#include "foundation/cancellation.h"

#include <QFileInfo>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace ostrel::test {

inline QString nameOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

inline QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// ADD_FAILURE does not stop the test, so the placeholder errors below only give the caller's
// comparison something to work on. An exception not derived from std::exception passes through.
template <typename F>
actions::ActionError catchActionError(F f)
{
    try {
        f();
    } catch (const actions::ActionError &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "other exception: " << e.what();
        return actions::ActionError::failed(QStringLiteral("?"));
    }
    ADD_FAILURE() << "no ActionError thrown";
    return actions::ActionError::failed(QStringLiteral("none"));
}

// One run of an action, as the runner makes it, with what it reported.
struct RunRecord {
    std::optional<actions::ActionResult> result;
    std::exception_ptr error;
    QList<double> progress;

    // Empty when the run threw, so a comparison with the expected names fails instead of reading a
    // missing result.
    QStringList outputNames() const
    {
        QStringList names;
        if (result) {
            for (const QUrl &url : result->outputs) {
                names.append(nameOf(url));
            }
        }
        return names;
    }
    std::optional<actions::ActionError> actionError() const { return actions::actionErrorOf(error); }
};

// Runs `action` on `urls`; outputs go beside the sources unless `folder` is
// given.
inline RunRecord runAction(const actions::FileAction &action,
                           const QList<QUrl> &urls,
                           std::optional<QString> folder = std::nullopt,
                           foundation::CancellationToken cancellation = {})
{
    RunRecord record;
    std::optional<QUrl> custom;
    if (folder) {
        custom = QUrl::fromLocalFile(*folder);
    }
    // The callback holds a reference to the local record, so it must not be called after runAction
    // returns.
    actions::ActionContext context { actions::OutputPlanner(custom, actions::OutputPlanner::standardFallbackFolder()),
                                     [&record](double fraction) { record.progress.append(fraction); },
                                     cancellation };
    try {
        record.result = action.run(actions::ActionInput(urls), action.resolvedOptions({}), context);
    } catch (...) {
        // Kept as a pointer, so the exception's type survives for actionErrorOf.
        record.error = std::current_exception();
    }
    return record;
}

} // namespace ostrel::test
