/*
 * Drives the share petals from offer to outcome: which selections each accepts, what it does with
 * the files, and what the user is then told in the toast. The fixture joins the real petals, mail
 * service and picker host to fakes for the clipboard, phone, launcher and desktop chooser, so a
 * test sets a fake's flags, performs a petal and reads what was recorded. A petal reports through
 * a callback that may come before it returns or later, and the fixture keeps a separate way of
 * starting for each case. The language is global state, so tests that change it put it back. Two
 * tests go past the fakes to the real launcher and the real clipboard.
 */
#include "fakes.h"
#include "manualscheduler.h"

#include "runner/copypathaction.h"
#include "runner/sharemodeactions.h"
#include "runner/sharepickerhost.h"

#include "run/appperformedaction.h"
#include "run/toastcontroller.h"

#include "actions/actionerror.h"
#include "desktop/fakeclipboardwriter.h"
#include "desktop/fakeopenwithchooser.h"
#include "desktop/fakeprocesslauncher.h"
#include "desktop/fakesharingservice.h"
#include "desktop/qprocesslauncher.h"
#include "desktop/qtclipboardwriter.h"
#include "desktop/xdgemailservice.h"
#include "localisation/l10n.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::runner;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionInteraction;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionPtr;
using ostrel::actions::FileKind;
using ostrel::localisation::L10n;
using ostrel::run::AppPerformedAction;
using ostrel::run::ToastController;
using ostrel::run::ToastModel;

namespace {

// The order of the members matters, because they are built from top to bottom: the toast needs the
// clock, the mail service needs the launcher, and the picker needs both the chooser and the
// launcher. The petals come last and point at the members above, so they are also destroyed before
// them.
struct ShareFixture : ::testing::Test {
    ostrel::test::TempDir dir;
    ostrel::test::ManualScheduler clock;
    ToastController toast { {}, clock };
    ostrel::desktop::FakeClipboardWriter clipboard;
    ostrel::desktop::FakeSharingService phone;
    ostrel::desktop::FakeProcessLauncher launcher;
    ostrel::desktop::XdgEmailService mail { launcher };
    ostrel::desktop::FakeOpenWithChooser chooser;
    // Each lookup of applications adds the types it asked for, so an empty list proves that the
    // picker never got as far as its own menu.
    QList<QStringList> askedTypes;
    // The answer to every lookup. It is empty unless a test fills it, which means that no
    // application opens the files.
    QList<ostrel::desktop::DesktopApplication> installed;
    SharePickerHost picker { chooser, launcher, [this](const QStringList &types) {
                                askedTypes.append(types);
                                return installed;
                            } };
    QList<ActionPtr> petals;

    void SetUp() override
    {
        // The language outlives a test, so each one starts from English whatever the last one
        // left.
        L10n::setLanguage(L10n::Language::en);
        // The fake launcher finds only programs named here; without this entry the mail petal
        // would not be offered.
        launcher.installed.insert(u"xdg-email"_s);
        petals = shareModeActions({ .clipboard = &clipboard,
                                    .toast = &toast,
                                    .phone = &phone,
                                    .mail = &mail,
                                    .picker = &picker });
    }

    // Finds a petal by its id, not its position. A wrong id throws, and so does the cast if the
    // petal is not one the app performs, so a test stops there instead of going on with the wrong
    // object.
    const AppPerformedAction &petal(const QString &id) const
    {
        for (const ActionPtr &action : petals) {
            if (action->id() == id) {
                return dynamic_cast<const AppPerformedAction &>(*action);
            }
        }
        throw std::runtime_error("no petal");
    }

    // These make real files and folders, because the petals treat the two differently.
    QUrl file(const QString &name) { return QUrl::fromLocalFile(dir.write(name, "x")); }
    QUrl folder(const QString &name) { return QUrl::fromLocalFile(dir.mkdir(name)); }

    // The petal's answer; none while it waits for another process.
    std::optional<bool> answer;
    // Counts the callbacks over the whole test. `start` resets `answer` but not this, so a petal
    // that answers twice shows up in the total.
    int answers = 0;

    // Returns as soon as the petal does, perhaps before there is an answer. The old answer is
    // cleared first, so a value found later belongs to this call.
    void start(const QString &id, const QList<QUrl> &urls)
    {
        answer.reset();
        petal(id).perform(urls, nullptr, QPointF(300, 200), [this](bool succeeded) {
            answer = succeeded;
            ++answers;
        });
    }
    // For petals that answer before they return.
    bool perform(const QString &id, const QList<QUrl> &urls)
    {
        start(id, urls);
        EXPECT_TRUE(answer.has_value()) << id.toStdString();
        // A missing answer has already failed the expectation above and then counts as a refusal.
        return answer.value_or(false);
    }
    // Empty when the toast is in any state other than failed, so comparing it with an expected
    // message also checks the state.
    QString failureMessage() const
    {
        const auto *failed = std::get_if<ToastModel::Failed>(&toast.model().state());
        return failed ? failed->message : QString();
    }
};

} // namespace

