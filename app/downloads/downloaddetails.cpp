/*
 * Shows the details of one download in a card of labels and small progress bars. The constructor
 * creates the widgets once, and setItem() refills them for the download it is given, hiding the
 * parts that do not apply. The segment bars are kept from one call to the next and adjusted in
 * number. The full source address is held in m_sourceText, because the label has a shortened copy
 * that elideSource() makes anew after a new item or a resize.
 */
#include "downloaddetails.h"

#include "downloadtexts.h"

#include "localisation/l10n.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/palette.h"
#include "ui/textstyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using localisation::L10n;
using ui::TextStyle;

namespace {

// A segment's bar works in thousandths: a segment may be longer than an int.
constexpr int barScale = 1000;

// A radius of 2 on a bar 4 pixels high gives fully rounded ends. The %1 takes the palette's green
// as a colour name.
QProgressBar *segmentBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, barScale);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255, 255, 255, 20); border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 2px; }")
                           .arg(ui::Palette::green().name()));
    return bar;
}

} // namespace

DownloadDetails::DownloadDetails(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("downloadDetails"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::GlassCard(14, 0.06, this);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->addWidget(TextStyle::label(L10n::text(u"dm.details"), ui::systemFont(12, QFont::Bold), card));
    header->addStretch(1);
    m_resumable = TextStyle::label({}, ui::systemFont(11), card);
    header->addWidget(m_resumable);
    layout->addLayout(header);

    m_source = TextStyle::label({}, ui::systemFont(11), card, TextStyle::secondary());
    m_source->setObjectName(QStringLiteral("detailsSource"));
    m_source->setLayoutDirection(Qt::LeftToRight);
    // Leading follows the label's own direction, which is set to left to right above, so the
    // address starts at the left in a right-to-left layout too.
    m_source->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_source->setMinimumWidth(40);
    // With the Ignored policy a long address does not widen the card. The label takes the width it
    // is given, and elideSource() fits the text to that.
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_source);

    m_folder = TextStyle::label({}, ui::systemFont(11), card, TextStyle::secondary());
    m_folder->setObjectName(QStringLiteral("detailsFolder"));
    m_folder->setLayoutDirection(Qt::LeftToRight);
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_folder);

    m_segments = new QWidget(card);
    m_segments->setObjectName(QStringLiteral("detailsSegments"));
    // This layout must hold nothing but segment bars: setItem() takes its count as the number of
    // bars and casts its widgets to QProgressBar.
    m_segmentLayout = new QHBoxLayout(m_segments);
    m_segmentLayout->setContentsMargins(0, 0, 0, 0);
    m_segmentLayout->setSpacing(3);
    layout->addWidget(m_segments);
    m_connections = TextStyle::label({}, ui::systemFont(11), card, TextStyle::secondary());
    layout->addWidget(m_connections);

    m_digest = TextStyle::label({}, QFontDatabase::systemFont(QFontDatabase::FixedFont), card, TextStyle::secondary());
    QFont mono = m_digest->font();
    mono.setPixelSize(10);
    m_digest->setFont(mono);
    m_digest->setObjectName(QStringLiteral("detailsDigest"));
    m_digest->setLayoutDirection(Qt::LeftToRight);
    // The digest can be selected and copied, for comparing it with a published one.
    m_digest->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_digest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_digest);
}

void DownloadDetails::setItem(const downloads::DownloadItem &item)
{
    // Whether the server lets a transfer go on where it stopped is known
    // once the server was asked (the transfer is planned), and means nothing
    // once the file is complete.
    m_resumable->setVisible(item.state != downloads::DownloadState::completed && !item.segments.isEmpty());
    m_resumable->setText(item.resumable ? L10n::text(u"dm.resumable") : L10n::text(u"dm.notResumable"));
    QPalette palette = m_resumable->palette();
    palette.setColor(QPalette::WindowText, item.resumable ? ui::Palette::green() : ui::Palette::goldLight());
    m_resumable->setPalette(palette);

    // The full address must be stored before elideSource() runs, which reads it from there.
    m_sourceText = item.source.url().toString(QUrl::FullyEncoded);
    elideSource();
    m_folder->setText(DownloadTexts::folderText(item.folder));

    // A single segment gets neither bars nor a connection count. Bars from an earlier download
    // then stay in the hidden row for later use.
    const bool segmented = item.segments.size() >= 2;
    m_segments->setVisible(segmented);
    m_connections->setVisible(segmented);
    if (segmented) {
        while (m_segmentLayout->count() > item.segments.size()) {
            delete m_segmentLayout->takeAt(m_segmentLayout->count() - 1)->widget();
        }
        // Adds just the bars that are missing: going from 4 segments to 6 creates two. The equal
        // stretch shares the row's width among them, whatever the segments' sizes.
        while (m_segmentLayout->count() < item.segments.size()) {
            m_segmentLayout->addWidget(segmentBar(m_segments), 1);
        }
        for (qsizetype i = 0; i < item.segments.size(); ++i) {
            const downloads::DownloadSegment &segment = item.segments.at(i);
            // The end is inclusive, hence the + 1: bytes 0 to 999 make 1000. The lower bound of 1
            // avoids a division by zero or a negative size when the end lies before the start.
            const double total = double(std::max<qint64>(1, segment.end - segment.start + 1));
            // With 250 of 1000 bytes received this is 0.25, and the bar is set to 250 of 1000. The
            // clamp keeps the value within the bar's range if more was received than the segment
            // holds.
            const double done = std::clamp(double(segment.received) / total, 0.0, 1.0);
            static_cast<QProgressBar *>(m_segmentLayout->itemAt(int(i))->widget())->setValue(int(done * barScale));
        }
        m_connections->setText(L10n::text(u"dm.connections", QString::number(item.segments.size())));
    }

    m_digest->setVisible(item.sha256.has_value());
    // Without a digest the text is emptied as well as hidden, so that the previous download's
    // digest does not stay in the label.
    m_digest->setText(item.sha256 ? QStringLiteral("SHA-256  ") + *item.sha256 : QString());
}

void DownloadDetails::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label's width may have changed, so the address is shortened again.
    elideSource();
}

void DownloadDetails::elideSource()
{
    const int width = std::max(40, m_source->width());
    // Works from the full address and not from the label's text, so that a wider label brings back
    // what was cut. The cut is in the middle, which keeps the start and the end of the address
    // readable.
    m_source->setText(m_source->fontMetrics().elidedText(m_sourceText, Qt::ElideMiddle, width));
}

} // namespace ostrel::downloadsui
