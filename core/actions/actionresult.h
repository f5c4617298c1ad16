#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ostrel::actions {

// What a successful run returns.
struct ActionResult {
    QList<QUrl> outputs;
    std::optional<QString> noteKey;
    QStringList noteArgs;
};

} // namespace ostrel::actions
