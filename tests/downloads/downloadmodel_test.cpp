/*
 * Fixes the rules of the download data model: how names and links are classified, how progress and
 * remaining time follow from byte counts, and how items and queues turn into JSON and back. Items
 * start from make(), get changed field by field, and must come out of toJson() and fromJson()
 * equal to what went in. Decoding is strict about required keys and known spellings, but tolerant
 * of extra keys. The store keeps this JSON, so a changed key or spelling can leave saved downloads
 * unreadable.
 */
#include "downloads/downloadcategory.h"
#include "downloads/downloadmodel.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ostrel::downloads;

TEST(DownloadCategory, FileNamesAndLinksByExtension)
{
    struct Case {
        const char *name;
        DownloadCategory category;
    };
    // Extensions match in any case. A name without a dot, an unlisted extension and a name that
    // merely starts with a dot all land in general.
    const Case cases[] = {
        { "Report.PDF", DownloadCategory::documents },
        { "archive.tar.gz", DownloadCategory::compressed },
        { "setup", DownloadCategory::general },
        { "page.php", DownloadCategory::general },
        { "clip.MKV", DownloadCategory::video },
        { "song.alac", DownloadCategory::music },
        { "tool.AppImage", DownloadCategory::programs },
        { "photo.dng", DownloadCategory::images },
        { ".hidden", DownloadCategory::general },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DownloadCategories::forFileName(QString::fromUtf8(c.name)), c.category) << c.name;
    }
    // Pins the size of the table, so adding or removing an extension means changing this number
    // too.
    EXPECT_EQ(DownloadCategories::extensionTable().size(), 76);
    EXPECT_EQ(DownloadCategories::allCases().size(), 7);
    EXPECT_EQ(DownloadCategories::titleKey(DownloadCategory::compressed), QStringLiteral("dm.cat.compressed"));

    struct LinkCase {
        const char *url;
        bool direct;
    };
    // Only the path decides. The token and fragment after movie.mp4 do no harm, and file.zip
    // inside a query does not make a link direct. A page such as index.html has an extension but
    // is still no download.
    const LinkCase links[] = {
        { "https://h.example/dl/file.ZIP", true },
        { "https://h.example/v/movie.mp4?token=1#t", true },
        { "https://h.example/watch", false },
        { "https://h.example/index.html", false },
        { "https://h.example/get?name=file.zip", false },
    };
    for (const LinkCase &c : links) {
        EXPECT_EQ(isDirectFileLink(QUrl(QString::fromUtf8(c.url))), c.direct) << c.url;
    }
}

