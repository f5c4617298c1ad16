#pragma once

#include <QString>

#include <functional>

class QPDF;
class QPDFWriter;

namespace ostrel::image {

// Writes `pdf` to a new file at `path` (a LocalPath text; replaced when it
// exists) through a pipeline of our own: qpdf's own file output keeps the
// name's buffer past its lifetime and passes over a failed flush, so a full
// disk could end in a short file reported as written. `settings` adjusts the
// writer before it writes (encryption is never kept).
//
// Throws std::system_error with the system's reason when a write fails,
// qpdf's own exceptions when it cannot write the document; what was written
// is left for the caller, which writes through actions::writeOrRemoveOutput.
void writeQPDFFile(QPDF &pdf, const QString &path, const std::function<void(QPDFWriter &)> &settings = {});

} // namespace ostrel::image
