// The memory budget that admits pictures by their decoded size, and the
// picture runner admitting its files by it.

#include "image/imagesource.h"
#include "image/imagetransformaction.h"
#include "image/memorybudget.h"

#include "foundation/task.h"
#include "imagetests.h"
#include "localisation/l10n.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QImage>
#include <QThreadPool>

#include <vips/vips8>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace ostrel::image;
using namespace ostrel::test;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionError;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::foundation::CancellationSource;
using ostrel::foundation::CancelledError;

namespace {

constexpr qint64 kHugeDecoded = qint64(16000) * 16000 * 3;

// Polls `condition` from a thread without an event loop; false after 10 s.
bool pollUntil(const std::function<bool()> &condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads no pixel (the pictures are headers of 16000 × 16000 pixels) and
// writes one. Records when each file's work starts and ends; the first file
// holds on until `release` says so.
class RecordingAction final : public ImageTransformAction {
public:
    explicit RecordingAction(std::function<bool()> release)
        : ImageTransformAction(ActionDeclaration { QStringLiteral("tools.image.record"),
                                                   ActionMode::tools,
                                                   QStringLiteral("tool.crop"),
                                                   QStringLiteral("crop"),
                                                   1 })
        , m_release(std::move(release))
    {
    }
    QString outputSuffix(const ActionOptions &) const override { return QStringLiteral("seen"); }
    Image transform(const Image &, const ActionOptions &) const override
    {
        int index = 0;
        {
            const std::lock_guard lock(m_mutex);
            index = ++m_started;
            m_events.append(QStringLiteral("start %1").arg(index));
        }
        if (index == 1 && !pollUntil(m_release)) {
            const std::lock_guard lock(m_mutex);
            m_events.append(QStringLiteral("gave up waiting"));
        }
        {
            const std::lock_guard lock(m_mutex);
            m_events.append(QStringLiteral("end %1").arg(index));
        }
        return Image(vips::VImage::black(1, 1, vips::VImage::option()->set("bands", 3)));
    }
    QStringList events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    int started() const
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    std::function<bool()> m_release;
    mutable std::mutex m_mutex;
    mutable int m_started = 0;
    mutable QStringList m_events;
};

RunRecord runTransform(const ImageTransformAction &action, const QStringList &files, MemoryBudget &budget)
{
    RunRecord record;
    const ostrel::actions::ActionContext context {
        ostrel::actions::OutputPlanner(std::nullopt, ostrel::actions::OutputPlanner::standardFallbackFolder()),
        [&record](double fraction) { record.progress.append(fraction); },
        {}
    };
    try {
        record.result = action.run(ostrel::actions::ActionInput(urlsOf(files)), {}, context, budget);
    } catch (...) {
        record.error = std::current_exception();
    }
    return record;
}

} // namespace

TEST(MemoryBudget, ThePictureCountsWithItsDecodedSizeFromTheHeaderAlone)
{
    TempDir dir;
    const QString huge = dir.write(QStringLiteral("huge.png"), pngHeaderOnly(16000, 16000));
    const QString alpha = dir.filePath(QStringLiteral("alpha.png"));
    makeAlphaPng(alpha, QSize(80, 60));
    const QString deep = dir.filePath(QStringLiteral("deep.tif"));
    make16BitTiff(deep, QSize(30, 20));
    const QString bmp = dir.filePath(QStringLiteral("plain.bmp"));
    QImage plain(50, 40, QImage::Format_RGB32);
    plain.fill(Qt::red);
    ASSERT_TRUE(plain.save(bmp));
    const struct {
        QString path;
        qint64 bytes;
    } cases[] = {
        { huge, kHugeDecoded },
        { alpha, 80 * 60 * 4 },
        { deep, 30 * 20 * 3 * 2 },
        { bmp, 50 * 40 * 4 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MemoryBudget::decodedSize(ImageSource::open(c.path)), c.bytes) << c.path.toStdString();
    }
    EXPECT_GT(MemoryBudget::physicalMemory(), 0);
    EXPECT_EQ(MemoryBudget::shared().total(), MemoryBudget::physicalMemory() / MemoryBudget::physicalMemoryShare);
}

TEST(MemoryBudget, SharesAreTakenWhileTheyFitAndWaitersWakeOnReleaseOrCancellation)
{
    MemoryBudget budget(100);
    MemoryBudget::Lease first = budget.acquire(60);
    MemoryBudget::Lease second = budget.acquire(40);
    EXPECT_EQ(budget.admitted(), 100);

    // 20 more waits until a share comes back.
    auto woken = std::async(std::launch::async, [&budget] { return budget.acquire(20); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 1; }));
    second.release();
    second.release(); // once only
    MemoryBudget::Lease third = woken.get();
    EXPECT_EQ(budget.admitted(), 80);

