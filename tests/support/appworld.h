#pragma once

// The application's parts over fakes, for the tests of the wheel controller
// and the launch sequence: a settings store on its own file, a registry the
// test fills, a runner whose toast, telemetry and sounds are recorded,
// feedback and motion over fake desktop inputs, and a clock the test moves.
// Users link ostrel_wheelui (and what it links).

#include "runner/fakes.h"
#include "runner/manualscheduler.h"
#include "support/testsupport.h"

#include "actions/actionregistry.h"
#include "desktop/fakeloginitem.h"
#include "desktop/fakemotioninputs.h"
#include "desktop/fakesoundplayer.h"
#include "desktop/hapticperformer.h"
#include "localisation/l10n.h"
#include "run/actionrunner.h"
#include "run/preferencestore.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"
#include "shell/appsettings.h"
#include "shell/feedback.h"
#include "shell/motionpolicy.h"
#include "shell/userdefaults.h"

#include <memory>

namespace ostrel::test {

struct AppWorld {
    AppWorld() { localisation::L10n::setLanguage(localisation::L10n::Language::en); }
    ~AppWorld()
    {
        run::ActionRunner::setEditorHook({});
        localisation::L10n::setLanguage(localisation::L10n::Language::system);
    }
    Q_DISABLE_COPY_MOVE(AppWorld)

    // Every output of a run lands here.
    actions::OutputPlanner planner() const { return actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(dir.path())); }

    TempDir dir;
    shell::UserDefaults defaults { dir.filePath(QStringLiteral("config/OstrelTools.conf")) };
    std::shared_ptr<desktop::FakeLoginItem> login = std::make_shared<desktop::FakeLoginItem>();
    actions::ActionRegistry registry;
    shell::AppSettings settings { shell::AppSettingsServices { &defaults, login, &registry } };
    desktop::FakeSoundPlayer sounds;
    desktop::FakeHapticPerformer haptics;
    shell::Feedback feedback { settings, sounds, haptics };
    desktop::FakeMotionInputs motionInputs;
    shell::MotionPolicy motion { settings, motionInputs };
    ManualScheduler clock;
    FakeToastPanel *toastPanel = nullptr;
    run::ToastController toast { [this](run::ToastController &) {
                                    auto made = std::make_unique<FakeToastPanel>();
                                    toastPanel = made.get();
                                    return made;
                                },
                                 clock };
    run::MemoryPreferences preferences;
    run::RecentStore recents { preferences };
    FakeTelemetry telemetry;
    FakeOptionsPresenter options;
    run::ActionRunner runner { {
        .toast = &toast,
        .recents = &recents,
        .preferences = &preferences,
        .telemetry = &telemetry,
        .planner = [this] { return planner(); },
        .options = &options,
        .playSound = [this](const QString &name, float volume) { feedback.playSound(name, volume); },
        .registry = &registry,
        .scheduler = &clock,
    } };
};

} // namespace ostrel::test
