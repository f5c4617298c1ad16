#pragma once

#include <QStringView>

#include <optional>

namespace ostrel::actions {

// The case of a raw-valued enumeration (ActionMode, EditorKind, FileKind) whose
// raw value is exactly `raw`, or none.
template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (E value : E::allCases()) {
        if (value.rawValue() == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace ostrel::actions
