#pragma once

#include "delayscheduler.h"
#include "toastmodel.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::run {

class ToastPanel;

// The one toast of the process: its model, its panel and the timed hide.
// Everything here runs on the main thread.
class ToastController final : public QObject {
    Q_OBJECT
public:
    // Makes the panel on the first presentation; the panel draws the
    // controller's model and hides the toast through it.
    using PanelFactory = std::function<std::unique_ptr<ToastPanel>(ToastController &)>;

    ToastController(PanelFactory panelFactory, DelayScheduler &scheduler, QObject *parent = nullptr);
    ~ToastController() override;

    // The application's toast, over its floating panel; defined by the
    // application, which knows the panel.
    static ToastController &shared();

    static constexpr int width = 380;
    static constexpr int baseHeight = 72;
    static constexpr int tallHeight = 96;
    // A failure that also offers what its run wrote before.
    static constexpr int tallestHeight = 120;
    static constexpr std::chrono::seconds doneHideDelay { 6 };
    static constexpr std::chrono::seconds failureHideDelay { 7 };
    static constexpr std::chrono::seconds codedFailureHideDelay { 14 };
    static constexpr std::chrono::seconds offerHideDelay { 10 };

    ToastModel &model() { return m_model; }
    const ToastModel &model() const { return m_model; }

    // Cancels the pending hide, stores `onCancel`, resets the progress and
    // shows the working card. It stays until another card or hide replaces it.
    void showWorking(const QString &title, std::function<void()> onCancel);
    // Clears the cancel action, shows the done card and hides it after 6 s.
    void showDone(const QString &title, const std::optional<QString> &detail, const QList<QUrl> &outputs);
    // Clears the cancel action, shows a failure without a reference code
    // (with the files the run wrote before it, if any) and hides it after 7 s.
    void showFailure(const QString &message, const QList<QUrl> &outputs = {});
    // Cancels the pending hide, orders the panel out and sets the hidden state.
    // Leaves the actions and the progress as they are.
    void hide();
    // Makes the panel on first use, sizes it for the current state, places
    // and shows it.
    void present();
    // Replaces any pending hide with one `delay` from now.
    void scheduleHide(std::chrono::milliseconds delay);

    // The card's height for a state: tall for failures and wrapping offers,
    // taller for a failure with outputs.
    static int height(const ToastModel::State &state);
    // The hide that would fire next, if any.
    bool hasPendingHide() const { return m_hideWork.isPending(); }
    ToastPanel *panel() const { return m_panel.get(); }

private:
    ToastModel m_model;
    PanelFactory m_panelFactory;
    DelayScheduler &m_scheduler;
    std::unique_ptr<ToastPanel> m_panel;
    DelayedCall m_hideWork;
};

} // namespace ostrel::run