TEST_F(ShareFixture, PetalsInTheirOrderWithoutMessages)
{
    QStringList ids;
    QList<int> orders;
    for (const ActionPtr &action : petals) {
        ids.append(action->id());
        orders.append(action->sortOrder());
        EXPECT_EQ(action->mode(), ActionMode::share);
        // The id doubles as the key of the title, so renaming a petal's id also needs its text
        // moved in the language tables.
        EXPECT_EQ(action->titleKey(), action->id());
        EXPECT_EQ(action->interaction(), ActionInteraction::appHandled());
        EXPECT_FALSE(action->titleOverride());
        EXPECT_NE(dynamic_cast<const AppPerformedAction *>(action.get()), nullptr);
    }
    EXPECT_EQ(ids, (QStringList { u"share.airdrop"_s, u"share.more"_s, u"share.mail"_s, u"share.copyFiles"_s,
                                  u"share.copyPath"_s }));
    EXPECT_EQ(orders, (QList<int> { 10, 20, 30, 60, 70 }));
    EXPECT_EQ(petals.at(0)->symbol(), u"dot.radiowaves.left.and.right"_s);
    EXPECT_EQ(petals.at(0)->title(), u"Send to Phone"_s);
}

TEST_F(ShareFixture, RunningAPetalFailsAsUnsupported)
{
    for (const ActionPtr &action : petals) {
        try {
            // These petals work only through `perform`; the general way of running an action must
            // throw. The failure after it is reached only if nothing was thrown.
            action->run(ActionInput({ file(u"a.txt"_s) }), {}, {});
            ADD_FAILURE() << action->id().toStdString();
        } catch (const ActionError &error) {
            EXPECT_EQ(error, ActionError::unsupportedInput());
        }
    }
}

TEST_F(ShareFixture, WhichPetalsAFolderAndAFileGet)
{
    // Asks every petal anew on each call, so later changes to the fakes show in the result.
    const auto offered = [&](const ActionInput &input) {
        QStringList ids;
        for (const ActionPtr &action : petals) {
            if (action->accepts(input)) {
                ids.append(action->id());
            }
        }
        return ids;
    };
    const QUrl photo = file(u"photo.png"_s);
    const QUrl album = folder(u"album"_s);
    EXPECT_EQ(offered(ActionInput({ photo })), (QStringList { u"share.airdrop"_s, u"share.more"_s, u"share.mail"_s,
                                                              u"share.copyFiles"_s, u"share.copyPath"_s }));
    // Neither a mail nor a phone takes a folder or a web link.
    const QStringList withFolder { u"share.more"_s, u"share.copyFiles"_s, u"share.copyPath"_s };
    EXPECT_EQ(offered(ActionInput({ album })), withFolder);
    // A single folder or web link is enough to take the phone and mail petals away from the whole
    // selection, even with a photo beside it.
    EXPECT_EQ(offered(ActionInput({ photo, album })), withFolder);
    EXPECT_EQ(offered(ActionInput({ photo, QUrl(u"https://example.org/a.png"_s) })), withFolder);
    EXPECT_TRUE(offered(ActionInput()).isEmpty());
    // No phone petal without a reachable paired phone, no mail without xdg-email.
    phone.available = false;
    // The petals were made before the phone and xdg-email went away, so `accepts` has to look at
    // the present state and not at what held when they were built.
    launcher.installed.clear();
    EXPECT_EQ(offered(ActionInput({ photo })), withFolder);
}

