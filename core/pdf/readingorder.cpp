#include "readingorder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::pdf {
namespace {

// Boxes closer than this (points) touch; widths closer than this are equal.
constexpr double sameEdge = 0.01;

enum class Kind { left, right, digit, neutral };

// A letter with the marks drawn on it, a lam-alef glyph, or one other
// character: what moves as one piece when a line is put in reading order.
struct Unit {
    QString text; // in reading order: the letter, then its marks
    QRectF box;   // of the letter (of the mark for a mark set apart)
    Kind kind = Kind::neutral;
    QChar::Direction direction = QChar::DirON;
    bool apartMark = false; // marks no letter of their word carries
};

using UnitLine = QList<Unit>;

char32_t codeOf(const QString &character)
{
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return character.isEmpty() ? char32_t(0) : char32_t(character[0].unicode());
}

QChar::Direction directionOf(const QString &character)
{
    return QChar::direction(codeOf(character));
}

Kind kindOf(QChar::Direction direction)
{
    switch (direction) {
    case QChar::DirL:
        return Kind::left;
    case QChar::DirR:
    case QChar::DirAL:
        return Kind::right;
    case QChar::DirEN:
    case QChar::DirAN:
        return Kind::digit;
    default:
        return Kind::neutral;
    }
}

bool isAlef(char32_t c)
{
    return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627;
}

// Whether characters `i` and `i + 1` of `word` are halves poppler cut out of
// one glyph: boxes of one height, the second where the first ends, widths
// equal but for a kerning step after the glyph (a hundredth of the height).
// A lam and an alef drawn apart differ by more in every proportional font;
// in a fixed-width one they are as wide as every other letter of the word,
// while the halves of a ligature are not.
bool shareGlyph(const QList<PlacedChar> &word, qsizetype i)
{
    const QRectF &a = word[i].box;
    const QRectF &b = word[i + 1].box;
    const double tolerance = std::max(sameEdge, a.height() / 100);
    const auto sameWidth = [&](const QRectF &box) { return std::abs(box.width() - a.width()) <= tolerance; };
    if (a.width() <= sameEdge || !sameWidth(b) || std::abs(a.height() - b.height()) > sameEdge
        || std::abs(a.right() - b.left()) > sameEdge) {
        return false;
    }
    bool otherLetters = false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (k == i || k == i + 1 || directionOf(word[k].text) == QChar::DirNSM) {
            continue;
        }
        if (!sameWidth(word[k].box)) {
            return true;
        }
        otherLetters = true;
    }
    return !otherLetters;
}

void appendWord(const PlacedWord &word, UnitLine &units)
{
    const QList<PlacedChar> &chars = word.chars;
    const qsizetype n = chars.size();
    bool letterSeen = false; // a unit of this word carries a letter
    QString pendingMarks;    // marks for the next letter of the word
    qsizetype i = 0;
    while (i < n) {
        const QChar::Direction direction = directionOf(chars[i].text);
        if (direction == QChar::DirNSM) {
            QString marks;
            const qsizetype first = i;
            while (i < n && directionOf(chars[i].text) == QChar::DirNSM) {
                marks += chars[i].text;
                ++i;
            }
            const bool rightToLeftBefore = !letterSeen || units.last().kind == Kind::right;
            const bool rightToLeftAfter = i < n && kindOf(directionOf(chars[i].text)) == Kind::right;
            if (rightToLeftBefore && rightToLeftAfter) {
                // A right-to-left word drawn from the left: the mark was
                // drawn before the letter it sits on.
                pendingMarks += marks;
            } else if (letterSeen) {
                units.last().text += marks;
            } else {
                units.append({ marks, chars[first].box, Kind::neutral, QChar::DirNSM, true });
            }
            continue;
        }
        Unit unit { chars[i].text, chars[i].box, kindOf(direction), direction, false };
        if (codeOf(chars[i].text) == 0x0644 && i + 1 < n && isAlef(codeOf(chars[i + 1].text)) && shareGlyph(chars, i)) {
            // One lam-alef glyph whose text is the pair in reading order.
            unit.text += chars[i + 1].text;
            unit.box = chars[i].box.united(chars[i + 1].box);
            ++i;
        }
        unit.text += pendingMarks;
        pendingMarks.clear();
        units.append(std::move(unit));
        letterSeen = true;
        ++i;
    }
    if (word.spaceAfter) {
        units.append({ QStringLiteral(" "), {}, Kind::neutral, QChar::DirWS, false });
    }
}

