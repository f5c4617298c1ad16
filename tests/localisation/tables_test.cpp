/*
 * Compares the English and Arabic text tables with each other: their sizes and keys, the
 * placeholders in each pair of texts, and the quotation marks around file names. The tests read
 * the tables without changing them, so they can run in any order.
 */
#include "localisation/l10n.h"
#include "localisation/tables.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace ostrel::localisation;

namespace {

// Returns the placeholders in the order they occur: "%1$@ of %d" gives "%1$@" and "%d". A doubled
// percent sign counts as one entry.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(%(?:\d+\$)?[@dif%]|\{service\}|\{limit\}|\{site\})"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        found.append(it.next().captured());
    }
    return found;
}

QList<int> sectionSizes(const TableSections &sections)
{
    QList<int> sizes;
    for (const auto &section : sections) {
        sizes.append(static_cast<int>(section.size()));
    }
    return sizes;
}

} // namespace

TEST(Tables, SectionsAndKeyCounts)
{
    // The sections add up to the table sizes below: 29 + 7 + 230 + 149 + 56 = 471. Arabic has 4
    // more in the first and 8 more in the fourth, which gives 483.
    EXPECT_EQ(sectionSizes(englishSections()), (QList<int> { 29, 7, 230, 149, 56 }));
    EXPECT_EQ(sectionSizes(arabicSections()), (QList<int> { 33, 7, 230, 157, 56 }));
    EXPECT_EQ(L10n::englishTable().size(), 471);
    EXPECT_EQ(L10n::arabicTable().size(), 483);
    EXPECT_EQ(L10n::downloadErrorTexts(u"en").size(), 56);
    EXPECT_EQ(L10n::downloadErrorTexts(u"ar").size(), 56);

    QSet<QString> arabicOnly;
    for (auto it = L10n::arabicTable().cbegin(); it != L10n::arabicTable().cend(); ++it) {
        if (!L10n::englishTable().contains(it.key())) {
            arabicOnly.insert(it.key());
        }
    }
    // The Arabic plural forms English does not have.
    QSet<QString> arabicForms;
    for (const char16_t *family : { u"files", u"toast.saved", u"toast.copied" }) {
        for (const char16_t *form : { u"zero", u"two", u"few", u"other" }) {
            arabicForms.insert(QString::fromUtf16(family) + u'.' + QString::fromUtf16(form));
        }
    }
    // Three families with four forms each make the 12 extra keys. Comparing whole sets catches a
    // missing form as well as a stray one.
    EXPECT_EQ(arabicOnly, arabicForms);
}

TEST(Tables, BothLanguagesCarryTheSamePlaceholders)
{
    const auto &english = L10n::englishTable();
    const auto &arabic = L10n::arabicTable();
    static const QRegularExpression countedInWords(
        QStringLiteral(R"(^(files|toast\.saved|toast\.copied)\.(zero|one|two)$)"));
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        ASSERT_TRUE(arabic.contains(it.key())) << it.key().toStdString();
        // Forms such as files.one spell their number out, so the Arabic text must hold no
        // placeholder, whatever the English one has.
        if (countedInWords.match(it.key()).hasMatch()) {
            EXPECT_TRUE(placeholders(arabic[it.key()]).isEmpty()) << it.key().toStdString();
            continue;
        }
        // Lists compare in order, so a translation that swaps two placeholders fails too.
        EXPECT_EQ(placeholders(it.value()), placeholders(arabic[it.key()])) << it.key().toStdString();
        EXPECT_EQ(it.value().endsWith(u'…'), arabic[it.key()].endsWith(u'…')) << it.key().toStdString();
    }
    // The few and other forms exist only in Arabic, so the loop over the English keys does not
    // reach them.
    for (const char16_t *key : { u"files.few", u"toast.saved.few", u"toast.copied.few", u"files.other",
                                 u"toast.saved.other", u"toast.copied.other" }) {
        EXPECT_EQ(placeholders(arabic[QString::fromUtf16(key)]), QStringList { QStringLiteral("%d") });
    }
}

TEST(Tables, FileNamesAreQuotedByLanguage)
{
    for (const char16_t *key : { u"error.cannotRead", u"error.cannotWrite", u"error.locked", u"toast.savedFile" }) {
        const QString k = QString::fromUtf16(key);
        EXPECT_TRUE(L10n::englishTable()[k].contains(QStringLiteral("“%@”"))) << k.toStdString();
        EXPECT_TRUE(L10n::arabicTable()[k].contains(QStringLiteral("«%@»"))) << k.toStdString();
    }
}
