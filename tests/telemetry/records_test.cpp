// Report records, reference codes, date texts and the usage statistics state.

#include "telemetry/crashreport.h"
#include "telemetry/statsreport.h"
#include "telemetry/statsstate.h"
#include "telemetry/telemetry.h"

#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::telemetry;

namespace {

QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// Builds a report in which only the fields under test vary. The names at the end are the personal
// words to scrub, which is where the `<user>` in the reason test comes from.
CrashReport crash(const QString &reason,
    const QStringList &screens = {},
    const QString &version = u"1.0"_s,
    const QString &lang = u"en"_s,
    const std::optional<QString> &at = std::nullopt)
{
    return CrashReport::make(u"OT-ABCDEF"_s,
        u"m"_s,
        u"s"_s,
        reason,
        false,
        screens,
        u"mac"_s,
        u"Debian 12"_s,
        version,
        lang,
        at,
        QStringList { u"Samira Haddad"_s, u"samira"_s });
}

} // namespace

TEST(ReportCode, NewCodesAreValidAndAvoidLookAlikes)
{
    for (int i = 0; i < 300; ++i) {
        const QString code = Telemetry::newReportCode();
        ASSERT_TRUE(Telemetry::isValidReportCode(code)) << code.toStdString();
        ASSERT_TRUE(code.startsWith(u"OT-"));
        ASSERT_FALSE(code.mid(3).contains(QRegularExpression(u"[IO01]"_s))) << code.toStdString();
    }
    struct Case {
        QString code;
        bool valid;
    };
    // The prefix need not be OT, but the length, the capitals and the barred look-alikes are
    // strict. The row ending in a line break guards the end of the match: in a regular expression
    // `$` would accept a final newline.
    const QList<Case> cases {
        { u"OT-ABC234"_s, true },
        { u"ZZ-ABC234"_s, true },
        { u"OT-ABc234"_s, false },
        { u"OT-ABC2345"_s, false },
        { u"OT-ABCO23"_s, false },
        { u"OT-ABC123"_s, false },
        { u"Ot-ABC234"_s, false },
        { u" OT-ABC234"_s, false },
        { u"OT-ABC234\n"_s, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Telemetry::isValidReportCode(c.code), c.valid) << c.code.toStdString();
    }
}

TEST(ReportDates, AreUtcWithWesternDigits)
{
    const QDateTime moment = utc(2025, 1, 31, 23, 59, 58, 7);
    // In Tokyo, nine hours ahead, this moment is 08:59:58 on 1 February. Formatting without going
    // back to UTC would give the wrong day and the wrong month.
    const QDateTime inTokyo = moment.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    EXPECT_EQ(Telemetry::dayString(inTokyo), u"2025-01-31"_s);
    EXPECT_EQ(Telemetry::timestamp(inTokyo), u"2025-01-31T23:59:58.007Z"_s);
    EXPECT_EQ(Telemetry::monthOf(Telemetry::dayString(moment)), u"2025-01"_s);
}

TEST(ReportEndpoints, ShareOneHostWithFixedPaths)
{
    EXPECT_EQ(Telemetry::statsURL().path(), u"/api/stats/report"_s);
    EXPECT_EQ(Telemetry::crashURL().path(), u"/api/crash/report"_s);
    EXPECT_EQ(Telemetry::statsURL().host(), Telemetry::crashURL().host());
    EXPECT_EQ(Telemetry::statsURL().scheme(), u"https"_s);
    // A given base replaces scheme, host and port, while the path stays. The crash monitor tests
    // use this to point at a local address.
    EXPECT_EQ(Telemetry::crashURL(QUrl(u"http://127.0.0.1:8080"_s)), QUrl(u"http://127.0.0.1:8080/api/crash/report"_s));
}

TEST(ReportSending, IsSuppressedOnlyByTheKnownVariables)
{
    struct Case {
        QString name;
        QString value;
        bool suppressed;
    };
    // `OSTREL_NO_TELEMETRY` works with the value 1, while "true" does not count. Names must match
    // in full, so CONTINUOUS is not taken for CI.
    const QList<Case> cases {
        { u"CI"_s, u""_s, true },
        { u"GITHUB_ACTIONS"_s, u"true"_s, true },
        { u"OSTREL_NO_TELEMETRY"_s, u"1"_s, true },
        { u"OSTREL_NO_TELEMETRY"_s, u"true"_s, false },
        { u"OSTREL_NO_TELEMETRY"_s, u"0"_s, false },
        { u"CONTINUOUS"_s, u"1"_s, false },
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        environment.insert(c.name, c.value);
        EXPECT_EQ(Telemetry::sendingSuppressed(environment), c.suppressed) << c.name.toStdString();
    }
    EXPECT_FALSE(Telemetry::sendingSuppressed(QProcessEnvironment()));
}

