/*
 * Compresses pictures and PDFs side by side and sums up the bytes saved in a note. run() first
 * settles how many files may go at once, then hands each file to an ordered batch as three
 * callbacks: the work, the bookkeeping once it is written, and the discarding of its reserved
 * output. One class serves as two actions: the quick one asks nothing and uses the balanced level,
 * the other reads the level from its options.
 */
#include "compressaction.h"

#include "imagecompressor.h"
#include "pdfcompressor.h"

#include "actions/filekind.h"
#include "foundation/task.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/memorybudget.h"
#include "image/orderedbatch.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ostrel::imagetools {

using actions::ActionInput;
using actions::ActionResult;
using actions::FileKind;
using actions::OptionChoice;
using actions::OptionField;

namespace {

// A size that cannot be read counts as 0, so it can skew the note but not fail the run.
qint64 sizeOrZero(const QString &path)
{
    return foundation::LocalFiles::fileSize(path).value_or(0);
}

} // namespace

CompressAction::CompressAction(bool quick)
    : m_quick(quick)
{
}

QString CompressAction::id() const
{
    return m_quick ? QStringLiteral("share.compress") : QStringLiteral("tools.compress");
}

actions::ActionMode CompressAction::mode() const
{
    return m_quick ? actions::ActionMode::share : actions::ActionMode::tools;
}

QString CompressAction::titleKey() const
{
    return QStringLiteral("tool.compress");
}

QString CompressAction::symbol() const
{
    return QStringLiteral("arrow.down.right.and.arrow.up.left");
}

int CompressAction::sortOrder() const
{
    return m_quick ? 50 : 10;
}

actions::ActionInteraction CompressAction::interaction() const
{
    if (m_quick) {
        return actions::ActionInteraction::immediate();
    }
    return actions::ActionInteraction::options({ OptionField(
        QStringLiteral("level"),
        QStringLiteral("tool.compress.level"),
        OptionField::choice({ { QStringLiteral("balanced"), QStringLiteral("tool.compress.balanced") },
                              { QStringLiteral("strong"), QStringLiteral("tool.compress.strong") },
                              { QStringLiteral("lossless"), QStringLiteral("tool.compress.lossless") } }),
        QStringLiteral("balanced")) });
}

bool CompressAction::accepts(const ActionInput &input) const
{
    return acceptsPicturesAndPDFs(input);
}

