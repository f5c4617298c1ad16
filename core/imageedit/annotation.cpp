/*
 * Converts marks between Annotation values and the JSON text the editor passes. Decoding stops at
 * the first thing it cannot read, and that failure travels from fromJson up to decodeList, so a
 * partly read list never gets out. Both directions share one table of kind names, so a kind
 * written here can be read back. Points keep however many numbers they arrived with; pointX and
 * pointY fill in a missing one only when asked.
 */
#include "annotation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace ostrel::imageedit {
namespace {

struct KindName {
    Annotation::Kind kind;
    const char16_t *name;
};

// Both lookups scan this table, so a new Kind needs a row here. Without one, kindName gives an
// empty string, toJson writes it, and fromJson then refuses the mark.
constexpr KindName kindNames[] = {
    { Annotation::Kind::rect, u"rect" },   { Annotation::Kind::ellipse, u"ellipse" },
    { Annotation::Kind::arrow, u"arrow" }, { Annotation::Kind::pen, u"pen" },
    { Annotation::Kind::text, u"text" },   { Annotation::Kind::highlight, u"highlight" },
};

// JSON numbers that are not finite cannot occur in JSON text; a number is
// anything QJsonValue reads as a double.
std::optional<double> numberOf(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return std::nullopt;
    }
    return value.toDouble();
}

} // namespace

QString Annotation::kindName(Kind kind)
{
    for (const KindName &entry : kindNames) {
        if (entry.kind == kind) {
            return QString::fromUtf16(entry.name);
        }
    }
    return {};
}

std::optional<Annotation::Kind> Annotation::kindFromName(const QString &name)
{
    for (const KindName &entry : kindNames) {
        if (name == QStringView(entry.name)) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

double Annotation::pointX(qsizetype index) const
{
    // The index must be below points.size(), since at() does not allow for a missing point; only
    // the numbers inside a point may be missing. A point [0.4] reads as x 0.4 and y 0.
    const QList<double> &point = points.at(index);
    return point.isEmpty() ? 0.0 : point.at(0);
}

double Annotation::pointY(qsizetype index) const
{
    const QList<double> &point = points.at(index);
    return point.size() < 2 ? 0.0 : point.at(1);
}

QJsonObject Annotation::toJson() const
{
    QJsonArray pointArray;
    for (const QList<double> &point : points) {
        QJsonArray pair;
        for (double value : point) {
            pair.append(value);
        }
        pointArray.append(pair);
    }
    QJsonObject object {
        { QStringLiteral("kind"), kindName(kind) },
        { QStringLiteral("points"), pointArray },
        { QStringLiteral("color"), color },
        { QStringLiteral("width"), width },
    };
    // An unset text leaves the key out while an empty one is written as "", so the two are still
    // different after reading back.
    if (text) {
        object.insert(QStringLiteral("text"), *text);
    }
    return object;
}

std::optional<Annotation> Annotation::fromJson(const QJsonObject &object)
{
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    const QJsonValue pointsValue = object.value(QStringLiteral("points"));
    const QJsonValue colorValue = object.value(QStringLiteral("color"));
    const QJsonValue widthValue = object.value(QStringLiteral("width"));
    const QJsonValue textValue = object.value(QStringLiteral("text"));
    if (!kindValue.isString() || !pointsValue.isArray() || !colorValue.isString()) {
        return std::nullopt;
    }
    const auto kind = kindFromName(kindValue.toString());
    // An absent "width" is an undefined value, which numberOf refuses just like a wrong type; no
    // default is filled in.
    const auto width = numberOf(widthValue);
    if (!kind || !width) {
        return std::nullopt;
    }
    Annotation mark;
    mark.kind = *kind;
    mark.color = colorValue.toString();
    mark.width = *width;
    // The number of points is not compared with the kind: a rect with one point decodes here, and
    // the renderer skips it when drawing.
    for (const QJsonValue &pointValue : pointsValue.toArray()) {
        if (!pointValue.isArray()) {
            return std::nullopt;
        }
        QList<double> point;
        for (const QJsonValue &element : pointValue.toArray()) {
            const auto number = numberOf(element);
            if (!number) {
                return std::nullopt;
            }
            point.append(*number);
        }
        mark.points.append(point);
    }
    // A string is kept even when empty, an absent key or null leaves the text unset, and another
    // type, such as the number 5, refuses the mark.
    if (textValue.isString()) {
        mark.text = textValue.toString();
    } else if (!textValue.isUndefined() && !textValue.isNull()) {
        return std::nullopt;
    }
    return mark;
}

QByteArray Annotation::encodeList(const QList<Annotation> &marks)
{
    QJsonArray array;
    for (const Annotation &mark : marks) {
        array.append(mark.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Annotation>> Annotation::decodeList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<Annotation> marks;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        const auto mark = fromJson(value.toObject());
        if (!mark) {
            return std::nullopt;
        }
        marks.append(*mark);
    }
    return marks;
}

} // namespace ostrel::imageedit
