// The desktop layers against fake services on the session bus. A second
// connection of this process owns the fakes, so every call goes through the
// bus daemon as it would to the real services. Skipped without a session bus.

#include "desktop/dbusfilemanager.h"
#include "desktop/fakeurlopener.h"
#include "desktop/gnomepreviewer.h"
#include "desktop/kdeconnectservice.h"
#include "desktop/portalopenwith.h"
#include "support/fakefilemanager1.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ostrel::desktop;

namespace {

using ostrel::test::FakeFileManager1;

// Qt uses the interface named in Q_CLASSINFO when it exports the slots; without it the name would
// be derived from the class, and calls that name the interface would not find ShowFile.
class FakePreviewer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")
public:
    // Filled together with windows, so the same index in both lists belongs to the same call.
    QStringList shown;
    QList<int> windows;
public Q_SLOTS:
    // The last argument is not recorded but has to stay in the signature: Qt picks the slot by the
    // argument types of the call, here a string, an int and a bool.
    void ShowFile(const QString &uri, int window, bool)
    {
        shown.append(uri);
        windows.append(window);
    }
};

// Stands in for the daemon with a device list the test sets by hand. Changing the list announces
// nothing by itself; a test sets reachable first and then emits deviceListChanged.
class FakeKdeConnectDaemon final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.daemon")
public:
    QStringList reachable;
public Q_SLOTS:
    QStringList devices(bool onlyReachable, bool onlyPaired)
    {
        // Only a query with both flags set sees the devices. A client that asks for merely
        // reachable or merely paired ones gets an empty list, so its test would fail instead of
        // passing by luck.
        return onlyReachable && onlyPaired ? reachable : QStringList();
    }
Q_SIGNALS:
    // Carries no devices, so a listener has to call devices again to learn what changed. It
    // reaches the bus because own exports signals as well as slots.
    void deviceListChanged();
};

// A device's share plugin. With `hold` set it answers only when the test
// says (`held`), as a daemon busy with a phone would.
class FakeShare final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.device.share")
public:
    QStringList urls;
    bool hold = false;
    QList<QDBusMessage> held;
public Q_SLOTS:
    void shareUrl(const QString &url)
    {
        urls.append(url);
        if (hold) {
            // Keeps Qt from replying by itself when the slot returns. The call message is kept
            // because the later reply has to be built from it, and message() is only valid while
            // the slot runs.
            setDelayedReply(true);
            held.append(message());
        }
    }
};

// Reads the file inside OpenFile and keeps the bytes, so a test can prove that the descriptor it
// was sent is readable and leads to the right file.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    QList<QVariantMap> options;
    QByteArrayList contents;
public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &, const QDBusUnixFileDescriptor &fd, const QVariantMap &given)
    {
        options.append(given);
        QFile file;
        // The descriptor object closes its own handle when it goes away, and AutoCloseHandle makes
        // the QFile close the one it was given. The dup gives each its own; sharing one would
        // close the same number twice.
        if (file.open(::dup(fd.fileDescriptor()), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            contents.append(file.readAll());
        }
        // The path is fixed and no signal follows on it, so a caller gets nothing from this fake
        // beyond the method reply.
        return QDBusObjectPath(u"/org/freedesktop/portal/desktop/request/1_1/t"_s);
    }
};

// client goes to the code under test, fakes owns the service names. fakes is opened under a
// connection name of its own, since sessionBus() would return the connection that client already
// uses.
struct BusFixture : ::testing::Test {
    QDBusConnection client = QDBusConnection::sessionBus();
    QDBusConnection fakes = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"ostrel-fake-services"_s);
    QStringList owned;

    void SetUp() override
    {
        if (!client.isConnected() || !fakes.isConnected()) {
            // A skip in SetUp keeps the test body from running, but TearDown still runs; it then
            // finds owned empty.
            GTEST_SKIP() << "no session bus";
        }
    }
    void TearDown() override
    {
        // The fakes are locals of the test body and are already destroyed here, but their service
        // names are not. They are released so that the next test starts without them.
        for (const QString &name : owned) {
            fakes.unregisterService(name);
        }
        // Drops the connection from Qt's table of names. Otherwise connectToBus in the next test
        // would hand back this same connection.
        QDBusConnection::disconnectFromBus(u"ostrel-fake-services"_s);
    }

    void own(const QString &service, const QString &path, QObject *object)
    {
        // The object is registered before the name, so whoever sees the service appear can call it
        // at once. A failed ASSERT leaves only this function, not the calling test.
        ASSERT_TRUE(fakes.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // One service may carry several objects, as the daemon and its share plugin do below. The
        // name is claimed with the first and released once.
        if (!owned.contains(service)) {
            ASSERT_TRUE(fakes.registerService(service));
            owned.append(service);
        }
    }
};

} // namespace

