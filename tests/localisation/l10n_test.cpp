/*
 * Checks how texts are looked up, filled in, pluralised and given direction marks in English and
 * Arabic. L10n keeps the chosen language and the source of preferred languages as static state, so
 * each test sets the language it needs before asking for texts, and the fixture puts both back
 * afterwards. Expected Arabic strings are compared with their invisible marks spelled out, since a
 * missing or doubled mark would not show in a printed failure.
 */
#include "localisation/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace ostrel::localisation;

namespace {

// The language choice outlives a test object because it is static; without the reset, a test that
// ends in Arabic would change the result of the next one run in the same process.
class L10nTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        L10n::setLanguage(L10n::Language::system);
        L10n::setPreferredLanguagesSource({});
    }
    static void prefer(QStringList languages)
    {
        // The list is captured by value because the source is called later, after this function
        // has returned.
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
    // Only the first preferred language counts: French followed by Arabic gives English, not
    // Arabic. Region, letter case and an underscore for the hyphen make no difference, and an
    // empty list means English.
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
    // An explicit choice wins over the preferred list, so each check sets the list to the opposite
    // language.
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
    // Stored values must match exactly, unlike the preferred tags above, where "AR" is accepted.
    // Empty text gives no value rather than "system".
    EXPECT_FALSE(L10n::languageFromRaw(u"EN").has_value());
    EXPECT_FALSE(L10n::languageFromRaw(u"").has_value());
    EXPECT_EQ(L10n::rawValue(L10n::Language::system), u"system");
}

TEST_F(L10nTest, LookupFormatsOnlyWithArgumentsAndFallsBackToTheKey)
{
    L10n::setLanguage(L10n::Language::en);
    // lookup returns the stored pattern untouched. text fills it only when given arguments: %@
    // takes the value and %% becomes a single %, so "%@%%" with 42 reads "42%". The "50%" below
    // has no arguments and keeps its lone percent sign.
    EXPECT_EQ(L10n::lookup(u"dm.state.running"), QStringLiteral("%@%%"));
    EXPECT_EQ(L10n::text(u"dm.state.running", QStringLiteral("42")), QStringLiteral("42%"));
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("Convert"));
    EXPECT_EQ(L10n::lookup(u"no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(L10n::text(u"tool.resize.half"), QStringLiteral("50%"));
    // A filled value is not scanned again, so the %@ inside the file name stays literal.
    EXPECT_EQ(L10n::text(u"error.cannotRead", QStringLiteral("a%@b.png")),
              QStringLiteral("Could not read “a%@b.png”. The file may be damaged, empty or in a format this action "
                             "does not support."));
    L10n::setLanguage(L10n::Language::ar);
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("تحويل"));
    EXPECT_EQ(L10n::text(u"toast.savedFile", QStringLiteral("x.png")), QStringLiteral("حُفظ «\u2066x.png\u2069»"));
}

