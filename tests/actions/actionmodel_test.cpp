/*
 * Checks the value types around an action: its options and their visibility, the kinds of its
 * input, raw-string parsing, error texts and titles. The option tests share one list of fields,
 * which they address by position. Tests that compare translated text set the process-wide language
 * first and put it back to the system's at the end, so that later tests do not inherit it.
 */
#include "fakeaction.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"

#include <gtest/gtest.h>

using namespace ostrel::actions;
using ostrel::localisation::L10n;
using ostrel::test::FakeAction;

namespace {

// Three fields whose order matters to the tests: [0] is always shown, [1] is shown when mode is
// "ranges", and [2] depends on the id "missing", which no field here has.
QList<OptionField> sampleFields()
{
    return {
        OptionField(QStringLiteral("mode"),
                    QStringLiteral("tool.splitPDF.mode"),
                    OptionField::choice({ { QStringLiteral("each"), QStringLiteral("tool.splitPDF.each") },
                                          { QStringLiteral("ranges"), QStringLiteral("tool.splitPDF.ranges") } }),
                    QStringLiteral("each")),
        OptionField(QStringLiteral("ranges"),
                    QStringLiteral("tool.splitPDF.rangesField"),
                    OptionField::text(QStringLiteral("tool.splitPDF.placeholder")),
                    QString(),
                    std::make_pair(QStringLiteral("mode"), QStringLiteral("ranges"))),
        OptionField(QStringLiteral("orphan"),
                    QStringLiteral("x"),
                    OptionField::toggle(),
                    QStringLiteral("1"),
                    std::make_pair(QStringLiteral("missing"), QStringLiteral("1"))),
    };
}

} // namespace

TEST(ActionModel, ResolvedOptionsCompleteOnlyOptionsInteractions)
{
    // "stale" is declared by no field, and "mode" is present but empty, which must be told apart
    // from being absent.
    const ActionOptions saved { { QStringLiteral("stale"), QStringLiteral("x") },
                                { QStringLiteral("mode"), QString() } };
    FakeAction immediate(QStringLiteral("tools.a"), ActionMode::tools, 1);
    EXPECT_EQ(immediate.resolvedOptions(saved), saved);
    // An editor interaction declares no option fields, so the saved options come back untouched,
    // just as they do with the fake's initial interaction.
    immediate.withInteraction(ActionInteraction::editor(EditorKind::crop));
    EXPECT_EQ(immediate.resolvedOptions(saved), saved);

    FakeAction withOptions(QStringLiteral("tools.b"), ActionMode::tools, 1);
    withOptions.withInteraction(ActionInteraction::options(sampleFields()));
    const ActionOptions fresh = withOptions.resolvedOptions({});
    // Each declared field gets an entry, even "ranges", whose default is an empty string, and
    // "orphan", whose condition cannot be met from the fields.
    EXPECT_EQ(fresh.size(), 3);
    EXPECT_EQ(fresh[QStringLiteral("mode")], u"each");
    // A saved empty value wins over the default; undeclared keys stay.
    const ActionOptions resolved = withOptions.resolvedOptions(saved);
    EXPECT_EQ(resolved[QStringLiteral("mode")], QString());
    EXPECT_EQ(resolved[QStringLiteral("stale")], u"x");
    // Missing from the saved options, so the default "1" is filled in: saved values and defaults
    // are merged key by key.
    EXPECT_EQ(resolved[QStringLiteral("orphan")], u"1");
}

TEST(ActionModel, FieldVisibility)
{
    const QList<OptionField> fields = sampleFields();
    const OptionField &ranges = fields[1];
    // A field without a condition is visible whatever the options hold.
    EXPECT_TRUE(fields[0].isVisible({}, fields));
    EXPECT_FALSE(ranges.isVisible({}, fields)); // controlling default is "each"
    EXPECT_TRUE(ranges.isVisible({ { QStringLiteral("mode"), QStringLiteral("ranges") } }, fields));
    // The controlling value is compared with case, so "Ranges" does not match "ranges".
    EXPECT_FALSE(ranges.isVisible({ { QStringLiteral("mode"), QStringLiteral("Ranges") } }, fields));
    // The controlling id is in neither the options nor the fields: hidden.
    EXPECT_FALSE(fields[2].isVisible({}, fields));
    // Present in the options: the field list is not consulted.
    EXPECT_TRUE(fields[2].isVisible({ { QStringLiteral("missing"), QStringLiteral("1") } }, {}));
    EXPECT_EQ(ranges.shownWhen(), std::make_pair(QStringLiteral("mode"), QStringLiteral("ranges")));
    EXPECT_FALSE(fields[0].shownWhen().has_value());
}

