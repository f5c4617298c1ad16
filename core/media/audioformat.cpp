/*
 * Keeps the audio formats in one static table, built on the first call to all(), and hands out
 * references into it. The named accessors pick their row by fixed index, so moving or inserting a
 * row requires changing those indices as well.
 */
#include "audioformat.h"

namespace ostrel::media {

const QList<AudioFormat> &AudioFormat::all()
{
    static const QList<AudioFormat> table {
        { QStringLiteral("m4a"), QStringLiteral("M4A"), QStringLiteral("m4a"), kFileTypeM4A, kFormatAAC },
        { QStringLiteral("wav"), QStringLiteral("WAV"), QStringLiteral("wav"), kFileTypeWAVE, kFormatLinearPCM },
        { QStringLiteral("flac"), QStringLiteral("FLAC"), QStringLiteral("flac"), kFileTypeFLAC, kFormatFLAC },
        { QStringLiteral("aiff"), QStringLiteral("AIFF"), QStringLiteral("aiff"), kFileTypeAIFF, kFormatLinearPCM },
        { QStringLiteral("alac"), QStringLiteral("ALAC"), QStringLiteral("m4a"), kFileTypeM4A, kFormatALAC },
        { QStringLiteral("caf"), QStringLiteral("CAF"), QStringLiteral("caf"), kFileTypeCAF, kFormatLinearPCM },
    };
    return table;
}

const AudioFormat &AudioFormat::m4a()
{
    return all()[0];
}

const AudioFormat &AudioFormat::wav()
{
    return all()[1];
}

const AudioFormat &AudioFormat::flac()
{
    return all()[2];
}

const AudioFormat &AudioFormat::aiff()
{
    return all()[3];
}

// Row 4 shares its container and extension with row 0; only the id, label and codec tell them
// apart.
const AudioFormat &AudioFormat::alac()
{
    return all()[4];
}

const AudioFormat &AudioFormat::caf()
{
    return all()[5];
}

} // namespace ostrel::media
