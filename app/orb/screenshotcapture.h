#pragma once

#include "actions/actionmode.h"
#include "desktop/screenshotsource.h"
#include "foundation/task.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel::run {
class ToastController;
}

namespace ostrel::orb {

// "Screenshot to wheel": the user chooses a part of the screen, the picture
// is written as a PNG into a new private folder, and the wheel opens on it in
// click mode, in the tools mode, at the pointer. In an X11 session the choice
// is the application's own selector; elsewhere (Wayland, also under
// XWayland), or when the screen cannot be grabbed, the desktop portal's. Called by the status-bar menu and the orb.
//
// The folder ("ostrel-promised-<UUID>", mode 0700) is made only once there is
// a picture, so a cancelled choice leaves nothing and shows nothing. A file
// the portal wrote is used only when it is a non-empty PNG, and only through
// a copy in our folder: its own path never reaches an action. Failures show a
// toast without a reference code. The picture is written off the main
// thread. Main thread only; one capture at a time.
class ScreenshotCapture final : public QObject {
    Q_OBJECT

public:
    using OpenWheel = std::function<void(const QList<QUrl> &urls, actions::ActionMode mode, QPoint screenPoint)>;

    // What the capture works with; an empty field takes the application's own.
    struct Services {
        run::ToastController *toast = nullptr; // null: the shared toast
        OpenWheel openWheel {};                // empty: the current wheel's click mode
        std::function<QPoint()> pointer {};    // empty: QCursor::pos()
        std::function<QDateTime()> now {};     // empty: the local time
        QString folder {};                     // where capture folders go; empty: the private temporary folder
        // The application's selector (used on X11) and the desktop portal;
        // null: the built-in ones.
        std::unique_ptr<desktop::ScreenshotSource> selector {};
        std::unique_ptr<desktop::ScreenshotSource> portal {};
    };

    // With the application's own services.
    explicit ScreenshotCapture(QObject *parent = nullptr);
    explicit ScreenshotCapture(Services services, QObject *parent = nullptr);
    ~ScreenshotCapture() override;
    Q_DISABLE_COPY_MOVE(ScreenshotCapture)

    // Starts a capture and returns; the rest follows the user's choice. A
    // capture asked for while one is under way is ignored.
    void capture();
    bool isCapturing() const { return m_capturing; }

    // The file name of a capture taken at `when`: the localised
    // "screenshot.fileName", a space, "yyyy-MM-dd HH.mm.ss" in the C locale
    // (Western digits in every language), ".png".
    static QString fileName(const QDateTime &when);

Q_SIGNALS:
    // The capture ended: with the file the wheel was opened on, or with an
    // empty URL (cancelled, failed).
    void finished(const QUrl &file);

private:
    void chosen(desktop::ScreenshotResult result, bool fromSelector);
    void written(const QUrl &file, const QString &failure);
    void fail(const QString &message);

    Services m_services;
    bool m_capturing = false;
    foundation::TaskHandle m_write;
};

} // namespace ostrel::orb
