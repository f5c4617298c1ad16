#include "x11/pasteboardreaders.h"
#include "wheel/linkreading.h"

#include "support/testsupport.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace ostrel::x11;

namespace {

std::unique_ptr<QMimeData> mime(const QMap<QString, QByteArray> &formats)
{
    auto data = std::make_unique<QMimeData>();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        data->setData(it.key(), it.value());
    }
    return data;
}

QByteArray utf16le(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(PasteboardReaders, DecideInOrder)
{
    ostrel::test::TempDir dir;
    const QString a = dir.write(u"a b.txt"_qs);
    const QString b = dir.write(u"ملف.pdf"_qs);
    const QString shortcut = dir.write(u"clip.webloc"_qs,
                                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key>"
                                       "<string>https://example.com/watch</string></dict></plist>");
    const QByteArray aUrl = QUrl::fromLocalFile(a).toEncoded();
    const QByteArray bUrl = QUrl::fromLocalFile(b).toEncoded();
    const QByteArray sUrl = QUrl::fromLocalFile(shortcut).toEncoded();
    const QString uriList = u"text/uri-list"_qs;

    const struct {
        const char *name;
        QMap<QString, QByteArray> formats;
        std::optional<DraggedItems> expected;
    } cases[] = {
        { "files", { { uriList, aUrl + "\r\n" + bUrl + "\r\n" } },
          DraggedItems { { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) }, false } },
        { "commentsAndLocalhost", { { uriList, "# comment\r\nfile://localhost" + QUrl::fromLocalFile(a).toEncoded().mid(7) + "\r\n" } },
          DraggedItems { { QUrl::fromLocalFile(a) }, false } },
        { "oneShortcut", { { uriList, sUrl + "\r\n" } },
          DraggedItems { { QUrl(u"https://example.com/watch"_qs) }, false } },
        { "shortcutAmongFiles", { { uriList, sUrl + "\r\n" + aUrl + "\r\n" } },
          DraggedItems { { QUrl::fromLocalFile(shortcut), QUrl::fromLocalFile(a) }, false } },
        { "webLinkInUriList", { { uriList, "https://example.com/v?id=1\r\n" } },
          DraggedItems { { QUrl(u"https://example.com/v?id=1"_qs) }, false } },
        { "otherMachineIsNoFile", { { uriList, "file://far-away/etc/passwd\r\n" } }, std::nullopt },
        { "ftpSkippedThenWeb", { { uriList, "ftp://example.com/x\r\nhttps://example.com/y\r\n" } },
          DraggedItems { { QUrl(u"https://example.com/y"_qs) }, false } },
        { "mozUrl", { { u"text/x-moz-url"_qs, utf16le(u"https://example.com/m\nTitle"_qs) } },
          DraggedItems { { QUrl(u"https://example.com/m"_qs) }, false } },
        { "netscapeUrl", { { u"_NETSCAPE_URL"_qs, "https://example.com/n\nTitle" } },
          DraggedItems { { QUrl(u"https://example.com/n"_qs) }, false } },
        { "plainTextLink", { { u"text/plain;charset=utf-8"_qs, "look: https://example.com/p here" } },
          DraggedItems { { QUrl(u"https://example.com/p"_qs) }, false } },
        { "plainTextWithoutLink", { { u"text/plain"_qs, "no link, only example.com" } }, std::nullopt },
        // A URL list that cannot be read falls through to the plain text.
        { "brokenListThenText", { { uriList, "not a url\r\n" }, { u"text/plain"_qs, "https://example.com/t" } },
          DraggedItems { { QUrl(u"https://example.com/t"_qs) }, false } },
        { "promise", { { u"XdndDirectSave0"_qs, {} }, { u"text/plain"_qs, "name.zip" } }, DraggedItems { {}, true } },
        { "nothing", { { u"image/png"_qs, "\x89PNG" } }, std::nullopt },
    };
    for (const auto &c : cases) {
        const auto data = mime(c.formats);
        EXPECT_EQ(readDraggedItems(*data, ostrel::wheelui::linkReading()), c.expected) << c.name;
    }
}

TEST(PasteboardReaders, FileURLsAreAllOrNothing)
{
    const auto data = mime({ { u"text/uri-list"_qs, "file:///tmp/a\r\nnot a url\r\n" } });
    EXPECT_TRUE(pasteboardFileURLs(*data, ostrel::wheelui::linkReading()).isEmpty());
}

// What a drop target that takes files and links together reads.
TEST(PasteboardReaders, FilesAndWebLinksTogether)
{
    ostrel::test::TempDir dir;
    const QString a = dir.write(u"a.txt"_qs);
    const QString shortcut = dir.write(u"site.desktop"_qs, "[Desktop Entry]\nType=Link\nURL=https://example.com/s\n");
    const QByteArray aUrl = QUrl::fromLocalFile(a).toEncoded();
    const struct {
        const char *name;
        QByteArray list;
        QList<QUrl> expected;
    } cases[] = {
        { "both, in order", "https://example.com/x\r\n" + aUrl + "\r\n",
          { QUrl(u"https://example.com/x"_qs), QUrl::fromLocalFile(a) } },
        { "other schemes left out", "mailto:a@b.c\r\nsmb://host/share\r\n" + aUrl + "\r\njavascript:alert(1)\r\n",
          { QUrl::fromLocalFile(a) } },
        { "another machine's file", "file://far-away/etc/passwd\r\n", {} },
        { "a link with a password", "https://user:secret@example.com/\r\n", {} },
        { "one link file", QUrl::fromLocalFile(shortcut).toEncoded() + "\r\n", { QUrl(u"https://example.com/s"_qs) } },
        { "unreadable", "not a url\r\n" + aUrl + "\r\n", {} },
    };
    for (const auto &c : cases) {
        const auto data = mime({ { u"text/uri-list"_qs, c.list } });
        EXPECT_EQ(pasteboardURLs(*data, ostrel::wheelui::linkReading()), c.expected) << c.name;
    }
}

TEST(PasteboardReaders, TheFirstWebUrlDecides)
{
    // The first web URL is not a qualifying link; no later URL and no text is tried.
    const auto data = mime({ { u"text/uri-list"_qs, "https://user@example.com/\r\nhttps://example.com/ok\r\n" },
                             { u"text/plain"_qs, "https://example.com/text" } });
    EXPECT_FALSE(pasteboardWebLink(*data, ostrel::wheelui::linkReading()).has_value());
}

} // namespace
