#pragma once

#include <QString>

#include <cstdint>

namespace ostrel::media {

// A four-character code, most significant byte first: fourCC("avc1") is
// 0x61766331. Codec and container codes are compared in this form.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
    return (std::uint32_t(static_cast<unsigned char>(code[0])) << 24)
        | (std::uint32_t(static_cast<unsigned char>(code[1])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(code[2])) << 8)
        | std::uint32_t(static_cast<unsigned char>(code[3]));
}

// The four characters of a code, for diagnostics and tests.
inline QString fourCCText(std::uint32_t code)
{
    const char text[4] = { static_cast<char>(code >> 24),
                           static_cast<char>(code >> 16),
                           static_cast<char>(code >> 8),
                           static_cast<char>(code) };
    return QString::fromLatin1(text, 4);
}

} // namespace ostrel::media
