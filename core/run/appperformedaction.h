#pragma once

#include "actions/fileaction.h"

#include <QPointF>

#include <functional>

class QObject;

namespace ostrel::run {

// A petal the application performs itself on the main thread (the share
// petals, the queue-download petal) instead of a background run. It answers
// only success or failure; the runner never calls its `run`.
class AppPerformedAction : public actions::FileAction {
public:
    // True means success. A failure the user must hear about has been told
    // (a toast) before the answer comes.
    using Answer = std::function<void(bool succeeded)>;

    explicit AppPerformedAction(actions::ActionDeclaration declaration);

    QString id() const final { return m_declaration.id; }
    actions::ActionMode mode() const final { return m_declaration.mode; }
    QString titleKey() const final { return m_declaration.titleKey; }
    QString symbol() const final { return m_declaration.symbol; }
    int sortOrder() const final { return m_declaration.sortOrder; }
    std::optional<QString> titleOverride() const final { return std::nullopt; }
    actions::ActionInteraction interaction() const final { return actions::ActionInteraction::appHandled(); }
    // Fails at once with the unsupported-input error.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const final;

    // Performs on the dropped items and answers exactly once, on the main
    // thread: before returning, or later when the outcome depends on another
    // process (a phone's daemon, the list of applications). `window` is the
    // wheel's panel, `point` the drop or click point in screen coordinates.
    // Main thread only.
    virtual void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const = 0;

private:
    actions::ActionDeclaration m_declaration;
};

} // namespace ostrel::run