TEST(DownloadItem, NewItemAndDerivedValues)
{
    const DownloadItem item = DownloadItem::make(DownloadSource::direct(QUrl(QStringLiteral("https://h/x.pdf"))),
        QStringLiteral("x.pdf"),
        QStringLiteral("/Users/x/Downloads"));
    // -1 means the size is not known yet, which keeps it apart from a file of zero bytes.
    EXPECT_EQ(item.totalBytes, -1);
    EXPECT_EQ(item.receivedBytes, 0);
    EXPECT_EQ(item.connections, 1);
    EXPECT_EQ(item.state, DownloadState::queued);
    EXPECT_EQ(item.queueID, QStringLiteral("main"));
    EXPECT_EQ(item.category, DownloadCategory::documents);
    EXPECT_TRUE(item.segments.isEmpty());
    // Tests that the optionals are unset, so one holding an empty string would fail as well.
    EXPECT_FALSE(item.sha256 || item.errorMessage || item.dateCompleted);
    // The partial file is named after the id and not the file name, so two downloads of the same
    // name in one folder do not write to the same partial file. QUuid prints lower case, hence the
    // conversion.
    const QString upper = item.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(item.partURL().toLocalFile(), QStringLiteral("/Users/x/Downloads/.") + upper + u".ostrelpart");
    EXPECT_EQ(item.fileURL().toLocalFile(), QStringLiteral("/Users/x/Downloads/x.pdf"));

    struct Case {
        qint64 total, received;
        DownloadState state;
        double speed;
        double progress;
        std::optional<double> eta;
    };
    // With an unknown size progress stays 0 until the state is completed, then jumps to 1.
    // Receiving 150 of 100 bytes is capped at 1. The remaining time is (6000 - 1000) / 1000 = 5 s.
    // At zero speed there is none, and a speed of 1 also gives none, although 50 bytes are left.
    const Case cases[] = {
        { -1, 500, DownloadState::running, 0, 0.0, std::nullopt },
        { -1, 500, DownloadState::completed, 0, 1.0, std::nullopt },
        { 100, 50, DownloadState::running, 1, 0.5, std::nullopt },
        { 100, 150, DownloadState::running, 0, 1.0, std::nullopt },
        { 6000, 1000, DownloadState::running, 1000, 1000.0 / 6000.0, 5.0 },
        { 6000, 1000, DownloadState::running, 0, 1000.0 / 6000.0, std::nullopt },
    };
    for (const Case &c : cases) {
        DownloadItem each = item;
        each.totalBytes = c.total;
        each.receivedBytes = c.received;
        each.state = c.state;
        each.bytesPerSecond = c.speed;
        EXPECT_DOUBLE_EQ(each.progress(), c.progress);
        EXPECT_EQ(each.eta(), c.eta);
    }

    // The end offset is inclusive, so 0 to 262143 is 262144 bytes, and the segment is done once
    // that many have arrived. The next offset is the start plus the bytes received: 0 + 100 = 100.
    const DownloadSegment segment { 0, 262143, 262144 };
    EXPECT_EQ(segment.length(), 262144);
    EXPECT_TRUE(segment.isDone());
    EXPECT_EQ((DownloadSegment { 0, 262143, 100 }.nextOffset()), 100);
    // A queued item is waiting and does not count as active; one that is still connecting already
    // does.
    EXPECT_FALSE(DownloadStates::isActive(DownloadState::queued));
    EXPECT_TRUE(DownloadStates::isActive(DownloadState::connecting));
}

