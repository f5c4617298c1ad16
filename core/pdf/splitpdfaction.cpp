/*
 * Writes chosen pages of each input PDF into separate PDFs, one new folder per input. `run` opens
 * the PDF, lists its pages and settles the ranges: one per page, or those `parseRanges` gets by
 * cutting the typed text and giving each item to `readItem`. Each range is then built as a PDF of
 * its own, named by `partName` and written into a staged folder. Typed pages and file names count
 * from 1 but PageRange counts from 0: `readItem` subtracts the one and `partName` adds it back.
 */
#include "splitpdfaction.h"

#include "qpdfsupport.h"

#include "actions/actionerror.h"
#include "files/filenames.h"
#include "foundation/posixformat.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QDir>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <optional>

namespace ostrel::pdf {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;
using actions::OptionField;

namespace {

// Only the ASCII digits 0 to 9 count, so an item written wholly in other digits is treated as text
// without a number.
bool hasDigit(QStringView text)
{
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            return true;
        }
    }
    return false;
}

// With 10 pages, "8-" splits into "8" and "", giving start 8 and end 10, so the result is {7, 9};
// "5-2" is turned round to {1, 4}; "12" gives low 12 and high 10, hence no range.
std::optional<PageRange> readItem(QStringView rawItem, int pageCount)
{
    const QStringView item = foundation::trimmedBlanks(rawItem);
    if (item.isEmpty()) {
        return std::nullopt;
    }
    // Splitting gives at least one part, so `parts[0]` exists even without a hyphen; "-4" gives an
    // empty first part, which later becomes page 1.
    const QList<QStringView> parts = item.split(u'-');
    // Text without a single digit names no page, except hyphens alone: the
    // range open at both ends.
    if (!hasDigit(item)) {
        for (QStringView part : parts) {
            if (!foundation::trimmedBlanks(part).isEmpty()) {
                return std::nullopt;
            }
        }
    }
    using foundation::parseWholeNumber;
    using foundation::trimmedBlanks;
    const qint64 start = parseWholeNumber(trimmedBlanks(parts[0])).value_or(1);
    const qint64 end = parts.size() == 1 ? start : parseWholeNumber(trimmedBlanks(parts[1])).value_or(pageCount);
    // The clamping is done in 64 bits, so a typed number too large for int is cut to the page
    // count before the casts below. A document without pages gives high 0 or less against low 1,
    // and so no range.
    const qint64 low = std::max<qint64>(std::min(start, end), 1);
    const qint64 high = std::min<qint64>(std::max(start, end), pageCount);
    if (high < low) {
        return std::nullopt;
    }
    return PageRange { static_cast<int>(low - 1), static_cast<int>(high - 1) };
}

// Base "report" with {0, 2} gives "report-p1-3", and {4, 4} gives "report-p5".
QString partName(const QString &base, const PageRange &range)
{
    QString name = base + QStringLiteral("-p") + QString::number(range.first + 1);
    if (range.last != range.first) {
        name += u'-' + QString::number(range.last + 1);
    }
    return name;
}

} // namespace

SplitPDFAction::SplitPDFAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction SplitPDFAction::interaction() const
{
    return actions::ActionInteraction::options({
        OptionField(QStringLiteral("mode"),
                    QStringLiteral("tool.splitPDF.mode"),
                    OptionField::choice({ { QStringLiteral("each"), QStringLiteral("tool.splitPDF.each") },
                                          { QStringLiteral("ranges"), QStringLiteral("tool.splitPDF.ranges") } }),
                    QStringLiteral("each")),
        OptionField(QStringLiteral("ranges"),
                    QStringLiteral("tool.splitPDF.rangesField"),
                    OptionField::text(QStringLiteral("tool.splitPDF.placeholder")),
                    QStringLiteral("1-2, 3-"),
                    std::pair { QStringLiteral("mode"), QStringLiteral("ranges") }),
    });
}

bool SplitPDFAction::accepts(const actions::ActionInput &input) const
{
    return input.onlyKinds({ FileKind::pdf });
}

