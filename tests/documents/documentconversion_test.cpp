/*
 * Checks document conversion by putting small sources in a temporary folder, running the real
 * action or converter on them and reading the results back. Most conversions go through convert(),
 * which returns the action's outputs, or failure(), which turns a thrown ActionError into a value
 * that can be compared. The first tests pin the format table, the declared actions and what they
 * accept. The later ones check content, page limits, network silence, damaged input and the
 * fallback route. Tests that cannot do without the office skip themselves when it is missing,
 * while the remote content test just shortens its list of targets.
 */
#include "documentfixtures.h"

#include "documents/documentconvertaction.h"
#include "documents/documentconverter.h"
#include "documents/markdownhtml.h"
#include "documents/officeconversion.h"

#include "actions/actionerror.h"
#include "catalogue/builtinactions.h"
#include "office/officeinstallation.h"
#include "office/officeworker.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;
using actions::ActionError;
using actions::ActionInput;
using documents::DocumentConvertAction;
using documents::DocumentConverter;
using documents::DocumentFormat;

namespace {

QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// Runs one action the way the application would, with the real state of the office on this
// machine. Without outFolder the planner gets no custom folder, and outputs land beside their
// source. An ActionError passes straight through to the caller, so a test that calls this directly
// fails on any error.
actions::ActionResult convert(const DocumentFormat &target,
                              const QStringList &paths,
                              const std::optional<QString> &outFolder = std::nullopt)
{
    const DocumentConvertAction action(target, documents::OfficeConversion::isInstalled());
    const std::optional<QUrl> custom = outFolder ? std::optional(QUrl::fromLocalFile(*outFolder)) : std::nullopt;
    const actions::ActionContext context { actions::OutputPlanner(custom, QUrl::fromLocalFile(QDir::tempPath())), {}, {} };
    return action.run(ActionInput(urlsOf(paths)), {}, context);
}

// Gives the error as a value, or nullopt when the conversion succeeds. An unexpected success
// therefore also fails a comparison with the expected error. Exceptions of other types are not
// caught here.
std::optional<ActionError> failure(const DocumentFormat &target, const QStringList &paths)
{
    try {
        convert(target, paths);
    } catch (const ActionError &error) {
        return error;
    }
    return std::nullopt;
}

// An unreadable file gives -1 instead of a crash, which is below any page count a test asks for.
int pdfPages(const QString &path)
{
    const auto document = Poppler::Document::load(path);
    return document ? document->numPages() : -1;
}

// Matches on content alone, so a file with the right extension but the wrong bytes is not taken
// for its format.
QString mimeOf(const QString &path)
{
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
}

// A loopback listener that only counts who knocks.
class Listener final {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which makes bind() choose a free one. Parallel
        // test runs then do not fight over a fixed number.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 16);
        // getsockname() reads this as the room available and writes back the size used. It has to
        // run after bind(), since the chosen port is not known before then.
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    // The kernel completes a connection and queues it without accept(), and a queued connection
    // makes the listening socket readable. Nothing takes it off the queue, so a knock from much
    // earlier still shows. With none waiting, the call blocks for up to 200 ms to let a late one
    // arrive.
    bool knockedOn() const
    {
        pollfd watched { m_fd, POLLIN, 0 };
        return ::poll(&watched, 1, 200) > 0;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

TEST(DocumentFormat, TheTable)
{
    QStringList ids;
    for (const DocumentFormat &format : DocumentFormat::all()) {
        ids.append(format.id());
    }
    // The order matters as well as the content: the action list is compared with this table by
    // index and takes its sort order from it. Markdown is absent because it is a source format and
    // not a target.
    EXPECT_EQ(ids.join(u','), QStringLiteral("pdf,docx,txt,rtf,html,odt,doc"));
    EXPECT_EQ(DocumentFormat::docx().label(), u"Word");
    EXPECT_EQ(DocumentFormat::doc().label(), u"Word 97");
    EXPECT_EQ(DocumentFormat::md().utType(), u"net.daringfireball.markdown");
    EXPECT_EQ(DocumentFormat::txt().documentType(), QStringLiteral("txt"));
    // Formats without a document type give an empty optional, which tests as false here.
    EXPECT_FALSE(DocumentFormat::pdf().documentType());
    EXPECT_FALSE(DocumentFormat::md().documentType());

    test::TempDir dir;
    struct Case {
        QString file;
        QByteArray data;
        QString format;
    };
    // The last row shows that matching follows the content type and not the extension: a .csv file
    // counts as plain text.
    const Case cases[] = {
        { QStringLiteral("a.txt"), "text", QStringLiteral("txt") },
        { QStringLiteral("a.html"), "<html><body>x</body></html>", QStringLiteral("html") },
        { QStringLiteral("a.md"), "# x", QStringLiteral("md") },
        { QStringLiteral("a.rtf"), "{\\rtf1 x}", QStringLiteral("rtf") },
        { QStringLiteral("a.csv"), "a,b", QStringLiteral("txt") },
    };
    for (const Case &c : cases) {
        const auto type = actions::FileKind::contentType(QUrl::fromLocalFile(dir.write(c.file, c.data)));
        // Markdown is added by hand because all() leaves it out. Each of the 5 files is tried
        // against 8 formats, and exactly one may match, so a type claimed by two formats fails as
        // surely as one claimed by none.
        for (const DocumentFormat &format : DocumentFormat::all() + QList<DocumentFormat> { DocumentFormat::md() }) {
            EXPECT_EQ(format.matches(type), format.id() == c.format) << c.file.toStdString() << " " << format.id().toStdString();
        }
    }
}

TEST(DocumentConvertActions, DeclarationsAndTheEnginesPresent)
{
    const auto all = documents::DocumentConvertActions::all(true);
    // Fatal on purpose, because the loop below uses the same index in both lists.
    ASSERT_EQ(all.size(), 7);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const DocumentFormat &target = DocumentFormat::all()[i];
        EXPECT_EQ(all[i]->id(), u"convert.document." + target.id());
        EXPECT_EQ(all[i]->mode(), actions::ActionMode::convert);
        EXPECT_EQ(all[i]->titleKey(), u"convert.to");
        EXPECT_EQ(all[i]->title(), target.label());
        EXPECT_EQ(all[i]->symbol(), target.id() == u"pdf" ? u"doc.richtext" : u"doc.text");
        // Sort orders run on from 10 in table order, so pdf gets 10 and doc, the seventh, gets 16.
        EXPECT_EQ(all[i]->sortOrder(), 10 + i);
    }
    QStringList without;
    for (const auto &action : documents::DocumentConvertActions::all(false)) {
        without.append(action->id());
    }
    // Without the office, the targets left are the three that can be written without it, still in
    // table order.
    EXPECT_EQ(without, (QStringList { QStringLiteral("convert.document.pdf"),
                                      QStringLiteral("convert.document.txt"),
                                      QStringLiteral("convert.document.html") }));

    // The catalogue takes the list in the third slot and the general list last.
    QStringList ids;
    for (const auto &action : catalogue::BuiltInActions::all()) {
        ids.append(action->id());
    }
    EXPECT_TRUE(ids.contains(QStringLiteral("convert.document.pdf")));
    EXPECT_EQ(ids.mid(ids.size() - 2), (QStringList { QStringLiteral("tools.any.zip"), QStringLiteral("tools.archive.extract") }));
}

TEST(DocumentConvertActions, WhatTheyAccept)
{
    test::TempDir dir;
    test::makeDocx(dir.filePath(QStringLiteral("report.docx")));
    test::makeRtf(dir.filePath(QStringLiteral("letter.rtf")));
    test::makeText(dir.filePath(QStringLiteral("note.txt")));
    dir.write(QStringLiteral("pic.png"), test::pngBytes());
    dir.write(QStringLiteral("doc.pdf"), "%PDF-1.4\n%%EOF\n");
    dir.mkdir(QStringLiteral("folder"));
    // Turns bare names into an input of files in the temporary folder. It holds dir by reference,
    // so it must not outlive it.
    const auto input = [&](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names) {
            paths.append(dir.filePath(name));
        }
        return ActionInput(urlsOf(paths));
    };
    // The flag for the office is given by hand, so the answers are the same on every machine.
    const DocumentConvertAction pdf(DocumentFormat::pdf(), true);
    const DocumentConvertAction word(DocumentFormat::docx(), true);
    const DocumentConvertAction pdfWithoutOffice(DocumentFormat::pdf(), false);
    EXPECT_FALSE(pdf.accepts(input({ QStringLiteral("doc.pdf") })));
    EXPECT_FALSE(pdf.accepts(input({ QStringLiteral("folder") })));
    // One file that is not a document spoils the whole selection, even beside one that would be
    // accepted alone.
    EXPECT_FALSE(pdf.accepts(input({ QStringLiteral("note.txt"), QStringLiteral("pic.png") })));
    EXPECT_FALSE(pdf.accepts(ActionInput()));
    EXPECT_TRUE(pdf.accepts(input({ QStringLiteral("note.txt"), QStringLiteral("report.docx") })));
    // A selection needs at least one file that is not yet in the target format. A lone docx has
    // nothing to become, but with an rtf beside it there is work to do.
    EXPECT_FALSE(word.accepts(input({ QStringLiteral("report.docx") })));
    EXPECT_TRUE(word.accepts(input({ QStringLiteral("report.docx"), QStringLiteral("letter.rtf") })));
    // The target alone does not decide: pdf can be written without the office, but a docx source
    // cannot be read without it.
    EXPECT_FALSE(pdfWithoutOffice.accepts(input({ QStringLiteral("report.docx") })));
    EXPECT_TRUE(pdfWithoutOffice.accepts(input({ QStringLiteral("note.txt") })));
}

TEST(DocumentConversion, TextHtmlAndMarkdownPaths)
{
    test::TempDir dir;
    // An empty text still makes a page, of the fixed size.
    const QString empty = dir.write(QStringLiteral("empty.txt"));
    const QString emptyPdf = convert(DocumentFormat::pdf(), { empty }).outputs.first().toLocalFile();
    {
        const auto document = Poppler::Document::load(emptyPdf);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->numPages(), 1);
        const QSizeF size = document->page(0)->pageSizeF();
        EXPECT_NEAR(size.width(), 595.2, 0.5);
        EXPECT_NEAR(size.height(), 841.8, 0.5);
    }
    // Text that is not UTF-8 is read as ISO Latin-1; HTML is written as UTF-8.
    const QString latin = dir.write(QStringLiteral("latin.txt"), "caf\xe9 cr\xe8me");
    const QByteArray html = test::readAll(convert(DocumentFormat::html(), { latin }).outputs.first().toLocalFile());
    EXPECT_TRUE(html.contains(QStringLiteral("café crème").toUtf8()));
    EXPECT_TRUE(html.contains("charset=\"utf-8\"") || html.contains("charset=utf-8"));
    EXPECT_TRUE(test::pdfText(convert(DocumentFormat::pdf(), { latin }).outputs.first().toLocalFile()).contains(QStringLiteral("café")));
    // Markdown to HTML writes the rendered page itself.
    const QString markdown = dir.write(QStringLiteral("notes.md"), "# Notes\n\n- one\n- two\n");
    // Compares every byte with the renderer's own page. Passing it through a rich text document
    // and writing it out again would change the markup and fail here.
    EXPECT_EQ(test::readAll(convert(DocumentFormat::html(), { markdown }).outputs.first().toLocalFile()),
              documents::MarkdownHTML::page(QStringLiteral("# Notes\n\n- one\n- two\n"), QString()).toUtf8());
    // HTML to text: the characters only.
    test::makeHtml(dir.filePath(QStringLiteral("page.html")));
    const QString text = QString::fromUtf8(test::readAll(convert(DocumentFormat::txt(), { dir.filePath(QStringLiteral("page.html")) }).outputs.first().toLocalFile()));
    EXPECT_TRUE(text.contains(test::sampleArabic));
    EXPECT_TRUE(text.contains(test::sampleCellTwo));
    // QTextDocument puts this character where an inline object such as a picture stands, so it
    // must be removed before the text is written.
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    // An existing output name is never reused.
    const QString report = dir.write(QStringLiteral("report.txt"), "report");
    dir.write(QStringLiteral("report.pdf"), "mine");
    // With report.pdf taken, the next name is "report 2.pdf". The check after it makes sure that
    // the older file kept its content.
    EXPECT_EQ(convert(DocumentFormat::pdf(), { report }).outputs, QList<QUrl> { dir.url(QStringLiteral("report 2.pdf")) });
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("report.pdf"))), QByteArray("mine"));
    // Everything already in the target format: nothing to do.
    EXPECT_EQ(failure(DocumentFormat::txt(), { report, latin }), ActionError::nothingToDo());
}

