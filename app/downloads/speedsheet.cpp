/*
 * Shows the download settings held by the centre's mirror and writes each change straight back. A
 * control's signal puts its one field into a copy of the settings and hands that to the mirror;
 * the mirror's settingsChanged runs showSettings(), which fills the controls with their signals
 * blocked, so reading never turns into writing. The slider moves over positions in the table of
 * limitSteps(), and limitAt() and positionOf() translate between position and limit.
 */
#include "speedsheet.h"

#include "downloadscenter.h"
#include "downloadtexts.h"

#include "localisation/l10n.h"
#include "ui/glassprimarybutton.h"
#include "ui/greencheckbox.h"
#include "ui/textstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::downloadsui {

using downloads::DownloadSettings;
using localisation::L10n;
using ui::TextStyle;

SpeedSheet::SpeedSheet(DownloadsCenter &center, QWidget *parent)
    : SheetDialog(380, 14, u"dm.speedLimit", parent)
    , m_center(center)
{
    setObjectName(QStringLiteral("speedSheet"));
    m_limit = TextStyle::label({}, TextStyle::headline(), this);
    m_limit->setObjectName(QStringLiteral("speedLimitText"));
    column()->addWidget(m_limit);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("speedSlider"));
    m_slider->setRange(0, int(limitSteps().size()) - 1);
    m_slider->setSingleStep(1);
    // A page goes four steps along the table, for example from 1024 (position 7) to 4096 (position
    // 11).
    m_slider->setPageStep(4);
    column()->addWidget(m_slider);

    auto *connectionsRow = new QHBoxLayout;
    m_connectionsLabel = TextStyle::label({}, TextStyle::body(), this);
    connectionsRow->addWidget(m_connectionsLabel, 1);
    m_connections = new QSpinBox(this);
    m_connections->setObjectName(QStringLiteral("speedConnections"));
    m_connections->setRange(1, 16);
    connectionsRow->addWidget(m_connections);
    m_connectionsLabel->setBuddy(m_connections);
    column()->addLayout(connectionsRow);

    m_folders = new ui::GreenCheckbox({}, this);
    m_folders->setCheckable(true);
    column()->addWidget(m_folders);
    m_resume = new ui::GreenCheckbox({}, this);
    m_resume->setCheckable(true);
    column()->addWidget(m_resume);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new ui::GlassPrimaryButton({}, this);
    m_close->setObjectName(QStringLiteral("speedClose"));
    m_close->setMinimumWidth(120);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_close);
    column()->addLayout(buttons);

    // Fills in the texts and the held values before the handlers below are connected, so opening
    // the sheet writes nothing.
    retranslate();
    DownloadsMirror &mirror = center.mirror();
    // Each control writes its one field into the whole value the engine holds.
    const auto write = [&mirror](const std::function<void(DownloadSettings &)> &change) {
        // Starts from the settings held now, so a field changed elsewhere since the sheet opened
        // is kept.
        DownloadSettings settings = mirror.settings();
        change(settings);
        if (!(settings == mirror.settings())) {
            mirror.setSettings(settings);
        }
    };
    // The helper is captured by copy because it ends with the constructor; the reference inside it
    // is to the mirror itself, which must outlive the sheet.
    connect(m_slider, &QSlider::valueChanged, this, [write](int position) {
        write([position](DownloadSettings &settings) { settings.speedLimitKBps = limitAt(position); });
    });
    connect(m_connections, &QSpinBox::valueChanged, this, [write](int value) {
        write([value](DownloadSettings &settings) { settings.connections = value; });
    });
    connect(m_folders, &QAbstractButton::toggled, this, [write](bool on) {
        write([on](DownloadSettings &settings) { settings.sortIntoCategoryFolders = on; });
    });
    connect(m_resume, &QAbstractButton::toggled, this, [write](bool on) {
        write([on](DownloadSettings &settings) { settings.resumeOnLaunch = on; });
    });
    connect(&mirror, &DownloadsMirror::settingsChanged, this, &SpeedSheet::showSettings);
}

const QList<int> &SpeedSheet::limitSteps()
{
    static const QList<int> steps {
        0, 64, 128, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 20480
    };
    return steps;
}

// Positions outside the table take its nearest end: -1 gives 0, which is no limit, and 99 gives
// 20480.
int SpeedSheet::limitAt(int position)
{
    const QList<int> &steps = limitSteps();
    return steps.at(std::clamp(position, 0, int(steps.size()) - 1));
}

int SpeedSheet::positionOf(int speedLimitKBps)
{
    const QList<int> &steps = limitSteps();
    // Finds the first step above the limit and goes one back. For 1000 that is 1024 at 7, so 6
    // (768); for 1024 it is 1536 at 8, so 7. Above 20480 it is the end, 17, so 16. Raising
    // negatives to 0 keeps the result from being -1.
    const auto above = std::upper_bound(steps.begin(), steps.end(), std::max(speedLimitKBps, 0));
    return int(above - steps.begin()) - 1;
}

QString SpeedSheet::limitText(int speedLimitKBps)
{
    if (speedLimitKBps <= 0) {
        return L10n::text(u"dm.unlimited");
    }
    // In the unit the limit is stored and enforced in (1024 bytes a
    // second), so the figure is the one the engine holds to, and the one a
    // download held to it shows as its speed.
    // Shown on its own line: in Arabic it lines up with the texts around it.
    return L10n::shown(DownloadTexts::rateText(qint64(speedLimitKBps) * 1024));
}

void SpeedSheet::retranslate()
{
    retranslateFrame();
    // The label names the number; the box beside it shows it.
    m_connectionsLabel->setText(L10n::text(u"dm.connectionsSetting"));
    m_connections->setAccessibleName(m_connectionsLabel->text());
    m_folders->setText(L10n::text(u"dm.categoryFolders"));
    m_resume->setText(L10n::text(u"dm.resumeOnLaunch"));
    m_close->setText(L10n::text(u"common.close"));
    showSettings();
}

void SpeedSheet::showSettings()
{
    const DownloadSettings &settings = m_center.mirror().settings();
    m_limit->setText(limitText(settings.speedLimitKBps));
    if (limitAt(m_slider->value()) != settings.speedLimitKBps) {
        // A held limit may lie between two steps. Without the block, moving the slider to 768 for
        // a held 1000 would write 768 over it.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(positionOf(settings.speedLimitKBps));
    }
    {
        // The box takes only 1 to 16; the block keeps a value it had to correct from being written
        // back.
        const QSignalBlocker quiet(m_connections);
        m_connections->setValue(settings.connections);
    }
    {
        const QSignalBlocker quiet(m_folders);
        m_folders->setChecked(settings.sortIntoCategoryFolders);
    }
    {
        const QSignalBlocker quiet(m_resume);
        m_resume->setChecked(settings.resumeOnLaunch);
    }
}

} // namespace ostrel::downloadsui
