// The downloads centre's ways in: the URL scheme, adding links, clipboard
// offers and the "Add to list" petal, and the mirror the window observes.

#include "centreworld.h"

#include "downloads/downloadsmirror.h"
#include "downloads/incominglinks.h"
#include "downloads/queuedownloadaction.h"

#include "runner/toastview.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using downloads::DownloadItem;
using downloads::DownloadKind;
using downloads::DownloadSource;
using downloadsui::IncomingLinks;

namespace {

const QString video = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
const QString archive = QStringLiteral("https://example.com/files/setup.zip");
const QString page = QStringLiteral("https://example.com/about");

QUrl schemeURL(const QString &prefix, const QString &link, const QString &query = {})
{
    QString text = prefix;
    if (!link.isNull()) {
        text += QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(link));
    }
    return QUrl(text + query);
}

// What the engine was asked to fetch for an item.
QString sourceText(const DownloadItem &item)
{
    if (const auto *api = item.source.asApi()) {
        return QStringLiteral("api ") + api->kind + u' ' + api->link.toString();
    }
    return QStringLiteral("direct ") + item.source.url().toString();
}

} // namespace

TEST(IncomingLinks, TheSchemeTable)
{
    struct Case {
        QUrl url;
        std::optional<IncomingLinks::SchemeRequest> expected;
    };
    const auto media = [](std::optional<DownloadKind> kind) {
        return IncomingLinks::SchemeRequest { QUrl(video), kind };
    };
    const IncomingLinks::SchemeRequest file { QUrl(archive), std::nullopt };
    const QString download = QStringLiteral("ostreltools://download?");
    const Case cases[] = {
        // The "q" word picks the kind, in any case.
        { schemeURL(download, video, QStringLiteral("&q=MP3")), media(DownloadKind::audioMP3) },
        { schemeURL(download, video, QStringLiteral("&q=audio")), media(DownloadKind::audioMP3) },
        { schemeURL(download, video, QStringLiteral("&q=4k")), media(DownloadKind::videoMax) },
        { schemeURL(download, video, QStringLiteral("&q=max")), media(DownloadKind::videoMax) },
        { schemeURL(download, video, QStringLiteral("&q=video")), media(DownloadKind::video) },
        { schemeURL(download, video, QStringLiteral("&q=file")), media(std::nullopt) },
        { schemeURL(download, video, QStringLiteral("&q=whatever")), media(DownloadKind::video) },
        { schemeURL(download, video, QStringLiteral("&q=")), media(DownloadKind::video) },
        { schemeURL(download, video), media(DownloadKind::video) },
        // A link of no media service is a file, whatever the word.
        { schemeURL(download, archive, QStringLiteral("&q=mp3")), file },
        // A host that holds the word, the word as a path, the scheme in capitals.
        { schemeURL(QStringLiteral("ostreltools://downloads-now?"), archive), file },
        { schemeURL(QStringLiteral("ostreltools:download?"), archive), file },
        { schemeURL(QStringLiteral("OSTRELTOOLS://Download?"), archive), file },
        // The first "url" counts.
        { schemeURL(download, archive, QStringLiteral("&url=https%3A%2F%2Fexample.org%2Fb.zip")), file },
        // Ignored: another host, no link, an empty one, two links, inner
        // spaces, no host, another scheme, a user name, another scheme's URL.
        { schemeURL(QStringLiteral("ostreltools://get?"), archive), std::nullopt },
        { schemeURL(download, QString(), QStringLiteral("q=mp3")), std::nullopt },
        { schemeURL(download, QStringLiteral("")), std::nullopt },
        { schemeURL(download, archive + QStringLiteral(" https://example.org/b.zip")), std::nullopt },
        { schemeURL(download, QStringLiteral("https://example.com/a b.zip")), std::nullopt },
        { schemeURL(download, QStringLiteral("https:///a.zip")), std::nullopt },
        { schemeURL(download, QStringLiteral("ftp://example.com/a.zip")), std::nullopt },
        { schemeURL(download, QStringLiteral("https://me:secret@example.com/a.zip")), std::nullopt },
        { schemeURL(QStringLiteral("https://download.example.com/?"), archive), std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IncomingLinks::schemeRequest(c.url), c.expected) << c.url.toString().toStdString();
    }
}

