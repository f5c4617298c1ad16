#include "catalogue/builtinactions.h"
#include "catalogue/toolactions.h"
#include "ui/symbols.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using ostrel::ui::Symbols;

namespace {

// The glyphs the icon font shapes `text` into.
QList<QGlyphRun> shape(const QString &text)
{
    QFont font(Symbols::fontFamily());
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setPixelSize(24);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

TEST(Symbols, EverySymbolIsOneIconOfTheFont)
{
    const QStringList names = Symbols::symbolNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        const QString icon = Symbols::iconName(name);
        ASSERT_FALSE(icon.isEmpty()) << name.toStdString();
        EXPECT_TRUE(Symbols::isAvailable(name)) << name.toStdString();
        const QList<QGlyphRun> runs = shape(icon);
        ASSERT_EQ(runs.size(), 1) << name.toStdString();
        // A name the font knows becomes a single ligature glyph, not letters.
        EXPECT_EQ(runs.first().glyphIndexes().size(), 1) << name.toStdString() << " -> " << icon.toStdString();
        EXPECT_NE(runs.first().glyphIndexes().value(0), 0u) << name.toStdString();
        EXPECT_EQ(runs.first().rawFont().familyName(), Symbols::fontFamily());
    }
}

TEST(Symbols, AnUnknownIconNameIsLettersNotAGlyph)
{
    // The check above would catch a mistyped icon name.
    EXPECT_GT(shape(u"no_such_icon_name"_qs).value(0).glyphIndexes().size(), 1);
}

TEST(Symbols, EveryBuiltInActionHasAnIcon)
{
    // A form control's glyph (an empty checkbox) says nothing of an action.
    const QStringList controls { u"check_box_outline_blank"_qs, u"check_box"_qs, u"indeterminate_check_box"_qs };
    for (const auto &action : ostrel::catalogue::BuiltInActions::all()) {
        EXPECT_TRUE(Symbols::isAvailable(action->symbol())) << action->id().toStdString();
        EXPECT_FALSE(controls.contains(Symbols::iconName(action->symbol()))) << action->id().toStdString();
    }
    for (const auto &row : ostrel::catalogue::ToolActions::rows()) {
        EXPECT_TRUE(Symbols::isAvailable(row.declaration.symbol)) << row.declaration.id.toStdString();
    }
}

} // namespace
