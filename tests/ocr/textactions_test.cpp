// The two text petals: text to a file and text to the clipboard.

#include "ocrtests.h"

#include "catalogue/toolactions.h"
#include "desktop/clipboardwriter.h"
#include "desktop/fakeclipboardwriter.h"
#include "localisation/l10n.h"
#include "ocr/copytextaction.h"
#include "ocr/ocrtotextaction.h"

#include "image/imagetests.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;

namespace {

// Both actions get the same values apart from the id. The sort orders of the registered tools are
// checked separately, through ToolActions::all().
actions::ActionDeclaration declaration(const char16_t *id)
{
    return { QString::fromUtf16(id), actions::ActionMode::tools, QStringLiteral("tool.ocr"), QStringLiteral("x"), 45 };
}

QStringList filesIn(const TempDir &dir)
{
    // Sorted by name, so that a test can compare the whole listing with a fixed list. Directories
    // are left out.
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

// Whether glibc still sizes what gets a mapping of its own by what the
// process frees (its dynamic threshold, which any mallopt of the threshold
// switches off for good): once a block of 8 MiB was freed, the next one
// comes from the heap.
bool heapFollowsFreedBlocks()
{
    constexpr size_t size = size_t(8) << 20;
    // The pointers are volatile so that the compiler cannot drop a malloc whose block is freed
    // unused. Freeing this first block is what raises the threshold, if it still moves.
    void *volatile first = std::malloc(size);
    std::free(first);
    // hblkhd is the number of bytes in blocks that have a mapping of their own. It is read before
    // and during the life of the second block, so mappings that were there already cancel out.
    const size_t before = ::mallinfo2().hblkhd;
    void *volatile second = std::malloc(size);
    const size_t during = ::mallinfo2().hblkhd;
    std::free(second);
    // A mapping of its own would add at least 8 MiB to the count and make this false. A block from
    // the heap leaves the count as it was.
    return during < before + size;
}

// A clipboard that remembers the thread it was written on.
class ThreadNotingClipboard final : public desktop::ClipboardWriter {
public:
    // The text actions have no files to put on the clipboard, so an attempt to do so is refused.
    bool writeFiles(const QList<QUrl> &) override { return false; }
    bool writeText(const QString &text) override
    {
        // Taken inside the call, because it is the thread that runs the write that matters, not
        // the one that started the action.
        thread = QThread::currentThread();
        this->text = text;
        return true;
    }
    // Stays null until text is written, so a write that did not happen cannot pass for one on the
    // main thread.
    QThread *thread = nullptr;
    QString text;
};

} // namespace

TEST(TextPetals, AreRegisteredAsImmediateTools)
{
    int found = 0;
    for (const auto &action : catalogue::ToolActions::all()) {
        if (action->id() == u"tools.ocr.text" || action->id() == u"tools.ocr.copy") {
            ++found;
            EXPECT_EQ(action->sortOrder(), action->id() == u"tools.ocr.text" ? 45 : 46);
            EXPECT_EQ(action->interaction(), actions::ActionInteraction::immediate());
        }
    }
    // Without this count the loop would pass even if neither tool were registered, since its
    // checks run just for the ids it finds.
    EXPECT_EQ(found, 2);
}

TEST(TextPetals, TakePicturesAndPdfsOnly)
{
    TempDir dir;
    makePlainPicture(dir.filePath(QStringLiteral("a.png")), QSize(8, 8), Qt::white);
    makePlainPicture(dir.filePath(QStringLiteral("b.jpg")), QSize(8, 8), Qt::white);
    makePdf(dir.filePath(QStringLiteral("c.pdf")), { QStringLiteral("page") });
    dir.write(QStringLiteral("d.txt"), "text");
    const ocr::OCRToTextAction toFile(declaration(u"tools.ocr.text"));
    const ocr::CopyTextAction toClipboard(declaration(u"tools.ocr.copy"),
                                          std::make_shared<desktop::FakeClipboardWriter>());
    // One unsuitable file refuses the whole selection, as a.png with d.txt shows, and an empty
    // selection is refused too. Pictures and PDFs may be mixed. The pictures are blank, so being
    // accepted does not depend on there being text.
    const struct {
        QStringList names;
        bool accepted;
    } cases[] = {
        { { QStringLiteral("a.png") }, true },
        { { QStringLiteral("c.pdf"), QStringLiteral("b.jpg") }, true },
        { { QStringLiteral("a.png"), QStringLiteral("d.txt") }, false },
        { {}, false },
    };
    for (const auto &c : cases) {
        QList<QUrl> urls;
        for (const QString &name : c.names) {
            urls.append(dir.url(name));
        }
        const actions::ActionInput input(urls);
        EXPECT_EQ(toFile.accepts(input), c.accepted) << c.names.join(u' ').toStdString();
        EXPECT_EQ(toClipboard.accepts(input), c.accepted) << c.names.join(u' ').toStdString();
    }
}

TEST(OCRToText, WritesEachFilesTextBesideItInInputOrder)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("page1.png"));
    const QString second = dir.filePath(QStringLiteral("page2.png"));
    saveTextPicture(first, { QStringLiteral("First page"), QStringLiteral("second line") });
    saveTextPicture(second, { QStringLiteral("Another page") });
    // Occupies the name the first output would take. That output must move to "page1-text 2.txt"
    // and leave this file alone, while page2 keeps its plain name.
    dir.write(QStringLiteral("page1-text.txt"), "taken");
    const ocr::OCRToTextAction action(declaration(u"tools.ocr.text"));
    const RunRecord run = runAction(action, urlsOf({ first, second }));
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(),
              (QStringList { QStringLiteral("page1-text 2.txt"), QStringLiteral("page2-text.txt") }));
    // Compared byte for byte, so a byte order mark or a line break at the end would fail here. The
    // outputs are in the order of the input files.
    EXPECT_EQ(readAll(run.result->outputs[0].toLocalFile()), QByteArray("First page\nsecond line"));
    EXPECT_EQ(readAll(run.result->outputs[1].toLocalFile()), QByteArray("Another page"));
    EXPECT_FALSE(run.result->noteKey);
    EXPECT_EQ(run.progress.last(), 1.0);
}

