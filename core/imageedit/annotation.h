#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::imageedit {

// One mark of the annotate editor. Points are [x, y] pairs of fractions of
// the picture's width and height from its top-left corner (a missing element
// counts as 0, further elements are ignored); `width` is a fraction of the
// picture's shorter side; `color` is colour text. Pure values; any thread.
struct Annotation {
    enum class Kind { rect, ellipse, arrow, pen, text, highlight };

    Kind kind = Kind::rect;
    QList<QList<double>> points;
    QString color;
    double width = 0;
    std::optional<QString> text;

    // The kind's name as the JSON holds it ("rect" ... "highlight").
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);

    // Point `index` as (x, y) fractions; a missing element is 0.
    double pointX(qsizetype index) const;
    double pointY(qsizetype index) const;

    // The JSON object: "kind", "points", "color", "width", and "text" only
    // when there is one.
    QJsonObject toJson() const;
    // None unless the object has "kind" (one of the six names), "points" (an
    // array of arrays of numbers), "color" (text) and "width" (a number);
    // "text" may be absent or null; other keys are ignored.
    static std::optional<Annotation> fromJson(const QJsonObject &object);

    // The editor's "shapes" option: a JSON array of marks.
    static QByteArray encodeList(const QList<Annotation> &marks);
    // None when the bytes are not a JSON array of marks; one bad mark spoils
    // the whole array.
    static std::optional<QList<Annotation>> decodeList(const QByteArray &json);

    bool operator==(const Annotation &) const = default;
};

} // namespace ostrel::imageedit
