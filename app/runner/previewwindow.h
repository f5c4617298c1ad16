#pragma once

#include "previewcontent.h"

#include "foundation/task.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace ostrel::runner {

// The preview of our own, for desktops without a previewer: one window that
// shows one file at a time (a picture, the start of a text, or its name) and
// steps through the files it was given. It opens without taking the focus
// from the user's work. Files are read off the UI thread.
class PreviewWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Shows the first of `items` and brings the window up.
    void showItems(const QList<QUrl> &items);
    void next();
    void previous();

    const QList<QUrl> &items() const { return m_items; }
    int index() const { return m_index; }
    // What is on screen, once loaded.
    PreviewContent::Kind shownKind() const { return m_kind; }
    bool isLoading() const { return m_loading; }

    static constexpr QSize pictureBounds { 1200, 900 };

Q_SIGNALS:
    // The current file's content is on screen.
    void contentShown();

private:
    void load();
    void display(const PreviewContent &content);

    QList<QUrl> m_items;
    int m_index = 0;
    bool m_loading = false;
    PreviewContent::Kind m_kind = PreviewContent::Kind::none;
    foundation::TaskHandle m_task;
    QLabel *m_name;
    QLabel *m_position;
    QWidget *m_previousButton;
    QWidget *m_nextButton;
    QStackedWidget *m_pages;
    QLabel *m_picture;
    QPlainTextEdit *m_text;
    QLabel *m_placeholder;
};

} // namespace ostrel::runner
