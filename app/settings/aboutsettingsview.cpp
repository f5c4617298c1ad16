/*
 * Builds the About tab from top to bottom in its constructor: mark, name, version, texts, contact
 * links, buttons and the reports switch. The view keeps no setting of its own; links, the update
 * check and the switch all go through `m_services`. The acknowledgements are built only on
 * request, as a sheet that `showNotices` opens and that deletes itself when it closes. The helpers
 * at the top turn plain text into the rich text that line spacing and links need, escaping it on
 * the way.
 */
#include "aboutsettingsview.h"

#include "acknowledgementsview.h"
#include "settingrow.h"
#include "textstyle.h"

#include "desktop/urlopener.h"
#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "ui/applanguage.h"
#include "ui/brandmarkview.h"
#include "ui/glassbackdrop.h"
#include "ui/glasssecondarybutton.h"
#include "ui/glasstoggle.h"
#include "ui/palette.h"
#include "ui/smallwindow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::settings {

using localisation::L10n;

namespace {

// The column is at most 560 px wide; a text `width` wide stands centred in it.
constexpr int columnWidth = 560;

// Lines of a paragraph that wraps stand this far apart (in percent of the
// font's height): Arabic marks above and below the letters need the room.
constexpr int paragraphLineHeight = 140;

// Shows `text` in `label` as one paragraph with roomier lines.
void setParagraph(QLabel *label, const QString &text)
{
    // Line height can only be set through rich text, so the text is escaped to keep "<" and "&"
    // literal. It is inserted last, so a "%1" inside it is not taken for a placeholder.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(paragraphLineHeight).arg(text.toHtmlEscaped()));
}

// A paragraph at most `width` wide, centred in a row of its own: the row
// asks the label for its height at the width it really wraps at.
QWidget *centredText(const QString &text, const QFont &font, const QColor &color, int width, QWidget *parent)
{
    // The label starts empty because `setParagraph` fills it once it exists.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = TextStyle::label(QString(), font, row, color);
    setParagraph(label, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(width);
    line->addStretch(1);
    // The weight of 100 gives the label nearly all the width until it reaches its maximum; the
    // outer stretches then share the rest. In a row of 560 px, a label limited to 420 px leaves
    // about 70 px on each side.
    line->addWidget(label, 100);
    line->addStretch(1);
    return row;
}

// A link in the green: its label as text, `url` handed to the desktop.
QLabel *link(const QString &text, const QUrl &url, desktop::UrlOpener &opener, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // All three values go in with one `arg` call, so a percent-encoded part of the address such as
    // "%20" is not read as a placeholder by a later one.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                            ui::Palette::green().name(),
                            text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    // The label is the connection's context, so the connection ends with it. `opener` is held by
    // reference and must outlive the label.
    QObject::connect(label, &QLabel::linkActivated, label, [&opener](const QString &href) {
        opener.open(QUrl(href, QUrl::StrictMode));
    });
    return label;
}

} // namespace

QString AboutSettingsView::makerName(QStringView languageCode)
{
    // Only the exact code "ar" selects the Arabic name; a code with a region, such as "ar-EG",
    // gets the other one.
    return languageCode == u"ar" ? QStringLiteral(OSTREL_MAKER_NAME_AR) : QStringLiteral(OSTREL_MAKER_NAME);
}

QUrl AboutSettingsView::website()
{
    return QUrl(QStringLiteral(OSTREL_WEBSITE));
}

QString AboutSettingsView::supportAddress()
{
    return QStringLiteral(OSTREL_SUPPORT_EMAIL);
}

AboutSettingsView::AboutSettingsView(const WindowServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("aboutTab"));
    // A centred column, as wide as the tab up to 560 px.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 18, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(columnWidth);
    outer->addWidget(column);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *mark = new ui::BrandMarkView(column);
    mark->setFixedSize(84, 84);
    stack->addWidget(mark, 0, Qt::AlignHCenter);
    auto *name = TextStyle::label(shell::appDisplayName(), TextStyle::title2(), column);
    name->setObjectName(QStringLiteral("name"));
    stack->addWidget(name, 0, Qt::AlignHCenter);
    // Created under the tab itself; adding it to the stack makes the column its parent, like the
    // other labels.
    auto *version = TextStyle::label(L10n::text(u"about.version", shell::appVersionWithBuildShown()), TextStyle::body(), this, TextStyle::secondary());
    version->setObjectName(QStringLiteral("version"));
    stack->addWidget(version, 0, Qt::AlignHCenter);
    stack->addWidget(centredText(L10n::text(u"about.tagline"), TextStyle::body(), TextStyle::primary(), 420, column));
    stack->addWidget(centredText(L10n::text(u"about.privacy"), TextStyle::callout(), TextStyle::secondary(), 440, column));

