#pragma once

#include "sheetdialog.h"

#include <QList>

class QAbstractButton;
class QLabel;
class QSlider;
class QSpinBox;

namespace ostrel::ui {
class GreenCheckbox;
}

namespace ostrel::downloadsui {

class DownloadsCenter;

// The engine's settings: the speed limit, connections per file, category
// folders and continuing at launch. Every change goes to the engine at once
// (through the centre's mirror), so closing loses nothing. The slider grows
// from the leading edge, as every slider (the right in Arabic).
class SpeedSheet final : public SheetDialog {
    Q_OBJECT

public:
    SpeedSheet(DownloadsCenter &center, QWidget *parent);

    // The limits the slider offers, in KiB/s, one per slider position from
    // no limit (0) up: each about half again the one before, so a press of
    // an arrow key, and a short drag, is a step a user notices.
    static const QList<int> &limitSteps();
    // The limit stored for a slider position.
    static int limitAt(int position);
    // The slider position that shows `speedLimitKBps`: its step, or the
    // highest step below a limit the slider does not offer.
    static int positionOf(int speedLimitKBps);
    // "No speed limit", or the limit in the 1024-based units it is stored
    // and enforced in: "128 KiB/s", "1.0 MiB/s", "20.0 MiB/s".
    static QString limitText(int speedLimitKBps);
    void retranslate() override;

    QLabel *limitLabel() const { return m_limit; }
    QSlider *slider() const { return m_slider; }
    QSpinBox *connections() const { return m_connections; }
    ui::GreenCheckbox *categoryFolders() const { return m_folders; }
    ui::GreenCheckbox *resumeOnLaunch() const { return m_resume; }

private:
    void showSettings();

    DownloadsCenter &m_center;
    QLabel *m_limit;
    QSlider *m_slider;
    QSpinBox *m_connections;
    QLabel *m_connectionsLabel;
    ui::GreenCheckbox *m_folders;
    ui::GreenCheckbox *m_resume;
    QAbstractButton *m_close;
};

} // namespace ostrel::downloadsui
