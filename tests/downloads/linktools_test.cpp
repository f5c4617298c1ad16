#include "downloads/linktools.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

using ostrel::downloads::LinkTools;

namespace {

struct FirstLinkCase {
    const char *name;
    QString text;
    QString expected; // empty: none
};

class FirstLink : public ::testing::TestWithParam<FirstLinkCase> { };

TEST_P(FirstLink, FindsOnlyAQualifyingFirstLink)
{
    const auto &c = GetParam();
    const auto link = LinkTools::firstLink(c.text);
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(link.has_value()) << qPrintable(link ? link->toString() : QString());
    } else {
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->toString(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    FirstLink,
    ::testing::Values(
        FirstLinkCase { "plain", u"https://example.com/watch?v=1"_qs, u"https://example.com/watch?v=1"_qs },
        FirstLinkCase { "inText", u"see https://example.com/a, then more"_qs, u"https://example.com/a"_qs },
        FirstLinkCase { "blankLines", u"\n\n  http://example.org/x \n\n"_qs, u"http://example.org/x"_qs },
        FirstLinkCase { "parenthesised", u"(https://example.com/a_(b))."_qs, u"https://example.com/a_(b)"_qs },
        FirstLinkCase { "closingParen", u"(see https://example.com/a)"_qs, u"https://example.com/a"_qs },
        FirstLinkCase { "angleBrackets", u"<https://example.com/x>"_qs, u"https://example.com/x"_qs },
        FirstLinkCase { "upperScheme", u"HTTPS://Example.com/A"_qs, u"https://example.com/A"_qs },
        FirstLinkCase { "arabicAround", u"شاهد https://example.com/v؟"_qs, u"https://example.com/v"_qs },
        FirstLinkCase { "noScheme", u"example.com/video"_qs, QString() },
        FirstLinkCase { "wwwNoScheme", u"www.example.com"_qs, QString() },
        FirstLinkCase { "ftp", u"ftp://example.com/file"_qs, QString() },
        FirstLinkCase { "ftpThenWeb", u"ftp://example.com then https://example.com"_qs, QString() },
        FirstLinkCase { "mailThenWeb", u"mailto:a@example.com https://example.com"_qs, QString() },
        FirstLinkCase { "userName", u"https://user@example.com/"_qs, QString() },
        FirstLinkCase { "password", u"https://user:secret@example.com/"_qs, QString() },
        FirstLinkCase { "noHost", u"https:///path"_qs, QString() },
        FirstLinkCase { "schemeOnly", u"https://"_qs, QString() },
        FirstLinkCase { "wordColon", u"note: https://example.com/n"_qs, u"https://example.com/n"_qs },
        FirstLinkCase { "empty", u"   \n "_qs, QString() },
        FirstLinkCase { "noLink", u"just words"_qs, QString() }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LinkTools, FirstLinkRefusesLongTexts)
{
    const QString link = u"https://example.com/"_qs;
    const QString atLimit = link + QString(LinkTools::maxTextLength - link.size(), u'a');
    EXPECT_TRUE(LinkTools::firstLink(atLimit).has_value());
    EXPECT_FALSE(LinkTools::firstLink(atLimit + u'a').has_value());
    // Surrounding white space does not count.
    EXPECT_TRUE(LinkTools::firstLink(u"\n  "_qs + atLimit + u"  \n"_qs).has_value());
}

TEST(LinkTools, DisplayHost)
{
    const struct {
        const char *url;
        const char *expected;
    } cases[] = {
        { "https://www.youtube.com/watch", "youtube.com" },
        { "https://m.example.com/", "example.com" },
        { "https://mobile.example.com/", "example.com" },
        { "https://www.m.example.com/", "m.example.com" },
        { "https://wwwx.example.com/", "wwwx.example.com" },
        { "https://example.com/", "example.com" },
        { "file:///tmp/a.txt", "" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkTools::displayHost(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.expected)) << c.url;
    }
}

QByteArray xmlPlist(const QByteArray &urlValue, const QByteArray &valueTag = "string")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>URL</key><"
        + valueTag + ">" + urlValue + "</" + valueTag + "></dict></plist>\n";
}

// A binary property list holding { "URL": url }, as macOS writes .webloc files.
QByteArray binaryPlist(const QString &url)
{
    QByteArray out("bplist00");
    QList<qint64> offsets;
    offsets << out.size(); // 0: the dictionary
    out.append(char(0xD1)).append(char(1)).append(char(2));
    offsets << out.size(); // 1: "URL"
    out.append(char(0x53)).append("URL");
    offsets << out.size(); // 2: the link, UTF-16 so that any text fits
    if (url.size() < 15) {
        out.append(char(0x60 | url.size()));
    } else {
        out.append(char(0x6F)).append(char(0x10)).append(char(url.size()));
    }
    for (QChar c : url) {
        out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const qint64 table = out.size();
    for (qint64 o : offsets) {
        out.append(char(o));
    }
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(offsets.size());
    trailer[23] = 0; // top object
    trailer[31] = char(table);
    return out + trailer;
}

TEST(LinkTools, ShortcutFiles)
{
    ostrel::test::TempDir dir;
    const struct {
        const char *name;
        QByteArray content;
        const char *expected; // empty: none
    } cases[] = {
        { "a.webloc", xmlPlist("https://example.com/x"), "https://example.com/x" },
        { "b.WEBLOC", binaryPlist(u"https://example.com/binary"_qs), "https://example.com/binary" },
        { "c.webloc", binaryPlist(u"https://example.com/مرحبا"_qs), "https://example.com/%D9%85%D8%B1%D8%AD%D8%A8%D8%A7" },
        // The plist decides even when text lines would give a link.
        { "d.webloc", xmlPlist("ftp://example.com") + "\nURL=https://example.com/y\n", "" },
        { "e.url", "[InternetShortcut]\r\nURL=https://example.com/z\r\n", "https://example.com/z" },
        { "f.url", "[InternetShortcut]\r\nurl=https://example.com/lower\r\nURL=https://example.com/2\r\n",
          "https://example.com/lower" },
        { "g.url", "[InternetShortcut]\nURL=ftp://example.com/\nURL=https://example.com/\n", "" },
        { "h.url", "[InternetShortcut]\n", "" },
        { "i.url", "\xff\xfe\x00garbage", "" },
        { "j.txt", "URL=https://example.com/txt", "" },
        // A plist whose URL is not a text falls through to the lines.
        { "k.webloc", xmlPlist("5", "integer"), "" },
    };
    for (const auto &c : cases) {
        const QString path = dir.write(QString::fromUtf8(c.name), c.content);
        const auto link = LinkTools::linkFromShortcutFile(QUrl::fromLocalFile(path));
        if (*c.expected == 0) {
            EXPECT_FALSE(link.has_value()) << c.name;
        } else {
            ASSERT_TRUE(link.has_value()) << c.name;
            EXPECT_EQ(link->toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.name;
        }
    }
    EXPECT_FALSE(LinkTools::linkFromShortcutFile(dir.url(u"missing.url"_qs)).has_value());
    EXPECT_FALSE(LinkTools::linkFromShortcutFile(QUrl(u"https://example.com/a.url"_qs)).has_value());
}

} // namespace
