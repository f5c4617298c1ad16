#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <cmath>
#include <optional>

// Strict readers of report and state fields: a value of the wrong JSON type
// reads as nothing, so that a record with such a field fails as a whole.
namespace ostrel::telemetry::json {

inline std::optional<QString> text(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

inline std::optional<bool> boolean(const QJsonValue &value)
{
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// A JSON number that is a whole number within the range of int.
inline std::optional<int> integer(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < -2147483648.0 || number > 2147483647.0) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

inline std::optional<QStringList> texts(const QJsonValue &value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString()) {
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

inline std::optional<QMap<QString, int>> counts(const QJsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    QMap<QString, int> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<int> count = integer(it.value());
        if (!count) {
            return std::nullopt;
        }
        map.insert(it.key(), *count);
    }
    return map;
}

inline QJsonObject countsObject(const QMap<QString, int> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

// Reads an optional field: absent is fine (nothing), present with the wrong
// type fails the record (`ok` becomes false).
template <typename T, typename Reader>
std::optional<T> optionalField(const QJsonObject &object, const QString &key, Reader read, bool &ok)
{
    if (!object.contains(key)) {
        return std::nullopt;
    }
    std::optional<T> value = read(object.value(key));
    if (!value) {
        ok = false;
    }
    return value;
}

// Reads a required field: absent or of the wrong type fails the record.
template <typename T, typename Reader>
T requiredField(const QJsonObject &object, const QString &key, Reader read, bool &ok)
{
    std::optional<T> value = object.contains(key) ? read(object.value(key)) : std::nullopt;
    if (!value) {
        ok = false;
        return T();
    }
    return *value;
}

} // namespace ostrel::telemetry::json
