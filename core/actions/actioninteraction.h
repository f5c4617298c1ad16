/*
 * Describes what comes between choosing an action and running it, as a tagged value whose kind
 * decides which other member counts. The constructor is private, so values start from the static
 * factories, and these leave the fields empty for all kinds but options. EditorKind has no empty
 * state; the kinds without an editor carry crop as filler, so check kind() before relying on
 * editorKind().
 */
#pragma once

#include "actionmode.h"
#include "optionfield.h"

namespace ostrel::actions {

// How a chosen petal proceeds before its run.
class ActionInteraction final {
public:
    enum class Kind { options, editor, immediate, appHandled };

    static ActionInteraction options(QList<OptionField> fields)
    {
        return ActionInteraction(Kind::options, std::move(fields), EditorKind::crop);
    }
    static ActionInteraction editor(EditorKind kind) { return ActionInteraction(Kind::editor, {}, kind); }
    static ActionInteraction immediate() { return ActionInteraction(Kind::immediate, {}, EditorKind::crop); }
    static ActionInteraction appHandled() { return ActionInteraction(Kind::appHandled, {}, EditorKind::crop); }

    Kind kind() const { return m_kind; }
    // The fields of an `options` interaction; empty otherwise.
    const QList<OptionField> &fields() const { return m_fields; }
    // The editor of an `editor` interaction.
    EditorKind editorKind() const { return m_editor; }

    // Compares just the member that the kind gives meaning to; two immediate interactions are
    // equal with nothing more to check.
    bool operator==(const ActionInteraction &other) const
    {
        if (m_kind != other.m_kind) {
            return false;
        }
        if (m_kind == Kind::options) {
            return m_fields == other.m_fields;
        }
        if (m_kind == Kind::editor) {
            return m_editor == other.m_editor;
        }
        return true;
    }

private:
    ActionInteraction(Kind kind, QList<OptionField> fields, EditorKind editor)
        : m_kind(kind)
        , m_fields(std::move(fields))
        , m_editor(editor)
    {
    }

    Kind m_kind;
    QList<OptionField> m_fields;
    EditorKind m_editor;
};

} // namespace ostrel::actions
