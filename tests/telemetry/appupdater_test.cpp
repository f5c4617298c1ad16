// The updater: version order, the updated notice, the feed address with its
// rollout bucket, when checks run and what the user is told, and appcasts.

#include "runner/manualscheduler.h"
#include "services/appcast.h"
#include "services/appupdater.h"
#include "services/updatefeed.h"
#include "localisation/l10n.h"
#include "shell/userdefaults.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ostrel::services::AppcastItem;
using ostrel::services::AppUpdater;
using ostrel::services::FeedFetch;
using ostrel::shell::UserDefaults;

namespace {

// Wraps ready-made item elements in a complete feed. The items are pasted in unescaped, so they
// must already be well-formed XML. An item without a link of its own takes the channel link as its
// page.
QByteArray appcast(const QByteArray &items, const QByteArray &channelLink = "https://ostreltools.example/")
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Feed</title><link>)"
        + channelLink + "</link>" + items + "</channel></rss>";
}

// A feed that answers every fetch at once with what the test set.
class FakeFeed final : public ostrel::services::UpdateFeed {
public:
    FeedFetch answer;
    QList<QUrl> fetched;
    QFuture<FeedFetch> fetch(const QUrl &url) override
    {
        // Recorded before the answer goes out, so a test can count fetches right after a check
        // starts, without running the event loop first.
        fetched.append(url);
        return QtFuture::makeReadyFuture(answer);
    }
};

class AppUpdaterTest : public ::testing::Test {
protected:
    ostrel::test::TempDir dir;
    UserDefaults defaults { dir.filePath(u"OstrelTools.conf"_s) };
    ostrel::test::ManualScheduler scheduler;
    FakeFeed feed;
    // One hour before midnight UTC on the last day of March, so that adding 3600 seconds crosses
    // into a new month. Updaters read it through a lambda, so moving it also affects those already
    // made.
    QDateTime clock { QDate(2025, 3, 31), QTime(23, 0), QTimeZone::utc() };
    QString language = u"en"_s;
    QStringList told;
    QList<AppUpdater::CheckFailure> failures;
    std::optional<QString> feedBase;

    // Notices become short strings in `told`, and failures are also kept whole in `failures`. The
    // lambdas capture `this`, and the scheduler and feed go in by address, so the updater must not
    // outlive the fixture. `language` and `clock` are read when asked for, but `feedBase` is read
    // here, so a test sets it before calling.
    std::unique_ptr<AppUpdater> make(const QString &version)
    {
        return std::make_unique<AppUpdater>(
            defaults,
            AppUpdater::Config {
                .version = version,
                .feedBaseOverride = feedBase,
                .language = [this] { return language; },
                .now = [this] { return clock; },
                .scheduler = &scheduler,
                .feed = &feed,
                .notices = {
                    .updated = [this](const QString &v) { told.append(u"updated "_s + v); },
                    .available = [this](const AppcastItem &item) { told.append(u"available "_s + item.version); },
                    .upToDate = [this](const QString &v) { told.append(u"latest "_s + v); },
                    .failed = [this](const AppUpdater::CheckFailure &f) { failures.append(f); told.append(u"failed"_s); },
                },
            });
    }

    bool settled()
    {
        // Answers are ready at once; their continuations run from the event loop.
        QCoreApplication::processEvents();
        return true;
    }
};

} // namespace

