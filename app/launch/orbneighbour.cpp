/*
 * Hands the calls of the launch sequence and the settings to the orb controller unchanged, keeping
 * a reference and no state of its own.
 */
#include "orbneighbour.h"

#include "orb/orbcontroller.h"

namespace ostrel::launch {

OrbNeighbour::OrbNeighbour(orb::OrbController &controller)
    : m_controller(controller)
{
}

void OrbNeighbour::setWheel(wheelui::WheelController *wheel)
{
    m_controller.setWheel(wheel);
}

void OrbNeighbour::applySettings()
{
    m_controller.applySettings();
}

void OrbNeighbour::captureScreenshot()
{
    m_controller.captureScreenshot();
}

} // namespace ostrel::launch
