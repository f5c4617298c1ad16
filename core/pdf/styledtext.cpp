#include "styledtext.h"

namespace ostrel::pdf {

TextStyle TextStyle::fromFontName(const QString &fontName)
{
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

void StyledText::append(const StyledText &other)
{
    const qsizetype offset = m_text.size();
    m_text += other.m_text;
    for (StyledRun run : other.m_runs) {
        run.start += offset;
        m_runs.append(std::move(run));
    }
}

void StyledText::appendPlain(const QString &text)
{
    m_text += text;
}

} // namespace ostrel::pdf
