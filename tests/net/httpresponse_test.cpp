/*
 * Checks how a response derives a file name and MIME type from its headers and URL, and how
 * headers are looked up and replaced on responses and requests.
 */
#include "net/httprequest.h"
#include "net/httpresponse.h"

#include <gtest/gtest.h>

using ostrel::net::HttpRequest;
using ostrel::net::HttpResponse;

TEST(HttpResponse, SuggestedFileNameNeverLeavesTheFolder)
{
    struct Case {
        const char *disposition; // null: no header
        const char *url;
        std::optional<QString> expected;
    };
    // Only the last path component survives, so "../../etc/passwd" becomes "passwd". A name of
    // ".." leaves nothing usable, and the URL's last segment, data.bin, is taken instead. If that
    // fails too, there is no name. The control-character literal is split because "\x01b" would be
    // read as one hex escape.
    const Case cases[] = {
        { "attachment; filename=\"report.pdf\"", "http://h/x", QStringLiteral("report.pdf") },
        { "attachment; filename=plain.txt", "http://h/x", QStringLiteral("plain.txt") },
        { "attachment; filename*=UTF-8''%D8%AA%D9%82%D8%B1%D9%8A%D8%B1.pdf; filename=\"fallback.pdf\"",
            "http://h/x",
            QString::fromUtf8("تقرير.pdf") },
        { "attachment; filename=\"../../etc/passwd\"", "http://h/x", QStringLiteral("passwd") },
        { "attachment; filename=\"..\\\\..\\\\win.ini\"", "http://h/x", QStringLiteral("win.ini") },
        { "attachment; filename=\"..\"", "http://h/dir/data.bin", QStringLiteral("data.bin") },
        { "attachment; filename=\"a\x01"
          "b\x7f.txt\"",
            "http://h/x",
            QStringLiteral("ab.txt") },
        { "attachment; filename*=UTF-8''..%2F..%2Fevil.sh", "http://h/x", QStringLiteral("evil.sh") },
        { nullptr, "http://h/path/My%20File.zip?x=1", QStringLiteral("My File.zip") },
        { nullptr, "http://h/", std::nullopt },
        { nullptr, "http://h/a/..%2F..", std::nullopt },
    };
    for (const Case &c : cases) {
        HttpResponse response;
        response.url = QUrl::fromEncoded(c.url);
        if (c.disposition) {
            response.headers.append({ QByteArray("Content-Disposition"), QByteArray(c.disposition) });
        }
        EXPECT_EQ(response.suggestedFileName(), c.expected) << c.disposition << " " << c.url;
    }
}

TEST(HttpResponse, HeadersAreFoundWithoutRegardToCase)
{
    HttpResponse response;
    response.headers = { { QByteArray("content-type"), QByteArray("Text/HTML; charset=utf-8") },
        { QByteArray("X-A"), QByteArray("1") },
        { QByteArray("x-a"), QByteArray("2") } };
    EXPECT_EQ(response.mimeType(), QStringLiteral("text/html"));
    // Two headers match here; the first one in the list wins.
    EXPECT_EQ(response.header("X-a"), QByteArray("1"));
    EXPECT_FALSE(response.header("Missing"));
}

TEST(HttpRequest, RangeAndHeadersReplaceEarlierOnes)
{
    HttpRequest request(QUrl(QStringLiteral("http://h/")));
    request.setByteRange(10, 19);
    EXPECT_EQ(request.header("range"), QByteArray("bytes=10-19"));
    // Without an end the range stays open: "bytes=20-". It replaces the earlier "bytes=10-19", so
    // the request still holds one header.
    request.setByteRange(20);
    EXPECT_EQ(request.header("Range"), QByteArray("bytes=20-"));
    EXPECT_EQ(request.headers.size(), 1);
}
