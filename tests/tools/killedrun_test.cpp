// Runs of ostrel-action killed (SIGKILL) while they write: nothing may appear
// under an output's name before the output is whole, what a killed run left
// hidden goes with the next run into the folder, and the document worker
// ends with the program that started it, leaving no lock file of the office
// beside the user's document. The fixtures are made here, large enough for
// each writer to be caught at work.

#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ostrel::test::TempDir;

namespace
{

// Names in `folder` the user sees (not hidden), sorted, one text to compare.
std::string visible(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names.join(u" | ").toStdString();
}

// Hidden names in `folder`, sorted, one text to compare.
std::string hidden(const QString &folder)
{
    QStringList names;
    for (const QString &name :
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u'.')) {
            names.append(name);
        }
    }
    names.sort();
    return names.join(u" | ").toStdString();
}

// The largest file a run has made in `folder` so far, where ever it put it
// (a folder it made counts as 0); -1 when it has made nothing. The inputs
// are the folder's only files before.
qint64 writtenBytes(const QString &folder, const QStringList &inputs)
{
    qint64 largest = -1;
    const QDir dir(folder);
    for (const QFileInfo &entry :
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (inputs.contains(entry.filePath())) {
            continue;
        }
        largest = std::max(largest, entry.isDir() ? 0 : entry.size());
        if (entry.isDir()) {
            QDirIterator files(entry.filePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                largest = std::max(largest, files.nextFileInfo().size());
            }
        }
    }
    return largest;
}

// The process id of `parent`'s child running `program`, or 0.
pid_t childRunning(pid_t parent, const QByteArray &program)
{
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        const QByteArray stat = ostrel::test::readAll(u"/proc/%1/stat"_s.arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1 && fields[1].toInt() == parent
            && ostrel::test::readAll(u"/proc/%1/cmdline"_s.arg(pid)).contains(program)) {
            return pid;
        }
    }
    return 0;
}

// The state letter of a process in /proc ("T" when stopped).
QByteArray processState(pid_t pid)
{
    const QByteArray stat = ostrel::test::readAll(u"/proc/%1/stat"_s.arg(pid));
    return stat.mid(stat.lastIndexOf(')') + 2, 1);
}

// Whether the process `pid` has `path` open.
bool holdsOpen(pid_t pid, const QString &path)
{
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds + u'/' + fd).symLinkTarget() == path) {
            return true;
        }
    }
    return false;
}

// A moment of a run at which it is stopped, told by what it has on disk, or
// by what its document worker (0 while there is none) does.
struct Moment {
    const char *name;
    std::function<bool(const QString &folder, const QStringList &inputs, pid_t worker, const QString &scratch)> reached;
};

Moment claimed()
{
    return { "its output's name reserved",
        [](const QString &folder, const QStringList &inputs, pid_t, const QString &) {
            return writtenBytes(folder, inputs) >= 0;
        } };
}

Moment writing(qint64 bytes)
{
    return { "its output half written",
        [bytes](const QString &folder, const QStringList &inputs, pid_t, const QString &) {
            return writtenBytes(folder, inputs) >= bytes;
        } };
}

// The worker busy reading the document, deaf to its requests meanwhile.
Moment reading()
{
    return { "the document being read", [](const QString &, const QStringList &inputs, pid_t worker, const QString &) {
                return worker != 0 && holdsOpen(worker, inputs.first());
            } };
}

// The office at work on the page the run made of the document, which lies
// in a scratch folder of the run's own (under `scratch`).
Moment paging()
{
    return { "the office converting the document's page",
        [](const QString &, const QStringList &, pid_t worker, const QString &scratch) {
            if (worker == 0) {
                return false;
            }
            return QDirIterator(scratch, { u"page.html"_s }, QDir::Files, QDirIterator::Subdirectories).hasNext();
        } };
}

// One writer: the action, its inputs made in the folder, the names of what
// it writes.
struct Writer {
    const char *name;
    QString action;
    std::function<QStringList(const TempDir &)> inputs;
    QStringList outputs;
    QList<Moment> moments;
    bool office = false;
};

QImage noisePicture(int side)
{
    QImage picture(side, side, QImage::Format_RGB888);
    const QByteArray noise = ostrel::test::noiseBytes(qsizetype(picture.bytesPerLine()) * side);
    std::memcpy(picture.bits(), noise.constData(), size_t(noise.size()));
    return picture;
}

QString noisePng(const TempDir &dir, const QString &name, int side)
{
    const QString path = dir.filePath(name);
    if (!noisePicture(side).save(path, "PNG", 100)) {
        qFatal("cannot write the picture");
    }
    return path;
}