// A run changes nothing of the process for the jobs beside it or after it:
// the allocator keeps the policy it had.
TEST(OCRToText, LeavesTheAllocatorAsItFoundIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring an allocator of their own";
#endif
    // Checked first because the policy belongs to the whole process: if it had been changed before
    // this test, the check after the run would say nothing about the run.
    ASSERT_TRUE(heapFollowsFreedBlocks());
    TempDir dir;
    const QString page = dir.filePath(QStringLiteral("page.png"));
    saveTextPicture(page, { QStringLiteral("Some words") });
    const ocr::OCRToTextAction action(declaration(u"tools.ocr.text"));
    const RunRecord run = runAction(action, urlsOf({ page }));
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // The dynamic threshold does not come back once it is switched off, so a look after the run
    // also shows a change made in the middle of it.
    EXPECT_TRUE(heapFollowsFreedBlocks()) << "every large block now gets a mapping of its own";
}

TEST(OCRToText, APictureWithoutTextEndsTheRunAndWritesNothingForIt)
{
    TempDir dir;
    const QString words = dir.filePath(QStringLiteral("words.png"));
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    const QString after = dir.filePath(QStringLiteral("after.png"));
    saveTextPicture(words, { QStringLiteral("Some words") });
    makePlainPicture(blank, QSize(300, 200), Qt::white);
    saveTextPicture(after, { QStringLiteral("More words") });
    const ocr::OCRToTextAction action(declaration(u"tools.ocr.text"));
    // The message is compared with the text of the language then in force, so the action has to
    // look it up at run time and not keep the one from its first run.
    for (const auto language : { localisation::L10n::Language::en, localisation::L10n::Language::ar }) {
        localisation::L10n::setLanguage(language);
        // Clears the output of the first round. Otherwise the name would be taken in the second
        // round, the text would go to "words-text 2.txt" and the listing would differ.
        QFile::remove(dir.filePath(QStringLiteral("words-text.txt")));
        const RunRecord run = runAction(action, urlsOf({ words, blank, after }));
        EXPECT_EQ(run.actionError(), ActionError::failed(localisation::L10n::text(u"tool.ocr.none")));
        // The text written before the blank picture stays. There is none for blank.png, and none
        // for after.png although it has words, because the run ended before it.
        EXPECT_EQ(filesIn(dir),
                  (QStringList { QStringLiteral("after.png"),
                                 QStringLiteral("blank.png"),
                                 QStringLiteral("words-text.txt"),
                                 QStringLiteral("words.png") }));
    }
    // The language is shared by the whole process, so it is put back for later tests. The checks
    // in the loop are EXPECTs and do not return early, so a failed one does not skip this.
    localisation::L10n::setLanguage(localisation::L10n::Language::system);
}

