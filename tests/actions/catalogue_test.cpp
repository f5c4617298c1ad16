/*
 * Checks that the catalogue's full action list, its families and its tool rows agree with one
 * another. A family makes its actions and claims them by id prefix, while a tool row pairs a
 * declaration with a maker that turns it into an action. Ids tie the three together, so the tests
 * follow them for form, repeats, ownership and a match between row and made action. The numbers of
 * rows and families are written out, so adding either means changing a count here.
 */
#include "catalogue/builtinactions.h"
#include "catalogue/toolactions.h"

#include "localisation/l10n.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ostrel::catalogue;
using ostrel::actions::ActionMode;

TEST(Catalogue, ToolRowsAreWellFormed)
{
    const auto &rows = ToolActions::rows();
    // Stops here on a wrong count, since row 1 is indexed further down.
    ASSERT_EQ(rows.size(), 21);
    // One to four dotted parts must follow the group: "share.compress" passes, while "share" alone
    // or a part with a hyphen fails.
    static const QRegularExpression idForm(QStringLiteral(R"(^(convert|tools|share|download)(\.[a-zA-Z0-9]+){1,4}$)"));
    QSet<QString> ids;
    for (const ToolRow &row : rows) {
        const auto &d = row.declaration;
        EXPECT_TRUE(idForm.match(d.id).hasMatch()) << d.id.toStdString();
        EXPECT_LE(d.id.size(), 60);
        // The form above accepts any of the four groups; this ties the group to the row's own
        // mode, so a share row cannot carry a "tools." id.
        EXPECT_TRUE(d.id.startsWith(ActionMode(d.mode).rawValue() + u'.')) << d.id.toStdString();
        EXPECT_TRUE(ostrel::localisation::L10n::englishTable().contains(d.titleKey)) << d.titleKey.toStdString();
        ids.insert(d.id);
    }
    // A set drops repeats, so a smaller size means two rows have the same id.
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_EQ(rows[1].declaration.id, u"share.compress");
    EXPECT_EQ(rows[1].declaration.mode, ActionMode::share);
}

TEST(Catalogue, BuiltInIdsAreUnique)
{
    QSet<QString> ids;
    const auto all = BuiltInActions::all();
    for (const auto &action : all) {
        EXPECT_FALSE(ids.contains(action->id())) << action->id().toStdString();
        ids.insert(action->id());
    }
}

// A lookup by id opens only the families whose prefixes claim it: every
// built-in id must be claimed by its own family and by no other.
TEST(Catalogue, EveryIdIsClaimedByItsOwnFamilyAlone)
{
    const auto families = BuiltInActions::families();
    ASSERT_EQ(families.size(), 8);
    qsizetype count = 0;
    for (qsizetype own = 0; own < families.size(); ++own) {
        const auto actions = families[own].make();
        EXPECT_FALSE(actions.isEmpty()) << "family " << own;
        count += actions.size();
        for (const auto &action : actions) {
            for (qsizetype other = 0; other < families.size(); ++other) {
                const bool claimed = std::any_of(families[other].idPrefixes.cbegin(),
                                                 families[other].idPrefixes.cend(),
                                                 [&](const QString &prefix) { return action->id().startsWith(prefix); });
                // Fails both ways: an id its own family does not claim, and an id whose prefix
                // also belongs to another family.
                EXPECT_EQ(claimed, other == own) << action->id().toStdString() << " in family " << other;
            }
        }
    }
    // Catches an action that is in the full list but made by no family, or the reverse.
    EXPECT_EQ(count, BuiltInActions::all().size());
}

TEST(Catalogue, MadeToolsMatchTheirRows)
{
    QSet<QString> builtIn;
    for (const auto &action : BuiltInActions::all()) {
        builtIn.insert(action->id());
    }
    for (const ToolRow &row : ToolActions::rows()) {
        // A row without a maker would be a petal that never appears.
        ASSERT_TRUE(row.make) << row.declaration.id.toStdString() << " has no action";
        EXPECT_TRUE(builtIn.contains(row.declaration.id)) << row.declaration.id.toStdString();
        const auto action = row.make(row);
        ASSERT_TRUE(action) << row.declaration.id.toStdString();
        EXPECT_EQ(action->id(), row.declaration.id);
        EXPECT_EQ(action->mode(), row.declaration.mode) << row.declaration.id.toStdString();
        EXPECT_EQ(action->titleKey(), row.declaration.titleKey) << row.declaration.id.toStdString();
        EXPECT_EQ(action->symbol(), row.declaration.symbol) << row.declaration.id.toStdString();
        EXPECT_EQ(action->sortOrder(), row.declaration.sortOrder) << row.declaration.id.toStdString();
        const bool editorDriven = action->interaction().kind() == ostrel::actions::ActionInteraction::Kind::editor;
        // A row names an editor exactly when its action opens one; the kinds are compared only if
        // the row has a value to read.
        EXPECT_EQ(editorDriven, row.editor.has_value()) << row.declaration.id.toStdString();
        if (row.editor) {
            EXPECT_EQ(action->interaction().editorKind(), *row.editor) << row.declaration.id.toStdString();
        }
    }
}
