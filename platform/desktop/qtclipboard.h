#pragma once

#include "clipboard.h"

#include <QObject>

#include <memory>

namespace ostrel::desktop {

// The X11 clipboard selection through QClipboard. Needs a QGuiApplication
// made before it. The change count is a counter fed by QClipboard's change
// signal, so polling it asks the X server nothing.
class QtClipboard final : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;
    Q_DISABLE_COPY_MOVE(QtClipboard)

    QList<QUrl> fileUrls() const override;
    QImage image() const override;
    bool hasFileUrls() const override;
    bool hasImage() const override;
    quint64 changeCount() const override { return m_changes; }
    std::optional<QString> text() const override;
    bool isConcealed() const override;

private:
    // The context of the change signal's connection.
    std::unique_ptr<QObject> m_watch;
    quint64 m_changes = 0;
};

} // namespace ostrel::desktop
