#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace ostrel::test {

// A PDF with one page per text, each `pageSize` points, the text drawn on it.
// An empty list gives a document without pages.
void makePdf(const QString &path, const QStringList &pageTexts, QSizeF pageSize = QSizeF(612, 792));

struct PdfProtection {
    QString userPassword;  // empty: opens without a password
    QString ownerPassword = QStringLiteral("owner");
    bool allowCopy = true;
};

// Writes an encrypted copy of `input` (AES-256).
void encryptPdf(const QString &input, const QString &output, const PdfProtection &protection);

} // namespace ostrel::test