TEST(OCRToText, ReportsPdfPagesAsTheyAreRead)
{
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Each page has more than 20 characters, the shortest 31, so the text layers are used and the
    // expected text does not hang on recognition.
    makePdf(pdf,
            { QStringLiteral("The opening page has a long text layer"),
              QStringLiteral("The second page has one as well"),
              QStringLiteral("And so does the third page here") });
    const ocr::OCRToTextAction action(declaration(u"tools.ocr.text"));
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(pdf) });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("report-text.txt") });
    EXPECT_EQ(readAll(run.result->outputs[0].toLocalFile()),
              QByteArray("The opening page has a long text layer\n\nThe second page has one as well\n\nAnd so does the "
                         "third page here"));
    // With one file the pages alone divide the progress: 1/3, 2/3 and 1. The list is compared
    // whole, so a further report at the start or the end would fail too.
    EXPECT_EQ(run.progress, (QList<double> { 1.0 / 3, 2.0 / 3, 1.0 }));
}

TEST(CopyText, PutsAllTextsOnTheClipboardAndCountsCharacters)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("one.png"));
    const QString second = dir.filePath(QStringLiteral("two.png"));
    saveTextPicture(first, { QStringLiteral("Hello") });
    saveTextPicture(second, { QStringLiteral("World") });
    auto clipboard = std::make_shared<desktop::FakeClipboardWriter>();
    const ocr::CopyTextAction action(declaration(u"tools.ocr.copy"), clipboard);
    const RunRecord run = runAction(action, urlsOf({ first, second }));
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // Texts of different files are parted by a blank line, and the clipboard is written with the
    // joined text.
    EXPECT_EQ(clipboard->text, u"Hello\n\nWorld");
    EXPECT_TRUE(run.result->outputs.isEmpty());
    EXPECT_EQ(run.result->noteKey, u"tool.copyText.done");
    // The count covers the joined text with its two line breaks: 5 + 2 + 5 = 12.
    EXPECT_EQ(run.result->noteArgs, QStringList { QStringLiteral("12") });
    // The two pictures are still the only files, so copying left nothing beside them.
    EXPECT_TRUE(filesIn(dir).size() == 2);
}

TEST(CopyText, TakesArabicFromAPdfInReadingOrder)
{
    // A text layer drawn as it is seen, glyph after glyph from the left.
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("seen.pdf"));
    // The fixture returns the words in the order they are read, which differs from the order in
    // which the PDF draws them.
    const QString read = makeArabicSeenPdf(pdf);
    auto clipboard = std::make_shared<desktop::FakeClipboardWriter>();
    const ocr::CopyTextAction action(declaration(u"tools.ocr.copy"), clipboard);
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(pdf) });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // The expected text is trimmed and the clipboard's is not, so the action itself must leave no
    // space at either end.
    EXPECT_EQ(clipboard->text, read.trimmed());
}

