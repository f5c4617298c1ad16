#include "compressaction.h"

#include "imagecompressor.h"
#include "pdfcompressor.h"

#include "actions/filekind.h"
#include "foundation/task.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/memorybudget.h"
#include "image/picturebatch.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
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
        if (FileKind::classify(url) != FileKind::pdf && !image::ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

CompressionLevel CompressAction::level(const actions::ActionOptions &options)
{
    return compressionLevelFromRawValue(options.value(QStringLiteral("level"))).value_or(CompressionLevel::balanced);
}

QString CompressAction::savedSizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1000) {
        return locale.toString(std::max<qint64>(0, bytes)) + QStringLiteral(" bytes");
    }
    static const char16_t *const units[] = { u"KB", u"MB", u"GB", u"TB" };
    double value = double(bytes) / 1000.0;
    int unit = 0;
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
    return run(input, options, context, image::MemoryBudget::shared());
}

CompressionLevel CompressAction::chosenLevel(const actions::ActionOptions &options) const
{
    return m_quick ? CompressionLevel::balanced : level(options);
}

qint64 CompressAction::charge(const QUrl &source, const actions::ActionOptions &options) const
{
    // A PDF is rewritten by qpdf without decoding its pictures.
    if (FileKind::classify(source) == FileKind::pdf) {
        return 0;
    }
    return ImageCompressor::charge(source, chosenLevel(options));
}

ActionResult CompressAction::run(const ActionInput &input,
                                 const actions::ActionOptions &options,
                                 const actions::ActionContext &context,
                                 image::MemoryBudget &budget) const
{
    const CompressionLevel chosen = chosenLevel(options);
    const qsizetype count = input.urls().size();
    ActionResult result;
    int noGain = 0;
    qint64 totalIn = 0;
    qint64 totalOut = 0;
    // A picture re-encoded keeps about one core busy (its decoder feeds its
    // encoder), so as many at once as there are cores; PDF rewriting and HEIC
    // encoding use several cores themselves.
    int width = foundation::cpuPool().maxThreadCount();
    for (const QUrl &source : input.urls()) {
        const actions::ContentType type = FileKind::contentType(source);
        if (FileKind::classify(source) == FileKind::pdf) {
            width = std::min(width, 4);
        } else if (type.conformsTo(u"public.heic") || type.conformsTo(u"public.heif")) {
            width = std::min(width, image::ImageFormat::heic().filesAtOnce());
        }
    }
    image::PictureBatch batch(context, std::max(1, width), budget);
    for (qsizetype i = 0; i < count; ++i) {
        const QUrl source = input.urls()[i];
        const bool isPDF = FileKind::classify(source) == FileKind::pdf;
        const QString ext = QFileInfo(foundation::LocalPath::ofUrl(source)).suffix();
        auto gained = std::make_shared<bool>(false);
        batch.add({ source,
                    charge(source, options),
                    [&] { return context.planner.outputURL(source, QStringLiteral("compressed"), ext); },
                    [source, isPDF, chosen, gained](const QUrl &output, const foundation::CancellationToken &token) {
                        image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) {
                            *gained = isPDF ? PDFCompressor::compress(source, target, chosen, token)
                                            : ImageCompressor::compress(source, target, chosen, token);
                        });
                    },
                    [&, source, gained, i](const QUrl &output) {
                        if (!*gained) {
                            ++noGain;
                        }
                        totalIn += sizeOrZero(foundation::LocalPath::ofUrl(source));
                        totalOut += sizeOrZero(foundation::LocalPath::ofUrl(output));
                        result.outputs.append(output);
                        context.reportProgress(double(i + 1) / double(count));
                    } });
    }
    batch.finish();

    if (noGain == count) {
        result.noteKey = QStringLiteral("tool.compress.noGain");
        return result;
    }
    const qint64 saved = totalIn - totalOut;
    const qint64 percent = totalIn < 1 ? 0 : qint64(std::trunc((1.0 - double(totalOut) / double(totalIn)) * 100.0));
    result.noteKey = QStringLiteral("tool.compress.saved");
    result.noteArgs = { savedSizeText(saved), QString::number(percent) };
    return result;
}

} // namespace ostrel::imagetools
