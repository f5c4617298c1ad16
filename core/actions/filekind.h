#pragma once

#include "contenttype.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::actions {

// What one dropped item is, as far as choosing petals goes.
class FileKind final {
public:
    enum Value : quint8 { image, pdf, document, audio, video, archive, folder, link, other };

    constexpr FileKind(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    QString titleKey() const { return QStringLiteral("kind.") + rawValue(); }
    static std::optional<FileKind> fromRaw(QStringView raw);
    static QList<FileKind> allCases();

    // Identifiers tested, in this order, for documents and archives.
    static const QList<QString> &documentIdentifiers();
    static const QList<QString> &archiveIdentifiers();
    static QString markdownIdentifier() { return QStringLiteral("net.daringfireball.markdown"); }

    // The kind of one URL: web links are `link`; an existing folder is a
    // folder (a rich-text package, `document`); anything else goes by its
    // content type, so a missing file is classified by its name.
    static FileKind classify(const QUrl &url);
    // The content type of a URL: what the file holds when it can be read,
    // the folder type for a path ending in "/", else the type of its
    // lower-cased extension, else generic data. Never fails.
    static ContentType contentType(const QUrl &url);
    static QList<ContentType> contentTypes(const QList<QUrl> &urls);
    // Never `link`.
    static FileKind fromContentType(const ContentType &type);
    static bool isDocument(const ContentType &type);

private:
    Value m_value;
};

inline size_t qHash(FileKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(static_cast<FileKind::Value>(kind)), seed);
}

} // namespace ostrel::actions