TEST(DocumentConversion, LongTextGetsEveryPageAndTooLongFailsInsteadOfCutting)
{
    QTextDocument text;
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines.append(QStringLiteral("line ") + QString::number(i));
    }
    text.setPlainText(lines.join(u'\n'));
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("long.pdf"), DocumentConverter::pdfData(text, QStringLiteral("long.pdf")));
    // The count is measured and not written down, since fonts decide how many lines fit on a page.
    // The limit used below is then exactly one page too small, whatever the machine.
    const int pages = pdfPages(path);
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(test::pdfText(path).contains(QStringLiteral("line 199")));
    try {
        DocumentConverter::pdfData(text, QStringLiteral("long.pdf"), pages - 1);
        // Reached when no error was thrown, which would mean that a shortened PDF was returned as
        // if it were whole.
        ADD_FAILURE() << "text past the page limit must not be dropped silently";
    } catch (const ActionError &error) {
        EXPECT_EQ(error, ActionError::cannotWrite(QStringLiteral("long.pdf")));
    }
}

TEST(DocumentConversion, RemoteContentIsNeverFetched)
{
    test::TempDir dir;
    // Has to be listening before the sources are made, because its address, with the chosen port,
    // is written into them.
    const Listener listener;
    const QString page = dir.filePath(QStringLiteral("remote.html"));
    test::makeHtml(page, listener.address());
    QList<DocumentFormat> targets { DocumentFormat::pdf(), DocumentFormat::txt() };
    // The office has its own loader for linked content, so it gets a linked docx as well as the
    // HTML page. Without it, the two remaining targets still test the HTML path.
    if (documents::OfficeConversion::isInstalled()) {
        targets += { DocumentFormat::docx(), DocumentFormat::odt() };
        const QString linked = dir.filePath(QStringLiteral("linked.docx"));
        test::makeDocx(linked, listener.address() + QStringLiteral("/linked.png"));
        const QString pdf = convert(DocumentFormat::pdf(), { linked }).outputs.first().toLocalFile();
        // Silence on the network proves nothing if the conversion did no work, so the output must
        // hold real text. The size check in the loop serves the same purpose.
        EXPECT_TRUE(test::pdfText(pdf).contains(test::sampleLatin));
    }
    for (const DocumentFormat &target : targets) {
        const QString output = convert(target, { page }).outputs.first().toLocalFile();
        EXPECT_GT(QFileInfo(output).size(), 0) << target.id().toStdString();
    }
    // Asked once, after all conversions, because a queued connection from any of them would still
    // be waiting.
    EXPECT_FALSE(listener.knockedOn());
}

