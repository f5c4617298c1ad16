/*
 * Lets the user edit one queue's timetable. The constructor builds the controls, then sets the
 * texts, then loads the values of the queue that the centre's mirror holds under the given id;
 * apply() sends the edited values to the engine under the same id. Times are exchanged with the
 * queue as minutes of the day. Ticking or unticking a time goes through refresh(), which shows or
 * hides its field and fits the sheet's height.
 */
#include "schedulesheet.h"

#include "downloadscenter.h"

#include "downloads/downloadengine.h"
#include "localisation/l10n.h"
#include "ui/buttonrow.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/greencheckbox.h"
#include "ui/textstyle.h"
#include "ui/timefield.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using downloads::DownloadQueue;
using localisation::L10n;
using ui::TextStyle;

namespace {

// Today's date is used, so on a day the clocks jump a stored minute inside the gap shows as the
// next time that exists.
QTime timeForMinute(int minute)
{
    return ScheduleSheet::dateForMinute(minute, QDate::currentDate(), QTimeZone::systemTimeZone()).time();
}

} // namespace

ScheduleSheet::ScheduleSheet(DownloadsCenter &center, QString queueID, QWidget *parent)
    : SheetDialog(380, 14, u"dm.schedule.title", parent)
    , m_center(center)
    , m_queueID(std::move(queueID))
{
    setObjectName(QStringLiteral("scheduleSheet"));

    m_start = new ui::GreenCheckbox({}, this);
    m_start->setCheckable(true);
    column()->addWidget(m_start);
    m_startTime = new ui::TimeField(this);
    m_startTime->setObjectName(QStringLiteral("scheduleStartTime"));
    column()->addWidget(m_startTime);
    m_stop = new ui::GreenCheckbox({}, this);
    m_stop->setCheckable(true);
    column()->addWidget(m_stop);
    m_stopTime = new ui::TimeField(this);
    m_stopTime->setObjectName(QStringLiteral("scheduleStopTime"));
    column()->addWidget(m_stopTime);
    // Both start on the current time until the queue is loaded.
    m_startTime->setTime(QTime::currentTime());
    m_stopTime->setTime(QTime::currentTime());

    auto *concurrentRow = new QHBoxLayout;
    m_concurrentLabel = TextStyle::label({}, TextStyle::body(), this);
    concurrentRow->addWidget(m_concurrentLabel, 1);
    m_concurrent = new QSpinBox(this);
    m_concurrent->setObjectName(QStringLiteral("scheduleConcurrency"));
    m_concurrent->setRange(1, 8);
    m_concurrent->setValue(3);
    concurrentRow->addWidget(m_concurrent);
    m_concurrentLabel->setBuddy(m_concurrent);
    column()->addLayout(concurrentRow);

    auto *afterRow = new QHBoxLayout;
    m_afterLabel = TextStyle::label({}, TextStyle::body(), this);
    afterRow->addWidget(m_afterLabel, 1);
    m_after = new QComboBox(this);
    m_after->setObjectName(QStringLiteral("scheduleAfter"));
    // The order fixes the row numbers used elsewhere: 0 does nothing, 1 sleeps, 2 shuts down.
    // retranslate() and updatePowerChoices() address the rows by these numbers.
    for (const auto after : { DownloadQueue::AfterDone::nothing, DownloadQueue::AfterDone::sleep, DownloadQueue::AfterDone::shutDown }) {
        // The text comes with retranslate(); the data is what is stored.
        m_after->addItem(QString(), QVariant(DownloadQueue::rawValue(after)));
    }
    afterRow->addWidget(m_after);
    column()->addLayout(afterRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ui::GlassSecondaryButton({}, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_apply = new ui::GlassPrimaryButton({}, this);
    m_apply->setObjectName(QStringLiteral("scheduleApply"));
    connect(m_apply, &QAbstractButton::clicked, this, &ScheduleSheet::apply);
    buttons->addWidget(m_apply);
    ui::shareButtonHeight({ m_cancel, m_apply });
    column()->addLayout(buttons);

    connect(m_start, &QAbstractButton::toggled, this, &ScheduleSheet::refresh);
    connect(m_stop, &QAbstractButton::toggled, this, &ScheduleSheet::refresh);
    connect(&center, &DownloadsCenter::powerAbilitiesChanged, this, &ScheduleSheet::updatePowerChoices);
    updatePowerChoices();
    // Runs only once every control exists, as it sets their texts and its refresh() touches both
    // time fields.
    retranslate();
    load();
}

void ScheduleSheet::retranslate()
{
    retranslateFrame();
    m_start->setText(L10n::text(u"dm.schedule.start"));
    m_stop->setText(L10n::text(u"dm.schedule.stop"));
    // The label names the number; the box beside it shows it.
    m_concurrentLabel->setText(L10n::text(u"dm.schedule.concurrent"));
    m_concurrent->setAccessibleName(m_concurrentLabel->text());
    m_afterLabel->setText(L10n::text(u"dm.schedule.after"));
    m_after->setItemText(0, L10n::text(u"dm.after.nothing"));
    m_after->setItemText(1, L10n::text(u"dm.after.sleep"));
    m_after->setItemText(2, L10n::text(u"dm.after.shutDown"));
    m_cancel->setText(L10n::text(u"common.cancel"));
    m_apply->setText(L10n::text(u"common.apply"));
    ui::shareButtonWidth({ m_cancel, m_apply }, 120);
    refresh();
}

void ScheduleSheet::load()
{
    const QList<DownloadQueue> &queues = m_center.mirror().queues();
    const auto found = std::find_if(queues.begin(), queues.end(), [this](const DownloadQueue &queue) {
        return queue.id == m_queueID;
    });
    if (found != queues.end()) {
        m_start->setChecked(found->startAt.has_value());
        m_stop->setChecked(found->stopAt.has_value());
        // The field of a time that is off is filled too, so ticking its box offers 120, which is
        // 02:00, or 420, which is 07:00.
        m_startTime->setTime(timeForMinute(found->startAt.value_or(120)));
        m_stopTime->setTime(timeForMinute(found->stopAt.value_or(420)));
        // findData() gives -1 for a value not in the list, which would leave the box with no
        // choice; row 0 is taken instead.
        m_after->setCurrentIndex(std::max(0, m_after->findData(DownloadQueue::rawValue(found->afterDone))));
        m_concurrent->setValue(found->maxConcurrent);
    }
    // setChecked() emits nothing when the state stays the same, so the fields and the height are
    // settled here in any case.
    refresh();
}

void ScheduleSheet::apply()
{
    const std::optional<int> startAt = m_start->isChecked() ? std::optional(minuteOfDay(m_startTime->time())) : std::nullopt;
    const std::optional<int> stopAt = m_stop->isChecked() ? std::optional(minuteOfDay(m_stopTime->time())) : std::nullopt;
    const DownloadQueue::AfterDone after = DownloadQueue::afterDoneFromRawValue(m_after->currentData().toString())
                                               .value_or(DownloadQueue::AfterDone::nothing);
    const int concurrent = m_concurrent->value();
    // The values are read first and captured by copy, so the change does not touch the sheet's
    // controls. It sets these four fields and leaves the rest of the queue alone.
    m_center.engine().updateQueue(m_queueID, [=](DownloadQueue &queue) {
        queue.startAt = startAt;
        queue.stopAt = stopAt;
        queue.afterDone = after;
        queue.maxConcurrent = concurrent;
    });
    accept();
}

// Seconds are dropped, so 07:45:30 gives 7 × 60 + 45 = 465; an invalid time counts as midnight.
int ScheduleSheet::minuteOfDay(const QTime &time)
{
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

// The minute is clamped to 0 to 1439 first. In a zone where the clock jumps from 02:00 to 03:00,
// minute 150 (02:30) and those up to 179 fail the test, and 180 gives 03:00.
QDateTime ScheduleSheet::dateForMinute(int minute, const QDate &day, const QTimeZone &zone)
{
    // The first minute from the asked one on that day whose wall-clock time
    // exists: inside a gap the clock jumps, so the moment built reads
    // another time than asked.
    for (int m = std::clamp(minute, 0, 24 * 60 - 1); m < 24 * 60; ++m) {
        const QTime wanted(m / 60, m % 60);
        const QDateTime moment(day, wanted, zone);
        if (moment.isValid() && moment.date() == day && moment.time() == wanted) {
            return moment;
        }
    }
    // Reached when no minute from the asked one to midnight exists on that day, or the date or
    // zone is invalid.
    return QDateTime::currentDateTime();
}

void ScheduleSheet::refresh()
{
    m_startTime->setVisible(m_start->isChecked());
    m_stopTime->setVisible(m_stop->isChecked());
    fitHeight();
}

void ScheduleSheet::updatePowerChoices()
{
    auto *model = qobject_cast<QStandardItemModel *>(m_after->model());
    if (!model) {
        return;
    }
    // Disabled rows stay in the list, so the row numbers and a choice already loaded are kept.
    model->item(1)->setEnabled(m_center.canSleep());
    model->item(2)->setEnabled(m_center.canShutDown());
}

} // namespace ostrel::downloadsui
