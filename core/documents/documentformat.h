#pragma once

#include "actions/contenttype.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::documents {

// One document format of the conversions: short id, display name, extension
// of written files and type identifier.
class DocumentFormat final {
public:
    DocumentFormat(QString id, QString label, QString ext, QString utType);

    static DocumentFormat txt();
    static DocumentFormat rtf();
    static DocumentFormat docx();
    static DocumentFormat doc();
    static DocumentFormat odt();
    static DocumentFormat html();
    static DocumentFormat pdf();
    static DocumentFormat md();

    // The conversion targets, in petal order: pdf, docx, txt, rtf, html, odt,
    // doc (Markdown is a source only).
    static const QList<DocumentFormat> &all();

    // The format a file of this type is in, most specific first (an HTML or
    // Markdown file is also plain text to the type system, but it is not in
    // the TXT format); none for a type outside the table.
    static std::optional<DocumentFormat> of(const actions::ContentType &type);

    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }
    const QString &ext() const { return m_ext; }
    const QString &utType() const { return m_utType; }

    // The writer's document type name: the id for rtf, docx, doc, odt, html
    // and txt; none for pdf (laid out and drawn) and md (never written).
    std::optional<QString> documentType() const;
    // True when a file of `type` is already in this format.
    bool matches(const actions::ContentType &type) const;

    bool operator==(const DocumentFormat &) const = default;

private:
    QString m_id;
    QString m_label;
    QString m_ext;
    QString m_utType;
};

size_t qHash(const DocumentFormat &format, size_t seed = 0) noexcept;

} // namespace ostrel::documents