TEST_F(ShareFixture, CopyPutsTheFilesOnTheClipboardAndCounts)
{
    const QUrl one = file(u"a.txt"_s);
    ASSERT_TRUE(perform(u"share.copyFiles"_s, { one }));
    EXPECT_EQ(clipboard.files, QList<QUrl> { one });
    // Compares the whole state: the singular title, no detail line and an empty last field.
    EXPECT_EQ(toast.model().state(), ToastModel::State(ToastModel::Done { u"Copied 1 file"_s, std::nullopt, {} }));

    // The folder counts as a file in the message, hence 3.
    const QList<QUrl> three { one, file(u"b.txt"_s), folder(u"c"_s) };
    ASSERT_TRUE(perform(u"share.copyFiles"_s, three));
    EXPECT_EQ(clipboard.files, three);
    EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).title, u"Copied 3 files"_s);

    L10n::setLanguage(L10n::Language::ar);
    // Two files, because Arabic has a form of its own for exactly two; the table must hold that
    // form for the plural to find it.
    ASSERT_TRUE(perform(u"share.copyFiles"_s, three.mid(0, 2)));
    EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).title, L10n::plural(u"toast.copied", 2));
    EXPECT_TRUE(L10n::arabicTable().contains(u"toast.copied.two"_s));
    EXPECT_NE(std::get<ToastModel::Done>(toast.model().state()).title, u"Copied 2 files"_s);
    L10n::setLanguage(L10n::Language::en);

    // Hides the message of the copy before. Otherwise it would still be up, and the check could
    // not tell that a refused copy shows nothing.
    toast.hide();
    clipboard.refuse = true;
    EXPECT_FALSE(perform(u"share.copyFiles"_s, { one }));
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ShareFixture, CopyPathPutsOneLinePerPathAndShowsTheFirst)
{
    const QString home = QDir::homePath();
    // Copying a path does not need the file to exist. The names cover a space, Arabic letters and
    // a path outside the home folder.
    const QList<QUrl> urls { QUrl::fromLocalFile(home + u"/Pictures/a b.png"_s), QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s),
                             QUrl::fromLocalFile(u"/srv/c"_s) };
    ASSERT_TRUE(perform(u"share.copyPath"_s, urls));
    // The clipboard gets full paths, one per line and none after the last. Only the toast shortens
    // the home folder to `~`.
    EXPECT_EQ(clipboard.text, home + u"/Pictures/a b.png\n/tmp/ملف.pdf\n/srv/c"_s);
    EXPECT_EQ(toast.model().state(),
              ToastModel::State(ToastModel::Done { u"Path copied"_s, u"~/Pictures/a b.png"_s, {} }));
    // In Arabic the path still reads left to right ("~/Pictures", not
    // "Pictures/~").
    L10n::setLanguage(L10n::Language::ar);
    ASSERT_TRUE(perform(u"share.copyPath"_s, urls));
    const std::optional<QString> shown = std::get<ToastModel::Done>(toast.model().state()).detail;
    // Put back before the assertion below, which would leave the test at once if it failed.
    L10n::setLanguage(L10n::Language::en);
    ASSERT_TRUE(shown);
    // The path is wrapped in invisible marks: U+200F sets the line right to left, and U+2066 to
    // U+2069 isolate the path as left to right within it.
    EXPECT_EQ(shown->toStdString(), QString(QChar(0x200F) + QChar(0x2066) + u"~/Pictures/a b.png"_s + QChar(0x2069)).toStdString());
    clipboard.refuse = true;
    toast.hide();
    EXPECT_FALSE(perform(u"share.copyPath"_s, urls));
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ShareFixture, MailAttachesEveryFileThroughXdgEmail)
{
    const QUrl a = file(u"a.pdf"_s);
    const QUrl b = file(u"b c.png"_s);
    ASSERT_TRUE(perform(u"share.mail"_s, { a, b }));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started.first().program, u"/usr/bin/xdg-email"_s);
    // Each file gets its own `--attach`, and the name with a space stays one argument without
    // quotes, since no shell takes part.
    EXPECT_EQ(launcher.started.first().arguments,
              (QStringList { u"--attach"_s, a.toLocalFile(), u"--attach"_s, b.toLocalFile() }));
    // A folder cannot be attached; without xdg-email there is no mail.
    EXPECT_FALSE(perform(u"share.mail"_s, { folder(u"d"_s) }));
    launcher.installed.clear();
    EXPECT_FALSE(perform(u"share.mail"_s, { a }));
    // Still the one start from the successful mail, so neither refusal launched anything.
    EXPECT_EQ(launcher.started.size(), 1);
}

