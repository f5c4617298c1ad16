#pragma once

#include "actions/fileaction.h"

#include <QList>

#include <functional>
#include <optional>

namespace ostrel::catalogue {

// One row of the tool list: the fixed declaration, the interaction of the
// editor-driven rows, and how the action is made (every row has a maker).
struct ToolRow {
    actions::ActionDeclaration declaration;
    std::optional<actions::EditorKind> editor;
    std::function<actions::ActionPtr(const ToolRow &)> make;
};

// The 21 tool rows, in their fixed order.
class ToolActions final {
public:
    ToolActions() = delete;
    static const QList<ToolRow> &rows();
    // One action per row, in row order.
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::catalogue
