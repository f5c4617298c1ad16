#include "linktools.h"

#include "linkfinder.h"
#include "propertylist.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace ostrel::downloads {

namespace {

// A shortcut file is a few hundred bytes; anything much larger is not one,
// and is not worth loading on the thread that reads a drag.
constexpr qint64 maxShortcutFileSize = 1 << 20;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start) {
                lines.append(text.sliced(start, i - start));
            }
            start = i + 1;
        }
    }
    return lines;
}

} // namespace

std::optional<QUrl> LinkTools::firstLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxTextLength) {
        return std::nullopt;
    }
    const auto match = LinkFinder::find(trimmed);
    if (!match || !match->url.isValid()) {
        return std::nullopt;
    }
    const QUrl &url = match->url;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return std::nullopt;
    }
    if (url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> LinkTools::linkFromShortcutFile(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = fileUrl.toLocalFile();
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != u"webloc" && extension != u"url") {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxShortcutFileSize) {
        return std::nullopt;
    }
    const QByteArray data = file.read(maxShortcutFileSize + 1);
    if (file.error() != QFileDevice::NoError || data.size() > maxShortcutFileSize) {
        return std::nullopt;
    }

    if (const auto plist = PropertyList::read(data)) {
        if (plist->typeId() == QMetaType::QVariantMap) {
            const QVariant value = plist->toMap().value(QStringLiteral("URL"));
            if (value.typeId() == QMetaType::QString) {
                return firstLink(value.toString());
            }
        }
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    for (const QString &line : nonEmptyLines(text)) {
        if (line.startsWith(u"url=", Qt::CaseInsensitive)) {
            return firstLink(line.sliced(4));
        }
    }
    return std::nullopt;
}

QString LinkTools::displayHost(const QUrl &url)
{
    static const QRegularExpression leadingLabel(QStringLiteral("^(www|m|mobile)\\."));
    QString host = url.host();
    host.remove(leadingLabel);
    return host;
}

} // namespace ostrel::downloads
