#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

class QTextDocument;

namespace ostrel::pdf {

// How a stretch of page text looks.
struct TextStyle {
    QString family; // as the PDF names it, such as "DejaVuSans"
    bool bold = false;
    bool italic = false;
    double pointSize = 12;
    bool underlined = false;
    QColor color = Qt::black;
    bool operator==(const TextStyle &) const = default;

    // Family, weight and slant from a PDF font name: "ABCDEF+Arial-BoldItalic"
    // gives Arial, bold, italic (the subset tag is dropped).
    static TextStyle fromFontName(const QString &fontName);
};

// A stretch of `StyledText::text` drawn in one style.
struct StyledRun {
    qsizetype start = 0;
    qsizetype length = 0;
    TextStyle style;
    bool operator==(const StyledRun &) const = default;
};

// Text with the look of its stretches: what a PDF page's text becomes before
// it is written as a rich document. Runs are in order, do not overlap and
// need not cover every character (uncovered text is plain).
class StyledText final {
public:
    StyledText() = default;
    explicit StyledText(QString text, QList<StyledRun> runs = {});

    const QString &text() const { return m_text; }
    const QList<StyledRun> &runs() const { return m_runs; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The text as a rich-text document of its own, each run in its font,
    // size, weight, slant, underline and colour. A font the PDF names is
    // matched to an installed family of the same name written without spaces
    // ("DejaVuSans" is "DejaVu Sans"); others keep the PDF's name. Line feeds
    // start new paragraphs.
    std::unique_ptr<QTextDocument> toTextDocument() const;

    void append(const StyledText &other);
    // Appends text without a style.
    void appendPlain(const QString &text);

    bool operator==(const StyledText &) const = default;

private:
    QString m_text;
    QList<StyledRun> m_runs;
};

} // namespace ostrel::pdf
