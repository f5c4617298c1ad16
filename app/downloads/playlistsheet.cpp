/*
 * Lists the entries of a playlist link, lets the user pick among them and queues the picked ones
 * as downloads of one media kind. A fetch runs as a task whose outcome comes back to listed(),
 * which replaces the entries, picks all of them and rebuilds the rows. The picks are kept as a set
 * of encoded addresses, and the checkboxes merely mirror it. Changes to the link text, the picks
 * or the busy state end in refresh(), which derives the enabled, visible and checked states and
 * the counts from the members.
 */
#include "playlistsheet.h"

#include "downloadscenter.h"

#include "actions/actionerror.h"
#include "downloads/downloadengine.h"
#include "downloads/linktools.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "telemetry/telemetry.h"
#include "ui/buttonrow.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/greencheckbox.h"
#include "ui/greensegmented.h"
#include "ui/palette.h"
#include "ui/textstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using downloads::DownloadClient;
using downloads::DownloadKind;
using localisation::L10n;
using ui::TextStyle;

// Builds the widgets without their texts; the retranslate() at the end fills those in and runs the
// first refresh(). That call reads nearly every widget made here, so it has to stay last.
PlaylistSheet::PlaylistSheet(SheetServices services, QWidget *parent)
    : SheetDialog(560, 12, u"dm.playlist", parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("playlistSheet"));

    auto *linkRow = new QHBoxLayout;
    m_link = new QLineEdit(this);
    m_link->setObjectName(QStringLiteral("playlistLink"));
    // Addresses are written left to right, so the field keeps that direction in a right-to-left
    // interface too.
    m_link->setLayoutDirection(Qt::LeftToRight);
    linkRow->addWidget(m_link, 1);
    auto *fetch = new ui::GlassSecondaryButton({}, this);
    fetch->setObjectName(QStringLiteral("playlistFetch"));
    connect(fetch, &QAbstractButton::clicked, this, &PlaylistSheet::fetch);
    linkRow->addWidget(fetch);
    m_fetch = fetch;
    column()->addLayout(linkRow);

    auto *progress = new QProgressBar(this);
    // An empty range makes the bar a moving busy indicator, as a listing reports no progress here.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    m_progress = progress;
    column()->addWidget(m_progress);

    m_error = TextStyle::label({}, TextStyle::callout(), this, ui::Palette::goldLight());
    m_error->setObjectName(QStringLiteral("playlistError"));
    m_error->setWordWrap(true);
    column()->addWidget(m_error);

    m_listPart = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    auto *headerRow = new QHBoxLayout;
    m_header = TextStyle::label({}, TextStyle::headline(), m_listPart);
    headerRow->addWidget(m_header, 1);
    auto *toggle = new QPushButton(m_listPart);
    toggle->setObjectName(QStringLiteral("playlistToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    QPalette palette = toggle->palette();
    palette.setColor(QPalette::ButtonText, ui::Palette::green());
    toggle->setPalette(palette);
    connect(toggle, &QAbstractButton::clicked, this, &PlaylistSheet::toggleAll);
    headerRow->addWidget(toggle);
    m_toggle = toggle;
    listLayout->addLayout(headerRow);

    auto *card = new ui::GlassCard(10, 0.06, m_listPart);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // The scroll area takes ownership of the rows' widget, which was made without a parent.
    scroll->setWidget(rows);
    cardLayout->addWidget(scroll);
    // 220 for the scrolling rows plus the card layout's margins of 8 above and 8 below.
    card->setFixedHeight(220 + 16);
    listLayout->addWidget(card);

    m_kindRow = new QHBoxLayout;
    m_kindRow->setSpacing(10);
    m_kindLabel = TextStyle::label({}, ui::systemFont(12), m_listPart, TextStyle::secondary());
    m_kindRow->addWidget(m_kindLabel);
    // The picker is a child of m_listPart and retranslate() reads its items, so it is made after
    // the one and before the other.
    m_kindPicker = makeKindPicker();
    m_kindRow->addWidget(m_kindPicker);
    m_kindRow->addStretch(1);
    listLayout->addLayout(m_kindRow);
    column()->addWidget(m_listPart);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cancel = new ui::GlassSecondaryButton({}, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_cancel);
    auto *add = new ui::GlassPrimaryButton({}, this);
    add->setObjectName(QStringLiteral("playlistAdd"));
    // At least this wide; a longer text (Arabic, a large count) widens it.
    add->setMinimumWidth(170);
    connect(add, &QAbstractButton::clicked, this, &PlaylistSheet::add);
    bottom->addWidget(add);
    ui::shareButtonHeight({ m_cancel, add });
    m_add = add;
    column()->addLayout(bottom);

    connect(m_link, &QLineEdit::textChanged, this, &PlaylistSheet::refresh);
    retranslate();
}

ui::GreenSegmented *PlaylistSheet::makeKindPicker()
{
    auto *picker = new ui::GreenSegmented(
        {
            { int(DownloadKind::video), L10n::text(u"download.video"), std::nullopt, std::nullopt },
            { int(DownloadKind::audioMP3), L10n::text(u"download.audioMP3"), std::nullopt, std::nullopt },
            { int(DownloadKind::audioOriginal), L10n::text(u"download.audioOriginal"), std::nullopt, std::nullopt },
        },
        int(DownloadKind::Value(m_kind)),
        false,
        m_listPart);
    // Goes through setKind(), so a click and a call from code both store the kind in m_kind, which
    // add() reads.
    connect(picker, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
        setKind(DownloadKind(DownloadKind::Value(value.toInt())));
    });
    return picker;
}

