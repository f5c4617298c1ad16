#pragma once

#include "actions/fileaction.h"

#include <functional>
#include <optional>

namespace ostrel::run {

// Asks the user for an options-driven action's settings: the application's
// options window. At most one is open: opening another first ends the open one
// with nothing, so the run it was opened for never happens. Main thread only.
class OptionsPresenter {
public:
    // The confirmed values ("Apply"), or nothing (cancelled, closed or
    // replaced). Called at most once.
    using Completion = std::function<void(std::optional<actions::ActionOptions>)>;

    virtual ~OptionsPresenter() = default;

    // `remembered` holds the choices last confirmed for the action (empty when
    // none); `input` is the drop the window is asked for.
    virtual void open(const actions::ActionPtr &action,
                      const QList<actions::OptionField> &fields,
                      const actions::ActionInput &input,
                      const actions::ActionOptions &remembered,
                      Completion completion)
        = 0;

protected:
    OptionsPresenter() = default;
    OptionsPresenter(const OptionsPresenter &) = default;
    OptionsPresenter &operator=(const OptionsPresenter &) = default;
};

} // namespace ostrel::run
