/*
 * Builds a column of setting rows whose controls write straight to the settings store and are
 * redrawn from it. A user's click or choice calls a setter on the store; the store's change
 * signals, and the hot key's status signal, all lead to refresh(), which sets every control again
 * from the stored values. The controls are thus never the source of truth, and a change made
 * elsewhere takes the same path. Rows are found by name, so the names used when a row is added and
 * when it is redrawn must agree.
 */
#include "generalsettingsview.h"

#include "settingrow.h"

#include "desktop/hotkey.h"
#include "desktop/hotkeycombo.h"
#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "ui/glasstoggle.h"
#include "ui/menutext.h"
#include "wheel/modifierbinding.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel::settings {

using actions::ActionMode;
using localisation::L10n;
using shell::AppSettings;
using shell::OutputLocation;
using wheel::ModifierBinding;

namespace {

// Used both when a wheel's row is built and when refresh() redraws it, so the two texts cannot
// drift apart.
QString holdText(const AppSettings &settings, ActionMode mode)
{
    return L10n::text(u"settings.wheel.hold", ModifierBinding::symbols(settings.binding(mode).raw()));
}

QString hotKeyTitle(const desktop::HotKeyCombo &combo)
{
    // The key names keep their order in every language: one left-to-right
    // run in the box that mirrors as the page does.
    return combo.isOff() ? L10n::text(u"settings.wheels.off") : L10n::island(combo.displayText());
}

// The orb row's note: why the orb cannot show, or why the shortcut does
// nothing, when it does nothing.
QString orbSubtitle(const AppSettings &settings, desktop::HotKeyStatus status, bool placeable)
{
    // Checked before the hot key's status: where the orb cannot be placed, that note wins over a
    // shortcut conflict.
    if (!placeable) {
        return L10n::text(u"settings.orb.wayland");
    }
    switch (status) {
    case desktop::HotKeyStatus::inUse:
        return L10n::text(u"settings.orb.hotKeyInUse", settings.orbHotKey().displayText());
    case desktop::HotKeyStatus::unavailable:
        return L10n::text(u"settings.orb.hotKeyUnavailable");
    // Both states end in the ordinary note below. The switch has no default label, so a compiler
    // that checks enum switches can point out a status added later.
    case desktop::HotKeyStatus::off:
    case desktop::HotKeyStatus::registered:
        break;
    }
    return L10n::text(u"settings.orb.sub");
}

// The "Saving results" choice: a button that opens its menu, drawn as the
// page's other choice boxes are (the style's combo box: its field, its text
// and its arrow at the trailing side), so every choice on the page looks and
// mirrors alike.
class ChoiceButton final : public QToolButton {
public:
    explicit ChoiceButton(QWidget *parent = nullptr)
        : QToolButton(parent)
    {
        // Makes Qt repaint the button when the pointer enters or leaves, so the style can draw its
        // hover look.
        setAttribute(Qt::WA_Hover);
    }

    // The style adds its frame and arrow around the content size. With a text 80 px wide, a font
    // 17 px high gives 80 × 19, while one 12 px high is raised to 14 and gives 80 × 16.
    QSize sizeHint() const override
    {
        // As a combo box sizes itself around its text.
        const QFontMetrics metrics(font());
        const QStyleOptionComboBox option = styleOption();
        const QSize content(metrics.horizontalAdvance(text()), std::max(metrics.height(), 14) + 2);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
    }
    // The same as the hint, so a layout does not squeeze the button below the width of its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The tool button's own painting is not called. The field and arrow are drawn first and the
    // text over them, both from one option, so they agree on state and direction.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        const QStyleOptionComboBox option = styleOption();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    // Describes this button to the style as a closed, non-editable combo box. Sizing and painting
    // both use it, so a change here alters the two together.
    QStyleOptionComboBox styleOption() const
    {
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = false;
        option.frame = true;
        option.currentText = text();
        option.subControls = QStyle::SC_All;
        // While the button is held down it is drawn as an opened combo box, with the arrow as the
        // active part.
        if (isDown()) {
            option.state |= QStyle::State_On | QStyle::State_Sunken;
            option.activeSubControls = QStyle::SC_ComboBoxArrow;
        }
        return option;
    }
};

} // namespace