bool carriesMarks(const Unit &unit)
{
    return !unit.apartMark && unit.kind != Kind::neutral && !unit.box.isEmpty();
}

// The unit of `line` whose box spans the mark's position across the line,
// the nearest such; -1 when none.
qsizetype holderOf(const UnitLine &line, const QRectF &mark)
{
    const double x = mark.left();
    qsizetype best = -1;
    double bestDistance = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const Unit &unit = line[i];
        if (!carriesMarks(unit) || x < unit.box.left() - 0.5 || x > unit.box.right() + 0.5) {
            continue;
        }
        const double distance = std::abs(unit.box.center().x() - x);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Whether a letter of `line` is less than a line's height above or below the
// mark.
bool verticallyNear(const UnitLine &line, const QRectF &mark)
{
    return std::any_of(line.begin(), line.end(), [&](const Unit &unit) {
        return carriesMarks(unit)
            && std::abs(unit.box.center().y() - mark.center().y()) <= std::max(unit.box.height(), mark.height());
    });
}

// Gives marks poppler set apart to the letters they are drawn on.
void attachApartMarks(QList<UnitLine> &lines)
{
    for (qsizetype l = 0; l < lines.size(); ++l) {
        for (qsizetype u = 0; u < lines[l].size();) {
            if (!lines[l][u].apartMark) {
                ++u;
                continue;
            }
            const Unit marks = lines[l][u];
            qsizetype holderLine = l;
            qsizetype holder = holderOf(lines[l], marks.box);
            for (const qsizetype other : { l - 1, l + 1 }) {
                if (holder >= 0 || other < 0 || other >= lines.size() || !verticallyNear(lines[other], marks.box)) {
                    continue;
                }
                holderLine = other;
                holder = holderOf(lines[other], marks.box);
            }
            if (holder < 0) {
                ++u;
                continue;
            }
            lines[holderLine][holder].text += marks.text;
            lines[l].remove(u);
        }
    }
}

// A single comma, dot, colon, slash or dash between digits, and percent or
// currency signs beside them, are part of the number.
void joinNumbers(UnitLine &line)
{
    const qsizetype n = line.size();
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const QChar::Direction d = line[i].direction;
        if ((d == QChar::DirCS || d == QChar::DirES) && line[i - 1].kind == Kind::digit
            && line[i + 1].kind == Kind::digit) {
            line[i].kind = Kind::digit;
        }
    }
    for (qsizetype i = 0; i < n;) {
        if (line[i].direction != QChar::DirET || line[i].kind != Kind::neutral) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && line[end].direction == QChar::DirET) {
            ++end;
        }
        if ((i > 0 && line[i - 1].kind == Kind::digit) || (end < n && line[end].kind == Kind::digit)) {
            for (qsizetype k = i; k < end; ++k) {
                line[k].kind = Kind::digit;
            }
        }
        i = end;
    }
}

