#include "outsidetext.h"

namespace ostrel::foundation
{

namespace
{

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t emojiPresentation = 0xFE0F;
constexpr char32_t firstSkinTone = 0x1F3FB;
constexpr char32_t lastSkinTone = 0x1F3FF;
constexpr char32_t blackFlag = 0x1F3F4;
constexpr char32_t firstTag = 0xE0020;
constexpr char32_t cancelTag = 0xE007F;
// A subdivision's code: two letters of its country and up to four more.
constexpr int longestFlagTag = 7;

struct CodePoint {
    // 0 past either end of the text.
    char32_t value = 0;
    qsizetype units = 0;
};

CodePoint codePointAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size()) {
        return {};
    }
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        return { QChar::surrogateToUcs4(text.at(i), text.at(i + 1)), 2 };
    }
    return { text.at(i).unicode(), 1 };
}

// The code point that ends just before `i`, with its length.
CodePoint codePointBefore(QStringView text, qsizetype i)
{
    if (i <= 0 || i > text.size()) {
        return {};
    }
    if (text.at(i - 1).isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate()) {
        return { QChar::surrogateToUcs4(text.at(i - 2), text.at(i - 1)), 2 };
    }
    return { text.at(i - 1).unicode(), 1 };
}

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool isLetter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

// The scripts whose words hold joiners: those whose letters join (the
// non-joiner in Persian "می‌خواهم" keeps two letters apart), and the Brahmic
// ones (a joiner after a virama chooses a conjunct's form).
bool usesJoiners(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mandaic:
    case QChar::Script_Mongolian:
    case QChar::Script_Adlam:
    case QChar::Script_HanifiRohingya:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// The script of the word that ends just before `i` when it ends in a letter
// or a mark of its own (an Arabic vowel sign takes its letter's script);
// Script_Unknown otherwise.
QChar::Script wordScriptBefore(QStringView text, qsizetype i)
{
    for (CodePoint c = codePointBefore(text, i); c.units > 0; i -= c.units, c = codePointBefore(text, i)) {
        const QChar::Script script = QChar::script(c.value);
        if (isMark(c.value) && (script == QChar::Script_Inherited || script == QChar::Script_Common)) {
            continue;
        }
        return isLetter(c.value) || isMark(c.value) ? script : QChar::Script_Unknown;
    }
    return QChar::Script_Unknown;
}

// A pictograph that an emoji sequence joins (its category, Symbol_Other,
// holds every one that a joiner sequence uses).
bool isPictograph(char32_t c)
{
    return c != 0 && QChar::category(c) == QChar::Symbol_Other;
}

// Whether the emoji that ends just before `i` (its presentation selector
// and skin tone passed over) is a pictograph.
bool pictographBefore(QStringView text, qsizetype i)
{
    CodePoint c = codePointBefore(text, i);
    while (c.value == emojiPresentation || (c.value >= firstSkinTone && c.value <= lastSkinTone)) {
        i -= c.units;
        c = codePointBefore(text, i);
    }
    return isPictograph(c.value);
}

// Whether the joiner at `i` joins: two letters of one script that uses
// joiners, or (the joiner only) two pictographs of an emoji sequence.
bool joins(QStringView text, qsizetype i, const CodePoint &joiner)
{
    const char32_t next = codePointAt(text, i + joiner.units).value;
    if (joiner.value == zeroWidthJoiner && isPictograph(next) && pictographBefore(text, i)) {
        return true;
    }
    const QChar::Script script = wordScriptBefore(text, i);
    return usesJoiners(script) && isLetter(next) && QChar::script(next) == script;
}

// Tag digits and lower-case tag letters.
bool isFlagTag(char32_t c)
{
    return (c >= firstTag + 0x10 && c <= firstTag + 0x19) || (c >= firstTag + 0x41 && c <= firstTag + 0x5A);
}

// The length in UTF-16 units of the tags of a subdivision flag from `i`:
// tag letters or digits closed by the cancel tag, right after the black
// flag. 0 when the tags at `i` are no such sequence.
qsizetype flagTagsLength(QStringView text, qsizetype i)
{
    if (codePointBefore(text, i).value != blackFlag) {
        return 0;
    }
    qsizetype end = i;
    for (int count = 0;; ++count) {
        const CodePoint next = codePointAt(text, end);
        if (next.value == cancelTag && count > 0) {
            return end + next.units - i;
        }
        if (!isFlagTag(next.value) || count == longestFlagTag) {
            return 0;
        }
        end += next.units;
    }
}

} // namespace

QString withoutHiddenCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        switch (QChar::category(c.value)) {
        case QChar::Other_Control:
            out.append(u'-');
            break;
        case QChar::Other_Format:
            if (c.value == zeroWidthNonJoiner || c.value == zeroWidthJoiner) {
                if (joins(text, i, c)) {
                    out.append(QStringView(text).sliced(i, c.units));
                }
            } else if (const qsizetype length = flagTagsLength(text, i); length > 0) {
                out.append(QStringView(text).sliced(i, length));
                i += length;
                continue;
            }
            break;
        default:
            out.append(QStringView(text).sliced(i, c.units));
            break;
        }
        i += c.units;
    }
    return out;
}

} // namespace ostrel::foundation
