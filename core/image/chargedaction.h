#pragma once

#include "actions/actioncontext.h"
#include "actions/actioninput.h"
#include "actions/actionresult.h"
#include "actions/optionfield.h"

#include <QUrl>

namespace ostrel::image {

class MemoryBudget;

// An action whose work on each picture is admitted by the memory budget
// (PictureBatch). Its FileAction::run admits by MemoryBudget::shared().
class ChargedAction {
public:
    virtual ~ChargedAction() = default;

    // What the work on `source` with `options` holds at most, in bytes,
    // from the file's header (PictureCharge); 0 when nothing is decoded, or
    // when the file cannot be read (the run then says so).
    virtual qint64 charge(const QUrl &source, const actions::ActionOptions &options) const = 0;
    // The run, admitting its files by `budget`.
    virtual actions::ActionResult run(const actions::ActionInput &input,
                                      const actions::ActionOptions &options,
                                      const actions::ActionContext &context,
                                      MemoryBudget &budget) const = 0;
};

} // namespace ostrel::image
