/*
 * Lists one action mode's petals as cards that can be marked as favourites, moved and switched
 * off. A card's buttons write only to the settings; the settings' change signals then queue a
 * rebuild, which reads order, favourites and disabled ids afresh and replaces the whole list.
 * Choosing another mode rebuilds at once. Cards are found again by object name, "petal:" and the
 * action's id, so no separate record of the rows is kept.
 */
#include "petalsettingsview.h"

#include "textstyle.h"

#include "actions/actioninput.h"
#include "actions/actionregistry.h"
#include "actions/filekind.h"
#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "ui/glasscard.h"
#include "ui/fonts.h"
#include "ui/glasstoggle.h"
#include "ui/greensegmented.h"
#include "ui/palette.h"
#include "ui/symbolbutton.h"
#include "ui/symbolview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel::settings {

using actions::ActionMode;
using localisation::L10n;

PetalSettingsView::PetalSettingsView(shell::AppSettings &settings, actions::ActionRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("petalsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QList<ui::GreenSegmented::Item> items;
    for (const ActionMode mode : ActionMode::allCases()) {
        items.append({ mode.rawValue(), L10n::text(mode.titleKey()), std::nullopt, std::nullopt });
    }
    m_picker = new ui::GreenSegmented(items, m_mode.rawValue(), false, this);
    m_picker->setObjectName(QStringLiteral("mode"));
    connect(m_picker, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
        // A value that names no mode is ignored, and the list stays as it is.
        if (const auto mode = ActionMode::fromRaw(value.toString())) {
            setMode(*mode);
        }
    });
    column->addWidget(m_picker, 0, Qt::AlignLeading);

    auto *help = TextStyle::label(L10n::text(u"settings.petals.help"), TextStyle::caption(), this, TextStyle::secondary());
    help->setWordWrap(true);
    column->addWidget(help);

    // A change made from a row's own button replaces that row: the list is
    // rebuilt once the button's click has returned.
    const auto later = [this] { QTimer::singleShot(0, this, &PetalSettingsView::rebuildList); };
    // The timer's context is this view, so a rebuild still waiting when the view is destroyed
    // never runs.
    connect(&m_settings, &shell::AppSettings::favouritePetalsChanged, this, later);
    connect(&m_settings, &shell::AppSettings::petalOrderChanged, this, later);
    connect(&m_settings, &shell::AppSettings::disabledPetalsChanged, this, later);
    rebuildList();
}

void PetalSettingsView::setMode(ActionMode mode)
{
    // Stored before the rebuild, which takes its mode from here. The picker is set as well, for
    // calls that do not come from it.
    m_mode = mode;
    m_picker->setSelection(mode.rawValue());
    rebuildList();
}

// Builds a conversion's title from two sources: the format is the action's title override, the
// file kind the second part of its id, so b in a.b.c. Without an override, with fewer than three
// non-empty parts or with an unknown kind, the action's own title is used.
QString PetalSettingsView::rowTitle(const actions::FileAction &action)
{
    if (const std::optional<QString> format = action.titleOverride()) {
        const QStringList parts = action.id().split(u'.', Qt::SkipEmptyParts);
        if (parts.size() >= 3) {
            if (const auto kind = actions::FileKind::fromRaw(parts[1])) {
                return L10n::conversion(L10n::text(kind->titleKey()), *format);
            }
        }
    }
    return action.title();
}

// Works in two passes, because a title is known to be shared only once the whole list has been
// counted. The result has one title per action, in the same order.
QStringList PetalSettingsView::rowTitles(const QList<actions::ActionPtr> &listed)
{
    QStringList titles;
    QHash<QString, int> uses;
    for (const actions::ActionPtr &action : listed) {
        titles.append(rowTitle(*action));
        ++uses[titles.last()];
    }
    // Petals of one name (compress, trim) say which files each takes.
    static const QList<actions::FileKind> kinds { actions::FileKind::image, actions::FileKind::pdf,
                                                  actions::FileKind::document, actions::FileKind::audio,
                                                  actions::FileKind::video, actions::FileKind::archive,
                                                  actions::FileKind::folder };
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // The counts stay as the first pass left them while titles are rewritten, so when two rows
        // share a name both get their kinds, not just the first.
        if (uses.value(titles[i]) < 2) {
            continue;
        }
        QStringList taken;
        for (const actions::FileKind kind : kinds) {
            // Each kind is tried alone, so an action that needs several kinds together is not
            // listed under any of them.
            if (listed[i]->accepts(actions::ActionInput({}, { kind }))) {
                taken.append(L10n::text(kind.titleKey()));
            }
        }
        // An action that takes none of these kinds alone keeps its plain title, even if another
        // row shows the same one.
        if (!taken.isEmpty()) {
            QString list = taken.join(L10n::text(u"settings.petals.kindSeparator"));
            // A list of the table's own words reads in the interface's
            // direction: in Arabic its island is right to left, so "PDF"
            // after the Arabic separator stays at the list's end.
            if (L10n::languageCode() == u"ar") {
                // The invisible right-to-left mark: placed first, it sets the direction even when
                // the list begins with a Latin word.
                list.prepend(QChar(0x200F));
            }
            titles[i] = L10n::text(u"settings.petals.forKinds", titles[i], list);
        }
    }
    return titles;
}

