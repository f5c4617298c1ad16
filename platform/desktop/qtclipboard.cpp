/*
 * Reads the clipboard afresh on each query and caches nothing but a change counter, which
 * QClipboard's signal raises. The readers share `clipboardData`, whose null result they treat as
 * an empty clipboard.
 */
#include "qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ostrel::desktop {
namespace {

// The data belongs to QClipboard and may be replaced when the clipboard changes, so use it at once
// and do not keep the pointer.
const QMimeData *clipboardData()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

QtClipboard::QtClipboard()
    : m_watch(std::make_unique<QObject>())
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        QObject::connect(clipboard, &QClipboard::dataChanged, m_watch.get(), [this] { ++m_changes; });
    }
}

QtClipboard::~QtClipboard() = default;

std::optional<QString> QtClipboard::text() const
{
    const QMimeData *data = clipboardData();
    // Nothing means that no text is offered, which differs from a text that is empty.
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

bool QtClipboard::isConcealed() const
{
    // The hint KDE's clipboard and the password managers agree on.
    const QMimeData *data = clipboardData();
    // Without the hint, data() gives an empty array, which does not equal "secret".
    return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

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
    // Goes through the local-file filter, so a clipboard holding only web links answers false.
    return !fileUrls().isEmpty();
}

bool QtClipboard::hasImage() const
{
    const QMimeData *data = clipboardData();
    return data && data->hasImage();
}

} // namespace ostrel::desktop
