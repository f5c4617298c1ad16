/*
 * Checks the list of recent runs: what a record holds, how it is written to the preferences and
 * what is read back. Runs are recorded through a fake action into preferences kept in memory, and
 * a second store built on the same preferences stands for the next start of the program. Other
 * tests go below the store and compare the saved bytes, or put hand-written bytes there before the
 * store is built, since the list is read on construction. The paths are mostly made up; only the
 * check for existing outputs touches the disk.
 */
#include "actions/fakeaction.h"

#include "run/preferencestore.h"
#include "run/recentstore.h"

#include "localisation/l10n.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::run;
using ostrel::actions::ActionMode;
using ostrel::localisation::L10n;

namespace {

// The id given here is what a recorded entry carries as its `actionID`.
auto resize()
{
    return std::make_shared<ostrel::test::FakeAction>(u"tools.image.resize"_s, ActionMode::tools, 10);
}

// Builds local file URLs from literals. The files need not exist, since recording does not require
// them to.
QList<QUrl> files(std::initializer_list<const char16_t *> paths)
{
    QList<QUrl> urls;
    for (const char16_t *path : paths) {
        urls.append(QUrl::fromLocalFile(QString::fromUtf16(path)));
    }
    return urls;
}

} // namespace

TEST(RecentStore, RecordsNewestFirstAndKeepsThirty)
{
    MemoryPreferences store;
    RecentStore recents(store);
    const auto action = resize();
    // One run more than the list holds: the 31st goes to the front and pushes out the first, so
    // number 2 is the oldest left.
    for (int i = 1; i <= 31; ++i) {
        recents.record(*action,
                       { QUrl::fromLocalFile(QStringLiteral("/in/%1.png").arg(i)) },
                       { { u"size"_s, u"half"_s } },
                       { QUrl::fromLocalFile(QStringLiteral("/out/%1.png").arg(i)) });
    }
    ASSERT_EQ(recents.entries().size(), 30);
    EXPECT_EQ(recents.entries().first().inputs, QStringList { u"/in/31.png"_s });
    EXPECT_EQ(recents.entries().last().inputs, QStringList { u"/in/2.png"_s });

    // Saved on every record and read back the same by a new store.
    RecentStore reloaded(store);
    // Compares whole entries, so every field that takes part in their equality has to survive the
    // way to the stored form and back.
    EXPECT_EQ(reloaded.entries(), recents.entries());
}