TEST(DownloadsCenter, ASchemeLinkIsQueuedAndOpensTheWindowAndNothingElseDoes)
{
    CentreWorld world;
    world.holdMainQueue();
    QSignalSpy window(world.centre.get(), &downloadsui::DownloadsCenter::windowRequested);

    const QUrl ignored[] = {
        schemeURL(QStringLiteral("ostreltools://get?"), archive),
        schemeURL(QStringLiteral("ostreltools://download?"), QStringLiteral("two links")),
        QUrl(archive),
    };
    for (const QUrl &url : ignored) {
        EXPECT_FALSE(world.centre->handleURL(url));
    }
    EXPECT_TRUE(world.engine().snapshot().isEmpty());
    EXPECT_EQ(window.count(), 0);
    EXPECT_TRUE(world.app.toast.model().isHidden());

    ASSERT_TRUE(world.centre->handleURL(schemeURL(QStringLiteral("ostreltools://download?"), video, u"&q=mp3"_qs)));
    EXPECT_EQ(window.count(), 1);
    const QList<DownloadItem> items = world.engine().snapshot();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(sourceText(items.first()), u"api audioMP3 "_qs + video);
    EXPECT_EQ(items.first().queueID, u"main"_qs);
    EXPECT_EQ(world.app.telemetry.uses, QStringList { u"download.media"_qs });
    ASSERT_TRUE(world.done());
    EXPECT_EQ(world.done()->title, u"Added to Downloads"_qs);
    EXPECT_EQ(world.done()->detail, video);
}

TEST(DownloadsCenter, EnqueueMakesTheRightSourceCountsAndTells)
{
    CentreWorld world;
    world.holdMainQueue();
    const QString other = world.engine().addQueue(u"Other"_qs);
    struct Case {
        QString link;
        std::optional<DownloadKind> kind;
        QString queue;
        QString source;
        QString queued;
        QString tally;
    };
    const Case cases[] = {
        { video, std::nullopt, u"main"_qs, u"api video "_qs + video, u"main"_qs, u"download.file"_qs },
        { video, DownloadKind::audioMP3, other, u"api audioMP3 "_qs + video, other, u"download.media"_qs },
        { archive, std::nullopt, u"main"_qs, u"direct "_qs + archive, u"main"_qs, u"download.file"_qs },
        { page, std::nullopt, u"gone"_qs, u"direct "_qs + page, u"main"_qs, u"download.file"_qs },
    };
    world.engine().stopQueue(other);
    for (const Case &c : cases) {
        world.app.telemetry.uses.clear();
        const QUuid id = world.centre->enqueue(QUrl(c.link), c.kind, c.queue);
        const std::optional<DownloadItem> item = world.engine().item(id);
        ASSERT_TRUE(item) << c.link.toStdString();
        EXPECT_EQ(sourceText(*item), c.source);
        EXPECT_EQ(item->queueID, c.queued);
        EXPECT_EQ(item->folder, world.folder());
        EXPECT_EQ(world.app.telemetry.uses, QStringList { c.tally });
        ASSERT_TRUE(world.done());
        EXPECT_EQ(world.done()->detail, c.link);
        EXPECT_TRUE(world.done()->outputs.isEmpty());
    }

    // Without a chosen folder the files go to the Downloads folder (else the
    // temporary folder).
    world.app.settings.setOutputLocation(shell::OutputLocation::nextToSource);
    EXPECT_EQ(world.centre->downloadFolder(), downloads::DownloadEngine::fallbackFolder());
    world.app.settings.setOutputLocation(shell::OutputLocation::folder);
    world.app.settings.setOutputFolderPath(QString());
    EXPECT_EQ(world.centre->downloadFolder(), downloads::DownloadEngine::fallbackFolder());
}