TEST_F(BusFixture, RevealAsksTheFileManagerForEveryItem)
{
    FakeFileManager1 manager;
    own(DBusFileManager::service, DBusFileManager::path, &manager);
    FakeUrlOpener opener;
    DBusFileManager files(opener, client);
    const QList<QUrl> items { QUrl::fromLocalFile(u"/tmp/a b.png"_s), QUrl::fromLocalFile(u"/tmp/c.png"_s) };
    files.reveal(items);
    // The slot runs from the event loop after the message has crossed the bus, so the test has to
    // wait for it.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    // Both files arrive in one call, as encoded URLs: the space in "a b.png" becomes %20.
    EXPECT_EQ(manager.shown.first(), (QStringList { u"file:///tmp/a%20b.png"_s, u"file:///tmp/c.png"_s }));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(BusFixture, WithoutAFileManagerRevealOpensTheFolder)
{
    FakeUrlOpener opener;
    DBusFileManager files(opener, client);
    // A real file manager would take the call, and the fallback to the opener would never be
    // reached.
    if (client.interface()->isServiceRegistered(DBusFileManager::service)) {
        GTEST_SKIP() << "a real file manager runs on this bus";
    }
    files.reveal({ QUrl::fromLocalFile(u"/tmp/x/a.png"_s) });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(u"/tmp/x"_s));
}

TEST_F(BusFixture, GnomesPreviewerShowsTheFile)
{
    GnomePreviewer previewer(client);
    // Where the bus could start a real previewer, nothing is claimed about availability before the
    // fake is there.
    if (!client.interface()->activatableServiceNames().value().contains(GnomePreviewer::service)) {
        EXPECT_FALSE(previewer.isAvailable());
    }
    FakePreviewer fake;
    own(GnomePreviewer::service, GnomePreviewer::path, &fake);
    // The same object is asked again after the service has appeared, so availability must follow
    // the bus and not be fixed at construction.
    EXPECT_TRUE(previewer.isAvailable());
    previewer.show(QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !fake.shown.isEmpty(); }));
    // Each Arabic letter is two bytes in UTF-8 and so two escapes: the first one is %D9%85.
    EXPECT_EQ(fake.shown.first(), u"file:///tmp/%D9%85%D9%84%D9%81.pdf"_s);
    EXPECT_EQ(fake.windows.first(), 0);
}

TEST_F(BusFixture, KdeConnectIsOfferedOnlyWhileAPairedPhoneIsReachable)
{
    ostrel::test::TempDir dir;
    const QUrl photo = QUrl::fromLocalFile(dir.write(u"photo.jpg"_s, "x"));
    KdeConnectService phone(client);
    EXPECT_FALSE(phone.isAvailable());
    // The outer optional tells whether an answer came at all, the inner one holds the failure. An
    // answer with an empty inner value means success.
    std::optional<std::optional<ShareFailure>> answer;
    const auto send = [&](const QList<QUrl> &items) {
        answer.reset();
        phone.perform(items, [&](const std::optional<ShareFailure> &failure) { answer = failure; });
    };
    send({ photo });
    // There is no waiting here: with no daemon, perform has to answer before it returns.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->kind, ShareFailure::Kind::serviceGone);

    FakeKdeConnectDaemon daemon;
    own(KdeConnectService::service, KdeConnectService::daemonPath, &daemon);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return phone.isRunning(); }));
    // The daemon runs, but no paired phone is reachable: not offered.
    EXPECT_FALSE(phone.isAvailable());
    send({ photo });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->kind, ShareFailure::Kind::noReceiver);

    daemon.reachable = { u"a1b2c3"_s };
    Q_EMIT daemon.deviceListChanged();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return phone.isAvailable(); }));
    EXPECT_EQ(phone.devices(), QStringList { u"a1b2c3"_s });

    daemon.reachable.clear();
    Q_EMIT daemon.deviceListChanged();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !phone.isAvailable(); }));

    // The phone is made reachable again so that the last check starts from an available state.
    // Only the loss of the service can then end it, as no deviceListChanged is sent.
    daemon.reachable = { u"a1b2c3"_s };
    Q_EMIT daemon.deviceListChanged();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return phone.isAvailable(); }));
    fakes.unregisterService(KdeConnectService::service);
    // The name is already released, so TearDown must not do it again.
    owned.removeAll(KdeConnectService::service);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !phone.isAvailable() && !phone.isRunning(); }));
}

