/*
 * Finds an application for the given files in up to two stages. show() tries the desktop's chooser
 * for a single regular file, and otherwise goes to showList(), which gathers the MIME types, looks
 * up the applications in a task and fills a popup menu. A click in the menu leads to open(), which
 * starts the application. The caller's callback is handed from stage to stage and is called by the
 * one that settles the matter.
 */
#include "sharepickerhost.h"

#include "desktopservices.h"

#include "desktop/openwithchooser.h"
#include "desktop/processlauncher.h"
#include "localisation/l10n.h"
#include "ui/menutext.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>

namespace ostrel::runner {

SharePickerHost::SharePickerHost(desktop::OpenWithChooser &chooser, desktop::ProcessLauncher &launcher, ApplicationSource source)
    : m_chooser(chooser)
    , m_launcher(launcher)
    , m_source(std::move(source))
{
    // Calling an empty std::function throws, so a default is put in before any lookup. It asks for
    // the language at each lookup, not once here.
    if (!m_source) {
        m_source = [](const QStringList &types) {
            return desktop::DesktopEntries::applicationsFor(types, localisation::L10n::languageCode());
        };
    }
}

SharePickerHost::~SharePickerHost()
{
    // The task's callback fills the menu through `this`, so it is dropped before the menu is
    // deleted.
    m_task.discard();
    delete m_menu;
}

SharePickerHost &SharePickerHost::shared()
{
    static SharePickerHost *host = new SharePickerHost(DesktopServices::shared().chooser, DesktopServices::shared().launcher);
    return *host;
}

void SharePickerHost::show(const QList<QUrl> &urls, QPointF point, Shown shown)
{
    // A folder or several items go straight to the list.
    if (urls.size() == 1 && QFileInfo(urls.first().toLocalFile()).isFile() && m_chooser.isAvailable()) {
        // The chooser may answer after the host is gone; the QPointer is then null and the
        // fallback is skipped.
        m_chooser.choose(urls.first(),
                         [self = QPointer<SharePickerHost>(this), urls, point, shown = std::move(shown)](bool chosen) {
                             if (chosen) {
                                 shown(true);
                             } else if (self) {
                                 self->showList(urls, point, shown);
                             }
                         });
        return;
    }
    showList(urls, point, std::move(shown));
}

void SharePickerHost::showList(const QList<QUrl> &urls, QPointF point, Shown shown)
{
    const QMimeDatabase database;
    QStringList types;
    for (const QUrl &url : urls) {
        const QString name = database.mimeTypeForFile(url.toLocalFile()).name();
        // Each type is kept once: two PNG images and a PDF give image/png and application/pdf.
        if (!types.contains(name)) {
            types.append(name);
        }
    }
    // An earlier list still being made answers its own caller.
    m_task = foundation::runTask<QList<desktop::DesktopApplication>>(
        this,
        [source = m_source, types](const foundation::TaskControl &) { return source(types); },
        {},
        [this, urls, point, shown = std::move(shown)](foundation::TaskOutcome<QList<desktop::DesktopApplication>> outcome) {
            // A failed lookup counts as one that found nothing.
            if (!outcome.hasValue() || outcome.value().isEmpty()) {
                shown(false);
                return;
            }
            // Answered before the menu opens, so the caller does not wait for a choice.
            shown(true);
            if (!m_menu) {
                m_menu = new QMenu;
                m_menu->setObjectName(QStringLiteral("sharePicker"));
            }
            // Also deletes the old actions, and with them the connections that hold the files of
            // the previous drop.
            m_menu->clear();
            for (const desktop::DesktopApplication &app : outcome.value()) {
                QAction *item = m_menu->addAction(
                    QIcon::fromTheme(app.icon), ui::menuText(ui::elidedMenuName(app.name, m_menu->font())));
                item->setData(app.id);
                connect(item, &QAction::triggered, this, [this, app, urls] { open(app, urls); });
            }
            m_menu->popup(point.toPoint());
            Q_EMIT listShown();
        });
}

void SharePickerHost::open(const desktop::DesktopApplication &app, const QList<QUrl> &urls)
{
    // There may be several command lines, each started as its own process. The first element is
    // the program and must be there: { "viewer", "a.png", "b.png" } starts "viewer" with the two
    // names as arguments.
    for (const QStringList &line : desktop::DesktopEntries::commandLines(app, urls)) {
        m_launcher.startDetached(line.first(), line.mid(1));
    }
}

} // namespace ostrel::runner
