#pragma once

#include "windowservices.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace ostrel::settings {

class PageDots;

// The welcome window's content: three pages (0 the wheels and their keys,
// 1 why no permission is needed and a sample to drag, 2 done, with open at
// login) above a bar of page dots, Back (from page 1 on) and the main button
// (Next, or Start on the last page, which calls `onFinish`). Return presses
// the main button. A change of the interface language redraws the texts and
// keeps the page.
//
// Every 0.5 s while shown, the view reads the drag monitor's count; the first
// read is the baseline, and any drag seen after it shows the try-it page's
// confirmation. Main thread only.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int lastPage = 2;
    static constexpr int pageCount = 3;
    static constexpr std::chrono::milliseconds pollInterval { 500 };

    // `services` must be resolved.
    OnboardingView(int initialPage,
                   std::function<qint64()> monitorCount,
                   std::function<void()> onFinish,
                   const WindowServices &services,
                   QWidget *parent = nullptr);

    int page() const { return m_page; }
    qint64 seenDrags() const { return m_seenDrags; }
    qint64 baseline() const { return m_baseline; }

    // One tick of the drag-count timer.
    void pollDragCount();

    QAbstractButton *mainButton() const { return m_main; }
    // Null on the first page.
    QAbstractButton *backButton() const { return m_back; }
    // The current page's widget.
    QWidget *pageWidget() const { return m_pageWidget; }

    static constexpr int width = 940;
    static constexpr int height = 640;
    // Left and right inside a mode card of the first page.
    static constexpr int cardPadding = 12;
    // Left and right of the page area.
    static constexpr int pageInset = 36;
    // Between the Back and the main button.
    static constexpr int buttonGap = 10;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void setPage(int page);
    QWidget *makeWelcome();
    QWidget *makePermissions();
    QWidget *makeDone();
    void updateConfirmation();

    std::function<qint64()> m_monitorCount;
    std::function<void()> m_onFinish;
    WindowServices m_services;
    int m_page = 0;
    qint64 m_seenDrags = 0;
    qint64 m_baseline = -1;
    QTimer m_timer;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_pageWidget;
    QPointer<QWidget> m_confirmation;
    PageDots *m_dots = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_main = nullptr;
};

} // namespace ostrel::settings
