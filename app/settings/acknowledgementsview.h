#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace ostrel::settings {

// The third-party notices: the heading, the notices text (monospaced 11 px,
// selectable, always left to right) in a scrolling glass card, and a Close
// button, which, like Escape, emits `closeRequested`. 620 × 520.
class AcknowledgementsView final : public QWidget {
    Q_OBJECT
public:
    // Reads the notices from `path` (UTF-8); missing or unreadable: empty.
    explicit AcknowledgementsView(const QString &path, QWidget *parent = nullptr);

    QString text() const { return m_text; }

    // The notices text of `path`: its contents when it is valid UTF-8, else
    // empty.
    static QString readNotices(const QString &path);
    // The notices this build carries.
    static QString builtInPath();
    // Where the introduction says the full licence texts are.
    static QString introPath();

Q_SIGNALS:
    void closeRequested();

private:
    QString m_text;
};

} // namespace ostrel::settings
