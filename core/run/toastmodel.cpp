/*
 * setState and setProgress store the value before signalling, and signal even when it has not
 * changed.
 */
#include "toastmodel.h"

namespace ostrel::run {

ToastModel::ToastModel(QObject *parent)
    : QObject(parent)
{
}

void ToastModel::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ToastModel::setProgress(double fraction)
{
    m_progress = fraction;
    Q_EMIT progressChanged(fraction);
}

} // namespace ostrel::run
