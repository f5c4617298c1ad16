/*
 * Keeps a bounded list of text lines behind one mutex and converts such lists to and from JSON.
 * The conversions are static and take no lock, so they work on the copies that append() and
 * lines() return.
 */
#include "steplog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ostrel::telemetry {

QStringList StepLog::append(const QString &line)
{
    const std::lock_guard guard(m_lock);
    m_lines.append(line.left(lineLength));
    while (m_lines.size() > capacity) {
        m_lines.removeFirst();
    }
    return m_lines;
}

QStringList StepLog::lines() const
{
    const std::lock_guard guard(m_lock);
    return m_lines;
}

void StepLog::replace(const QStringList &lines)
{
    // Nothing is cut or counted here; an overlong list shrinks at the next append, whose loop may
    // then remove several lines.
    const std::lock_guard guard(m_lock);
    m_lines = lines;
}

QByteArray StepLog::encode(const QStringList &lines)
{
    return QJsonDocument(QJsonArray::fromStringList(lines)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> StepLog::decode(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QStringList lines;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString()) {
            return std::nullopt;
        }
        lines.append(value.toString());
    }
    return lines;
}

} // namespace ostrel::telemetry