TEST(StatsReport, EventHasOnlyAppAndEventAndRoundTrips)
{
    const StatsReport optout = StatsReport::eventReport(u"optout"_s);
    const QJsonObject json = optout.toJson();
    // `keys` returns them sorted, so this compares the whole set: fields the event does not use
    // are left out, not sent as null.
    EXPECT_EQ(json.keys(), (QStringList { u"app"_s, u"event"_s }));
    EXPECT_EQ(json.value(u"app"_s).toString(), u"ostrel-tools-mac"_s);
    EXPECT_EQ(StatsReport::fromJson(json), optout);

    StatsState state;
    state.tally(u"tools.zip"_s);
    const StatsReport daily = *StatsReport::daily(utc(2025, 3, 4), u"ar"_s, u"1.2.3"_s, u"Debian 12"_s, state);
    EXPECT_EQ(StatsReport::fromJson(daily.toJson()), daily);

    // A missing required key or a wrongly typed field fails the whole record.
    QJsonObject broken = daily.toJson();
    broken.remove(u"event"_s);
    EXPECT_FALSE(StatsReport::fromJson(broken));
    broken = daily.toJson();
    broken.insert(u"sessions"_s, u"3"_s);
    EXPECT_FALSE(StatsReport::fromJson(broken));
    broken = daily.toJson();
    // One wrongly typed count inside the map is enough to refuse the record.
    broken.insert(u"tools"_s, QJsonObject { { u"tools.zip"_s, true } });
    EXPECT_FALSE(StatsReport::fromJson(broken));
}