// A one-page PDF whose page is a picture of noise, stored uncompressed.
QString noisePdf(const TempDir &dir, const QString &name, int side)
{
    const QString path = dir.filePath(name);
    const QByteArray pixels = ostrel::test::noiseBytes(qsizetype(side) * side * 3);
    const QByteArray size = QByteArray::number(side);
    const QByteArray draw = "q " + size + " 0 0 " + size + " 0 0 cm /Im0 Do Q";
    ostrel::test::writePdfObjects(path,
        { "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + " " + size
                + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
            "<< /Length " + QByteArray::number(draw.size()) + " >>\nstream\n" + draw + "\nendstream",
            "<< /Type /XObject /Subtype /Image /Width " + size + " /Height " + size
                + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + QByteArray::number(pixels.size())
                + " >>\nstream\n" + pixels + "\nendstream" });
    return path;
}

// A long RTF document, which only the office reads.
QString longRtf(const TempDir &dir, const QString &name, int paragraphs)
{
    QByteArray text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n";
    for (int i = 0; i < paragraphs; ++i) {
        text += "Paragraph " + QByteArray::number(i) + " of a long letter, long enough for the office to take a while.";
        text += "\\par\n";
    }
    text += "}\n";
    return dir.write(name, text);
}

const QList<Writer> &writers()
{
    static const QList<Writer> list {
        { "zip",
            u"tools.any.zip"_s,
            [](const TempDir &dir) {
                return QStringList { dir.write(u"big.bin"_s, ostrel::test::noiseBytes(96 << 20)),
                    dir.write(u"notes.txt"_s, "notes") };
            },
            { u"Archive.zip"_s },
            { claimed(), writing(8 << 20) } },
        { "rotate",
            u"tools.image.rotate"_s,
            [](const TempDir &dir) { return QStringList { noisePng(dir, u"big1.png"_s, 3000) }; },
            { u"big1-rotated.png"_s },
            { claimed(), writing(1 << 20) } },
        { "WebP",
            u"convert.image.webp"_s,
            [](const TempDir &dir) { return QStringList { noisePng(dir, u"big1.png"_s, 3000) }; },
            { u"big1.webp"_s },
            { claimed() } },
        { "PDF merge",
            u"tools.pdf.merge"_s,
            [](const TempDir &dir) {
                return QStringList { noisePdf(dir, u"a.pdf"_s, 2500), noisePdf(dir, u"b.pdf"_s, 2500) };
            },
            { u"a-merged.pdf"_s },
            { claimed(), writing(4 << 20) } },
        { "document to PDF",
            u"convert.document.pdf"_s,
            [](const TempDir &dir) { return QStringList { longRtf(dir, u"letter.rtf"_s, 20000) }; },
            { u"letter.pdf"_s },
            { claimed(), reading(), writing(1) },
            true },
        { "document to Word",
            u"convert.document.docx"_s,
            [](const TempDir &dir) {
                QByteArray text;
                for (int i = 0; i < 20000; ++i) {
                    text += "Line " + QByteArray::number(i)
                        + " of a long letter, long enough for the office to take a while.\n";
                }
                return QStringList { dir.write(u"letter.txt"_s, text) };
            },
            { u"letter.docx"_s },
            { claimed(), paging() },
            true },
    };
    return list;
}

bool officeInstalled()
{
    return QFileInfo(u"/usr/lib/libreoffice/program/soffice"_s).isExecutable();
}

class KilledRun : public ::testing::TestWithParam<qsizetype>
{
protected:
    void SetUp() override
    {
        if (writers().at(GetParam()).office && !officeInstalled()) {
            GTEST_SKIP() << "the office is not installed";
        }
        // Workers orphaned by a kill become this process's children, to be
        // reaped (and so seen to end) here.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
        environment.insert(u"TMPDIR"_s, temporary.path());
    }

    // Where the runs keep their scratch folders.
    QString scratchRoot() const { return home.filePath(u".cache/OstrelTools/scratch"_s); }

