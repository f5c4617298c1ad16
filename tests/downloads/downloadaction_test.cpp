/*
 * Runs the download actions end to end against a fake media service on a loopback server, with the
 * answers set by each test. An action sends the link to the service, gets back a single file, a
 * picker of several or an error, and saves what it fetches in the output folder. A file refused by
 * its server is asked for once more through the proxy. The tests compare saved files, progress,
 * notes and error codes; others pin the declarations, the links each kind accepts and the texts
 * shown for failures.
 */
#include "downloads/downloadaction.h"

#include "actions/actionerror.h"
#include "downloads/downloadclient.h"
#include "localisation/l10n.h"
#include "net/httpsession.h"
#include "support/actionrun.h"
#include "support/fakemediaservice.h"
#include "support/languagescope.h"
#include "support/testsupport.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::FileKind;
using ostrel::downloads::DownloadAction;
using ostrel::downloads::DownloadActions;
using ostrel::downloads::DownloadClient;
using ostrel::downloads::DownloadError;
using ostrel::downloads::DownloadKind;
using ostrel::localisation::L10n;
using ostrel::test::FakeMediaService;
using ostrel::test::LoopbackServer;
using ostrel::test::RunOutcome;

namespace {

const QString youTubeLink = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs;

// The petals of every kind, talking to `service`; thumbnails come from the
// service's own server.
struct Petals {
    // Only the addresses of `service` are kept, so it has to outlive every run made through this
    // object. fileTimeout limits the transfer and leaves the request limit at 10 seconds; the test
    // with a silent server shortens it to 1 second.
    explicit Petals(FakeMediaService &service, std::chrono::milliseconds fileTimeout = 10s)
    {
        DownloadClient::Timing timing;
        timing.requestTimeout = 10s;
        timing.fileTimeout = fileTimeout;
        client = std::make_shared<DownloadClient>(std::make_shared<const ostrel::net::HttpSession>(),
                                                  QList<QUrl> { service.base() },
                                                  service.server().url(u"/thumbs"_qs).toString(),
                                                  timing);
    }
    // Makes a new action on each call, while all of them share one client.
    DownloadAction operator[](DownloadKind kind) const { return DownloadAction(kind, client); }

