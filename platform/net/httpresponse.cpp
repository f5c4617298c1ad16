/*
 * Answers questions about a received head: header look-up, media type and a name to save the body
 * under. A suggested name is tried from the extended Content-Disposition form, then the plain
 * form, then the address, and each candidate passes through lastComponent, so directory parts
 * never reach the caller.
 */
#include "httpresponse.h"

#include <QRegularExpression>

namespace ostrel::net
{
namespace
{

// The last component of a path-like name: a server may send "../x" or "a\b".
// Control characters are dropped: the name comes from outside.
QString lastComponent(const QString &name)
{
    // With no separator both searches give -1, so the cut starts at 0 and keeps the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString last = name.mid(cut + 1);
    last.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    last = last.trimmed();
    // Checked after the clean-up, since dropping a control character or a space can leave just
    // "..".
    return last == u"." || last == u".." ? QString() : last;
}

std::optional<QString> dispositionFileName(const QByteArray &value)
{
    // filename*=UTF-8''percent-encoded (RFC 5987); ISO-8859-1 is read too.
    static const QRegularExpression extended(QStringLiteral(R"(filename\*\s*=\s*([A-Za-z0-9_-]+)'[^']*'([^;\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(
        QStringLiteral(R"re((?:^|;)\s*filename\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so toLatin1 below gets the server's bytes back
    // unchanged.
    const QString text = QString::fromLatin1(value);
    if (const auto m = extended.match(text); m.hasMatch()) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(m.captured(2).toLatin1());
        const QString charset = m.captured(1).toLower();
        const QString name = charset == u"utf-8" ? QString::fromUtf8(decoded) : QString::fromLatin1(decoded);
        // An extended name that comes to nothing, such as "..", falls through to the plain form.
        if (!lastComponent(name).isEmpty()) {
            return lastComponent(name);
        }
    }
    if (const auto m = plain.match(text); m.hasMatch()) {
        QString name = m.captured(1).isNull() ? m.captured(2).trimmed() : m.captured(1);
        name.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        // Servers commonly send UTF-8 bytes in the plain form.
        const QString utf8 = QString::fromUtf8(name.toLatin1());
        if (!lastComponent(utf8).isEmpty()) {
            return lastComponent(utf8);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return std::nullopt;
}

QString HttpResponse::mimeType() const
{
    const QByteArray type = header("Content-Type").value_or(QByteArray());
    // "Text/HTML; charset=utf-8" gives "text/html"; without a semicolon the whole value is used.
    return QString::fromLatin1(type.left(type.indexOf(';') < 0 ? type.size() : type.indexOf(';'))).trimmed().toLower();
}

std::optional<QString> HttpResponse::suggestedFileName() const
{
    if (const auto disposition = header("Content-Disposition")) {
        if (auto name = dispositionFileName(*disposition)) {
            return name;
        }
    }
    // Decoding can bring out a separator: "a%5Cb" becomes "a\b" and is cut to "b". An address
    // ending in a slash gives no name.
    const QString last = lastComponent(url.fileName(QUrl::FullyDecoded));
    return last.isEmpty() ? std::nullopt : std::optional<QString>(last);
}

} // namespace ostrel::net
