#include "textglyphs.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::pdf {
namespace {

// How far (points) a glyph's pen position may lie from the edge poppler
// gives its first character: both come from the same text matrix.
constexpr double originSlack = 0.02;
// Of a box's height: how far a glyph's baseline may lie outside the box, and
// how far off the baseline a glyph counts as drawn off it.
constexpr double baselineSlack = 0.25;
constexpr double offBaseline = 0.05;

bool isMark(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms. Harakat
// belong to no script of their own; the marks of these blocks sit on
// right-to-left letters.
bool isRightToLeftBlock(char32_t code)
{
    return (code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFDFF)
        || (code >= 0xFE70 && code <= 0xFEFF);
}

// The glyphs the page draws, by pen position: each can be claimed by one
// character.
class Origins final {
public:
    explicit Origins(const QList<QPointF> &drawn)
        : m_claimed(size_t(drawn.size()), false)
    {
        m_points.reserve(size_t(drawn.size()));
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            m_points.push_back({ drawn[i], i, false });
        }
        std::sort(m_points.begin(), m_points.end(), [](const Point &a, const Point &b) { return a.at.x() < b.at.x(); });
    }

    // The glyph not yet claimed whose pen starts nearest the left edge of
    // `box`, on a baseline within it (of several as near, the earliest
    // drawn); -1 when none.
    qsizetype claim(const QRectF &box)
    {
        const double slack = baselineSlack * box.height();
        const auto distance = [&](const Point &p) { return std::abs(p.at.x() - box.left()); };
        auto it = std::lower_bound(
            m_points.begin(), m_points.end(), box.left() - originSlack, [](const Point &p, double x) {
                return p.at.x() < x;
            });
        Point *best = nullptr;
        for (; it != m_points.end() && it->at.x() <= box.left() + originSlack; ++it) {
            if (it->claimed || it->at.y() < box.top() - slack || it->at.y() > box.bottom() + slack) {
                continue;
            }
            if (!best || distance(*it) < distance(*best)
                || (distance(*it) == distance(*best) && it->drawn < best->drawn)) {
                best = &*it;
            }
        }
        if (!best) {
            return -1;
        }
        best->claimed = true;
        m_claimed[size_t(best->drawn)] = true;
        return best->drawn;
    }

    bool claimed(qsizetype drawn) const { return m_claimed[size_t(drawn)]; }

private:
    struct Point {
        QPointF at;
        qsizetype drawn;
        bool claimed;
    };
    std::vector<Point> m_points;
    std::vector<bool> m_claimed; // by place in the drawing order
};

bool onLineOf(const TextGlyph &glyph, const QPointF &at)
{
    const double slack = baselineSlack * glyph.box.height();
    return at.y() >= glyph.box.top() - slack && at.y() <= glyph.box.bottom() + slack;
}

bool holdsMarks(const TextGlyph &glyph)
{
    const QList<uint> codes = glyph.text.toUcs4();
    return !glyph.mark && std::any_of(codes.begin(), codes.end(), [](uint code) { return isMark(code); });
}

// Some producers (cairo, and LibreOffice with some fonts) give a letter and
// its marks as the text of the mark's glyph, drawn off the baseline, and no
// text to the letter's glyph drawn next to it: the letter stands where that
// glyph does.
void coverTextlessLetter(TextGlyph &glyph, const QList<QPointF> &drawn, const Origins &origins)
{
    const QPointF &own = drawn[glyph.drawn];
    const double height = glyph.box.height();
    const QPointF *letter = nullptr;
    for (const qsizetype neighbour : { glyph.drawn - 1, glyph.drawn + 1 }) {
        if (neighbour < 0 || neighbour >= drawn.size() || origins.claimed(neighbour)) {
            continue;
        }
        const QPointF &at = drawn[neighbour];
        const double apart = std::abs(at.x() - own.x());
        if (std::abs(at.y() - own.y()) > offBaseline * height && apart <= height && onLineOf(glyph, at)
            && (!letter || apart < std::abs(letter->x() - own.x()))) {
            letter = &at;
        }
    }
    if (letter) {
        glyph.box.setLeft(std::min(glyph.box.left(), letter->x()));
        glyph.box.setRight(std::max(glyph.box.right(), letter->x()));
    }
}

// Poppler makes a character as wide as the distance to the next one of its
// word, so a letter followed in its word by a mark ends where the mark
// starts: a letter drawn with its own mark after it (Qt, cairo), or one
// followed by the mark of the next letter (LibreOffice draws a letter's marks
// first); and a glyph whose text is a letter with its marks may be as narrow
// as the width the font declares for it, far short of where the producer set
// the next glyph. Such a letter reaches to the pen position of the nearest
// glyph drawn before or after it that is neither a mark nor drawn off the
// baseline, when that lies a little to its right on the same line (a space
// counts: it is drawn, though no character stands for it).
void reachNeighbour(TextGlyph &glyph, const QList<QPointF> &drawn, const std::vector<bool> &markAt)
{
    const double baseline = drawn[glyph.drawn].y();
    const double height = glyph.box.height();
    const auto skipped
        = [&](qsizetype at) { return markAt[size_t(at)] || std::abs(drawn[at].y() - baseline) > offBaseline * height; };
    for (const qsizetype step : { qsizetype(-1), qsizetype(1) }) {
        qsizetype neighbour = glyph.drawn + step;
        while (neighbour >= 0 && neighbour < drawn.size() && skipped(neighbour)) {
            neighbour += step;
        }
        if (neighbour < 0 || neighbour >= drawn.size()) {
            continue;
        }
        const QPointF &at = drawn[neighbour];
        if (at.x() > glyph.reach && at.x() - glyph.box.right() <= height && onLineOf(glyph, at)) {
            glyph.reach = at.x();
        }
    }
}

} // namespace

