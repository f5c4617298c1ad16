#pragma once

#include "desktop/desktopentries.h"
#include "foundation/task.h"

#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

namespace ostrel::desktop {
class OpenWithChooser;
class ProcessLauncher;
} // namespace ostrel::desktop

namespace ostrel::runner {

// The share picker: for one file, the desktop's own "open with" chooser (the
// XDG desktop portal); otherwise, or when the desktop has none, a list of the
// applications that open every dropped item, shown at the drop point. The list
// is one menu, made on first use and reused. When no application opens the
// items, nothing is shown and the caller hears so. Main thread only.
class SharePickerHost final : public QObject {
    Q_OBJECT
public:
    // The applications for a set of MIME types; called on a worker thread.
    using ApplicationSource = std::function<QList<desktop::DesktopApplication>(const QStringList &mimeTypes)>;
    // Whether a chooser or a list was shown: false when no application
    // opens the items.
    using Shown = std::function<void(bool shown)>;

    // `chooser` and `launcher` must outlive the host. An empty source reads
    // the installed desktop entries.
    SharePickerHost(desktop::OpenWithChooser &chooser, desktop::ProcessLauncher &launcher, ApplicationSource source = {});
    ~SharePickerHost() override;

    // Over the desktop's portal and the installed applications.
    static SharePickerHost &shared();

    // `point` is in screen coordinates. `shown` hears once, on the main
    // thread, unless the host is destroyed first.
    void show(const QList<QUrl> &urls, QPointF point, Shown shown);

    // The list of applications; null until first needed.
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    // The list was filled and shown (tests wait for it).
    void listShown();

private:
    void showList(const QList<QUrl> &urls, QPointF point, Shown shown);
    void open(const desktop::DesktopApplication &app, const QList<QUrl> &urls);

    desktop::OpenWithChooser &m_chooser;
    desktop::ProcessLauncher &m_launcher;
    ApplicationSource m_source;
    QPointer<QMenu> m_menu;
    // The latest list being made, stopped when the host goes.
    foundation::TaskHandle m_task;
};

} // namespace ostrel::runner
