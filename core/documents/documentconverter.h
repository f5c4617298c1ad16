#pragma once

#include "documentformat.h"

#include "foundation/cancellation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class QTextDocument;

namespace ostrel::documents {

class OfficeConversion;

// Reads and writes documents. Plain text, HTML and Markdown are read into
// styled text (QTextDocument; Markdown is rendered to an HTML page first),
// which is written as plain text, HTML or a PDF laid out page by page here;
// Word, Word 97, RTF and OpenDocument go through the office suite, which
// also reads those formats and lays out their PDFs. Stateless; every function
// runs on the calling job thread and needs a QGuiApplication (fonts).
class DocumentConverter final {
public:
    DocumentConverter() = delete;

    // How a source is read.
    enum class Source { plainText, markdown, html, office, unsupported };
    static Source sourceOf(const QUrl &source);
    // True when an engine present here reads `source` and writes `target`.
    static bool canConvert(Source source, const DocumentFormat &target, bool officeInstalled);

    // PDF pages: 595.2 by 841.8 points, margins of 56 points, at most 10000.
    static constexpr int maxPages = 10000;

    // Writes `source` as `target` at `outputPath`, a new file that the caller
    // removes when this throws. Throws ActionError (cannotRead with the file
    // name or "HTML", encoderUnavailable with the target's label, cannotWrite
    // with the output's name), std::system_error when the file system refuses
    // a write (told by actions::writeOrRemoveOutput) or
    // foundation::CancelledError.
    static void convert(const DocumentFormat &target,
                        const QUrl &source,
                        const QString &outputPath,
                        const foundation::CancellationToken &cancellation,
                        OfficeConversion &office);
    static void convert(const DocumentFormat &target,
                        const QUrl &source,
                        const QString &outputPath,
                        const foundation::CancellationToken &cancellation);

    // The styled text of a plain-text, HTML or Markdown source: UTF-8 plain
    // text, else ISO Latin-1; HTML in the charset it declares, else UTF-8.
    // Pictures and style sheets load only from the source's own folder tree
    // (LocalTextDocument). Throws ActionError::cannotRead.
    static std::unique_ptr<QTextDocument> read(const QUrl &source);

    // Writes styled text as `target` at `outputPath`: "txt" as its plain
    // characters in UTF-8 without a byte-order mark, "html" as a UTF-8 page,
    // "pdf" laid out here, Word, Word 97, RTF and ODT through the office.
    static void write(const QTextDocument &text,
                      const DocumentFormat &target,
                      const QString &outputPath,
                      const foundation::CancellationToken &cancellation,
                      OfficeConversion &office);
    static void write(const QTextDocument &text,
                      const DocumentFormat &target,
                      const QString &outputPath,
                      const foundation::CancellationToken &cancellation);

    // The text laid out on PDF pages (an empty text gives one blank page).
    // Only web and mail addresses become links, written safely into the PDF;
    // pictures the text may not load are left out.
    // Throws ActionError::cannotWrite with `outputName` when the text needs
    // more than `pageLimit` pages: nothing is cut off silently.
    static QByteArray pdfData(const QTextDocument &text, const QString &outputName, int pageLimit = maxPages);
};

} // namespace ostrel::documents