TEST_F(L10nTest, ArabicTextsReadRightToLeftWithLeftToRightIslands)
{
    // The right-to-left mark, the openers of a left-to-right and a right-to-left isolate, and the
    // character that closes either one.
    const QChar rlm(0x200F), lri(0x2066), rli(0x2067), pdi(0x2069);
    L10n::setLanguage(L10n::Language::ar);
    // A text that starts with a Latin word still reads right to left.
    const QString codec = L10n::text(u"tool.videoCompress.hevc1080");
    // The mark is added when the text is asked for: the rest of the string equals the table's
    // entry, which holds no mark itself.
    EXPECT_EQ(codec.front(), rlm);
    EXPECT_TRUE(codec.isRightToLeft());
    EXPECT_EQ(codec.mid(1), L10n::arabicTable().value(QStringLiteral("tool.videoCompress.hevc1080")));
    // So does one that starts with a placeholder; the filled names, links
    // and digests are left-to-right islands, plain numbers stay as they are.
    const QString working = L10n::text(u"toast.working", QStringLiteral("photo 2.jpg"));
    // The leading mark sets the direction of the whole text, and the isolate keeps the letters and
    // digits of the file name in their own order.
    EXPECT_EQ(working, QString(rlm) + lri + u"photo 2.jpg" + pdi + u"…");
    EXPECT_TRUE(working.isRightToLeft());
    EXPECT_EQ(L10n::text(u"dm.state.running", QStringLiteral("42")), QString(rlm) + u"42%");
    // This pattern begins with an Arabic word, so it needs no leading mark, and its plain numbers
    // get no islands.
    EXPECT_EQ(L10n::text(u"sign.page", 3, 12), QStringLiteral("الصفحة 3 من 12"));
    EXPECT_EQ(L10n::text(u"error.cannotRead", QStringLiteral("https://a.example/x?y=1")).count(lri), 1);
    // A directed Arabic text put into another keeps its direction.
    const QString nested = L10n::text(u"toast.working", codec);
    // The inner text keeps its own leading mark and is wrapped in a right-to-left isolate, where a
    // file name would get a left-to-right one.
    EXPECT_EQ(nested, QString(rlm) + rli + codec + pdi + u"…");
    // A text without Arabic letters stands whole as a left-to-right island.
    EXPECT_EQ(L10n::text(u"tool.splitPDF.placeholder"), QString(rlm) + lri + u"1-3, 5, 8-" + pdi);
    // A text that starts with Arabic is left as written.
    EXPECT_EQ(L10n::text(u"mode.convert"), QStringLiteral("تحويل"));
    // File names never carry the marks.
    EXPECT_EQ(L10n::fileNameText(u"output.splitFolder", QStringLiteral("report")), QStringLiteral("أجزاء report"));
    // Both the leading mark and the isolate pair are removed.
    EXPECT_EQ(L10n::withoutDirectionMarks(working), QStringLiteral("photo 2.jpg…"));
    EXPECT_EQ(L10n::island(QStringLiteral("a.png")), QString(lri) + u"a.png" + pdi);
    // Digits alone are not wrapped, in line with the plain numbers above.
    EXPECT_EQ(L10n::island(QStringLiteral("2026")), QStringLiteral("2026"));
    // A path shown on its own lines up with the Arabic texts around it.
    EXPECT_EQ(L10n::shown(QStringLiteral("~/Pictures")), QString(rlm) + lri + u"~/Pictures" + pdi);
    EXPECT_EQ(L10n::shown(QStringLiteral("صور")), QStringLiteral("صور"));

    // English is untouched.
    L10n::setLanguage(L10n::Language::en);
    // The same calls give bare text here, so the marks depend on the current language and not only
    // on the value.
    EXPECT_EQ(L10n::text(u"toast.working", QStringLiteral("photo.jpg")), QStringLiteral("photo.jpg…"));
    EXPECT_EQ(L10n::island(QStringLiteral("a.png")), QStringLiteral("a.png"));
    EXPECT_EQ(L10n::shown(QStringLiteral("~/Pictures")), QStringLiteral("~/Pictures"));
}

TEST_F(L10nTest, OutsideNamesShowWithoutHiddenCharactersAsLeftToRightIslands)
{
    const QChar lri(0x2066), pdi(0x2069);
    // U+202E makes what follows display backwards, so this name would appear to end in
    // "potksed.pdf" though it really ends in ".desktop". The next name hides a zero-width space
    // before its extension.
    const QString spoofed = QStringLiteral("invoice\u202Efdp.desktop");
    const QString arabicName = QStringLiteral("ملف\u200B.zip");
    L10n::setLanguage(L10n::Language::en);
    // A name of Latin letters needs no island in English once the override is gone; the Arabic one
    // does, or its extension could move to the other side.
    EXPECT_EQ(L10n::outsideName(spoofed), QStringLiteral("invoicefdp.desktop"));
    EXPECT_EQ(L10n::outsideName(arabicName), QString(lri) + u"ملف.zip" + pdi);
    // A non-joiner is part of a Persian word, not a hidden character.
    EXPECT_EQ(L10n::outsideName(u"می\u200Cخواهم.txt"_qs), QString(lri) + u"می\u200Cخواهم.txt" + pdi);
    L10n::setLanguage(L10n::Language::ar);
    // In Arabic even a Latin name is wrapped. The check below counts a single opener, so text does
    // not wrap an island a second time.
    EXPECT_EQ(L10n::outsideName(spoofed), QString(lri) + u"invoicefdp.desktop" + pdi);
    // Filled into a text, an island stays one island.
    EXPECT_EQ(L10n::text(u"toast.savedFile", L10n::outsideName(spoofed)).count(lri), 1);
}