// The handlers listen to clicked, activated and triggered, which come from the user's action and
// not from setChecked() or setCurrentIndex(), so redrawing a control does not write back to the
// store. The handlers reach the store through the copied services, so the store must outlive this
// view.
GeneralSettingsView::GeneralSettingsView(const WindowServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("generalTab"));
    AppSettings &settings = *m_services.settings;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    for (const ActionMode mode : ActionMode::modifierModes()) {
        auto *toggle = makeSwitch(QStringLiteral("switch:wheel.") + mode.rawValue());
        m_wheelSwitches.insert(mode, toggle);
        connect(toggle, &QAbstractButton::clicked, this, [this, mode](bool on) {
            // The whole set is read, changed for one mode and written back, so the other modes
            // keep their bindings.
            wheel::ModeBindings bindings = m_services.settings->bindings();
            // Switching a wheel on gives it the default binding, not the one it had before it was
            // switched off. An empty binding stands for off.
            bindings.insert(mode, on ? wheel::defaultBinding(mode) : ModifierBinding());
            m_services.settings->setBindings(bindings);
        });
        addRow(QStringLiteral("wheel.") + mode.rawValue(), L10n::text(mode.titleKey()), holdText(settings, mode), toggle);
    }

    m_launchAtLogin = makeSwitch(QStringLiteral("switch:launchAtLogin"));
    connect(m_launchAtLogin, &QAbstractButton::clicked, this, [this](bool on) { m_services.settings->setLaunchAtLogin(on); });
    addRow(QStringLiteral("launchAtLogin"),
           L10n::text(u"settings.launchAtLogin"),
           L10n::text(u"settings.launchAtLogin.sub"),
           m_launchAtLogin);

    auto *orbControls = new QWidget;
    auto *orbRow = new QHBoxLayout(orbControls);
    orbRow->setContentsMargins(0, 0, 0, 0);
    orbRow->setSpacing(10);
    m_hotKey = new QComboBox(orbControls);
    m_hotKey->setObjectName(QStringLiteral("hotKey"));
    m_hotKey->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const desktop::HotKeyCombo &combo : desktop::HotKeyCombo::presets()) {
        // The label is stored as item data because refresh() finds the current preset by it, not
        // by the translated title.
        m_hotKey->addItem(hotKeyTitle(combo), combo.label);
    }
    connect(m_hotKey, &QComboBox::activated, this, [this](int index) {
        // The items were added in the order of this list, so the item's index is also the preset's
        // index.
        const QList<desktop::HotKeyCombo> presets = desktop::HotKeyCombo::presets();
        if (index >= 0 && index < presets.size()) {
            m_services.settings->setOrbHotKey(presets[index]);
        }
    });
    orbRow->addWidget(m_hotKey);
    m_orb = makeSwitch(QStringLiteral("switch:orb"));
    connect(m_orb, &QAbstractButton::clicked, this, [this](bool on) { m_services.settings->setOrbEnabled(on); });
    orbRow->addWidget(m_orb);
    addRow(QStringLiteral("orb"), L10n::text(u"settings.orb"), L10n::text(u"settings.orb.sub"), orbControls);

    m_clipboardLinks = makeSwitch(QStringLiteral("switch:clipboardLinks"));
    connect(m_clipboardLinks, &QAbstractButton::clicked, this, [this](bool on) {
        m_services.settings->setWatchClipboardLinks(on);
    });
    addRow(QStringLiteral("clipboardLinks"),
           L10n::text(u"settings.clipboardLinks"),
           L10n::text(u"settings.clipboardLinks.sub"),
           m_clipboardLinks);

    m_motion = makeSwitch(QStringLiteral("switch:motion"));
    // The row is named "motion" but its value in the store is thermalAware; refresh() reads the
    // same one.
    connect(m_motion, &QAbstractButton::clicked, this, [this](bool on) { m_services.settings->setThermalAware(on); });
    addRow(QStringLiteral("motion"), L10n::text(u"settings.motion"), L10n::text(u"settings.motion.sub"), m_motion);

    m_output = new ChoiceButton;
    m_output->setObjectName(QStringLiteral("outputMenu"));
    m_output->setPopupMode(QToolButton::InstantPopup);
    m_output->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(m_output);
    menu->setObjectName(QStringLiteral("outputChoices"));
    QAction *next = menu->addAction(ui::menuText(L10n::text(u"settings.output.next")));
    next->setObjectName(QStringLiteral("next"));
    // Only the location changes. The folder path chosen earlier stays in the store.
    connect(next, &QAction::triggered, this, [this] { m_services.settings->setOutputLocation(OutputLocation::nextToSource); });
    QAction *choose = menu->addAction(ui::menuText(L10n::text(u"settings.output.choose")));
    choose->setObjectName(QStringLiteral("choose"));
    connect(choose, &QAction::triggered, this, &GeneralSettingsView::chooseOutputFolder);
    m_output->setMenu(menu);
    // An empty subtitle rather than std::nullopt, because refresh() writes this row's note into
    // its subtitle label.
    addRow(QStringLiteral("output"), L10n::text(u"settings.output"), QString(), m_output);

    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("language"));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_language->addItem(L10n::text(u"settings.language.system"), QStringLiteral("system"));
    // The two languages are named in their own script and not translated, so readers can find
    // theirs whatever language the page is in.
    m_language->addItem(QStringLiteral("العربية"), QStringLiteral("ar"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // The item data must be a raw value that languageFromRaw() knows; one it does not know
        // gives no language and the choice is ignored.
        const auto language = L10n::languageFromRaw(m_language->itemData(index).toString());
        // The language already chosen changes nothing: no new title, no
        // rebuilt menus.
        if (language && *language != m_services.settings->language()) {
            m_services.settings->setLanguage(*language);
        }
    });
    addRow(QStringLiteral("language"), L10n::text(u"settings.language"), std::nullopt, m_language);

    m_sounds = makeSwitch(QStringLiteral("switch:sounds"));
    connect(m_sounds, &QAbstractButton::clicked, this, [this](bool on) { m_services.settings->setSoundsEnabled(on); });
    addRow(QStringLiteral("sounds"), L10n::text(u"settings.sounds"), L10n::text(u"settings.sounds.sub"), m_sounds);

    // No haptics row: this desktop has no haptic trackpad to drive.

    m_wheelEnabled = makeSwitch(QStringLiteral("switch:wheelEnabled"));
    connect(m_wheelEnabled, &QAbstractButton::clicked, this, [this](bool on) { m_services.settings->setWheelEnabled(on); });
    addRow(QStringLiteral("wheelEnabled"), L10n::text(u"settings.wheelEnabled"), std::nullopt, m_wheelEnabled);

    // One full redraw serves every signal. It takes no arguments, so it can be connected whatever
    // value a signal carries.
    const auto redraw = [this] { refresh(); };
    connect(&settings, &AppSettings::bindingsChanged, this, redraw);
    connect(&settings, &AppSettings::launchAtLoginChanged, this, redraw);
    connect(&settings, &AppSettings::orbEnabledChanged, this, redraw);
    connect(&settings, &AppSettings::orbHotKeyChanged, this, redraw);
    connect(&settings, &AppSettings::watchClipboardLinksChanged, this, redraw);
    connect(&settings, &AppSettings::thermalAwareChanged, this, redraw);
    connect(&settings, &AppSettings::outputLocationChanged, this, redraw);
    connect(&settings, &AppSettings::outputFolderPathChanged, this, redraw);
    connect(&settings, &AppSettings::languageChanged, this, redraw);
    connect(&settings, &AppSettings::soundsEnabledChanged, this, redraw);
    connect(&settings, &AppSettings::wheelEnabledChanged, this, redraw);
    // The shortcut's status can change without a change in the store, and the orb row's note
    // depends on it.
    connect(m_services.hotKey, &desktop::HotKey::statusChanged, this, redraw);
    // Gives the controls their first state. It must come after all the rows, since it uses every
    // control and looks rows up without a null check.
    refresh();
}