    // A waiter that is cancelled gives up without a share.
    CancellationSource cancel;
    auto cancelled = std::async(std::launch::async, [&] { budget.acquire(50, cancel.token()); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 1; }));
    cancel.cancel();
    EXPECT_THROW(cancelled.get(), CancelledError);
    EXPECT_EQ(budget.admitted(), 80);

    // More than the whole budget is taken only when nothing else is.
    first = {};
    third.release();
    EXPECT_EQ(budget.admitted(), 0);
    const MemoryBudget::Lease alone = budget.acquire(150);
    EXPECT_EQ(budget.admitted(), 150);
}

// Two files of 16000 × 16000 pixels in one run: with room for one at a time
// the second starts only after the first has ended; with room for both they
// go side by side; with room for neither the run says why and writes
// nothing of that file.
TEST(ImageRunner, AdmitsFilesSideBySideOnlyWhileTheirPicturesFitTheBudget)
{
    // With one core the files go one after another whatever the budget.
    if (ostrel::foundation::cpuPool().maxThreadCount() >= 2) {
        const struct {
            const char *name;
            qint64 budget;
            bool together;
        } cases[] = {
            { "room for one", kHugeDecoded * 3 / 2, false },
            { "room for two", kHugeDecoded * 2, true },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            const QStringList files { dir.write(QStringLiteral("one.png"), pngHeaderOnly(16000, 16000)),
                                      dir.write(QStringLiteral("two.png"), pngHeaderOnly(16000, 16000)) };
            MemoryBudget budget(c.budget);
            // The first file ends once the second is held back, or has
            // started beside it.
            const RecordingAction *self = nullptr;
            const RecordingAction action([&] { return budget.waiting() > 0 || (self && self->started() > 1); });
            self = &action;
            const RunRecord run = runTransform(action, files, budget);
            ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
            const QStringList events = action.events();
            EXPECT_EQ(events.size(), 4) << events.join(u',').toStdString();
            EXPECT_EQ(events.indexOf(u"start 2") < events.indexOf(u"end 1"), c.together)
                << events.join(u',').toStdString();
            EXPECT_EQ(run.outputNames(),
                      (QStringList { QStringLiteral("one-seen.png"), QStringLiteral("two-seen.png") }));
            EXPECT_EQ(budget.admitted(), 0);
        }
    }

    TempDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    makeAlphaPng(small, QSize(40, 40));
    const QString huge = dir.write(QStringLiteral("huge.png"), pngHeaderOnly(16000, 16000));
    MemoryBudget budget(kHugeDecoded / 2);
    RecordingAction action([] { return true; });
    const RunRecord run = runTransform(action, { small, huge }, budget);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.actionError(),
              ActionError::failed(ostrel::localisation::L10n::text(
                  u"error.imageTooLarge", QStringLiteral("huge.png"), QStringLiteral("768"), QStringLiteral("384"))));
    const QStringList left { QStringLiteral("huge.png"),
                             QStringLiteral("small-seen.png"),
                             QStringLiteral("small.png") };
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), left);
    EXPECT_EQ(budget.admitted(), 0);
}