namespace {

// One source and what has to survive its conversion. The two flags say whether the source holds a
// real table and a picture; a false flag means that nothing is demanded, not that the output must
// lack one.
struct Sample {
    QString file;
    bool table;
    bool picture;
};

// Has the office turn a document back into plain text, for formats that the test helpers do not
// read. The text is loaded before the temporary folder goes away with dir.
QString officeText(const QString &document)
{
    test::TempDir dir;
    const QString out = dir.filePath(QStringLiteral("text.txt"));
    documents::OfficeConversion::shared().convert(document,
                                                  QFileInfo(document).fileName(),
                                                  documents::OfficeConversion::Input::document,
                                                  DocumentFormat::txt(),
                                                  out,
                                                  {});
    return QString::fromUtf8(test::readAll(out));
}

// Makes text from different readers comparable. Compatibility normalisation splits ligatures and
// Arabic presentation forms into plain letters, as with U+FB01, which becomes "fi". Invisible
// direction marks and byte-order marks are then dropped. Whitespace is folded last, because
// removing a mark between two spaces leaves both: "a", space, mark, space, "b" ends as "a b".
QString normalised(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{FEFF}]"));
    text.remove(marks);
    return text.simplified();
}

// Opens an output again and checks its type, its text, and that its table
// and picture came along.
void expectContent(const QString &path, const DocumentFormat &target, const Sample &sample)
{
    SCOPED_TRACE(QString(sample.file + QStringLiteral(" -> ") + target.id()).toStdString());
    const QString id = target.id();
    const QByteArray data = test::readAll(path);
    QString text;
    // Three states: empty means that this format is not inspected for tables, false that it was
    // and none was found. PDF, plain text and doc leave both values empty, so the checks at the
    // end pass over them.
    std::optional<bool> table;
    std::optional<bool> picture;
    if (id == u"pdf") {
        EXPECT_EQ(mimeOf(path), u"application/pdf");
        text = test::pdfText(path);
    } else if (id == u"docx" || id == u"odt") {
        const auto parts = test::readArchive(path);
        const QByteArray xml = parts.value(id == u"docx" ? "word/document.xml" : "content.xml");
        text = test::markupText(xml);
        table = xml.contains(id == u"docx" ? "<w:tbl" : "<table:table");
        const QByteArray pictures = id == u"docx" ? "word/media/" : "Pictures/";
        // Looks for a file inside the picture folder. An archive may list the folder itself as an
        // entry ending in a slash, and that alone does not count as a picture.
        picture = std::any_of(parts.keyBegin(), parts.keyEnd(), [&](const QByteArray &name) {
            return name.startsWith(pictures) && !name.endsWith('/');
        });
        if (id == u"odt") {
            EXPECT_EQ(parts.value("mimetype"), QByteArray("application/vnd.oasis.opendocument.text"));
        } else {
            EXPECT_TRUE(parts.value("[Content_Types].xml").contains("wordprocessingml.document.main+xml"));
        }
    } else if (id == u"rtf") {
        EXPECT_TRUE(data.startsWith("{\\rtf"));
        text = test::rtfText(data);
        table = data.contains("\\trowd");
        picture = data.contains("\\pict");
    } else if (id == u"html") {
        text = test::markupText(data);
        table = data.contains("<table");
        picture = data.contains("<img");
        // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different bytes. A
        // lone E9 would come back as EF BF BD, and the comparison would fail.
        EXPECT_TRUE(QString::fromUtf8(data).toUtf8() == data) << "UTF-8";
    } else if (id == u"txt") {
        EXPECT_FALSE(data.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
        EXPECT_TRUE(QString::fromUtf8(data).toUtf8() == data) << "UTF-8";
        text = QString::fromUtf8(data);
    } else if (id == u"doc") {
        // The format is binary, so the opening bytes stand for its type and the office reads the
        // text back.
        EXPECT_TRUE(data.startsWith("\xD0\xCF\x11\xE0")) << "a Word 97 file";
        text = officeText(path);
    }
    text = normalised(text);
    EXPECT_TRUE(text.contains(test::sampleLatin)) << text.toStdString();
    EXPECT_TRUE(text.contains(test::sampleArabic)) << text.toStdString();
    // The plain text sample has no table, but its cell words are expected as ordinary text. The
    // Markdown sample meets neither condition, so its cells are not checked.
    if (sample.table || sample.file.endsWith(u".txt")) {
        EXPECT_TRUE(text.contains(test::sampleCellOne) && text.contains(test::sampleCellTwo)) << text.toStdString();
    }
    if (sample.table && table) {
        EXPECT_TRUE(*table) << "the table";
    }
    if (sample.picture && picture) {
        EXPECT_TRUE(*picture) << "the picture";
    }
}

} // namespace