void PlaylistSheet::retranslate()
{
    retranslateFrame();
    m_link->setPlaceholderText(L10n::text(u"dm.playlist.placeholder"));
    m_fetch->setText(L10n::text(u"dm.playlist.fetch"));
    m_kindLabel->setText(L10n::text(u"dm.add.as"));
    // The segments' titles are fixed when made: a new picker in the old
    // one's place, on the same kind.
    if (m_kindPicker->items().first().title != L10n::text(u"download.video")) {
        ui::GreenSegmented *fresh = makeKindPicker();
        // replaceWidget() hands back the old layout item, which the caller must delete; that
        // leaves the old picker itself alive, hence the second delete.
        delete m_kindRow->replaceWidget(m_kindPicker, fresh);
        delete m_kindPicker;
        m_kindPicker = fresh;
    }
    m_cancel->setText(L10n::text(u"common.cancel"));
    // A failure's text is described again in the language of now.
    if (m_failure) {
        m_error->setText(actions::describeError(m_failure));
    }
    refresh();
}

PlaylistSheet::~PlaylistSheet()
{
    // A listing still under way is not waited for; its result goes nowhere.
    m_listing.discard();
}

// The key of an entry in m_picked. Filling, testing and removing picks all go through this
// function, so they agree on the spelling of an address; it also labels entries without a title.
QString PlaylistSheet::linkText(const DownloadClient::ListEntry &entry)
{
    return entry.url.toString(QUrl::FullyEncoded);
}

void PlaylistSheet::setLink(const QString &link)
{
    m_link->setText(link);
}

void PlaylistSheet::setKind(DownloadKind kind)
{
    m_kind = kind;
    m_kindPicker->setSelection(int(kind));
}

QString PlaylistSheet::errorText() const
{
    // isHidden() rather than isVisible(): a label in a sheet that isn't on screen yet is not
    // visible, though its error is set.
    return m_error->isHidden() ? QString() : m_error->text();
}

QAbstractButton *PlaylistSheet::toggleButton() const
{
    return m_toggle;
}

void PlaylistSheet::fetch()
{
    const std::optional<QUrl> link = downloads::LinkTools::firstLink(m_link->text());
    // The button is disabled in both cases as well, but this slot guards itself: a second listing
    // can't start while one is under way.
    if (!link || m_busy) {
        return;
    }
    m_busy = true;
    // Cleared together with the text, or a later change of language would bring the old failure's
    // message back.
    m_failure = nullptr;
    m_error->clear();
    m_error->hide();
    // Runs after m_busy is set, so it disables the button and shows the bar. Entries of an earlier
    // listing stay shown and can still be queued meanwhile.
    refresh();
    // The task works on its own copies of the function and the link, so it needs nothing from the
    // sheet while it runs.
    auto lister = m_services.listPlaylist;
    m_listing = foundation::runTask<DownloadClient::Playlist>(
        this,
        [lister, link = *link](const foundation::TaskControl &control) { return lister(link, control.cancellation); },
        {},
        [this](foundation::TaskOutcome<DownloadClient::Playlist> outcome) { listed(std::move(outcome)); });
}

void PlaylistSheet::listed(foundation::TaskOutcome<DownloadClient::Playlist> outcome)
{
    // Reset on success and failure alike, before the closing refresh(), which would otherwise
    // leave the fetch button disabled.
    m_busy = false;
    if (outcome.hasValue()) {
        m_title = outcome.value().title;
        m_entries = outcome.value().entries;
        // Picks from an earlier listing are dropped and every new entry starts picked.
        m_picked.clear();
        for (const DownloadClient::ListEntry &entry : std::as_const(m_entries)) {
            m_picked.insert(linkText(entry));
        }
        rebuildEntries();
    } else {
        // A failure leaves the earlier title, entries and picks untouched, so they remain usable
        // under the error.
        m_failure = outcome.error();
        m_error->setText(actions::describeError(m_failure));
        m_error->show();
    }
    refresh();
    Q_EMIT listingFinished();
}

