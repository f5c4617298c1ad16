#pragma once

#include "catalogue/toolactions.h"

#include <QString>

#include <gtest/gtest.h>

namespace ostrel::test {

// The tool petal `id` as the catalogue makes it (a test failure when there is
// none). For tests that link the catalogue.
inline actions::ActionPtr toolAction(const QString &id)
{
    for (const auto &action : catalogue::ToolActions::all()) {
        if (action->id() == id) {
            return action;
        }
    }
    ADD_FAILURE() << "no action " << id.toStdString();
    return {};
}

} // namespace ostrel::test
