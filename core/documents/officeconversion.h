#pragma once

#include "documentformat.h"
#include "foundation/cancellation.h"

#include <QString>
#include <memory>
#include <mutex>

namespace ostrel::actions
{
class ActionError;
}

namespace ostrel::foundation
{
class ScratchFolder;
}

namespace ostrel::office
{
class OfficeWorker;
}

namespace ostrel::documents
{

// The office suite as a document engine: conversions go through our
// long-lived document worker, or through the office's command line
// ("soffice --headless --convert-to") when the worker cannot start. Both use
// profiles of our own in the cache folder (macros off, no remote content).
class OfficeConversion final
{
public:
    enum class Input {
        document, // a Word, Word 97, OpenDocument or RTF file
        webPage, // an HTML page of ours, read as a text document (not a web page)
    };
    enum class Route { worker, commandLine };

    OfficeConversion(office::OfficeWorker &worker, QString commandLineProfile);
    OfficeConversion(const OfficeConversion &) = delete;
    OfficeConversion &operator=(const OfficeConversion &) = delete;

    // The shared worker and the command-line profile in the cache folder.
    static OfficeConversion &shared();
    // True when the office is installed.
    static bool isInstalled();

    // Writes `source` as `target` at `outputPath` (a new file). Blocks the
    // calling job thread; conversions run one at a time. Throws
    // ActionError::cannotRead(`sourceName`) when the office cannot read the
    // source (also after a crash or a time-out),
    // ActionError::encoderUnavailable(label) when it cannot write the target,
    // foundation::CancelledError or ActionError::cancelled when cancelled.
    Route convert(const QString &source,
        const QString &sourceName,
        Input input,
        const DocumentFormat &target,
        const QString &outputPath,
        const foundation::CancellationToken &cancellation);

private:
    void convertWithCommandLine(const QString &source,
        const QString &sourceName,
        Input input,
        const DocumentFormat &target,
        const QString &outputPath,
        const foundation::CancellationToken &cancellation);

    office::OfficeWorker &m_worker;
    const QString m_commandLineProfile;
    std::mutex m_commandLineLock;
};

// A private folder for the intermediate files of one conversion (a page
// handed to the office, its output under a plain name): in the user's
// cache, never the shared temporary folder, and removed with the object; a
// run killed meanwhile leaves it to the next conversion to remove
// (foundation::ScratchFolder). Throws `failure` when none can be made.
std::unique_ptr<foundation::ScratchFolder> conversionScratch(const actions::ActionError &failure);

} // namespace ostrel::documents