TEST_F(ShareFixture, MailIsOfferedOnlyWhereXdgEmailIsInstalled)
{
    // The real launcher, on a search path the test makes: first without
    // xdg-email, then with a stand-in that writes down its arguments.
    ostrel::desktop::QProcessLauncher real;
    ostrel::desktop::XdgEmailService realMail(real);
    const QString bin = dir.mkdir(u"bin"_s);
    const QByteArray path = qgetenv("PATH");
    // The search path is only this empty folder, so an xdg-email installed on the machine running
    // the test cannot be found.
    qputenv("PATH", bin.toLocal8Bit());
    // Restores the path on every way out, also when an assertion leaves the test early.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    const QList<ActionPtr> realPetals = shareModeActions(
        { .clipboard = &clipboard, .toast = &toast, .phone = &phone, .mail = &realMail, .picker = &picker });
    // Taken by position, so the id is checked before the petal is used.
    const ActionPtr mailPetal = realPetals.at(2);
    ASSERT_EQ(mailPetal->id(), u"share.mail"_s);
    const QUrl a = file(u"a b.pdf"_s);
    EXPECT_FALSE(mailPetal->accepts(ActionInput({ a })));

    const QString log = dir.filePath(u"xdg-email.log"_s);
    // Writes each argument on a line of its own; the quoted `"$@"` keeps `a b.pdf` in one piece.
    // It has to manage without other programs, because the search path it inherits holds only this
    // folder.
    const QString script = dir.write(u"bin/xdg-email"_s,
                                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log.toUtf8() + "\"\n");
    // A file without the execute permission would not be found as a program.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    // The same petal now accepts the file, so the program is searched for at each question and not
    // once at the start.
    EXPECT_TRUE(mailPetal->accepts(ActionInput({ a })));
    std::optional<bool> answered;
    dynamic_cast<const AppPerformedAction &>(*mailPetal).perform({ a }, nullptr, {}, [&](bool ok) { answered = ok; });
    ASSERT_EQ(answered, std::optional<bool>(true));
    const QByteArray expected = "--attach\n" + a.toLocalFile().toUtf8() + "\n";
    // The petal answers once the program is started, not when it has finished. Waiting for the
    // full text also covers a log that is not there yet or only half written.
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return ostrel::test::readAll(log) == expected; }))
        << ostrel::test::readAll(log).toStdString();
}

TEST_F(ShareFixture, SendToPhoneWaitsForTheServiceAndSaysWhyItFailed)
{
    const QUrl a = file(u"a.jpg"_s);
    // The fake now keeps the callback in `pending` instead of calling it, so the test decides when
    // the phone answers.
    phone.answerLater = true;
    start(u"share.airdrop"_s, { a });
    EXPECT_EQ(phone.performed, QList<QList<QUrl>> { { a } });
    EXPECT_FALSE(answer.has_value()) << "the answer waits for the service's";
    // No failure means success. The toast stays hidden then: only a failure is told here.
    phone.pending.takeFirst()(std::nullopt);
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_TRUE(toast.model().isHidden());

    using Kind = ostrel::desktop::ShareFailure::Kind;
    struct Case {
        Kind kind;
        const char16_t *key;
    };
    const QList<Case> cases {
        { Kind::noReceiver, u"share.failed.phone.noDevice" },
        { Kind::serviceGone, u"share.failed.phone.stopped" },
        { Kind::noAnswer, u"share.failed.phone.noAnswer" },
        { Kind::receiverRefused, u"share.failed.phone.refused" },
    };
    // From here the fake answers before it returns, which `perform` relies on.
    phone.answerLater = false;
    for (const L10n::Language language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        QStringList said;
        for (const Case &c : cases) {
            phone.failure = ostrel::desktop::ShareFailure { c.kind, {} };
            EXPECT_FALSE(perform(u"share.airdrop"_s, { a }));
            EXPECT_EQ(failureMessage(), L10n::text(c.key));
            EXPECT_NE(failureMessage(), QString::fromUtf16(c.key)) << "a text in both tables";
            said.append(failureMessage());
        }
        // The last two kinds carry a detail that goes into the message: the phone's own words
        // here, the name of the file below.
        phone.failure = ostrel::desktop::ShareFailure { Kind::failed, u"The phone is busy"_s };
        EXPECT_FALSE(perform(u"share.airdrop"_s, { a }));
        EXPECT_EQ(failureMessage(), L10n::text(u"share.failed.phone.error", u"The phone is busy"_s));
        EXPECT_TRUE(failureMessage().contains(u"The phone is busy"_s));
        phone.failure = ostrel::desktop::ShareFailure { Kind::unreadable, u"a.jpg"_s };
        EXPECT_FALSE(perform(u"share.airdrop"_s, { a }));
        EXPECT_EQ(failureMessage(), L10n::text(u"error.cannotRead", u"a.jpg"_s));
        // Each reason needs wording of its own. Two kinds with the same text would leave fewer
        // messages than cases.
        said.removeDuplicates();
        EXPECT_EQ(said.size(), cases.size());
    }
    L10n::setLanguage(L10n::Language::en);
    // One answer from the delayed send, then four plain failures and two with a detail in each of
    // two languages: 1 + 2 * (4 + 2) = 13.
    EXPECT_EQ(answers, 1 + 2 * (cases.size() + 2));
}