TEST(CrashReport, BoundsAndKeepsTheLastSteps)
{
    QStringList steps;
    for (int i = 1; i <= 25; ++i) {
        // Each step is 81 characters, a two-digit number, a space and 78 x's, so the cut to 60
        // shows. Of the 25 steps the first five go, leaving 06 to 25.
        steps.append(QStringLiteral("%1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(78, u'x'));
    }
    const CrashReport report = crash(u"tool:tools.zip"_s, steps, QString(30, u'9'));
    ASSERT_EQ(report.screens.size(), 20);
    EXPECT_TRUE(report.screens.first().startsWith(u"06 "));
    EXPECT_TRUE(report.screens.last().startsWith(u"25 "));
    EXPECT_EQ(report.screens.first().size(), 60);
    EXPECT_EQ(report.version, QString(20, u'9'));
    EXPECT_EQ(report.platform, u"linux"_s);
    EXPECT_EQ(report.app, u"ostrel-tools-mac"_s);

    // Without a time the key is missing altogether, and both forms must survive the round trip.
    EXPECT_FALSE(report.toJson().contains(u"at"_s));
    const CrashReport dated = crash(u"x"_s, {}, u"1"_s, u"en"_s, u"2025-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(dated.toJson().value(u"at"_s).toString(), u"2025-01-01T00:00:00.000Z"_s);
    EXPECT_EQ(CrashReport::fromJson(dated.toJson()), dated);
    EXPECT_EQ(CrashReport::fromJson(report.toJson()), report);

    QJsonObject broken = report.toJson();
    broken.remove(u"screens"_s);
    EXPECT_FALSE(CrashReport::fromJson(broken));
    broken = report.toJson();
    broken.insert(u"fatal"_s, u"no"_s);
    EXPECT_FALSE(CrashReport::fromJson(broken));
}

TEST(CrashReport, ReasonTagsStayOtherReasonsAreScrubbed)
{
    struct Case {
        QString reason;
        QString expected;
    };
    // The exact shape makes a tag: a capital T, a space after the colon or a second word turns the
    // reason into free text, and samira becomes `<user>`. The row with 61 letters holds nothing
    // personal, so it comes out unchanged either way.
    const QList<Case> cases {
        // A tag is kept as it is, even with a personal token in it.
        { u"tool:tools.image.resize"_s, u"tool:tools.image.resize"_s },
        { u"tool:samira.v2"_s, u"tool:samira.v2"_s },
        // Anything else is scrubbed like free text.
        { u"Tool:samira"_s, u"Tool:<user>"_s },
        { u"tool: samira"_s, u"tool: <user>"_s },
        { u"tool:a-b samira"_s, u"tool:a-b <user>"_s },
        { u"tool:"_s + QString(61, u'a'), u"tool:"_s + QString(61, u'a') },
        { u"fatal signal 11"_s, u"fatal signal 11"_s },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(crash(c.reason).reason, c.expected) << c.reason.toStdString();
    }
    // 205 characters go in; the reason is cut to 120.
    EXPECT_EQ(crash(u"tool:"_s + QString(200, u'a')).reason.size(), 120);
}

TEST(CrashReport, LanguageIsArabicOnlyForExactlyAr)
{
    const QList<QPair<QString, QString>> cases {
        { u"ar"_s, u"ar"_s },
        { u"AR"_s, u"en"_s },
        { u"ar-EG"_s, u"en"_s },
        { u"en"_s, u"en"_s },
        { u""_s, u"en"_s },
    };
    for (const auto &[given, expected] : cases) {
        EXPECT_EQ(crash(u"x"_s, {}, u"1"_s, given).lang, expected) << given.toStdString();
    }
}

TEST(StatsState, TallyCountsOnlyToolIdsWithinTheCaps)
{
    struct Case {
        QString id;
        bool counted;
    };
    // An id needs a known first part, in lower case, followed by one to four more:
    // `general.a.b.c.d` passes with five parts and `tools.a.b.c.d.e` fails with six. The length
    // limit is 60 characters: "tools." is 6, so 54 more fit and 55 do not.
    const QList<Case> cases {
        { u"tools.compress"_s, true },
        { u"convert.image.png"_s, true },
        { u"general.a.b.c.d"_s, true },
        { u"download.queue"_s, true },
        { u"tools"_s, false },
        { u"tools.a.b.c.d.e"_s, false },
        { u"Tools.compress"_s, false },
        { u"tools.re-size"_s, false },
        { u"other.thing"_s, false },
        { u"tools."_s + QString(55, u'a'), false }, // 61 characters
        { u"tools."_s + QString(54, u'a'), true }, // 60 characters
    };
    for (const Case &c : cases) {
        StatsState state;
        state.tally(c.id);
        EXPECT_EQ(state.tools.contains(c.id), c.counted) << c.id.toStdString();
    }

    StatsState full;
    // Fills the map to its limit of 80 ids, t0 to t79. After that a new id is refused, but a known
    // one still counts, so t3 goes from 1 to 2.
    for (int i = 0; i < StatsState::maxTools; ++i) {
        full.tally(QStringLiteral("tools.t%1").arg(i));
    }
    full.tally(u"tools.new"_s);
    full.tally(u"tools.t3"_s);
    EXPECT_EQ(full.tools.size(), 80);
    EXPECT_FALSE(full.tools.contains(u"tools.new"_s));
    EXPECT_EQ(full.tools.value(u"tools.t3"_s), 2);

    // A single count stops at 10000, so one more use changes nothing.
    full.tools[u"tools.t4"_s] = 10000;
    full.tally(u"tools.t4"_s);
    EXPECT_EQ(full.tools.value(u"tools.t4"_s), 10000);
}

TEST(StatsState, MonthlyInstallIdChangesWithTheMonth)
{
    StatsState state;
    // The id is created on the first call and kept in the state with its month; asking for another
    // month replaces both.
    const QString march = state.monthlyInstallID(u"2025-03"_s);
    EXPECT_TRUE(QRegularExpression(u"\\A[0-9a-f]{32}\\z"_s).match(march).hasMatch()) << march.toStdString();
    EXPECT_EQ(state.monthlyInstallID(u"2025-03"_s), march);
    const QString april = state.monthlyInstallID(u"2025-04"_s);
    EXPECT_NE(april, march);
    EXPECT_EQ(state.installMonth, u"2025-04"_s);

    // The month matches but no id was stored, so a matching month alone must not be enough to
    // reuse what is there.
    StatsState monthOnly;
    monthOnly.installMonth = u"2025-04"_s;
    EXPECT_EQ(monthOnly.monthlyInstallID(u"2025-04"_s).size(), 32);
}

TEST(StatsState, DailyReportIsDerivedAndSettledAfterDelivery)
{
    StatsState state;
    // Both are above what one report may carry, 50 sessions and 600 minutes, so the rest, 20 and
    // 100, has to wait for the next report.
    state.sessions = 70;
    state.minutes = 700;
    for (int i = 0; i < 5; ++i) {
        state.tally(u"tools.zip"_s);
    }
    state.tally(u"share.copyPath"_s);

    // Building the report draws the install id into `state` but takes nothing from the counters;
    // `markReported` does that once delivery is known.
    const auto first = StatsReport::daily(utc(2025, 3, 31, 23, 59), u"en"_s, u"1.4.1"_s, u"Debian 12"_s, state);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->event, u"report"_s);
    EXPECT_EQ(first->platform, u"linux"_s);
    EXPECT_EQ(first->sessions, 50);
    EXPECT_EQ(first->minutes, 600);
    EXPECT_EQ(first->firstEver, true);
    EXPECT_EQ(first->firstThisMonth, true);
    EXPECT_EQ(first->install, state.install);
    EXPECT_EQ(state.installMonth, u"2025-03"_s);
    EXPECT_EQ(state.sessions, 70) << "nothing is taken away before delivery";

    // Uses counted while the report was out stay for the next one.
    state.tally(u"tools.zip"_s);
    StatsReport delivered = *first;
    // A tool the state does not know: settling must skip it, not add it with a negative count.
    delivered.tools->insert(u"tools.gone"_s, 3);
    state.markReported(delivered, utc(2025, 3, 31, 23, 59, 30));
    EXPECT_EQ(state.sessions, 20);
    EXPECT_EQ(state.minutes, 100);
    // zip was counted 5 + 1 times and 5 were delivered, which leaves 1. An entry with nothing left
    // is removed, not kept at 0.
    EXPECT_EQ(state.tools, (QMap<QString, int> { { u"tools.zip"_s, 1 } }));
    EXPECT_EQ(state.lastDay, u"2025-03-31"_s);
    EXPECT_TRUE(state.reportedEver);

    // Once a UTC day; after midnight UTC a new one, in a new month too.
    EXPECT_FALSE(StatsReport::daily(utc(2025, 3, 31, 23, 59, 59), u"en"_s, u"1"_s, u""_s, state));
    const auto next = StatsReport::daily(utc(2025, 4, 1, 0, 0, 1), u"en"_s, u"1"_s, u""_s, state);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->firstEver, false);
    EXPECT_EQ(next->firstThisMonth, true);
    EXPECT_EQ(next->sessions, 20);
    EXPECT_NE(next->install, first->install);
    state.markReported(*next, utc(2025, 4, 1, 0, 0, 2));
    EXPECT_TRUE(state.tools.isEmpty());
    // Another day in the month already reported: a report is due, but it is no longer the first of
    // the month.
    const auto sameMonth = StatsReport::daily(utc(2025, 4, 2), u"en"_s, u"1"_s, u""_s, state);
    ASSERT_TRUE(sameMonth);
    EXPECT_EQ(sameMonth->firstThisMonth, false);
    EXPECT_TRUE(sameMonth->toJson().value(u"tools"_s).isObject()) << "an empty tools object is still sent";
}

TEST(StatsState, ReportedVersionAndLanguage)
{
    // A version goes out as given only if it is one to four groups of one to three ASCII digits
    // joined by dots. So 1.2.3.4.5 fails with five groups, 1.1000 with a group of four digits, and
    // Arabic digits are refused too.
    const QList<QPair<QString, QString>> versions {
        { u"1.4.1"_s, u"1.4.1"_s },
        { u"123"_s, u"123"_s },
        { u"1.2.3.4"_s, u"1.2.3.4"_s },
        { u"1.2.3.4.5"_s, u""_s },
        { u"1.2b"_s, u""_s },
        { u"1.1000"_s, u""_s },
        { u"1.2."_s, u""_s },
        { u"١.٢"_s, u""_s },
    };
    for (const auto &[given, sent] : versions) {
        StatsState state;
        const auto report = StatsReport::daily(utc(2025, 1, 1), u"ar"_s, given, QString(70, u'o'), state);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->version, sent) << given.toStdString();
        // The key stays in the record even when the version was refused.
        EXPECT_TRUE(report->toJson().contains(u"version"_s));
        EXPECT_EQ(report->lang, u"ar"_s);
        EXPECT_EQ(report->os->size(), 60);
    }
}

TEST(StatsState, JsonRoundTripAndStrictReading)
{
    StatsState state;
    state.tally(u"tools.zip"_s);
    state.sessions = 3;
    // Sets the id and its month, so the round trip covers them too.
    state.monthlyInstallID(u"2025-05"_s);
    EXPECT_EQ(StatsState::fromJson(state.toJson()), state);
    EXPECT_FALSE(StatsState::empty().toJson().contains(u"lastDay"_s));

    for (const QString &required : { u"reportedEver"_s, u"sessions"_s, u"minutes"_s, u"tools"_s }) {
        QJsonObject broken = state.toJson();
        broken.remove(required);
        EXPECT_FALSE(StatsState::fromJson(broken)) << required.toStdString();
    }
    QJsonObject broken = state.toJson();
    // JSON has a single number type, so a fraction has to be refused explicitly and not rounded.
    broken.insert(u"sessions"_s, 2.5);
    EXPECT_FALSE(StatsState::fromJson(broken));
    broken = state.toJson();
    // `install` is not among the required keys above, yet when present it must be text; a wrong
    // type is not treated as absent.
    broken.insert(u"install"_s, 7);
    EXPECT_FALSE(StatsState::fromJson(broken));
}
