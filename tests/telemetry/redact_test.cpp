// Scrubbing personal data out of report texts.

#include "telemetry/redact.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ostrel::telemetry::Redact;

namespace {

const QStringList tokens {
    u"samira"_s, u"Samira Haddad"_s, u"Samira"_s, u"Haddad"_s, u"Studio Box"_s, u"Studio"_s, u"sh"_s
};

} // namespace

TEST(Redact, ScrubTable)
{
    struct Case {
        QString text;
        QString scrubbed;
    };
    const QList<Case> cases {
        // Links: a file URL goes whole before the path rule sees it.
        { u"open file:///home/samira/a b.png failed"_s, u"open <path> <file> failed"_s },
        { u"see https://example.com/x?token=abc now"_s, u"see <url> now"_s },
        { u"git+ssh://host/repo"_s, u"<url>"_s },
        // E-mail addresses, tokens, user names.
        { u"mail samira.h@mail.example.org today"_s, u"mail <email> today"_s },
        // Paths swallow the rest of the sentence up to a stop character.
        { u"cannot write /home/samira/My Files/report final, try again"_s, u"cannot write <path>, try again"_s },
        { u"at ~/Desktop/x (code 2)"_s, u"at <path>(code 2)"_s },
        { u"in /tmp/a;b"_s, u"in <path>;b"_s },
        { u"/usr/lib/x.pdf"_s, u"/usr/lib/<file>"_s },
        // Quoted names keep their marks.
        { u"Could not read “holiday plan.docx”."_s, u"Could not read “<file>”."_s },
        { u"«secret» and \"quoted name\""_s, u"«<file>» and \"<file>\""_s },
        { u"\""_s + QString(201, u'a') + u"\""_s, u"\""_s + QString(201, u'a') + u"\""_s },
        // Numbers of six digits or more.
        { u"id 12345 and 123456"_s, u"id 12345 and <n>"_s },
        // File names by extension, in any case, ending at a word boundary.
        { u"IMG_0001.JPEG is broken"_s, u"<file> is broken"_s },
        { u"archive.tar.gz"_s, u"<file>"_s },
        { u"version.2 and notes.mdx"_s, u"version.2 and notes.mdx"_s },
        // Names: the full name goes as one piece, in any case; short tokens never.
        { u"by Samira Haddad"_s, u"by <user>"_s },
        { u"SAMIRA HADDAD and haddad"_s, u"<user> and <user>"_s },
        { u"host Studio Box here"_s, u"host <user> here"_s },
        { u"sh is short"_s, u"sh is short"_s },
        // Whitespace is tidied.
        { u"  a\t\tb\n\nc  "_s, u"a b c"_s },
        { u" \t\n \r\n"_s, u""_s },
        { u""_s, u""_s },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Redact::scrub(c.text, 1000, tokens), c.scrubbed) << c.text.toStdString();
    }
}

TEST(Redact, CutComesLastAndCountsWholeCharacters)
{
    const QString cut = Redact::scrub(u"abc def ghi"_s, 4, {});
    EXPECT_EQ(cut, u"abc "_s);
    // A flag is two code points but one character; the cut never splits it.
    const QString flags = u"🇪🇬🇪🇬🇪🇬"_s;
    EXPECT_EQ(Redact::scrub(flags, 2, {}), u"🇪🇬🇪🇬"_s);
    EXPECT_EQ(Redact::scrub(u"x"_s, 0, {}), u""_s);
    // A token's length is counted in characters too: two flags are too short.
    EXPECT_EQ(Redact::scrub(u"🇪🇬🇪🇬 x"_s, 100, { u"🇪🇬🇪🇬"_s }), u"🇪🇬🇪🇬 x"_s);
}

TEST(Redact, TokenCandidates)
{
    struct Case {
        QString login;
        QString fullName;
        QString computer;
        QString host;
        QStringList tokens;
    };
    const QList<Case> cases {
        { u"samira"_s,
            u"Samira Haddad"_s,
            u"Samira's MacBook Pro"_s,
            u"samiras-mbp"_s,
            { u"samira"_s,
                u"Samira Haddad"_s,
                u"Samira"_s,
                u"Haddad"_s,
                u"Samira's MacBook Pro"_s,
                u"Samira's"_s,
                u"samiras-mbp"_s } },
        // Short, local and model words never become tokens; duplicates go.
        { u"jo"_s, u""_s, u"Jo mac MINI"_s, u"localhost"_s, { u"Jo mac MINI"_s } },
        { u"dev"_s, u"dev"_s, u""_s, u"LocalHost"_s, { u"dev"_s } },
        { u"ali"_s, u"Ali  Omar"_s, u""_s, u""_s, { u"ali"_s, u"Ali  Omar"_s, u"Ali"_s, u"Omar"_s } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Redact::tokensFrom(c.login, c.fullName, c.computer, c.host), c.tokens) << c.login.toStdString();
    }
}

TEST(Redact, ThisProcessesTokensIncludeTheLoginName)
{
    const QStringList &tokens = Redact::personalTokens();
    EXPECT_EQ(&tokens, &Redact::personalTokens());
    const QString login = qEnvironmentVariable("USER");
    if (login.size() >= 3) {
        EXPECT_TRUE(tokens.contains(login));
    }
    for (const QString &token : tokens) {
        EXPECT_GE(Redact::characterCount(token), 3);
    }
}
