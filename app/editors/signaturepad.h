#pragma once

#include "signatureink.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace ostrel::ui {
class ColourSwatch;
class GlassPrimaryButton;
class GlassToggle;
class GreenSegmented;
} // namespace ostrel::ui

namespace ostrel::editors {

// The sheet in which the user makes a signature: drawn with the mouse or
// typed as a name set in a handwriting face, in one of three inks, with a
// switch to remember it in the keyring. It answers through `used` (the
// picture, transparent and cropped to its ink, and the switch) and
// `cancelled` (its Cancel button, Escape, or closing the window), and never
// closes itself: the editor dismisses it. Window-modal over the editor;
// main thread. Its state starts afresh with every pad.
class SignaturePad final : public QDialog {
    Q_OBJECT
public:
    enum class Mode { draw, type };

    // Without a keyring the remember switch is off and cannot be turned on,
    // and a line says why.
    explicit SignaturePad(bool keyringAvailable, QWidget *parent = nullptr);
    ~SignaturePad() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const QList<SignatureInk::Stroke> &strokes() const { return m_strokes; }
    const SignatureInk::Stroke &currentStroke() const { return m_current; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &ink() const { return m_ink; }
    void setInk(const QString &ink);
    bool remember() const;

    // The drawing area's pointer, in its points: each move of a press adds
    // a point; the release keeps the stroke when it has two points or more.
    void dragChanged(QPointF point);
    void dragEnded();
    // Empties the strokes and the name; ink, mode and switch stay.
    void clear();

    // Whether Use can be pressed: a finished stroke, or a name that is not
    // blank.
    bool canUse() const;
    // The picture of the signature as it stands; none when it cannot be made.
    std::optional<QImage> makeImage() const;
    // Use: answers with the picture and the switch; nothing when there is no
    // picture.
    void use();
    // Closes the pad for good (the editor's side of the sheet).
    void dismiss();

    QWidget *drawingArea() const;

    static constexpr int width = 604;
    static constexpr QSize areaSize { 560, 210 };

Q_SIGNALS:
    void used(const QImage &image, bool remember);
    void cancelled();

protected:
    // Escape and the window's close button cancel; the editor closes the pad.
    void reject() override;

private:
    class Area;

    void refresh();

    Mode m_mode = Mode::draw;
    QList<SignatureInk::Stroke> m_strokes;
    SignatureInk::Stroke m_current;
    QString m_name;
    QString m_ink;
    bool m_keyringAvailable;

    Area *m_area = nullptr;
    ui::GreenSegmented *m_modes = nullptr;
    QLineEdit *m_nameField = nullptr;
    QList<ui::ColourSwatch *> m_swatches;
    ui::GlassToggle *m_remember = nullptr;
    ui::GlassPrimaryButton *m_use = nullptr;
};

} // namespace ostrel::editors
