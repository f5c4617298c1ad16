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
#include "desktop/qtclipboardwriter.h"
#include "desktop/xdgemailservice.h"
#include "localisation/l10n.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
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

struct ShareFixture : ::testing::Test {
    ostrel::test::TempDir dir;
    ostrel::test::ManualScheduler clock;
    ToastController toast { {}, clock };
    ostrel::desktop::FakeClipboardWriter clipboard;
    ostrel::desktop::FakeSharingService phone;
    ostrel::desktop::FakeProcessLauncher launcher;
    ostrel::desktop::XdgEmailService mail { launcher };
    ostrel::desktop::FakeOpenWithChooser chooser;
    QList<QStringList> askedTypes;
    QList<ostrel::desktop::DesktopApplication> installed;
    SharePickerHost picker { chooser, launcher, [this](const QStringList &types) {
                                askedTypes.append(types);
                                return installed;
                            } };
    QList<ActionPtr> petals;

    void SetUp() override
    {
        L10n::setLanguage(L10n::Language::en);
        launcher.installed.insert(u"xdg-email"_s);
        petals = shareModeActions({ .clipboard = &clipboard,
                                    .toast = &toast,
                                    .phone = &phone,
                                    .mail = &mail,
                                    .picker = &picker });
    }

    const AppPerformedAction &petal(const QString &id) const
    {
        for (const ActionPtr &action : petals) {
            if (action->id() == id) {
                return dynamic_cast<const AppPerformedAction &>(*action);
            }
        }
        throw std::runtime_error("no petal");
    }

    QUrl file(const QString &name) { return QUrl::fromLocalFile(dir.write(name, "x")); }
    QUrl folder(const QString &name) { return QUrl::fromLocalFile(dir.mkdir(name)); }

    bool perform(const QString &id, const QList<QUrl> &urls)
    {
        return petal(id).perform(urls, nullptr, QPointF(300, 200));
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
            action->run(ActionInput({ file(u"a.txt"_s) }), {}, {});
            ADD_FAILURE() << action->id().toStdString();
        } catch (const ActionError &error) {
            EXPECT_EQ(error, ActionError::unsupportedInput());
        }
    }
}

TEST_F(ShareFixture, WhichPetalsAFolderAndAFileGet)
{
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
    // Neither a mail nor a phone takes a folder.
    const QStringList withFolder { u"share.more"_s, u"share.copyFiles"_s, u"share.copyPath"_s };
    EXPECT_EQ(offered(ActionInput({ album })), withFolder);
    EXPECT_EQ(offered(ActionInput({ photo, album })), withFolder);
    EXPECT_TRUE(offered(ActionInput()).isEmpty());
    // Without KDE Connect's daemon there is no phone petal.
    phone.available = false;
    EXPECT_FALSE(offered(ActionInput({ photo })).contains(u"share.airdrop"_s));
}

TEST_F(ShareFixture, CopyPutsTheFilesOnTheClipboardAndCounts)
{
    const QUrl one = file(u"a.txt"_s);
    ASSERT_TRUE(perform(u"share.copyFiles"_s, { one }));
    EXPECT_EQ(clipboard.files, QList<QUrl> { one });
    EXPECT_EQ(toast.model().state(), ToastModel::State(ToastModel::Done { u"Copied 1 file"_s, std::nullopt, {} }));

    const QList<QUrl> three { one, file(u"b.txt"_s), folder(u"c"_s) };
    ASSERT_TRUE(perform(u"share.copyFiles"_s, three));
    EXPECT_EQ(clipboard.files, three);
    EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).title, u"Copied 3 files"_s);

    L10n::setLanguage(L10n::Language::ar);
    ASSERT_TRUE(perform(u"share.copyFiles"_s, three.mid(0, 2)));
    EXPECT_EQ(std::get<ToastModel::Done>(toast.model().state()).title, L10n::plural(u"toast.copied", 2));
    EXPECT_TRUE(L10n::arabicTable().contains(u"toast.copied.two"_s));
    EXPECT_NE(std::get<ToastModel::Done>(toast.model().state()).title, u"Copied 2 files"_s);
    L10n::setLanguage(L10n::Language::en);

    toast.hide();
    clipboard.refuse = true;
    EXPECT_FALSE(perform(u"share.copyFiles"_s, { one }));
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(ShareFixture, CopyPathPutsOneLinePerPathAndShowsTheFirst)
{
    const QString home = QDir::homePath();
    const QList<QUrl> urls { QUrl::fromLocalFile(home + u"/Pictures/a b.png"_s), QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s),
                             QUrl::fromLocalFile(u"/srv/c"_s) };
    ASSERT_TRUE(perform(u"share.copyPath"_s, urls));
    EXPECT_EQ(clipboard.text, home + u"/Pictures/a b.png\n/tmp/ملف.pdf\n/srv/c"_s);
    EXPECT_EQ(toast.model().state(),
              ToastModel::State(ToastModel::Done { u"Path copied"_s, u"~/Pictures/a b.png"_s, {} }));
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
    EXPECT_EQ(launcher.started.first().arguments,
              (QStringList { u"--attach"_s, a.toLocalFile(), u"--attach"_s, b.toLocalFile() }));
    // A folder cannot be attached; without xdg-email there is no mail.
    EXPECT_FALSE(perform(u"share.mail"_s, { folder(u"d"_s) }));
    launcher.installed.clear();
    EXPECT_FALSE(perform(u"share.mail"_s, { a }));
    EXPECT_EQ(launcher.started.size(), 1);
}

