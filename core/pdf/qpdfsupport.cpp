#include "qpdfsupport.h"

#include "actions/actionerror.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace ostrel::pdf {

using actions::ActionError;

std::unique_ptr<QPDF> openQPDF(const QString &path, const QString &fileName)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(QFile::encodeName(path).constData());
    } catch (const std::exception &) {
        throw ActionError::cannotRead(fileName);
    }
    return pdf;
}

std::unique_ptr<QPDF> openQPDF(const QByteArray &data, const QString &fileName)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processMemoryFile(fileName.toUtf8().constData(), data.constData(), static_cast<size_t>(data.size()));
    } catch (const std::exception &) {
        throw ActionError::cannotRead(fileName);
    }
    return pdf;
}

std::unique_ptr<QPDF> emptyQPDF()
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->emptyPDF();
    return pdf;
}

void writeQPDF(QPDF &pdf, const QString &path, const QString &outputName)
{
    try {
        QPDFWriter writer(pdf, QFile::encodeName(path).constData());
        writer.setPreserveEncryption(false);
        writer.write();
    } catch (const std::exception &) {
        throw ActionError::cannotWrite(outputName);
    }
}

} // namespace ostrel::pdf
