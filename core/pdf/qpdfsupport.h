#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QPDF;

namespace ostrel::pdf {

// Opens a dropped PDF for page copying with qpdf, quietly (qpdf reports
// repaired damage as warnings on the console otherwise), under the rules every PDF action
// applies to its inputs (actions::PDFInput): ActionError::locked naming
// `fileName` when it needs a password or forbids copying, cannotRead when it
// cannot be read or has no pages. With `resolve`, every object of the file is
// parsed now, so that copying pages from it later only clones what is
// already in memory (and the parsing can run beside other files').
std::unique_ptr<QPDF> openInputQPDF(const QString &path, const QString &fileName, bool resolve);

// Opens a PDF held in memory (a page made here), quietly; `data` must
// outlive the result. Throws ActionError::cannotRead naming `fileName`.
std::unique_ptr<QPDF> openQPDF(const QByteArray &data, const QString &fileName);

// A new document without pages.
std::unique_ptr<QPDF> emptyQPDF();

// Writes `pdf` to `path` (unencrypted, like every document made from copied
// pages). Throws ActionError::cannotWrite naming `outputName` when qpdf fails,
// std::system_error when the file system does (a full disk), for
// actions::writeOrRemoveOutput to tell.
void writeQPDF(QPDF &pdf, const QString &path, const QString &outputName);

} // namespace ostrel::pdf
