#pragma once

#include "memorybudget.h"
#include "orderedbatch.h"

#include "actions/actioncontext.h"
#include "actions/actionerror.h"

#include <QUrl>

#include <functional>

namespace ostrel::image {

// The files of one picture run (conversion, compression, the transforms),
// each admitted by the memory budget before its work starts, worked on
// through an OrderedBatch. For each file added, in input order, on the
// caller's thread:
//   1. cancellation is checked;
//   2. a file whose charge is larger than the whole budget ends the run with
//      `tooLarge` (earlier files keep their outputs);
//   3. the file waits for its share of the budget, in arrival order among
//      every request of the process (a cancelled run stops waiting);
//   4. its output is named, so numbering follows input order;
//   5. its work starts and keeps the share until it ends.
// A file that fails ends the run as OrderedBatch tells; the outputs of the
// files after it are removed. Used from one thread.
class PictureBatch final {
public:
    struct Item {
        QUrl source;
        // What the file's work holds (PictureCharge); 0: nothing to admit.
        qint64 charge = 0;
        // Reserves the output's name; the caller's thread.
        std::function<QUrl()> reserve;
        // Writes the output; any thread. When it throws, nothing of the
        // output may remain.
        std::function<void(const QUrl &output, const foundation::CancellationToken &)> work;
        // After a success, in input order, on the caller's thread, with
        // where the output was written (OutputPlanner::writtenAs).
        std::function<void(const QUrl &output)> finished;
    };

    PictureBatch(const actions::ActionContext &context, int width, MemoryBudget &budget);
    Q_DISABLE_COPY_MOVE(PictureBatch)

    // Admits and starts one file (steps above). Throws the run's first
    // failure, the refusal or CancelledError.
    void add(Item item);
    // Waits for every file. Throws the first failure.
    void finish();

    // Admits one picture's work outside a batch: refuses it (`tooLarge`)
    // when its charge cannot fit the budget alone, otherwise waits for its
    // share like a file of a batch. A charge of 0 or less holds nothing.
    static MemoryBudget::Lease admit(const QUrl &source,
                                     qint64 charge,
                                     MemoryBudget &budget,
                                     const foundation::CancellationToken &cancellation);
    // The refusal of a picture whose work cannot fit the budget even alone,
    // one text for every action: the file's name, the charge and the budget
    // in megabytes.
    static actions::ActionError tooLarge(const QUrl &source, qint64 charge, const MemoryBudget &budget);

private:
    const actions::ActionContext &m_context;
    MemoryBudget &m_budget;
    OrderedBatch m_batch;
};

} // namespace ostrel::image
