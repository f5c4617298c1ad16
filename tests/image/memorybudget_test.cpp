// The memory budget that admits the work on pictures by its charge, in
// arrival order, and the picture actions admitting their files by it.

#include "image/chargedaction.h"
#include "image/imageconvertaction.h"
#include "image/imageformat.h"
#include "image/imagesource.h"
#include "image/imagetransformaction.h"
#include "image/memorybudget.h"
#include "image/picturecharge.h"

#include "actions/actionregistry.h"
#include "foundation/task.h"
#include "imagetests.h"
#include "localisation/l10n.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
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
// What a transform written as PNG is charged for it: the decoded picture
// and its pipeline's strips.
constexpr qint64 kHugeCharge = kHugeDecoded + qint64(16000) * 16 * 1024;

// A 24-bit BMP whose header promises `width` × `height` pixels and that
// holds none.
QByteArray bmpHeaderOnly(quint32 width, quint32 height)
{
    QByteArray file(54, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian(quint32(54), file.data() + 2); // file size: the header alone
    qToLittleEndian(quint32(54), file.data() + 10); // where the pixels would start
    qToLittleEndian(quint32(40), file.data() + 14);
    qToLittleEndian(width, file.data() + 18);
    qToLittleEndian(height, file.data() + 22);
    qToLittleEndian(quint16(1), file.data() + 26); // planes
    qToLittleEndian(quint16(24), file.data() + 28); // bits per pixel
    return file;
}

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

TEST(PictureCharge, ThePictureCountsWithItsDecodedSizeFromTheHeaderAlone)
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
        EXPECT_EQ(PictureCharge::measure(ImageSource::open(c.path)).decoded(), c.bytes) << c.path.toStdString();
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

// A request that does not fit holds back every later one, however small:
// a large picture is never kept waiting by a stream of small ones.
TEST(MemoryBudget, RequestsAreServedInArrivalOrder)
{
    MemoryBudget budget(100);
    MemoryBudget::Lease held = budget.acquire(60);
    auto large = std::async(std::launch::async, [&budget] { return budget.acquire(70); });
    auto small = std::future<MemoryBudget::Lease>();
    // Whatever fails, the waiters are let in before their futures end.
    const auto unblock = qScopeGuard([&held] { held.release(); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 1; }));
    // 10 would fit beside the 60 held, but the 70 came first.
    small = std::async(std::launch::async, [&budget] { return budget.acquire(10); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 2; })) << "the small request went ahead";
    EXPECT_EQ(budget.admitted(), 60);

    held.release();
    const MemoryBudget::Lease first = large.get();
    const MemoryBudget::Lease second = small.get();
    EXPECT_EQ(budget.admitted(), 80);
    EXPECT_EQ(budget.waiting(), 0);
}

// A waiter that is cancelled leaves the line: the one behind it is served.
TEST(MemoryBudget, ACancelledWaiterLetsTheNextOneIn)
{
    MemoryBudget budget(100);
    MemoryBudget::Lease held = budget.acquire(60);
    CancellationSource cancel;
    auto large = std::async(std::launch::async, [&] { budget.acquire(70, cancel.token()); });
    auto small = std::future<MemoryBudget::Lease>();
    const auto unblock = qScopeGuard([&] {
        cancel.cancel();
        held.release();
    });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 1; }));
    small = std::async(std::launch::async, [&budget] { return budget.acquire(30); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 2; }));

    cancel.cancel();
    EXPECT_THROW(large.get(), CancelledError);
    const MemoryBudget::Lease next = small.get();
    EXPECT_EQ(budget.admitted(), 90);
    EXPECT_EQ(budget.waiting(), 0);
}

// A lease can give back what its work no longer holds; a waiter that fits
// in what came back goes on.
TEST(MemoryBudget, ALeaseGivesBackWhatItNoLongerHolds)
{
    MemoryBudget budget(100);
    MemoryBudget::Lease lease = budget.acquire(90);
    auto waiter = std::async(std::launch::async, [&budget] { return budget.acquire(50); });
    const auto unblock = qScopeGuard([&lease] { lease.release(); });
    ASSERT_TRUE(waitUntil([&] { return budget.waiting() == 1; }));
    lease.reduceTo(40);
    const MemoryBudget::Lease next = waiter.get();
    EXPECT_EQ(budget.admitted(), 90);
    lease.reduceTo(60); // never grows
    EXPECT_EQ(lease.bytes(), 40);
    lease.release();
    EXPECT_EQ(budget.admitted(), 50);
}