    std::shared_ptr<DownloadClient> client;
};

// The service's answer for a single file. Without a name the key is left out altogether, which
// lets a test see where the saved file's name comes from instead.
QJsonObject fileAnswer(const QUrl &url, const std::optional<QString> &name = std::nullopt)
{
    QJsonObject answer { { u"status"_qs, u"tunnel"_qs }, { u"url"_qs, url.toString() } };
    if (name) {
        answer.insert(u"filename"_qs, *name);
    }
    return answer;
}

// Rethrows the stored exception to learn its type. Success and errors of another type both give an
// empty string, so comparing with a real code fails for them as well.
QString errorCode(const RunOutcome &outcome)
{
    try {
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
    } catch (const DownloadError &error) {
        return error.code();
    } catch (...) {
    }
    return {};
}

// The rows stand in the order of DownloadActions::all(), and the sort order follows from it:
// "download.audioMP3" has index 2 and so 20. Inserting an action moves the numbers of those after
// it.
TEST(DownloadActions, Declarations)
{
    const QList<ostrel::actions::ActionPtr> all = DownloadActions::all();
    const struct {
        const char16_t *id;
        const char16_t *symbol;
        const char16_t *english;
    } rows[] = {
        { u"download.video", u"play.rectangle", u"Video" },
        { u"download.videoMax", u"4k.tv", u"Max video" },
        { u"download.audioMP3", u"music.note", u"MP3 320" },
        { u"download.audioOriginal", u"waveform", u"Audio" },
        { u"download.subtitles", u"captions.bubble", u"Subtitles" },
        { u"download.transcript", u"text.alignleft", u"Transcript" },
        { u"download.thumbnail", u"photo", u"Thumbnail" },
    };
    // Has to stop the test on a mismatch, because the loop uses the index of one list to read the
    // other.
    ASSERT_EQ(all.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto &action = *all[i];
        EXPECT_EQ(action.id(), QString::fromUtf16(rows[i].id));
        EXPECT_EQ(action.titleKey(), action.id());
        EXPECT_EQ(action.symbol(), QString::fromUtf16(rows[i].symbol));
        EXPECT_EQ(action.sortOrder(), 10 * i);
        EXPECT_EQ(action.mode(), ostrel::actions::ActionMode::download);
        EXPECT_EQ(action.interaction(), ostrel::actions::ActionInteraction::immediate());
        EXPECT_EQ(L10n::englishTable().value(action.titleKey()), QString::fromUtf16(rows[i].english));
        // English is compared word for word, Arabic only for having an entry under the key.
        EXPECT_TRUE(L10n::arabicTable().contains(action.titleKey()));
    }
}

TEST(DownloadActions, Acceptance)
{
    const QString none;
    // YouTube links lack videoMax but add subtitles and transcript, and a thumbnail needs a link
    // to one video, so the channel has none. On an unknown host a file ending refuses the link, in
    // capitals and before a query too, as in a.ZIP?x=1; on a known service such as vimeo.com the
    // same kind of link is accepted. More than one input is refused.
    const struct {
        const char *name;
        ActionInput input;
        // The kinds that accept, as the first letters of their raw values:
        // v video, V videoMax, m audioMP3, a audioOriginal, s subtitles,
        // t transcript, p thumbnail (picture).
        const char *accepted;
    } cases[] = {
        { "youtubeWatch", ActionInput({ QUrl(youTubeLink) }), "vmastp" },
        { "youtubeShort", ActionInput({ QUrl(u"https://youtu.be/dQw4w9WgXcQ"_qs) }), "vmastp" },
        { "youtubeChannel", ActionInput({ QUrl(u"https://www.youtube.com/@someone"_qs) }), "vmast" },
        { "otherService", ActionInput({ QUrl(u"https://vimeo.com/123"_qs) }), "vVma" },
        { "unknownPage", ActionInput({ QUrl(u"https://example.com/post/1"_qs) }), "vVma" },
        { "plainFile", ActionInput({ QUrl(u"https://example.com/files/a.ZIP?x=1"_qs) }), "" },
        { "serviceFile", ActionInput({ QUrl(u"https://vimeo.com/a.mp4"_qs) }), "vVma" },
        { "twoLinks", ActionInput({ QUrl(youTubeLink), QUrl(u"https://vimeo.com/1"_qs) }), "" },
        { "linkAndFile",
          ActionInput({ QUrl(youTubeLink), QUrl::fromLocalFile(u"/tmp/a.png"_qs) }, { FileKind::link, FileKind::image }),
          "" },
        { "localFile", ActionInput({ QUrl::fromLocalFile(u"/tmp/video.mp4"_qs) }), "" },
        { "nothing", ActionInput(), "" },
    };
    FakeMediaService service;
    const Petals petals(service);
    // One letter for each kind, in the order of DownloadKind::allCases(). A kind added there needs
    // a letter here, or the loop reads past the end of the array. The expected strings follow the
    // same order.
    const char letters[] = { 'v', 'V', 'm', 'a', 's', 't', 'p' };
    for (const auto &c : cases) {
        QString accepted;
        const QList<DownloadKind> kinds = DownloadKind::allCases();
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            if (petals[kinds[i]].accepts(c.input)) {
                accepted += QLatin1Char(letters[i]);
            }
        }
        EXPECT_EQ(accepted, QString::fromLatin1(c.accepted)) << c.name;
    }
    // Acceptance is decided from the input alone; asking about eleven inputs must not reach the
    // service once.
    EXPECT_TRUE(service.server().requests().isEmpty());
}