// Replaces the rows by one checkbox per entry, in the same order. The checks are not set here, so
// a refresh() has to follow.
void PlaylistSheet::rebuildEntries()
{
    for (ui::GreenCheckbox *box : std::as_const(m_boxes)) {
        box->deleteLater();
    }
    // Emptied at once, because the old boxes live on until the event loop deletes them and
    // refresh() must not reach them.
    m_boxes.clear();
    // takeAt() passes ownership of the layout item, not of its widget. The loop also removes the
    // stretch left by the previous build.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item;
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const DownloadClient::ListEntry &entry = m_entries.at(i);
        // The service's title, shown as it reads, whatever it holds.
        const QString label = QString::number(i + 1) + QStringLiteral(". ")
                              + (entry.title.isEmpty() ? linkText(entry) : L10n::outsideName(entry.title));
        auto *box = new ui::GreenCheckbox(label, m_rows->parentWidget());
        box->setCheckable(true);
        // Captured by value, so the handler doesn't depend on the entry's position or on m_entries
        // staying as it is.
        const QString key = linkText(entry);
        connect(box, &QAbstractButton::toggled, this, [this, key](bool on) {
            if (on) {
                m_picked.insert(key);
            } else {
                m_picked.remove(key);
            }
            refresh();
        });
        m_rows->addWidget(box);
        m_boxes.append(box);
    }
    // Takes up the spare height, so a short list sits at the top instead of spreading out.
    m_rows->addStretch(1);
}

void PlaylistSheet::refresh()
{
    m_fetch->setEnabled(!m_busy && downloads::LinkTools::firstLink(m_link->text()).has_value());
    m_progress->setVisible(m_busy);
    // The text decides: an empty message hides the label, so its space in the column is given up.
    m_error->setVisible(!m_error->text().isEmpty());
    m_listPart->setVisible(!m_entries.isEmpty());
    m_header->setText(m_title.isEmpty() ? L10n::text(u"dm.playlist.items", QString::number(m_entries.size()))
                                        : L10n::outsideName(m_title));
    m_toggle->setText(m_picked.size() == m_entries.size() ? L10n::text(u"dm.selectNone") : L10n::text(u"dm.selectAll"));
    // Box i belongs to entry i.
    for (qsizetype i = 0; i < m_boxes.size() && i < m_entries.size(); ++i) {
        // setChecked() would emit toggled, whose handler edits m_picked and calls refresh() again
        // from inside this loop.
        const QSignalBlocker quiet(m_boxes.at(i));
        m_boxes.at(i)->setChecked(m_picked.contains(linkText(m_entries.at(i))));
    }
    // Counts the picks, not the entries: 3 picked out of 5 shows 3, and with none picked the
    // button is disabled.
    m_add->setText(L10n::text(u"dm.playlist.queue", QString::number(m_picked.size())));
    m_add->setEnabled(!m_picked.isEmpty());
}

void PlaylistSheet::toggleAll()
{
    if (m_picked.size() == m_entries.size()) {
        m_picked.clear();
    } else {
        for (const DownloadClient::ListEntry &entry : std::as_const(m_entries)) {
            m_picked.insert(linkText(entry));
        }
    }
    // Only the set was changed above; this brings the boxes, the toggle's text and the count in
    // line with it.
    refresh();
}

void PlaylistSheet::add()
{
    DownloadsCenter &center = *m_services.center;
    // Walks the entries rather than the picks, so downloads are added in playlist order whatever
    // order they were ticked in.
    for (const DownloadClient::ListEntry &entry : std::as_const(m_entries)) {
        if (!m_picked.contains(linkText(entry))) {
            continue;
        }
        // Counted once per queued entry, not once per press of the button.
        m_services.telemetry->countToolUse(QStringLiteral("download.media"));
        center.engine().add(downloads::DownloadSource::api(entry.url, m_kind.rawValue()),
                            center.downloadFolder(),
                            std::nullopt,
                            downloads::DownloadQueue::mainID.toString(),
                            std::nullopt,
                            true);
        m_services.toast->showDone(L10n::text(u"dm.added"), linkText(entry), {});
    }
    // Closes the sheet only after the loop has handed every picked entry to the engine.
    accept();
}

} // namespace ostrel::downloadsui
