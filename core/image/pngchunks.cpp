/*
 * Parses a PNG byte stream as a state machine that can pause and resume at any byte. feed() loops
 * over the phases signature, header, data and crc; collect() gathers the fixed-size fields,
 * startChunk() and endChunk() judge them, and chunk data is only counted and, for critical chunks,
 * checksummed. Once m_state leaves reading, the loop takes no more bytes. of() runs the same walk
 * over a whole file in one call.
 */
#include "pngchunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ostrel::image {

namespace {

constexpr unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
constexpr quint32 kLongestData = 0x7FFFFFFFu;

quint32 bigEndian(const unsigned char *bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool PngChunks::Chunk::is(const char *name) const
{
    return std::memcmp(type, name, 4) == 0;
}

bool PngChunks::collect(const unsigned char *&data, qint64 &size, int wanted)
{
    // Takes what the field still lacks or what the piece holds, whichever is less. A header split
    // into 5 and 3 bytes gives false, then true, with m_fieldSize remembering the 5 in between.
    const int take = int(std::min<qint64>(size, wanted - m_fieldSize));
    std::memcpy(m_field + m_fieldSize, data, size_t(take));
    m_fieldSize += take;
    data += take;
    size -= take;
    m_position += take;
    if (m_fieldSize < wanted) {
        return false;
    }
    m_fieldSize = 0;
    return true;
}

void PngChunks::startChunk()
{
    if (m_phase == Phase::signature) {
        if (std::memcmp(m_field, kSignature, 8) != 0) {
            m_state = State::damaged;
        }
        m_phase = Phase::header;
        return;
    }
    const quint32 length = bigEndian(m_field);
    std::memcpy(m_chunk.type, m_field + 4, 4);
    const bool named = std::all_of(m_field + 4, m_field + 8, isLetter);
    if (length > kLongestData || !named || (m_chunks.empty() && !m_chunk.is("IHDR"))) {
        m_state = State::damaged;
        return;
    }
    // m_position is already past the length and type, hence the 8. For an IHDR with 13 data bytes,
    // at is 16 - 8 = 8 and length 12 + 13 = 25, so the next chunk starts at 33.
    m_chunk.at = m_position - 8;
    m_chunk.length = 12 + qint64(length);
    m_left = length;
    // 0x20 is the ASCII lower-case bit: 'I' (0x49) lacks it and is critical, 't' (0x74) has it and
    // is ancillary.
    m_critical = (m_field[4] & 0x20) == 0;
    // A PNG CRC covers the type and the data but not the length, so it starts with the type.
    m_crc = m_critical ? crc32(0L, m_field + 4, 4) : 0;
    m_phase = Phase::data;
}

void PngChunks::endChunk()
{
    if (m_critical && bigEndian(m_field) != quint32(m_crc)) {
        m_state = State::damaged;
        return;
    }
    // Recorded before the IEND test, so the end chunk is in the list too.
    m_chunks.push_back(m_chunk);
    m_phase = Phase::header;
    if (m_chunk.is("IEND")) {
        m_state = State::ended;
    }
}

void PngChunks::feed(const unsigned char *data, qint64 size)
{
    while (size > 0 && m_state == State::reading) {
        switch (m_phase) {
        case Phase::signature:
        case Phase::header:
            // Eight bytes either way: the signature, or a chunk's length and
            // type.
            if (collect(data, size, 8)) {
                startChunk();
            }
            break;
        case Phase::data: {
            const qint64 take = std::min(size, m_left);
            if (m_critical) {
                m_crc = crc32_z(m_crc, data, size_t(take));
            }
            data += take;
            size -= take;
            m_position += take;
            m_left -= take;
            if (m_left == 0) {
                m_phase = Phase::crc;
            }
            break;
        }
        case Phase::crc:
            if (collect(data, size, 4)) {
                endChunk();
            }
            break;
        }
        // A chunk with no data, such as IEND, moves on to its CRC at once.
        if (m_phase == Phase::data && m_left == 0 && m_state == State::reading) {
            m_phase = Phase::crc;
        }
    }
}

void PngChunks::endOfData()
{
    if (m_state == State::reading) {
        m_state = State::damaged;
    }
}

std::optional<std::vector<PngChunks::Chunk>> PngChunks::of(QByteArrayView file)
{
    PngChunks walk;
    walk.feed(reinterpret_cast<const unsigned char *>(file.data()), file.size());
    walk.endOfData();
    if (walk.state() != State::ended) {
        return std::nullopt;
    }
    return std::move(walk.m_chunks);
}

} // namespace ostrel::image
