#pragma once

#include "actions/fileaction.h"

#include <optional>

namespace ostrel::run {

// What the done card says about a successful run.
struct DoneSummary {
    QString title;
    std::optional<QString> detail;

    // The title: "Saved “name”" for one output, "Saved N files" for several;
    // a run that saved nothing (it copied text, say) is titled by the action
    // instead, never "Saved 0 files". The detail: the result's note when it
    // has one, else the folder of the first output with the home folder
    // written "~", else none.
    static DoneSummary of(const actions::FileAction &action, const actions::ActionResult &result);
};

// `path` with the home folder at its start written "~".
QString abbreviatedHomePath(const QString &path);

} // namespace ostrel::run
