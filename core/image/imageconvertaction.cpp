/*
 * Turns dropped pictures into files of one format, with one action per row of the format table.
 * accepts screens the selection; run then queues one conversion per file in a PictureBatch or, for
 * PDF, hands the whole list to one writer. Both paths submit a picture's charge to a MemoryBudget.
 * Outputs are written through ImageOutput::writeOrRemove, which is given the work as a callback.
 */
#include "imageconvertaction.h"

#include "imageoutput.h"
#include "imagereadsupport.h"
#include "imagestopdf.h"
#include "memorybudget.h"
#include "picturebatch.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace ostrel::image {

using actions::ActionError;
using actions::ActionInput;
using actions::ActionResult;
using actions::FileKind;

namespace {

constexpr int kSortOrderBase = 10;
// Rows of the table count up from 10, so this stays behind them for a table of up to 50 rows.
constexpr int kSortOrderOutsideTable = 60;

QString baseName(const QUrl &url)
{
    const QString name = QFileInfo(foundation::LocalPath::ofUrl(url)).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts the last extension only: "a.tar.gz" gives "a.tar". A dot at the very start belongs to
    // the name, so ".scan" stays whole.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

ImageConvertAction::ImageConvertAction(ImageFormat format, actions::ActionMode mode)
    : m_format(std::move(format))
    , m_mode(mode)
{
}

QString ImageConvertAction::id() const
{
    return QStringLiteral("convert.image.") + m_format.id;
}

QString ImageConvertAction::titleKey() const
{
    return QStringLiteral("convert.to");
}

QString ImageConvertAction::symbol() const
{
    if (m_format.id == u"pdf") {
        return QStringLiteral("doc.richtext");
    }
    if (m_format.id == u"ico" || m_format.id == u"icns") {
        return QStringLiteral("app.dashed");
    }
    if (m_format.id == u"gif") {
        return QStringLiteral("photo.stack");
    }
    return QStringLiteral("photo");
}

int ImageConvertAction::sortOrder() const
{
    const qsizetype index = ImageFormat::all().indexOf(m_format);
    return index >= 0 ? kSortOrderBase + int(index) : kSortOrderOutsideTable;
}

bool ImageConvertAction::accepts(const ActionInput &input) const
{
    if (!input.onlyKinds({ FileKind::image })) {
        return false;
    }
    bool allInFormat = true;
    for (const QUrl &url : input.urls()) {
        const actions::ContentType type = FileKind::contentType(url);
        if (!ImageReadSupport::canRead(type)) {
            return false;
        }
        allInFormat = allInFormat && m_format.matches(type);
    }
    // One picture in another format is enough: a PNG with a JPEG is accepted for PNG, and run then
    // skips the PNG. Two PNGs are refused for PNG but accepted for PDF.
    return !allInFormat || m_format.id == u"pdf";
}

bool ImageConvertAction::isAvailable() const
{
    return m_format.isWritable();
}

ActionResult ImageConvertAction::run(const ActionInput &input,
                                     const actions::ActionOptions &options,
                                     const actions::ActionContext &context) const
{
    return run(input, options, context, MemoryBudget::shared());
}

qint64 ImageConvertAction::charge(const QUrl &source, const actions::ActionOptions &) const
{
    return ImageConverter::charge(source, m_format);
}

ActionResult ImageConvertAction::run(const ActionInput &input,
                                     const actions::ActionOptions &options,
                                     const actions::ActionContext &context,
                                     MemoryBudget &budget) const
{
    if (m_format.encoder == ImageFormat::Encoder::pdf) {
        return runPDF(input, options, context, budget);
    }
    const ImageConverter::Settings settings;
    const qsizetype count = input.urls().size();
    ActionResult result;
    // Declared after result and so destroyed before it, because the callbacks given to the batch
    // refer to result.
    PictureBatch batch(context, m_format.filesAtOnce(), budget);
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        // Skipped files still count in the progress: with four files and the second skipped, it
        // goes 0.25, 0.75, 1.
        if (m_format.matches(FileKind::contentType(source))) {
            continue;
        }
        const ImageFormat format = m_format;
        // The naming step refers to locals of this loop pass, so it must run before add returns.
        // The conversion may run later on another thread and therefore owns copies of the source,
        // format and settings.
        batch.add({ source,
                    charge(source, options),
                    [&] { return context.planner.outputURL(source, std::nullopt, format.ext); },
                    [source, format, settings](const QUrl &output, const foundation::CancellationToken &token) {
                        ImageOutput::writeOrRemove(output, [&](const QUrl &target) {
                            ImageConverter::convert(source, format, target, settings, token);
                        });
                    },
                    [&result, &context, i, count](const QUrl &output) {
                        result.outputs.append(output);
                        context.reportProgress(double(i + 1) / double(count));
                    } });
    }
    // Must come before outputs is read, as conversions may still be running and deliver their
    // results through the callbacks.
    batch.finish();
    if (result.outputs.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    return result;
}

ActionResult ImageConvertAction::runPDF(const ActionInput &input,
                                        const actions::ActionOptions &options,
                                        const actions::ActionContext &context,
                                        MemoryBudget &budget) const
{
    // The pages are made one after another: the run holds one picture's
    // work at a time, the largest is what it is charged.
    QUrl largest;
    qint64 most = 0;
    for (const QUrl &url : input.urls()) {
        const qint64 bytes = charge(url, options);
        // Charges of 40, 90 and 60 MB lead to a request for 90, not 190. When no charge is above
        // 0, largest stays an empty URL and the request is for 0 bytes.
        if (bytes > most) {
            largest = url;
            most = bytes;
        }
    }
    // Held in a named local so that it lasts until the PDF is written; a discarded temporary would
    // end at once.
    const MemoryBudget::Lease lease = PictureBatch::admit(largest, most, budget, context.cancellation);
    // Needs at least one URL: the first one gives both the folder and the name.
    const QUrl first = input.urls().front();
    QString base = baseName(first);
    if (input.urls().size() > 1) {
        base += u'-' + localisation::L10n::fileNameText(u"output.combined");
    }
    const QUrl output = context.planner.uniqueURL(context.planner.folder(first), base, m_format.ext);
    const QUrl written = ImageOutput::writeOrRemove(
        output, [&](const QUrl &target) { ImagesToPDF::write(input.urls(), target, context.progress); });
    return { { written }, std::nullopt, {} };
}

QList<actions::ActionPtr> ImageConvertActions::all()
{
    QList<actions::ActionPtr> list;
    // Formats this build cannot write are included; isAvailable tells them apart when it is asked.
    for (const ImageFormat &format : ImageFormat::all()) {
        list.append(std::make_shared<const ImageConvertAction>(format));
    }
    return list;
}

} // namespace ostrel::image
