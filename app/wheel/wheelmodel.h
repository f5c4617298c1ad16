#pragma once

#include "actions/actionmode.h"
#include "actions/fileaction.h"
#include "shell/motionpolicy.h"
#include "wheel/wheelgeometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel::wheelui {

// The wheel's state: mode, petals on their slots, hover, the phase of a run
// and its progress, the centre disc's texts and the animation level. The
// wheel controller writes it; the drawing and the drop view read it and
// follow its signals. Main thread only.
class WheelModel final : public QObject {
    Q_OBJECT

public:
    using Level = shell::MotionPolicy::Level;

    struct Petal {
        QString id;
        QString title;
        QString symbol;
        wheel::WheelGeometry::Slot slot;
        qint64 index = 0; // position in the petal list; staggers the bloom

        bool operator==(const Petal &) const = default;
    };

    struct Phase {
        enum Kind { hidden, open, running, finished };
        Kind kind = hidden;
        bool success = false; // finished only

        static Phase finishedWith(bool success) { return { finished, success }; }
        bool operator==(const Phase &other) const
        {
            return kind == other.kind && (kind != finished || success == other.success);
        }
    };

    explicit WheelModel(QObject *parent = nullptr);

    // Called with a petal id when a petal is activated through its
    // accessibility action.
    std::function<void(const QString &)> onActivate;

    actions::ActionMode mode() const { return m_mode; }
    const QList<Petal> &petals() const { return m_petals; }
    const wheel::WheelGeometry &geometry() const { return m_geometry; }
    const std::optional<QString> &hoveredID() const { return m_hoveredID; }
    Phase phase() const { return m_phase; }
    const std::optional<QString> &runningID() const { return m_runningID; }
    double progress() const { return m_progress; }
    const QString &summary() const { return m_summary; }
    const QString &sizeText() const { return m_sizeText; }
    const std::optional<QString> &emptyMessage() const { return m_emptyMessage; }
    bool bloomed() const { return m_bloomed; }
    Level motion() const { return m_motion; }
    // The side of the square panel and drawing: the canvas of 26 petals.
    double canvasSize() const { return m_canvasSize; }

    void setMode(actions::ActionMode mode);
    void setHoveredID(std::optional<QString> id);
    void setPhase(Phase phase);
    void setRunningID(std::optional<QString> id);
    void setProgress(double progress);
    void setSummary(const QString &summary);
    void setSizeText(const QString &sizeText);
    void setEmptyMessage(std::optional<QString> message);
    void setBloomed(bool bloomed);
    void setMotion(Level motion);

    // Replaces the petals: at most the first 26 actions, in order, laid out
    // for their number; the mode; "wheel.none" as the message when there are
    // none; the hover cleared when it names no new petal.
    void setPetals(const QList<actions::ActionPtr> &actions, actions::ActionMode mode);
    // After a close: hover, running petal and progress cleared, phase hidden,
    // folded. Mode, petals and texts stay until the next opening.
    void reset();
    // The petal under a point relative to the wheel's centre (y upward).
    std::optional<Petal> petalAt(QPointF point) const;
    const Petal *petal(const QString &id) const;

Q_SIGNALS:
    // Any field changed; the drawing repaints.
    void changed();
    void petalsChanged();
    void hoveredIDChanged();
    void phaseChanged();
    void bloomedChanged();

private:
    actions::ActionMode m_mode = actions::ActionMode::convert;
    QList<Petal> m_petals;
    wheel::WheelGeometry m_geometry { 0 };
    std::optional<QString> m_hoveredID;
    Phase m_phase;
    std::optional<QString> m_runningID;
    double m_progress = 0;
    QString m_summary;
    QString m_sizeText;
    std::optional<QString> m_emptyMessage;
    bool m_bloomed = false;
    Level m_motion = Level::full;
    double m_canvasSize;
};

} // namespace ostrel::wheelui
