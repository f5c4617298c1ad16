#pragma once

#include "actions/optionfield.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace ostrel::ui {
class GlassPrimaryButton;
class GlassSecondaryButton;
} // namespace ostrel::ui

namespace ostrel::editors {

class SignCanvas;
class SignEditorModel;
class SignaturePad;

// The signing editor: a top bar (the tool, page navigation for documents of
// two pages or more, the selected stamp's size, the signature and delete
// buttons), the page with its stamps, and a bottom bar (a hint, Cancel and
// Apply). The signature pad opens over it, window-modal, whenever the model
// asks for it. It keeps no state of its own: everything it shows follows
// the model, which outlives it.
//
// Apply calls `onDone` with the model's result (when there is one); Cancel
// calls `onCancel`. Keys: Delete or Backspace delete, Escape cancels, Return
// applies while Apply is enabled. Main thread.
class SignEditorView final : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(const actions::ActionOptions &)>;
    using Cancel = std::function<void()>;

    SignEditorView(SignEditorModel *model, Done onDone, Cancel onCancel, QWidget *parent = nullptr);
    ~SignEditorView() override;

    void apply();
    void cancel();

    // The pad while it is open.
    SignaturePad *pad() const;
    SignCanvas *canvas() const { return m_canvas; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The pad is a window of its own: it goes with the editor.
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void syncPad();
    void deleteStamp();

    SignEditorModel *m_model;
    Done m_onDone;
    Cancel m_onCancel;

    QWidget *m_navigator = nullptr;
    ui::GlassSecondaryButton *m_previous = nullptr;
    ui::GlassSecondaryButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
    QWidget *m_sizeControl = nullptr;
    QSlider *m_size = nullptr;
    ui::GlassSecondaryButton *m_delete = nullptr;
    SignCanvas *m_canvas = nullptr;
    QLabel *m_hint = nullptr;
    ui::GlassPrimaryButton *m_apply = nullptr;
    QPointer<SignaturePad> m_pad;
};

} // namespace ostrel::editors