TEST_F(L10nTest, PluralCategories)
{
    // Arabic: 0 zero, 1 one, 2 two, last two digits 3-10 few, 11-99 many,
    // everything else other (on the count's absolute value).
    struct Case {
        qint64 count;
        const char16_t *english;
        const char16_t *files;
        const char16_t *saved;
        const char16_t *copied;
    };
    // The counts sit at the edges of the categories. 100, 101 and 102 leave 0, 1 and 2 as last two
    // digits but take "other", because zero, one and two match only the exact counts. 103 leaves 3
    // and is "few", 111 leaves 11 and is "many", and 1000 is "other" again.
    const Case cases[] = {
        { 0, u"Saved 0 files", u"لا ملفات", u"لم يُحفظ أي ملف", u"لم يُنسخ أي ملف" },
        { 1, u"Saved 1 file", u"ملف واحد", u"حُفظ ملف واحد", u"نُسخ ملف واحد" },
        { 2, u"Saved 2 files", u"ملفان", u"حُفظ ملفان", u"نُسخ ملفان" },
        { 3, u"Saved 3 files", u"3 ملفات", u"حُفظت 3 ملفات", u"نُسخت 3 ملفات" },
        { 10, u"Saved 10 files", u"10 ملفات", u"حُفظت 10 ملفات", u"نُسخت 10 ملفات" },
        { 11, u"Saved 11 files", u"11 ملفًا", u"حُفظ 11 ملفًا", u"نُسخ 11 ملفًا" },
        { 99, u"Saved 99 files", u"99 ملفًا", u"حُفظ 99 ملفًا", u"نُسخ 99 ملفًا" },
        { 100, u"Saved 100 files", u"100 ملف", u"حُفظ 100 ملف", u"نُسخ 100 ملف" },
        { 101, u"Saved 101 files", u"101 ملف", u"حُفظ 101 ملف", u"نُسخ 101 ملف" },
        { 102, u"Saved 102 files", u"102 ملف", u"حُفظ 102 ملف", u"نُسخ 102 ملف" },
        { 103, u"Saved 103 files", u"103 ملفات", u"حُفظت 103 ملفات", u"نُسخت 103 ملفات" },
        { 110, u"Saved 110 files", u"110 ملفات", u"حُفظت 110 ملفات", u"نُسخت 110 ملفات" },
        { 111, u"Saved 111 files", u"111 ملفًا", u"حُفظ 111 ملفًا", u"نُسخ 111 ملفًا" },
        { 1000, u"Saved 1000 files", u"1000 ملف", u"حُفظ 1000 ملف", u"نُسخ 1000 ملف" },
    };
    for (const Case &c : cases) {
        L10n::setLanguage(L10n::Language::en);
        EXPECT_EQ(L10n::plural(u"toast.saved", c.count), QString::fromUtf16(c.english)) << c.count;
        // English has one singular, for exactly 1: 101 still takes "files".
        EXPECT_EQ(L10n::plural(u"files", c.count), (c.count == 1 ? u"1 file"_qs : QString::number(c.count) + u" files"))
            << c.count;
        L10n::setLanguage(L10n::Language::ar);
        EXPECT_EQ(L10n::plural(u"files", c.count), QString::fromUtf16(c.files)) << c.count;
        EXPECT_EQ(L10n::plural(u"toast.saved", c.count), QString::fromUtf16(c.saved)) << c.count;
        EXPECT_EQ(L10n::plural(u"toast.copied", c.count), QString::fromUtf16(c.copied)) << c.count;
    }
    // A negative count takes the category of its absolute value; its sign
    // stays with its digits.
    EXPECT_EQ(L10n::plural(u"files", -4), QStringLiteral("\u2066-4\u2069 ملفات"));
    // A missing form falls back to ".other", then ".many"; an unknown family
    // is the key.
    EXPECT_EQ(L10n::plural(u"no.family", 2), QStringLiteral("no.family.many"));
}

TEST_F(L10nTest, DigitsStayWesternWhateverTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const QLocale previous;
    for (const char *name : { "ar_EG.UTF-8", "de_DE.UTF-8" }) {
        // If the system lacks this locale, the call returns null and changes nothing; the Qt
        // default set next still applies.
        std::setlocale(LC_ALL, name);
        // Cuts "ar_EG.UTF-8" down to "ar_EG", the form QLocale reads.
        QLocale::setDefault(QLocale(QString::fromLatin1(name).left(5)));
        L10n::setLanguage(L10n::Language::ar);
        EXPECT_EQ(L10n::plural(u"files", 7), QStringLiteral("7 ملفات"));
        // A value with a fraction would show a locale slipping in: German formatting would write
        // 12,5.
        EXPECT_EQ(L10n::text(u"dm.state.running", 12.5), QStringLiteral("\u200F12.5%"));
        L10n::setLanguage(L10n::Language::en);
        EXPECT_EQ(L10n::text(u"sign.page", 3, 12), QStringLiteral("Page 3 of 12"));
    }
    // Both locales belong to the whole process. The checks above are EXPECTs, which carry on after
    // a failure, so the restore is still reached.
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, saved.c_str());
}
