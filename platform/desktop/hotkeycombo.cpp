#include "hotkeycombo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace ostrel::desktop {
namespace {

std::optional<quint32> unsigned32(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<quint32>(number);
}

} // namespace

HotKeyCombo HotKeyCombo::defaultCombo()
{
    return HotKeyCombo { 49, 0x1800, QStringLiteral("\u2303\u2325Space") };
}

QList<HotKeyCombo> HotKeyCombo::presets()
{
    return {
        defaultCombo(),
        HotKeyCombo { 0, 0x1800, QStringLiteral("\u2303\u2325A") },
        HotKeyCombo { 49, 0x300, QStringLiteral("\u21E7\u2318Space") },
        HotKeyCombo { 17, 0x1900, QStringLiteral("\u2303\u2325\u2318T") },
        HotKeyCombo {},
    };
}

QByteArray HotKeyCombo::toJson() const
{
    const QJsonObject object { { QStringLiteral("keyCode"), static_cast<qint64>(keyCode) },
                               { QStringLiteral("modifiers"), static_cast<qint64>(modifiers) },
                               { QStringLiteral("label"), label } };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HotKeyCombo> HotKeyCombo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const std::optional<quint32> keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const std::optional<quint32> modifiers = unsigned32(object.value(QStringLiteral("modifiers")));
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!keyCode || !modifiers || !label.isString()) {
        return std::nullopt;
    }
    return HotKeyCombo { *keyCode, *modifiers, label.toString() };
}

} // namespace ostrel::desktop
