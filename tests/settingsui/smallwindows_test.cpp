// The small windows of the settings, the editors and the runner: the
// notices sheet, the signature pad and the options panel, each titled for
// what it is and framed as a sheet, in both languages.

#include "windowfixture.h"

#include "support/linecontrols.h"
#include "support/smallwindowframe.h"
#include "support/textrecorder.h"

#include "editors/signaturepad.h"
#include "runner/optionswindowcontroller.h"
#include "settings/aboutsettingsview.h"
#include "ui/textstyle.h"

#include <QDialog>

#include <algorithm>
#include <functional>

using namespace ostrel;
using namespace ostrel::settings;
using localisation::L10n;

namespace {

// Holds no state of its own; the settings, the services and the settling all come from the
// fixture.
class SmallWindowsTest : public test::WindowFixture {
};

} // namespace

TEST_F(SmallWindowsTest, EachIsTitledAndFramedAsASheet)
{
    QWidget window;
    window.resize(900, 640);
    auto action = std::make_shared<test::FakeAction>(u"tools.image.resize"_qs, actions::ActionMode::tools, 1);
    // The action needs at least one option field, since the options panel is opened with the
    // fields of its interaction.
    action->withInteraction(actions::ActionInteraction::options({ actions::OptionField(
        u"width"_qs, u"tool.resize.size"_qs, actions::OptionField::number(1, 10000, 1), u"800"_qs) }));
    // Declared outside the loops, so one presenter opens the panel in both languages.
    runner::OptionsWindowController::Presenter options;
    // Titles are functions and not strings because they depend on the language, which changes
    // after this table is built. A null parent marks the one window that stands on its own.
    const struct {
        const char *name;
        const QWidget *parent;
        std::function<QString()> title;
        std::function<QWidget *()> open;
    } windows[] = {
        { "notices",
            &window,
            [] { return L10n::text(u"about.acknowledgements"); },
            [&]() -> QWidget * {
                // The view is only the way to the sheet: what gets tested is the notices window it
                // opens. Its parent owns it, so each language adds one view that lives until
                // `window` goes.
                auto *about = new AboutSettingsView(resolved(services()), &window);
                about->showNotices();
                return about->notices();
            } },
        { "signature pad",
            &window,
            [] { return L10n::text(u"sign.create"); },
            [&]() -> QWidget * {
                auto *pad = new editors::SignaturePad(true, &window);
                // With this attribute the close() at the end of the loop also frees the pad.
                pad->setAttribute(Qt::WA_DeleteOnClose);
                pad->show();
                return pad;
            } },
        { "options",
            nullptr,
            [&] { return action->title(); },
            [&]() -> QWidget * {
                options.open(action,
                    action->interaction().fields(),
                    actions::ActionInput({ QUrl::fromLocalFile(u"/tmp/a.png"_qs) }),
                    {},
                    [](const std::optional<actions::ActionOptions> &) {});
                // open() is not asked for the window here; the panel just opened is reached
                // through the static current().
                return runner::OptionsWindowController::current()->window();
            } },
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        window.show();
        for (const auto &entry : windows) {
            QWidget *small = entry.open();
            ASSERT_NE(small, nullptr) << entry.name;
            settle();
            EXPECT_TRUE(test::isSmallWindow(*small, entry.parent, entry.title()))
                << entry.name << " " << L10n::rawValue(language).toStdString();
            // Cancel as tall as the main button beside it.
            EXPECT_TRUE(test::buttonRowsShareOneHeight(*small)) << entry.name;
            // A sheet's title in the one title look of the sheets (the
            // options panel heads its fields with the action's name).
            if (entry.parent) {
                test::TextRecorder recorder(small->size());
                small->render(&recorder);
                // Direction marks are invisible but would make equal titles differ, so they are
                // taken off both the expected and the drawn text.
                const QString title = L10n::withoutDirectionMarks(entry.title());
                // Finds the first run that is the whole title; a longer run that merely contains
                // it does not count.
                const auto drawn = std::find_if(recorder.runs.begin(), recorder.runs.end(), [&](const auto &run) {
                    return L10n::withoutDirectionMarks(run.given) == title;
                });
                // Must stop the test here, because the lines below dereference `drawn`.
                ASSERT_NE(drawn, recorder.runs.end()) << entry.name;
                EXPECT_EQ(drawn->font.pixelSize(), ui::TextStyle::sheetTitle().pixelSize()) << entry.name;
                EXPECT_EQ(drawn->font.weight(), ui::TextStyle::sheetTitle().weight()) << entry.name;
            }
            // Spaces become hyphens for the file name, so "signature pad" gives
            // "small-signature-pad-" followed by the language.
            test::saveRender(*small,
                u"small-"_qs + QString::fromLatin1(entry.name).replace(u' ', u'-') + u'-' + L10n::rawValue(language));
            small->close();
            // Lets the close finish, including a deferred delete, before the next window opens.
            // `small` may be dangling from here on.
            settle();
        }
    }
}