bool CompressAction::acceptsPicturesAndPDFs(const ActionInput &input)
{
    if (!input.onlyKinds({ FileKind::image, FileKind::pdf })) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        // PDFs skip the picture reader's check; one unreadable picture refuses the whole input.
        if (FileKind::classify(url) != FileKind::pdf && !image::ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

CompressionLevel CompressAction::level(const actions::ActionOptions &options)
{
    // Missing or unknown text means balanced, which is also the form's default.
    return compressionLevelFromRawValue(options.value(QStringLiteral("level"))).value_or(CompressionLevel::balanced);
}

// Counts in thousands, with no decimals for KB, one for MB and two above: 1234567 bytes become
// 1234.567 KB, then 1.234567 MB, shown as 1.2 MB in the locale's digits. A negative amount, when
// the outputs outgrew the sources, reads as 0 bytes.
QString CompressAction::savedSizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1000) {
        return locale.toString(std::max<qint64>(0, bytes)) + QStringLiteral(" bytes");
    }
    static const char16_t *const units[] = { u"KB", u"MB", u"GB", u"TB" };
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The limit lies below 1000 because of rounding: 999.96 MB would print as 1000.0 with one
    // decimal, so it moves on to 1.00 GB. Stopping at 3 keeps the index inside the table.
    while (value >= 999.95 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : std::min(unit, 2);
    return locale.toString(value, 'f', decimals) + u' ' + QString::fromUtf16(units[unit]);
}

ActionResult CompressAction::run(const ActionInput &input,
                                 const actions::ActionOptions &options,
                                 const actions::ActionContext &context) const
{
    const CompressionLevel chosen = m_quick ? CompressionLevel::balanced : level(options);
    const qsizetype count = input.urls().size();
    ActionResult result;
    int noGain = 0;
    qint64 totalIn = 0;
    qint64 totalOut = 0;
    // A picture re-encoded keeps about one core busy (its decoder feeds its
    // encoder), so as many at once as there are cores; PDF rewriting and HEIC
    // encoding use several cores themselves.
    int width = foundation::cpuPool().maxThreadCount();
    // One width holds for the whole batch, and the most demanding file sets it: ten JPEGs and one
    // PDF on 16 threads run at most 4 at once.
    for (const QUrl &source : input.urls()) {
        const actions::ContentType type = FileKind::contentType(source);
        if (FileKind::classify(source) == FileKind::pdf) {
            width = std::min(width, 4);
        } else if (type.conformsTo(u"public.heic") || type.conformsTo(u"public.heif")) {
            width = std::min(width, image::ImageFormat::heic().filesAtOnce());
        }
    }
    image::OrderedBatch batch(context.cancellation, std::max(1, width));
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        const bool isPDF = FileKind::classify(source) == FileKind::pdf;
        // Pictures go side by side only while their decoded pixels fit the
        // process's memory budget together (one alone always goes). The
        // share is taken before the output is named and held until the
        // picture's work ends.
        auto lease = std::make_shared<image::MemoryBudget::Lease>();
        // A PDF takes no share; its lease stays as constructed.
        if (!isPDF) {
            *lease = image::MemoryBudget::shared().acquireFor(foundation::LocalPath::ofUrl(source), context.cancellation);
        }
        const QString ext = QFileInfo(foundation::LocalPath::ofUrl(source)).suffix();
        QUrl output;
        try {
            output = context.planner.outputURL(source, QStringLiteral("compressed"), ext);
        } catch (...) {
            batch.fail(std::current_exception());
        }
        // Carries the compressor's answer from the work to the bookkeeping. Each file has its own
        // flag on the heap, since both callbacks can outlive this turn of the loop.
        auto gained = std::make_shared<bool>(false);
        batch.add({ [source, output, isPDF, chosen, gained, lease](const foundation::CancellationToken &token) {
                       // Gives the share back even when compressing throws; otherwise it would
                       // stay taken for as long as a copy of this callback holds the lease.
                       const auto release = qScopeGuard([&lease] { lease->release(); });
                       image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) {
                           *gained = isPDF ? PDFCompressor::compress(source, target, chosen, token)
                                           : ImageCompressor::compress(source, target, chosen, token);
                       });
                   },
                    [&, source, output, gained, i] {
                        // The counters and the result are plain locals without a lock, so this
                        // callback must not run for two files at once.
                        if (!*gained) {
                            ++noGain;
                        }
                        // Asked first, because the output's size is measured at the path returned
                        // here, not at the reserved one.
                        const QUrl written = context.planner.writtenAs(output);
                        totalIn += sizeOrZero(foundation::LocalPath::ofUrl(source));
                        totalOut += sizeOrZero(foundation::LocalPath::ofUrl(written));
                        result.outputs.append(written);
                        context.reportProgress(double(i + 1) / double(count));
                    },
                    [&context, output] { context.planner.discard(output); } });
    }
    // Must come before the totals are read and before run() returns: the callbacks hold references
    // to these locals.
    batch.finish();

    // Chosen only when no file gained anything, which includes an empty input (0 == 0). A single
    // gain leads to the saved note, whose totals still count the files without one.
    if (noGain == count) {
        result.noteKey = QStringLiteral("tool.compress.noGain");
        return result;
    }
    const qint64 saved = totalIn - totalOut;
    // Cut off, not rounded: 3000 bytes in and 2000 out save 33.3 %, shown as 33. The test keeps a
    // total of 0 out of the division.
    const qint64 percent = totalIn < 1 ? 0 : qint64(std::trunc((1.0 - double(totalOut) / double(totalIn)) * 100.0));
    result.noteKey = QStringLiteral("tool.compress.saved");
    result.noteArgs = { savedSizeText(saved), QString::number(percent) };
    return result;
}

} // namespace ostrel::imagetools
