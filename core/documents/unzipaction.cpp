#include "unzipaction.h"

#include "archiveerror.h"

#include "actions/actionerror.h"
#include "foundation/localfiles.h"
#include "foundation/cancellation.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <algorithm>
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

const QSet<QString> &UnzipAction::archiveExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("zip"), QStringLiteral("tar"),  QStringLiteral("gz"),  QStringLiteral("tgz"),
        QStringLiteral("bz2"), QStringLiteral("tbz"),  QStringLiteral("tbz2"), QStringLiteral("xz"),
        QStringLiteral("txz"), QStringLiteral("7z"),   QStringLiteral("cpio"),
    };
    return extensions;
}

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

QString parentName(const QString &folder)
{
    const QString parent = folder.left(std::max<qsizetype>(0, folder.lastIndexOf(u'/')));
    return parent.mid(parent.lastIndexOf(u'/') + 1);
}

// What the user is told when unpacking `archiveName` into the new folder
// `folderName` (inside `parent`) failed.
std::exception_ptr userError(const std::exception_ptr &error,
                             const QString &archiveName,
                             const QString &folderName,
                             const QString &parent)
{
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancelledError &) {
        return std::make_exception_ptr(ActionError::cancelled());
    } catch (const ActionError &e) {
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
            return std::make_exception_ptr(e.systemError() == ENOSPC || e.systemError() == EDQUOT
                                               ? ActionError::diskFull(archiveName)
                                               : ActionError::writeFailure(e.systemError(), folderName, parent));
        case ArchiveError::Reason::unreadable:
            break;
        }
    } catch (...) {
    }
    return std::make_exception_ptr(ActionError::cannotRead(archiveName));
}

} // namespace

actions::ActionResult UnzipAction::run(const actions::ActionInput &input,
                                       const actions::ActionOptions &,
                                       const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    QList<QUrl> outputs;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString archive = foundation::LocalPath::ofUrl(urls[i]);
        const QString archiveName = QFileInfo(archive).fileName();
        const qsizetype dot = archiveName.lastIndexOf(u'.');
        const QString folderName = dot > 0 ? archiveName.left(dot) : archiveName;
        const QUrl destination = context.planner.makeFolder(urls[i], folderName);
        const QString folder = foundation::LocalPath::ofUrl(destination);
        const double n = static_cast<double>(urls.size());
        try {
            ArchiveExtractor::extract(archive, folder, m_limits, context.cancellation, [&](double fraction) {
                context.reportProgress((static_cast<double>(i) + fraction) / n);
            });
        } catch (...) {
            foundation::LocalFiles::removeTree(folder);
            std::rethrow_exception(userError(std::current_exception(), archiveName, folderName, parentName(folder)));
        }
        if (foundation::LocalFiles::isEmptyFolder(folder)) {
            foundation::LocalFiles::removeTree(folder);
            throw ActionError::cannotRead(archiveName);
        }
        outputs.append(destination);
        context.reportProgress(static_cast<double>(i + 1) / n);
    }
    return { outputs, std::nullopt, {} };
}

} // namespace ostrel::documents
