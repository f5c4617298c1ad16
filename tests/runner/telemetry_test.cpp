/*
 * Covers the rules that keep diagnostic data small and free of personal content. A breadcrumb line
 * is built from a time, a kind and a detail, and is refused as a whole if either part breaks its
 * pattern. The reference code and the step log are tested on their own: the first for its shape
 * and variety, the second for its limits on count and length.
 */
#include "telemetry/breadcrumb.h"
#include "telemetry/referencecode.h"
#include "telemetry/steplog.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::telemetry;

namespace {

// Minutes and seconds have one digit, so the expected 13:04:09 also proves the padding with zeros.
const QDateTime noonish(QDate(2024, 3, 5), QTime(13, 4, 9), Qt::UTC);

} // namespace

TEST(Breadcrumb, LineFollowsTheKindAndDetailRules)
{
    struct Case {
        QString kind;
        QString detail;
        // Absent when the line must be refused; nothing is shortened or cleaned to make it fit.
        std::optional<QString> line;
    };
    const QList<Case> cases {
        { u"tool"_s, u"convert.image.png"_s, u"13:04:09 tool:convert.image.png"_s },
        { u"wheel"_s, u"share"_s, u"13:04:09 wheel:share"_s },
        { u"launch"_s, {}, u"13:04:09 launch"_s },
        { u"tool"_s, u"tools.image.removeBackground"_s, u"13:04:09 tool:tools.image.removeBackground"_s },
        // Kinds: 2 to 12 lower-case letters.
        { u"t"_s, {}, std::nullopt },
        { u"Tool"_s, {}, std::nullopt },
        { u"abcdefghijklm"_s, {}, std::nullopt },
        { u"tool1"_s, {}, std::nullopt },
        // Details: a tool id, or a short lower-case token; never a name or a path.
        { u"tool"_s, u"/home/sam/secret.pdf"_s, std::nullopt },
        { u"tool"_s, u"Photo"_s, std::nullopt },
        { u"tool"_s, u"other.image.png"_s, std::nullopt },
        { u"tool"_s, u"tools"_s, u"13:04:09 tool:tools"_s },
        { u"tool"_s, u"tools.a.b.c.d.e"_s, std::nullopt },
        { u"tool"_s, u"abcdefghijklmnopqrstuvwxy"_s, std::nullopt },
        { u"tool"_s, u"tools."_s + QString(60, u'a'), std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Breadcrumb::line(c.kind, c.detail, noonish), c.line) << c.kind.toStdString() << " "
                                                                        << c.detail.toStdString();
    }
}

TEST(Breadcrumb, TimeIsWrittenInUtc)
{
    // Cairo is two hours ahead on this date, so its clock reads 15:04:09 and the line has to
    // convert it back.
    const QDateTime cairo = noonish.toTimeZone(QTimeZone(QByteArrayLiteral("Africa/Cairo")));
    EXPECT_EQ(Breadcrumb::line(u"tool"_s, {}, cairo), u"13:04:09 tool"_s);
}

TEST(ReferenceCode, IsOtAndSixCharactersOfTheAlphabet)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = ReferenceCode::make();
        ASSERT_TRUE(ReferenceCode::isWellFormed(code)) << code.toStdString();
        ASSERT_EQ(code.size(), 9);
        for (const QChar c : { u'I', u'O', u'0', u'1' }) {
            // Skips the first three characters, because the fixed prefix `OT-` itself contains an
            // O.
            ASSERT_FALSE(code.mid(3).contains(c));
        }
        seen.insert(code);
    }
    // The codes are random and may repeat, so a few duplicates among 200 are allowed.
    EXPECT_GT(seen.size(), 190);
    // One character short, then a letter outside the alphabet, then a wrong prefix.
    EXPECT_FALSE(ReferenceCode::isWellFormed(u"OT-ABC12"));
    EXPECT_FALSE(ReferenceCode::isWellFormed(u"OT-ABCDEI"));
    EXPECT_FALSE(ReferenceCode::isWellFormed(u"XX-ABCDEF"));
}

TEST(StepLog, KeepsTheLastTwentyLinesCutToSixty)
{
    StepLog log;
    for (int i = 0; i < 25; ++i) {
        // The number in front identifies the line after the cut. Of 0 to 24 the first five are
        // dropped, so 5 to 24 remain, each cut at its end from over 80 characters to 60.
        log.append(QStringLiteral("%1 ").arg(i) + QString(80, u'x'));
    }
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 20);
    EXPECT_TRUE(lines.first().startsWith(u"5 "));
    EXPECT_TRUE(lines.last().startsWith(u"24 "));
    for (const QString &line : lines) {
        EXPECT_EQ(line.size(), 60);
    }
}