TEST(RecentStore, EntryHoldsTheRunAndItsTitleInTheLanguageOfTheRun)
{
    MemoryPreferences store;
    RecentStore recents(store);
    const auto action = resize();
    // The language changes between recording and reading. The title must stay Arabic, which shows
    // that it was resolved when the run was recorded and stored as text, not looked up again for
    // display.
    L10n::setLanguage(L10n::Language::ar);
    recents.record(*action, files({ u"/a/x.png", u"/a/y.png" }), { { u"size"_s, u"half"_s } }, files({ u"/a/x-1.png" }));
    L10n::setLanguage(L10n::Language::en);
    const RecentStore::Entry &entry = recents.entries().first();
    EXPECT_EQ(entry.actionID, u"tools.image.resize"_s);
    EXPECT_EQ(entry.title, L10n::arabicTable().value(u"tool.resize"_s));
    EXPECT_EQ(entry.inputs, (QStringList { u"/a/x.png"_s, u"/a/y.png"_s }));
    EXPECT_EQ(entry.outputs, QStringList { u"/a/x-1.png"_s });
    EXPECT_EQ(entry.options.value(u"size"_s), u"half"_s);
    // The date is taken from the clock during `record`, so a few seconds of difference are
    // allowed.
    EXPECT_LE(qAbs(entry.date.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(entry.inputURLs(), files({ u"/a/x.png", u"/a/y.png" }));
    EXPECT_EQ(entry.outputURLs(), files({ u"/a/x-1.png" }));
    // The current language is English by now, and loading must not translate the title again.
    RecentStore reloaded(store);
    EXPECT_EQ(reloaded.entries().first().title, entry.title);
}

TEST(RecentStore, StoredFormIsAJsonArrayUnderRecentResults)
{
    MemoryPreferences store;
    RecentStore recents(store);
    recents.record(*resize(), files({ u"/a/x.png" }), { { u"size"_s, u"half"_s } }, files({ u"/a/x-1.png" }));
    // Reads the raw bytes instead of going through the store, so a change of the stored format
    // fails here even if writing and reading still agree with each other.
    const QJsonDocument document = QJsonDocument::fromJson(store.value(u"recentResults"_s).toByteArray());
    ASSERT_TRUE(document.isArray());
    const QJsonObject object = document.array().first().toObject();
    // `keys()` returns the names sorted, so this list is alphabetical whatever the order of
    // writing. It is also complete: an added or renamed key fails the test.
    EXPECT_EQ(object.keys(),
              (QStringList { u"actionID"_s, u"date"_s, u"id"_s, u"inputs"_s, u"options"_s, u"outputs"_s, u"title"_s }));
    const QString id = object.value(u"id").toString();
    // 36 characters is a UUID with its hyphens but without braces; the hexadecimal letters are
    // upper case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    // Seconds since 2001-01-01 00:00 UTC.
    const double expected = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(QDateTime::currentDateTimeUtc());
    EXPECT_NEAR(object.value(u"date").toDouble(), expected, 5);
    EXPECT_EQ(object.value(u"options").toObject().value(u"size").toString(), u"half"_s);
}

TEST(RecentStore, ReadsAStoredEntryWrittenByHand)
{
    MemoryPreferences store;
    // The unknown key `extra` must be ignored and not make the entry invalid. A date of 0 has to
    // come out as the very start of 2001 in UTC.
    store.setValue(u"recentResults"_s,
                   QByteArrayLiteral(R"([{"id":"0F8C2A1E-3B4D-4C5E-8F60-718293A4B5C6","date":0,"actionID":"tools.zip",)"
                                     R"("title":"Zip","inputs":["/a"],"outputs":["/a.zip"],"options":{},"extra":1}])"));
    RecentStore recents(store);
    ASSERT_EQ(recents.entries().size(), 1);
    const RecentStore::Entry &entry = recents.entries().first();
    EXPECT_EQ(entry.id, QUuid::fromString(u"0F8C2A1E-3B4D-4C5E-8F60-718293A4B5C6"));
    EXPECT_EQ(entry.date, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(entry.actionID, u"tools.zip"_s);
}

TEST(RecentStore, AnEntryLackingAKeyLoadsAsEmptyAndIsReplacedOnTheNextRecord)
{
    // One fault per case, in order: `options` is missing, the id is no UUID, the date is a string,
    // an input is a number, the top level is an object, and the bytes are not JSON at all.
    const QList<QByteArray> broken {
        QByteArrayLiteral(R"([{"id":"0F8C2A1E-3B4D-4C5E-8F60-718293A4B5C6","date":0,"actionID":"tools.zip",)"
                          R"("title":"Zip","inputs":["/a"],"outputs":["/a.zip"]}])"),
        QByteArrayLiteral(R"([{"id":"nope","date":0,"actionID":"a","title":"b","inputs":[],"outputs":[],"options":{}}])"),
        QByteArrayLiteral(R"([{"id":"0F8C2A1E-3B4D-4C5E-8F60-718293A4B5C6","date":"today","actionID":"a",)"
                          R"("title":"b","inputs":[],"outputs":[],"options":{}}])"),
        QByteArrayLiteral(R"([{"id":"0F8C2A1E-3B4D-4C5E-8F60-718293A4B5C6","date":0,"actionID":"a",)"
                          R"("title":"b","inputs":[1],"outputs":[],"options":{}}])"),
        QByteArrayLiteral(R"({"not":"a list"})"),
        QByteArrayLiteral("not json"),
    };
    for (const QByteArray &stored : broken) {
        MemoryPreferences store;
        store.setValue(u"recentResults"_s, stored);
        RecentStore recents(store);
        // Unreadable data gives an empty list without an error, and loading alone writes nothing
        // back.
        EXPECT_TRUE(recents.entries().isEmpty()) << stored.constData();
        // Left alone until the next save.
        EXPECT_EQ(store.value(u"recentResults"_s).toByteArray(), stored);
        // The first record after that replaces the unreadable bytes as a whole, leaving exactly
        // one entry.
        recents.record(*resize(), files({ u"/a/x.png" }), {}, files({ u"/a/y.png" }));
        const auto saved = RecentStore::decode(store.value(u"recentResults"_s).toByteArray());
        // `decode` has a result that can be absent, so this must hold before the size is read
        // through it.
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->size(), 1);
    }
}

TEST(RecentStore, ClearingStoresAnEmptyList)
{
    MemoryPreferences store;
    RecentStore recents(store);
    recents.record(*resize(), files({ u"/a/x.png" }), {}, files({ u"/a/y.png" }));
    recents.setEntries({});
    recents.save();
    // An empty list is written as `[]`; the key is not removed and does not keep the earlier
    // entry.
    EXPECT_EQ(store.value(u"recentResults"_s).toByteArray(), QByteArrayLiteral("[]"));
    EXPECT_TRUE(RecentStore(store).entries().isEmpty());
}

TEST(RecentStore, RecordsInTheSameSecondKeepTheirOrderByPosition)
{
    MemoryPreferences store;
    RecentStore recents(store);
    // The three runs follow each other so quickly that their dates can hardly order them. The
    // position in the stored list has to carry the order: 3 comes first and 1 last.
    for (const char16_t *name : { u"/a/1.png", u"/a/2.png", u"/a/3.png" }) {
        recents.record(*resize(), files({ name }), {}, files({ name }));
    }
    RecentStore reloaded(store);
    EXPECT_EQ(reloaded.entries().at(0).inputs.first(), u"/a/3.png"_s);
    EXPECT_EQ(reloaded.entries().at(2).inputs.first(), u"/a/1.png"_s);
}

TEST(RecentStore, AnyOutputExistsLooksAtTheDisk)
{
    ostrel::test::TempDir dir;
    // An entry filled by hand is enough here, as the check needs only its output paths and no
    // store.
    RecentStore::Entry entry;
    EXPECT_FALSE(entry.anyOutputExists());
    entry.outputs = { dir.filePath(u"gone.png"_s) };
    EXPECT_FALSE(entry.anyOutputExists());
    // One output that is still there is enough, even next to one that is gone.
    entry.outputs.append(dir.write(u"here.png"_s, "x"));
    EXPECT_TRUE(entry.anyOutputExists());
    // A folder counts as an existing output too, as for a run that produced one.
    entry.outputs = { dir.mkdir(u"folder"_s) };
    EXPECT_TRUE(entry.anyOutputExists());
}
