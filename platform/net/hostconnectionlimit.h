#pragma once

#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace ostrel::foundation
{
class CancellationToken;
}

namespace ostrel::net
{

// At most `perHost` transfers at once to one host (scheme, name and port).
// Further transfers wait for a slot in the order the lock hands it out. Safe
// from any thread; the limit must outlive every slot taken from it.
class HostConnectionLimit final
{
public:
    // A taken slot; released when destroyed.
    class Slot final
    {
    public:
        Slot() = default;
        Slot(Slot &&other) noexcept;
        Slot &operator=(Slot &&other) noexcept;
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;
        ~Slot();

    private:
        friend class HostConnectionLimit;
        Slot(HostConnectionLimit *owner, QString host);
        void release();

        HostConnectionLimit *m_owner = nullptr;
        QString m_host;
    };

    explicit HostConnectionLimit(int perHost);
    HostConnectionLimit(const HostConnectionLimit &) = delete;
    HostConnectionLimit &operator=(const HostConnectionLimit &) = delete;

    int perHost() const { return m_perHost; }

    // Waits for a slot; none when `cancel` is cancelled first.
    std::optional<Slot> acquire(const QString &host, const foundation::CancellationToken &cancel);
    // A slot when one is free now, else none.
    std::optional<Slot> tryAcquire(const QString &host);

private:
    void release(const QString &host);

    const int m_perHost;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::map<QString, int> m_inUse;
};

} // namespace ostrel::net
