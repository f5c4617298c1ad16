/*
 * Turns a pasted text into downloads, through a dialog with a text field, a kind picker and a
 * queue picker. The constructor builds the widgets with empty captions, and retranslate() fills
 * them in and makes the first count. An edit of the text runs updateCount(), which parses it again
 * and enables Add when a link is found. add() reads the text and both pickers, then either queues
 * the links straight in the engine as files or passes the whole text to the downloads center. The
 * data stored in a picker's rows carries the choice; the titles are for show and change with the
 * language.
 */
#include "adddownloadssheet.h"

#include "downloadscenter.h"
#include "downloadsfilter.h"
#include "incominglinks.h"

#include "downloads/downloadengine.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "telemetry/telemetry.h"
#include "ui/buttonrow.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/textstyle.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using downloads::DownloadKind;
using downloads::DownloadQueue;
using localisation::L10n;
using ui::TextStyle;

AddDownloadsSheet::AddDownloadsSheet(SheetServices services,
                                     const QList<DownloadQueue> &queues,
                                     const QString &text,
                                     QWidget *parent)
    : SheetDialog(520, 12, u"dm.add.title", parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("addDownloadsSheet"));
    m_help = TextStyle::label({}, TextStyle::callout(), this, TextStyle::secondary());
    m_help->setWordWrap(true);
    column()->addWidget(m_help);

    auto *card = new ui::GlassCard(10, 0.06, this);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(6, 6, 6, 6);
    m_text = new QPlainTextEdit(card);
    m_text->setObjectName(QStringLiteral("addLinksText"));
    m_text->setLayoutDirection(Qt::LeftToRight);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    // The text goes in before textChanged is connected below, so this fill triggers no count. The
    // retranslate() call at the end of the constructor does the first one.
    m_text->setPlainText(text);
    cardLayout->addWidget(m_text);
    // The card's top and bottom margins take 6 + 6 = 12 pixels, which leaves 150 for the text
    // field.
    card->setFixedHeight(150 + 12);
    column()->addWidget(card);

    auto *form = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("addKind"));
    // These values are the row data that kind() returns and add() compares. Their order must match
    // kindKeys in retranslate(), which pairs titles with rows by index.
    for (const char16_t *value : { u"auto", u"video", u"audioMP3", u"file" }) {
        m_kind->addItem(QString(), QVariant(QString::fromUtf16(value)));
    }
    m_kindLabel = TextStyle::label({}, TextStyle::body(), this);
    form->addRow(m_kindLabel, m_kind);
    m_queue = new QComboBox(this);
    m_queue->setObjectName(QStringLiteral("addQueue"));
    for (const DownloadQueue &queue : queues) {
        m_queue->addItem(QString(), QVariant(queue.id));
    }
    // Kept in the same order as the picker's rows, so that retranslate() can title row i from
    // queue i.
    m_queues = queues;
    setQueueID(DownloadQueue::mainID.toString());
    m_queueLabel = TextStyle::label({}, TextStyle::body(), this);
    form->addRow(m_queueLabel, m_queue);
    column()->addLayout(form);

    auto *row = new QHBoxLayout;
    m_count = TextStyle::label({}, TextStyle::callout(), this, TextStyle::secondary());
    m_count->setObjectName(QStringLiteral("addCount"));
    row->addWidget(m_count);
    row->addStretch(1);
    m_cancel = new ui::GlassSecondaryButton({}, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    auto *add = new ui::GlassPrimaryButton({}, this);
    add->setObjectName(QStringLiteral("addLinks"));
    add->setMinimumWidth(120);
    connect(add, &QAbstractButton::clicked, this, &AddDownloadsSheet::add);
    row->addWidget(add);
    ui::shareButtonHeight({ m_cancel, add });
    m_add = add;
    column()->addLayout(row);

    // Connected once m_count and m_add exist, as updateCount() uses both.
    connect(m_text, &QPlainTextEdit::textChanged, this, &AddDownloadsSheet::updateCount);
    retranslate();
}