TEST(DownloadActions, SingleFileWithNote)
{
    FakeMediaService service;
    const QByteArray body(50000, 'v');
    service.server().serve("/files/clip", LoopbackServer::Reply(body).withHeader("Content-Type", "video/mp4"));
    service.answer(QString(), fileAnswer(service.server().url(u"/files/clip"_qs), u"Never Gonna.mp4"_qs));
    const Petals petals(service);
    ostrel::test::TempDir out;

    // The note about the height limit belongs to video from YouTube only: audio from there and
    // video from elsewhere come without it.
    const struct {
        DownloadKind kind;
        QString link;
        bool capped;
    } cases[] = {
        { DownloadKind::video, youTubeLink, true },
        { DownloadKind::audioMP3, youTubeLink, false },
        { DownloadKind::videoMax, u"https://vimeo.com/1"_qs, false },
        { DownloadKind::video, u"https://vimeo.com/1"_qs, false },
    };
    // All cases save the same name into one folder, so each run meets the files of those before
    // it. The first keeps "Never Gonna.mp4", the second becomes "Never Gonna 2.mp4" and the fourth
    // "Never Gonna 4.mp4".
    int expectedName = 1;
    for (const auto &c : cases) {
        const RunOutcome outcome = ostrel::test::runAction(petals[c.kind], { QUrl(c.link) },
                                                           { {}, QUrl::fromLocalFile(out.path()), {} });
        ASSERT_TRUE(outcome.result) << qPrintable(ostrel::actions::describeError(outcome.error));
        ASSERT_EQ(outcome.result->outputs.size(), 1);
        const QString expected
            = expectedName == 1 ? u"Never Gonna.mp4"_qs : u"Never Gonna %1.mp4"_qs.arg(expectedName);
        ++expectedName;
        EXPECT_EQ(outcome.result->outputs.first(), QUrl::fromLocalFile(out.filePath(expected)));
        EXPECT_EQ(ostrel::test::readAll(out.filePath(expected)), body);
        if (c.capped) {
            EXPECT_EQ(outcome.result->noteKey, u"download.capped"_qs);
            EXPECT_EQ(outcome.result->noteArgs, QStringList { u"1440"_qs });
            // Fills in the placeholder by hand to check the sentence as a user reads it, not just
            // the key and its argument.
            EXPECT_EQ(L10n::englishTable().value(u"download.capped"_qs).replace(u"%@"_qs, u"1440"_qs),
                      u"YouTube downloads are up to 1440p in this app."_qs);
        } else {
            EXPECT_FALSE(outcome.result->noteKey.has_value());
            EXPECT_TRUE(outcome.result->noteArgs.isEmpty());
        }
        ASSERT_GE(outcome.progress.size(), 2);
        // Progress starts at 0.02, ends at exactly 1 and does not step back in between.
        EXPECT_EQ(outcome.progress.first(), 0.02);
        EXPECT_EQ(outcome.progress.last(), 1.0);
        EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    }
    EXPECT_EQ(service.bodies(QString()).first()[u"url"].toString(), youTubeLink);
}

TEST(DownloadActions, PickerFillsANewFolder)
{
    FakeMediaService service;
    QJsonArray picker;
    // Every picture has its own size and letter, so files saved in the wrong order or mixed up
    // would show: item 1 is 20001 times 'b' and must end up as number 02.
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/files/p" + QByteArray::number(i);
        service.server().serve(path, LoopbackServer::Reply(QByteArray(20000 + i, char('a' + i)))
                                         .withHeader("Content-Type", "image/jpeg"));
        // The items carry no file name, so the saved names must come from the page's host, a
        // two-digit position and the content type, as in name-tld-01.jpg.
        picker.append(QJsonObject { { u"url"_qs, service.server().url(QString::fromLatin1(path)).toString() } });
    }
    service.server().serve("/files/audio", LoopbackServer::Reply(QByteArray(30000, 'z'))
                                               .withHeader("Content-Type", "audio/mpeg"));
    service.answer(QString(), { { u"status"_qs, u"picker"_qs },
                                { u"picker"_qs, picker },
                                { u"audio"_qs, service.server().url(u"/files/audio"_qs).toString() } });
    const Petals petals(service);
    ostrel::test::TempDir out;
    // A plain file already holds the name the folder would take. The folder has to become
    // "name-tld 2", and the file must keep its content.
    out.write(u"name-tld"_qs, "taken");

    const RunOutcome outcome = ostrel::test::runAction(petals[DownloadKind::video],
                                                       { QUrl(u"https://www.name.tld/p/1"_qs) },
                                                       { {}, QUrl::fromLocalFile(out.path()), {} });
    ASSERT_TRUE(outcome.result) << qPrintable(ostrel::actions::describeError(outcome.error));
    const QString folder = out.filePath(u"name-tld 2"_qs);
    // The folder is the one output; its four files are not listed separately.
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { QUrl::fromLocalFile(folder) });
    EXPECT_FALSE(outcome.result->noteKey.has_value());
    // Hidden files are listed too, so that a part file left behind would be noticed. The audio
    // comes after the pictures as number 04.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList { u"name-tld-01.jpg"_qs, u"name-tld-02.jpg"_qs, u"name-tld-03.jpg"_qs,
                             u"name-tld-04.mp3"_qs }));
    EXPECT_EQ(ostrel::test::readAll(QDir(folder).filePath(u"name-tld-02.jpg"_qs)), QByteArray(20001, 'b'));
    EXPECT_EQ(ostrel::test::readAll(out.filePath(u"name-tld"_qs)), QByteArray("taken"));

    // 0.02, then each quarter in turn.
    ASSERT_GE(outcome.progress.size(), 5);
    EXPECT_EQ(outcome.progress.first(), 0.02);
    EXPECT_EQ(outcome.progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    // Three pictures and the audio make four equal shares. The values are compared exactly, which
    // works because quarters have an exact binary form.
    for (const double quarter : { 0.25, 0.5, 0.75 }) {
        EXPECT_TRUE(outcome.progress.contains(quarter)) << quarter;
    }
}

