/*
 * Parses a property list, binary or XML, into nested QVariant values. PropertyList::read() chooses
 * the reader from the first bytes, and each reader descends recursively from the top value, with
 * containers becoming QVariantMap or QVariantList. An empty optional means malformed or
 * unsupported input and passes straight up, so one bad element rejects the whole document. The
 * binary reader first validates the trailer, because its later offset arithmetic relies on those
 * bounds.
 */
#include "propertylist.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cstring>

namespace ostrel::downloads {

namespace {

// Bounds the recursion, and with it the stack. The top value has depth 0, so depth 64 is still
// read; a binary container that refers to itself also ends here.
constexpr int maxDepth = 64;
// Objects may be shared between containers; a file whose containers refer
// to each other over and over would otherwise take exponential time.
constexpr int maxObjectVisits = 100000;

// ---- XML -----------------------------------------------------------------

class XmlReader {
public:
    explicit XmlReader(const QByteArray &data)
        : m_xml(data)
    {
    }

    // The first start element must be "plist", and its first child is the result; anything after
    // that child is not read.
    std::optional<QVariant> document()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"plist") {
                if (!m_xml.readNextStartElement()) {
                    return std::nullopt;
                }
                auto value = element(0);
                // The container loops also stop on a parse error and then return what they have so
                // far, so this check is what keeps a truncated file from passing as complete.
                if (!value || m_xml.hasError()) {
                    return std::nullopt;
                }
                return value;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

private:
    // Reads the element the reader stands on, leaving it on its end tag.
    std::optional<QVariant> element(int depth)
    {
        if (depth > maxDepth) {
            return std::nullopt;
        }
        const QStringView name = m_xml.name();
        if (name == u"dict") {
            QVariantMap map;
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"key") {
                    return std::nullopt;
                }
                const QString key = m_xml.readElementText();
                // The key text has been read up to its end tag, so the next start element is the
                // value. A dictionary that ends after a key is refused.
                if (!m_xml.readNextStartElement()) {
                    return std::nullopt;
                }
                auto value = element(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                // For a repeated key the last value wins.
                map.insert(key, *value);
            }
            return QVariant(map);
        }
        if (name == u"array") {
            QVariantList list;
            while (m_xml.readNextStartElement()) {
                auto value = element(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                list.append(*value);
            }
            return QVariant(list);
        }
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            // Moves on to the end tag, as the loops of the enclosing container expect.
            m_xml.skipCurrentElement();
            return QVariant(value);
        }
        // Child elements inside a scalar are an error for readElementText(), so they are refused
        // even before the name is checked.
        const QString text = m_xml.readElementText();
        if (m_xml.hasError()) {
            return std::nullopt;
        }
        if (name == u"string") {
            return QVariant(text);
        }
        if (name == u"integer") {
            bool ok = false;
            const qint64 value = text.trimmed().toLongLong(&ok);
            return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
        }
        if (name == u"real") {
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
        }
        if (name == u"data") {
            return QVariant(QByteArray::fromBase64(text.toLatin1()));
        }
        if (name == u"date") {
            // A date that does not parse gives an invalid QDateTime inside the variant, not an
            // empty optional.
            return QVariant(QDateTime::fromString(text.trimmed(), Qt::ISODate));
        }
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
};

// ---- binary --------------------------------------------------------------

class BinaryReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit BinaryReader(const QByteArray &data)
        : m_data(data)
    {
    }

