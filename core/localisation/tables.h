#pragma once

#include <array>
#include <span>
#include <string_view>

namespace ostrel::localisation {

// One (key, text) pair of a language table. Texts are UTF-8 and may hold the
// placeholders "%@", "%d" and "%%" (filled by L10n when arguments are given),
// or "{service}" and "{limit}" in the "dlerr." family (filled by the
// media-link client).
struct TextPair {
    std::string_view key;
    std::string_view text;
};

// Five sections per language, merged in this order into one table:
//   0 modes, file kinds, the "files" family and the action errors
//   1 zip and unzip titles, "convert.to", output names, the PDF-without-text error
//   2 tools with their options and notes, signing, download kinds, the download
//     manager, trimming, video and GIF options, editors, metadata fields,
//     colours and positions
//   3 menus, settings, the orb, screenshots, toasts, recent results, the wheel,
//     About, common buttons, the update notice and onboarding
//   4 the media-link service errors ("dlerr.")
using TableSections = std::array<std::span<const TextPair>, 5>;

TableSections englishSections();
TableSections arabicSections();

} // namespace ostrel::localisation
