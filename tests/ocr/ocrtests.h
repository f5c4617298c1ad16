#pragma once

// Pictures and PDFs with known words for the text recognition tests.

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace ostrel::test {

// Black lines of text on white, 48-pixel letters: Arabic lines in Noto Naskh
// Arabic, set right to left; others in DejaVu Sans.
inline QImage textPicture(const QStringList &lines, bool arabic = false)
{
    const int lineHeight = 80;
    QImage picture(1200, 60 + lineHeight * int(lines.size()), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(arabic ? QStringLiteral("Noto Naskh Arabic") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    for (int i = 0; i < lines.size(); ++i) {
        const QRect row(40, 30 + lineHeight * i, picture.width() - 80, lineHeight);
        painter.drawText(row, (arabic ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, lines[i]);
    }
    return picture;
}

inline void saveTextPicture(const QString &path, const QStringList &lines, bool arabic = false)
{
    ASSERT_TRUE(textPicture(lines, arabic).save(path));
}

// One page of a PDF: words of its text layer drawn in white (there for a
// reader of the text layer, invisible to recognition), and words drawn only
// as a picture (no text layer).
struct PdfPageContent {
    QString hiddenLayer;
    QStringList pictured;
};

inline void makeLayeredPdf(const QString &path, const QList<PdfPageContent> &pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.newPage();
        }
        const PdfPageContent &page = pages[i];
        if (!page.hiddenLayer.isEmpty()) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(14);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPointF(30, 40), page.hiddenLayer);
        }
        if (!page.pictured.isEmpty()) {
            const QImage words = textPicture(page.pictured);
            painter.drawImage(QRectF(20, 80, 360, 360.0 * words.height() / words.width()), words);
        }
    }
}

} // namespace ostrel::test
