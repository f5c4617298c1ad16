/*
 * Checks the settings object against a real INI file: defaults, the stored form of the values,
 * recovery from values that cannot be read, and the effects that assignments set off. Most tests
 * build the object with makeSettings(), call setters, and compare getters, signal counts or the
 * text of the file. Petal order, key bindings and the output folder are also checked through the
 * methods that derive a result from them. Launch at login is the exception to storage: its state
 * lives in the fixture's login object, and changes to it arrive later, through a signal.
 */
#include "settingsfixture.h"

#include "actions/actionregistry.h"
#include "shell/settingsclients.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using actions::ActionMode;
using localisation::L10n;
using shell::AppSettings;
using shell::OutputLocation;
using test::texts;
using wheel::ModifierBinding;

namespace {

// Counts how often the settings object calls its orb target, so a test can tell one call from none
// or from two.
class CountingOrb final : public shell::OrbSettingsTarget {
public:
    void applySettings() override { ++count; }
    int count = 0;
};

// Does the same for the clipboard watch target, with a separate count so that a call to the wrong
// target shows.
class CountingDownloads final : public shell::ClipboardWatchTarget {
public:
    void watchClipboard() override { ++count; }
    int count = 0;
};

// Reduces actions to their ids, in the same order, so that an expected order can be written as a
// plain list of strings.
QStringList ids(const QList<actions::ActionPtr> &list)
{
    QStringList out;
    for (const auto &action : list) {
        out.append(action->id());
    }
    return out;
}

// Evaluates `f` as an unprivileged user: root may write anywhere.
template <typename F>
bool asUnprivilegedUser(F f)
{
    // Without root rights the permission checks already apply, so the function runs directly in
    // this process.
    if (::geteuid() != 0) {
        return f();
    }
    // Dropping root cannot be undone within a process, so a child does it and the test program
    // keeps its rights. What f changes in memory stays in the child; only the exit code comes
    // back.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first: once the user id is no longer root, setgid would be refused.
        // A failure leaves with 2, which the parent reads as false. _exit skips the exit handlers
        // and buffered output that the child inherited from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(f() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True needs a normal exit with code 0. Exit code 1 (f gave false), exit code 2 (rights not
    // dropped) and death by a signal all give false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

using AppSettingsTest = test::SettingsFixture;

TEST_F(AppSettingsTest, FirstLaunchDefaultsAndNothingWritten)
{
    auto settings = makeSettings();
    EXPECT_EQ(settings->language(), L10n::Language::system);
    EXPECT_TRUE(settings->wheelEnabled());
    EXPECT_FALSE(settings->soundsEnabled());
    EXPECT_TRUE(settings->hapticsEnabled());
    EXPECT_FALSE(settings->onboardingDone());
    EXPECT_EQ(settings->outputLocation(), OutputLocation::nextToSource);
    EXPECT_EQ(settings->outputFolderPath(), QString());
    EXPECT_TRUE(settings->disabledPetals().isEmpty());
    EXPECT_TRUE(settings->favouritePetals().isEmpty());
    EXPECT_TRUE(settings->petalOrder().isEmpty());
    EXPECT_EQ(settings->binding(ActionMode::convert).raw(), ModifierBinding::shift);
    EXPECT_EQ(settings->binding(ActionMode::tools).raw(), ModifierBinding::shift | ModifierBinding::alt);
    EXPECT_EQ(settings->binding(ActionMode::share).raw(), ModifierBinding::ctrl);
    // A mask of 0 means that no keys are bound to the mode; download starts that way.
    EXPECT_EQ(settings->binding(ActionMode::download).raw(), 0u);
    EXPECT_FALSE(settings->orbEnabled());
    EXPECT_EQ(settings->orbHotKey(), (desktop::HotKeyCombo { 49, 0x1800, QStringLiteral("\u2303\u2325Space") }));
    EXPECT_FALSE(settings->watchClipboardLinks());
    EXPECT_TRUE(settings->thermalAware());
    EXPECT_FALSE(settings->launchAtLogin());
    // Flushing first makes the next check meaningful: a default that had merely been queued for
    // writing would now create the file.
    defaults().flush();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(AppSettingsTest, EveryKeyPersistsInItsShape)
{
    {
        // The inner block ends the first settings object before the file is examined and a second
        // object is built from it.
        auto settings = makeSettings();
        settings->setLanguage(L10n::Language::ar);
        settings->setWheelEnabled(false);
        settings->setSoundsEnabled(true);
        settings->setHapticsEnabled(false);
        settings->setOnboardingDone(true);
        settings->setOutputLocation(OutputLocation::folder);
        // The comma matters: the store must quote this path, since an unquoted comma in an INI
        // value makes it read back as a list.
        settings->setOutputFolderPath(QStringLiteral("/home/me/Results, new"));
        // Given as b, a but expected in the file as a, b: a set has no order of its own, so it is
        // written sorted and the file text stays stable.
        settings->setDisabledPetals({ QStringLiteral("tools.b"), QStringLiteral("tools.a") });
        wheel::ModeBindings bindings = wheel::defaultBindings();
        // The stored number is the sum of the two bits: 262144 for super plus 524288 for alt gives
        // the 786432 expected below.
        bindings[ActionMode::tools] = ModifierBinding(ModifierBinding::super | ModifierBinding::alt);
        // An explicit 0 has to be stored as 0. If it were left out, the next load would fill in
        // the default, ctrl.
        bindings[ActionMode::share] = ModifierBinding(0);
        settings->setBindings(bindings);
        settings->setOrbEnabled(true);
        // 0x300 appears as 768 in the JSON text. The key code 0 is a real value here and must not
        // be taken for a missing one.
        settings->setOrbHotKey({ 0, 0x300, QStringLiteral("\u21e7\u2318Space") });
        settings->setWatchClipboardLinks(true);
        settings->setThermalAware(false);
        settings->setFavouritePetals({ QStringLiteral("tools.e") });
        // Unlike the sets above, these lists keep the order given, so tools stays c, a in the
        // file. Each mode gets its own key in the group.
        settings->setPetalOrder({ { QStringLiteral("tools"), { QStringLiteral("tools.c"), QStringLiteral("tools.a") } },
                                  { QStringLiteral("share"), { QStringLiteral("share.one") } } });
    }
    const QString text = fileText();
    for (const char *line : {
             "language=ar",
             "wheelEnabled=false",
             "soundsEnabled=true",
             "hapticsEnabled=false",
             "onboardingDone=true",
             "outputLocation=folder",
             "outputFolderPath=\"/home/me/Results, new\"",
             "disabledPetals=tools.a, tools.b",
             "orbEnabled=true",
             "orbHotKey=\"{\\\"keyCode\\\":0,\\\"label\\\":\\\"\u21e7\u2318Space\\\",\\\"modifiers\\\":768}\"",
             "watchClipboardLinks=true",
             "thermalAware=false",
             "favouritePetals=tools.e",
             "[bindings]\nconvert=131072\ndownload=0\nshare=0\ntools=786432",
             "[petalOrder]\nshare=share.one\ntools=tools.c, tools.a",
         }) {
        // Each entry is searched for as a substring, so the place of a key in the file is free.
        // The two group entries span several lines and therefore also fix the order of the keys
        // within the group.
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n---\n" << text.toStdString();
    }

    // A new store reads every value back.
    login->enabled = true;
    // The login state was switched on just before this, because it is not in the file: the new
    // object can report it only by asking the login object.
    auto reloaded = makeSettings();
    EXPECT_EQ(reloaded->language(), L10n::Language::ar);
    // Building the object also sets the global language, not just the object's own value.
    EXPECT_EQ(L10n::language(), L10n::Language::ar);
    EXPECT_FALSE(reloaded->wheelEnabled());
    EXPECT_TRUE(reloaded->soundsEnabled());
    EXPECT_FALSE(reloaded->hapticsEnabled());
    EXPECT_TRUE(reloaded->onboardingDone());
    EXPECT_EQ(reloaded->outputLocation(), OutputLocation::folder);
    EXPECT_EQ(reloaded->outputFolderPath(), QStringLiteral("/home/me/Results, new"));
    EXPECT_EQ(reloaded->disabledPetals(), (QSet<QString> { QStringLiteral("tools.a"), QStringLiteral("tools.b") }));
    EXPECT_EQ(reloaded->binding(ActionMode::tools).raw(), ModifierBinding::super | ModifierBinding::alt);
    EXPECT_EQ(reloaded->binding(ActionMode::share).raw(), 0u);
    EXPECT_EQ(reloaded->binding(ActionMode::convert).raw(), ModifierBinding::shift);
    EXPECT_TRUE(reloaded->orbEnabled());
    EXPECT_EQ(reloaded->orbHotKey(), (desktop::HotKeyCombo { 0, 0x300, QStringLiteral("\u21e7\u2318Space") }));
    EXPECT_TRUE(reloaded->watchClipboardLinks());
    EXPECT_FALSE(reloaded->thermalAware());
    EXPECT_EQ(reloaded->favouritePetals(), QSet<QString> { QStringLiteral("tools.e") });
    EXPECT_EQ(reloaded->petalOrder().value(QStringLiteral("tools")),
              (QStringList { QStringLiteral("tools.c"), QStringLiteral("tools.a") }));
    EXPECT_EQ(reloaded->petalOrder().value(QStringLiteral("share")), QStringList { QStringLiteral("share.one") });
    EXPECT_TRUE(reloaded->launchAtLogin());
}

TEST_F(AppSettingsTest, UnreadableStoredValuesGiveTheirDefaults)
{
    const struct {
        const char *name;
        const char *ini;
        // Receives the settings object loaded from the row's INI text and makes the checks for
        // that row.
        std::function<void(const AppSettings &)> check;
    } cases[] = {
        { "unknown language", "[General]\nlanguage=fr\n",
          [](const AppSettings &s) { EXPECT_EQ(s.language(), L10n::Language::system); } },
        { "English", "[General]\nlanguage=en\n",
          [](const AppSettings &s) { EXPECT_EQ(s.language(), L10n::Language::en); } },
        { "unknown output location", "[General]\noutputLocation=desktop\n",
          [](const AppSettings &s) { EXPECT_EQ(s.outputLocation(), OutputLocation::nextToSource); } },
        { "a text among the bindings", "[bindings]\nconvert=524288\ntools=abc\n",
          [](const AppSettings &s) {
              // One entry that is not a number discards the whole group: convert was stored as
              // 524288, which is alt, yet it comes back as its default, shift.
              EXPECT_EQ(s.binding(ActionMode::convert).raw(), ModifierBinding::shift);
              EXPECT_EQ(s.binding(ActionMode::tools).raw(), ModifierBinding::shift | ModifierBinding::alt);
          } },
        { "bindings without share", "[bindings]\nconvert=524288\ntools=131072\n",
          [](const AppSettings &s) {
              // Here every stored entry is a number, so 524288 is accepted as alt and 131072 as
              // shift. The modes absent from the file, share and download, take their own
              // defaults.
              EXPECT_EQ(s.binding(ActionMode::convert).raw(), ModifierBinding::alt);
              EXPECT_EQ(s.binding(ActionMode::tools).raw(), ModifierBinding::shift);
              EXPECT_EQ(s.binding(ActionMode::share).raw(), ModifierBinding::ctrl);
              EXPECT_EQ(s.binding(ActionMode::download).raw(), 0u);
          } },
        { "a negative binding", "[bindings]\nconvert=-5\ntools=0\n",
          [](const AppSettings &s) {
              // A negative number costs only its own entry the stored value. The 0 beside it is
              // kept, where the default would have been shift and alt.
              EXPECT_EQ(s.binding(ActionMode::convert).raw(), ModifierBinding::shift);
              EXPECT_EQ(s.binding(ActionMode::tools).raw(), 0u);
          } },
        { "bindings that are no dictionary", "[General]\nbindings=5\n",
          [](const AppSettings &s) { EXPECT_EQ(s.bindings(), wheel::defaultBindings()); } },
        { "a petal order holding no list", "[petalOrder]\nconvert=convert.x\ntools=@Rect(0 0 1 1)\n",
          [](const AppSettings &s) { EXPECT_TRUE(s.petalOrder().isEmpty()); } },
        { "a petal order", "[petalOrder]\nconvert=convert.x\ntools=\"tools.b\", tools.a\nshare=@Invalid()\n",
          [](const AppSettings &s) {
              // A list of one is stored as a plain text in the INI format, so a single text has to
              // be accepted as a list. In the row before, a rectangle under tools voided the whole
              // order, including a valid convert entry.
              EXPECT_EQ(s.petalOrder().value(QStringLiteral("convert")), QStringList { QStringLiteral("convert.x") });
              EXPECT_EQ(s.petalOrder().value(QStringLiteral("tools")),
                        (QStringList { QStringLiteral("tools.b"), QStringLiteral("tools.a") }));
              // @Invalid() is how the store writes an empty list. The mode therefore keeps its
              // key, with nothing in its list.
              EXPECT_TRUE(s.petalOrder().contains(QStringLiteral("share")));
              EXPECT_TRUE(s.petalOrder().value(QStringLiteral("share")).isEmpty());
          } },
        { "a hot key that does not decode", "[General]\norbHotKey={keyCode:49\n",
          [](const AppSettings &s) { EXPECT_EQ(s.orbHotKey(), desktop::HotKeyCombo::defaultCombo()); } },
        { "a hot key with a text key code",
          "[General]\norbHotKey=\"{\\\"keyCode\\\":\\\"49\\\",\\\"modifiers\\\":0,\\\"label\\\":\\\"x\\\"}\"\n",
          [](const AppSettings &s) { EXPECT_EQ(s.orbHotKey(), desktop::HotKeyCombo::defaultCombo()); } },
        { "a hot key", "[General]\norbHotKey=\"{\\\"keyCode\\\":17,\\\"modifiers\\\":6400,\\\"label\\\":\\\"T\\\"}\"\n",
          [](const AppSettings &s) {
              // The JSON members are found by name: modifiers stands before label here, while the
              // store itself writes label first.
              EXPECT_EQ(s.orbHotKey(), (desktop::HotKeyCombo { 17, 6400, QStringLiteral("T") }));
          } },
        { "booleans as the store reads them",
          "[General]\nwheelEnabled=false\nsoundsEnabled=yes\nhapticsEnabled=0\nthermalAware=\norbEnabled=1\n",
          [](const AppSettings &s) {
              // Each of the five stored values is the opposite of its default, so a value that was
              // ignored would show. As with any text turned into a boolean by Qt, empty, 0 and
              // false count as false and other texts as true.
              EXPECT_FALSE(s.wheelEnabled());
              EXPECT_TRUE(s.soundsEnabled());
              EXPECT_FALSE(s.hapticsEnabled());
              EXPECT_FALSE(s.thermalAware()); // present, even empty: no default
              EXPECT_TRUE(s.orbEnabled());
          } },
        { "lists of one and of none", "[General]\ndisabledPetals=tools.a\nfavouritePetals=@Invalid()\n",
          [](const AppSettings &s) {
              // One id without a comma reads back as a text and not as a list, and must still give
              // a set of one.
              EXPECT_EQ(s.disabledPetals(), QSet<QString> { QStringLiteral("tools.a") });
              EXPECT_TRUE(s.favouritePetals().isEmpty());
          } },
        { "a folder path that is a list", "[General]\noutputFolderPath=a, b\n",
          [](const AppSettings &s) { EXPECT_EQ(s.outputFolderPath(), QString()); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder, file and store, so no value can leak from one row into the
        // next.
        test::TempDir caseDir;
        const QString casePath = caseDir.write(QStringLiteral("OstrelTools.conf"), QByteArray(c.ini));
        shell::UserDefaults caseDefaults(casePath);
        // Declared after the store it is given a pointer to, so it is destroyed before that store.
        AppSettings settings(shell::AppSettingsServices { &caseDefaults, login, &registry });
        c.check(settings);
    }
}

TEST_F(AppSettingsTest, LoadingAppliesTheStoredLanguage)
{
    // The file has to exist before makeSettings() runs, because the language is applied while the
    // object is being built.
    writeIni("[General]\nlanguage=ar\n");
    auto settings = makeSettings();
    EXPECT_EQ(L10n::language(), L10n::Language::ar);
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("تحويل"));
    settings->setLanguage(L10n::Language::en);
    EXPECT_EQ(L10n::language(), L10n::Language::en);
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("Convert"));
}

TEST_F(AppSettingsTest, AssignmentsRunTheirEffectsEvenWhenNothingChanges)
{
    auto settings = makeSettings();
    CountingOrb orb;
    CountingDownloads downloads;
    settings->setOrbTarget(&orb);
    settings->setClipboardWatchTarget(&downloads);
    QSignalSpy orbSpy(settings.get(), &AppSettings::orbEnabledChanged);
    QSignalSpy thermalSpy(settings.get(), &AppSettings::thermalAwareChanged);
    QSignalSpy wheelSpy(settings.get(), &AppSettings::wheelEnabledChanged);

    // The count of 1 below also shows that attaching the target did not call it; only the
    // assignment did.
    settings->setOrbEnabled(false); // its current value
    EXPECT_EQ(orb.count, 1);
    EXPECT_EQ(orbSpy.count(), 1);
    // The hot key and the on/off switch notify the same target, so its count goes on from 1 to 2.
    settings->setOrbHotKey(settings->orbHotKey());
    EXPECT_EQ(orb.count, 2);
    settings->setWatchClipboardLinks(false);
    EXPECT_EQ(downloads.count, 1);
    settings->setThermalAware(true);
    EXPECT_EQ(thermalSpy.count(), 1);
    settings->setWheelEnabled(true);
    EXPECT_EQ(wheelSpy.count(), 1);
    // The value is written, also unchanged.
    EXPECT_TRUE(fileText().contains(QStringLiteral("orbEnabled=false")));

    // Without targets nothing happens, and nothing fails.
    settings->setOrbTarget(nullptr);
    // The settings object was declared before both counters and outlives them, so detaching also
    // leaves it no pointer to a destroyed target.
    settings->setClipboardWatchTarget(nullptr);
    settings->setOrbEnabled(true);
    settings->setWatchClipboardLinks(true);
    // Both values really changed this time, yet the counts stay where they were before the targets
    // were detached.
    EXPECT_EQ(orb.count, 2);
    EXPECT_EQ(downloads.count, 1);
}

TEST_F(AppSettingsTest, HeldKeysSelectTheBoundWheel)
{
    auto settings = makeSettings();
    EXPECT_EQ(settings->mode(ModifierBinding::shift), ActionMode::convert);
    EXPECT_EQ(settings->mode(ModifierBinding::shift | ModifierBinding::alt), ActionMode::tools);
    // The held keys must equal a binding exactly. Shift alone is bound to convert, but shift with
    // ctrl is bound to nothing, so convert is not chosen.
    EXPECT_EQ(settings->mode(ModifierBinding::shift | ModifierBinding::ctrl), std::nullopt);
    EXPECT_EQ(settings->mode(ModifierBinding::fromQt(Qt::ControlModifier)), ActionMode::share);

    wheel::ModeBindings bindings = settings->bindings();
    // Share still has ctrl from the defaults, so tools and share now claim the same keys. Held
    // ctrl selects tools, while conflictingModes() names both.
    bindings[ActionMode::tools] = ModifierBinding(ModifierBinding::ctrl);
    bindings[ActionMode::convert] = ModifierBinding(0);
    settings->setBindings(bindings);
    EXPECT_EQ(settings->mode(ModifierBinding::ctrl), ActionMode::tools);
    // Convert and download are both at 0 now. Holding no keys must not select either of them, and
    // two unbound modes do not count as a conflict.
    EXPECT_EQ(settings->mode(0), std::nullopt);
    EXPECT_EQ(settings->conflictingModes(), (QSet<ActionMode> { ActionMode::tools, ActionMode::share }));

    settings->resetBindings();
    EXPECT_EQ(settings->bindings(), wheel::defaultBindings());
    EXPECT_TRUE(settings->conflictingModes().isEmpty());
    // Resetting writes the defaults out as numbers and does not remove the group. Shift and alt
    // give 131072 + 524288 = 655360 for tools.
    EXPECT_TRUE(fileText().contains(QStringLiteral("[bindings]\nconvert=131072\ndownload=0\nshare=1048576\ntools=655360")));
}

TEST_F(AppSettingsTest, PetalsOrderByFavouritesThenStoredOrder)
{
    auto settings = makeSettings();
    const QList<actions::ActionPtr> tools = registry.modeActions(ActionMode::tools);
    EXPECT_EQ(ids(settings->orderedPetals(tools, ActionMode::tools)),
              texts({ "tools.a", "tools.b", "tools.c", "tools.d", "tools.e" }));

    settings->setFavouritePetals({ QStringLiteral("tools.d"), QStringLiteral("tools.e") });
    // The id tools.gone belongs to no action and must simply drop out of the result. Of the
    // favourites, only e is listed here, so it goes ahead of d; b is neither a favourite nor
    // listed and ends up last.
    settings->setPetalOrder({ { QStringLiteral("tools"), texts({ "tools.c", "tools.e", "tools.a", "tools.gone" }) } });
    // The favourite in the stored order first, the other favourite next, then
    // the stored order, then the rest in the order given.
    EXPECT_EQ(ids(settings->orderedPetals(tools, ActionMode::tools)),
              texts({ "tools.e", "tools.d", "tools.c", "tools.a", "tools.b" }));
    // The order given decides among the unlisted.
    QList<actions::ActionPtr> reversed(tools.crbegin(), tools.crend());
    // With no stored order and no favourites, nothing is left to sort by, so the reversed input
    // must come back unchanged.
    settings->setPetalOrder({});
    settings->setFavouritePetals({});
    EXPECT_EQ(ids(settings->orderedPetals(reversed, ActionMode::tools)),
              texts({ "tools.e", "tools.d", "tools.c", "tools.b", "tools.a" }));
}

TEST_F(AppSettingsTest, MovingPetalsStoresTheWholeOrderOfTheMode)
{
    auto settings = makeSettings();
    // An order for another mode, stored before the spy exists: it is not counted, and the end of
    // the test checks that moves within tools leave it alone.
    settings->setPetalOrder({ { QStringLiteral("convert"), { QStringLiteral("convert.x") } } });
    QSignalSpy spy(settings.get(), &AppSettings::petalOrderChanged);

    // The petal cannot go further left, but the call still stores the full list of the mode, which
    // had no stored order until now.
    settings->movePetal(QStringLiteral("tools.a"), ActionMode::tools, -1); // clamped at the start
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("tools")),
              texts({ "tools.a", "tools.b", "tools.c", "tools.d", "tools.e" }));
    settings->movePetal(QStringLiteral("tools.e"), ActionMode::tools, 1); // clamped at the end
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("tools")),
              texts({ "tools.a", "tools.b", "tools.c", "tools.d", "tools.e" }));
    // From index 3 by -2 to index 1; b and c each move one place to the right.
    settings->movePetal(QStringLiteral("tools.d"), ActionMode::tools, -2);
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("tools")),
              texts({ "tools.a", "tools.d", "tools.b", "tools.c", "tools.e" }));
    // Index 0 plus 10 is limited to the last index, 4.
    settings->movePetal(QStringLiteral("tools.a"), ActionMode::tools, 10);
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("tools")),
              texts({ "tools.d", "tools.b", "tools.c", "tools.e", "tools.a" }));
    // Four moves give four signals, including the two that left the order as it was.
    EXPECT_EQ(spy.count(), 4);

    // Favourites move within the display order too.
    settings->setFavouritePetals({ QStringLiteral("tools.c") });
    // Steps are counted in the displayed order. With c as favourite that is c, d, b, e, a, so b
    // goes from index 2 to 1 and changes places with d. Counting in the stored order d, b, c, e, a
    // would have put b first.
    settings->movePetal(QStringLiteral("tools.b"), ActionMode::tools, -1);
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("tools")),
              texts({ "tools.c", "tools.b", "tools.d", "tools.e", "tools.a" }));

    // An id the mode does not hold changes nothing.
    const int before = static_cast<int>(spy.count());
    // This id exists, but in another mode; the next one exists nowhere. Both calls must return
    // without storing or signalling anything.
    settings->movePetal(QStringLiteral("convert.x"), ActionMode::tools, 1);
    settings->movePetal(QStringLiteral("tools.none"), ActionMode::tools, 1);
    EXPECT_EQ(spy.count(), before);
    EXPECT_EQ(settings->petalOrder().value(QStringLiteral("convert")), QStringList { QStringLiteral("convert.x") });
    EXPECT_TRUE(fileText().contains(QStringLiteral("tools=tools.c, tools.b, tools.d, tools.e, tools.a")));
}

