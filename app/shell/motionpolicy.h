#pragma once

#include "desktop/motioninputs.h"

#include <QObject>

#include <optional>

namespace ostrel::shell {

class AppSettings;

// How much animation the interface may play now, one answer for the whole
// process: minimal when the desktop asks to reduce motion; otherwise, while
// the thermal-aware setting is on, reduced when the machine runs fair and
// minimal when it runs serious or critical; otherwise reduced in power-saving
// mode, else full. Re-evaluated whenever the desktop's inputs or the
// thermal-aware setting change. Each view decides what a level means for its
// own animations. Main thread only.
class MotionPolicy final : public QObject {
    Q_OBJECT
public:
    // Ordered: minimal < reduced < full.
    enum class Level { minimal = 0, reduced = 1, full = 2 };
    Q_ENUM(Level)
    static std::optional<Level> levelFromRaw(int raw);

    // Evaluates once at once, then follows `inputs` and the settings' switch.
    // Both must outlive the policy.
    MotionPolicy(AppSettings &settings, desktop::MotionInputs &inputs, QObject *parent = nullptr);

    // The process-wide policy over the desktop's own inputs, made on first use.
    static MotionPolicy &shared();

    Level level() const { return m_level; }
    // Works the level out again and announces it, changed or not.
    void evaluate();

    static Level levelFor(const desktop::MotionInputState &inputs, bool thermalAware);

Q_SIGNALS:
    // After every evaluation, also one that leaves the level as it was.
    void levelChanged(ostrel::shell::MotionPolicy::Level level);

private:
    AppSettings &m_settings;
    desktop::MotionInputs &m_inputs;
    Level m_level = Level::full;
};

} // namespace ostrel::shell
