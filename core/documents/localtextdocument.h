#pragma once

#include <QTextDocument>

namespace ostrel::documents {

// Styled text read from one file that loads nothing but what that file holds
// and the pictures and style sheets beside it: a name written as a relative
// path that stays inside the source's folder tree (links followed), or a
// data: address. Absolute paths, file: and remote addresses load nothing, so
// a converted document never carries the user's other files along, and a
// conversion never fetches anything from the network.
class LocalTextDocument final : public QTextDocument {
    Q_OBJECT
public:
    // `folder`: the folder of the source file (a LocalPath text); empty
    // allows data: addresses only.
    explicit LocalTextDocument(QString folder = {}, QObject *parent = nullptr);

    const QString &sourceFolder() const { return m_folder; }
    // The file `name` (as written in the page) loads from, when it may load
    // one: a LocalPath text; empty otherwise, data: addresses included.
    QString localFile(const QUrl &name) const;

    // A copy of `text` (its content, formats, fonts and pages) that loads
    // its resources by the same rule, and carries the pictures `text` has
    // already loaded.
    static std::unique_ptr<LocalTextDocument> copyOf(const QTextDocument &text);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString m_folder;
};

} // namespace ostrel::documents
