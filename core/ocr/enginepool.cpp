#include "enginepool.h"

#include "foundation/parallel.h"

namespace ostrel::ocr {

EnginePool::EnginePool(QStringList models)
    : m_models(std::move(models))
{
}

EnginePool::~EnginePool()
{
    // Letting go of the models takes a while too: all engines at once.
    foundation::parallelFor(qsizetype(m_idle.size()), foundation::CancellationToken {}, [this](qsizetype index) {
        m_idle[size_t(index)].reset();
    });
}

EnginePool::Lease EnginePool::take()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<TesseractEngine> engine = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, std::move(engine));
        }
    }
    // Loading the models takes a while: outside the lock, so workers that
    // start together load theirs at once.
    return Lease(this, std::make_unique<TesseractEngine>(m_models));
}

EnginePool::Lease::Lease(EnginePool *pool, std::unique_ptr<TesseractEngine> engine)
    : m_pool(pool)
    , m_engine(std::move(engine))
{
}

EnginePool::Lease::Lease(Lease &&other) noexcept
    : m_pool(other.m_pool)
    , m_engine(std::move(other.m_engine))
{
}

EnginePool::Lease &EnginePool::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        giveBack();
        m_pool = other.m_pool;
        m_engine = std::move(other.m_engine);
    }
    return *this;
}

EnginePool::Lease::~Lease()
{
    giveBack();
}

void EnginePool::Lease::giveBack()
{
    if (!m_engine) {
        return;
    }
    const std::lock_guard lock(m_pool->m_mutex);
    m_pool->m_idle.push_back(std::move(m_engine));
}

} // namespace ostrel::ocr
