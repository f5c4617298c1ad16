/*
 * Converts the given sounds one after another into the single format the action holds. accepts()
 * and run() rely on the same isSameFormat test, so a mixed selection is accepted and run() passes
 * over the files that need no work. Each remaining file gets its output address from the planner
 * and is transcoded to the path that writeOrRemoveOutput() hands over.
 */
#include "audioconvertaction.h"

#include "audiotools.h"
#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFileInfo>

namespace ostrel::media {

using namespace actions;

AudioConvertAction::AudioConvertAction(AudioFormat format)
    : m_format(std::move(format))
{
}

QString AudioConvertAction::id() const
{
    return QStringLiteral("convert.audio.") + m_format.id;
}

int AudioConvertAction::sortOrder() const
{
    // The search compares whole rows, so ALAC is found at row 4 and sorts at 14 although it shares
    // its extension with M4A.
    const qsizetype row = AudioFormat::all().indexOf(m_format);
    return row < 0 ? 19 : 10 + static_cast<int>(row);
}

bool AudioConvertAction::accepts(const ActionInput &input) const
{
    if (!input.onlyKinds({ FileKind::audio })) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (!AudioTools::isSameFormat(url, m_format)) {
            return true;
        }
    }
    return false;
}

ActionResult
AudioConvertAction::run(const ActionInput &input, const ActionOptions & /*options*/, const ActionContext &context) const
{
    const auto count = static_cast<double>(input.count());
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        if (AudioTools::isSameFormat(url, m_format)) {
            continue;
        }
        const QUrl output = context.planner.outputURL(url, std::nullopt, m_format.ext);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            AudioTools::transcode(
                { url, m_format, path, QFileInfo(foundation::LocalPath::ofUrl(output)).fileName(), std::nullopt, 256000 },
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
        });
        result.outputs.append(written);
    }
    if (result.outputs.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    return result;
}

} // namespace ostrel::media
