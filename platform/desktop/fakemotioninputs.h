#pragma once

#include "motioninputs.h"

namespace ostrel::desktop {

// Inputs set by the test; every `set` announces a change, as the desktop's
// notifications do.
class FakeMotionInputs final : public MotionInputs {
    Q_OBJECT
public:
    using MotionInputs::MotionInputs;

    MotionInputState current() const override { return m_state; }
    void set(const MotionInputState &state)
    {
        m_state = state;
        Q_EMIT changed();
    }

private:
    MotionInputState m_state;
};

} // namespace ostrel::desktop
