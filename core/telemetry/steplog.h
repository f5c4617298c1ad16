#pragma once

#include <QStringList>

#include <mutex>
#include <optional>

namespace ostrel::telemetry {

// The trail of the last steps, for error and crash reports. Any thread: lines
// are appended under a lock.
class StepLog final {
public:
    static constexpr int capacity = 20;
    static constexpr int lineLength = 60;

    StepLog() = default;
    Q_DISABLE_COPY_MOVE(StepLog)

    // Appends the line cut to its first 60 characters; only the last 20 stay.
    // Returns the trail as it is after the append.
    QStringList append(const QString &line);
    QStringList lines() const;
    // Puts back the trail of the previous run, as it was written.
    void replace(const QStringList &lines);

    // The trail's file form: a JSON array of the lines.
    static QByteArray encode(const QStringList &lines);
    // Nothing unless `data` is a JSON array of strings.
    static std::optional<QStringList> decode(const QByteArray &data);

private:
    mutable std::mutex m_lock;
    QStringList m_lines;
};

} // namespace ostrel::telemetry
