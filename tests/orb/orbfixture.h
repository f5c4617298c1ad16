#pragma once

// The orb's controller over fakes: the application's parts of AppWorld
// (settings, runner, toast, recent results, motion, a clock the test moves),
// a hot key the test presses, two screens, a pointer, a clipboard and a
// wheel that record what they are asked, and download petals the test
// answers for.

#include "actions/fakeaction.h"
#include "support/appworld.h"
#include "support/languagescope.h"

#include "desktop/fakefilemanager.h"
#include "desktop/fakehotkey.h"
#include "orb/orbcontroller.h"
#include "orb/orbexpandedpanel.h"
#include "orb/orbpanel.h"
#include "run/preferencestore.h"
#include "shell/settingsclients.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace ostrel::test {

// A download petal with the real one's id and title ("Video", "MP3 320")
// whose acceptance and run the test decides.
class FakeDownload final : public FakeAction {
public:
    explicit FakeDownload(downloads::DownloadKind kind, bool accepts = true)
        : FakeAction(u"download."_qs + kind.rawValue(), actions::ActionMode::download, 10, accepts)
    {
    }
    QString titleKey() const override { return id(); }
};

// The settings' switch and hot key reach the controller as at launch.
class ForwardingOrbTarget final : public shell::OrbSettingsTarget {
public:
    explicit ForwardingOrbTarget(orb::OrbController &controller)
        : m_controller(controller)
    {
    }
    void applySettings() override { m_controller.applySettings(); }

private:
    orb::OrbController &m_controller;
};

class OrbTest : public ::testing::Test {
protected:
    using Level = shell::MotionPolicy::Level;

    struct Opening {
        QList<QUrl> urls;
        actions::ActionMode mode;
        QPoint point;
    };

    // A 1920 x 1080 primary screen with a 40-px panel at its bottom, and a
    // 1280 x 800 screen to its right.
    static QList<orb::OrbScreen> twoScreens()
    {
        return { { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040) },
                 { QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800) } };
    }

    OrbTest()
    {
        world.settings.setOrbTarget(&target);
        setMotion(Level::minimal);
    }
    ~OrbTest() override { world.settings.setOrbTarget(nullptr); }

    void setMotion(Level level)
    {
        desktop::MotionInputState state;
        state.reduceMotion = level == Level::minimal;
        state.lowPowerMode = level == Level::reduced;
        world.motionInputs.set(state);
    }

    // Shows the orb by the settings, as the launch sequence does.
    orb::OrbPanel &showOrb()
    {
        world.settings.setOrbEnabled(true);
        EXPECT_TRUE(controller.orb() && controller.orb()->isVisible());
        return *controller.orb();
    }

    // Opens the panel and lets its content come in.
    orb::OrbExpandedPanel &openPanel()
    {
        if (!controller.orb()) {
            showOrb();
        }
        controller.clickOrb(77);
        EXPECT_TRUE(waitUntil([&] { return controller.isPanelOpen(); }));
        return *controller.panel();
    }

    QRect orbFrame() const { return controller.orb()->geometry(); }

    // The toast's failure text, when it shows one.
    QString failureText() const
    {
        const auto *failed = std::get_if<run::ToastModel::Failed>(&world.toast.model().state());
        return failed ? failed->message : QString();
    }

    LanguageScope english { localisation::L10n::Language::en };
    AppWorld world;
    desktop::FakeHotKey hotKey;
    desktop::FakeFileManager files;
    run::MemoryPreferences place;
    QList<orb::OrbScreen> screens = twoScreens();
    QPoint pointer { 100, 100 };
    QList<Opening> openings;
    QList<QUrl> clipboardFiles;
    std::optional<QString> clipboardText;
    QList<quint32> activations;
    int screenshots = 0;
    int settingsShown = 0;
    bool placeable = true;
    // Whether a compositor shows the windows' alpha.
    bool compositor = true;
    QHash<downloads::DownloadKind, std::shared_ptr<FakeDownload>> downloads;
    // Petals the test makes itself (the real ones over a fake service) come first.
    QHash<downloads::DownloadKind, actions::ActionPtr> realDownloads;

    orb::OrbController controller { {
        .settings = &world.settings,
        .hotKey = &hotKey,
        .runner = &world.runner,
        .toast = &world.toast,
        .recents = &world.recents,
        .preferences = &place,
        .fileManager = &files,
        .scheduler = &world.clock,
        .motion = [this] { return world.motion.level(); },
        .captureScreenshot = [this] { ++screenshots; },
        .openSettings = [this] { ++settingsShown; },
        .readClipboard = [this](QObject *, std::function<void(QList<QUrl>)> done) { done(clipboardFiles); },
        .clipboardText = [this] { return clipboardText; },
        .openWheel = [this](const QList<QUrl> &urls, actions::ActionMode mode, QPoint point) {
            openings.append({ urls, mode, point });
        },
        .downloadAction = [this](downloads::DownloadKind kind) -> actions::ActionPtr {
            if (realDownloads.contains(kind)) {
                return realDownloads.value(kind);
            }
            if (!downloads.contains(kind)) {
                downloads.insert(kind, std::make_shared<FakeDownload>(kind));
            }
            return downloads.value(kind);
        },
        .screens = [this] { return screens; },
        .pointer = [this] { return pointer; },
        .translucent = [this] { return compositor; },
        .activate = [this](QWidget &, quint32 serverTime) { activations.append(serverTime); },
        .placeable = [this] { return placeable; },
    } };
    ForwardingOrbTarget target { controller };
};

// Sends a drag over `widget` and drops `data` there; true when the drop was taken.
inline bool dropOn(QWidget &widget, QMimeData &data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    const QPoint centre = widget.rect().center();
    QDragEnterEvent enter(centre, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &enter);
    QDragMoveEvent move(centre, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QDropEvent drop(centre, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace ostrel::test
