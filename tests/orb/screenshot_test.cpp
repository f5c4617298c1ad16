// The screenshot into the wheel on the offscreen platform, where it goes
// through the desktop portal: its file name, its private folder, and every
// answer of a fake portal on a bus of the test's own.

#include "runner/fakes.h"
#include "runner/manualscheduler.h"
#include "support/languagescope.h"
#include "support/testsupport.h"

#include "actions/promisedfolder.h"
#include "desktop/portalscreenshot.h"
#include "foundation/privatefolders.h"
#include "orb/screenshotcapture.h"
#include "run/toastcontroller.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel;
using namespace std::chrono_literals;
using localisation::L10n;
using orb::ScreenshotCapture;

namespace {

// Month, day, hour and second each have one digit, so the expected names also prove the zero
// padding: 03-07 and 09.41.05.
const QDateTime march7(QDate(2025, 3, 7), QTime(9, 41, 5));

TEST(ScreenshotName, DateAndTimeInWesternDigitsInEveryLanguage)
{
    {
        // The inner block ends this scope before the Arabic one starts, so the two languages never
        // overlap.
        test::LanguageScope english(L10n::Language::en);
        EXPECT_EQ(ScreenshotCapture::fileName(march7), u"Screenshot 2025-03-07 09.41.05.png"_qs);
    }
    test::LanguageScope arabic(L10n::Language::ar);
    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // checks, so a failed one can't leave the Egyptian locale to later tests.
    const QLocale previous;
    // This locale writes numbers in Arabic-Indic digits. A name formatted through the default
    // locale would therefore differ from the expected one, which is spelled with 0 to 9.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString name = ScreenshotCapture::fileName(march7);
    QLocale::setDefault(previous);
    EXPECT_EQ(name, L10n::text(u"screenshot.fileName") + u" 2025-03-07 09.41.05.png"_qs);
    // Without this, an Arabic text that fell back to the English word would still satisfy the
    // comparison above.
    EXPECT_NE(L10n::text(u"screenshot.fileName"), u"Screenshot"_qs);
}

TEST(PrivateTemporaryFolder, TheRuntimeFolderElseTheCacheFolder)
{
    // The variable belongs to the whole process, so its value is kept here and set again at the
    // end. The loop uses EXPECT, not ASSERT, so that a failure still reaches that last step.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty()) << "the test main sets one";
    EXPECT_EQ(foundation::privateTemporaryFolder(), QString::fromLocal8Bit(runtime));
    // The empty array stands for an unset variable, the other for one that names a folder that
    // does not exist. Both must lead to the cache folder.
    for (const QByteArray &missing : { QByteArray(), QByteArray("/nonexistent/runtime") }) {
        if (missing.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", missing);
        }
        EXPECT_EQ(foundation::privateTemporaryFolder(), QDir::homePath() + u"/.cache"_qs) << missing.constData();
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// A portal's Screenshot interface on the test's own bus: it answers on the
// request object the caller derives from its name and token, with the
// answer the test set.
class FakeScreenshotPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakeScreenshotPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    uint version() const { return interfaceVersion; }

    uint interfaceVersion = 2;
    uint response = 0;
    QVariantMap results;
    QList<QVariantMap> asked;

public Q_SLOTS:
    // Qt fills in the trailing QDBusMessage itself; it is not an argument the caller sends. It is
    // needed here for the caller's unique bus name.
    QDBusObjectPath Screenshot(const QString &parentWindow, const QVariantMap &options, const QDBusMessage &call)
    {
        Q_UNUSED(parentWindow)
        asked.append(options);
        // A caller named :1.42 with the token ostrel7 gets the path ending in 1_42/ostrel7: the
        // colon is cut off and the dot becomes an underscore. The signal must carry exactly this
        // path to reach a caller that listens there.
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path
            = u"/org/freedesktop/portal/desktop/request/"_qs + sender + u'/' + options.value(u"handle_token"_qs).toString();
        // The answer comes once the user has chosen: after the call's reply.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage answer = QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_qs, u"Response"_qs);
            // The order matters: first the response number, then the map of results. Both are read
            // when the timer fires, not when the call arrives, so a test must leave them alone
            // until the capture has ended.
            answer << response << results;
            m_bus.send(answer);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// A message bus of the test's own, so that no desktop's portal answers and
// no other test's fake is in the way.
class PrivateBus final {
public:
    PrivateBus()
    {
        // With --nofork the daemon stays the child of this QProcess, so the destructor can end it.
        // With --print-address=1 it writes the address to connect to on its standard output.
        m_daemon.start(u"dbus-daemon"_qs, { u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--print-address=1"_qs });
        // The address may arrive in pieces, so they are added up until the line is complete. A
        // daemon that could not start or has exited ends the wait too, and the address then stays
        // empty, which is what isRunning() tests.
        test::waitUntil([this] {
            m_address += QString::fromUtf8(m_daemon.readAllStandardOutput());
            return m_address.contains(u'\n') || m_daemon.state() == QProcess::NotRunning;
        });
        m_address = m_address.trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections under their names for the whole process. Each test of the fixture
        // uses the same names on a new bus, so the old ones must be given up here, before the
        // daemon stops.
        for (const QString &name : std::as_const(m_connections)) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(PrivateBus)

    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name)
    {
        // Remembered so that the destructor can release the name.
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

class PortalCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(service.isConnected());
        // The object is registered before the service name is taken, so whoever finds the name
        // also finds the object. The flags make the Screenshot slot callable and the version
        // readable over the bus.
        ASSERT_TRUE(service.registerObject(u"/org/freedesktop/portal/desktop"_qs,
                                           &portal,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(service.registerService(u"org.freedesktop.portal.Desktop"_qs));
    }

    // Runs one capture to its end; the file the wheel opened on, if any.
    QUrl capture()
    {
        // Unset means the capture has not ended; an empty URL means it ended without a file. A
        // plain QUrl could not tell the two apart.
        std::optional<QUrl> ended;
        QObject::connect(&screenshot, &ScreenshotCapture::finished, &screenshot, [&](const QUrl &file) { ended = file; });
        screenshot.capture();
        EXPECT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
        return ended.value_or(QUrl());
    }
    QStringList folders() const
    {
        // Hidden entries count as well, so a leftover whose name starts with a dot is not missed.
        return QDir(capturesFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QString failure() const
    {
        // The pointer is null when the toast shows anything but a failure. The checks then fail
        // and the text is empty, without reading through null.
        const auto *failed = std::get_if<run::ToastModel::Failed>(&toast.model().state());
        EXPECT_TRUE(failed) << "no failure toast";
        EXPECT_TRUE(failed && !failed->code) << "a failure toast without a reference code";
        return failed ? failed->message : QString();
    }

    test::LanguageScope english { L10n::Language::en };
    // Declared before the two connections because they are made from it, and destroyed after them,
    // so their handles are gone when the bus shuts down.
    PrivateBus bus;
    QDBusConnection service = bus.connect(u"ostrel-fake-portal"_qs);
    // A connection apart from the portal's, so it has a unique name of its own, and the request
    // path is built from that name.
    QDBusConnection client = bus.connect(u"ostrel-portal-client"_qs);
    FakeScreenshotPortal portal { service };
    test::TempDir capturesFolder;
    test::TempDir portalFolder;
    test::ManualScheduler clock;
    run::ToastController toast { [](run::ToastController &) { return std::make_unique<test::FakeToastPanel>(); }, clock };
    QList<QPair<QList<QUrl>, actions::ActionMode>> openings;
    QList<QPoint> points;
    // Declared last because its services point to the toast, the lists and the client connection;
    // it is therefore destroyed before them.
    ScreenshotCapture screenshot { ScreenshotCapture::Services {
        .toast = &toast,
        .openWheel = [this](const QList<QUrl> &urls, actions::ActionMode mode, QPoint point) {
            openings.append({ urls, mode });
            points.append(point);
        },
        .pointer = [] { return QPoint(640, 400); },
        .now = [] { return march7; },
        .folder = capturesFolder.path(),
        .selector = {},
        .portal = std::make_unique<desktop::PortalScreenshot>(client),
    } };
};

TEST_F(PortalCapture, APictureIsCopiedIntoAPrivateFolderAndTheWheelOpensOnTheCopy)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 200));
    const QString original = portalFolder.filePath(u"Screenshot from the portal.png"_qs);
    ASSERT_TRUE(picture.save(original, "PNG"));
    // The portal's answer carries the file as a URL in text form, under the key uri.
    portal.results = { { u"uri"_qs, QUrl::fromLocalFile(original).toString() } };

    const QUrl file = capture();
    ASSERT_EQ(portal.asked.size(), 1);
    EXPECT_EQ(portal.asked[0].value(u"interactive"_qs), QVariant(true));
    ASSERT_FALSE(file.isEmpty()) << folders().join(u' ').toStdString();
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].first, QList<QUrl> { file });
    EXPECT_EQ(openings[0].second, actions::ActionMode::tools);
    EXPECT_EQ(points[0], QPoint(640, 400));

    // The copy, in a new folder of ours that only this user may enter.
    const QFileInfo copy(file.toLocalFile());
    EXPECT_EQ(copy.fileName(), u"Screenshot 2025-03-07 09.41.05.png"_qs);
    const QFileInfo folder(copy.absolutePath());
    // The new folder lies directly in the captures folder, not deeper.
    EXPECT_EQ(folder.absolutePath(), QFileInfo(capturesFolder.path()).absoluteFilePath());
    // The name ends in an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits. The anchors rule
    // out anything before or after it.
    EXPECT_TRUE(QRegularExpression(u"^ostrel-promised-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_qs).match(folder.fileName()).hasMatch())
        << folder.fileName().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &info), 0);
    // The mask drops the bits for the file type. What remains must be read, write and enter for
    // the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Hidden files are listed too, so a temporary file left beside the copy would show.
    EXPECT_EQ(QDir(folder.absoluteFilePath()).entryList(QDir::Files | QDir::Hidden), QStringList { copy.fileName() });
    EXPECT_EQ(test::readAll(copy.absoluteFilePath()), test::readAll(original));
    EXPECT_TRUE(QFileInfo::exists(original)) << "the portal's file is the user's";
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(PortalCapture, EveryOtherAnswerOpensNothingAndLeavesNoFolder)
{
    // The name ends in .png but the content is plain text, so the suffix alone must not be enough.
    const QString text = portalFolder.write(u"not a picture.png"_qs, "hello");
    const QString empty = portalFolder.write(u"empty.png"_qs, {});
    struct Case {
        const char *what;
        uint version;
        uint response;
        QString uri;
        std::optional<QString> failure; // the toast's text; none: no toast at all
    };
    const QString failed = u"The screenshot could not be taken."_qs;
    // Response 0 is success, 1 a cancel and 2 another failure. Four cases report success at
    // version 2, so there only the URI or the file behind it can be the reason to refuse. The last
    // case differs from "no answer at all" just in its version, and its own text shows that the
    // version decided.
    const Case cases[] = {
        { "the user cancelled", 2, 1, {}, std::nullopt },
        { "the portal failed", 2, 2, {}, failed },
        { "an answer that is not a file", 2, 0, u"https://example.com/shot.png"_qs, failed },
        { "no answer at all", 2, 0, {}, failed },
        { "a file that is not a PNG", 2, 0, QUrl::fromLocalFile(text).toString(), failed },
        { "an empty file", 2, 0, QUrl::fromLocalFile(empty).toString(), failed },
        { "a portal too old to let the user choose", 1, 0, {}, u"This session offers no way to take a screenshot."_qs },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the failure toast of the case before could pass for this one's.
        toast.hide();
        portal.interfaceVersion = c.version;
        portal.response = c.response;
        // With no URI the key is left out altogether, rather than sent with an empty text.
        portal.results = c.uri.isEmpty() ? QVariantMap() : QVariantMap { { u"uri"_qs, c.uri } };
        EXPECT_TRUE(capture().isEmpty());
        // The list is not cleared between cases, so it must stay empty through all of them.
        EXPECT_TRUE(openings.isEmpty());
        EXPECT_TRUE(folders().isEmpty()) << folders().join(u' ').toStdString();
        if (c.failure) {
            EXPECT_EQ(failure(), *c.failure);
        } else {
            EXPECT_TRUE(toast.model().isHidden());
        }
    }
}

TEST(PortalScreenshot, WithoutAPortalTheScreenshotIsUnavailable)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Nobody on this bus owns the portal's service name, so the request finds no one to answer it.
    desktop::PortalScreenshot portal(bus.connect(u"ostrel-lonely-client"_qs));
    std::optional<desktop::ScreenshotResult> result;
    portal.take([&](desktop::ScreenshotResult answer) { result = std::move(answer); });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // The outcome is a kind of its own, which lets a caller tell a session without a portal from
    // one where the screenshot failed.
    EXPECT_EQ(result->kind, desktop::ScreenshotResult::Kind::unavailable);
}

TEST(PortalScreenshot, TheRequestPathFollowsTheCallersName)
{
    // The same rule the fake portal applies to a caller's name, checked here without a bus.
    EXPECT_EQ(desktop::PortalScreenshot::requestPath(u":1.42"_qs, u"ostrel7"_qs),
              u"/org/freedesktop/portal/desktop/request/1_42/ostrel7"_qs);
}

} // namespace

#include "screenshot_test.moc"
