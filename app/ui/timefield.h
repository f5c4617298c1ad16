#pragma once

#include <QTimeEdit>

namespace ostrel::ui {

// A time of day as hours and minutes ("HH:mm"), hours first and its digits
// left to right in every language. Only its frame follows the layout around
// it: in Arabic the step arrows stand at the left and the time at the right,
// as for every other field there.
//
// QDateTimeEdit lays a right-to-left field out by reversing the sections of
// its format, which turns 02:00 into "00:02" (the digits and the colon keep
// their order in Arabic text). So the field itself stays left to right and
// reads the direction of its frame from its parent instead. Main thread only.
class TimeField final : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(QWidget *parent = nullptr);

    // The direction the frame is drawn in: its parent's (the application's
    // without one).
    Qt::LayoutDirection frameDirection() const;

protected:
    void initStyleOption(QStyleOptionSpinBox *option) const override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lays the text and the arrows out again for the frame's direction.
    void followFrame();

    QWidget *m_watched = nullptr;
};

} // namespace ostrel::ui
