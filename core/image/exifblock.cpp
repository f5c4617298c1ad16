/*
 * Reads and edits the TIFF structure of an Exif block in place, keeping its length. Tiff parses a
 * block and finds directories, entries and values as offsets from the TIFF header, with -1 or no
 * value for anything absent or out of bounds. The edits locate their target through it, change a
 * copy of the block and return that; withoutEntry() does this for all tag removals.
 * orientationOnly() instead builds a new structure from nothing.
 */
#include "exifblock.h"

#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace ostrel::image {

namespace {

constexpr quint16 kExifDirectoryPointer = 0x8769;
constexpr quint16 kMakerNote = 0x927C;
constexpr quint16 kXmpPacket = 0x02BC;
constexpr quint16 kIptcRecords = 0x83BB;
constexpr quint16 kImageResources = 0x8649;
constexpr quint16 kOrientation = 0x0112;
constexpr qint64 kEntrySize = 12;

// The TIFF structure inside a block. Offsets are counted from the TIFF
// header, as the structure counts them; every read is checked against the
// block's end.
class Tiff {
public:
    explicit Tiff(QByteArray block)
        : m_block(std::move(block))
    {
        // The six-byte prefix is not part of the TIFF structure, so its length must be added to
        // each offset before the block is indexed.
        m_start = m_block.startsWith(QByteArray("Exif\0\0", 6)) ? 6 : 0;
        m_size = m_block.size() - m_start;
        if (m_size < 8) {
            return;
        }
        const QByteArray order = m_block.mid(m_start, 2);
        m_little = order == "II";
        m_valid = m_little || order == "MM";
    }

    bool valid() const { return m_valid; }
    const QByteArray &block() const { return m_block; }
    qint64 start() const { return m_start; }
    bool little() const { return m_little; }

    // Compares with `m_size - length` rather than adding `at` and `length`, so large values from
    // the file cannot overflow the sum.
    bool holds(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= m_size - length; }

    // Neither this nor read32() checks bounds: the caller must have established them with holds()
    // or directory().
    quint16 read16(qint64 at) const
    {
        const char *p = m_block.constData() + m_start + at;
        return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
    quint32 read32(qint64 at) const
    {
        const char *p = m_block.constData() + m_start + at;
        return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }

    // The directory at `at` when its entries and its link to the next one
    // lie inside the block; -1 otherwise.
    qint64 directory(qint64 at) const
    {
        // The first 8 bytes are the header, so a smaller offset, including the 0 that means "no
        // directory", is refused.
        if (!m_valid || at < 8 || !holds(at, 2)) {
            return -1;
        }
        // Two bytes of count, 12 for each entry and 4 for the link: a directory of 2 entries needs
        // 30 bytes.
        return holds(at, 2 + kEntrySize * read16(at) + 4) ? at : -1;
    }
    qint64 mainDirectory() const { return m_valid ? directory(read32(4)) : -1; }
    qint64 exifDirectory() const
    {
        // A missing main directory passes through entry() as -1, so one test covers both failures.
        const qint64 pointer = entry(mainDirectory(), kExifDirectoryPointer);
        return pointer < 0 ? -1 : directory(read32(pointer + 8));
    }

    // The entry for `tag` in `directory`; -1 when there is none.
    qint64 entry(qint64 directory, quint16 tag) const
    {
        // Accepts -1 so that lookups can be chained. Other values must come from directory(),
        // which has checked that all entries can be read.
        if (directory < 0) {
            return -1;
        }
        const quint16 count = read16(directory);
        for (quint16 i = 0; i < count; ++i) {
            const qint64 at = directory + 2 + kEntrySize * i;
            if (read16(at) == tag) {
                return at;
            }
        }
        return -1;
    }

    struct Span {
        qint64 at = 0;
        qint64 length = 0;
    };
    // Where the value of an entry lies: within the entry for four bytes or
    // fewer, elsewhere otherwise. None when it is not inside the block.
    std::optional<Span> value(qint64 entry) const
    {
        // Bytes per element, indexed by the entry's type code. Code 0 and codes past the table
        // give size 0, hence no value.
        static constexpr qint64 sizes[] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4 };
        const quint16 type = read16(entry + 2);
        const qint64 size = type < std::size(sizes) ? sizes[type] : 0;
        if (size == 0) {
            return std::nullopt;
        }
        const Span span { 0, size * read32(entry + 4) };
        // One element of type 3 takes 2 bytes and sits in the entry at +8; one of type 5 takes 8,
        // so +8 holds its offset instead.
        if (span.length <= 4) {
            return Span { entry + 8, span.length };
        }
        const qint64 at = read32(entry + 8);
        return holds(at, span.length) ? std::optional<Span>(Span { at, span.length }) : std::nullopt;
    }

private:
    QByteArray m_block;
    qint64 m_start = 0;
    qint64 m_size = 0;
    bool m_little = false;
    bool m_valid = false;
};

// `at` counts from the start of the block, not from the TIFF header; callers add Tiff::start().
void write16(QByteArray &block, qint64 at, bool little, quint16 value)
{
    char *p = block.data() + at;
    little ? qToLittleEndian(value, p) : qToBigEndian(value, p);
}

void write32(QByteArray &block, qint64 at, bool little, quint32 value)
{
    char *p = block.data() + at;
    little ? qToLittleEndian(value, p) : qToBigEndian(value, p);
}

// Takes the entry for `tag` out of the directory `directoryOf` finds, and
// zeroes the bytes its value occupied elsewhere in the block. The entries
// after it move up one place; so does the link to the next directory.
QByteArray withoutEntry(const QByteArray &block, qint64 (Tiff::*directoryOf)() const, quint16 tag)
{
    const Tiff tiff(block);
    const qint64 directory = (tiff.*directoryOf)();
    const qint64 entry = tiff.entry(directory, tag);
    if (entry < 0) {
        return block;
    }
    // Writing to `out` detaches it, so `tiff` keeps reading the unedited bytes.
    QByteArray out = block;
    const qint64 start = tiff.start();
    const quint16 count = tiff.read16(directory);
    const qint64 tableEnd = directory + 2 + kEntrySize * count + 4;
    // A value of four bytes or fewer goes with its entry. One that overlaps the directory is not
    // zeroed, as that would wipe entries that stay.
    if (const auto value = tiff.value(entry);
        value && value->length > 4 && (value->at >= tableEnd || value->at + value->length <= directory)) {
        std::memset(out.data() + start + value->at, 0, size_t(value->length));
    }
    char *table = out.data() + start;
    // With a directory at 8 and 3 entries the table ends at 50. Removing the second, at 22, moves
    // bytes 34 to 49 down to 22, zeroes 38 to 49 and leaves the link at 34, where a count of 2
    // expects it.
    std::memmove(table + entry, table + entry + kEntrySize, size_t(tableEnd - entry - kEntrySize));
    std::memset(table + tableEnd - kEntrySize, 0, size_t(kEntrySize));
    write16(out, start + directory, tiff.little(), quint16(count - 1));
    return out;
}

} // namespace

