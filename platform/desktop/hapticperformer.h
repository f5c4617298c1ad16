#pragma once

namespace ostrel::desktop {

// The feedback patterns of a haptic trackpad.
enum class HapticPattern { alignment = 1, levelChange = 2 };

// Performs a haptic pattern now. Main thread only.
class HapticPerformer {
public:
    virtual ~HapticPerformer() = default;
    virtual void perform(HapticPattern pattern) = 0;

protected:
    HapticPerformer() = default;
    HapticPerformer(const HapticPerformer &) = default;
    HapticPerformer &operator=(const HapticPerformer &) = default;
};

// Linux desktops offer no haptic trackpad interface: performing does nothing.
class NoHaptics final : public HapticPerformer {
public:
    void perform(HapticPattern) override { }
};

// Counts what was performed.
class FakeHapticPerformer final : public HapticPerformer {
public:
    void perform(HapticPattern pattern) override
    {
        ++count;
        last = pattern;
    }
    int count = 0;
    HapticPattern last = HapticPattern::alignment;
};

} // namespace ostrel::desktop