    std::unique_ptr<QProcess> start(const QString &action, const QStringList &inputs)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(OSTREL_ACTION_PATH), QStringList { u"run"_s, action } + inputs);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Starts the run and ends it with `signal` at `moment`, which still holds
    // then. False when the run ended by itself first.
    bool endAt(const Writer &writer, const QStringList &inputs, const Moment &moment, const QString &folder, int signal)
    {
        const auto run = start(writer.action, inputs);
        const auto pid = static_cast<pid_t>(run->processId());
        pid_t worker = 0;
        bool ended = false;
        ostrel::test::waitUntil(
            [&] {
                if (run->state() == QProcess::NotRunning) {
                    return true;
                }
                if (writer.office && worker == 0) {
                    worker = childRunning(pid, "ostrel-office-worker");
                }
                if (!moment.reached(folder, inputs, worker, scratchRoot()) || (writer.office && worker == 0)) {
                    return false;
                }
                // Stopped, the run cannot finish between the look and the signal.
                ::kill(pid, SIGSTOP);
                const bool stopped = ostrel::test::waitUntil(
                    [&] { return processState(pid) == "T" || run->state() == QProcess::NotRunning; });
                if (stopped && run->state() != QProcess::NotRunning
                    && moment.reached(folder, inputs, worker, scratchRoot())) {
                    ended = ::kill(pid, signal) == 0;
                }
                ::kill(pid, SIGCONT);
                return ended;
            },
            120s);
        run->waitForFinished(120'000);
        if (!ended) {
            return false;
        }
        if (signal == SIGKILL) {
            EXPECT_EQ(run->exitStatus(), QProcess::CrashExit);
        } else {
            // Stopped as cancelled, or, past its last check for that, whole.
            if (run->exitCode() == 0) {
                EXPECT_EQ(visible(folder), namesOf(folder, inputs, writer.outputs));
            } else {
                EXPECT_EQ(run->exitCode(), 130) << run->readAllStandardError().toStdString();
                EXPECT_EQ(visible(folder), namesOf(folder, inputs));
            }
        }
        if (worker != 0) {
            // Reaped here once orphaned; by its program when that ended it.
            const auto gone = [worker] {
                const pid_t reaped = ::waitpid(worker, nullptr, WNOHANG);
                return reaped == worker || (reaped < 0 && errno == ECHILD);
            };
            EXPECT_TRUE(ostrel::test::waitUntil(gone, 1s)) << "the document worker outlived its program";
            ::kill(worker, SIGKILL);
            ::waitpid(worker, nullptr, 0);
        }
        return true;
    }

    // Ends runs of `writer` with `signal` at each of `moments`.
    void endEachTime(const Writer &writer,
        const QStringList &inputs,
        const QList<Moment> &moments,
        const QString &folder,
        int signal)
    {
        for (const Moment &moment : moments) {
            SCOPED_TRACE(moment.name);
            // A run ending before it is caught is started again.
            bool ended = false;
            for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
                ended = endAt(writer, inputs, moment, folder, signal);
                if (!ended || signal != SIGKILL) {
                    for (const QString &output : writer.outputs) {
                        QFile::remove(QDir(folder).filePath(output));
                    }
                }
            }
            ASSERT_TRUE(ended) << "the run was never caught at work";
            if (signal == SIGKILL) {
                EXPECT_EQ(visible(folder), namesOf(folder, inputs));
            }
            // The office's lock files would stay beside the document.
            EXPECT_TRUE(QDir(folder).entryList({ u".~lock*"_s }, QDir::Files | QDir::Hidden).isEmpty());
        }
    }

    // The names of `inputs` and `outputs` as visible() gives them.
    static std::string namesOf(const QString &folder, const QStringList &inputs, const QStringList &outputs = {})
    {
        QStringList names = outputs;
        for (const QString &input : inputs) {
            names.append(QDir(folder).relativeFilePath(input));
        }
        names.sort();
        return names.join(u" | ").toStdString();
    }

    TempDir home;
    // The system's temporary folder, as the runs see it.
    TempDir temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_P(KilledRun, LeavesNothingUnderAFinalNameAndTheNextRunClearsWhatItHid)
{
    const Writer &writer = writers().at(GetParam());
    TempDir dir;
    const QStringList inputs = writer.inputs(dir);
    endEachTime(writer, inputs, writer.moments, dir.path(), SIGKILL);

    // Hidden names of the user's own that look like ours are no leftovers.
    dir.write(u".ostrel-notes.txt"_s, "the user's");
    dir.write(u".ostrel-mine/notes.txt"_s, "the user's");
    const auto again = start(writer.action, inputs);
    ASSERT_TRUE(again->waitForFinished(180'000));
    EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().toStdString();
    EXPECT_EQ(visible(dir.path()), namesOf(dir.path(), inputs, writer.outputs));
    EXPECT_EQ(hidden(dir.path()), ".ostrel-mine | .ostrel-notes.txt");
    // No copy of the user's work is left anywhere else either.
    EXPECT_EQ(visible(scratchRoot()), "");
    EXPECT_EQ(visible(temporary.path()) + hidden(temporary.path()), "");
}

// Ended (SIGTERM) as it writes, a run stops as when cancelled (exit 130,
// nothing left) or, past its last check, finishes its output; nothing hidden
// is left either way.
TEST_P(KilledRun, AnEndedRunLeavesNothing)
{
    const Writer &writer = writers().at(GetParam());
    TempDir dir;
    endEachTime(writer, writer.inputs(dir), { writer.moments.last() }, dir.path(), SIGTERM);
    EXPECT_EQ(hidden(dir.path()), "");
}

INSTANTIATE_TEST_SUITE_P(EachWriter,
    KilledRun,
    ::testing::Range<qsizetype>(0, writers().size()),
    [](const ::testing::TestParamInfo<qsizetype> &info) {
        QString name = QString::fromLatin1(writers().at(info.param).name);
        name.remove(u' ');
        return name.toStdString();
    });
