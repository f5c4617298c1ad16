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
        // A desktop entry counts only as a Link, by its URL key alone.
        { "l.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com/d\n", "https://example.com/d" },
        { "m.desktop", "# shortcut\n[Desktop Entry]\nURL[ar]=https://example.com/ar\nURL = https://example.com/e \nType=Link\n",
          "https://example.com/e" },
        { "n.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\nURL=https://example.com/app\n", "" },
        { "o.desktop", "[Desktop Entry]\nType=Link\nExec=xdg-open https://example.com/exec\n", "" },
        { "p.desktop", "[Desktop Action x]\nType=Link\nURL=https://example.com/other-group\n", "" },
        { "q.desktop", "[Desktop Entry]\nType=Link\nURL=file:///etc/passwd\n", "" },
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

TEST(LinkTools, TypedLink)
{
    const struct {
        const char *text;
        const char *expected; // empty: none
    } cases[] = {
        { "  \nhttps://example.com/a?b=1\r\n ", "https://example.com/a?b=1" },
        { "HTTPS://example.com/A", "https://example.com/A" },
        { "http://example.com", "http://example.com" },
        { "https://example.com/a b", "" },
        { "https://example.com/a\tb", "" },
        { "https://example.com/a\xe2\x80\xa8" "b", "" }, // U+2028 inside
        { "https://exa mple.com", "" },
        { "ftp://example.com/f", "" },
        { "https://user:pw@example.com/", "" },
        { "https://user@example.com/", "" },
        { "https:///nohost", "" },
        { "example.com", "" },
        { "", "" },
    };
    for (const auto &c : cases) {
        const auto link = LinkTools::link(QString::fromUtf8(c.text));
        if (*c.expected == 0) {
            EXPECT_FALSE(link.has_value()) << c.text;
        } else {
            ASSERT_TRUE(link.has_value()) << c.text;
            EXPECT_EQ(link->toString(), QString::fromUtf8(c.expected)) << c.text;
        }
    }
    const QString base = u"https://example.com/"_qs;
    EXPECT_TRUE(LinkTools::link(base + QString(LinkTools::maxTextLength - base.size(), u'a')).has_value());
    EXPECT_FALSE(LinkTools::link(base + QString(LinkTools::maxTextLength - base.size() + 1, u'a')).has_value());
}

TEST(LinkTools, StripTracking)
{
    const QString longValue(LinkTools::maxQueryValueLength + 1, u'x');
    const QString maxValue(LinkTools::maxQueryValueLength, u'x');
    const struct {
        QString in;
        QString expected;
    } cases[] = {
        { u"https://e.com/w?utm_source=a&fbclid=b&si=c"_qs, u"https://e.com/w"_qs },
        { u"https://e.com/w?UTM_Source=a&v=1&share_id=2&b=3&__hsfp=4#t=5"_qs, u"https://e.com/w?v=1&b=3#t=5"_qs },
        { u"https://e.com/w?sid=1&source=2&s=3&t_id=4&tid=5&feature=6&pp"_qs, u"https://e.com/w?sid=1&source=2"_qs },
        { u"https://e.com/w?z=1&a=2&m=%26x"_qs, u"https://e.com/w?z=1&a=2&m=%26x"_qs },
        { u"https://e.com/w?keep="_qs + longValue + u"&v=1"_qs, u"https://e.com/w?v=1"_qs },
        { u"https://e.com/w?keep="_qs + maxValue, u"https://e.com/w?keep="_qs + maxValue },
        { u"https://e.com/w#frag"_qs, u"https://e.com/w#frag"_qs },
        { u"https://e.com/w"_qs, u"https://e.com/w"_qs },
        // Unicode word characters count for \w.
        { u"https://e.com/w?utm_مصدر=1&v=2"_qs, u"https://e.com/w?v=2"_qs },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkTools::stripTracking(QUrl(c.in)).toString(QUrl::FullyEncoded), QUrl(c.expected).toString(QUrl::FullyEncoded))
            << qPrintable(c.in);
    }
}