QStringList PetalSettingsView::listedIds() const
{
    QStringList ids;
    if (!m_list) {
        return ids;
    }
    // Children come in the order they were created, which is the order of the rows. The prefix
    // "petal:" has six characters, so mid(6) leaves the bare id.
    for (const QWidget *child : m_list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().startsWith(u"petal:")) {
            ids.append(child->objectName().mid(6));
        }
    }
    return ids;
}

// Null if the id is not in the current mode's list. A returned row lasts only until the next
// rebuild, so look it up again after a change.
QWidget *PetalSettingsView::row(const QString &id) const
{
    return m_list ? m_list->findChild<QWidget *>(QStringLiteral("petal:") + id, Qt::FindDirectChildrenOnly) : nullptr;
}

void PetalSettingsView::rebuildList()
{
    // The old list is hidden at once so that it takes no room beside the new one, and deleted from
    // the event loop. Pointing m_list at the new widget straight away keeps listedIds and row from
    // seeing the old rows.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("petals"));
    m_list = list;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    // These copies serve only to draw this build's rows; the click handlers read the settings
    // again.
    const QSet<QString> favourites = m_settings.favouritePetals();
    const QSet<QString> disabled = m_settings.disabledPetals();
    const ActionMode mode = m_mode;
    const QList<actions::ActionPtr> listed = m_settings.orderedPetals(m_registry.modeActions(mode), mode);
    // Runs in step with the listed actions, so one index serves both below.
    const QStringList titles = rowTitles(listed);
    for (qsizetype index = 0; index < listed.size(); ++index) {
        const actions::ActionPtr &action = listed[index];
        const QString id = action->id();
        auto *row = new ui::GlassCard(14, 0.06, list);
        row->setObjectName(QStringLiteral("petal:") + id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(14, 8, 14, 8);
        line->setSpacing(10);
        auto *icon = new ui::SymbolView(action->symbol(), 13, ui::Palette::green(), row);
        icon->setFixedWidth(22);
        line->addWidget(icon);
        auto *title = TextStyle::label(titles[index], ui::systemFont(13, QFont::Medium), row);
        title->setObjectName(QStringLiteral("title"));
        line->addWidget(title);
        line->addStretch(1);

        const bool favourite = favourites.contains(id);
        auto *star = new ui::SymbolButton(favourite ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                          13,
                                          ui::Palette::gold(),
                                          L10n::text(u"settings.petals.favourite"),
                                          row);
        star->setObjectName(QStringLiteral("favourite"));
        connect(star, &QAbstractButton::clicked, this, [this, id] {
            // Starts from the set as it is at the click, so changes made since the row was built
            // are kept. remove() returns false when the id was absent, which makes one call both
            // the test and the removal: a favourite is dropped, any other petal added.
            QSet<QString> set = m_settings.favouritePetals();
            if (!set.remove(id)) {
                set.insert(id);
            }
            m_settings.setFavouritePetals(set);
        });
        line->addWidget(star);

        auto *up = new ui::SymbolButton(QStringLiteral("chevron.up"), 13, {}, L10n::text(u"settings.petals.up"), row);
        up->setObjectName(QStringLiteral("up"));
        // The mode is captured by value, so the move applies to the mode this row was built for.
        // The step is -1 for up and +1 for down.
        connect(up, &QAbstractButton::clicked, this, [this, id, mode] { m_settings.movePetal(id, mode, -1); });
        line->addWidget(up);
        auto *down = new ui::SymbolButton(QStringLiteral("chevron.down"), 13, {}, L10n::text(u"settings.petals.down"), row);
        down->setObjectName(QStringLiteral("down"));
        connect(down, &QAbstractButton::clicked, this, [this, id, mode] { m_settings.movePetal(id, mode, +1); });
        line->addWidget(down);

        auto *toggle = new ui::GlassToggle(QString(), row);
        toggle->setObjectName(QStringLiteral("enabled"));
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The settings store the petals that are off, so the toggle shows the opposite: an id
        // missing from the set is on.
        toggle->setChecked(!disabled.contains(id));
        // Setting the state from code does not emit clicked, so showing a stored value never
        // writes it back.
        connect(toggle, &QAbstractButton::clicked, this, [this, id](bool on) {
            QSet<QString> set = m_settings.disabledPetals();
            if (on) {
                set.remove(id);
            } else {
                set.insert(id);
            }
            m_settings.setDisabledPetals(set);
        });
        line->addWidget(toggle);
        rows->addWidget(row);
    }
    // The view's layout is the column made in the constructor, so the list lands below the picker
    // and the help text.
    layout()->addWidget(list);
}

} // namespace ostrel::settings
