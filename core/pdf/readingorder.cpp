#include "readingorder.h"
#include "textglyphs.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <fribidi.h>

namespace ostrel::pdf {
namespace {

// Of a box's height: the least vertical overlap of two pieces of one row and
// the widest gap between them, the narrowest gap that is a space, and how far
// a mark may lie beside the letter whose box is its only clue.
constexpr double rowOverlap = 0.5;
constexpr double rowGap = 0.5;
constexpr double spaceGap = 0.1;
constexpr double markReach = 0.25;

char32_t codeOf(const QString &character)
{
    const QList<uint> codes = character.toUcs4();
    return codes.isEmpty() ? char32_t(0) : char32_t(codes.first());
}

bool isPresentationForm(char32_t code)
{
    return (code >= 0xFB50 && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFF);
}

bool isRightToLeft(FriBidiCharType type)
{
    return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL;
}

bool isLetterType(FriBidiCharType type)
{
    return type == FRIBIDI_TYPE_LTR || isRightToLeft(type);
}

// A glyph with the bidirectional type of its first strong character, else
// of its first.
struct Glyph : TextGlyph {
    FriBidiCharType type = FRIBIDI_TYPE_ON;
};

Glyph typed(TextGlyph glyph)
{
    Glyph typed;
    static_cast<TextGlyph &>(typed) = std::move(glyph);
    const QList<uint> codes = typed.text.toUcs4();
    typed.type = fribidi_get_bidi_type(FriBidiChar(codes.value(0)));
    for (const uint code : codes) {
        const FriBidiCharType type = fribidi_get_bidi_type(FriBidiChar(code));
        if (isLetterType(type)) {
            typed.type = type;
            break;
        }
    }
    return typed;
}

class DisjointSets final {
public:
    explicit DisjointSets(qsizetype n)
        : m_parent(size_t(n))
    {
        std::iota(m_parent.begin(), m_parent.end(), qsizetype(0));
    }
    qsizetype find(qsizetype i)
    {
        while (m_parent[size_t(i)] != i) {
            m_parent[size_t(i)] = m_parent[size_t(m_parent[size_t(i)])];
            i = m_parent[size_t(i)];
        }
        return i;
    }
    void unite(qsizetype a, qsizetype b)
    {
        a = find(a);
        b = find(b);
        // The row keeps the place of its first piece.
        m_parent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<qsizetype> m_parent;
};

// Rows of glyphs: poppler's lines, with those it split apart joined again
// (lines that share most of their height and touch or overlap along it), in
// the order of their first lines.
QList<QList<qsizetype>> rowsOf(const QList<Glyph> &glyphs, qsizetype lineCount)
{
    std::vector<QRectF> letters(static_cast<size_t>(lineCount));
    std::vector<QRectF> all(static_cast<size_t>(lineCount));
    for (const Glyph &glyph : glyphs) {
        QRectF &band = glyph.mark ? all[size_t(glyph.line)] : letters[size_t(glyph.line)];
        band = band.isNull() ? glyph.box : band.united(glyph.box);
    }
    for (size_t l = 0; l < letters.size(); ++l) {
        if (letters[l].isNull()) {
            letters[l] = all[l];
        }
    }
    std::vector<qsizetype> byTop;
    for (qsizetype l = 0; l < lineCount; ++l) {
        if (!letters[size_t(l)].isNull()) {
            byTop.push_back(l);
        }
    }
    std::sort(byTop.begin(), byTop.end(), [&](qsizetype a, qsizetype b) {
        return letters[size_t(a)].top() < letters[size_t(b)].top();
    });
    DisjointSets rows(lineCount);
    for (size_t i = 0; i < byTop.size(); ++i) {
        const QRectF &a = letters[size_t(byTop[i])];
        for (size_t j = i + 1; j < byTop.size() && letters[size_t(byTop[j])].top() < a.bottom(); ++j) {
            const QRectF &b = letters[size_t(byTop[j])];
            const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            const double gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
            if (overlap >= rowOverlap * std::min(a.height(), b.height())
                && gap <= rowGap * std::max(a.height(), b.height())) {
                rows.unite(byTop[i], byTop[j]);
            }
        }
    }
    std::vector<QList<qsizetype>> members(static_cast<size_t>(lineCount));
    for (qsizetype g = 0; g < glyphs.size(); ++g) {
        members[size_t(rows.find(glyphs[g].line))].append(g);
    }
    QList<QList<qsizetype>> ordered;
    for (QList<qsizetype> &row : members) {
        if (!row.isEmpty()) {
            ordered.append(std::move(row));
        }
    }
    return ordered;
}

double distanceAlong(const QRectF &box, double x)
{
    return x < box.left() ? box.left() - x : (x > box.right() ? x - box.right() : 0.0);
}

// The letter of `letters` (indices into `glyphs`) that `mark` sits on; -1
// when none is near it.
qsizetype holderOf(const QList<Glyph> &glyphs, const QList<qsizetype> &letters, const Glyph &mark)
{
    const double x = mark.box.center().x();
    const auto near = [&](qsizetype g) {
        const QRectF &box = glyphs[g].box;
        return distanceAlong(box, x) <= box.height()
            && std::abs(box.center().y() - mark.box.center().y()) <= box.height();
    };
    if (mark.drawn >= 0) {
        // Producers draw a mark just before its letter (glyph by glyph from
        // the left, as a right-to-left word is seen) or just after it (in
        // reading order): of the letters drawn next to it, the one on the
        // side its script reads from.
        qsizetype before = -1;
        qsizetype after = -1;
        for (const qsizetype g : letters) {
            const qsizetype drawn = glyphs[g].drawn;
            if (drawn < 0) {
                continue;
            }
            if (drawn < mark.drawn && (before < 0 || drawn > glyphs[before].drawn)) {
                before = g;
            }
            if (drawn > mark.drawn && (after < 0 || drawn < glyphs[after].drawn)) {
                after = g;
            }
        }
        before = before >= 0 && near(before) ? before : -1;
        after = after >= 0 && near(after) ? after : -1;
        if (before >= 0 && after >= 0) {
            const bool afterIsRight = glyphs[after].box.center().x() > glyphs[before].box.center().x();
            const bool rightToLeft
                = mark.rightToLeftMark || (isRightToLeft(glyphs[before].type) && isRightToLeft(glyphs[after].type));
            return afterIsRight == rightToLeft ? after : before;
        }
        if (before >= 0 || after >= 0) {
            return std::max(before, after);
        }
    }
    qsizetype best = -1;
    double bestDistance = 0;
    for (const qsizetype g : letters) {
        const QRectF &box = glyphs[g].box;
        if (!near(g) || distanceAlong(box, x) > markReach * box.height()) {
            continue;
        }
        const double distance = std::abs(box.center().x() - x);
        if (best < 0 || distance < bestDistance) {
            best = g;
            bestDistance = distance;
        }
    }
    return best;
}

// One piece of a row in reading order: a glyph with its marks, or a space.
struct Unit {
    qsizetype glyph = -1; // -1 for a space
    FriBidiCharType type = FRIBIDI_TYPE_WS;
    FriBidiLevel level = 0;
};

struct Row {
    QList<Unit> units; // in reading order
};

// A row reads the way its first letter does. Read right to left, its first
// letter is its rightmost one; read left to right, its leftmost one. When
// only one reading agrees with itself that is the row's; else the page's.
bool readsRightToLeft(const QList<Unit> &seen, bool pageRightToLeft)
{
    const auto isLetter = [](const Unit &unit) { return isLetterType(unit.type); };
    const auto leftmost = std::find_if(seen.begin(), seen.end(), isLetter);
    const auto rightmost = std::find_if(seen.rbegin(), seen.rend(), isLetter);
    const bool asRightToLeft = rightmost != seen.rend() && isRightToLeft(rightmost->type);
    const bool asLeftToRight = leftmost != seen.end() && leftmost->type == FRIBIDI_TYPE_LTR;
    return asRightToLeft != asLeftToRight ? asRightToLeft : pageRightToLeft;
}

// Whether the row was drawn run by run from its right edge, each run glyph
// by glyph from the left (LibreOffice): its right-to-left letters drawn from
// the left, but not the whole row in one pass from the left (the way
// producers that lay out the row themselves draw it as it is seen).
bool drawnRunByRun(const QList<Glyph> &glyphs, const QList<Unit> &seen)
{
    qsizetype rightward = 0;
    qsizetype leftward = 0;
    bool backwards = false;
    const Glyph *previous = nullptr;
    const Glyph *previousLetter = nullptr;
    for (const Unit &unit : seen) {
        const Glyph *glyph = unit.glyph >= 0 && glyphs[unit.glyph].drawn >= 0 ? &glyphs[unit.glyph] : nullptr;
        if (!glyph) {
            previousLetter = unit.glyph >= 0 ? nullptr : previousLetter;
            continue;
        }
        backwards = backwards || (previous && glyph->drawn < previous->drawn);
        previous = glyph;
        if (!isRightToLeft(glyph->type)) {
            previousLetter = nullptr;
            continue;
        }
        if (previousLetter) {
            (glyph->drawn > previousLetter->drawn ? rightward : leftward) += 1;
        }
        previousLetter = glyph;
    }
    return rightward > leftward && backwards;
}

// LibreOffice draws a right-to-left row run by run from its right edge,
// each run glyph by glyph from the left: a neutral character (a space, a
// dash) drawn in one sweep from the left with the Latin word or number on
// one side of it belongs to that run and reads left to right with it
// ("Windows 10", "COVID-19"), where one drawn apart reads right to left
// ("3-B", "64 GB"). No character stands for a space, but its glyph is drawn
// all the same.
void joinSweeps(const QList<Glyph> &glyphs, const QList<QPointF> &drawn, QList<Unit> &seen)
{
    std::vector<bool> carriesText(size_t(drawn.size()), false);
    for (const Glyph &glyph : glyphs) {
        if (glyph.drawn >= 0) {
            carriesText[size_t(glyph.drawn)] = true;
        }
    }
    const auto leftToRight = [](FriBidiCharType type) {
        return type == FRIBIDI_TYPE_LTR || type == FRIBIDI_TYPE_EN || type == FRIBIDI_TYPE_AN;
    };
    const auto drawnOf = [&](const Unit &unit) { return unit.glyph >= 0 ? glyphs[unit.glyph].drawn : qsizetype(-1); };
    for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
        Unit &unit = seen[i];
        if (isLetterType(unit.type) || leftToRight(unit.type) || unit.type == FRIBIDI_TYPE_NSM) {
            continue;
        }
        const Unit &left = seen[i - 1];
        const Unit &right = seen[i + 1];
        const qsizetype afterLeft = drawnOf(left) >= 0 ? drawnOf(left) + 1 : -1;
        const qsizetype beforeRight = drawnOf(right) >= 1 ? drawnOf(right) - 1 : -1;
        qsizetype own = drawnOf(unit);
        if (unit.glyph < 0) {
            // A space: the glyph drawn next to a neighbour in the gap, if any.
            const double from = glyphs[left.glyph].box.left();
            const double to = glyphs[right.glyph].box.right();
            for (const qsizetype candidate : { afterLeft, beforeRight }) {
                if (candidate >= 0 && candidate < drawn.size() && !carriesText[size_t(candidate)]
                    && drawn[candidate].x() >= from && drawn[candidate].x() <= to) {
                    own = candidate;
                    break;
                }
            }
        }
        if (own < 0) {
            continue;
        }
        if ((leftToRight(left.type) && own == afterLeft) || (leftToRight(right.type) && own == beforeRight)) {
            unit.type = FRIBIDI_TYPE_LTR;
        }
    }
}

// Resolves the units (in reading order) with the bidirectional algorithm and
// turns back the runs it would have reversed: the row as it was written.
void resolve(const QList<Glyph> &glyphs, QList<Unit> &units, bool rightToLeft)
{
    const qsizetype n = units.size();
    if (n == 0) {
        return;
    }
    std::vector<FriBidiCharType> types(static_cast<size_t>(n));
    std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n), FRIBIDI_NO_BRACKET);
    std::vector<FriBidiLevel> levels(static_cast<size_t>(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        types[size_t(i)] = units[i].type;
        if (units[i].glyph >= 0 && glyphs[units[i].glyph].text.toUcs4().size() == 1) {
            brackets[size_t(i)] = fribidi_get_bracket(FriBidiChar(codeOf(glyphs[units[i].glyph].text)));
        }
    }
    FriBidiParType direction = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    const FriBidiLevel highest = fribidi_get_par_embedding_levels_ex(
        types.data(), brackets.data(), FriBidiStrIndex(n), &direction, levels.data());
    const FriBidiLevel base = rightToLeft ? 1 : 0;
    for (qsizetype i = 0; i < n; ++i) {
        units[i].level = highest > 0 ? levels[size_t(i)] : base;
    }
    if (highest == 0) {
        return;
    }
    // The units are in reading order already at the row's own level; every
    // run above it is held as seen, so undoing the reversals from the
    // lowest level up gives the order it is read in.
    for (int level = base + 1; level < int(highest); ++level) {
        for (qsizetype i = 0; i < n;) {
            if (units[i].level < level) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && units[end].level >= level) {
                ++end;
            }
            std::reverse(units.begin() + i, units.begin() + end);
            i = end;
        }
    }
}

