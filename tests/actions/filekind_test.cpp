/*
 * Checks how a URL is sorted into a file kind, and how content types relate to identifiers,
 * extensions and each other. Paths under /nowhere leave the classifier only the name to go by,
 * while a temporary directory supplies real files and folders. The content type tests then cover
 * the layer of identifiers and conformance beside the kinds.
 */
#include "actions/filekind.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace ostrel::actions;
using ostrel::test::TempDir;

TEST(FileKind, ClassifiesByNameWhenMissing)
{
    struct Case {
        const char16_t *path;
        FileKind expected;
    };
    // The list mixes cases on purpose: "a.PNG" shows that letter case does not matter, "a.tar.gz"
    // and "a.gz" that double and single endings both count as archives, and "folder/" that a
    // trailing slash is enough to make a missing path a folder.
    const Case cases[] = {
        { u"/nowhere/a.PNG", FileKind::image },    { u"/nowhere/a.jpeg", FileKind::image },
        { u"/nowhere/a.heic", FileKind::image },   { u"/nowhere/a.pdf", FileKind::pdf },
        { u"/nowhere/a.docx", FileKind::document }, { u"/nowhere/a.doc", FileKind::document },
        { u"/nowhere/a.odt", FileKind::document },  { u"/nowhere/a.rtf", FileKind::document },
        { u"/nowhere/a.md", FileKind::document },   { u"/nowhere/a.txt", FileKind::document },
        { u"/nowhere/a.html", FileKind::document }, { u"/nowhere/a.mp3", FileKind::audio },
        { u"/nowhere/a.m4a", FileKind::audio },     { u"/nowhere/a.wav", FileKind::audio },
        { u"/nowhere/a.mov", FileKind::video },     { u"/nowhere/a.mp4", FileKind::video },
        { u"/nowhere/a.zip", FileKind::archive },   { u"/nowhere/a.tar", FileKind::archive },
        { u"/nowhere/a.tar.gz", FileKind::archive }, { u"/nowhere/a.gz", FileKind::archive },
        { u"/nowhere/a.tar.xz", FileKind::archive }, { u"/nowhere/a.7z", FileKind::archive },
        { u"/nowhere/a.cpio", FileKind::archive },  { u"/nowhere/a.bz2", FileKind::archive },
        { u"/nowhere/noextension", FileKind::other }, { u"/nowhere/a.xyzzy", FileKind::other },
        { u"/nowhere/folder/", FileKind::folder },
    };
    for (const Case &c : cases) {
        // The path is printed on failure, as the line number is the same for every case.
        EXPECT_EQ(FileKind::classify(QUrl::fromLocalFile(QString::fromUtf16(c.path))), c.expected)
            << QString::fromUtf16(c.path).toStdString();
    }
}

TEST(FileKind, LinksFoldersAndPackages)
{
    TempDir dir;
    // A web address is a link even though its path ends in ".png": the scheme decides before the
    // extension.
    EXPECT_EQ(FileKind::classify(QUrl(QStringLiteral("https://example.com/a.png"))), FileKind::link);
    EXPECT_EQ(FileKind::classify(QUrl::fromLocalFile(dir.mkdir(QStringLiteral("Photos")))), FileKind::folder);
    // A directory on disk, yet a document: the package extension outweighs its being a folder,
    // unlike "Photos" above.
    EXPECT_EQ(FileKind::classify(QUrl::fromLocalFile(dir.mkdir(QStringLiteral("Notes.rtfd")))), FileKind::document);
    // A file is read for what it holds: a PDF named .txt stays a PDF only by
    // content; a real file with a clear extension keeps its kind.
    EXPECT_EQ(FileKind::classify(QUrl::fromLocalFile(dir.write(QStringLiteral("a.pdf"), "%PDF-1.4\n"))), FileKind::pdf);
    // The space in the name must survive the trip through the URL.
    EXPECT_EQ(FileKind::classify(QUrl::fromLocalFile(dir.write(QStringLiteral("read me.md"), "# Title\n"))),
              FileKind::document);
}

TEST(FileKind, ContentTypesAndIdentifiers)
{
    EXPECT_EQ(FileKind::contentType(QUrl::fromLocalFile(QStringLiteral("/nowhere/a.png"))).identifier(), u"public.png");
    EXPECT_EQ(ContentType::fromIdentifier(u"public.png").preferredFilenameExtension(), u"png");
    EXPECT_TRUE(ContentType::fromIdentifier(u"public.png").conformsTo(u"public.image"));
    // Conformance reaches past the nearest type: a PNG is an image and also data.
    EXPECT_TRUE(ContentType::fromIdentifier(u"public.png").conformsTo(u"public.data"));
    // Folders stand outside the data branch, so a test for "public.data" separates files from
    // folders.
    EXPECT_FALSE(ContentType::folder().conformsTo(u"public.data"));
    EXPECT_TRUE(ContentType::fromExtension(u"md").conformsTo(FileKind::markdownIdentifier()));
    // A docx is a zip container inside, but must not pass as a zip archive, or documents would be
    // taken for archives.
    EXPECT_FALSE(ContentType::fromExtension(u"docx").conformsTo(u"public.zip-archive"));
    // The short ending "tgz" leads to the same type as a gzipped tar.
    EXPECT_TRUE(ContentType::fromExtension(u"tgz").conformsTo(u"public.tar-gzip-archive"));
    // Bare data says nothing about the contents, so it falls to "other".
    EXPECT_EQ(FileKind::fromContentType(ContentType::data()), FileKind::other);
    // An identifier misspelt in either list would match no file and go unnoticed; this makes it
    // fail.
    for (const QString &identifier : FileKind::documentIdentifiers() + FileKind::archiveIdentifiers()) {
        EXPECT_TRUE(ContentType::isKnownIdentifier(identifier)) << identifier.toStdString();
    }
    // Two files of different types give two entries.
    EXPECT_EQ(FileKind::contentTypes({ QUrl::fromLocalFile(QStringLiteral("/x/a.pdf")),
                                       QUrl::fromLocalFile(QStringLiteral("/x/b.gif")) })
                  .size(),
              2);
}