TEST(LinkTools, ServiceKey)
{
    const struct {
        const char *url;
        const char *expected;
    } cases[] = {
        { "https://www.youtube.com/watch?v=x", "youtube" },
        { "https://music.youtube.com/watch?v=x", "youtube" },
        { "https://M.YouTube.COM/", "youtube" },
        { "https://youtu.be/abc", "youtube" },
        { "https://bsky.app/profile/a", "bsky" },
        { "https://bsky.com/", "" },
        { "https://youtube.de/", "" },
        { "https://vimeo.com/1", "vimeo" },
        { "https://x.com/a/status/1", "twitter" },
        { "https://www.bbc.co.uk/news", "bbc" },
        { "https://co.uk/", "" },
        { "https://podcasts.apple.com/us/podcast/x", "applepodcasts" },
        { "https://apple.com/", "" },
        { "https://clips.twitch.tv/x", "twitch" },
        { "https://archive.org/details/x", "archive" },
        { "https://ok.ru/video/1", "ok" },
        { "https://localhost/", "" },
        { "https://example.com/a.zip", "" },
        { "file:///tmp/a", "" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkTools::serviceKey(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.expected)) << c.url;
    }
    // Every short host maps to a known service; every TLD row names one.
    for (auto it = LinkTools::shortHosts().cbegin(); it != LinkTools::shortHosts().cend(); ++it) {
        EXPECT_TRUE(LinkTools::services().contains(it.value())) << qPrintable(it.key());
        EXPECT_EQ(LinkTools::serviceKey(QUrl(u"https://"_qs + it.key() + u"/x"_qs)), it.value()) << qPrintable(it.key());
    }
    for (auto it = LinkTools::serviceTLDs().cbegin(); it != LinkTools::serviceTLDs().cend(); ++it) {
        EXPECT_TRUE(LinkTools::services().contains(it.key()));
    }
    EXPECT_EQ(LinkTools::services().size(), 48);
    EXPECT_EQ(LinkTools::shortHosts().size(), 25);
    EXPECT_EQ(LinkTools::serviceTLDs().size(), 6);
    EXPECT_EQ(LinkTools::displayNames().size(), 35);
}

TEST(LinkTools, YouTubeID)
{
    const struct {
        const char *url;
        const char *expected; // empty: none
    } cases[] = {
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/watch?list=PL1&v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ" },
        { "https://m.youtube.com/watch?v=a-b_c1234DE", "a-b_c1234DE" },
        { "https://music.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/embed/dQw4w9WgXcQ?x=1", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/live/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/v/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://youtu.be/dQw4w9WgXcQ?si=x", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/watch?v=dQw4w9WgXc", "" },
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQQ", "" },
        { "https://www.youtube.com/playlist?list=PL123456789", "" },
        { "https://www.youtube.com/@channel", "" },
        { "https://www.youtube.com/watch/dQw4w9WgXcQ", "" },
        { "https://youtu.be/", "" },
        { "https://vimeo.com/shorts/dQw4w9WgXcQ", "" },
        { "https://www.youtube.com/watch?V=dQw4w9WgXcQ", "" },
    };
    for (const auto &c : cases) {
        const auto id = LinkTools::youTubeID(QUrl(QString::fromUtf8(c.url)));
        if (*c.expected == 0) {
            EXPECT_FALSE(id.has_value()) << c.url;
        } else {
            EXPECT_EQ(id.value_or(QString()), QString::fromUtf8(c.expected)) << c.url;
        }
    }
}

TEST(LinkTools, ServiceNames)
{
    EXPECT_EQ(LinkTools::serviceDisplayName(u"YouTube"_qs), u"YouTube"_qs);
    EXPECT_EQ(LinkTools::serviceDisplayName(u"bluesky"_qs), u"Bluesky"_qs);
    EXPECT_FALSE(LinkTools::serviceDisplayName(u"newgrounds"_qs).has_value());

    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        { u"YouTube"_qs, u"YouTube"_qs },
        { u"twitter"_qs, u"X (Twitter)"_qs },
        { u"newgrounds"_qs, u"Newgrounds"_qs },
        { u"SOME service"_qs, u"Some"_qs },
        { u""_qs, std::nullopt },
        { u" leading"_qs, std::nullopt },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkTools::serviceLabel(c.text), c.expected) << qPrintable(c.text);
    }
}

} // namespace
