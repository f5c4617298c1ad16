#pragma once

#include "actions/actionmode.h"
#include "actions/optionfield.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

namespace ostrel::ui {
class ColourSwatch;
class GreenSegmented;
} // namespace ostrel::ui

namespace ostrel::editors {

class EditorModel;
class ImageEditorCanvas;

// What fills the editor window for crop, redact and annotate: the action's
// icon and title with the kind's controls and undo at the top, the picture
// area in the middle, the hint (or, with the text tool, the text to place)
// and Cancel and Apply at the bottom. Everything it shows lives in the model,
// which it owns; the controls write the model's tool settings. Escape
// cancels, Return applies while Apply is enabled, Ctrl+Z undoes. In Arabic
// the whole view is mirrored but the picture and its marks: the pickers and
// the width slider start at the right as every row of choices and slider.
// The redaction style is said to be every box's, as the run takes one.
// Main thread only.
class ImageEditorView final : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(const actions::ActionOptions &)>;
    using Cancel = std::function<void()>;

    // Takes `model` over. `swatches` are the colour texts the annotate
    // toolbar offers.
    ImageEditorView(EditorModel *model, Done onDone, Cancel onCancel, QStringList swatches, QWidget *parent = nullptr);
    ~ImageEditorView() override;

    EditorModel &model() const { return *m_model; }
    ImageEditorCanvas *canvas() const { return m_canvas; }
    QAbstractButton *applyButton() const { return m_apply; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *undoButton() const { return m_undo; }
    // The kind's picker: the ratio (crop), the style (redact) or the tool
    // (annotate).
    ui::GreenSegmented *picker() const { return m_picker; }
    const QList<ui::ColourSwatch *> &swatches() const { return m_swatches; }
    QSlider *widthSlider() const { return m_widthSlider; }
    QLineEdit *textField() const { return m_textField; }
    QLabel *hint() const { return m_hint; }

    // Apply's title: "editor.applyAll" with the count for two files or more
    // of crop and redact, else "common.apply".
    static QString applyTitle(actions::EditorKind kind, int count);

    static constexpr int applyWidth = 180;
    static constexpr int textFieldWidth = 240;
    static constexpr int sliderWidth = 90;
    static constexpr double minimumWidth = 0.003;
    static constexpr double maximumWidth = 0.03;

public Q_SLOTS:
    // Apply (only while there are marks), Cancel and Undo, also as the
    // application's commands reach them.
    void apply();
    void cancel();
    void undo();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeToolbar();
    QWidget *makeKindControls();
    QWidget *makeBottomBar();
    void modelToolsChanged();
    void modelMarksChanged();

    EditorModel *m_model;
    Done m_onDone;
    Cancel m_onCancel;
    QStringList m_swatchColours;

    ImageEditorCanvas *m_canvas = nullptr;
    QAbstractButton *m_apply = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_undo = nullptr;
    ui::GreenSegmented *m_picker = nullptr;
    QList<ui::ColourSwatch *> m_swatches;
    QSlider *m_widthSlider = nullptr;
    QLineEdit *m_textField = nullptr;
    QWidget *m_textRow = nullptr;
    QLabel *m_hint = nullptr;
};

} // namespace ostrel::editors
