/*
 * Hashes the input files in parallel and writes the digests as one text list. run gives each file
 * its own result slot, then builds the list serially through listLine once the workers are done.
 * The output is named and written only after that, so a read failure or cancellation while hashing
 * leaves no list behind.
 */
#include "checksumaction.h"

#include "fileio.h"
#include "filenames.h"
#include "filesha256.h"

#include "actions/actionerror.h"
#include "foundation/parallel.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFile>

#include <atomic>
#include <system_error>
#include <vector>

namespace ostrel::files {

using actions::ActionResult;
using actions::FileKind;

ChecksumAction::ChecksumAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

bool ChecksumAction::accepts(const actions::ActionInput &input) const
{
    // run depends on both conditions: it calls urls.first(), which needs a non-empty list, and it
    // hashes each entry as a file.
    return input.count() >= 1 && !input.kindSet().contains(FileKind::folder);
}

QByteArray ChecksumAction::listLine(const QString &hexDigest, const QString &fileName)
{
    const QByteArray name = foundation::LocalPath::bytes(fileName);
    QByteArray escaped;
    escaped.reserve(name.size());
    bool special = false;
    for (const char c : name) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            special = true;
            break;
        case '\n':
            escaped += "\\n";
            special = true;
            break;
        case '\r':
            escaped += "\\r";
            special = true;
            break;
        default:
            escaped += c;
        }
    }
    QByteArray line;
    // The marker can only be decided after the whole name is scanned, since the special byte may
    // be the last. A name of "a", line feed, "b" gives a backslash, the digest, two spaces and the
    // four bytes a\nb.
    if (special) {
        line += '\\';
    }
    line += hexDigest.toLatin1() + "  " + escaped + '\n';
    return line;
}

ActionResult ChecksumAction::run(const actions::ActionInput &input,
                                 const actions::ActionOptions &,
                                 const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    const qsizetype n = urls.size();
    // Files are hashed side by side, one per core, and listed in drop order;
    // the first failing file in that order is the one reported.
    std::vector<QString> digests(static_cast<size_t>(n));
    foundation::ProgressCounter progress(n, context.progress);
    foundation::parallelFor(n, context.cancellation, [&](qsizetype i) {
        try {
            // Each call writes only the slot of its own index in a vector that is never resized,
            // so no lock is needed.
            digests[static_cast<size_t>(i)] = fileSHA256Hex(urls[i], context.cancellation);
        } catch (const std::system_error &error) {
            // Only system errors are reworded with the file's name; other exceptions, such as one
            // for cancellation, pass through unchanged.
            throw actions::ActionError::readFailure(error.code().value(),
                                                    FileNames::fileName(foundation::LocalPath::ofUrl(urls[i])));
        }
        progress.step();
    });
    // A cancellation that came while the last files were hashed still holds.
    context.checkCancelled();

    QByteArray list;
    for (qsizetype i = 0; i < n; ++i) {
        list += listLine(digests[static_cast<size_t>(i)], FileNames::fileName(foundation::LocalPath::ofUrl(urls[i])));
    }
    // A single file keeps its own extension here, since "sha256" is handed over separately.
    const QString name = n == 1 ? FileNames::fileName(foundation::LocalPath::ofUrl(urls.first()))
                                : localisation::L10n::fileNameText(u"tool.checksum.listName");
    const QUrl output = context.planner.uniqueURL(context.planner.folder(urls.first()), name, QStringLiteral("sha256"));
    ActionResult result;
    // The bytes go to the path passed to the lambda, which need not be the final output.
    result.outputs.append(
        actions::writeOrRemoveOutput(output, [&](const QString &path) { FileIO::writeBytes(path, list); }));
    return result;
}

} // namespace ostrel::files