TEST_F(ShareFixture, TheSharePickerAsksTheDesktopForOneFile)
{
    const QUrl a = file(u"a.png"_s);
    // With one file and a working chooser the desktop does it all: there is no menu, and
    // applications are not even looked up.
    EXPECT_TRUE(perform(u"share.more"_s, { a }));
    EXPECT_EQ(chooser.asked, QList<QUrl> { a });
    EXPECT_EQ(picker.menu(), nullptr);
    EXPECT_TRUE(askedTypes.isEmpty());
}

TEST_F(ShareFixture, TheSharePickerFailsAndSaysSoWhenNoApplicationOpensTheFiles)
{
    const QUrl a = file(u"a.xyz"_s);
    chooser.available = false;
    for (const L10n::Language language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        // The answer may come after the call returns, so this uses `start` and waits instead of
        // `perform`.
        start(u"share.more"_s, { a });
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
        EXPECT_EQ(failureMessage(), L10n::text(u"share.noApplication"));
        EXPECT_NE(failureMessage(), u"share.noApplication"_s);
        EXPECT_EQ(picker.menu(), nullptr);
    }
    L10n::setLanguage(L10n::Language::en);
}

TEST_F(ShareFixture, TheSharePickerListsApplicationsWhenTheDesktopCannot)
{
    // Both open PNG files but differ in their command: `%F` takes all files in one start, `%f`
    // takes one file per start.
    installed = {
        { u"viewer.desktop"_s, u"Viewer"_s, u"image-x-generic"_s, u"viewer --open %F"_s, u"/apps/viewer.desktop"_s,
          { u"image/png"_s } },
        { u"editor.desktop"_s, u"Editor"_s, {}, u"editor %f"_s, u"/apps/editor.desktop"_s, { u"image/png"_s } },
    };
    const QUrl a = file(u"a.png"_s);
    const QUrl b = file(u"b.png"_s);
    QSignalSpy shown(&picker, &SharePickerHost::listShown);
    // Several files: the desktop's chooser takes one, so our list shows.
    start(u"share.more"_s, { a, b });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return shown.count() == 1; }));
    // The petal has succeeded once the list is on screen; nothing has been chosen yet.
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_TRUE(chooser.asked.isEmpty());
    // Two files of the same type lead to one lookup with that type named once.
    EXPECT_EQ(askedTypes, QList<QStringList> { { u"image/png"_s } });
    QMenu *menu = picker.menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), u"Viewer"_s);
    menu->actions().at(0)->trigger();
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started.first().program, u"viewer"_s);
    EXPECT_EQ(launcher.started.first().arguments, (QStringList { u"--open"_s, a.toLocalFile(), b.toLocalFile() }));
    menu->actions().at(1)->trigger();
    // One start from the viewer and two from the editor make 3, so the last one, at index 2, opens
    // the second file.
    ASSERT_EQ(launcher.started.size(), 3); // one editor per file
    EXPECT_EQ(launcher.started.at(2).arguments, QStringList { b.toLocalFile() });
    menu->hide();

    // One file, but the desktop's chooser failed: the same list, the same menu.
    chooser.answer = false;
    start(u"share.more"_s, { a });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return shown.count() == 2; }));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(chooser.asked, QList<QUrl> { a });
    // The menu object is reused, so the pointer from the first time must still be the current one.
    EXPECT_EQ(picker.menu(), menu);
    menu->hide();
}

TEST(QtClipboardWriter, OffersFilesInTheFormsFileManagersPaste)
{
    const QList<QUrl> files { QUrl::fromLocalFile(u"/tmp/a b.txt"_s), QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s) };
    // The caller owns the data that `filesData` returns, hence the smart pointer.
    std::unique_ptr<QMimeData> data(ostrel::desktop::QtClipboardWriter::filesData(files));
    EXPECT_EQ(data->urls(), files);
    EXPECT_TRUE(data->hasFormat(u"text/uri-list"_s));
    // The first line names the operation and each further line is one URL, with no line break at
    // the end. The space becomes `%20` and each Arabic letter two escaped UTF-8 bytes.
    EXPECT_EQ(data->data(u"x-special/gnome-copied-files"_s),
              QByteArrayLiteral("copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%D9%85%D9%84%D9%81.pdf"));

    ostrel::desktop::QtClipboardWriter writer;
    ASSERT_TRUE(writer.writeFiles(files));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), files);
    // Writing text replaces the files that were on the clipboard.
    ASSERT_TRUE(writer.writeText(u"/tmp/a b.txt\n/tmp/c"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/tmp/a b.txt\n/tmp/c"_s);
}