// Every source format to every target, through one warm worker.
TEST(DocumentConversion, EveryInputToEveryOutput)
{
    if (!documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "the office is not installed";
    }
    test::TempDir dir;
    const QString in = dir.mkdir(QStringLiteral("in"));
    test::makeText(in + QStringLiteral("/sample.txt"));
    test::makeMarkdown(in + QStringLiteral("/sample.md"));
    test::makeHtml(in + QStringLiteral("/sample.html"));
    test::makeDocx(in + QStringLiteral("/sample.docx"));
    test::makeOdt(in + QStringLiteral("/sample.odt"));
    test::makeRtf(in + QStringLiteral("/sample.rtf"));
    // There is no fixture for doc, so the sample is converted from the docx one. It must come
    // after makeDocx() and before the loop that uses it as a source.
    convert(DocumentFormat::doc(), { in + QStringLiteral("/sample.docx") }, in);
    const Sample samples[] = {
        { QStringLiteral("sample.txt"), false, false },  { QStringLiteral("sample.md"), false, true },
        { QStringLiteral("sample.html"), true, true },   { QStringLiteral("sample.docx"), true, true },
        { QStringLiteral("sample.odt"), true, true },    { QStringLiteral("sample.rtf"), true, true },
        { QStringLiteral("sample.doc"), true, true },
    };
    for (const Sample &sample : samples) {
        const QString source = in + u'/' + sample.file;
        // One folder for each source, since all samples share a base name and their outputs would
        // otherwise collide and be renumbered.
        const QString out = dir.mkdir(QStringLiteral("out/") + sample.file);
        qsizetype written = 0;
        for (const DocumentFormat &target : DocumentFormat::all()) {
            // A source already in the target format would end in the nothing-to-do error. Markdown
            // matches no target and gets 7 outputs; the other sources get 6.
            if (target.matches(actions::FileKind::contentType(QUrl::fromLocalFile(source)))) {
                continue;
            }
            const auto result = convert(target, { source }, out);
            ASSERT_EQ(result.outputs.size(), 1);
            expectContent(result.outputs.first().toLocalFile(), target, sample);
            ++written;
        }
        // Hidden entries and folders are counted too, so a leftover lock file or picture folder
        // makes the number too large.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), written)
            << "no scratch, lock or picture files beside the outputs";
    }
    EXPECT_EQ(QDir(in).entryList(QDir::Files).size(), 8) << "nothing appears beside the sources";
}

