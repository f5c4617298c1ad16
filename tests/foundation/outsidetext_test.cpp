#include "foundation/outsidetext.h"

#include <gtest/gtest.h>

using ostrel::foundation::withoutHiddenCharacters;

namespace
{

// Tag characters spelling `text` (tag letters, digits, the tag full stop).
QString tags(const char *text)
{
    QString out;
    for (const char *c = text; *c; ++c) {
        const char32_t tag = 0xE0000 + static_cast<unsigned char>(*c);
        out += QString::fromUcs4(&tag, 1);
    }
    return out;
}

const QString cancelTag = QString::fromUcs4(U"\U000E007F", 1);
const QString blackFlag = QString::fromUcs4(U"\U0001F3F4", 1);

} // namespace

// The format characters that belong to a word or an emoji stay; the same
// characters anywhere else hide something, and go.
TEST(OutsideText, KeepsOnlyTheJoinersAndTagsThatBelongToTheirWords)
{
    const QString england = blackFlag + tags("gbeng") + cancelTag;
    const struct {
        const char *what;
        QString in;
        QString expected;
    } cases[] = {
        // Kept: a Persian word's non-joiner, Devanagari and Malayalam
        // conjuncts' joiners, emoji sequences, subdivision flags.
        { "Persian non-joiner", u"می\u200Cخواهم.txt"_qs, u"می\u200Cخواهم.txt"_qs },
        { "non-joiner after a vowel sign", u"بِ\u200Cخ"_qs, u"بِ\u200Cخ"_qs },
        { "Devanagari half form", u"क्\u200Dष.txt"_qs, u"क्\u200Dष.txt"_qs },
        { "Devanagari non-joiner", u"क्\u200Cष"_qs, u"क्\u200Cष"_qs },
        { "family",
            u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family.png"_qs,
            u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family.png"_qs },
        { "skin tones",
            u"\U0001F469\U0001F3FD\u200D\U0001F4BB.png"_qs,
            u"\U0001F469\U0001F3FD\u200D\U0001F4BB.png"_qs },
        { "rainbow flag", u"\U0001F3F3\uFE0F\u200D\U0001F308.txt"_qs, u"\U0001F3F3\uFE0F\u200D\U0001F308.txt"_qs },
        { "England's flag", england + u".txt", england + u".txt" },
        { "Scotland's flag", blackFlag + tags("gbsct") + cancelTag, blackFlag + tags("gbsct") + cancelTag },
        // Dropped: joiners between Latin letters or beside anything that is
        // no letter of a joining script, tags that are no flag's.
        { "joiner in a Latin name", u"rep\u200Dort.pdf"_qs, u"report.pdf"_qs },
        { "non-joiner in a Latin name", u"inv\u200Coice.pdf"_qs, u"invoice.pdf"_qs },
        { "joiner between scripts", u"ب\u200Da"_qs, u"بa"_qs },
        { "joiner after an emoji, before a letter", u"\U0001F600\u200Dexe"_qs, u"\U0001F600exe"_qs },
        { "non-joiner between emoji", u"\U0001F468\u200C\U0001F469"_qs, u"\U0001F468\U0001F469"_qs },
        { "joiners at the ends and by a space", u"\u200Dname \u200C.txt\u200D"_qs, u"name .txt"_qs },
        { "joiner beside a bidirectional control", u"a\u200C\u202Eb.txt"_qs, u"ab.txt"_qs },
        { "tags after a symbol", u"report\u00A9"_qs + tags("IGNORE.exe") + u".pdf", u"report\u00A9.pdf"_qs },
        { "closed tags after a symbol",
            u"report\u00A9"_qs + tags("ignore") + cancelTag + u".pdf",
            u"report\u00A9.pdf"_qs },
        { "tags after a letter", u"a"_qs + tags("g") + cancelTag + u".txt", u"a.txt"_qs },
        { "flag tags never closed", blackFlag + tags("gb") + u".txt", blackFlag + u".txt" },
        { "capital or stop tags on the flag", blackFlag + tags("GB.exe") + cancelTag, blackFlag },
        { "too many tags for a flag", blackFlag + tags("ignoreexe") + cancelTag, blackFlag },
        { "tags after the flag's joiner", u"\U0001F3F3\u200D"_qs + tags("gbeng") + cancelTag, u"\U0001F3F3"_qs },
        // Other hidden characters go; control characters show.
        { "bidirectional override", u"invoice\u202Efdp.desktop"_qs, u"invoicefdp.desktop"_qs },
        { "zero-width space and word joiner", u"\uFEFFpay\u200Bpal\u2060.pdf"_qs, u"paypal.pdf"_qs },
        { "control characters", u"a\tb\nc"_qs, u"a-b-c"_qs },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(withoutHiddenCharacters(c.in), c.expected) << c.what;
    }
}