// Scans once, with `start` at the first character after the last separator. For 5 pages, "1-2, 3-"
// flushes "1-2" at the comma and " 3-" after the loop, giving {0, 1} and {2, 4}.
QList<PageRange> SplitPDFAction::parseRanges(const QString &text, int pageCount)
{
    QList<PageRange> ranges;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start) {
            if (const auto range = readItem(QStringView(text).mid(start, end - start), pageCount)) {
                ranges.append(*range);
            }
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u',' || c == u'\u060C' || c == u';') {
            flush(i);
            start = i + 1;
        }
    }
    // No separator follows the last item, so without this call it would be lost.
    flush(text.size());
    return ranges;
}

ActionResult SplitPDFAction::run(const actions::ActionInput &input,
                                 const actions::ActionOptions &options,
                                 const actions::ActionContext &context) const
{
    ActionResult result;
    for (const QUrl &url : input.urls()) {
        const QString path = foundation::LocalPath::ofUrl(url);
        const QString fileName = QFileInfo(path).fileName();
        // `source` has to stay alive until the parts are written: qpdf may read the stream data of
        // copied pages from the original document only at that time.
        const std::unique_ptr<QPDF> source = openInputQPDF(path, fileName, false);
        std::vector<QPDFPageObjectHelper> pages;
        try {
            pages = QPDFPageDocumentHelper(*source).getAllPages();
        } catch (const std::exception &) {
            throw ActionError::cannotRead(fileName);
        }
        const int pageCount = static_cast<int>(pages.size());

        QList<PageRange> ranges;
        // Any mode other than "ranges" takes the branch that gives each page its own range.
        if (options.value(QStringLiteral("mode")) == u"ranges") {
            ranges = parseRanges(options.value(QStringLiteral("ranges")), pageCount);
        } else {
            for (int page = 0; page < pageCount; ++page) {
                ranges.append({ page, page });
            }
        }
        // Checked before the folder is planned, so a PDF that yields no range leaves no empty
        // folder behind.
        if (ranges.isEmpty()) {
            throw ActionError::nothingToDo();
        }

        const QString base = files::FileNames::baseName(fileName);
        const QUrl folder = context.planner.uniqueURL(
            context.planner.folder(url), localisation::L10n::fileNameText(u"output.splitFolder", base), QString());
        // The folder appears whole, with every part in it, or not at all.
        result.outputs.append(actions::writeOrRemoveFolder(folder, [&](const QString &staged) {
            const QUrl parts = foundation::LocalPath::url(staged);
            const qsizetype m = ranges.size();
            for (qsizetype k = 0; k < m; ++k) {
                context.checkCancelled();
                const PageRange &range = ranges[k];
                const std::unique_ptr<QPDF> part = emptyQPDF();
                QPDFPageDocumentHelper partPages(*part);
                try {
                    // The range is closed, hence `<=`. Passing false appends each page at the end,
                    // which keeps the page order; a page may go into several parts, as each part
                    // is a fresh document.
                    for (int index = range.first; index <= range.last; ++index) {
                        partPages.addPage(pages[static_cast<size_t>(index)], false);
                    }
                } catch (const std::exception &) {
                    throw ActionError::cannotRead(fileName);
                }
                // Repeated ranges such as "2, 2" share one part name, so a unique URL is asked for
                // each time, after the previous part has been written.
                const QUrl output = context.planner.uniqueURL(parts, partName(base, range), QStringLiteral("pdf"));
                const QString outputName = QFileInfo(foundation::LocalPath::ofUrl(output)).fileName();
                // The returned URL is dropped because the result lists the folder, not the parts
                // inside it.
                actions::writeOrRemoveOutput(output,
                                             [&](const QString &scratch) { writeQPDF(*part, scratch, outputName); });
                context.reportProgress(static_cast<double>(k + 1) / static_cast<double>(m));
            }
        }));
    }
    return result;
}

} // namespace ostrel::pdf