QByteArray ExifBlock::withoutThumbnail(const QByteArray &block)
{
    const Tiff tiff(block);
    const qint64 directory = tiff.mainDirectory();
    if (directory < 0) {
        return block;
    }
    QByteArray out = block;
    // The link follows the last entry; directory() has checked that its four bytes exist. Zero
    // ends the chain of directories.
    write32(out, tiff.start() + directory + 2 + kEntrySize * tiff.read16(directory), tiff.little(), 0);
    return out;
}

QByteArray ExifBlock::makerNote(const QByteArray &block)
{
    const Tiff tiff(block);
    const qint64 entry = tiff.entry(tiff.exifDirectory(), kMakerNote);
    const auto value = entry < 0 ? std::nullopt : tiff.value(entry);
    return value ? block.mid(tiff.start() + value->at, value->length) : QByteArray();
}

bool ExifBlock::isAppleMakerNote(const QByteArray &note)
{
    return note.startsWith("Apple iOS");
}

QByteArray ExifBlock::withoutMakerNote(const QByteArray &block)
{
    return withoutEntry(block, &Tiff::exifDirectory, kMakerNote);
}

QByteArray ExifBlock::withoutEmbeddedMetadata(const QByteArray &block)
{
    QByteArray out = block;
    for (quint16 tag : { kXmpPacket, kIptcRecords, kImageResources }) {
        // Each pass parses the block again, because a removal shifts the entries behind it.
        out = withoutEntry(out, &Tiff::mainDirectory, tag);
    }
    return out;
}

QByteArray ExifBlock::orientationOnly(quint32 orientation)
{
    // 26 bytes: header, count, one entry and a link left at zero, which marks the only directory.
    QByteArray out(8 + 2 + kEntrySize + 4, '\0');
    out[0] = 'M';
    out[1] = 'M';
    write16(out, 2, false, 42);
    write32(out, 4, false, 8);
    write16(out, 8, false, 1);
    write16(out, 10, false, kOrientation);
    write16(out, 12, false, 3); // SHORT
    write32(out, 14, false, 1);
    // A short value fills the first two of the field's four bytes, even in big-endian order:
    // orientation 6 is stored as 00 06 00 00.
    write16(out, 18, false, quint16(orientation));
    return out;
}

} // namespace ostrel::image
