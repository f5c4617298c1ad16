#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QPDF;

namespace ostrel::pdf {

// Opens the PDF at `path` for page copying with qpdf, quietly (qpdf reports
// repaired damage as warnings on the console otherwise). Throws
// ActionError::cannotRead naming `fileName` when qpdf cannot read it.
std::unique_ptr<QPDF> openQPDF(const QString &path, const QString &fileName);

// The same for a PDF held in memory; `data` must outlive the result.
std::unique_ptr<QPDF> openQPDF(const QByteArray &data, const QString &fileName);

// A new document without pages.
std::unique_ptr<QPDF> emptyQPDF();

// Writes `pdf` to `path` (unencrypted, like every document made from copied
// pages). Throws ActionError::cannotWrite naming `outputName` when qpdf fails.
void writeQPDF(QPDF &pdf, const QString &path, const QString &outputName);

} // namespace ostrel::pdf
