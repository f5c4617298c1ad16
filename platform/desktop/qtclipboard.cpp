#include "qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ostrel::desktop {
namespace {

const QMimeData *clipboardData()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

QList<QUrl> QtClipboard::fileUrls() const
{
    QList<QUrl> files;
    const QMimeData *data = clipboardData();
    if (!data || !data->hasUrls()) {
        return files;
    }
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    return files;
}

QImage QtClipboard::image() const
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasImage()) {
        return {};
    }
    return qvariant_cast<QImage>(data->imageData());
}

bool QtClipboard::hasFileUrls() const
{
    return !fileUrls().isEmpty();
}

bool QtClipboard::hasImage() const
{
    const QMimeData *data = clipboardData();
    return data && data->hasImage();
}

} // namespace ostrel::desktop