// Opening and closing punctuation that mirrors in right-to-left text.
bool opens(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote)
        && QChar::hasMirrored(code);
}

bool closes(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return (category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote)
        && QChar::hasMirrored(code);
}

// How many pairs of the row's right-to-left brackets come opening first (as
// written) and closing first (named by their shapes), in reading order.
std::pair<qsizetype, qsizetype> bracketPairs(const QList<Glyph> &glyphs, const QList<Unit> &units)
{
    QList<char32_t> sequence;
    for (const Unit &unit : units) {
        if (unit.glyph >= 0 && unit.level % 2 == 1 && glyphs[unit.glyph].text.size() == 1) {
            const char32_t code = codeOf(glyphs[unit.glyph].text);
            if (opens(code) || closes(code)) {
                sequence.append(code);
            }
        }
    }
    const auto pairs = [&](bool openingFirst) {
        qsizetype count = 0;
        QList<char32_t> open;
        for (const char32_t code : sequence) {
            if (opens(code) == openingFirst) {
                open.append(code);
            } else if (!open.isEmpty() && QChar::mirroredChar(open.last()) == code) {
                open.removeLast();
                ++count;
            }
        }
        return count;
    };
    return { pairs(true), pairs(false) };
}

// `text` with each run of combining marks in canonical order.
QString withMarksInOrder(const QString &text)
{
    QList<uint> codes = text.toUcs4();
    for (qsizetype i = 0; i < codes.size();) {
        if (QChar::combiningClass(codes[i]) == 0) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < codes.size() && QChar::combiningClass(codes[end]) != 0) {
            ++end;
        }
        std::stable_sort(codes.begin() + i, codes.begin() + end, [](uint a, uint b) {
            return QChar::combiningClass(a) < QChar::combiningClass(b);
        });
        i = end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size());
}

