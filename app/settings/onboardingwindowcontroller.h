#pragma once

#include "windowservices.h"

#include "x11/dragmonitor.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace ostrel::settings {

class OnboardingView;

// The welcome window: made on the first show and kept; each show records the
// step and puts in a new view on the given page (counting drags afresh),
// centres, raises and activates the window. Finishing marks onboarding done
// and hides the window; closing it otherwise changes nothing, so it opens
// again at the next launch. Main thread only.
class OnboardingWindowController final : public QObject {
    Q_OBJECT
public:
    explicit OnboardingWindowController(WindowServices services = {}, QObject *parent = nullptr);
    ~OnboardingWindowController() override;
    Q_DISABLE_COPY_MOVE(OnboardingWindowController)

    // The wheel's drag monitor, whose count the try-it page follows; it may
    // be destroyed first (the count then reads 0).
    void setMonitor(x11::DragMonitor *monitor);
    x11::DragMonitor *monitor() const { return m_monitor; }

    void show(int page);
    // Marks onboarding done and hides the window.
    void finish();

    QWidget *window() const;
    OnboardingView *view() const;

private:
    WindowServices m_services;
    QPointer<x11::DragMonitor> m_monitor;
    QPointer<QWidget> m_window;
    QPointer<OnboardingView> m_view;
};

} // namespace ostrel::settings
