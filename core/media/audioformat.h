#pragma once

#include "fourcc.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace ostrel::media {

// One row of the audio format table: what an audio petal writes. `fileType`
// and `formatID` are the container and codec codes the table is written in
// ('m4af', 'aac ', ...); the engine maps them to FFmpeg's muxers and encoders.
// Equality compares all five fields.
struct AudioFormat {
    QString id; // used in action ids
    QString label; // shown on the petal and in errors
    QString ext; // lower case, no leading "."
    std::uint32_t fileType = 0;
    std::uint32_t formatID = 0;

    static const AudioFormat &m4a();
    static const AudioFormat &wav();
    static const AudioFormat &flac();
    static const AudioFormat &aiff();
    static const AudioFormat &alac();
    static const AudioFormat &caf();
    // m4a, wav, flac, aiff, alac, caf: the order of the petals and of every
    // search through the table. Built once, never changed.
    static const QList<AudioFormat> &all();

    bool operator==(const AudioFormat &) const = default;
};

// Container codes.
inline constexpr std::uint32_t kFileTypeM4A = fourCC("m4af");
inline constexpr std::uint32_t kFileTypeWAVE = fourCC("WAVE");
inline constexpr std::uint32_t kFileTypeFLAC = fourCC("flac");
inline constexpr std::uint32_t kFileTypeAIFF = fourCC("AIFF");
inline constexpr std::uint32_t kFileTypeCAF = fourCC("caff");
// Codec codes.
inline constexpr std::uint32_t kFormatAAC = fourCC("aac ");
inline constexpr std::uint32_t kFormatLinearPCM = fourCC("lpcm");
inline constexpr std::uint32_t kFormatFLAC = fourCC("flac");
inline constexpr std::uint32_t kFormatALAC = fourCC("alac");
inline constexpr std::uint32_t kFormatMP3 = fourCC(".mp3");
inline constexpr std::uint32_t kFormatAC3 = fourCC("ac-3");

} // namespace ostrel::media
