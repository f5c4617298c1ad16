/*
 * Keeps a kind beside each URL and answers questions from the kinds alone. The initializer-list
 * overloads forward to the QList ones, so the matching rule stands in one place.
 */
#include "actioninput.h"

#include <algorithm>

namespace ostrel::actions {

ActionInput::ActionInput(QList<QUrl> urls)
    : m_urls(std::move(urls))
{
    m_kinds.reserve(m_urls.size());
    for (const QUrl &url : m_urls) {
        m_kinds.append(FileKind::classify(url));
    }
}

ActionInput::ActionInput(QList<QUrl> urls, QList<FileKind> kinds)
    : m_urls(std::move(urls))
    , m_kinds(std::move(kinds))
{
    // Checked in debug builds only; kinds without URLs pass, as a probe needs.
    Q_ASSERT(m_urls.isEmpty() || m_urls.size() == m_kinds.size());
}

QSet<FileKind> ActionInput::kindSet() const
{
    return QSet<FileKind>(m_kinds.cbegin(), m_kinds.cend());
}

bool ActionInput::allKinds(const QList<FileKind> &allowed) const
{
    return std::all_of(m_kinds.cbegin(), m_kinds.cend(), [&](FileKind kind) { return allowed.contains(kind); });
}

bool ActionInput::allKinds(std::initializer_list<FileKind> allowed) const
{
    return allKinds(QList<FileKind>(allowed));
}

bool ActionInput::onlyKinds(const QList<FileKind> &allowed) const
{
    // all_of is true on an empty range, so emptiness has to be ruled out first.
    return !m_kinds.isEmpty() && allKinds(allowed);
}

bool ActionInput::onlyKinds(std::initializer_list<FileKind> allowed) const
{
    return onlyKinds(QList<FileKind>(allowed));
}

} // namespace ostrel::actions
