/*
 * Checks the direction, locale and link colour that AppLanguage gives for a language, first as a
 * plain value looked up by code, then applied to a real window. The second test sets the language
 * through L10n, calls apply on the root only and reads the results from a child, so it relies on
 * Qt passing these properties down the widget tree.
 */
#include "ui/applanguage.h"
#include "ui/palette.h"

#include "localisation/l10n.h"

#include <QDate>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using localisation::L10n;
using ui::AppLanguage;

namespace {

class AppLanguageTest : public ::testing::Test {
protected:
    // The chosen language is static state of L10n, so it would leak into later tests if it were
    // not reset after each one.
    void TearDown() override { L10n::setLanguage(L10n::Language::system); }
};

} // namespace

TEST_F(AppLanguageTest, ArabicIsRightToLeftWithWesternDigits)
{
    const AppLanguage::Environment arabic = AppLanguage::forLanguageCode(u"ar");
    EXPECT_EQ(arabic.direction, Qt::RightToLeft);
    EXPECT_EQ(arabic.locale.language(), QLocale::Arabic);
    EXPECT_EQ(arabic.locale.toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
    EXPECT_EQ(arabic.locale.zeroDigit(), QStringLiteral("0"));
    const QString date = arabic.locale.toString(QDate(2026, 3, 1), QLocale::LongFormat);
    EXPECT_TRUE(date.contains(QStringLiteral("\u0645\u0627\u0631\u0633"))) << date.toStdString(); // March
    EXPECT_TRUE(date.contains(QStringLiteral("2026"))) << date.toStdString();

    const AppLanguage::Environment english = AppLanguage::forLanguageCode(u"en");
    EXPECT_EQ(english.direction, Qt::LeftToRight);
    EXPECT_EQ(english.locale.name(), QStringLiteral("en_US"));
    // Only "ar" exactly is Arabic.
    EXPECT_EQ(AppLanguage::forLanguageCode(u"ar_EG").direction, Qt::LeftToRight);
}

TEST_F(AppLanguageTest, AppliesTheCurrentLanguageToAWindowRoot)
{
    QWidget root;
    // The label gets no direction, locale or palette of its own; one set here would stop it from
    // inheriting the root's.
    auto *child = new QLabel(QStringLiteral("x"), &root);
    L10n::setLanguage(L10n::Language::ar);
    EXPECT_EQ(AppLanguage::current().direction, Qt::RightToLeft);
    AppLanguage::apply(&root);
    EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(child->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(child->locale().toString(42), QStringLiteral("42"));
    EXPECT_EQ(child->locale().language(), QLocale::Arabic);
    EXPECT_EQ(child->palette().color(QPalette::Link), ui::Palette::green());

    // Applied again after a language change, the window follows.
    L10n::setLanguage(L10n::Language::en);
    AppLanguage::apply(&root);
    EXPECT_EQ(child->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(child->locale().name(), QStringLiteral("en_US"));
}
