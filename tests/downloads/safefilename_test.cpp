#include "downloads/downloadconfig.h"
#include "downloads/downloadkind.h"
#include "downloads/safefilename.h"

#include <gtest/gtest.h>

using namespace ostrel::downloads;

namespace {

TEST(SafeFileName, Cleans)
{
    const struct {
        QString in;
        std::optional<QString> expected;
    } cases[] = {
        { u"Clip: part 1/2.mp4"_qs, u"Clip- part 1-2.mp4"_qs },
        { u"a\\b\u0007c\nd.txt"_qs, u"a-b-c-d.txt"_qs },
        { u"  ..  "_qs, std::nullopt },
        { u"."_qs, std::nullopt },
        { u""_qs, std::nullopt },
        { u"..hidden.mp4"_qs, u"hidden.mp4"_qs },
        { u"..."_qs, u""_qs },
        { u"../../etc/passwd"_qs, u"-..-etc-passwd"_qs },
        // Format characters that can disguise a name are dropped:
        // bidirectional controls that would show "gpj.exe" as "exe.jpg",
        // marks, isolates, zero-width spaces and the word joiner.
        { u"\u202Egpj.exe"_qs, u"gpj.exe"_qs },
        { u"invoice\u202Efdp.desktop"_qs, u"invoicefdp.desktop"_qs },
        { u"a\u200Eb\u200Fc\u061Cd\u2066e\u2069.txt"_qs, u"abcde.txt"_qs },
        { u"\uFEFFpay\u200Bpal\u2060.pdf"_qs, u"paypal.pdf"_qs },
        { u" \u202E "_qs, std::nullopt },
        // The joiners and tags that are part of a word or an emoji stay: a
        // Persian word with its non-joiner, a family, a rainbow flag, the
        // flag of England (tags closed by the cancel tag).
        { u"می\u200Cخواهم.txt"_qs, u"می\u200Cخواهم.txt"_qs },
        { u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family.png"_qs,
            u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family.png"_qs },
        { u"\U0001F3F3\uFE0F\u200D\U0001F308.txt"_qs, u"\U0001F3F3\uFE0F\u200D\U0001F308.txt"_qs },
        { u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.txt"_qs,
            u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.txt"_qs },
        // A joiner that joins nothing, and tags outside an emoji's closed
        // sequence, only hide.
        { u"\u200Dname \u200C.txt\u200D"_qs, u"name .txt"_qs },
        { u"a\u200C\u202Eb.txt"_qs, u"ab.txt"_qs },
        { u"a\U000E0067\U000E007F.txt"_qs, u"a.txt"_qs },
        { u"\U0001F3F4\U000E0067\U000E0062.txt"_qs, u"\U0001F3F4.txt"_qs },
        { u"  فيديو.mp4  "_qs, u"فيديو.mp4"_qs },
        // Control characters become hyphens before the ends are trimmed.
        { u"name.mp4\t"_qs, u"name.mp4-"_qs },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(safeFileName(c.in), c.expected) << qPrintable(c.in);
    }
}

TEST(SafeFileName, KeepsWholeCharactersWithinTheDiskLimit)
{
    const QString latin(300, u'a');
    EXPECT_EQ(safeFileName(latin), QString(maxFileNameCharacters, u'a'));

    // 180 Arabic letters would pass the 255-byte limit of a Linux name.
    const QString arabic(300, QChar(0x0627));
    const QString cut = safeFileName(arabic).value();
    EXPECT_LE(cut.toUtf8().size(), maxFileNameBytes);
    EXPECT_EQ(cut, QString(maxFileNameBytes / 2, QChar(0x0627)));

    // An emoji is never split between its surrogates.
    QString emoji;
    for (int i = 0; i < 200; ++i) {
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    const QString emojiCut = safeFileName(emoji).value();
    EXPECT_EQ(emojiCut.size() % 2, 0);
    EXPECT_FALSE(emojiCut.back().isHighSurrogate());
}

TEST(SafeFileName, MimeTypeExtension)
{
    EXPECT_EQ(mimeTypeExtension(u"video/MP4"_qs), u"mp4"_qs);
    EXPECT_EQ(mimeTypeExtension(u"application/x-subrip"_qs), u"srt"_qs);
    EXPECT_EQ(mimeTypeExtension(u"audio/webm"_qs), u"webm"_qs);
    EXPECT_FALSE(mimeTypeExtension(u"application/octet-stream"_qs).has_value());
    EXPECT_FALSE(mimeTypeExtension(QString()).has_value());
}

TEST(DownloadKind, RawValues)
{
    const QStringList raw { u"video"_qs,     u"videoMax"_qs,   u"audioMP3"_qs, u"audioOriginal"_qs,
                            u"subtitles"_qs, u"transcript"_qs, u"thumbnail"_qs };
    const QList<DownloadKind> all = DownloadKind::allCases();
    ASSERT_EQ(all.size(), raw.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), raw[i]);
        EXPECT_EQ(DownloadKind::fromRaw(raw[i]), all[i]);
    }
    EXPECT_FALSE(DownloadKind::fromRaw(u"Video"_qs).has_value());
    EXPECT_FALSE(DownloadKind::fromRaw(u""_qs).has_value());
}

TEST(DownloadConfig, BasesAndUserAgent)
{
    const QList<QUrl> bases = DownloadConfig::parseBases(
        u" https://a.example/ , http://127.0.0.1:8080/api\nftp://x.example/ https://u:p@y.example/ nonsense"_qs);
    ASSERT_EQ(bases.size(), 2);
    EXPECT_EQ(bases[0], QUrl(u"https://a.example/"_qs));
    EXPECT_EQ(bases[1], QUrl(u"http://127.0.0.1:8080/api/"_qs));

    EXPECT_EQ(DownloadConfig::makeUserAgent(u"1.2"_qs), u"OstrelTools-Linux/1.2"_qs);
    EXPECT_EQ(DownloadConfig::makeUserAgent(std::nullopt), u"OstrelTools-Linux/0"_qs);
    EXPECT_TRUE(DownloadConfig::userAgent().startsWith(u"OstrelTools-Linux/"_qs));
    EXPECT_EQ(DownloadConfig::youTubeQualityCap, 1440);
}

} // namespace