TEST_F(AppSettingsTest, OutputPlannerUsesOnlyAWritableChosenFolder)
{
    auto settings = makeSettings();
    const QString chosen = dir.mkdir(QStringLiteral("results"));
    const QUrl fallback = actions::OutputPlanner::standardFallbackFolder();

    EXPECT_FALSE(settings->outputPlanner().customFolder());
    EXPECT_EQ(settings->outputPlanner().fallbackFolder(), fallback);

    settings->setOutputFolderPath(chosen);
    EXPECT_FALSE(settings->outputPlanner().customFolder()) << "next to the source keeps the path unused";

    settings->setOutputLocation(OutputLocation::folder);
    // Ends the test if there is no folder, because the next line dereferences the optional.
    ASSERT_TRUE(settings->outputPlanner().customFolder());
    EXPECT_EQ(settings->outputPlanner().customFolder()->toLocalFile(), chosen);

    // From here on the location stays set to a folder, and only the path varies: empty, missing, a
    // regular file, and a folder without write permission. Each must leave the planner without a
    // custom folder.
    settings->setOutputFolderPath(QString());
    EXPECT_FALSE(settings->outputPlanner().customFolder());
    settings->setOutputFolderPath(dir.filePath(QStringLiteral("gone")));
    EXPECT_FALSE(settings->outputPlanner().customFolder());
    settings->setOutputFolderPath(dir.write(QStringLiteral("a-file.txt"), "x"));
    EXPECT_FALSE(settings->outputPlanner().customFolder());

    const QString locked = dir.mkdir(QStringLiteral("locked"));
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    settings->setOutputFolderPath(locked);
    // Root may write in spite of mode 0555, so the question is asked under another user. The
    // expectation stays outside the call, since a failure recorded in a forked child would not
    // reach this process.
    EXPECT_TRUE(asUnprivilegedUser([&] { return !settings->outputPlanner().customFolder(); }));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(AppSettingsTest, LaunchAtLoginFollowsTheSystem)
{
    auto settings = makeSettings();
    QSignalSpy spy(settings.get(), &AppSettings::launchAtLoginChanged);
    settings->setLaunchAtLogin(true);
    // The change completes later, so the test waits for the signal before it reads the state.
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_TRUE(login->enabled);
    // Never stored.
    EXPECT_FALSE(fileText().contains(QStringLiteral("launchAtLogin")));

    // Three requests without waiting between them. The total of 4 signals is the earlier one plus
    // one for each request, so none is merged with another, and the last request decides the final
    // state.
    settings->setLaunchAtLogin(false);
    settings->setLaunchAtLogin(true);
    settings->setLaunchAtLogin(false);
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 4; }));
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_FALSE(login->enabled) << "changes apply in the order asked";
}

TEST_F(AppSettingsTest, AFailedLoginChangeWritesOneLineAndShowsTheRealState)
{
    login->enabled = true;
    auto settings = makeSettings();
    EXPECT_TRUE(settings->launchAtLogin());
    // With a failure text set, the login object refuses the change and reports this text.
    login->failure = QStringLiteral("Permission denied");
    QSignalSpy spy(settings.get(), &AppSettings::launchAtLoginChanged);
    testing::internal::CaptureStderr();
    settings->setLaunchAtLogin(false);
    // The result is kept and asserted only after the capture has ended: an assertion that failed
    // here would return with stderr still captured.
    const bool done = test::waitUntil([&] { return spy.count() == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    // Comparing the whole captured text, not just a part, also rules out a second line.
    EXPECT_EQ(err, "[OstrelTools] launch at login change failed: Permission denied\n");
    // The signal came although the state is still on, so whoever showed the requested value learns
    // that it did not take effect.
    EXPECT_TRUE(settings->launchAtLogin());
}