TEST(DownloadsCenter, AddLinksTakesEachWebLinkOnce)
{
    CentreWorld world;
    world.holdMainQueue();
    const QString text = u"Get "_qs + archive + u", then "_qs + video + u" and "_qs + archive
        + u" again; not ftp://example.com/x.zip, mailto:me@example.com or https://me:pw@example.com/secret.zip.\n"_qs
        + u"(Also "_qs + page + u")"_qs;
    EXPECT_EQ(world.centre->addLinks(text, std::nullopt, u"main"_qs), 3);
    QStringList sources;
    for (const DownloadItem &item : world.engine().snapshot()) {
        sources << sourceText(item);
    }
    EXPECT_EQ(sources, (QStringList { u"direct "_qs + archive, u"api video "_qs + video, u"direct "_qs + page }));
    EXPECT_EQ(world.app.telemetry.uses.size(), 3);
    // The last link's toast is the one left.
    ASSERT_TRUE(world.done());
    EXPECT_EQ(world.done()->detail, page);
    // Nothing with a password reaches the store.
    ASSERT_TRUE(waitUntil([&] { return readAll(world.storePath()).contains("about"); }));
    EXPECT_FALSE(readAll(world.storePath()).contains("pw@"));
    EXPECT_EQ(world.centre->addLinks(u"no links here"_qs, std::nullopt, u"main"_qs), 0);
}

TEST(DownloadsCenter, TheOffersOwnButtonLeavesItsConfirmationOnShow)
{
    CentreWorld world;
    world.holdMainQueue();
    // The card as the toast's panel holds it: its close hides the toast.
    runner::ToastView card(world.app.toast.model(), {}, [&] { world.app.toast.hide(); });
    world.app.settings.setWatchClipboardLinks(true);
    world.centre->start();
    world.clipboard.copy(u"https://example.com/files/setup.zip"_qs);
    world.app.clock.advance(1500ms);
    ASSERT_TRUE(world.offer());

    auto *button = card.findChild<QAbstractButton *>(u"offer"_qs);
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(world.engine().snapshot().size(), 1);
    ASSERT_TRUE(world.done());
    EXPECT_EQ(world.done()->title, u"Added to Downloads"_qs);
    EXPECT_EQ(world.done()->detail, u"https://example.com/files/setup.zip"_qs);
    ASSERT_NE(world.app.toastPanel, nullptr);
    EXPECT_TRUE(world.app.toastPanel->visible);
    // It stays for its own 6 s, then goes.
    world.app.clock.advance(5900ms);
    EXPECT_TRUE(world.app.toastPanel->visible);
    EXPECT_FALSE(world.app.toast.model().isHidden());
    world.app.clock.advance(200ms);
    EXPECT_TRUE(world.app.toast.model().isHidden());
}