TEST_F(ShareFixture, SendToPhoneHandsTheFilesToTheService)
{
    const QUrl a = file(u"a.jpg"_s);
    ASSERT_TRUE(perform(u"share.airdrop"_s, { a }));
    EXPECT_EQ(phone.performed, QList<QList<QUrl>> { { a } });
    phone.takes = false;
    EXPECT_FALSE(perform(u"share.airdrop"_s, { a }));
    EXPECT_EQ(phone.performed.size(), 1);
}

TEST_F(ShareFixture, TheSharePickerAsksTheDesktopForOneFile)
{
    const QUrl a = file(u"a.png"_s);
    EXPECT_TRUE(perform(u"share.more"_s, { a }));
    EXPECT_EQ(chooser.asked, QList<QUrl> { a });
    EXPECT_EQ(picker.menu(), nullptr);
    EXPECT_TRUE(askedTypes.isEmpty());
}

TEST_F(ShareFixture, TheSharePickerListsApplicationsWhenTheDesktopCannot)
{
    installed = {
        { u"viewer.desktop"_s, u"Viewer"_s, u"image-x-generic"_s, u"viewer --open %F"_s, u"/apps/viewer.desktop"_s,
          { u"image/png"_s } },
        { u"editor.desktop"_s, u"Editor"_s, {}, u"editor %f"_s, u"/apps/editor.desktop"_s, { u"image/png"_s } },
    };
    const QUrl a = file(u"a.png"_s);
    const QUrl b = file(u"b.png"_s);
    QSignalSpy shown(&picker, &SharePickerHost::listShown);
    // Several files: the desktop's chooser takes one, so our list shows.
    EXPECT_TRUE(perform(u"share.more"_s, { a, b }));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return shown.count() == 1; }));
    EXPECT_TRUE(chooser.asked.isEmpty());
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
    ASSERT_EQ(launcher.started.size(), 3); // one editor per file
    EXPECT_EQ(launcher.started.at(2).arguments, QStringList { b.toLocalFile() });
    menu->hide();

    // One file, but the desktop's chooser failed: the same list, the same menu.
    chooser.answer = false;
    EXPECT_TRUE(perform(u"share.more"_s, { a }));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return shown.count() == 2; }));
    EXPECT_EQ(chooser.asked, QList<QUrl> { a });
    EXPECT_EQ(picker.menu(), menu);
    menu->hide();
}

TEST(QtClipboardWriter, OffersFilesInTheFormsFileManagersPaste)
{
    const QList<QUrl> files { QUrl::fromLocalFile(u"/tmp/a b.txt"_s), QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s) };
    std::unique_ptr<QMimeData> data(ostrel::desktop::QtClipboardWriter::filesData(files));
    EXPECT_EQ(data->urls(), files);
    EXPECT_TRUE(data->hasFormat(u"text/uri-list"_s));
    EXPECT_EQ(data->data(u"x-special/gnome-copied-files"_s),
              QByteArrayLiteral("copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%D9%85%D9%84%D9%81.pdf"));

    ostrel::desktop::QtClipboardWriter writer;
    ASSERT_TRUE(writer.writeFiles(files));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), files);
    ASSERT_TRUE(writer.writeText(u"/tmp/a b.txt\n/tmp/c"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/tmp/a b.txt\n/tmp/c"_s);
}
