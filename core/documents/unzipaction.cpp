#include "unzipaction.h"

#include "actions/actionerror.h"
#include "foundation/cancellation.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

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

void removeFolder(const QString &folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), ignored);
}

} // namespace

actions::ActionResult UnzipAction::run(const actions::ActionInput &input,
                                       const actions::ActionOptions &,
                                       const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    QList<QUrl> outputs;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString archive = urls[i].toLocalFile();
        const QString archiveName = QFileInfo(archive).fileName();
        const qsizetype dot = archiveName.lastIndexOf(u'.');
        const QString folderName = dot > 0 ? archiveName.left(dot) : archiveName;
        const QUrl destination = context.planner.makeFolder(urls[i], folderName);
        const QString folder = destination.toLocalFile();
        const double n = static_cast<double>(urls.size());
        try {
            ArchiveExtractor::extract(archive, folder, m_limits, context.cancellation, [&](double fraction) {
                context.reportProgress((static_cast<double>(i) + fraction) / n);
            });
        } catch (const foundation::CancelledError &) {
            removeFolder(folder);
            throw ActionError::cancelled();
        } catch (const ActionError &error) {
            removeFolder(folder);
            if (error.errorCase() == ActionError::Case::cancelled) {
                throw;
            }
            throw ActionError::cannotRead(archiveName);
        } catch (...) {
            removeFolder(folder);
            throw ActionError::cannotRead(archiveName);
        }
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            removeFolder(folder);
            throw ActionError::cannotRead(archiveName);
        }
        outputs.append(destination);
        context.reportProgress(static_cast<double>(i + 1) / n);
    }
    return { outputs, std::nullopt, {} };
}

} // namespace ostrel::documents
