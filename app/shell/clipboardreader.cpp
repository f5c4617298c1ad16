#include "clipboardreader.h"

#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "desktop/qtclipboard.h"
#include "localisation/l10n.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLocale>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace ostrel::shell {
namespace {

// A new folder only this user may enter, under a name nobody can guess; an
// existing one (planted, or a collision) is never reused.
QString makePrivateFolder(const QString &parent)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = actions::promisedFolderPrefix.toString()
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString path = QDir(parent).filePath(name);
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace

ClipboardReader::ClipboardReader(desktop::Clipboard &clipboard, QString temporaryFolder)
    : m_clipboard(clipboard)
    , m_temporaryFolder(std::move(temporaryFolder))
{
}

ClipboardReader &ClipboardReader::shared()
{
    static desktop::QtClipboard clipboard;
    static ClipboardReader instance(clipboard);
    return instance;
}

QString ClipboardReader::defaultTemporaryFolder()
{
    return QDir::tempPath();
}

bool ClipboardReader::canRead() const
{
    return m_clipboard.hasFileUrls() || m_clipboard.hasImage();
}

QString ClipboardReader::fileName(const QString &baseName, const QDateTime &when)
{
    return baseName + u' ' + QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".png");
}

QList<QUrl> ClipboardReader::saveImage(const QImage &image,
                                       const QString &temporaryFolder,
                                       const QString &baseName,
                                       const QDateTime &when)
{
    if (image.isNull()) {
        return {};
    }
    const QString folder = makePrivateFolder(temporaryFolder);
    if (folder.isEmpty()) {
        return {};
    }
    const QUrl file = QUrl::fromLocalFile(QDir(folder).filePath(fileName(baseName, when)));
    try {
        actions::writeOrRemoveOutput(file, [&image](const QString &path) {
            QImageWriter writer(path, "png");
            if (!writer.write(image)) {
                throw actions::ActionError::encoderUnavailable(QStringLiteral("PNG"));
            }
        });
    } catch (...) {
        return {};
    }
    return { file };
}

foundation::TaskHandle ClipboardReader::read(QObject *receiver, std::function<void(QList<QUrl>)> done) const
{
    const QList<QUrl> files = m_clipboard.fileUrls();
    QImage image;
    QString baseName;
    if (files.isEmpty()) {
        image = m_clipboard.image();
        baseName = localisation::L10n::fileNameText(u"clipboard.fileName");
    }
    const QDateTime now = QDateTime::currentDateTime();
    std::function<QList<QUrl>(const foundation::TaskControl &)> work
        = [files, image, baseName, now, folder = m_temporaryFolder](const foundation::TaskControl &) {
              if (!files.isEmpty()) {
                  return files;
              }
              return saveImage(image, folder, baseName, now);
          };
    std::function<void(foundation::TaskOutcome<QList<QUrl>>)> finish
        = [done = std::move(done)](foundation::TaskOutcome<QList<QUrl>> outcome) {
              if (done) {
                  done(outcome.hasValue() ? outcome.value() : QList<QUrl>());
              }
          };
    return foundation::runTask<QList<QUrl>>(receiver, std::move(work), {}, std::move(finish));
}

void readClipboardInput(QObject *receiver, std::function<void(QList<QUrl>)> done)
{
    ClipboardReader::shared().read(receiver, std::move(done));
}

bool canReadClipboardInput()
{
    return ClipboardReader::shared().canRead();
}

} // namespace ostrel::shell
