/*
 * Converts one document through the office suite and tells which way was used. The worker is tried
 * first, and only its report of being unavailable leads to a separate command-line run; the other
 * failures it reports become an ActionError that names the source or the target format. Paths that
 * hold raw bytes are first replaced by plain names in a scratch folder, through a second pass of
 * the same function. Command-line runs share one profile folder and take turns under a lock.
 */
#include "officeconversion.h"

#include "actions/actionerror.h"
#include "foundation/atomicfile.h"
#include "foundation/localpath.h"
#include "office/officeinstallation.h"
#include "office/officeworker.h"
#include "subprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ostrel::documents
{

using actions::ActionError;
using office::OfficeError;
using office::OfficeInstallation;

namespace
{

using foundation::LocalPath;

// A conversion that hangs is stopped after this long.
constexpr std::chrono::minutes kTimeLimit(3);

QString filterOptions(const DocumentFormat &target)
{
    // Pictures inside the page rather than files beside it.
    return target.id() == u"html" ? QStringLiteral("EmbedImages") : QString();
}

// The command line's "--convert-to" argument: extension, filter, options.
QString commandLineTarget(const DocumentFormat &target)
{
    // convert also uses this as its check for both routes: an empty answer, as for "md", means
    // that the target is refused.
    const QString id = target.id();
    if (id == u"pdf") {
        return QStringLiteral("pdf:writer_pdf_Export");
    }
    if (id == u"docx") {
        return QStringLiteral("docx:MS Word 2007 XML");
    }
    if (id == u"doc") {
        return QStringLiteral("doc:MS Word 97");
    }
    if (id == u"odt") {
        return QStringLiteral("odt:writer8");
    }
    if (id == u"rtf") {
        return QStringLiteral("rtf:Rich Text Format");
    }
    if (id == u"txt") {
        return QStringLiteral("txt:Text (encoded):UTF8");
    }
    if (id == u"html") {
        return QStringLiteral("html:HTML (StarWriter):EmbedImages");
    }
    return {};
}

// A link named "source." and the source's extension in `folder`, to the
// absolute `source`.
QString plainLink(const QString &source, const QString &folder, const QString &sourceName)
{
    const QString suffix = QFileInfo(source).suffix();
    // Only the last suffix counts, so "report.final.docx" is linked as "source.docx"; a name
    // without one, or with raw bytes in it, gives "source.bin".
    const bool plainSuffix = !suffix.isEmpty() && !LocalPath::hasRawBytes(suffix);
    const QString linked = folder + QStringLiteral("/source.") + (plainSuffix ? suffix : QStringLiteral("bin"));
    // A relative path is refused because a link resolves it against the link's own folder, not the
    // current one.
    if (!source.startsWith(u'/')
        || ::symlink(LocalPath::bytes(source).constData(), LocalPath::bytes(linked).constData()) != 0) {
        throw ActionError::cannotRead(sourceName);
    }
    return linked;
}

} // namespace

// Creates a scratch folder, or throws the error chosen by the caller in place of the system's, so
// that each use can name the file or format it was working for.
std::unique_ptr<foundation::ScratchFolder> conversionScratch(const ActionError &failure)
{
    try {
        return std::make_unique<foundation::ScratchFolder>();
    } catch (const std::system_error &) {
        throw failure;
    }
}

OfficeConversion::OfficeConversion(office::OfficeWorker &worker, QString commandLineProfile)
    : m_worker(worker)
    , m_commandLineProfile(std::move(commandLineProfile))
{
}

OfficeConversion &OfficeConversion::shared()
{
    // Never destroyed, like the worker it uses.
    static OfficeConversion *conversion = new OfficeConversion(
        office::OfficeWorker::shared(), OfficeInstallation::profileFolder(QStringLiteral("office-command-line")));
    return *conversion;
}

bool OfficeConversion::isInstalled()
{
    return OfficeInstallation::isInstalled();
}

OfficeConversion::Route OfficeConversion::convert(const QString &source,
    const QString &sourceName,
    Input input,
    const DocumentFormat &target,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation)
{
    if (commandLineTarget(target).isEmpty()) {
        throw ActionError::encoderUnavailable(target.label());
    }
    if (LocalPath::hasRawBytes(source) || LocalPath::hasRawBytes(outputPath)) {
        // The office reads names as UTF-8: it gets a link and an output of
        // plain names, and the result is copied to its own name after.
        const auto scratch = conversionScratch(ActionError::cannotRead(sourceName));
        const QString linked = plainLink(source, scratch->path(), sourceName);
        const QString written = scratch->filePath(QStringLiteral("output.") + target.ext());
        // The original sourceName goes along, so errors name the user's file and not the link.
        const Route route = convert(linked, sourceName, input, target, written, cancellation);
        std::error_code error;
        // Has to happen while scratch is alive, as the result lies in its folder. An output
        // already there is replaced.
        if (!std::filesystem::copy_file(LocalPath::bytes(written).toStdString(),
                LocalPath::bytes(outputPath).toStdString(),
                std::filesystem::copy_options::overwrite_existing,
                error)) {
            throw std::system_error(error);
        }
        return route;
    }
    office::OfficeJob job { source, outputPath, target.id(), filterOptions(target), {}, {} };
    // Declared outside the branch so that the folder object lasts through the worker's job, which
    // has viaPath inside it.
    std::unique_ptr<foundation::ScratchFolder> scratch;
    if (input == Input::webPage && target.id() == u"odt") {
        // A page opens as a web document, whose OpenDocument form is the web
        // variant; saved as Word and read back, it is a text document.
        scratch = conversionScratch(ActionError::encoderUnavailable(target.label()));
        job.viaFormat = QStringLiteral("docx");
        job.viaPath = scratch->filePath(QStringLiteral("page.docx"));
    }
    try {
        m_worker.convert(job, cancellation);
        return Route::worker;
    } catch (const OfficeError &error) {
        switch (error.kind()) {
        case OfficeError::Kind::unavailable:
            // Goes on to the command line below. The other kinds throw, which keeps a document
            // that failed in the worker from being tried a second time.
            break;
        case OfficeError::Kind::saveFailed:
            throw ActionError::encoderUnavailable(target.label());
        case OfficeError::Kind::loadFailed:
        case OfficeError::Kind::crashed:
        case OfficeError::Kind::timedOut:
            throw ActionError::cannotRead(sourceName);
        }
    }
    convertWithCommandLine(source, sourceName, input, target, outputPath, cancellation);
    return Route::commandLine;
}

void OfficeConversion::convertWithCommandLine(const QString &source,
    const QString &sourceName,
    Input input,
    const DocumentFormat &target,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation)
{
    // Held to the end of the run: calls on this object share the profile folder, which is prepared
    // and used by one of them at a time.
    const std::lock_guard lock(m_commandLineLock);
    if (!OfficeInstallation::prepareProfile(m_commandLineProfile, OfficeInstallation::programFolder())) {
        throw ActionError::encoderUnavailable(target.label());
    }
    const auto scratch = conversionScratch(ActionError::cannotWrite(LocalPath::fileName(outputPath)));
    // The command line names its output after the input: a link with a plain
    // name keeps the output's name predictable whatever the source is called.
    const QString linked = plainLink(source, scratch->path(), sourceName);
    const QString outFolder = scratch->filePath(QStringLiteral("out"));
    QDir().mkpath(outFolder);

    QStringList args { QStringLiteral("-env:UserInstallation=") + OfficeInstallation::profileUrl(m_commandLineProfile),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault") };
    if (input == Input::webPage) {
        // This route has no detour by way of Word as the worker's job has; the page's import
        // filter is named outright instead.
        args << QStringLiteral("--infilter=HTML (StarWriter)");
    }
    args << QStringLiteral("--convert-to") << commandLineTarget(target) << QStringLiteral("--outdir") << outFolder
         << linked;
    // The first two kinds keep their meaning for the caller; whatever else the run throws is told
    // as an unreadable source.
    try {
        Subprocess::run(OfficeInstallation::commandLineProgram(), args, cancellation, { std::nullopt, kTimeLimit });
    } catch (const ActionError &) {
        throw; // cancelled
    } catch (const foundation::CancelledError &) {
        throw;
    } catch (...) {
        throw ActionError::cannotRead(sourceName);
    }
    // For an ODT turned into a PDF, the link is "source.odt" and the result "out/source.pdf".
    const QString produced = QDir(outFolder).filePath(QStringLiteral("source.") + target.ext());
    std::error_code error;
    // A run that ends without an exception is no proof of a result, so the file is looked for. The
    // copy does not overwrite: outputPath must not exist yet, or the call ends in cannotRead.
    if (!QFileInfo(produced).isFile()
        || !std::filesystem::copy_file(foundation::LocalPath::bytes(produced).toStdString(),
            foundation::LocalPath::bytes(outputPath).toStdString(),
            error)) {
        throw ActionError::cannotRead(sourceName);
    }
}

} // namespace ostrel::documents