TEST(DownloadActions, RefusedFileIsAskedForOnceThroughTheProxy)
{
    FakeMediaService service;
    // Status 403 is what counts as refused here and leads to the second request; the 410 further
    // down does not.
    service.server().serve("/files/refused", LoopbackServer::Reply("no", 403));
    service.server().serve("/files/ok", LoopbackServer::Reply(QByteArray(1000, 'k')).withHeader("Content-Type",
                                                                                                "video/mp4"));
    service.server().serve("/thumbs/vi/dQw4w9WgXcQ/maxresdefault.jpg", LoopbackServer::Reply("no", 403));
    const Petals petals(service);
    ostrel::test::TempDir out;
    const auto run = [&](DownloadKind kind, const QString &link) {
        return ostrel::test::runAction(petals[kind], { QUrl(link) }, { {}, QUrl::fromLocalFile(out.path()), {} });
    };

    // Refused, then served through the proxy under the first answer's name.
    service.answer(QString(), [&](const QJsonObject &body) {
        // The answer depends on the request: one with alwaysProxy gets the good file without a
        // name, one without it gets the refused file named First.mp4.
        return FakeMediaService::json(body.contains(u"alwaysProxy")
                                          ? fileAnswer(service.server().url(u"/files/ok"_qs))
                                          : fileAnswer(service.server().url(u"/files/refused"_qs), u"First.mp4"_qs));
    });
    RunOutcome outcome = run(DownloadKind::video, u"https://vimeo.com/5"_qs);
    ASSERT_TRUE(outcome.result) << qPrintable(ostrel::actions::describeError(outcome.error));
    // The second answer had no name, so this one must have been carried over from the first.
    EXPECT_EQ(outcome.result->outputs.first().fileName(), u"First.mp4"_qs);
    QList<QJsonObject> bodies = service.bodies(QString());
    ASSERT_EQ(bodies.size(), 2);
    // The first request must not ask for the proxy; only the repeat does.
    EXPECT_FALSE(bodies[0].contains(u"alwaysProxy"));
    EXPECT_EQ(bodies[1][u"alwaysProxy"], QJsonValue(true));

    // Refused twice: the second failure ends the run; never a third try.
    service.answer(QString(), fileAnswer(service.server().url(u"/files/refused"_qs)));
    outcome = run(DownloadKind::audioMP3, u"https://vimeo.com/5"_qs);
    EXPECT_EQ(errorCode(outcome), u"dl.fetch.fail"_qs);
    // The fake keeps the requests of all runs: two from the run above and two from this one. A
    // third try would make it five.
    EXPECT_EQ(service.bodies(QString()).size(), 4);

    // A second answer that is no single file.
    service.answer(QString(), [&](const QJsonObject &body) {
        // Here the repeat is answered with a picker. The run is bound to one file by then, so it
        // ends with the fetch failure and does not start on the picker's items.
        return FakeMediaService::json(
            body.contains(u"alwaysProxy")
                ? QJsonObject { { u"status"_qs, u"picker"_qs },
                                { u"picker"_qs, QJsonArray { QJsonObject { { u"url"_qs, u"https://a.example/x"_qs } } } } }
                : fileAnswer(service.server().url(u"/files/refused"_qs)));
    });
    outcome = run(DownloadKind::video, u"https://vimeo.com/5"_qs);
    EXPECT_EQ(errorCode(outcome), u"dl.fetch.fail"_qs);

    // The second request's own failure ends the run.
    service.answer(QString(), [&](const QJsonObject &body) {
        return FakeMediaService::json(body.contains(u"alwaysProxy")
                                          ? FakeMediaService::error(u"error.api.fetch.rate"_qs)
                                          : fileAnswer(service.server().url(u"/files/refused"_qs)));
    });
    outcome = run(DownloadKind::video, u"https://vimeo.com/5"_qs);
    // The code from the service replaces that of the refused file, so the user learns of the later
    // problem.
    EXPECT_EQ(errorCode(outcome), u"error.api.fetch.rate"_qs);

    // Thumbnails are not asked for again, and send no request at all.
    const int before = service.server().requestCount("/api/");
    outcome = run(DownloadKind::thumbnail, youTubeLink);
    EXPECT_EQ(errorCode(outcome), u"dl.fetch.fail"_qs);
    // A thumbnail's address is built from the video's id, so the service has no part in it,
    // neither before the refusal nor after.
    EXPECT_EQ(service.server().requestCount("/api/"), before);

    // Other failures are not retried.
    service.server().serve("/files/gone", LoopbackServer::Reply("gone", 410));
    service.answer(QString(), fileAnswer(service.server().url(u"/files/gone"_qs)));
    const int start = service.server().requestCount("/api/");
    outcome = run(DownloadKind::video, u"https://vimeo.com/5"_qs);
    EXPECT_EQ(errorCode(outcome), u"dl.expired"_qs);
    // Counted from just before the run, since the server's total includes all the runs above.
    EXPECT_EQ(service.server().requestCount("/api/") - start, 1);

    // Nothing but the one saved file is left.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { u"First.mp4"_qs });
}

