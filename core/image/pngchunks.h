#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace ostrel::image {

// The layout of a PNG file, walked as libpng reads it: the signature, then
// chunks by their lengths, the first the header chunk, to the end of the IEND
// chunk; the CRC of every critical chunk (its type begins with a capital) is
// checked, as libpng checks it, while an ancillary chunk's is not (decoders
// only pass over such a chunk). Whatever follows the end is not the
// picture's.
//
// The one walker of PNG files. Fed a file's bytes in order, in pieces of any
// size, it follows a decoder's reads of the file and says what it found; given
// a whole file in memory it lists the chunks, for the metadata rewrite. Used
// from one thread at a time.
class PngChunks final {
public:
    struct Chunk {
        char type[4] = {};
        qint64 at = 0;     // where its length field starts
        qint64 length = 0; // length field, type, data and CRC

        qint64 end() const { return at + length; }
        bool is(const char *name) const;
    };

    enum class State { reading, ended, damaged };

    // Takes the next `size` bytes of the file. Once the walk has ended or
    // found damage, further bytes change nothing.
    void feed(const unsigned char *data, qint64 size);
    // The bytes stopped here: a walk that has not ended was cut short.
    void endOfData();

    State state() const { return m_state; }
    // The chunks walked so far, in file order.
    const std::vector<Chunk> &chunks() const { return m_chunks; }

    // Every chunk of a whole file, the last the IEND chunk. None when the
    // bytes are not a PNG, a critical chunk fails its CRC, a chunk's length or
    // type is not one a PNG may have, or the bytes end before the IEND chunk.
    static std::optional<std::vector<Chunk>> of(QByteArrayView file);

private:
    enum class Phase { signature, header, data, crc };

    // Collects bytes of a fixed-size field into m_field; true once it is full.
    bool collect(const unsigned char *&data, qint64 &size, int wanted);
    // The eight bytes collected: the signature, or a chunk's length and type.
    void startChunk();
    void endChunk();

    State m_state = State::reading;
    Phase m_phase = Phase::signature;
    qint64 m_position = 0;
    unsigned char m_field[8] = {};
    int m_fieldSize = 0;
    Chunk m_chunk;
    qint64 m_left = 0;
    bool m_critical = false;
    unsigned long m_crc = 0;
    std::vector<Chunk> m_chunks;
};

} // namespace ostrel::image
