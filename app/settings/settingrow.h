#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel::settings {

// One row of the settings window: the title (14 px, medium) and, when given,
// a smaller secondary subtitle stacked at the leading edge, a flexible space
// of at least 10 px, and the control at the trailing edge, on a glass card
// (radius 18, white 0.06) with 16 px of padding left and right and 12 above
// and below. Texts are shown as given (already localised). The row takes
// ownership of `control`.
class SettingRow final : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString &title, const std::optional<QString> &subtitle, QWidget *control, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // Null for a row without a subtitle.
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *control() const { return m_control; }

    static constexpr qreal radius = 18;
    static constexpr qreal whiteOpacity = 0.06;

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QWidget *m_control;
};

} // namespace ostrel::settings