    std::optional<QVariant> document()
    {
        // Header "bplist00", objects, offset table, 32-byte trailer.
        if (m_data.size() < 8 + 32) {
            return std::nullopt;
        }
        const qsizetype trailer = m_data.size() - 32;
        m_offsetSize = byteAt(trailer + 6);
        m_refSize = byteAt(trailer + 7);
        const quint64 objectCount = bigEndian(trailer + 8, 8);
        const quint64 topObject = bigEndian(trailer + 16, 8);
        const quint64 tableOffset = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
            return std::nullopt;
        }
        // The order matters: once the table is known to start before the trailer, the subtraction
        // cannot wrap. Dividing avoids a product that could overflow: with 20 bytes of table and
        // 2-byte offsets, at most 10 objects are accepted.
        if (objectCount == 0 || topObject >= objectCount || tableOffset < 8 || tableOffset >= quint64(trailer)
            || objectCount > quint64(trailer - tableOffset) / m_offsetSize) {
            return std::nullopt;
        }
        m_objectCount = objectCount;
        m_tableOffset = qsizetype(tableOffset);
        // Objects have to end where the offset table begins, so no object can read table or
        // trailer bytes.
        m_objectsEnd = m_tableOffset;
        return object(topObject, 0);
    }

private:
    int byteAt(qsizetype at) const { return static_cast<unsigned char>(m_data.at(at)); }

