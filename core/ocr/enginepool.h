#pragma once

#include "tesseractengine.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::ocr {

// The recognisers of one run of a text petal, lent to its workers one
// picture or page at a time and taken back for the next: loading the models
// costs about as much as reading a short page, so it is paid once per worker
// rather than once per picture. It never holds more engines than were lent at
// once (one per core at most); they go with the pool. Thread-safe; the pool
// must outlive its leases.
class EnginePool final {
public:
    explicit EnginePool(QStringList models);
    ~EnginePool();
    Q_DISABLE_COPY_MOVE(EnginePool)

    // One engine, this thread's until the lease ends.
    class Lease final {
    public:
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();
        Q_DISABLE_COPY(Lease)

        TesseractEngine &operator*() const { return *m_engine; }
        TesseractEngine *operator->() const { return m_engine.get(); }

    private:
        friend class EnginePool;
        Lease(EnginePool *pool, std::unique_ptr<TesseractEngine> engine);
        void giveBack();

        EnginePool *m_pool;
        std::unique_ptr<TesseractEngine> m_engine;
    };

    // An idle engine, or a new one when all are lent. Throws like
    // TesseractEngine's constructor.
    Lease take();

private:
    const QStringList m_models;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TesseractEngine>> m_idle;
};

} // namespace ostrel::ocr