TEST(AppUpdaterVersions, CompareNumericPiecesOnly)
{
    struct Case {
        QString a;
        QString b;
        std::strong_ordering order;
    };
    // A piece between dots that is not a whole number is dropped, not cut short. So "2.1b.3"
    // becomes 2, 3 and equals "2.3"; cutting 1b to 1 would have given 2, 1, 3. Missing pieces at
    // the end count as zero, which makes "1.2" equal to "1.2.0", and a minus sign is read as part
    // of the number.
    const QList<Case> cases {
        { u"1.10"_s, u"1.9"_s, std::strong_ordering::greater },
        { u"1.2"_s, u"1.2.0"_s, std::strong_ordering::equal },
        { u"2.0beta"_s, u"2"_s, std::strong_ordering::equal },
        { u"2.1b.3"_s, u"2.3"_s, std::strong_ordering::equal },
        { u"1.4"_s, u"1.4.1"_s, std::strong_ordering::less },
        { u"1..5"_s, u"1.5"_s, std::strong_ordering::equal },
        { u"-1"_s, u"0"_s, std::strong_ordering::less },
        { u""_s, u"0.0"_s, std::strong_ordering::equal },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppUpdater::compareVersions(c.a, c.b), c.order) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST_F(AppUpdaterTest, TheUpdatedNoticeShowsOnlyForANewerVersion)
{
    struct Case {
        std::optional<QVariant> stored;
        QString current;
        bool notice;
    };
    // A stored version must be both present and text to count as an earlier run. The row with the
    // number 7 gets no notice although 9.0 is higher, and going back from 1.4.1 to 1.4 is not an
    // update.
    const QList<Case> cases {
        { QVariant(u"1.4"_s), u"1.4.1"_s, true },
        { QVariant(u"1.4.1"_s), u"1.4.1"_s, false },
        { QVariant(u"1.4.1"_s), u"1.4"_s, false },
        { std::nullopt, u"1.0"_s, false },
        { QVariant(7), u"9.0"_s, false },
    };
    for (const Case &c : cases) {
        told.clear();
        if (c.stored) {
            defaults.setValue(AppUpdater::lastRunVersionKey, *c.stored);
        } else {
            defaults.remove(AppUpdater::lastRunVersionKey);
        }
        const auto updater = make(c.current);
        updater->start();
        // `start` stores the running version at once, before the notice is due, so it must have
        // read the old value first.
        EXPECT_EQ(defaults.value(AppUpdater::lastRunVersionKey).toString(), c.current);
        // The notice is due 1.5 s after `start`: still silent at 1499 ms, shown at 1500.
        scheduler.advance(1499ms);
        EXPECT_TRUE(told.isEmpty());
        scheduler.advance(1ms);
        EXPECT_EQ(told, c.notice ? QStringList { u"updated "_s + c.current } : QStringList())
            << c.current.toStdString();
    }
}

TEST_F(AppUpdaterTest, FeedAddressCarriesVersionBucketAndLanguage)
{
    const auto updater = make(u"1.4.1"_s);
    const QUrl address(*updater->feedAddress());
    EXPECT_EQ(address.toString(QUrl::RemoveQuery), u"https://updates.ostreltools.app/v1/appcast/linux.xml"_s);
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItems().size(), 3);
    EXPECT_EQ(query.queryItems().at(0).first, u"v"_s);
    EXPECT_EQ(query.queryItemValue(u"v"_s), u"1.4.1"_s);
    EXPECT_EQ(query.queryItems().at(1).first, u"b"_s);
    EXPECT_EQ(query.queryItemValue(u"lang"_s), u"en"_s);
    language = u"ar"_s;
    EXPECT_EQ(QUrlQuery(QUrl(*updater->feedAddress())).queryItemValue(u"lang"_s), u"ar"_s);

    // The bucket holds for the month, and the id is drawn again in a new one.
    const int bucket = updater->rolloutBucket();
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, 100);
    const QString id = defaults.value(AppUpdater::installKey).toString();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(updater->rolloutBucket(), bucket);
    EXPECT_EQ(defaults.value(AppUpdater::installMonthKey).toString(), u"2025-03"_s);
    clock = clock.addSecs(3600); // midnight UTC: April
    // Called for its side effect: a new id is drawn when a bucket is asked for. The test compares
    // ids and not buckets, since a new id may fall into the same one of the 100 buckets.
    updater->rolloutBucket();
    EXPECT_NE(defaults.value(AppUpdater::installKey).toString(), id);
    EXPECT_EQ(defaults.value(AppUpdater::installMonthKey).toString(), u"2025-04"_s);

    struct BaseCase {
        QString base;
        std::optional<QString> path;
    };
    // The fixed path is appended to the base as it stands, so a trailing slash gives a double one
    // and a path in the base is kept in front. A base that is no URL gives no address at all.
    const QList<BaseCase> bases {
        { u"https://mirror.example"_s, u"/v1/appcast/linux.xml"_s },
        { u"https://mirror.example/"_s, u"//v1/appcast/linux.xml"_s },
        { u"https://mirror.example/beta"_s, u"/beta/v1/appcast/linux.xml"_s },
        { u"not a url at all"_s, std::nullopt },
    };
    for (const BaseCase &c : bases) {
        feedBase = c.base;
        const std::optional<QString> text = make(u"1"_s)->feedAddress();
        EXPECT_EQ(text.has_value(), c.path.has_value()) << c.base.toStdString();
        if (text && c.path) {
            EXPECT_EQ(QUrl(*text).path(), *c.path);
        }
    }
}

