#pragma once

#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

namespace ostrel::pdf {

// Keeps poppler's diagnostics about damaged files off the console; the
// actions report failures themselves. Safe to call from any thread, any
// number of times.
void silencePoppler();

// Loads `path` with the empty password and the rendering hints every page
// bitmap uses (antialiased shapes and text, white paper). Null when poppler
// cannot open it.
std::unique_ptr<Poppler::Document> loadPoppler(const QString &path);

} // namespace ostrel::pdf