// The row's glyphs as they are seen, left to right, with the marks given to
// the letters they sit on and spaces where words stand apart.
QList<Unit> seenUnits(QList<Glyph> &glyphs, const QList<qsizetype> &members)
{
    QList<qsizetype> letters;
    QList<qsizetype> marks;
    for (const qsizetype g : members) {
        (glyphs[g].mark ? marks : letters).append(g);
    }
    QList<qsizetype> pieces = letters;
    for (const qsizetype m : marks) {
        const qsizetype holder = holderOf(glyphs, letters, glyphs[m]);
        if (holder >= 0) {
            glyphs[holder].text += glyphs[m].text;
        } else {
            pieces.append(m);
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [&](qsizetype a, qsizetype b) {
        return glyphs[a].box.center().x() < glyphs[b].box.center().x();
    });
    QList<Unit> units;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Glyph &glyph = glyphs[pieces[i]];
        if (i > 0) {
            const Glyph &before = glyphs[pieces[i - 1]];
            const double gap = glyph.box.left() - before.reach;
            // Poppler's own spaces are left aside: it sees one wherever a
            // mark drawn apart ends a word.
            if (before.word != glyph.word && gap > spaceGap * std::max(before.box.height(), glyph.box.height())) {
                units.append(Unit {});
            }
        }
        units.append(Unit { pieces[i], glyph.mark ? FriBidiCharType(FRIBIDI_TYPE_NSM) : glyph.type, 0 });
    }
    return units;
}

} // namespace