TEST(DownloadsCenter, ClipboardOffers)
{
    CentreWorld world;
    world.holdMainQueue();
    const auto poll = [&] { world.app.clock.advance(1500ms); };
    const auto offered = [&] { return world.offer() != nullptr; };
    const auto dismiss = [&] { world.app.toast.hide(); };

    // Off: nothing is looked at.
    world.centre->start();
    world.clipboard.copy(archive);
    poll();
    EXPECT_FALSE(offered());

    // What was copied before watching began is never offered. (The
    // settings store calls watchClipboard after every assignment.)
    world.app.settings.setWatchClipboardLinks(true);
    world.centre->watchClipboard();
    poll();
    EXPECT_FALSE(offered());

    // A media link is offered once, with its host and path.
    world.clipboard.copy(u"look: "_qs + video);
    poll();
    ASSERT_TRUE(offered());
    EXPECT_EQ(world.offer()->title, u"Download the copied link?"_qs);
    EXPECT_EQ(world.offer()->detail, u"youtube.com/watch"_qs);
    EXPECT_EQ(world.offer()->actionTitle, u"Download"_qs);
    EXPECT_EQ(world.offer()->symbol, u"arrow.down.circle.fill"_qs);
    EXPECT_TRUE(world.app.toast.hasPendingHide());
    // Its button adds it to "main" as a video.
    world.app.toast.model().onOffer()();
    ASSERT_EQ(world.engine().snapshot().size(), 1);
    EXPECT_EQ(sourceText(world.engine().snapshot().last()), u"api video "_qs + video);
    ASSERT_TRUE(world.done());
    EXPECT_EQ(world.done()->title, u"Added to Downloads"_qs);
    dismiss();
    world.clipboard.copy(video);
    poll();
    EXPECT_FALSE(offered());

    // Not offered: a text of 2048 characters, a page of no service, a secret.
    world.clipboard.copy(archive + QString(2048 - archive.size(), u' '));
    poll();
    EXPECT_FALSE(offered());
    world.clipboard.copy(page);
    poll();
    EXPECT_FALSE(offered());
    world.clipboard.copy(archive, true);
    poll();
    EXPECT_FALSE(offered());

    // A link to a .zip file (in 2047 characters) is, and its button adds a file.
    world.clipboard.copy(archive + QString(2047 - archive.size(), u' '));
    poll();
    ASSERT_TRUE(offered());
    world.app.toast.model().onOffer()();
    EXPECT_EQ(sourceText(world.engine().snapshot().last()), u"direct "_qs + archive);
    dismiss();

    // Turned off, the clipboard is no longer looked at.
    world.app.settings.setWatchClipboardLinks(false);
    world.centre->watchClipboard();
    world.clipboard.copy(u"https://example.com/other.zip"_qs);
    poll();
    EXPECT_FALSE(offered());
}

TEST(QueueDownloadAction, TakesOneLinkIntoTheMainQueue)
{
    CentreWorld world;
    world.holdMainQueue();
    downloadsui::QueueDownloadAction petal(*world.centre);
    EXPECT_EQ(petal.id(), u"download.queue"_qs);
    EXPECT_EQ(petal.mode(), actions::ActionMode::download);
    EXPECT_EQ(petal.titleKey(), u"dm.petal.queue"_qs);
    EXPECT_EQ(petal.symbol(), u"tray.and.arrow.down"_qs);
    EXPECT_EQ(petal.sortOrder(), 5);
    EXPECT_EQ(petal.interaction(), actions::ActionInteraction::appHandled());

    const QUrl file = QUrl::fromLocalFile(world.app.dir.write(u"a.txt"_qs, "a"));
    EXPECT_TRUE(petal.accepts(actions::ActionInput({ QUrl(archive) })));
    EXPECT_FALSE(petal.accepts(actions::ActionInput({ QUrl(archive), QUrl(video) })));
    EXPECT_FALSE(petal.accepts(actions::ActionInput({ QUrl(archive), file })));
    EXPECT_FALSE(petal.accepts(actions::ActionInput({ file })));
    EXPECT_FALSE(petal.accepts(actions::ActionInput()));

    const auto perform = [&petal](const QList<QUrl> &urls) {
        std::optional<bool> answer;
        petal.perform(urls, nullptr, {}, [&answer](bool succeeded) { answer = succeeded; });
        return answer;
    };
    EXPECT_EQ(perform({}), std::optional<bool>(false));
    EXPECT_TRUE(world.engine().snapshot().isEmpty());
    EXPECT_EQ(perform({ QUrl(video) }), std::optional<bool>(true));
    EXPECT_EQ(perform({ QUrl(archive) }), std::optional<bool>(true));
    QStringList sources;
    for (const DownloadItem &item : world.engine().snapshot()) {
        sources << sourceText(item) + u' ' + item.queueID;
    }
    EXPECT_EQ(sources, (QStringList { u"api video "_qs + video + u" main"_qs, u"direct "_qs + archive + u" main"_qs }));
    ASSERT_TRUE(world.done());
    EXPECT_EQ(world.done()->detail, archive);
    EXPECT_EQ(world.app.telemetry.uses, (QStringList { u"download.file"_qs, u"download.file"_qs }));
}

