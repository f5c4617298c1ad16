#pragma once

#include "actions/actionmode.h"
#include "actions/fileaction.h"

#include <QPointer>
#include <QWidget>

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::shell {
class AppSettings;
}
namespace ostrel::ui {
class GreenSegmented;
}

namespace ostrel::settings {

// The Petals tab: for the chosen mode (tools first), every registered action
// of that mode in the wheel's own order, each row with its symbol and title,
// a star that makes it a favourite, arrows that move it up or down and a
// switch that takes it off the wheel. The list follows every change of the
// store at once (a starred petal jumps to the top). Main thread only.
class PetalSettingsView final : public QWidget {
    Q_OBJECT
public:
    PetalSettingsView(shell::AppSettings &settings, actions::ActionRegistry &registry, QWidget *parent = nullptr);

    actions::ActionMode mode() const { return m_mode; }
    void setMode(actions::ActionMode mode);

    // The listed petals' ids, top to bottom.
    QStringList listedIds() const;
    // The row of a petal ("petal:<id>"), null when not listed.
    QWidget *row(const QString &id) const;

    // A petal's row title: a conversion petal (title override, and an id
    // whose second part names a file kind) reads "<kind> → <override>",
    // the arrow pointing the way the language reads (L10n::conversion);
    // any other its shown title.
    static QString rowTitle(const actions::FileAction &action);
    // The titles of the listed rows, in order: each its row title, except
    // that petals sharing a title (compress, trim) add the kinds of file
    // each one takes, "Trim (Audio)" and "Trim (Video)".
    static QStringList rowTitles(const QList<actions::ActionPtr> &listed);

private:
    void rebuildList();

    shell::AppSettings &m_settings;
    actions::ActionRegistry &m_registry;
    actions::ActionMode m_mode = actions::ActionMode::tools;
    ui::GreenSegmented *m_picker = nullptr;
    QPointer<QWidget> m_list;
};

} // namespace ostrel::settings
