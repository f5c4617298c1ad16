#pragma once

#include "audioformat.h"

#include "actions/optionfield.h"
#include "foundation/cancellation.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace ostrel::media {

// The audio engine: converts and trims sound files locally. It decodes the
// source, resamples and converts it, and encodes it in chunks into a new file
// of a table format, never holding more than one chunk of samples.
class AudioTools final {
public:
    AudioTools() = delete;

    using Progress = std::function<void(double)>;

    // A source file's sound.
    struct Info {
        double sampleRate = 0;
        int channels = 0;
        qint64 frames = 0; // length in sample frames (0 when the file does not say)
        std::uint32_t formatID = 0; // codec code ('aac ', 'alac', 'lpcm', ...), 0 for others
    };

    // A span in seconds; `end` may lie beyond the sound's end.
    struct TimeRange {
        double start = 0;
        double end = 0;
    };

    struct TranscodeRequest {
        QUrl source;
        AudioFormat format;
        // A new file is created exclusively here (the caller's write-or-remove
        // step hands a fresh scratch path and removes it after a failure).
        QString destination;
        // The name errors show for the destination.
        QString destinationName;
        std::optional<TimeRange> timeRange;
        qint32 bitRate = 256000; // AAC only
    };

    // Throws ActionError::cannotRead naming the file when it cannot be opened
    // as sound (or has no sound in it).
    static Info info(const QUrl &source);

    // Throws ActionError::failed with "error.audio" and the status in decimal
    // when `status` is not 0.
    static void check(int status);

    // Whether the source already is in `format`, judged by its extension and,
    // for M4A and ALAC, by its codec.
    static bool isSameFormat(const QUrl &source, const AudioFormat &format);

    // Writes the source, or its time range, in the request's format. Sample
    // rate: AAC keeps 44.1, 48, 32, 22.05, 24 and 16 kHz and makes anything
    // else 48 kHz; other formats keep the source's rate. Channels: at most 2
    // for AAC and 8 otherwise. Lossless formats keep the source's bit depth
    // (16, 24 or 32 bits; FLAC and ALAC at most 24). Reports done ÷ total per
    // chunk; checks cancellation before each chunk (CancelledError).
    // Throws ActionError: cannotRead (source), cannotWrite (destination),
    // encoderUnavailable (format label), nothingToDo (the range starts at or
    // after the end), failed with "error.audio" for any other engine failure.
    static void transcode(const TranscodeRequest &request,
                          const Progress &progress = {},
                          const foundation::CancellationToken &cancellation = {});

    // The "start" and "end" fields shared by audio and video trimming.
    static QList<actions::OptionField> trimOptions();

    // The span the trim options ask for: each option read as a decimal number
    // (the whole text, no surrounding spaces; missing or unreadable gives the
    // field's default). Throws ActionError::failed with "tool.trim.badRange"
    // when the end does not come after the start.
    static TimeRange trimRange(const actions::ActionOptions &options);
};

} // namespace ostrel::media