TEST(CopyText, TakesRightToLeftTextAsItWasWritten)
{
    // cairo draws right-to-left words glyph by glyph from the right, with a
    // lam-alef glyph whose text is the pair, marks drawn apart and brackets
    // named by the characters they stand for.
    if (pangoView().isEmpty()) {
        GTEST_SKIP() << "no pango-view here";
    }
    // Each line tries something different: lam-alef pairs, numbers and Latin letters that run left
    // to right inside Arabic, vowel marks, and Hebrew points within brackets.
    const QStringList lines { QStringLiteral("العالم بالمئة إلا لا الا"),
                              QStringLiteral("النسبة 25% والطراز 3-B"),
                              QStringLiteral("كَتَبَ الطَّالِبُ الدَّرْسَ"),
                              QStringLiteral("בְּרֵאשִׁית בָּרָא (אֱלֹהִים)") };
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("written.pdf"));
    ASSERT_TRUE(makeCairoPdf(pdf, lines, QStringLiteral("DejaVu Sans")));
    auto clipboard = std::make_shared<desktop::FakeClipboardWriter>();
    const ocr::CopyTextAction action(declaration(u"tools.ocr.copy"), clipboard);
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(pdf) });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // Just the expected side is normalised, so the action must deliver composed text (NFC) by
    // itself. The lines of the page are joined by single breaks.
    EXPECT_EQ(clipboard->text.toStdString(), lines.join(u'\n').normalized(QString::NormalizationForm_C).toStdString());
}

TEST(CopyText, FailsWithoutTextOrWhenTheClipboardRefuses)
{
    TempDir dir;
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    makePlainPicture(blank, QSize(200, 100), Qt::white);
    auto clipboard = std::make_shared<desktop::FakeClipboardWriter>();
    const ocr::CopyTextAction action(declaration(u"tools.ocr.copy"), clipboard);
    // The same message as for a text file, and writes stays 0: what the clipboard held before is
    // not replaced by an empty text.
    EXPECT_EQ(runAction(action, { QUrl::fromLocalFile(blank) }).actionError(),
              ActionError::failed(localisation::L10n::text(u"tool.ocr.none")));
    EXPECT_EQ(clipboard->writes, 0);

    const QString words = dir.filePath(QStringLiteral("words.png"));
    saveTextPicture(words, { QStringLiteral("Kept words") });
    // The picture now has readable words, so recognition succeeds and the refusal is what ends the
    // run. The error names the clipboard, by its localised name, where a file name would stand.
    clipboard->refuse = true;
    EXPECT_EQ(runAction(action, { QUrl::fromLocalFile(words) }).actionError(),
              ActionError::cannotWrite(localisation::L10n::text(u"clipboard.fileName")));
}

TEST(CopyText, WritesTheClipboardOnTheMainThread)
{
    TempDir dir;
    const QString words = dir.filePath(QStringLiteral("words.png"));
    saveTextPicture(words, { QStringLiteral("Main thread") });
    auto clipboard = std::make_shared<ThreadNotingClipboard>();
    const ocr::CopyTextAction action(declaration(u"tools.ocr.copy"), clipboard);
    std::atomic<bool> done { false };
    // A plain variable is enough: the job fills it, and it is read after join() has ordered the
    // two threads. The flag beside it is atomic because it is polled while the job runs.
    RunRecord run;
    // The action runs on a thread of its own, since on the main thread the check at the end would
    // pass without any hand-over.
    std::thread job([&] {
        run = runAction(action, { QUrl::fromLocalFile(words) });
        done = true;
    });
    // The waiting is done here and not in join(), because a main thread blocked in join() could
    // not carry out the clipboard write that the job asks of it.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    job.join();
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(clipboard->text, u"Main thread");
    // The application object lives on the main thread, so its thread is the one the write must
    // have run on.
    EXPECT_EQ(clipboard->thread, QCoreApplication::instance()->thread());
}