QList<TextGlyph> TextGlyphs::cut(const QList<PlacedLine> &lines, const QList<QPointF> &drawn)
{
    Origins origins(drawn);
    QList<TextGlyph> glyphs;
    qsizetype wordIndex = 0;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        for (const PlacedWord &word : lines[l]) {
            bool known = false;
            for (qsizetype i = 0; i < word.chars.size(); ++i) {
                const PlacedChar &c = word.chars[i];
                const qsizetype at = origins.claim(c.box);
                if (i == 0) {
                    known = at >= 0;
                }
                if (i == 0 || at >= 0 || !known) {
                    TextGlyph glyph;
                    glyph.text = c.text;
                    glyph.box = c.box;
                    glyph.word = wordIndex;
                    glyph.line = l;
                    glyph.drawn = at;
                    glyphs.append(std::move(glyph));
                } else {
                    glyphs.last().text += c.text;
                    glyphs.last().box |= c.box;
                }
            }
            ++wordIndex;
        }
    }

    std::vector<bool> markAt(size_t(drawn.size()), false);
    for (TextGlyph &glyph : glyphs) {
        const QList<uint> codes = glyph.text.toUcs4();
        glyph.mark = std::all_of(codes.begin(), codes.end(), [](uint code) { return isMark(code); });
        glyph.rightToLeftMark
            = glyph.mark && std::any_of(codes.begin(), codes.end(), [](uint code) { return isRightToLeftBlock(code); });
        if (glyph.drawn >= 0) {
            markAt[size_t(glyph.drawn)] = glyph.mark;
        }
    }
    for (qsizetype g = 0; g < glyphs.size(); ++g) {
        TextGlyph &glyph = glyphs[g];
        glyph.reach = glyph.box.right();
        if (glyph.drawn < 0 || glyph.mark) {
            continue;
        }
        const bool withMarks = holdsMarks(glyph);
        if (withMarks) {
            coverTextlessLetter(glyph, drawn, origins);
            glyph.reach = glyph.box.right();
        }
        const bool clipped = g + 1 < glyphs.size() && glyphs[g + 1].word == glyph.word && glyphs[g + 1].mark;
        if (withMarks || clipped) {
            reachNeighbour(glyph, drawn, markAt);
        }
    }
    return glyphs;
}

} // namespace ostrel::pdf