TEST(DownloadActions, Failures)
{
    FakeMediaService service;
    const Petals petals(service);
    ostrel::test::TempDir out;

    const RunOutcome empty = ostrel::test::runAction(petals[DownloadKind::video], {});
    EXPECT_EQ(empty.actionError(), ActionError::nothingToDo());

    // Languages twice: no subtitles in the language asked for.
    service.answer(u"subtitle"_qs,
                   { { u"status"_qs, u"languages"_qs },
                     { u"languages"_qs, QJsonArray { QJsonObject { { u"code"_qs, u"de"_qs } } } } });
    const RunOutcome subtitles = ostrel::test::runAction(petals[DownloadKind::subtitles], { QUrl(youTubeLink) },
                                                         { {}, QUrl::fromLocalFile(out.path()), {} });
    // The service offers only German, in reply to both requests, so the action gives up with a
    // code of its own.
    EXPECT_EQ(errorCode(subtitles), u"dl.no_subtitles"_qs);
    // The language is shared by the whole program. English is set for the one comparison and the
    // earlier language put back, so that later tests are not affected.
    const L10n::Language previous = L10n::language();
    L10n::setLanguage(L10n::Language::en);
    EXPECT_EQ(ostrel::actions::describeError(subtitles.error), u"No subtitles in that language for this video."_qs);
    L10n::setLanguage(previous);

    service.answer(QString(), FakeMediaService::error(u"error.api.content.video.age"_qs));
    const RunOutcome refused = ostrel::test::runAction(petals[DownloadKind::video], { QUrl(youTubeLink) },
                                                       { {}, QUrl::fromLocalFile(out.path()), {} });
    // A code sent by the service reaches the caller unchanged.
    EXPECT_EQ(errorCode(refused), u"error.api.content.video.age"_qs);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST(DownloadActions, TransferFailuresReadAsTheirOwnTextsInEitherLanguage)
{
    FakeMediaService service;
    LoopbackServer &server = service.server();
    LoopbackServer::Reply cut(QByteArray(100000, 'c'));
    // The connection ends after 5000 of 100000 bytes, so the transfer starts well and breaks off
    // in the middle.
    cut.dropAfter = 5000;
    server.serve("/files/cut", cut);
    // Redirects to itself, so only a limit on the number of redirects can end it.
    server.serve("/files/loop", LoopbackServer::Reply::redirect(server.url(u"/files/loop"_qs).toEncoded()));
    // The first address is plain http and the forbidden scheme appears only in the redirect, so
    // the check has to cover each new target and not just the address first given.
    server.serve("/files/local", LoopbackServer::Reply::redirect("file:///etc/passwd"));
    server.serve("/files/ftp", LoopbackServer::Reply::redirect("ftp://127.0.0.1/x.mp4"));
    LoopbackServer::Reply silent(QByteArray(100000, 's'));
    // Sends 10 bytes and then keeps the connection open without a word. Nothing but the time limit
    // can end this transfer, hence the 1 second given to the petals below.
    silent.holdAfter = 10;
    server.serve("/files/silent", silent);
    const Petals petals(service, 1s);
    ostrel::test::TempDir out;

    // Each failure is listed with its code and the key of its text, which swaps "dl." for
    // "dlerr.": a broken transfer has the code dl.fetch.fail and the key dlerr.fetch.fail.
    const struct {
        const char *name;
        QUrl file;
        const char16_t *code;
        const char16_t *key;
    } cases[] = {
        { "cut", server.url(u"/files/cut"_qs), u"dl.fetch.fail", u"dlerr.fetch.fail" },
        { "refused", QUrl(u"http://127.0.0.1:1/x.mp4"_qs), u"dl.unreachable", u"dlerr.unreachable" },
        { "loop", server.url(u"/files/loop"_qs), u"dl.redirect.loop", u"dlerr.redirect.loop" },
        { "toFile", server.url(u"/files/local"_qs), u"dl.redirect.scheme", u"dlerr.redirect.scheme" },
        { "toFtp", server.url(u"/files/ftp"_qs), u"dl.redirect.scheme", u"dlerr.redirect.scheme" },
        { "silent", server.url(u"/files/silent"_qs), u"dl.timed_out", u"dlerr.timed_out" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(QString(), fileAnswer(c.file, u"clip.mp4"_qs));
        const RunOutcome outcome = ostrel::test::runAction(petals[DownloadKind::video], { QUrl(u"https://vimeo.com/5"_qs) },
                                                           { {}, QUrl::fromLocalFile(out.path()), {} });
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(errorCode(outcome), QString::fromUtf16(c.code));
        for (const L10n::Language language : { L10n::Language::en, L10n::Language::ar }) {
            // Lasts for one turn of the loop, so each language is undone before the next is set.
            const ostrel::test::LanguageScope scope(language);
            const QString lang = L10n::languageCode();
            EXPECT_EQ(DownloadError::messageKey(QString::fromUtf16(c.code), lang), QString::fromUtf16(c.key));
            // The error was thrown before the language was switched, and the same object is
            // described in both. Its text must therefore be looked up when it is shown and not
            // stored when it is thrown.
            const QString shown = ostrel::actions::describeError(outcome.error);
            EXPECT_EQ(shown, DownloadError(QString::fromUtf16(c.code)).message());
            // These are pieces of the transfer library's own English messages, which must not
            // reach the user in either language.
            EXPECT_FALSE(shown.contains(u"curl"_qs, Qt::CaseInsensitive) || shown.contains(u"redirects"_qs)
                         || shown.contains(u"partial file"_qs) || shown.contains(u"Couldn't"_qs))
                << shown.toStdString();
        }
        // Looks for folders and hidden entries as well as files, so a part file from a broken
        // transfer would fail the case. The folder is shared, so each case also needs the one
        // before it to have left nothing.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST(DownloadActions, BaseName)
{
    EXPECT_EQ(DownloadAction::baseName(QUrl(u"https://www.name.tld/x"_qs)), u"name-tld"_qs);
    EXPECT_EQ(DownloadAction::baseName(QUrl(u"https://m.www.vimeo.com/x"_qs)), u"m-vimeo-com"_qs);
    EXPECT_EQ(DownloadAction::baseName(QUrl(u"https:/x"_qs)), u"download"_qs);
}

} // namespace
