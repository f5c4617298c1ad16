/*
 * Drives one card through the model, the panel and a single pending hide. The show methods set the
 * cancel action before the state, because setting the state signals the views, and present
 * afterwards, because the panel's height is read from that state. showDone and showFailure then
 * start the timed hide, which replaces an earlier one.
 */
#include "toastcontroller.h"

#include "toastpanel.h"

#include <QPointer>

namespace ostrel::run {

ToastController::ToastController(PanelFactory panelFactory, DelayScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_panelFactory(std::move(panelFactory))
    , m_scheduler(scheduler)
{
}

ToastController::~ToastController()
{
    m_hideWork.cancel();
}

void ToastController::showWorking(const QString &title, std::function<void()> onCancel)
{
    // The hide of an earlier card would otherwise take this one down in mid-run.
    m_hideWork.cancel();
    m_model.setOnCancel(std::move(onCancel));
    m_model.setProgress(0);
    m_model.setState(ToastModel::Working { title });
    present();
}

void ToastController::showDone(const QString &title, const std::optional<QString> &detail, const QList<QUrl> &outputs)
{
    m_model.setOnCancel({});
    m_model.setState(ToastModel::Done { title, detail, outputs });
    present();
    scheduleHide(doneHideDelay);
}

void ToastController::showFailure(const QString &message, const QList<QUrl> &outputs)
{
    m_model.setOnCancel({});
    m_model.setState(ToastModel::Failed { message, std::nullopt, outputs });
    present();
    scheduleHide(failureHideDelay);
}

void ToastController::hide()
{
    m_hideWork.cancel();
    if (m_panel) {
        m_panel->orderOut();
    }
    m_model.setState(ToastModel::Hidden {});
}

void ToastController::present()
{
    // Without a factory the model still changes and hides still run, but no panel appears.
    if (!m_panel && m_panelFactory) {
        m_panel = m_panelFactory(*this);
    }
    if (m_panel) {
        m_panel->present(height(m_model.state()));
    }
}

void ToastController::scheduleHide(std::chrono::milliseconds delay)
{
    m_hideWork.cancel();
    // The guarded pointer turns the call into nothing when the controller is destroyed before the
    // delay ends.
    m_hideWork = m_scheduler.schedule(delay, [self = QPointer<ToastController>(this)] {
        if (self) {
            self->hide();
        }
    });
}

int ToastController::height(const ToastModel::State &state)
{
    if (const auto *failed = std::get_if<ToastModel::Failed>(&state)) {
        return failed->outputs.isEmpty() ? tallHeight : tallestHeight;
    }
    if (const auto *offer = std::get_if<ToastModel::Offer>(&state)) {
        return offer->wraps ? tallHeight : baseHeight;
    }
    return baseHeight;
}

} // namespace ostrel::run
