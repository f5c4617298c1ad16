/*
 * Pins the exact HTML made from Markdown, as tables of input and expected output. Block cases go
 * through a whole page and have its body cut out again, while inline cases call the inline
 * converter directly. The remaining tests cover link targets, the limit on nested quotes, the page
 * frame and line endings. Strings are compared whole, so a changed newline or attribute order
 * fails a case.
 */
#include "documents/markdownhtml.h"

#include <gtest/gtest.h>

using ostrel::documents::MarkdownHTML;

namespace {

// The page's body: what stands between "<body>\n" and "\n</body>".
QString body(const QString &markdown)
{
    const QString page = MarkdownHTML::page(markdown, QString());
    // The 7 is the length of "<body>\n". For an empty body the page holds "<body>\n\n</body>", so
    // start and end meet at the second newline and mid() gives an empty string.
    const qsizetype start = page.indexOf(u"<body>\n") + 7;
    const qsizetype end = page.lastIndexOf(u"\n</body>");
    return page.mid(start, end - start);
}

struct Case {
    const char *markdown;
    const char *body;
};

} // namespace

TEST(MarkdownHTML, BlockRules)
{
    // A heading takes one to six hashes and then a space; a seventh hash, a tab or a missing space
    // leaves a paragraph. Trailing spaces go, but closing hashes stay in the title. Changing from
    // bullets to numbers closes one list and opens another, and a fence that is not closed runs to
    // the end of the text.
    const Case cases[] = {
        { "# Title", "<h1>Title</h1>" },
        { "###### Six", "<h6>Six</h6>" },
        { "####### Seven", "<p>####### Seven</p>" },
        { "#Title", "<p>#Title</p>" },
        { "#", "<p>#</p>" },
        { "#\tTab", "<p>#\tTab</p>" },
        { "## Two ##  ", "<h2>Two ##</h2>" },
        { "one\ntwo", "<p>one two</p>" },
        { "- a\n- b\n1. c", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>" },
        { "* a\n\n+ b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>" },
        { "- a\ntext", "<ul>\n<li>a</li>\n</ul>\n<p>text</p>" },
        { "١٢. arabic digits", "<ol>\n<li>arabic digits</li>\n</ol>" },
        { "* * *", "<hr>" },
        { "- - -", "<hr>" },
        { "___", "<hr>" },
        { "----", "<p>----</p>" },
        { "**bold**", "<p><strong>bold</strong></p>" },
        { "> quote\n> > nested", "<blockquote>\n<p>quote</p>\n<blockquote>\n<p>nested</p>\n</blockquote>\n</blockquote>" },
        { "```python\nx < 1\n```", "<pre><code>x &lt; 1</code></pre>" },
        { "text\n```\nopen", "<p>text</p>\n<pre><code>open</code></pre>" },
        { "```", "<pre><code></code></pre>" },
        { "", "" },
    };
    for (const Case &c : cases) {
        // Both sides are read as UTF-8 because one row starts with Arabic digits. The input is
        // printed on failure, since the rows have no names.
        EXPECT_EQ(body(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.body)) << c.markdown;
    }
}

TEST(MarkdownHTML, InlineRules)
{
    // Emphasis still applies inside backticks, and underscores within a word are left alone. In
    // the last row the quotes in the target become &quot;, which keeps all of it inside the href
    // value instead of starting a new attribute.
    const Case cases[] = {
        { "`*b*`", "<code><em>b</em></code>" },
        { "![alt](pic.png)", "<img alt=\"alt\" src=\"pic.png\">" },
        { "[site](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>" },
        { "__strong__ and _em_ and *em*", "<strong>strong</strong> and <em>em</em> and <em>em</em>" },
        { "snake_case_name", "snake_case_name" },
        { "a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;" },
        { "[x](\"onclick=\"y)", "<a href=\"&quot;onclick=&quot;y\">x</a>" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MarkdownHTML::inlineHTML(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.body)) << c.markdown;
    }
}

TEST(MarkdownHTML, LinksAndImagesKeepOnlySafeTargets)
{
    // A refused scheme and its colon give way to "#", whatever their case. In the first row the
    // target ends at the first ")", so "javascript:alert(1" becomes "#alert(1" and the second ")"
    // follows the link as text. A target starting with "//" has no scheme to drop and gets "#" in
    // front.
    const Case cases[] = {
        { "[a](javascript:alert(1))", "<a href=\"#alert(1\">a</a>)" },
        { "[a](JAVASCRIPT:x)", "<a href=\"#x\">a</a>" },
        { "[a](data:text/html;base64,xx)", "<a href=\"#text/html;base64,xx\">a</a>" },
        { "[a](vbscript:x)", "<a href=\"#x\">a</a>" },
        { "[a](file:///etc/passwd)", "<a href=\"#///etc/passwd\">a</a>" },
        { "[a](//evil.example/x)", "<a href=\"#//evil.example/x\">a</a>" },
        { "![p](file:///etc/x.png)", "<img alt=\"p\" src=\"#///etc/x.png\">" },
        { "![p](data:image/png;base64,AA)", "<img alt=\"p\" src=\"#image/png;base64,AA\">" },
        { "[a](http://example.com)", "<a href=\"http://example.com\">a</a>" },
        { "[a](HTTPS://example.com)", "<a href=\"HTTPS://example.com\">a</a>" },
        { "[a](mailto:me@example.com)", "<a href=\"mailto:me@example.com\">a</a>" },
        { "[a](docs/page.html#top)", "<a href=\"docs/page.html#top\">a</a>" },
        { "[a](../up.md)", "<a href=\"../up.md\">a</a>" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MarkdownHTML::inlineHTML(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.body)) << c.markdown;
    }
    // A browser drops control characters before the scheme; so do we.
    EXPECT_EQ(MarkdownHTML::inlineHTML(QStringLiteral("[a](\x01javascript:x)")), QStringLiteral("<a href=\"#x\">a</a>"));
}

TEST(MarkdownHTML, DeepQuotesAreBoundedNotRecursedWithoutEnd)
{
    // A long line of ">" would otherwise nest as many renders deep.
    const QString line(200'000, u'>');
    const QString html = body(line + QStringLiteral(" deep"));
    // Equality matters here: fewer levels would mean that quotes are cut short before the limit.
    EXPECT_EQ(html.count(QStringLiteral("<blockquote>")), MarkdownHTML::maxQuoteDepth);
    EXPECT_TRUE(html.contains(QStringLiteral("&gt; deep"))) << "the rest stays as text";
}

TEST(MarkdownHTML, PageWrapsTheBodyAndEscapesTheTitle)
{
    const QString page = MarkdownHTML::page(QStringLiteral("x"), QStringLiteral("a < b & c"));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>a &lt; b "
                                               "&amp; c</title>\n<style>body{font-family:-apple-system,")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</head><body>\n<p>x</p>\n</body></html>")));
    EXPECT_TRUE(MarkdownHTML::page(QString(), QString()).endsWith(QStringLiteral("<body>\n\n</body></html>")));
}

TEST(MarkdownHTML, LineEndingsDoNotMatter)
{
    // One sample of each block kind, so a carriage return left behind in a heading, joined
    // paragraph, list or quote makes the pages differ.
    const QString text = QStringLiteral("# A\n\none\ntwo\n- x\n> q\n");
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(MarkdownHTML::page(text, QString()), MarkdownHTML::page(crlf, QString()));
}
