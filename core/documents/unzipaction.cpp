/*
 * Unpacks each archive of the input into its own new folder and translates what goes wrong into
 * errors the user can read. For each one, `run` derives the folder name, reserves a place through
 * the planner and lets ArchiveExtractor fill the folder that writeOrRemoveFolder hands to the
 * callback. Exceptions from the extractor pass through `userError` inside that callback, while the
 * check for an empty folder throws its own error after it. Counts of links left out add up across
 * archives and end as one note on the result.
 */
#include "unzipaction.h"

#include "archiveerror.h"

#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "foundation/localfiles.h"
#include "foundation/cancellation.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <cerrno>
#include <exception>

namespace ostrel::documents {

using actions::ActionError;

UnzipAction::UnzipAction(ExtractLimits limits)
    : DeclaredAction({ QStringLiteral("tools.archive.extract"),
                       actions::ActionMode::tools,
                       QStringLiteral("action.unzip"),
                       QStringLiteral("archivebox"),
                       901 })
    , m_limits(limits)
{
}

// QFileInfo::suffix gives the part after the last dot, so "data.tar.gz" is looked up as "gz" and
// needs no entry of its own. The set is built on the first call and shared from then on.
const QSet<QString> &UnzipAction::archiveExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("zip"), QStringLiteral("tar"),  QStringLiteral("gz"),  QStringLiteral("tgz"),
        QStringLiteral("bz2"), QStringLiteral("tbz"),  QStringLiteral("tbz2"), QStringLiteral("xz"),
        QStringLiteral("txz"), QStringLiteral("7z"),   QStringLiteral("cpio"),
    };
    return extensions;
}

// Both tests must hold for the whole selection: the kind, then the extension. One item with an
// unlisted extension refuses all of them. The suffix is lowered first, so "DATA.ZIP" passes.
bool UnzipAction::accepts(const actions::ActionInput &input) const
{
    if (!input.onlyKinds({ actions::FileKind::archive })) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (!archiveExtensions().contains(QFileInfo(url.path()).suffix().toLower())) {
            return false;
        }
    }
    return true;
}

namespace {

// Trailing slashes are cut first, as "/data/files/" would otherwise give an empty name instead of
// "files". The path "/" keeps its one slash and gives the empty text; a path without a slash comes
// back whole, since lastIndexOf then yields -1 and mid starts at 0.
QString lastName(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// What the user is told when unpacking `archiveName` into the new folder
// `folderName` (inside `parent`) failed.
std::exception_ptr userError(const std::exception_ptr &error,
                             const QString &archiveName,
                             const QString &folderName,
                             const QString &parent)
{
    // Rethrowing is how the type inside an exception_ptr is found out. The result is returned, not
    // thrown, and the caller throws it.
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancelledError &) {
        return std::make_exception_ptr(ActionError::cancelled());
    } catch (const ActionError &e) {
        // These three already say what the user needs and are passed on untouched. Any other
        // ActionError leaves the switch and ends as cannotRead at the bottom.
        switch (e.errorCase()) {
        case ActionError::Case::cancelled:
        case ActionError::Case::diskFull:
        case ActionError::Case::cannotWriteFolder:
            return error;
        default:
            break;
        }
    } catch (const ArchiveError &e) {
        switch (e.reason()) {
        case ArchiveError::Reason::unsafeEntry:
        case ArchiveError::Reason::tooManyEntries:
        case ArchiveError::Reason::tooLarge:
            return std::make_exception_ptr(ActionError::unsafeArchive(archiveName));
        case ArchiveError::Reason::noRoom:
            return std::make_exception_ptr(ActionError::diskFull(archiveName));
        case ArchiveError::Reason::cannotWrite:
            // A used-up quota (EDQUOT) counts as a full disk. Other system errors name the folder
            // and its parent, because there the place is the trouble and not the archive.
            return std::make_exception_ptr(e.systemError() == ENOSPC || e.systemError() == EDQUOT
                                               ? ActionError::diskFull(archiveName)
                                               : ActionError::writeFailure(e.systemError(), folderName, parent));
        case ArchiveError::Reason::unreadable:
            break;
        }
    } catch (...) {
    }
    // Reached by unreadable archives, the remaining ActionErrors and exceptions of unknown type.
    return std::make_exception_ptr(ActionError::cannotRead(archiveName));
}

} // namespace

actions::ActionResult UnzipAction::run(const actions::ActionInput &input,
                                       const actions::ActionOptions &,
                                       const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    QList<QUrl> outputs;
    int linksLeftOut = 0;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString archive = foundation::LocalPath::ofUrl(urls[i]);
        const QString archiveName = QFileInfo(archive).fileName();
        // "photos.tar.gz" becomes "photos.tar". A dot at position 0, as in ".zip", or no dot at
        // all keeps the full name, so the folder name isn't cut down to nothing.
        const qsizetype dot = archiveName.lastIndexOf(u'.');
        const QString folderName = dot > 0 ? archiveName.left(dot) : archiveName;
        const QUrl parent = context.planner.folder(urls[i]);
        const QString parentName = lastName(foundation::LocalPath::ofUrl(parent));
        const double n = static_cast<double>(urls.size());

        // The archive unpacks into the output's hidden claim and takes its
        // name only once it is complete: a run that dies leaves nothing
        // under a name of the user's, and what it left hidden goes at the
        // next run here. A later archive that fails leaves the earlier
        // folders, which the run reports.
        const QUrl reserved = context.planner.uniqueURL(parent, folderName, QString());
        // Lives outside the callback because the count is needed after the folder has been
        // written.
        int leftOut = 0;
        const QUrl written = actions::writeOrRemoveFolder(reserved, [&](const QString &folder) {
            // Translating here, and not around writeOrRemoveFolder, leaves that function's own
            // errors as they are; `userError` would turn many of them into cannotRead.
            try {
                leftOut = ArchiveExtractor::extract(archive, folder, m_limits, context.cancellation, [&](double fraction) {
                    // Each archive gets an equal share of the bar, whatever its size: halfway
                    // through the second of two, (1 + 0.5) / 2 gives 0.75.
                    context.reportProgress((static_cast<double>(i) + fraction) / n);
                });
            } catch (...) {
                std::rethrow_exception(userError(std::current_exception(), archiveName, folderName, parentName));
            }
            // Stands after the try block on purpose. Inside it, unsafeArchive would go through
            // `userError` and come out as cannotRead.
            if (foundation::LocalFiles::isEmptyFolder(folder)) {
                // Nothing, or nothing but links that led outside.
                throw leftOut > 0 ? ActionError::unsafeArchive(archiveName) : ActionError::cannotRead(archiveName);
            }
        });
        outputs.append(written);
        linksLeftOut += leftOut;
        context.reportProgress(static_cast<double>(i + 1) / n);
    }
    actions::ActionResult result { outputs, std::nullopt, {} };
    // Leaving out links is no failure: the folders are still returned, and the note is set once
    // however many archives were affected.
    if (linksLeftOut > 0) {
        result.noteKey = QStringLiteral("tool.unzip.linksLeftOut");
    }
    return result;
}

} // namespace ostrel::documents
