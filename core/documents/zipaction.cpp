/*
 * Chooses the archive's name and the top-level name of each dropped item, then has ZipWriter do
 * the packing. `run` turns the URLs into ZipItem pairs of source path and entry name and calls the
 * writer inside writeOrRemoveOutput, on the path that function supplies. Whatever is thrown there
 * leaves `run` as an ActionError.
 */
#include "zipaction.h"

#include "zipwriter.h"

#include "actions/actionerror.h"
#include "foundation/cancellation.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFileInfo>
#include <QSet>

namespace ostrel::documents {

using actions::ActionError;
using actions::FileKind;

ZipAction::ZipAction()
    : DeclaredAction({ QStringLiteral("tools.any.zip"),
                       actions::ActionMode::tools,
                       QStringLiteral("action.zip"),
                       QStringLiteral("doc.zipper"),
                       900 })
{
}

// A single archive is refused, but archives among two or more items are packed like other files. A
// single item with no kind listed counts as `other` and is accepted; an empty input is not.
bool ZipAction::accepts(const actions::ActionInput &input) const
{
    if (input.count() == 1) {
        return input.kinds().value(0, FileKind::other) != FileKind::archive;
    }
    return input.count() >= 2;
}

namespace {

// A folder's URL may end in a slash, for which QFileInfo::fileName would return an empty name, so
// "/data/files/" is trimmed to give "files".
QString lastComponent(const QUrl &url)
{
    QString path = foundation::LocalPath::ofUrl(url);
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return QFileInfo(path).fileName();
}

// "notes.txt" gives "notes". A name whose last dot is its first character, such as ".profile", is
// kept whole, as is one without a dot.
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

actions::ActionResult ZipAction::run(const actions::ActionInput &input,
                                     const actions::ActionOptions &,
                                     const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    if (urls.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    const QString baseName = urls.size() == 1 ? withoutExtension(lastComponent(urls.first()))
                                              : localisation::L10n::fileNameText(u"action.zip.archiveName");
    const QUrl archive
        = context.planner.uniqueURL(context.planner.folder(urls.first()), baseName, QStringLiteral("zip"));
    const QString archiveName = QFileInfo(foundation::LocalPath::ofUrl(archive)).fileName();

    // Top-level names: the items' own, a repeated one prefixed with its position.
    QList<ZipItem> items;
    QSet<QString> used;
    // Names are compared exactly, with case. If the first two items are both called "a.txt", the
    // second has i = 1 and is stored as "2-a.txt".
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QString name = lastComponent(urls[i]);
        if (used.contains(name)) {
            name = QString::number(i + 1) + u'-' + name;
        }
        used.insert(name);
        items.append({ foundation::LocalPath::ofUrl(urls[i]), name });
    }

    QUrl written;
    // An ActionError, such as the writer's report of an unreadable source, already names its file
    // and must pass unchanged, so it is caught ahead of the general case. What is left over is
    // reported as a failure to write the archive.
    try {
        written = actions::writeOrRemoveOutput(archive, [&](const QString &path) {
            ZipWriter::write(items, path, context.cancellation, [&](double fraction) {
                context.reportProgress(fraction);
            });
        });
    } catch (const ActionError &) {
        throw;
    } catch (const foundation::CancelledError &) {
        throw ActionError::cancelled();
    } catch (...) {
        throw ActionError::cannotWrite(archiveName);
    }
    // The writer reports progress by file bytes alone, so a selection of empty files or folders
    // has reported nothing until here.
    context.reportProgress(1.0);
    return { { written }, std::nullopt, {} };
}

} // namespace ostrel::documents