void AddDownloadsSheet::retranslate()
{
    retranslateFrame();
    m_help->setText(L10n::text(u"dm.add.help"));
    const char16_t *kindKeys[] = { u"dm.add.auto", u"download.video", u"download.audioMP3", u"dm.add.file" };
    // The row number indexes kindKeys directly, so a new kind needs an entry in both lists, at the
    // same place. Changing the titles leaves the row data and the selection as they are.
    for (int i = 0; i < m_kind->count(); ++i) {
        m_kind->setItemText(i, L10n::text(kindKeys[i]));
    }
    m_kindLabel->setText(L10n::text(u"dm.add.as"));
    for (int i = 0; i < m_queue->count() && i < m_queues.size(); ++i) {
        m_queue->setItemText(i, queueTitle(m_queues.at(i)));
    }
    m_queueLabel->setText(L10n::text(u"dm.queue"));
    m_cancel->setText(L10n::text(u"common.cancel"));
    m_add->setText(L10n::text(u"dm.add"));
    updateCount();
}

// Parses the text on each call and keeps no cached number. It uses the same link reader as the
// "file" branch of add(), so the count shown there matches what is queued.
int AddDownloadsSheet::linkCount() const
{
    return int(IncomingLinks::linksInText(m_text->toPlainText()).size());
}

QString AddDownloadsSheet::kind() const
{
    return m_kind->currentData().toString();
}

void AddDownloadsSheet::setKind(const QString &kind)
{
    // findData() gives -1 for an unknown kind, which max() turns into row 0, "auto". Without it
    // the picker would be left with no selection.
    m_kind->setCurrentIndex(std::max(0, m_kind->findData(kind)));
}

QString AddDownloadsSheet::queueID() const
{
    return m_queue->currentData().toString();
}

void AddDownloadsSheet::setQueueID(const QString &id)
{
    // An unknown id selects the first queue. If the picker has no rows, nothing gets selected and
    // queueID() stays empty, a case add() handles.
    m_queue->setCurrentIndex(std::max(0, m_queue->findData(id)));
}

void AddDownloadsSheet::setText(const QString &text)
{
    m_text->setPlainText(text);
}

void AddDownloadsSheet::updateCount()
{
    const int count = linkCount();
    m_count->setText(L10n::text(u"dm.add.count", QString::number(count)));
    m_add->setEnabled(count > 0);
}

void AddDownloadsSheet::add()
{
    const QString text = m_text->toPlainText();
    const QString chosen = kind();
    // With no queue to pick from, the links go to the main queue.
    const QString queue = queueID().isEmpty() ? DownloadQueue::mainID.toString() : queueID();
    DownloadsCenter &center = *m_services.center;
    if (chosen == u"file") {
        // Every link as a file, a media service's link included.
        for (const QUrl &link : IncomingLinks::linksInText(text)) {
            // Counted once per link: three links in the text make three counts, three downloads
            // and three toasts.
            m_services.telemetry->countToolUse(QStringLiteral("download.file"));
            center.engine().add(downloads::DownloadSource::direct(link),
                                center.downloadFolder(),
                                std::nullopt,
                                queue,
                                std::nullopt,
                                true);
            m_services.toast->showDone(L10n::text(u"dm.added"), L10n::outsideName(link.toDisplayString()), {});
        }
    } else {
        // For "auto" no kind is passed on; "video" and "audioMP3" are converted from their row
        // data.
        const std::optional<DownloadKind> kindValue = chosen == u"auto" ? std::nullopt : DownloadKind::fromRaw(chosen);
        center.addLinks(text, kindValue, queue);
    }
    // Closes the sheet on both paths, also when the text holds no link. The disabled button keeps
    // a click from getting here with none, but add() is public and does not check.
    accept();
}

} // namespace ostrel::downloadsui
