#pragma once

// The JPEG marker codes our readers of JPEG files look for: each follows a
// 0xFF byte in the file.
namespace ostrel::image::jpegmarker {

constexpr unsigned char prefix = 0xFF;
constexpr unsigned char soi = 0xD8;
constexpr unsigned char eoi = 0xD9;
constexpr unsigned char sos = 0xDA;
constexpr unsigned char app0 = 0xE0;
constexpr unsigned char app1 = 0xE1;
constexpr unsigned char app2 = 0xE2;
constexpr unsigned char app13 = 0xED;
constexpr unsigned char app14 = 0xEE;
constexpr unsigned char app15 = 0xEF;
constexpr unsigned char com = 0xFE;
constexpr unsigned char tem = 0x01;

// Markers with no length after them: SOI, EOI, the restart markers and TEM.
constexpr bool standsAlone(unsigned char marker)
{
    return marker == soi || marker == eoi || marker == tem || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace ostrel::image::jpegmarker