TEST_F(AppUpdaterTest, ChecksStartAMinuteAfterLaunchOrWhenTheUserAsks)
{
    // `badAnswer` only fills the field here. When the fetch brought a body, the outcome comes from
    // reading that body, as the up-to-date result further down shows.
    feed.answer = { appcast(""), ostrel::services::FeedFetch::Problem::badAnswer, {} };
    const auto updater = make(u"1.0"_s);
    updater->checkForUpdates();
    EXPECT_TRUE(feed.fetched.isEmpty()) << "before start there is nothing to ask";

    updater->start();
    scheduler.advance(59s);
    EXPECT_FALSE(updater->isStarted());
    EXPECT_TRUE(feed.fetched.isEmpty());
    scheduler.advance(1s);
    EXPECT_TRUE(updater->isStarted());
    ASSERT_EQ(feed.fetched.size(), 1);
    settled();
    EXPECT_TRUE(told.isEmpty()) << "a scheduled check that finds nothing stays quiet";

    scheduler.advance(24h);
    EXPECT_EQ(feed.fetched.size(), 2);

    // Asked for 10 s after launch: started at once; the minute then does nothing.
    const auto early = make(u"1.0"_s);
    // Both updaters share the feed. The first one has just made its daily check, so the minute
    // played out below counts the fetches of `early` alone.
    feed.fetched.clear();
    early->start();
    scheduler.advance(10s);
    early->checkForUpdates();
    EXPECT_TRUE(early->isStarted());
    EXPECT_EQ(feed.fetched.size(), 1);
    settled();
    // The same feed kept a scheduled check quiet; now the user asked and gets an answer. No
    // "updated" notice joins it, because the first updater already stored 1.0.
    EXPECT_EQ(told, QStringList { u"latest 1.0"_s });
    scheduler.advance(50s);
    EXPECT_EQ(feed.fetched.size(), 1);
}

TEST_F(AppUpdaterTest, WhatAUserIsTold)
{
    struct Case {
        FeedFetch answer;
        bool userAsked;
        QStringList told;
    };
    const QByteArray newer = appcast(R"(<item><title>1.5</title><link>https://ostreltools.example/1.5</link>
        <sparkle:shortVersionString>1.5</sparkle:shortVersionString></item>)");
    using Problem = ostrel::services::FeedFetch::Problem;
    // A newer version is announced whoever started the check, but a failure is told only to a user
    // who asked: the same HTTP 404 gives a notice in one row and silence in the next. A body that
    // does not parse counts as a failure.
    const QList<Case> cases {
        { { newer, Problem::badAnswer, {} }, false, { u"available 1.5"_s } },
        { { newer, Problem::badAnswer, {} }, true, { u"available 1.5"_s } },
        { { appcast(""), Problem::badAnswer, {} }, true, { u"latest 1.4"_s } },
        { { std::nullopt, Problem::badAnswer, u"HTTP 404"_s }, true, { u"failed"_s } },
        { { std::nullopt, Problem::badAnswer, u"HTTP 404"_s }, false, {} },
        { { QByteArray("<html>not a feed"), Problem::badAnswer, {} }, true, { u"failed"_s } },
    };
    for (const Case &c : cases) {
        told.clear();
        feed.answer = c.answer;
        const auto updater = make(u"1.4"_s);
        updater->start();
        if (c.userAsked) {
            updater->checkForUpdates();
        } else {
            scheduler.advance(60s);
        }
        // For the row that expects silence this holds at once, before the answer has been handled.
        // `settled` then runs the pending continuations, so an unwanted notice would have shown up
        // by the comparison.
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return told.size() == c.told.size(); }));
        settled();
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(AppUpdaterTest, AFailedCheckSaysWhyInWords)
{
    using Problem = ostrel::services::FeedFetch::Problem;
    using Reason = AppUpdater::CheckFailure::Reason;
    const QString host = u"updates.ostreltools.app"_s;
    struct Case {
        FeedFetch answer;
        AppUpdater::CheckFailure failure;
    };
    // The feed's problem maps to the reason of the same name, with its detail passed on unchanged.
    // In the last row the fetch brought a body, so `badAnswer` is ignored; the body fails to
    // parse, which gives `notAFeed` with no detail.
    const QList<Case> cases {
        { { std::nullopt, Problem::offline, u"Could not resolve host"_s }, { Reason::offline, host, u"Could not resolve host"_s } },
        { { std::nullopt, Problem::unreachable, u"Connection refused"_s }, { Reason::unreachable, host, u"Connection refused"_s } },
        { { std::nullopt, Problem::badAnswer, u"HTTP 503"_s }, { Reason::badAnswer, host, u"HTTP 503"_s } },
        { { QByteArray("<html>maintenance</html>"), Problem::badAnswer, {} }, { Reason::notAFeed, host, {} } },
    };
    for (const Case &c : cases) {
        failures.clear();
        feed.answer = c.answer;
        const auto updater = make(u"1.4"_s);
        updater->start();
        updater->checkForUpdates();
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return failures.size() == 1; }));
        EXPECT_EQ(failures.first(), c.failure);
    }

    // Without a feed (where nothing may leave the machine) or an address.
    failures.clear();
    // No feed at all means checks are off. `language` and `now` are empty functions here, so
    // neither `start` nor this path may call them unguarded.
    AppUpdater off(defaults, { .version = u"1.4"_s, .feedBaseOverride = {}, .language = {}, .now = {},
                               .scheduler = &scheduler, .feed = nullptr,
                               .notices = { .updated = {}, .available = {}, .upToDate = {},
                                            .failed = [this](const AppUpdater::CheckFailure &f) { failures.append(f); } } });
    off.start();
    off.checkForUpdates();
    feedBase = u"not a url at all"_s;
    const auto broken = make(u"1.4"_s);
    broken->start();
    broken->checkForUpdates();
    // No waiting is needed: with nothing to fetch, `checkForUpdates` reports the failure before it
    // returns.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.at(0).reason, Reason::off);
    EXPECT_EQ(failures.at(1).reason, Reason::noFeed);

    // Every reason has its own sentence in both languages, naming the server
    // and what it answered where that is known.
    const QList<AppUpdater::CheckFailure> all {
        { Reason::off }, { Reason::noFeed }, { Reason::offline, host },
        { Reason::unreachable, host }, { Reason::badAnswer, host, u"HTTP 503"_s }, { Reason::notAFeed, host },
    };
    for (const ostrel::localisation::L10n::Language language :
         { ostrel::localisation::L10n::Language::en, ostrel::localisation::L10n::Language::ar }) {
        ostrel::localisation::L10n::setLanguage(language);
        QStringList said;
        for (const AppUpdater::CheckFailure &failure : all) {
            const QString text = AppUpdater::describe(failure);
            EXPECT_FALSE(text.startsWith(u"update."_s)) << text.toStdString();
            EXPECT_NE(text, ostrel::localisation::L10n::text(u"toast.failed"));
            said.append(text);
        }
        EXPECT_TRUE(said.at(3).contains(host));
        EXPECT_TRUE(said.at(4).contains(host) && said.at(4).contains(u"HTTP 503"_s));
        // Six failures must leave six texts, so two reasons sharing a sentence would show up as a
        // lower count.
        said.removeDuplicates();
        EXPECT_EQ(said.size(), all.size());
    }
    // The language is process-wide, so leaving Arabic set would change the sentence compared below
    // and the texts later tests see.
    ostrel::localisation::L10n::setLanguage(ostrel::localisation::L10n::Language::en);
    EXPECT_EQ(AppUpdater::describe({ Reason::offline, host }),
              u"Could not check for updates: this computer is not connected to a network."_s);
}

