#pragma once

#include "run/recentstore.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace ostrel::ui {
class ElidedLabel;
class SymbolButton;
} // namespace ostrel::ui

namespace ostrel::orb {

// One of the panel's two large buttons: a symbol over a one-line title on a
// glass card (radius 14), as wide as it is given. Main thread only.
class OrbTile final : public QAbstractButton {
    Q_OBJECT

public:
    OrbTile(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// One recent result in the panel: a green check, the name of its first
// output (its title when it made none) over its title, and its reveal and
// run-again buttons. Reveal works while an output is still there; run again
// while it has inputs and every one is still there; both are worked out
// when the row is made (the panel makes its rows each time it opens).
class OrbRecentRow final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QList<QUrl> &outputs)> reveal;
        std::function<void(const run::RecentStore::Entry &entry)> runAgain;
    };

    OrbRecentRow(const run::RecentStore::Entry &entry, Actions actions, QWidget *parent = nullptr);

    // The first line: the first output's file name, else the title.
    static QString firstLine(const run::RecentStore::Entry &entry);

    ui::SymbolButton &revealButton() const { return *m_reveal; }
    ui::SymbolButton &againButton() const { return *m_again; }
    QString shownName() const;

private:
    ui::ElidedLabel *m_name = nullptr;
    ui::SymbolButton *m_reveal = nullptr;
    ui::SymbolButton *m_again = nullptr;
};

} // namespace ostrel::orb
