#pragma once

#include "neighbours.h"

#include "editors/editorwindowcontroller.h"

namespace ostrel::launch {

// The editors as the launch sequence reaches them: the editor hook opens the
// application's editor window. Ending it (the end of the process) ends an
// open editor without an answer, while the window system still exists.
class EditorsNeighbour final : public EditorPresenter {
public:
    explicit EditorsNeighbour(editors::EditorServices services);
    ~EditorsNeighbour() override;
    Q_DISABLE_COPY_MOVE(EditorsNeighbour)

    void present(actions::EditorKind kind,
                 const actions::ActionPtr &action,
                 const QList<QUrl> &urls,
                 const QList<actions::FileKind> &kinds,
                 run::ActionRunner::EditorAnswer answer) override;

private:
    editors::EditorServices m_services;
};

} // namespace ostrel::launch
