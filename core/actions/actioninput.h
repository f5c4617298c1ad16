#pragma once

#include "filekind.h"

#include <QList>
#include <QSet>
#include <QUrl>

#include <initializer_list>

namespace ostrel::actions {

// One run's input: the dropped or chosen items in drop order, one kind each.
class ActionInput final {
public:
    ActionInput() = default;
    // Classifies each URL (FileKind::classify), in order.
    explicit ActionInput(QList<QUrl> urls);
    // For inputs classified elsewhere (the wheel classifies off the UI
    // thread). `kinds` has one entry per URL. With no URLs at all it is a
    // probe of kinds alone (which files an action takes, whatever their names).
    ActionInput(QList<QUrl> urls, QList<FileKind> kinds);

    const QList<QUrl> &urls() const { return m_urls; }
    const QList<FileKind> &kinds() const { return m_kinds; }
    qsizetype count() const { return m_urls.size(); }
    QSet<FileKind> kindSet() const;

    // True when every kind of the input is in `allowed` (true for no kinds).
    bool allKinds(std::initializer_list<FileKind> allowed) const;
    bool allKinds(const QList<FileKind> &allowed) const;
    // True when the input has at least one kind and allKinds holds.
    bool onlyKinds(std::initializer_list<FileKind> allowed) const;
    bool onlyKinds(const QList<FileKind> &allowed) const;

    bool operator==(const ActionInput &) const = default;

private:
    QList<QUrl> m_urls;
    QList<FileKind> m_kinds;
};

} // namespace ostrel::actions
