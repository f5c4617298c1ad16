/*
 * Turns the clipboard's content into a list of file URLs: copied files are passed on as they are,
 * and a copied image is saved as a PNG in the temporary folder. read takes what it needs from the
 * clipboard at once and leaves the encoding and writing to a task, which hands its result to the
 * callback. Failures arrive as an empty list, just like a clipboard with nothing usable.
 */
#include "clipboardreader.h"

#include "actions/actionerror.h"
#include "actions/promisedfolder.h"
#include "desktop/qtclipboard.h"
#include "localisation/l10n.h"

#include <QDir>
#include <QImageWriter>

namespace ostrel::shell {

ClipboardReader::ClipboardReader(desktop::Clipboard &clipboard, QString temporaryFolder)
    : m_clipboard(clipboard)
    , m_temporaryFolder(std::move(temporaryFolder))
{
}

ClipboardReader &ClipboardReader::shared()
{
    static desktop::QtClipboard clipboard;
    // Made after the clipboard it is built on, and therefore destroyed before it.
    static ClipboardReader instance(clipboard);
    return instance;
}

QString ClipboardReader::defaultTemporaryFolder()
{
    return QDir::tempPath();
}

// Tells only what is on offer: read can still deliver an empty list when saving the image fails.
bool ClipboardReader::canRead() const
{
    return m_clipboard.hasFileUrls() || m_clipboard.hasImage();
}

QString ClipboardReader::fileName(const QString &baseName, const QDateTime &when)
{
    return actions::timestampedPngName(baseName, when);
}

QList<QUrl> ClipboardReader::saveImage(const QImage &image,
                                       const QString &temporaryFolder,
                                       const QString &baseName,
                                       const QDateTime &when)
{
    if (image.isNull()) {
        return {};
    }
    try {
        return { actions::writePromisedFile(temporaryFolder, fileName(baseName, when), [&image](const QString &path) {
            QImageWriter writer(path, "png");
            if (!writer.write(image)) {
                // Reports a failed write by throwing; whatever leaves writePromisedFile ends in
                // the catch below.
                throw actions::ActionError::encoderUnavailable(QStringLiteral("PNG"));
            }
        }) };
    } catch (...) {
        return {};
    }
}

foundation::TaskHandle ClipboardReader::read(QObject *receiver, std::function<void(QList<QUrl>)> done) const
{
    const QList<QUrl> files = m_clipboard.fileUrls();
    QImage image;
    QString baseName;
    // Files win over an image, which is not even fetched when there are any.
    if (files.isEmpty()) {
        image = m_clipboard.image();
        baseName = localisation::L10n::fileNameText(u"clipboard.fileName");
    }
    // Taken at the call, so the file name carries the time of the request and not of the encoding.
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
                  // A task without a value still calls back, with an empty list, so the caller is
                  // not left waiting.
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