// Embedding levels of the line's units as the bidirectional algorithm gives
// them: 0 left to right in a left-to-right line, 1 right to left, 2 left to
// right inside right to left.
std::vector<int> levelsOf(const UnitLine &line, bool rightToLeft)
{
    const qsizetype n = line.size();
    std::vector<int> levels(size_t(n), 0);
    const auto at = [&](qsizetype i) { return line[i].kind; };
    // The nearest letter from `i` going by `step`, past digits and neutral
    // characters; the line's own direction at its ends.
    const auto letterFrom = [&](qsizetype i, qsizetype step) {
        for (; i >= 0 && i < n; i += step) {
            if (at(i) == Kind::left || at(i) == Kind::right) {
                return at(i);
            }
        }
        return rightToLeft ? Kind::right : Kind::left;
    };
    const Kind edge = rightToLeft ? Kind::right : Kind::left;
    if (rightToLeft) {
        for (qsizetype i = 0; i < n; ++i) {
            levels[size_t(i)] = at(i) == Kind::right ? 1 : 2;
        }
    } else {
        for (qsizetype i = 0; i < n;) {
            if (at(i) != Kind::digit) {
                levels[size_t(i)] = at(i) == Kind::right ? 1 : 0;
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && at(end) == Kind::digit) {
                ++end;
            }
            // A number between right-to-left words is read within them.
            const bool inside = letterFrom(i - 1, -1) == Kind::right && letterFrom(end, 1) == Kind::right;
            std::fill(levels.begin() + i, levels.begin() + end, inside ? 2 : 0);
            i = end;
        }
    }
    for (qsizetype i = 0; i < n;) {
        if (at(i) != Kind::neutral) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && at(end) == Kind::neutral) {
            ++end;
        }
        const Kind before = i > 0 ? at(i - 1) : edge;
        const Kind after = end < n ? at(end) : edge;
        int level = 0;
        if (rightToLeft) {
            // Between Latin words, or a Latin word and a number: Latin.
            const bool latinish = (before == Kind::left || before == Kind::digit)
                && (after == Kind::left || after == Kind::digit) && (before == Kind::left || after == Kind::left);
            level = latinish ? 2 : 1;
        } else {
            const auto rightToLeftSide = [&](qsizetype j, Kind kind) {
                return kind == Kind::right || (kind == Kind::digit && levels[size_t(j)] == 2);
            };
            level = rightToLeftSide(i - 1, before) && rightToLeftSide(end, after) ? 1 : 0;
        }
        std::fill(levels.begin() + i, levels.begin() + end, level);
        i = end;
    }
    return levels;
}

// A line reads the way its first letter does. Read right to left, its first
// letter is its rightmost one; read left to right, its leftmost one. When
// only one reading agrees with itself that is the line's; else the page's.
bool readsRightToLeft(const UnitLine &line, bool pageRightToLeft)
{
    const auto isLetter = [](const Unit &unit) { return unit.kind == Kind::left || unit.kind == Kind::right; };
    const auto leftmost = std::find_if(line.begin(), line.end(), isLetter);
    const auto rightmost = std::find_if(line.rbegin(), line.rend(), isLetter);
    const bool asRightToLeft = rightmost != line.rend() && rightmost->kind == Kind::right;
    const bool asLeftToRight = leftmost != line.end() && leftmost->kind == Kind::left;
    return asRightToLeft != asLeftToRight ? asRightToLeft : pageRightToLeft;
}

QString lineText(UnitLine line, bool pageRightToLeft)
{
    joinNumbers(line);
    const bool rightToLeft = readsRightToLeft(line, pageRightToLeft);
    const std::vector<int> levels = levelsOf(line, rightToLeft);
    // The line is held as it is seen; undoing the algorithm's reversals,
    // lowest level first, gives the order it is read in.
    std::vector<qsizetype> order(size_t(line.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = qsizetype(i);
    }
    const int highest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    for (int level = 1; level <= highest; ++level) {
        for (size_t i = 0; i < order.size();) {
            if (levels[size_t(order[i])] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < order.size() && levels[size_t(order[end])] >= level) {
                ++end;
            }
            std::reverse(order.begin() + qsizetype(i), order.begin() + qsizetype(end));
            i = end;
        }
    }
    QString text;
    for (const qsizetype i : order) {
        text += line[i].text;
    }
    return text;
}

} // namespace

QString ReadingOrder::text(const QList<PlacedLine> &lines)
{
    QList<UnitLine> unitLines;
    unitLines.reserve(lines.size());
    qsizetype rightToLeftLetters = 0;
    qsizetype leftToRightLetters = 0;
    for (const PlacedLine &line : lines) {
        UnitLine units;
        for (const PlacedWord &word : line) {
            appendWord(word, units);
        }
        for (const Unit &unit : units) {
            rightToLeftLetters += unit.kind == Kind::right ? 1 : 0;
            leftToRightLetters += unit.kind == Kind::left ? 1 : 0;
        }
        unitLines.append(std::move(units));
    }
    attachApartMarks(unitLines);
    const bool rightToLeft = rightToLeftLetters >= leftToRightLetters;

    QStringList texts;
    for (UnitLine &units : unitLines) {
        if (!units.isEmpty()) {
            texts.append(lineText(std::move(units), rightToLeft));
        }
    }
    QString text = texts.join(u'\n');
    if (texts.size() > 1) {
        text += u'\n';
    }
    return text;
}

} // namespace ostrel::pdf
