#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace ostrel::desktop {
class FilePreviewer;
}

namespace ostrel::runner {

class PreviewWindow;

// A quick look at finished files: the desktop's previewer where it has one
// (GNOME's, which shows one file: the first), else our own preview window.
// Neither takes the focus from the user's work. Main thread only.
class QuickLook final : public QObject {
    Q_OBJECT
public:
    // `previewer` must outlive this object.
    explicit QuickLook(desktop::FilePreviewer &previewer, QObject *parent = nullptr);
    ~QuickLook() override;

    // Over the desktop's previewer.
    static QuickLook &shared();

    // Shows those of `urls` that still exist; when none does, nothing happens.
    void show(const QList<QUrl> &urls);

    // What was last shown; kept until the next show.
    const QList<QUrl> &items() const { return m_items; }
    // Our own window, once it was needed.
    PreviewWindow *window() const;

private:
    desktop::FilePreviewer &m_previewer;
    QList<QUrl> m_items;
    QPointer<PreviewWindow> m_window;
};

} // namespace ostrel::runner
