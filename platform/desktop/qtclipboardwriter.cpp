#include "qtclipboardwriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ostrel::desktop {
namespace {

const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// Without a GUI application (a command-line program) there is no clipboard,
// and asking Qt for one would fail hard.
QClipboard *desktopClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return nullptr;
    }
    return QGuiApplication::clipboard();
}

} // namespace

QMimeData *QtClipboardWriter::filesData(const QList<QUrl> &files)
{
    auto *data = new QMimeData;
    data->setUrls(files);
    // GNOME's form: the operation, then one URI per line.
    QByteArray copied = QByteArrayLiteral("copy");
    for (const QUrl &file : files) {
        copied += '\n' + file.toEncoded();
    }
    data->setData(gnomeCopiedFiles, copied);
    return data;
}

bool QtClipboardWriter::writeFiles(const QList<QUrl> &files)
{
    QClipboard *clipboard = desktopClipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(filesData(files), QClipboard::Clipboard);
    const QMimeData *now = clipboard->mimeData(QClipboard::Clipboard);
    return now && now->hasFormat(gnomeCopiedFiles) && now->urls() == files;
}

bool QtClipboardWriter::writeText(const QString &text)
{
    QClipboard *clipboard = desktopClipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == text;
}

} // namespace ostrel::desktop
