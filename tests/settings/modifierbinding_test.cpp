/*
 * Tests modifier-key bindings, which decide what wheel mode the held keys open. A binding is a bit
 * mask; held keys are converted from Qt's flags to the same bits, cut down to the four known keys
 * and compared for equality with each mode's effective binding. Modes without an entry use their
 * default, and a zero mask switches a mode off. The same rules decide which modes are reported as
 * clashing.
 */
#include "wheel/modifierbinding.h"

#include <gtest/gtest.h>

using namespace ostrel::wheel;
using ostrel::actions::ActionMode;

namespace {

constexpr quint64 shift = ModifierBinding::shift;
constexpr quint64 ctrl = ModifierBinding::ctrl;
constexpr quint64 alt = ModifierBinding::alt;
constexpr quint64 super = ModifierBinding::super;

} // namespace

// The raw mask is what toJson() writes, so a changed bit would make saved bindings mean other
// keys. The four keys are neighbouring bits adding up to 0x1E0000, and the tools default 0xA0000
// is Alt 0x80000 plus Shift 0x20000.
TEST(ModifierBinding, KeepsTheStoredBitValues)
{
    EXPECT_EQ(shift, 0x20000u);
    EXPECT_EQ(super, 0x40000u);
    EXPECT_EQ(alt, 0x80000u);
    EXPECT_EQ(ctrl, 0x100000u);
    EXPECT_EQ(ModifierBinding::allKeys, 0x1E0000u);
    EXPECT_EQ(defaultBinding(ActionMode::convert).raw(), 0x20000u);
    EXPECT_EQ(defaultBinding(ActionMode::tools).raw(), 0xA0000u);
    EXPECT_EQ(defaultBinding(ActionMode::share).raw(), 0x100000u);
    EXPECT_EQ(defaultBinding(ActionMode::download).raw(), 0u);
}

// The order is Super, Alt, Shift, Ctrl, which is not the order of the bit values. 0xA0000
// therefore reads "Alt+Shift" although Shift is the lower bit. A mask without any key shows a
// dash.
TEST(ModifierBinding, LabelsInFixedOrderWhateverThePressOrder)
{
    const struct {
        quint64 mask;
        const char *label;
    } cases[] = {
        { 0, "\u2014" },
        { 0x1, "\u2014" }, // bits that are no key are ignored
        { shift, "Shift" },
        { 0xA0000, "Alt+Shift" },
        { ctrl | super, "Super+Ctrl" },
        { 0x1E0000, "Super+Alt+Shift+Ctrl" },
        { ctrl | 0x10000, "Ctrl" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ModifierBinding::symbols(c.mask), QString::fromUtf8(c.label)) << std::hex << c.mask;
    }
}

TEST(ModifierBinding, MapsQtModifiers)
{
    EXPECT_EQ(ModifierBinding::fromQt(Qt::ShiftModifier | Qt::AltModifier), shift | alt);
    EXPECT_EQ(ModifierBinding::fromQt(Qt::ControlModifier), ctrl);
    // Qt flags with no matching key, such as the keypad one, are dropped.
    EXPECT_EQ(ModifierBinding::fromQt(Qt::MetaModifier | Qt::KeypadModifier), super);
}

TEST(ModifierBinding, KeyedForm)
{
    const ModifierBinding binding(0xA0000);
    EXPECT_EQ(binding.toJson().value(QStringLiteral("raw")).toInteger(), 0xA0000);
    EXPECT_EQ(ModifierBinding::fromJson(binding.toJson()), binding);
    // Reading is strict: a negative number, a number given as text and a missing key each yield no
    // binding, instead of falling back to zero, which would mean switched off.
    EXPECT_FALSE(ModifierBinding::fromJson(QJsonObject { { QStringLiteral("raw"), -1 } }));
    EXPECT_FALSE(ModifierBinding::fromJson(QJsonObject { { QStringLiteral("raw"), QStringLiteral("5") } }));
    EXPECT_FALSE(ModifierBinding::fromJson(QJsonObject {}));
}

TEST(ModifierBinding, HeldKeysMustEqualTheBinding)
{
    const ModeBindings defaults = defaultBindings();
    // Goes through fromQt() to show that this Qt flag adds no key bit: together with Ctrl it still
    // opens share.
    const quint64 groupSwitch = ModifierBinding::fromQt(Qt::GroupSwitchModifier);
    const struct {
        quint64 held;
        std::optional<ActionMode> mode;
    } cases[] = {
        { shift, ActionMode::convert },
        { shift | alt, ActionMode::tools },
        { shift | ctrl, std::nullopt }, // an extra key opens nothing
        { ctrl | groupSwitch, ActionMode::share },
        { ctrl | 0x10000, ActionMode::share }, // only the four key bits count
        { 0, std::nullopt },
        { super, std::nullopt },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modeForModifiers(defaults, c.held), c.mode) << std::hex << c.held;
    }
}

TEST(ModifierBinding, ClashesGoToTheEarlierModeAndAreReported)
{
    ModeBindings bindings = defaultBindings();
    // Share is still on Ctrl by default, so two modes now want the same key. The earlier one,
    // tools, wins, but both are reported.
    bindings[ActionMode::tools] = ModifierBinding(ctrl);
    EXPECT_EQ(modeForModifiers(bindings, ctrl), ActionMode::tools);
    EXPECT_EQ(conflictingModes(bindings), (QSet<ActionMode> { ActionMode::tools, ActionMode::share }));

    bindings[ActionMode::convert] = ModifierBinding(ctrl);
    EXPECT_EQ(modeForModifiers(bindings, ctrl), ActionMode::convert);
    // Convert, tools and share all sit on Ctrl now, and convert comes first.
    EXPECT_EQ(conflictingModes(bindings).size(), 3);

    EXPECT_TRUE(conflictingModes(defaultBindings()).isEmpty());
}

TEST(ModifierBinding, SwitchedOffBindingsNeverMatchOrClash)
{
    ModeBindings bindings = defaultBindings();
    bindings[ActionMode::convert] = ModifierBinding(0);
    bindings[ActionMode::tools] = ModifierBinding(0);
    // Zero held keys equal a zero binding bit for bit, so this case has to be excluded; otherwise
    // a wheel would open with nothing pressed. Two switched-off modes do not clash for the same
    // reason.
    EXPECT_EQ(modeForModifiers(bindings, 0), std::nullopt);
    EXPECT_TRUE(conflictingModes(bindings).isEmpty());

    // The download wheel never comes from the keys, whatever it is bound to.
    bindings[ActionMode::download] = ModifierBinding(shift);
    EXPECT_EQ(modeForModifiers(bindings, shift), std::nullopt);
    EXPECT_TRUE(conflictingModes(bindings).isEmpty());
}

TEST(ModifierBinding, MissingEntriesTakeTheirDefault)
{
    // A missing entry is not a switched-off one: share falls back to Ctrl, and tools still answers
    // to Shift+Alt although only convert is stored.
    const ModeBindings onlyConvert { { ActionMode::convert, ModifierBinding(alt) } };
    EXPECT_EQ(effectiveBinding(onlyConvert, ActionMode::convert).raw(), alt);
    EXPECT_EQ(effectiveBinding(onlyConvert, ActionMode::share).raw(), ctrl);
    EXPECT_EQ(modeForModifiers(onlyConvert, shift | alt), ActionMode::tools);
}
