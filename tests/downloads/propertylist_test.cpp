/*
 * Feeds the property list reader one well-formed XML document and a range of broken inputs, which
 * must give an empty optional, not a partial value. The binary cases are built by hand as header,
 * objects, offset table and 32-byte trailer, so a trailer field has to agree with the bytes placed
 * before it.
 */
#include "downloads/propertylist.h"

#include <gtest/gtest.h>

using ostrel::downloads::PropertyList;

namespace {

TEST(PropertyList, ReadsXml)
{
    const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>s</key><string>t&amp;x</string><key>i</key><integer>-7</integer>"
                           "<key>r</key><real>1.5</real><key>b</key><true/><key>a</key>"
                           "<array><string>one</string><false/></array><key>d</key><data>aGk=</data>"
                           "</dict></plist>";
    const auto value = PropertyList::read(xml);
    ASSERT_TRUE(value.has_value());
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value(u"s"_qs).toString(), u"t&x"_qs);
    EXPECT_EQ(map.value(u"i"_qs).toLongLong(), -7);
    EXPECT_EQ(map.value(u"r"_qs).toDouble(), 1.5);
    EXPECT_EQ(map.value(u"b"_qs).toBool(), true);
    EXPECT_EQ(map.value(u"a"_qs).toList().size(), 2);
    EXPECT_EQ(map.value(u"d"_qs).toByteArray(), QByteArray("hi"));
}

TEST(PropertyList, RefusesMalformedInput)
{
    // The dictionary cases break the key and value pairing from both sides. The last three have
    // the binary header with no trailer, a trailer of zeros, and one whose sizes and counts are
    // all at their maximum.
    const QByteArray cases[] = {
        "",
        "not a plist",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>",
        "<?xml version=\"1.0\"?><plist><dict><string>no key</string></dict></plist>",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>unclosed</dict></plist>",
        "bplist00",
        QByteArray("bplist00") + QByteArray(32, '\0'),
        QByteArray("bplist00") + QByteArray(40, '\xff'),
    };
    for (const QByteArray &data : cases) {
        EXPECT_FALSE(PropertyList::read(data).has_value()) << data.toStdString();
    }
}

// A binary list whose one array holds itself: depth and work stay bounded.
TEST(PropertyList, SelfReferenceEnds)
{
    QByteArray out("bplist00");
    out.append(char(0xA2)).append(char(0)).append(char(0)); // array of itself, twice
    const char table = 8;
    out.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    // The offset table starts at 11: 8 header bytes plus the 3 bytes of the array. Its single
    // entry, 8, points back at that array.
    trailer[31] = char(11);
    EXPECT_FALSE(PropertyList::read(out + trailer).has_value());
}

TEST(PropertyList, OffsetsOutsideTheObjectsAreRefused)
{
    QByteArray out("bplist00");
    // The text would run from offset 11 to 138, but the whole input is only 44 bytes long.
    out.append(char(0x5F)).append(char(0x10)).append(char(0x7F)); // a 127-byte string that is not there
    out.append(char(8));
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = char(11);
    EXPECT_FALSE(PropertyList::read(out + trailer).has_value());
}

} // namespace
