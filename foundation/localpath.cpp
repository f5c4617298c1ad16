/*
 * Turns file-system bytes into path text and back, and splits, joins and shows such paths.
 * `sequenceLength` decides which bytes are UTF-8, and `fromBytes` maps the others into the range
 * that `isRaw` tests. `bytes`, `url` and `display` first look for that range through
 * `hasRawBytes`, and leave ordinary paths to Qt or return them unchanged. The functions share no
 * state, so they can be called in any order.
 */
#include "localpath.h"

namespace ostrel::foundation
{
namespace
{

constexpr char16_t kRawBase = 0xDC80; // U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF

bool isRaw(QChar c)
{
    return c.unicode() >= kRawBase && c.unicode() <= kRawBase + 0x7F;
}

// The length of the valid UTF-8 sequence at `i`, or 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
int sequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end is refused before its later bytes are read.
    if (i + length > bytes.size()) {
        return 0;
    }
    if (at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

} // namespace

QString LocalPath::fileName(const QString &path)
{
    const QStringView p = withoutTrailingSlashes(path);
    const qsizetype slash = p.lastIndexOf(u'/');
    // For "/" alone the part after the slash would be empty, so the slash itself is returned.
    return (slash < 0 || p.size() == 1 ? p : p.sliced(slash + 1)).toString();
}

QString LocalPath::folderOf(const QString &path)
{
    const QStringView p = withoutTrailingSlashes(path);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : p.first(slash).toString();
}

QString LocalPath::joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

QString LocalPath::fromBytes(const QByteArray &bytes)
{
    bool valid = true;
    for (qsizetype i = 0; i < bytes.size() && valid;) {
        const int length = sequenceLength(bytes, i);
        valid = length > 0;
        i += length;
    }
    if (valid) {
        return QString::fromUtf8(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = sequenceLength(bytes, i);
        if (length == 0) {
            // A length of 0 means a byte of 0x80 or more, so the difference is never negative:
            // 0xE9 becomes 0xDC80 + 0x69 = U+DCE9. One byte is consumed, as the next may start a
            // valid sequence.
            text.append(QChar(static_cast<char16_t>(kRawBase + (static_cast<unsigned char>(bytes[i]) - 0x80))));
            ++i;
        } else {
            text.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return text;
}

QByteArray LocalPath::bytes(const QString &path)
{
    if (!hasRawBytes(path)) {
        return path.toUtf8();
    }
    QByteArray out;
    out.reserve(path.size());
    qsizetype start = 0;
    // The extra step at the end flushes the ordinary text after the last raw byte.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isRaw(path[i])) {
            out += QStringView(path).mid(start, i - start).toUtf8();
            if (i < path.size()) {
                out += static_cast<char>(0x80 + (path[i].unicode() - kRawBase));
            }
            start = i + 1;
        }
    }
    return out;
}

QString LocalPath::ofUrl(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return {};
    }
    if (!url.host().isEmpty()) {
        return url.toLocalFile();
    }
    // Fully encoded, the path is plain ASCII, so `toLatin1` loses nothing and %E9 comes out as the
    // byte 0xE9.
    return fromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl LocalPath::url(const QString &path)
{
    if (!hasRawBytes(path) || !path.startsWith(u'/')) {
        return QUrl::fromLocalFile(path);
    }
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes(path).toPercentEncoding("/"), QUrl::StrictMode);
}

bool LocalPath::hasRawBytes(const QString &path)
{
    for (const QChar c : path) {
        if (isRaw(c)) {
            return true;
        }
    }
    return false;
}

QString LocalPath::display(const QString &text)
{
    if (!hasRawBytes(text)) {
        return text;
    }
    QString shown = text;
    for (QChar &c : shown) {
        if (isRaw(c)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

} // namespace ostrel::foundation