TEST(DownloadsMirror, ReportsReachItOnlyThroughTheMainQueue)
{
    CentreWorld world;
    world.holdMainQueue();
    downloadsui::DownloadsMirror &mirror = world.centre->mirror();
    QSignalSpy reloaded(&mirror, &downloadsui::DownloadsMirror::reloaded);
    QSignalSpy changed(&mirror, &downloadsui::DownloadsMirror::itemChanged);

    // Made on the main thread, the report still waits for the queue.
    const QUuid id = world.centre->enqueue(QUrl(archive), std::nullopt, u"main"_qs);
    EXPECT_TRUE(mirror.items().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return mirror.items().size() == 1; }));
    EXPECT_EQ(mirror.items().first().id, id);

    // From another thread, likewise; and a known item changes in place.
    changed.clear();
    std::thread([&] {
        world.engine().update(id, true, [](DownloadItem &item) { item.fileName = u"renamed.zip"_qs; });
    }).join();
    EXPECT_NE(mirror.items().first().fileName, u"renamed.zip"_qs);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(changed.first().first().value<qsizetype>(), 0);
    EXPECT_EQ(mirror.items().first().fileName, u"renamed.zip"_qs);

    // Settings written here reach the engine.
    downloads::DownloadSettings settings = mirror.settings();
    settings.speedLimitKBps = 512;
    mirror.setSettings(settings);
    EXPECT_EQ(world.engine().settings().speedLimitKBps, 512);
}

TEST(DownloadsMirror, AReportForAnUnknownItemReloadsItemsAndQueues)
{
    downloads::DownloadEngine engine(std::nullopt, {});
    downloadsui::DownloadsMirror mirror(engine);
    const QUuid id = engine.add(DownloadSource::direct(QUrl(archive)), QUrl::fromLocalFile(u"/tmp"_qs), std::nullopt,
                                u"main"_qs, std::nullopt, false);
    const QString queue = engine.addQueue(u"Later"_qs);
    ASSERT_TRUE(mirror.items().isEmpty());

    // A known item's report leaves the queues as they were.
    DownloadItem item = *engine.item(id);
    mirror.itemReported(item);
    ASSERT_EQ(mirror.items().size(), 1);
    EXPECT_EQ(mirror.queues().size(), 2);
    EXPECT_EQ(mirror.queues().last().id, queue);
    engine.removeQueue(queue);
    item.fileName = u"new.zip"_qs;
    mirror.itemReported(item);
    EXPECT_EQ(mirror.items().first().fileName, u"new.zip"_qs);
    EXPECT_EQ(mirror.queues().size(), 2);
    mirror.reload();
    EXPECT_EQ(mirror.queues().size(), 1);

    // After a removal moves rows up, a report still lands on its item's row.
    const QUuid later = engine.add(DownloadSource::direct(QUrl(archive)), QUrl::fromLocalFile(u"/tmp"_qs), std::nullopt,
                                   u"main"_qs, std::nullopt, false);
    mirror.reload();
    ASSERT_EQ(mirror.items().size(), 2);
    engine.remove(id, false);
    mirror.reload();
    ASSERT_EQ(mirror.items().size(), 1);
    QSignalSpy changed(&mirror, &downloadsui::DownloadsMirror::itemChanged);
    DownloadItem moved = *engine.item(later);
    moved.fileName = u"moved.zip"_qs;
    mirror.itemReported(moved);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().value<qsizetype>(), 0);
    EXPECT_EQ(mirror.item(later)->fileName, u"moved.zip"_qs);
    EXPECT_FALSE(mirror.item(id));
}
