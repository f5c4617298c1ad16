#include "filetexts.h"

#include "enginepool.h"
#include "ocr.h"

#include "foundation/task.h"
#include "image/orderedbatch.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::ocr {
namespace {

// The fraction done of each file, reported as their mean whenever it grows.
class RunProgress final {
public:
    RunProgress(qsizetype count, std::function<void(double)> report)
        : m_fractions(size_t(std::max<qsizetype>(count, 1)), 0.0)
        , m_report(std::move(report))
    { }

    void update(qsizetype index, double fraction)
    {
        const std::lock_guard lock(m_mutex);
        m_fractions[size_t(index)] = std::clamp(fraction, 0.0, 1.0);
        reportLocked();
    }
    // A file read to its end counts whole, pictures (which report nothing
    // while they are read) included.
    void finish(qsizetype index) { update(index, 1.0); }

private:
    std::mutex m_mutex;
    std::vector<double> m_fractions;
    std::function<void(double)> m_report;
    double m_reported = 0;

    void reportLocked()
    {
        double sum = 0;
        for (double value : m_fractions) {
            sum += value;
        }
        const double total = sum / double(m_fractions.size());
        if (total > m_reported && m_report) {
            m_reported = total;
            m_report(total);
        }
    }
};

} // namespace

void FileTexts::read(const QList<QUrl> &urls,
                     const actions::ActionContext &context,
                     const std::function<void(qsizetype index, const QString &text)> &take)
{
    const qsizetype count = urls.size();
    auto progress = std::make_shared<RunProgress>(count, context.progress);
    // One recogniser per worker, kept from file to file (the batch waits for
    // its items before the pool goes).
    EnginePool engines(OCR::modelsFor(OCR::languages()));
    image::OrderedBatch batch(context.cancellation, foundation::cpuPool().maxThreadCount());
    for (qsizetype i = 0; i < count; ++i) {
        auto text = std::make_shared<QString>();
        const QUrl url = urls[i];
        batch.add({ [url, text, progress, i, &engines](const foundation::CancellationToken &token) {
                       *text = OCR::text(
                           url, [progress, i](double fraction) { progress->update(i, fraction); }, token, &engines);
                   },
                    [&take, text, progress, i] {
                        progress->finish(i);
                        take(i, *text);
                    },
                    {} });
    }
    batch.finish();
}

} // namespace ostrel::ocr
