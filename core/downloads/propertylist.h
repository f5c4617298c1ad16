#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace ostrel::downloads {

// Reads a property list, XML or binary ("bplist00"), into plain values:
// dictionaries become QVariantMap, arrays QVariantList, strings QString,
// integers qint64, reals double, booleans bool, data QByteArray and dates
// QDateTime. Anything malformed gives none; the reader checks every offset
// and bounds its nesting, so hostile files cannot make it read out of
// bounds or recurse without end. Pure; any thread.
class PropertyList final {
public:
    PropertyList() = delete;

    static std::optional<QVariant> read(const QByteArray &data);
};

} // namespace ostrel::downloads
