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
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ostrel::desktop;

namespace {

using ostrel::test::FakeFileManager1;

class FakePreviewer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")
public:
    QStringList shown;
    QList<int> windows;
public Q_SLOTS:
    void ShowFile(const QString &uri, int window, bool)
    {
        shown.append(uri);
        windows.append(window);
    }
};

class FakeKdeConnectDaemon final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.daemon")
public:
    QStringList reachable;
public Q_SLOTS:
    QStringList devices(bool onlyReachable, bool onlyPaired)
    {
        return onlyReachable && onlyPaired ? reachable : QStringList();
    }
Q_SIGNALS:
    void deviceListChanged();
};

class FakeShare final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.device.share")
public:
    QStringList urls;
public Q_SLOTS:
    void shareUrl(const QString &url) { urls.append(url); }
};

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
        if (file.open(::dup(fd.fileDescriptor()), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            contents.append(file.readAll());
        }
        return QDBusObjectPath(u"/org/freedesktop/portal/desktop/request/1_1/t"_s);
    }
};

struct BusFixture : ::testing::Test {
    QDBusConnection client = QDBusConnection::sessionBus();
    QDBusConnection fakes = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"ostrel-fake-services"_s);
    QStringList owned;

    void SetUp() override
    {
        if (!client.isConnected() || !fakes.isConnected()) {
            GTEST_SKIP() << "no session bus";
        }
    }
    void TearDown() override
    {
        for (const QString &name : owned) {
            fakes.unregisterService(name);
        }
        QDBusConnection::disconnectFromBus(u"ostrel-fake-services"_s);
    }

    void own(const QString &service, const QString &path, QObject *object)
    {
        ASSERT_TRUE(fakes.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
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
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(), (QStringList { u"file:///tmp/a%20b.png"_s, u"file:///tmp/c.png"_s }));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(BusFixture, WithoutAFileManagerRevealOpensTheFolder)
{
    FakeUrlOpener opener;
    DBusFileManager files(opener, client);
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
    if (!client.interface()->activatableServiceNames().value().contains(GnomePreviewer::service)) {
        EXPECT_FALSE(previewer.isAvailable());
    }
    FakePreviewer fake;
    own(GnomePreviewer::service, GnomePreviewer::path, &fake);
    EXPECT_TRUE(previewer.isAvailable());
    previewer.show(QUrl::fromLocalFile(u"/tmp/ملف.pdf"_s));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !fake.shown.isEmpty(); }));
    EXPECT_EQ(fake.shown.first(), u"file:///tmp/%D9%85%D9%84%D9%81.pdf"_s);
    EXPECT_EQ(fake.windows.first(), 0);
}

TEST_F(BusFixture, KdeConnectSendsToThePairedPhoneWhileTheDaemonRuns)
{
    ostrel::test::TempDir dir;
    const QUrl photo = QUrl::fromLocalFile(dir.write(u"photo.jpg"_s, "x"));
    KdeConnectService phone(client);
    EXPECT_FALSE(phone.isAvailable());
    EXPECT_FALSE(phone.perform({ photo }));

    FakeKdeConnectDaemon daemon;
    FakeShare share;
    own(KdeConnectService::service, KdeConnectService::daemonPath, &daemon);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return phone.isAvailable(); }));
    // Paired but not reachable yet: nothing to send to.
    EXPECT_FALSE(phone.canPerform({ photo }));

    daemon.reachable = { u"a1b2c3"_s };
    own(KdeConnectService::service, KdeConnectService::daemonPath + u"/devices/a1b2c3/share"_s, &share);
    Q_EMIT daemon.deviceListChanged();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !phone.devices().isEmpty(); }));
    EXPECT_TRUE(phone.canPerform({ photo }));
    EXPECT_FALSE(phone.canPerform({ QUrl::fromLocalFile(dir.path()) }));
    ASSERT_TRUE(phone.perform({ photo }));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !share.urls.isEmpty(); }));
    EXPECT_EQ(share.urls, QStringList { QString::fromUtf8(photo.toEncoded()) });

    fakes.unregisterService(KdeConnectService::service);
    owned.removeAll(KdeConnectService::service);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !phone.isAvailable(); }));
    EXPECT_FALSE(phone.perform({ photo }));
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
    EXPECT_EQ(portal.contents.first(), QByteArrayLiteral("content"));

    // A file that cannot be opened is not handed over.
    shown.reset();
    chooser.choose(dir.url(u"gone.txt"_s), [&](bool answer) { shown = answer; });
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(*shown);
}

#include "dbus_test.moc"