TEST(ActionModel, InputQueries)
{
    const ActionInput empty(QList<QUrl> {});
    EXPECT_TRUE(empty.kinds().isEmpty());
    // With no files, allKinds holds vacuously, while onlyKinds also asks for at least one file.
    // Code that must not act on empty input needs the second.
    EXPECT_TRUE(empty.allKinds({ FileKind::image }));
    EXPECT_FALSE(empty.onlyKinds({ FileKind::image }));

    // Nothing here creates files under /x, so the kinds have to follow from the file names and the
    // URL scheme.
    const ActionInput mixed({ QUrl::fromLocalFile(QStringLiteral("/x/a.png")),
                              QUrl::fromLocalFile(QStringLiteral("/x/b.pdf")),
                              QUrl(QStringLiteral("https://example.com/v")) });
    EXPECT_EQ(mixed.kinds(), (QList<FileKind> { FileKind::image, FileKind::pdf, FileKind::link }));
    EXPECT_EQ(mixed.count(), 3);
    EXPECT_EQ(mixed.kindSet().size(), 3);
    // The link is outside the allowed set, and one such item is enough to fail the whole input.
    EXPECT_FALSE(mixed.allKinds({ FileKind::image, FileKind::pdf }));
    EXPECT_TRUE(mixed.onlyKinds({ FileKind::image, FileKind::pdf, FileKind::link }));
}

TEST(ActionModel, RawValues)
{
    // Raw strings are matched with case: "convert" parses, "Convert" gives an empty optional
    // rather than some default mode.
    EXPECT_EQ(ActionMode::fromRaw(u"convert"), ActionMode::convert);
    EXPECT_FALSE(ActionMode::fromRaw(u"Convert").has_value());
    EXPECT_EQ(ActionMode(ActionMode::download).titleKey(), u"mode.download");
    // Compared as a list, so the order counts as well as the members.
    EXPECT_EQ(ActionMode::modifierModes(),
              (QList<ActionMode> { ActionMode::convert, ActionMode::tools, ActionMode::share }));
    EXPECT_EQ(EditorKind::fromRaw(u"sign"), EditorKind::sign);
    EXPECT_FALSE(EditorKind::fromRaw(u"Sign").has_value());
    EXPECT_EQ(FileKind(FileKind::other).titleKey(), u"kind.other");
    EXPECT_EQ(FileKind::fromRaw(u"folder"), FileKind::folder);
}

TEST(ActionModel, ErrorDescriptions)
{
    // The expected texts are English, so the language is fixed first. The checks are EXPECT, not
    // ASSERT, so a failing one still lets the test reach the reset at its end.
    L10n::setLanguage(L10n::Language::en);
    // A failure shows the message it was given, and an empty one stays empty instead of being
    // replaced by a general text.
    EXPECT_EQ(ActionError::failed(QString()).errorDescription(), QString());
    // The percent sign in the name must come through the message's own placeholder substitution
    // unchanged.
    EXPECT_EQ(ActionError::cannotWrite(QStringLiteral("50%.png")).errorDescription(),
              QStringLiteral("Could not save “50%.png”."));
    EXPECT_EQ(ActionError::nothingToDo().errorDescription(), QStringLiteral("Nothing to do for these files."));
    EXPECT_EQ(ActionError::cancelled(), ActionError::cancelled());
    // Errors of the same sort differ when their names differ, so equality covers the payload too.
    EXPECT_NE(ActionError::cannotRead(QStringLiteral("a")), ActionError::cannotRead(QStringLiteral("b")));
    // Two exception types count as cancellation, the actions' own and the foundation's. They are
    // wrapped in an exception_ptr because that is the form isCancellation takes.
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(ActionError::cancelled())));
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(ostrel::foundation::CancelledError())));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(ActionError::nothingToDo())));
    // U+2066 opens the isolate and U+2069 closes it, so the right-to-left sentence around the name
    // cannot reorder "a.pdf".
    L10n::setLanguage(L10n::Language::ar);
    // The name is quoted in « » and kept a left-to-right island.
    EXPECT_TRUE(ActionError::locked(QStringLiteral("a.pdf"))
                    .errorDescription()
                    .contains(QStringLiteral("«\u2066a.pdf\u2069»")));
    L10n::setLanguage(L10n::Language::system);
}

TEST(ActionModel, TitleUsesOverrideElseTheKey)
{
    // Has both a title key and an override, so the test can tell which one title() prefers.
    // accepts and run are there to make the class concrete.
    struct Titled final : DeclaredAction {
        Titled()
            : DeclaredAction({ QStringLiteral("convert.image.png"), ActionMode::convert, QStringLiteral("convert.to"),
                               QStringLiteral("photo"), 0 })
        {
        }
        std::optional<QString> titleOverride() const override { return QStringLiteral("PNG"); }
        bool accepts(const ActionInput &) const override { return true; }
        ActionResult run(const ActionInput &, const ActionOptions &, const ActionContext &) const override
        {
            return {};
        }
    };
    L10n::setLanguage(L10n::Language::en);
    EXPECT_EQ(Titled().title(), u"PNG");
    // The fake has no override, so its title is the English text of its key.
    EXPECT_EQ(FakeAction(QStringLiteral("tools.x"), ActionMode::tools, 0).title(), u"Resize");
    L10n::setLanguage(L10n::Language::system);
}