TEST(DocumentConversion, ADamagedDocumentFailsAndLeavesNothing)
{
    if (!documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "the office is not installed";
    }
    test::TempDir dir;
    // The text opens with the ZIP signature that a real docx has, but no archive follows.
    const QString bad = dir.write(QStringLiteral("bad.docx"), "PK\x03\x04 this is no document");
    // The error carries the file name alone, not the path in the temporary folder.
    EXPECT_EQ(failure(DocumentFormat::pdf(), { bad }), ActionError::cannotRead(QStringLiteral("bad.docx")));
    // The source must be the sole file left, hidden ones included, so neither a partial PDF nor a
    // lock file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("bad.docx") });
}

TEST(DocumentConversion, TheCommandLineStandsInWhenTheWorkerCannotStart)
{
    if (!documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "the office is not installed";
    }
    test::TempDir dir;
    // Starts from the defaults and changes two fields. The program path points into the fresh
    // temporary folder, where nothing of that name exists, so starting the worker has to fail.
    office::OfficeWorker::Settings settings = office::OfficeWorker::defaultSettings();
    settings.workerProgram = dir.filePath(QStringLiteral("no-such-worker"));
    settings.profileFolder = dir.filePath(QStringLiteral("worker-profile"));
    // A worker of the test's own keeps the broken settings away from the shared one. It is
    // declared before the conversion that uses it and is therefore destroyed after it.
    office::OfficeWorker worker(settings);
    documents::OfficeConversion conversion(worker, dir.filePath(QStringLiteral("command-line-profile")));
    const QString source = dir.filePath(QStringLiteral("in.docx"));
    test::makeDocx(source);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const auto route = conversion.convert(source,
                                          QStringLiteral("in.docx"),
                                          documents::OfficeConversion::Input::document,
                                          DocumentFormat::pdf(),
                                          pdf,
                                          {});
    // The returned route tells the two ways apart, as the PDF alone would not. The text check then
    // shows that the fallback wrote a proper document.
    EXPECT_EQ(route, documents::OfficeConversion::Route::commandLine);
    EXPECT_TRUE(normalised(test::pdfText(pdf)).contains(test::sampleArabic));
}
