/*
 * Opens, creates and writes qpdf documents. A dropped file passes the password, copying and page
 * checks in that order before the caller receives it. Warnings are suppressed before parsing
 * starts, because parsing is what raises them.
 */
#include "qpdfsupport.h"

#include "pdffilesource.h"

#include "actions/actionerror.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace ostrel::pdf {

using actions::ActionError;

std::unique_ptr<QPDF> openInputQPDF(const QString &path, const QString &fileName, bool resolve)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processInputSource(std::make_shared<PdfFileSource>(QFile::encodeName(path).toStdString()));
    } catch (const QPDFExc &e) {
        // Only a password failure counts as locked. QPDFExc derives from std::exception, so its
        // handler has to come before the general one.
        if (e.getErrorCode() == qpdf_e_password) {
            throw ActionError::locked(fileName);
        }
        throw ActionError::cannotRead(fileName);
    } catch (const std::exception &) {
        throw ActionError::cannotRead(fileName);
    }
    // The empty password opened it; copying is allowed when the file says so
    // or when that password is also its owner password.
    if (pdf->isEncrypted() && !pdf->ownerPasswordMatched() && !pdf->allowExtractAll()) {
        throw ActionError::locked(fileName);
    }
    try {
        // Walking the page tree can throw on damage that opening let through, so it belongs inside
        // this try.
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty()) {
            throw ActionError::cannotRead(fileName);
        }
        if (resolve) {
            for (QPDFObjectHandle &object : pdf->getAllObjects()) {
                // Asking for the type makes qpdf parse an object it has so far only located; the
                // answer itself is not needed.
                object.isDictionary();
            }
        }
    } catch (const ActionError &) {
        throw;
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
        // The writer carries the source's encryption over by default, so this has to be set before
        // write().
        writer.setPreserveEncryption(false);
        writer.write();
    } catch (const std::exception &) {
        throw ActionError::cannotWrite(outputName);
    }
}

} // namespace ostrel::pdf
