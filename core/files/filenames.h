#pragma once

#include <QString>

namespace ostrel::files {

// File-name parts by path-extension rules: the extension is the text after
// the last "." of the name, unless that "." starts the name ("report.pdf":
// "report" and "pdf"; ".profile": ".profile" and no extension).
class FileNames final {
public:
    FileNames() = delete;

    // The name without its extension.
    static QString baseName(const QString &fileName);
    // The extension without its dot; empty when there is none.
    static QString extension(const QString &fileName);
    // The last component of a local path.
    static QString fileName(const QString &path);
};

} // namespace ostrel::files
