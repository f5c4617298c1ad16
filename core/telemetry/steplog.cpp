#include "steplog.h"

namespace ostrel::telemetry {

void StepLog::append(const QString &line)
{
    const std::lock_guard guard(m_lock);
    m_lines.append(line.left(lineLength));
    while (m_lines.size() > capacity) {
        m_lines.removeFirst();
    }
}

QStringList StepLog::lines() const
{
    const std::lock_guard guard(m_lock);
    return m_lines;
}

} // namespace ostrel::telemetry