// Rows stand in the order of the calls. The name becomes the key in m_rows and must be unique: a
// second row of the same name would take the first one's place there while both stayed in the
// layout.
SettingRow *GeneralSettingsView::addRow(const QString &name,
                                        const QString &title,
                                        const std::optional<QString> &subtitle,
                                        QWidget *control)
{
    auto *row = new SettingRow(title, subtitle, control, this);
    row->setObjectName(QStringLiteral("row:") + name);
    layout()->addWidget(row);
    m_rows.insert(name, row);
    return row;
}

// The switch starts without a parent and without its stored state; addRow() hands it to a row and
// refresh() sets it. The fixed size policy keeps a wide row from stretching it.
ui::GlassToggle *GeneralSettingsView::makeSwitch(const QString &name)
{
    auto *toggle = new ui::GlassToggle;
    toggle->setObjectName(name);
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return toggle;
}

// Safe to run at any time after construction, as it only copies the store and the hot key's status
// into the controls. The blockers keep these changes from being announced as signals of the
// controls.
void GeneralSettingsView::refresh()
{
    const AppSettings &settings = *m_services.settings;
    for (auto it = m_wheelSwitches.cbegin(); it != m_wheelSwitches.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(!settings.binding(it.key()).isOff());
        // Each mode in m_wheelSwitches needs a row named "wheel." plus its raw value; the
        // constructor adds the two together.
        m_rows.value(QStringLiteral("wheel.") + it.key().rawValue())->subtitleLabel()->setText(holdText(settings, it.key()));
    }
    const auto setSwitch = [](ui::GlassToggle *toggle, bool on) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
    };
    setSwitch(m_launchAtLogin, settings.launchAtLogin());
    setSwitch(m_orb, settings.orbEnabled());
    setSwitch(m_clipboardLinks, settings.watchClipboardLinks());
    setSwitch(m_motion, settings.thermalAware());
    setSwitch(m_sounds, settings.soundsEnabled());
    setSwitch(m_wheelEnabled, settings.wheelEnabled());
    {
        const QSignalBlocker blocker(m_hotKey);
        // A stored combination that is not among the presets gives index -1, which leaves the box
        // with nothing selected.
        m_hotKey->setCurrentIndex(m_hotKey->findData(settings.orbHotKey().label));
    }
    // A Wayland desktop places every window itself: the orb cannot sit at an edge.
    const bool placeable = !m_services.orbPlaceable || m_services.orbPlaceable();
    // With no orbPlaceable function set, the orb counts as placeable. Only the switch is disabled;
    // the hot key box beside it stays usable.
    m_orb->setEnabled(placeable);
    m_rows.value(QStringLiteral("orb"))
        ->subtitleLabel()
        ->setText(orbSubtitle(settings, m_services.hotKey->status(), placeable));
    {
        const QSignalBlocker blocker(m_language);
        m_language->setCurrentIndex(m_language->findData(L10n::rawValue(settings.language())));
    }
    // The path is shown only when results go to a folder and one is stored. With the folder
    // location and an empty path, the button still names the folder choice but the note below is
    // the general one.
    const bool folder = settings.outputLocation() == OutputLocation::folder && !settings.outputFolderPath().isEmpty();
    m_output->setText(L10n::text(settings.outputLocation() == OutputLocation::folder ? u"settings.output.folder"
                                                                                      : u"settings.output.next"));
    m_rows.value(QStringLiteral("output"))
        ->subtitleLabel()
        ->setText(folder ? abbreviatedPath(settings.outputFolderPath()) : L10n::text(u"settings.output.note"));
}

// A cancelled dialog and an empty path both leave the store as it was. The dialog gets this view's
// top-level window.
void GeneralSettingsView::chooseOutputFolder()
{
    const std::optional<QString> path = m_services.chooseFolder(window());
    if (!path || path->isEmpty()) {
        return;
    }
    // The path goes first: once the location changes to the folder, whoever listens for that
    // change already finds the new path.
    m_services.settings->setOutputFolderPath(*path);
    m_services.settings->setOutputLocation(OutputLocation::folder);
}

// With the home folder /home/user, "/home/user/Videos" becomes "~/Videos" and the folder itself
// "~". "/home/user2/Videos" stays whole, because the match includes the slash after the home path.
QString GeneralSettingsView::abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home) {
        return QStringLiteral("~");
    }
    if (!home.isEmpty() && home != u"/" && path.startsWith(home + u'/')) {
        // Cutting at the home path's length keeps the slash that follows it.
        return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

} // namespace ostrel::settings
