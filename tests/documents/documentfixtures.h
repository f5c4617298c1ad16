#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Small documents and archives built by the tests, and readers that check
// what the code under test wrote. Archives are built and read with libarchive
// directly, never through the code under test.
namespace ostrel::test {

// The texts every sample document holds.
inline const QString sampleLatin = QStringLiteral("Ostrel sample");
inline const QString sampleArabic = QStringLiteral("مرحبا بالعالم");
inline const QString sampleCellOne = QStringLiteral("cell one");
inline const QString sampleCellTwo = QStringLiteral("cell two");

QByteArray pngBytes(int width = 40, int height = 30);

// One entry of a test archive.
struct ArchiveItem {
    enum class Type { file, folder, symlink, hardlink, device };
    ArchiveItem(
        QByteArray name, QByteArray data = {}, Type type = Type::file, QByteArray target = {}, int permissions = -1)
        : name(std::move(name))
        , data(std::move(data))
        , type(type)
        , target(std::move(target))
        , permissions(permissions)
    {
    }
    QByteArray name;
    QByteArray data; // the contents of a file
    Type type = Type::file;
    QByteArray target; // of a link
    int permissions = -1; // the type's usual ones when negative
};

// Writes an archive of `format` ("zip", "pax", "7zip", "cpio", "raw") with
// an optional compression filter ("gzip", "bzip2", "xz").
void writeArchive(const QString &path, const QString &format, const QList<ArchiveItem> &items, const QString &filter = {});

// The entries of an archive (folders end in "/"), name to contents.
QMap<QByteArray, QByteArray> readArchive(const QString &path);
// The general-purpose flags of each ZIP local header, by name.
QMap<QByteArray, quint16> zipFlags(const QString &path);

// The sample document in each source format: a Latin paragraph, an Arabic
// paragraph, a two-cell table and a picture (plain text and Markdown have no
// table; plain text has no picture). HTML and Markdown refer to "pic.png",
// written beside them. A Word document may also link a picture by address.
void makeText(const QString &path);
void makeMarkdown(const QString &path);
void makeHtml(const QString &path, const QString &remoteAddress = {});
void makeDocx(const QString &path, const QString &remotePicture = {});
void makeOdt(const QString &path);
void makeRtf(const QString &path);

// The readable text of an RTF file (control words dropped, \u escapes decoded).
QString rtfText(const QByteArray &rtf);
// The text of every page of a PDF, in compatibility form without direction marks.
QString pdfText(const QString &path);
// Text without tags, entities decoded enough for the samples.
QString markupText(const QByteArray &xml);

} // namespace ostrel::test