    // Only the contacts this build has: an empty address has no link, and
    // with neither there is no row.
    const QString siteAddress = m_services.website.value_or(QString());
    const QString mailAddress = m_services.supportAddress.value_or(QString());
    if (!siteAddress.isEmpty() || !mailAddress.isEmpty()) {
        auto *links = new QHBoxLayout;
        links->setSpacing(16);
        // Equal stretches at both ends keep the row centred with one link or two.
        links->addStretch(1);
        if (!siteAddress.isEmpty()) {
            // The opener is dereferenced without a test, so it must be set whenever the build has
            // a contact.
            auto *site = link(makerName(L10n::uiLanguageCode()), QUrl(siteAddress), *m_services.opener, column);
            site->setObjectName(QStringLiteral("website"));
            links->addWidget(site);
        }
        if (!mailAddress.isEmpty()) {
            auto *mail = link(mailAddress, QUrl(QStringLiteral("mailto:") + mailAddress), *m_services.opener, column);
            mail->setObjectName(QStringLiteral("support"));
            links->addWidget(mail);
        }
        links->addStretch(1);
        stack->addLayout(links);
    }

    stack->addWidget(centredText(L10n::text(u"about.thirdParty"), TextStyle::caption(), TextStyle::secondary(), 440, column));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *notices = new ui::GlassSecondaryButton(L10n::text(u"about.acknowledgements"), column);
    notices->setObjectName(QStringLiteral("showNotices"));
    connect(notices, &QAbstractButton::clicked, this, &AboutSettingsView::showNotices);
    buttons->addWidget(notices);
    auto *updates = new ui::GlassSecondaryButton(L10n::text(u"menu.checkUpdates"), column);
    updates->setObjectName(QStringLiteral("checkUpdates"));
    // The callback is looked up at the click, so a button without one does nothing.
    connect(updates, &QAbstractButton::clicked, this, [this] {
        if (m_services.checkForUpdates) {
            m_services.checkForUpdates();
        }
    });
    buttons->addWidget(updates);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    m_reportsSwitch = new ui::GlassToggle;
    m_reportsSwitch->setObjectName(QStringLiteral("switch:reports"));
    m_reportsSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Unlike the update callback, both report functions are called without a test and must be set.
    m_reportsSwitch->setChecked(m_services.reportsEnabled());
    // `clicked` comes from the user's action only. Setting the switch inside the handler does not
    // emit it again, so the handler cannot call itself, as it could with `toggled`.
    connect(m_reportsSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_services.setReportsEnabled(on);
        // The switch shows what the service holds now.
        m_reportsSwitch->setChecked(m_services.reportsEnabled());
    });
    m_reports = new SettingRow(L10n::text(u"about.reports"), L10n::text(u"about.reports.sub"), m_reportsSwitch, column);
    m_reports->setObjectName(QStringLiteral("row:reports"));
    // The row has already received this text as its subtitle; setting it again as a paragraph
    // gives it the roomier lines.
    setParagraph(m_reports->subtitleLabel(), L10n::text(u"about.reports.sub"));
    stack->addSpacing(6);
    stack->addWidget(m_reports);
}

void AboutSettingsView::showNotices()
{
    // Allows one sheet at a time. Opening it again later needs `m_notices` to be null once the old
    // sheet is deleted.
    if (m_notices) {
        return;
    }
    // The top-level window is the parent, so the window modality blocks that window and not just
    // this tab.
    auto *sheet = new QDialog(window());
    ui::makeSmallWindow(*sheet, ui::SmallWindowKind::sheet);
    sheet->setObjectName(QStringLiteral("noticesSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(L10n::text(u"about.acknowledgements"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The backdrop fills the sheet and the view fills the backdrop, since both layouts have no
    // margins.
    auto *backdrop = new ui::GlassBackdrop(sheet, ui::GlassBackdrop::Edge::visible);
    auto *inside = new QVBoxLayout(backdrop);
    inside->setContentsMargins(0, 0, 0, 0);
    auto *view = new AcknowledgementsView(m_services.acknowledgementsPath, backdrop);
    inside->addWidget(view);
    layout->addWidget(backdrop);
    ui::AppLanguage::apply(sheet);
    // Changes one role in a copy of the sheet's palette, so the other colours stay as they are
    // after `apply`.
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::WindowText, TextStyle::primary());
    sheet->setPalette(palette);
    // Escape rejects the dialog, like the Close button.
    connect(view, &AcknowledgementsView::closeRequested, sheet, &QDialog::reject);
    // Covers every way of closing, since `reject` also ends in `finished`. Deletion waits for the
    // event loop, so the sheet is not destroyed inside its own signal.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_notices = sheet;
    // `open` returns at once, without a nested event loop, so the sheet has to live on the heap.
    sheet->open();
}

} // namespace ostrel::settings