// Every picture action refuses a picture whose work cannot fit the budget
// even alone, with one sentence naming the file, what the work would hold
// and the budget, and without writing anything or waiting for memory that
// will never come. What the work holds is the action's own: a full-size
// working copy (annotate), the encoder's part (WebP, the PDF page, the
// palette of compression).
TEST(PictureBatch, EveryPictureActionRefusesAPictureThatCannotFitAlone)
{
    TempDir dir;
    const QString huge = dir.write(QStringLiteral("huge.png"), pngHeaderOnly(16000, 16000));
    const QString grey = dir.write(QStringLiteral("grey.png"), pngHeaderOnly(16000, 16000, 0));
    // A BMP's metadata is stripped by writing it again: Qt decodes it as RGBA.
    const QString bmp = dir.write(QStringLiteral("huge.bmp"), bmpHeaderOnly(16000, 16000));
    const qint64 budgetBytes = 200'000'000;
    const struct {
        const char *id;
        QString file;
        const char *megabytes;
    } cases[] = {
        { "convert.image.jpeg", huge, "1031" },
        { "convert.image.tiff", huge, "1031" },
        { "convert.image.webp", huge, "6151" }, // lossless, from a PNG
        { "convert.image.pdf", huge, "2055" },
        { "tools.compress", huge, "2311" },
        { "share.compress", huge, "2311" },
        { "tools.image.resize", huge, "1031" },
        { "tools.image.rotate", huge, "1031" },
        { "tools.image.crop", huge, "1031" },
        { "tools.image.redact", huge, "1031" },
        { "tools.image.background", huge, "1031" },
        { "tools.image.grayscale", huge, "1031" },
        { "tools.image.watermark", huge, "1031" },
        { "tools.image.annotate", huge, "2055" },
        // Drawn on in RGBA: four times the grey picture itself.
        { "tools.image.annotate", grey, "1543" },
        { "tools.metadata.strip", bmp, "1287" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto action = ostrel::actions::ActionRegistry::shared().action(QString::fromLatin1(c.id));
        ASSERT_TRUE(action);
        const auto *charged = dynamic_cast<const ChargedAction *>(action.get());
        ASSERT_TRUE(charged) << "not admitted by the memory budget";
        MemoryBudget budget(budgetBytes);
        RunRecord run;
        const ostrel::actions::ActionContext context {
            ostrel::actions::OutputPlanner(std::nullopt, ostrel::actions::OutputPlanner::standardFallbackFolder()),
            [&run](double fraction) { run.progress.append(fraction); },
            {}
        };
        try {
            run.result = charged->run(ostrel::actions::ActionInput(urlsOf({ c.file })),
                                      action->resolvedOptions({}),
                                      context,
                                      budget);
        } catch (...) {
            run.error = std::current_exception();
        }
        const QString name = QFileInfo(c.file).fileName();
        EXPECT_EQ(run.actionError(),
                  ActionError::failed(ostrel::localisation::L10n::text(
                      u"error.imageTooLarge", name, QString::fromLatin1(c.megabytes), QStringLiteral("200"))))
            << ostrel::actions::describeError(run.error).toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                  (QStringList { QStringLiteral("grey.png"), QStringLiteral("huge.bmp"), QStringLiteral("huge.png") }));
        EXPECT_EQ(budget.admitted(), 0);
    }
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
            { "room for one", kHugeCharge * 3 / 2, false },
            { "room for two", kHugeCharge * 2, true },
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
    MemoryBudget budget(kHugeCharge / 2);
    RecordingAction action([] { return true; });
    const RunRecord run = runTransform(action, { small, huge }, budget);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.actionError(),
              ActionError::failed(ostrel::localisation::L10n::text(
                  u"error.imageTooLarge", QStringLiteral("huge.png"), QStringLiteral("1031"), QStringLiteral("516"))));
    const QStringList left { QStringLiteral("huge.png"),
                             QStringLiteral("small-seen.png"),
                             QStringLiteral("small.png") };
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), left);
    EXPECT_EQ(budget.admitted(), 0);
}

// A conversion run admits each picture by the process's shared budget: while
// the budget is full the run waits before its picture starts, and it gives
// every share back once written.
TEST(ImageConvertAction, WaitsForItsShareOfTheSharedMemoryBudget)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("alpha.png"));
    makeAlphaPng(source, QSize(80, 60));
    MemoryBudget &shared = MemoryBudget::shared();
    MemoryBudget::Lease everything = shared.acquire(shared.total());
    const ImageConvertAction petal(ImageFormat::jpeg());
    auto run = std::async(std::launch::async, [&] { return runAction(petal, urlsOf({ source })); });
    ASSERT_TRUE(waitUntil([&] { return shared.waiting() == 1; }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("alpha.jpg"))));
    everything.release();
    const RunRecord record = run.get();
    ASSERT_TRUE(record.result) << ostrel::actions::describeError(record.error).toStdString();
    EXPECT_EQ(record.outputNames(), QStringList { QStringLiteral("alpha.jpg") });
    const QImage written(dir.filePath(QStringLiteral("alpha.jpg")));
    EXPECT_EQ(written.size(), QSize(80, 60));
    EXPECT_EQ(shared.admitted(), 0);
}
