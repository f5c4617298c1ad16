#pragma once

#include "orbview.h"

#include "downloads/downloadkind.h"
#include "run/recentstore.h"

#include <QList>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace ostrel::ui {
class SpringAnimation;
}

namespace ostrel::orb {

class OrbModel;
class OrbRecentRow;

// What the panel's controls ask of the orb controller.
struct OrbPanelActions {
    // Return in the link field (video), the video and the MP3 buttons: the
    // field's text as typed.
    std::function<void(const QString &link, downloads::DownloadKind kind)> download;
    std::function<void()> screenshot;
    std::function<void()> clipboard;
    std::function<void()> settings;
    // The drop zone, with at least one file or link.
    std::function<void(const QList<QUrl> &items)> dropped;
    std::function<void()> close;
};

// What the panel does itself: the recent rows' reveal and run again, and
// the paste button's read of the clipboard.
struct OrbPanelServices {
    std::function<void(const QList<QUrl> &outputs)> reveal;
    std::function<void(const run::RecentStore::Entry &entry)> runAgain;
    // The clipboard's plain text; none when it holds no text.
    std::function<std::optional<QString>()> clipboardText;
};

// The content of the expanded panel, 340 wide and as tall as its content up
// to 500 (it follows the recent list), always dark: the header
// (mark, name, settings, close), the link field with its paste button and
// the video and MP3 buttons, the drop zone, the screenshot and clipboard
// tiles, and the recent results (at most five, as the model holds them).
// The link field stays left to right in every language, and keeps what was
// typed for as long as the panel lives.
//
// Its entrance and exit follow the model's `expanded`: a picture of the
// content grows from 0.6 to full size about the edge beside the orb while
// it fades in (a spring of response 0.38 s, damping 0.72), then the live
// controls take its place (meanwhile they wait out of sight, the link field
// already taking keys); the exit runs backwards. At the minimal motion
// level the content simply shows or goes. The rows are made anew, with
// their buttons' states, each time the panel opens. Main thread only.
class OrbPanelView final : public QWidget {
    Q_OBJECT

public:
    // Tighter than a window's: five recent rows fit under the rest.
    static constexpr int margin = 16;
    static constexpr int spacing = 10;
    static constexpr qreal collapsedScale = 0.6;
    static constexpr int panelWidth = 340;
    static constexpr int maximumHeight = 500;

    OrbPanelView(OrbModel &model, MotionLevel motion, OrbPanelActions actions, OrbPanelServices services, QWidget *parent = nullptr);
    ~OrbPanelView() override;

    // Makes the content again in the current language; the link stays.
    void rebuild();

    // The live controls and the picture that stands in for them while they
    // move; exactly one is shown, or neither when the panel is collapsed.
    QWidget &content() const;
    QWidget &snapshot() const;
    // The live controls are in place and shown (not stepped aside).
    bool isContentShown() const;
    bool isAnimating() const;
    // 0 collapsed, 1 expanded; beyond 1 while the spring overshoots.
    qreal progress() const { return m_progress; }

    QLineEdit &linkField() const { return *m_link; }
    QList<OrbRecentRow *> recentRows() const { return m_rows; }

Q_SIGNALS:
    // The view took a new height to fit its content; the panel follows.
    void heightChanged(int height);

private:
    class Surface;
    class Snapshot;

    void build();
    void refreshRows();
    void fitContent();
    void updateDownloadButtons();
    void expandedChanged(bool expanded);
    void setProgress(qreal progress);
    void setContentInPlace(bool inPlace);
    void settle();

    OrbModel &m_model;
    MotionLevel m_motion;
    OrbPanelActions m_actions;
    OrbPanelServices m_services;
    Surface *m_content = nullptr;
    Snapshot *m_snapshot = nullptr;
    ui::SpringAnimation *m_spring = nullptr;
    qreal m_progress = 0;

    QLineEdit *m_link = nullptr;
    QList<QWidget *> m_downloadButtons;
    QVBoxLayout *m_recentList = nullptr;
    QList<OrbRecentRow *> m_rows;
};

} // namespace ostrel::orb
