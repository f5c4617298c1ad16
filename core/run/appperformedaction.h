#pragma once

#include "actions/fileaction.h"

#include <QPointF>

class QObject;

namespace ostrel::run {

// A petal the application performs itself on the main thread (the share
// petals, the queue-download petal) instead of a background run. It answers
// only success or failure; the runner never calls its `run`.
class AppPerformedAction : public actions::FileAction {
public:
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

    // Performs on the dropped items. `window` is the wheel's panel, `point` the
    // drop or click point in screen coordinates. True means success. Main
    // thread only.
    virtual bool perform(const QList<QUrl> &urls, QObject *window, QPointF point) const = 0;

private:
    actions::ActionDeclaration m_declaration;
};

} // namespace ostrel::run
