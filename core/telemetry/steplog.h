#pragma once

#include <QStringList>

#include <mutex>

namespace ostrel::telemetry {

// The trail of the last steps, for error and crash reports. Any thread: lines
// are appended under a lock. Held in memory only until reports are sent.
class StepLog final {
public:
    static constexpr int capacity = 20;
    static constexpr int lineLength = 60;

    StepLog() = default;
    Q_DISABLE_COPY_MOVE(StepLog)

    // Appends the line cut to its first 60 characters; only the last 20 stay.
    void append(const QString &line);
    QStringList lines() const;

private:
    mutable std::mutex m_lock;
    QStringList m_lines;
};

} // namespace ostrel::telemetry