QString ReadingOrder::text(const QList<PlacedLine> &lines, const QList<QPointF> &glyphs)
{
    QList<Glyph> pieces;
    for (TextGlyph &glyph : TextGlyphs::cut(lines, glyphs)) {
        pieces.append(typed(std::move(glyph)));
    }
    const QList<QList<qsizetype>> rowMembers = rowsOf(pieces, lines.size());

    qsizetype rightToLeftLetters = 0;
    qsizetype leftToRightLetters = 0;
    bool presentationForms = false;
    for (const Glyph &glyph : pieces) {
        rightToLeftLetters += isRightToLeft(glyph.type) ? 1 : 0;
        leftToRightLetters += glyph.type == FRIBIDI_TYPE_LTR ? 1 : 0;
        for (const uint code : glyph.text.toUcs4()) {
            presentationForms = presentationForms || isPresentationForm(code);
        }
    }
    const bool pageRightToLeft = rightToLeftLetters >= leftToRightLetters;

    QList<Row> rows;
    qsizetype asWritten = 0;
    qsizetype asShaped = 0;
    for (const QList<qsizetype> &members : rowMembers) {
        QList<Unit> units = seenUnits(pieces, members);
        const bool rightToLeft = readsRightToLeft(units, pageRightToLeft);
        if (rightToLeft) {
            if (drawnRunByRun(pieces, units)) {
                joinSweeps(pieces, glyphs, units);
            }
            std::reverse(units.begin(), units.end());
        }
        resolve(pieces, units, rightToLeft);
        const auto [written, shaped] = bracketPairs(pieces, units);
        asWritten += written;
        asShaped += shaped;
        rows.append({ std::move(units) });
    }
    const bool mirror = asShaped > asWritten || (asShaped == asWritten && presentationForms);

    QStringList texts;
    for (const Row &row : rows) {
        QString text;
        for (const Unit &unit : row.units) {
            if (unit.glyph < 0) {
                text += u' ';
                continue;
            }
            const QString &glyph = pieces[unit.glyph].text;
            const char32_t code = codeOf(glyph);
            if (mirror && unit.level % 2 == 1 && glyph.size() == 1 && (opens(code) || closes(code))) {
                text += QChar(QChar::mirroredChar(glyph[0].unicode()));
            } else {
                text += withMarksInOrder(glyph);
            }
        }
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    QString text = texts.join(u'\n');
    if (texts.size() > 1) {
        text += u'\n';
    }
    return text;
}

} // namespace ostrel::pdf