TEST(Appcast, ReadsItemsAndOffersOnlyNewerWebPages)
{
    const QByteArray feed = appcast(R"(
        <item><title>Old</title><link>https://x.example/1.0</link><sparkle:version>1.0</sparkle:version></item>
        <item><title>By enclosure</title><link>https://x.example/1.6</link>
              <enclosure url="https://x.example/a.tar.gz" sparkle:version="160" sparkle:shortVersionString="1.6"/></item>
        <item><title>Channel page</title><sparkle:version>1.7</sparkle:version></item>
        <item><title>No version</title><link>https://x.example/none</link></item>
        <item><title>Script</title><link>javascript:alert(1)</link><sparkle:version>9.0</sparkle:version></item>
        <item><title>Local</title><link>file:///bin/sh</link><sparkle:version>8.0</sparkle:version></item>)");
    const auto items = ostrel::services::Appcast::parse(feed);
    ASSERT_TRUE(items);
    // Six items go in and the one without a version is dropped. The script and file links survive
    // parsing; they are filtered later, in `newestAfter`.
    ASSERT_EQ(items->size(), 5);
    // The enclosure carries both 160 and 1.6, and the short version string wins. Taking 160 would
    // rank this item above every other one in the feed.
    EXPECT_EQ(items->at(1), (AppcastItem { u"By enclosure"_s, u"1.6"_s, QUrl(u"https://x.example/1.6"_s) }));
    EXPECT_EQ(items->at(2).page, QUrl(u"https://ostreltools.example/"_s));

    const auto newest = ostrel::services::Appcast::newestAfter(*items, u"1.5"_s);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, u"1.7"_s) << "the script and file links are never offered";
    EXPECT_FALSE(ostrel::services::Appcast::newestAfter(*items, u"1.7"_s));

    // Unfinished XML and a well-formed page of another kind give no result, whereas a feed without
    // items gives an empty list. That difference separates a failed check from an up-to-date one.
    EXPECT_FALSE(ostrel::services::Appcast::parse("<rss><channel><item>"));
    EXPECT_FALSE(ostrel::services::Appcast::parse("<html><body/></html>"));
    EXPECT_TRUE(ostrel::services::Appcast::parse(appcast(""))->isEmpty());
}
