#pragma once

#include <QWidget>

namespace ostrel::editors {

// The window an editor lives in, whatever its kind: a normal top-level
// window with the window manager's decoration (closable, resizable, no
// minimise), a title, the dark glass backdrop and one content view that
// fills it. It opens with a content area of 940 × 640 and cannot shrink
// below 640 × 480. Closing it (its close button, the window manager, Ctrl+W)
// is announced once through `closeRequested`; what that means is the
// controller's business. Main thread only.
class EditorWindow final : public QWidget {
    Q_OBJECT
public:
    EditorWindow(const QString &title, QWidget *content);
    ~EditorWindow() override;

    QWidget *content() const { return m_content; }

    static constexpr QSize contentSize { 940, 640 };
    static constexpr QSize minimumContentSize { 640, 480 };

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace ostrel::editors
