#pragma once

// A wheel controller over the parts of an AppWorld: drags and keys from the
// sensor the test hands over, time from the world's clock, the pointer where
// the test says, and no compositor. Users link ostrel_wheelui.

#include "support/appworld.h"

#include "wheel/wheelcontroller.h"
#include "x11/dragsensor.h"

#include <functional>
#include <memory>

namespace ostrel::test {

inline wheelui::WheelController::Services wheelServices(AppWorld &world,
                                                        std::unique_ptr<x11::DragSensor> sensor,
                                                        std::function<QPoint()> pointer)
{
    return {
        .runner = &world.runner,
        .settings = &world.settings,
        .registry = &world.registry,
        .feedback = &world.feedback,
        .motion = &world.motion,
        .telemetry = &world.telemetry,
        .sensor = std::move(sensor),
        .scheduler = &world.clock,
        .pointer = std::move(pointer),
        .translucent = [] { return false; },
    };
}

} // namespace ostrel::test
