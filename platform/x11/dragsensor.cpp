/*
 * Keeps the abstract sensor's constructor and destructor out of line.
 */
#include "dragsensor.h"

namespace ostrel::x11 {

DragSensor::DragSensor(QObject *parent)
    : QObject(parent)
{
}

DragSensor::~DragSensor() = default;

} // namespace ostrel::x11
