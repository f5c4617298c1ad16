#pragma once

#include "actions/actionregistry.h"
#include "actions/fileaction.h"

#include <QList>

namespace ostrel::catalogue {

// Every built-in action, from eight lists in a fixed order: image conversion,
// PDF conversion, document conversion, tools, audio, video, download, general.
// Each list comes from a library of its own, opened when first needed.
class BuiltInActions final {
public:
    BuiltInActions() = delete;
    // The eight lists, each made on the registry's first need of it.
    static QList<actions::ActionFamily> families();
    // Every list, built anew on every call.
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::catalogue