TEST_F(BusFixture, KdeConnectAnswersWhenTheDaemonHasAnswered)
{
    ostrel::test::TempDir dir;
    const QUrl photo = QUrl::fromLocalFile(dir.write(u"photo.jpg"_s, "x"));
    const QUrl notes = QUrl::fromLocalFile(dir.write(u"notes.txt"_s, "y"));
    FakeKdeConnectDaemon daemon;
    daemon.reachable = { u"a1b2c3"_s };
    // The daemon is there before the service object is built and emits no signal, so the device
    // list has to be fetched without one. The test above covers the opposite order.
    own(KdeConnectService::service, KdeConnectService::daemonPath, &daemon);
    KdeConnectService phone(client);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return phone.isAvailable(); }));

    // The phone's share plugin is off: its object is not there.
    std::optional<std::optional<ShareFailure>> answer;
    phone.perform({ photo }, [&](const std::optional<ShareFailure> &failure) { answer = failure; });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->kind, ShareFailure::Kind::receiverRefused);

    FakeShare share;
    share.hold = true;
    // The path holds the device id from reachable, so the calls for a1b2c3 now find an object.
    own(KdeConnectService::service, KdeConnectService::daemonPath + u"/devices/a1b2c3/share"_s, &share);
    // reply builds the answer to the second file; the first one is accepted in each case. An empty
    // failure means that the whole send succeeds.
    struct Case {
        const char *name;
        std::function<QDBusMessage(const QDBusMessage &)> reply;
        std::optional<ShareFailure::Kind> failure;
    };
    const QList<Case> cases {
        { "both taken", [](const QDBusMessage &call) { return call.createReply(); }, std::nullopt },
        { "refused by the daemon",
          [](const QDBusMessage &call) {
              return call.createErrorReply(u"org.kde.kdeconnect.Error"_s, u"The phone is busy"_s);
          },
          ShareFailure::Kind::failed },
    };
    for (const Case &c : cases) {
        share.urls.clear();
        share.held.clear();
        answer.reset();
        phone.perform({ photo, notes }, [&](const std::optional<ShareFailure> &failure) { answer = failure; });
        // Two held calls prove that the second file is sent without waiting for the reply to the
        // first.
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return share.held.size() == 2; })) << c.name;
        EXPECT_EQ(share.urls, (QStringList { QString::fromUtf8(photo.toEncoded()), QString::fromUtf8(notes.toEncoded()) }));
        // Nothing is answered before the daemon has answered for every file.
        EXPECT_FALSE(answer.has_value()) << c.name;
        fakes.send(share.held.at(0).createReply());
        // Gives an answer that comes too early the chance to show up before the next check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value()) << c.name;
        fakes.send(c.reply(share.held.at(1)));
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); })) << c.name;
        // Compares the inner optional: a failure is expected exactly when the case names one.
        EXPECT_EQ(answer->has_value(), c.failure.has_value()) << c.name;
        if (*answer && c.failure) {
            EXPECT_EQ((*answer)->kind, *c.failure) << c.name;
            EXPECT_EQ((*answer)->detail, u"The phone is busy"_s);
        }
    }

    // A file gone since the drop is never handed over.
    answer.reset();
    share.urls.clear();
    phone.perform({ QUrl::fromLocalFile(dir.filePath(u"gone.png"_s)) },
                  [&](const std::optional<ShareFailure> &failure) { answer = failure; });
    // A missing file is found before anything is sent, so the answer is there at once. Its detail
    // is the file name without the folder.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->kind, ShareFailure::Kind::unreadable);
    EXPECT_EQ((*answer)->detail, u"gone.png"_s);
    EXPECT_TRUE(share.urls.isEmpty());
}

// Needs no bus, since failureOf only maps an error. A missing object or method counts as the
// receiver's refusal, a missing service or connection as the service being gone, and the error
// text is passed on unchanged.
TEST(KdeConnectService, RepliesSayWhyAFileWasNotTaken)
{
    const struct {
        QDBusError::ErrorType type;
        ShareFailure::Kind kind;
    } cases[] = {
        { QDBusError::NoReply, ShareFailure::Kind::noAnswer },
        { QDBusError::Timeout, ShareFailure::Kind::noAnswer },
        { QDBusError::ServiceUnknown, ShareFailure::Kind::serviceGone },
        { QDBusError::Disconnected, ShareFailure::Kind::serviceGone },
        { QDBusError::UnknownObject, ShareFailure::Kind::receiverRefused },
        { QDBusError::UnknownMethod, ShareFailure::Kind::receiverRefused },
        { QDBusError::Failed, ShareFailure::Kind::failed },
    };
    for (const auto &c : cases) {
        const ShareFailure failure = KdeConnectService::failureOf(QDBusError(c.type, u"words"_s));
        EXPECT_EQ(failure.kind, c.kind) << QDBusError::errorString(c.type).toStdString();
        EXPECT_EQ(failure.detail, u"words"_s);
    }
}

TEST_F(BusFixture, ThePortalChooserGetsTheFileAndTheAskOption)
{
    ostrel::test::TempDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.write(u"a.txt"_s, "content"));
    FakePortal portal;
    own(PortalOpenWith::service, PortalOpenWith::path, &portal);
    PortalOpenWith chooser(client);
    EXPECT_TRUE(chooser.isAvailable());
    std::optional<bool> shown;
    chooser.choose(file, [&](bool answer) { shown = answer; });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    ASSERT_EQ(portal.options.size(), 1);
    EXPECT_EQ(portal.options.first().value(u"ask"_s), QVariant(true));
    // The fake gets no path it could use, so these bytes can only have come through the
    // descriptor.
    EXPECT_EQ(portal.contents.first(), QByteArrayLiteral("content"));

    // A file that cannot be opened is not handed over.
    shown.reset();
    chooser.choose(dir.url(u"gone.txt"_s), [&](bool answer) { shown = answer; });
    // Answered before choose returns, since there is no descriptor to send and no reply to wait
    // for.
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(*shown);
}

#include "dbus_test.moc"