    quint64 bigEndian(qsizetype at, int size) const
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | quint64(byteAt(at + i));
        }
        return value;
    }

    // Compares the length with the room left instead of adding it to the position, which could
    // overflow. Length 0 is allowed at the very end, as for an empty string stored last.
    bool inObjects(qsizetype at, quint64 length) const
    {
        return at >= 8 && at <= m_objectsEnd && length <= quint64(m_objectsEnd - at);
    }

    std::optional<qsizetype> offsetOf(quint64 ref) const
    {
        if (ref >= m_objectCount) {
            return std::nullopt;
        }
        const quint64 offset = bigEndian(m_tableOffset + qsizetype(ref) * m_offsetSize, m_offsetSize);
        // Leaves at least one byte, so object() can read the marker without a further check.
        if (offset < 8 || offset >= quint64(m_objectsEnd)) {
            return std::nullopt;
        }
        return qsizetype(offset);
    }

    // The element count of a container or string: the low nibble, or an
    // integer object that follows when the nibble is 0xF.
    std::optional<quint64> count(qsizetype &at, int nibble) const
    {
        if (nibble != 0xF) {
            return quint64(nibble);
        }
        if (!inObjects(at, 1) || (byteAt(at) & 0xF0) != 0x10) {
            return std::nullopt;
        }
        const int size = 1 << (byteAt(at) & 0x0F);
        if (size > 8 || !inObjects(at + 1, quint64(size))) {
            return std::nullopt;
        }
        const quint64 value = bigEndian(at + 1, size);
        // Moves the caller's position past the length, to the first content byte. For the bytes 5F
        // 10 14 the integer is one byte long, the count is 20 and the position advances by 2.
        at += 1 + size;
        return value;
    }

    std::optional<QVariant> object(quint64 ref, int depth)
    {
        // The visit count runs over the whole document and is never reset, so it also limits wide
        // sharing that stays shallow.
        if (depth > maxDepth || ++m_visits > maxObjectVisits) {
            return std::nullopt;
        }
        const auto start = offsetOf(ref);
        if (!start) {
            return std::nullopt;
        }
        qsizetype at = *start;
        const int marker = byteAt(at++);
        const int kind = marker >> 4;
        const int nibble = marker & 0x0F;
        switch (kind) {
        case 0x0:
            if (nibble == 0x8 || nibble == 0x9) {
                return QVariant(nibble == 0x9);
            }
            // A null variant is a value that was read, unlike the empty optional used for failure.
            return QVariant();
        case 0x1: {
            // The nibble is a power of two: 0x11 announces 2 bytes. Shorter integers are not
            // sign-extended, so 10 FF is 255; only 8-byte ones can turn out negative.
            const int size = 1 << nibble;
            if (size > 8 || !inObjects(at, quint64(size))) {
                return std::nullopt;
            }
            return QVariant(qint64(bigEndian(at, size)));
        }
        case 0x2: {
            const int size = 1 << nibble;
            if ((size != 4 && size != 8) || !inObjects(at, quint64(size))) {
                return std::nullopt;
            }
            const quint64 bits = bigEndian(at, size);
            if (size == 4) {
                float f;
                const quint32 b = quint32(bits);
                // Copies the bit pattern, since bigEndian() has already put it in the machine's
                // own order.
                std::memcpy(&f, &b, 4);
                return QVariant(double(f));
            }
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case 0x3: {
            if (nibble != 3 || !inObjects(at, 8)) {
                return std::nullopt;
            }
            const quint64 bits = bigEndian(at, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            // Seconds since 2001-01-01 UTC.
            const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
            return QVariant(epoch.addMSecs(qint64(seconds * 1000)));
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto n = count(at, nibble);
            if (!n) {
                return std::nullopt;
            }
            const quint64 unit = kind == 0x6 ? 2 : 1;
            // Limiting the count by the file size first keeps the multiplication from wrapping
            // around. For kind 0x6 the count is in UTF-16 units of 2 bytes, so a surrogate pair
            // counts as two.
            if (*n > quint64(m_data.size()) || !inObjects(at, *n * unit)) {
                return std::nullopt;
            }
            const QByteArray bytes = m_data.mid(at, qsizetype(*n * unit));
            if (kind == 0x4) {
                return QVariant(bytes);
            }
            if (kind == 0x5) {
                return QVariant(QString::fromLatin1(bytes));
            }
            QString text(qsizetype(*n), Qt::Uninitialized);
            for (qsizetype i = 0; i < qsizetype(*n); ++i) {
                text[i] = QChar(char16_t((byteAt(at + 2 * i) << 8) | byteAt(at + 2 * i + 1)));
            }
            return QVariant(text);
        }
        case 0x8:
            if (!inObjects(at, quint64(nibble) + 1)) {
                return std::nullopt;
            }
            // Here the length is the nibble plus one, not a power of two: 0x81 is followed by 2
            // bytes.
            return QVariant(qint64(bigEndian(at, nibble + 1)));
        case 0xA:
        case 0xC:
        case 0xD: {
            const auto n = count(at, nibble);
            const quint64 refs = kind == 0xD ? 2 : 1;
            // The object count is bounded by the file size, so this limit keeps the product in
            // range.
            if (!n || *n > m_objectCount || !inObjects(at, *n * refs * quint64(m_refSize))) {
                return std::nullopt;
            }
            const auto refAt = [&](quint64 i) { return bigEndian(at + qsizetype(i) * m_refSize, m_refSize); };
            if (kind == 0xD) {
                QVariantMap map;
                for (quint64 i = 0; i < *n; ++i) {
                    auto key = object(refAt(i), depth + 1);
                    // All key references come first, then all values: with two entries and 1-byte
                    // references, the keys are at offsets 0 and 1 and their values at 2 and 3.
                    auto value = object(refAt(*n + i), depth + 1);
                    if (!key || !value || key->typeId() != QMetaType::QString) {
                        return std::nullopt;
                    }
                    map.insert(key->toString(), *value);
                }
                return QVariant(map);
            }
            QVariantList list;
            for (quint64 i = 0; i < *n; ++i) {
                auto value = object(refAt(i), depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                list.append(*value);
            }
            return QVariant(list);
        }
        default:
            return std::nullopt;
        }
    }

    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    qsizetype m_tableOffset = 0;
    qsizetype m_objectsEnd = 0;
    int m_visits = 0;
};

} // namespace

std::optional<QVariant> PropertyList::read(const QByteArray &data)
{
    if (data.startsWith("bplist00")) {
        return BinaryReader(data).document();
    }
    // Looks past leading white space, but only within the first 512 bytes. Other text, such as an
    // INI-style shortcut, gives none, so the caller can try another format.
    const QByteArray head = data.left(512).trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<plist") || head.startsWith("<!DOCTYPE")) {
        return XmlReader(data).document();
    }
    return std::nullopt;
}

} // namespace ostrel::downloads
