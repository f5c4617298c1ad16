#pragma once

#include "sheetdialog.h"

#include "downloads/downloadmodel.h"

#include <QDateTime>
#include <QTimeZone>

class QComboBox;
class QAbstractButton;
class QLabel;
class QSpinBox;
class QTimeEdit;

namespace ostrel::ui {
class GreenCheckbox;
}

namespace ostrel::downloadsui {

class DownloadsCenter;

// Edits one queue: a start and a stop time of day, how many of its
// downloads run at once and what the computer does when it is done. Loaded
// from the queue when it opens; nothing is written until Apply. Sleep and
// shut down are offered only when logind allows them.
class ScheduleSheet final : public SheetDialog {
    Q_OBJECT

public:
    ScheduleSheet(DownloadsCenter &center, QString queueID, QWidget *parent);

    // Fills the controls from the queue (none with that id: they stay as
    // built: both times off, 3 at once, do nothing).
    void load();
    // Writes the queue and closes.
    void apply();
    void retranslate() override;

    // The minute of the day of a time (hour × 60 + minute).
    static int minuteOfDay(const QTime &time);
    // The moment of `minute` on `day` in `zone`; a minute that the day lacks
    // (a daylight-saving gap) moves to the next minute that exists.
    static QDateTime dateForMinute(int minute, const QDate &day, const QTimeZone &zone);

    ui::GreenCheckbox *startBox() const { return m_start; }
    ui::GreenCheckbox *stopBox() const { return m_stop; }
    QTimeEdit *startTime() const { return m_startTime; }
    QTimeEdit *stopTime() const { return m_stopTime; }
    QSpinBox *concurrency() const { return m_concurrent; }
    QComboBox *afterDone() const { return m_after; }

private:
    void refresh();
    void updatePowerChoices();

    DownloadsCenter &m_center;
    QString m_queueID;
    ui::GreenCheckbox *m_start;
    QTimeEdit *m_startTime;
    ui::GreenCheckbox *m_stop;
    QTimeEdit *m_stopTime;
    QSpinBox *m_concurrent;
    QLabel *m_concurrentLabel;
    QLabel *m_afterLabel;
    QComboBox *m_after;
    QAbstractButton *m_cancel;
    QAbstractButton *m_apply;
};

} // namespace ostrel::downloadsui
