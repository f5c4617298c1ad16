#include "localisation/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace ostrel::localisation;

namespace {

class L10nTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        L10n::setLanguage(L10n::Language::system);
        L10n::setPreferredLanguagesSource({});
    }
    static void prefer(QStringList languages)
    {
        L10n::setPreferredLanguagesSource([languages] { return languages; });
    }
};

} // namespace

TEST_F(L10nTest, LanguageResolution)
{
    struct Case {
        QStringList preferred;
        const char16_t *expected;
    };
    const Case cases[] = {
        { { QStringLiteral("ar-EG"), QStringLiteral("en") }, u"ar" },
        { { QStringLiteral("fr-FR"), QStringLiteral("ar") }, u"en" },
        { {}, u"en" },
        { { QStringLiteral("AR") }, u"ar" },
        { { QStringLiteral("ar_SA") }, u"ar" },
    };
    for (const Case &c : cases) {
        prefer(c.preferred);
        EXPECT_EQ(L10n::languageCode(), QString::fromUtf16(c.expected)) << c.preferred.join(u',').toStdString();
    }
    prefer({ QStringLiteral("ar") });
    L10n::setLanguage(L10n::Language::en);
    EXPECT_EQ(L10n::languageCode(), u"en");
    prefer({ QStringLiteral("en") });
    L10n::setLanguage(L10n::Language::ar);
    EXPECT_EQ(L10n::uiLanguageCode(), u"ar");
}

TEST_F(L10nTest, LanguageRawValues)
{
    EXPECT_EQ(L10n::languageFromRaw(u"system"), L10n::Language::system);
    EXPECT_EQ(L10n::languageFromRaw(u"ar"), L10n::Language::ar);
    EXPECT_EQ(L10n::languageFromRaw(u"en"), L10n::Language::en);
    EXPECT_FALSE(L10n::languageFromRaw(u"EN").has_value());
    EXPECT_FALSE(L10n::languageFromRaw(u"").has_value());
    EXPECT_EQ(L10n::rawValue(L10n::Language::system), u"system");
}

TEST_F(L10nTest, LookupFormatsOnlyWithArgumentsAndFallsBackToTheKey)
{
    L10n::setLanguage(L10n::Language::en);
    EXPECT_EQ(L10n::lookup(u"dm.state.running"), QStringLiteral("%@%%"));
    EXPECT_EQ(L10n::text(u"dm.state.running", QStringLiteral("42")), QStringLiteral("42%"));
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("Convert"));
    EXPECT_EQ(L10n::lookup(u"no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(L10n::text(u"tool.resize.half"), QStringLiteral("50%"));
    EXPECT_EQ(L10n::text(u"error.cannotRead", QStringLiteral("a%@b.png")),
              QStringLiteral("Could not read “a%@b.png”. The file may be damaged, empty or in a format this action "
                             "does not support."));
    L10n::setLanguage(L10n::Language::ar);
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("تحويل"));
    EXPECT_EQ(L10n::text(u"toast.savedFile", QStringLiteral("x.png")), QStringLiteral("حُفظ «x.png»"));
}

TEST_F(L10nTest, PluralCategories)
{
    struct Case {
        L10n::Language language;
        qint64 count;
        const char16_t *expected;
    };
    const Case cases[] = {
        { L10n::Language::en, 1, u"1 file" },
        { L10n::Language::en, 0, u"0 files" },
        { L10n::Language::en, 2, u"2 files" },
        { L10n::Language::ar, 0, u"0 ملفًا" },
        { L10n::Language::ar, 1, u"ملف واحد" },
        { L10n::Language::ar, 2, u"ملفان" },
        { L10n::Language::ar, 3, u"3 ملفات" },
        { L10n::Language::ar, 10, u"10 ملفات" },
        { L10n::Language::ar, 11, u"11 ملفًا" },
        { L10n::Language::ar, 100, u"100 ملفًا" },
        { L10n::Language::ar, -4, u"-4 ملفًا" },
    };
    for (const Case &c : cases) {
        L10n::setLanguage(c.language);
        EXPECT_EQ(L10n::plural(u"files", c.count), QString::fromUtf16(c.expected)) << c.count;
    }
    // A family without Arabic ".two" form uses ".many"; an unknown family is the key.
    L10n::setLanguage(L10n::Language::ar);
    EXPECT_EQ(L10n::plural(u"no.family", 2), QStringLiteral("no.family.many"));
    L10n::setLanguage(L10n::Language::en);
    EXPECT_EQ(L10n::plural(u"toast.saved", 2), QStringLiteral("Saved 2 files"));
}

TEST_F(L10nTest, DigitsStayWesternWhateverTheLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const QLocale previous;
    for (const char *name : { "ar_EG.UTF-8", "de_DE.UTF-8" }) {
        std::setlocale(LC_ALL, name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name).left(5)));
        L10n::setLanguage(L10n::Language::ar);
        EXPECT_EQ(L10n::plural(u"files", 7), QStringLiteral("7 ملفات"));
        EXPECT_EQ(L10n::text(u"dm.state.running", 12.5), QStringLiteral("12.5%"));
        L10n::setLanguage(L10n::Language::en);
        EXPECT_EQ(L10n::text(u"sign.page", 3, 12), QStringLiteral("Page 3 of 12"));
    }
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, saved.c_str());
}
