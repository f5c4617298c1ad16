#pragma once

#include <QMimeType>
#include <QString>
#include <QUrl>

namespace ostrel::actions {

// A file's content type, named by the type identifiers the actions are written
// against ("public.png", "com.adobe.pdf", "public.image") and answered from the
// desktop's MIME database. Conformance follows one fixed table of identifiers
// (contenttype.cpp), so a Word document is a document, not a zip archive, even
// though its MIME type is a kind of zip.
class ContentType final {
public:
    // The generic data type.
    ContentType();
    explicit ContentType(const QMimeType &mime);

    // The type named by an identifier of the table, or by a MIME type name.
    // An unknown name gives the generic data type.
    static ContentType fromIdentifier(QStringView identifier);
    // The type declared for a file name extension (without dot, any case);
    // the generic data type when none is declared.
    static ContentType fromExtension(QStringView extension);
    static ContentType folder();
    static ContentType data();

    // The identifier of the table when the type has one, else its MIME name.
    QString identifier() const;
    QString mimeName() const;
    QMimeType mimeType() const { return m_mime; }
    // The usual extension without dot ("png"), or empty.
    QString preferredFilenameExtension() const;

    // True when this type is `identifier` or inherits from it.
    bool conformsTo(QStringView identifier) const;
    bool conformsTo(const ContentType &other) const { return conformsTo(other.identifier()); }
    // True when the table knows the identifier.
    static bool isKnownIdentifier(QStringView identifier);

    bool operator==(const ContentType &other) const { return identifier() == other.identifier(); }

private:
    // A type the MIME database has no name for (a rich-text package).
    explicit ContentType(QString identifier);

    QMimeType m_mime;
    QString m_identifier;
    bool m_folder = false;
};

} // namespace ostrel::actions
