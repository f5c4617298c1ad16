#pragma once

#include "actions/actioncontext.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace ostrel::ocr {

// Reads the text of several files (OCR::text) on several cores for one run
// of a text petal, with the outcome of reading them one after another: each
// file's text goes to `take` in input order, on the caller's thread, and the
// first failure in input order (of a read or of `take`) ends the run with its
// error, files after it being stopped. Reading has no side effects, so
// nothing needs undoing. Progress is (files done + fraction of the PDFs
// being read) ÷ n, never going backwards. Call from a job thread.
class FileTexts final {
public:
    FileTexts() = delete;

    static void read(const QList<QUrl> &urls,
                     const actions::ActionContext &context,
                     const std::function<void(qsizetype index, const QString &text)> &take);
};

} // namespace ostrel::ocr
