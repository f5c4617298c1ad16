/*
 * Derives text styles from PDF font names and turns styled text into a Qt rich-text document.
 * `toTextDocument` walks the runs in order, has `formatOf` translate each style, and fills the
 * gaps between runs with plain text. `append` and `appendPlain` add only at the end, so runs
 * already held keep their positions.
 */
#include "styledtext.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace ostrel::pdf {

TextStyle TextStyle::fromFontName(const QString &fontName)
{
    // The length test wants at least one character after the "+", so a bare "ABCDEF+" stays as it
    // is.
    QString name = fontName;
    // A subset font is named with six capitals and "+" before its own name.
    if (name.size() > 7 && name[6] == u'+') {
        bool tag = true;
        for (qsizetype i = 0; i < 6; ++i) {
            tag = tag && name[i] >= u'A' && name[i] <= u'Z';
        }
        if (tag) {
            name = name.mid(7);
        }
    }
    // The first hyphen or comma ends the family, and -1 means there is none: "Arial,Bold" is cut
    // at 5 into "Arial" and "Bold".
    const qsizetype cut = [&] {
        const qsizetype dash = name.indexOf(u'-');
        const qsizetype comma = name.indexOf(u',');
        if (dash < 0) {
            return comma;
        }
        return comma < 0 ? dash : std::min(dash, comma);
    }();
    TextStyle style;
    style.family = cut > 0 ? name.left(cut) : name;
    const QString variant = cut > 0 ? name.mid(cut + 1) : QString();
    // The whole name is searched only when it has no separator. "TimesBold" is therefore bold,
    // while "Blackadder-Regular" is not, since only "Regular" is looked at.
    const auto has = [&](QStringView word) {
        return variant.contains(word, Qt::CaseInsensitive) || (cut < 0 && name.contains(word, Qt::CaseInsensitive));
    };
    style.bold = has(u"Bold") || has(u"Black") || has(u"Heavy") || has(u"Semibold") || has(u"Demi");
    style.italic = has(u"Italic") || has(u"Oblique");
    return style;
}

StyledText::StyledText(QString text, QList<StyledRun> runs)
    : m_text(std::move(text))
    , m_runs(std::move(runs))
{
}

namespace {

// Installed families by their names without spaces, lower-cased.
QString installedFamily(const QString &pdfFamily)
{
    // Built on the first call and kept for the life of the process, so families installed later
    // are not found.
    static const QHash<QString, QString> families = [] {
        QHash<QString, QString> byKey;
        for (const QString &family : QFontDatabase::families()) {
            QString key = family;
            key.remove(u' ');
            byKey.insert(key.toLower(), family);
        }
        return byKey;
    }();
    return families.value(pdfFamily.toLower(), pdfFamily);
}

QTextCharFormat formatOf(const TextStyle &style)
{
    QTextCharFormat format;
    if (!style.family.isEmpty()) {
        format.setFontFamilies({ installedFamily(style.family) });
    }
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    // A size of zero or less is left unset, and the document's default size applies.
    if (style.pointSize > 0) {
        format.setFontPointSize(style.pointSize);
    }
    format.setFontUnderline(style.underlined);
    format.setForeground(style.color);
    return format;
}

} // namespace

std::unique_ptr<QTextDocument> StyledText::toTextDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    qsizetype position = 0;
    for (const StyledRun &run : m_runs) {
        // The empty format is passed on purpose: without it, the cursor would carry the previous
        // run's look into the uncovered text.
        if (run.start > position) {
            cursor.insertText(m_text.mid(position, run.start - position), QTextCharFormat());
        }
        cursor.insertText(m_text.mid(run.start, run.length), formatOf(run.style));
        position = run.start + run.length;
    }
    if (position < m_text.size()) {
        cursor.insertText(m_text.mid(position), QTextCharFormat());
    }
    return document;
}

void StyledText::append(const StyledText &other)
{
    const qsizetype offset = m_text.size();
    m_text += other.m_text;
    for (StyledRun run : other.m_runs) {
        // Run starts count from the beginning of the whole text: after 10 existing characters, a
        // run at 3 moves to 13.
        run.start += offset;
        m_runs.append(std::move(run));
    }
}

void StyledText::appendPlain(const QString &text)
{
    // No run is added, so `toTextDocument` treats these characters as a gap.
    m_text += text;
}

} // namespace ostrel::pdf
