#pragma once

#include "foundation/task.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>

class QObject;

namespace ostrel::desktop {
class Clipboard;
}

namespace ostrel::shell {

// Turns the clipboard into input files for the wheel: the copied files as they
// are; else the copied picture, saved as a PNG in a new private folder;
// else nothing. Never fails: any trouble gives the empty list.
class ClipboardReader final {
public:
    // `clipboard` must outlive the reader. Pictures go into new folders in
    // `temporaryFolder`.
    explicit ClipboardReader(desktop::Clipboard &clipboard, QString temporaryFolder = defaultTemporaryFolder());
    Q_DISABLE_COPY_MOVE(ClipboardReader)

    // Over the desktop's clipboard and the temporary folder.
    static ClipboardReader &shared();
    static QString defaultTemporaryFolder();

    // Whether the clipboard holds a file or a picture. Main thread.
    bool canRead() const;

    // Reads the clipboard now (main thread); a picture is encoded and written
    // on a worker. `done` receives the files on the main thread, unless
    // `receiver` is destroyed first.
    foundation::TaskHandle read(QObject *receiver, std::function<void(QList<QUrl>)> done) const;

    // Writes `image` as "<baseName> yyyy-MM-dd HH.mm.ss.png" (the time of
    // `when`, Western digits) into a new folder "ostrel-promised-<UUID>" made
    // with mode 0700 in `temporaryFolder`. Returns the file, or nothing when
    // the image is null or writing fails (then neither a partial file nor the
    // folder is left). Any thread.
    static QList<QUrl>
    saveImage(const QImage &image, const QString &temporaryFolder, const QString &baseName, const QDateTime &when);
    static QString fileName(const QString &baseName, const QDateTime &when);

private:
    desktop::Clipboard &m_clipboard;
    QString m_temporaryFolder;
};

// The shared reader's calls, for the status-bar menu and the orb.
void readClipboardInput(QObject *receiver, std::function<void(QList<QUrl>)> done);
bool canReadClipboardInput();

} // namespace ostrel::shell
