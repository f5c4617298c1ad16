#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace ostrel::net
{

// The head of a final answer (after redirects).
struct HttpResponse {
    int status = 0;
    // The address that answered, after redirects.
    QUrl url;
    // Header lines in the order received; names as the server wrote them.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The length of this answer's body as announced ("Content-Length"), −1
    // when the server announced none.
    qint64 expectedContentLength = -1;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // "Content-Type" without parameters, lower-cased; empty when absent.
    QString mimeType() const;
    // A name for saving the body: the "Content-Disposition" file name (the
    // UTF-8 extended form first), else the last path component of the address
    // that answered, percent escapes removed. Only the last path component of
    // either is kept. None when neither gives a name.
    std::optional<QString> suggestedFileName() const;
};

} // namespace ostrel::net
