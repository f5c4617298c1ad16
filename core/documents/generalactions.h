#pragma once

#include "actions/fileaction.h"

#include <QList>

namespace ostrel::documents {

// The general list of the catalogue: Zip, then Extract.
class GeneralActions final {
public:
    GeneralActions() = delete;
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::documents