TEST(DownloadItem, JsonRoundTripAndForms)
{
    DownloadItem item = DownloadItem::make(
        DownloadSource::api(QUrl(QStringLiteral("https://www.youtube.com/watch?v=x")), QStringLiteral("audioMP3")),
        QStringLiteral("a b.mp3"),
        QStringLiteral("/tmp/d"));
    // One segment is partly received and the other has no known end, so the round trip covers both
    // forms.
    item.segments = { { 0, 9, 4 }, { 10, DownloadSegment::openEnd, 0 } };
    item.totalBytes = 20;
    item.bytesPerSecond = 12.5;
    QJsonObject json = item.toJson();
    // Unset optionals are left out of the object altogether, not written as null.
    for (const char *absent :
        { "sha256", "expectedSHA256", "errorMessage", "dateCompleted", "validator", "publishing" }) {
        EXPECT_FALSE(json.contains(QLatin1String(absent))) << absent;
    }
    // The source is an object with a single key naming its case, and the values of that case sit
    // one level below.
    EXPECT_EQ(json.value(u"source").toObject().value(u"api").toObject().value(u"kind").toString(),
        QStringLiteral("audioMP3"));
    EXPECT_EQ(json.value(u"id").toString(), item.id.toString(QUuid::WithoutBraces).toUpper());
    // Through text, as the store writes it: the open end survives exactly.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_EQ(DownloadItem::fromJson(QJsonDocument::fromJson(text).object()), item);

    // An item of a store written before validators existed has none.
    EXPECT_FALSE(DownloadItem::fromJson(json).validator.has_value());

    item.source = DownloadSource::direct(QUrl(QStringLiteral("https://h/f.zip")));
    item.sha256 = QStringLiteral("ab");
    item.validator = QStringLiteral("\"5f-a1\"");
    // Dates are stored as seconds counted from 978307200000 ms after the Unix epoch. This one lies
    // 1500 ms later and becomes 1.5, so the fraction has to survive.
    item.dateCompleted = QDateTime::fromMSecsSinceEpoch(978307200000LL + 1500, Qt::UTC);
    json = item.toJson();
    // Comparing the whole text also shows that no api key is left over from the earlier source.
    EXPECT_EQ(QJsonDocument(json.value(u"source").toObject()).toJson(QJsonDocument::Compact),
        QByteArray(R"({"direct":{"_0":"https://h/f.zip"}})"));
    EXPECT_DOUBLE_EQ(json.value(u"dateCompleted").toDouble(), 1.5);
    EXPECT_EQ(json.value(u"validator").toString(), QStringLiteral("\"5f-a1\""));
    EXPECT_EQ(DownloadItem::fromJson(json), item);

    // A file on its way to its final name: an inode number beyond 2^53
    // survives the text exactly.
    item.publishing = DownloadPublish { 9007199254740993ULL, 20, QStringLiteral("cd") };
    // The inode is 2^53 + 1, which a double would round to 9007199254740992. The quotes inside the
    // validator pass through text here too.
    const QByteArray moving = QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(DownloadItem::fromJson(QJsonDocument::fromJson(moving).object()), item);
}

TEST(DownloadItem, DecodingIsStrict)
{
    // A valid item that each case below damages in one way only, so a throw can be traced to that
    // change. Decoding it untouched at the end of the test shows that it is accepted.
    const QJsonObject good = DownloadItem::make(
        DownloadSource::direct(QUrl(QStringLiteral("https://h/f"))), QStringLiteral("f"), QStringLiteral("/tmp"))
                                 .toJson();
    // In order: an unknown state, a missing required key, a number given as text, an unknown
    // category, a source with two cases, and a source with none.
    const std::function<void(QJsonObject &)> breaks[] = {
        [](QJsonObject &o) { o.insert(QStringLiteral("state"), QStringLiteral("downloading")); },
        [](QJsonObject &o) { o.remove(QStringLiteral("bytesPerSecond")); },
        [](QJsonObject &o) { o.insert(QStringLiteral("totalBytes"), QStringLiteral("12")); },
        [](QJsonObject &o) { o.insert(QStringLiteral("category"), QStringLiteral("films")); },
        [](QJsonObject &o) {
            // toObject() returns a copy, so the changed source has to be inserted again to take
            // effect.
            QJsonObject source = o.value(u"source").toObject();
            source.insert(QStringLiteral("api"),
                QJsonObject { { QStringLiteral("link"), QStringLiteral("https://a") },
                    { QStringLiteral("kind"), QStringLiteral("video") } });
            o.insert(QStringLiteral("source"), source);
        },
        [](QJsonObject &o) { o.insert(QStringLiteral("source"), QJsonObject {}); },
    };
    for (const auto &breakIt : breaks) {
        QJsonObject bad = good;
        breakIt(bad);
        EXPECT_THROW(DownloadItem::fromJson(bad), DownloadCodingError);
    }
    // Unknown keys are ignored, also beside the source's case; null optional
    // keys mean none.
    QJsonObject extra = good;
    QJsonObject source = extra.value(u"source").toObject();
    source.insert(QStringLiteral("other"), 1);
    extra.insert(QStringLiteral("source"), source);
    extra.insert(QStringLiteral("sha256"), QJsonValue::Null);
    extra.insert(QStringLiteral("future"), true);
    // Compares decoded items and not JSON, because the extra keys are dropped on the way in.
    EXPECT_EQ(DownloadItem::fromJson(extra), DownloadItem::fromJson(good));

    // The start and stop times are left out, which must decode as unset and not as an error.
    const DownloadQueue queue = DownloadQueue::fromJson(QJsonObject { { QStringLiteral("id"), QStringLiteral("q") },
        { QStringLiteral("name"), QStringLiteral("Q") },
        { QStringLiteral("maxConcurrent"), 2 },
        { QStringLiteral("running"), false },
        { QStringLiteral("afterDone"), QStringLiteral("shutDown") } });
    EXPECT_FALSE(queue.startAt || queue.stopAt);
    EXPECT_EQ(queue.afterDone, DownloadQueue::AfterDone::shutDown);
    const DownloadQueue made = DownloadQueue::make(QStringLiteral("x"), QStringLiteral("X"));
    EXPECT_EQ(made.maxConcurrent, 3);
    EXPECT_TRUE(made.running);
    // The defaults set by make() must also survive being saved and read again.
    EXPECT_EQ(DownloadQueue::fromJson(made.toJson()), made);
}
