#pragma once

#include <QTextDocument>

namespace ostrel::documents {

// Styled text that loads its pictures and style sheets only from local files
// (or data: addresses inside the document): a page being converted never
// makes the application fetch anything from the network.
class LocalTextDocument final : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    static bool isLocal(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace ostrel::documents
