/*
 * Builds the settings window's content and swaps the page of the shown tab in place. A choice in
 * the tab bar is written to the shared state, whose tabChanged signal calls showTab(), which sets
 * the bar's selection and puts a newly made page into the scroll area. A language change runs
 * build() again, which drops the whole card and makes a new one. build() ends in showTab(), so the
 * tab bar and the scroll area must exist by then.
 */
#include "settingsroot.h"

#include "aboutsettingsview.h"
#include "fadingscrollarea.h"
#include "generalsettingsview.h"
#include "petalsettingsview.h"
#include "settingsstate.h"
#include "textstyle.h"
#include "wheelsettingsview.h"

#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "ui/applanguage.h"
#include "ui/glasscard.h"
#include "ui/glasssegmented.h"
#include "ui/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel::settings {

using localisation::L10n;

SettingsRoot::SettingsRoot(WindowServices services, SettingsState &state, QList<SettingsTab> tabs, QWidget *parent)
    : QWidget(parent)
    , m_services(resolved(std::move(services)))
    , m_state(state)
    , m_tabs(std::move(tabs))
{
    setObjectName(QStringLiteral("settingsRoot"));
    setFixedSize(width, height);
    auto *layout = new QVBoxLayout(this);
    // The desktop's title bar stands above the window, so the top needs no
    // more room than the other sides.
    layout->setContentsMargins(22, 22, 22, 22);
    build();
    connect(&m_state, &SettingsState::tabChanged, this, &SettingsRoot::showTab);
    connect(m_services.settings, &shell::AppSettings::languageChanged, this, [this] {
        // This view is the timer's context, so a rebuild still waiting is dropped when the view
        // goes.
        QTimer::singleShot(0, this, [this] {
            // The new language's page stands where the old one was scrolled
            // to (as far as its own length allows): the language control is
            // near the bottom of the General tab.
            const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
            // This replaces the scroll area with one that starts at the top, which is why the old
            // offset is read first.
            build();
            // The new page's length is known once its layouts have run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The bar limits the value to its range: an offset of 300 with a new maximum of 240
            // gives 240. Before the layouts have run, the range would not yet fit the new page.
            m_scroll->verticalScrollBar()->setValue(scrolled);
            Q_EMIT rebuilt();
        });
    });
}

SettingsRoot::~SettingsRoot() = default;

void SettingsRoot::build()
{
    // Null on the first build. Later the old card is hidden at once, because deleteLater() removes
    // it only when control is back in the event loop, and until then both cards would take up room
    // in the layout.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    ui::AppLanguage::apply(this);
    // Set on the root, so that children without a text colour of their own inherit it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, TextStyle::primary());
    setPalette(palette);

    auto *card = new ui::GlassCard(24, 0.04, this);
    card->setObjectName(QStringLiteral("settingsCard"));
    m_card = card;
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 10);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 18, 22, 14);
    header->setSpacing(14);
    auto *heading = TextStyle::label(L10n::text(u"settings.heading"), TextStyle::heading(), card);
    heading->setObjectName(QStringLiteral("heading"));
    header->addWidget(heading);
    header->addStretch(1);
    QList<ui::GlassSegmented::Item> items;
    for (const SettingsTab tab : std::as_const(m_tabs)) {
        items.append({ rawValue(tab), L10n::text(titleKey(tab)), symbol(tab) });
    }
    m_tabBar = new ui::GlassSegmented(items, rawValue(m_state.tab()), card);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    // The bar carries tabs as their raw strings; a value that names no tab is ignored.
    connect(m_tabBar, &ui::GlassSegmented::selectionChanged, this, [this](const QVariant &value) {
        if (const auto tab = settingsTabFromRaw(value.toString())) {
            m_state.setTab(*tab);
        }
    });
    header->addWidget(m_tabBar);
    stack->addLayout(header);

    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    // The line is nothing but its background, so it needs the fill; its colour is white at 0.12 ×
    // 0.5 = 0.06 opacity.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, ui::Palette::withOpacity(Qt::white, 0.12 * 0.5));
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);

    m_scroll = new FadingScrollArea(14, 28, card);
    m_scroll->setObjectName(QStringLiteral("content"));
    stack->addWidget(m_scroll, 1);
    layout()->addWidget(card);
    showTab(m_state.tab());
}

void SettingsRoot::showTab(SettingsTab tab)
{
    // Needed when the tab was changed from outside the bar, as the window controller's show()
    // does. Should the bar report this selection back, the state ignores it as unchanged.
    if (m_tabBar) {
        m_tabBar->setSelection(rawValue(tab));
    }
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 32);
    column->setSpacing(12);
    // The view is made anew on each call, so whatever a tab keeps only in its widgets is lost on
    // leaving it.
    m_content = makeTab(tab, page);
    column->addWidget(m_content);
    // Takes up the spare height, so that a short tab stays at the top.
    column->addStretch(1);
    // The old page goes with the scroll area's widget.
    m_scroll->setWidget(page);
    // The card shows through: the scroll area would paint the page.
    page->setAutoFillBackground(false);
}

QWidget *SettingsRoot::makeTab(SettingsTab tab, QWidget *parent)
{
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettingsView(m_services, parent);
    case SettingsTab::wheels:
        return new WheelSettingsView(*m_services.settings, parent);
    case SettingsTab::petals:
        return new PetalSettingsView(*m_services.settings, *m_services.registry, parent);
    case SettingsTab::about:
        return new AboutSettingsView(m_services, parent);
    }
    // Reached only by a value outside the enumeration; the page then stays empty but valid.
    return new QWidget(parent);
}

} // namespace ostrel::settings
