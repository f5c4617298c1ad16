#include "outsidetext.h"

namespace ostrel::foundation {

namespace {

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t emojiPresentation = 0xFE0F;
constexpr char32_t firstSkinTone = 0x1F3FB;
constexpr char32_t lastSkinTone = 0x1F3FF;
constexpr char32_t firstTag = 0xE0020;
constexpr char32_t lastTag = 0xE007E;
constexpr char32_t cancelTag = 0xE007F;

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

// The code point that ends just before `i`.
char32_t codePointBefore(QStringView text, qsizetype i)
{
    if (i <= 0 || i > text.size()) {
        return 0;
    }
    if (text.at(i - 1).isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(i - 2), text.at(i - 1));
    }
    return text.at(i - 1).unicode();
}

// Whether a joiner beside `c` joins something that shows.
bool joinsWith(char32_t c)
{
    if (c == 0) {
        return false;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// An emoji that a tag sequence may follow: a pictograph, its presentation
// selector or a skin tone.
bool isTagBase(char32_t c)
{
    return QChar::category(c) == QChar::Symbol_Other || c == emojiPresentation
        || (c >= firstSkinTone && c <= lastSkinTone);
}

// The length in UTF-16 units of the tag characters from `i` up to and with
// the cancel tag that closes them; 0 when no cancel tag closes them.
qsizetype tagSequenceLength(QStringView text, qsizetype i)
{
    qsizetype end = i;
    for (;;) {
        const CodePoint next = codePointAt(text, end);
        if (next.value >= firstTag && next.value <= lastTag) {
            end += next.units;
        } else if (next.value == cancelTag && end > i) {
            return end + next.units - i;
        } else {
            return 0;
        }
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
                if (joinsWith(codePointBefore(text, i)) && joinsWith(codePointAt(text, i + c.units).value)) {
                    out.append(QStringView(text).sliced(i, c.units));
                }
            } else if (c.value >= firstTag && c.value <= lastTag && isTagBase(codePointBefore(text, i))) {
                if (const qsizetype length = tagSequenceLength(text, i); length > 0) {
                    out.append(QStringView(text).sliced(i, length));
                    i += length;
                    continue;
                }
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
