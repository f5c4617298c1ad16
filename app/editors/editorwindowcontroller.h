#pragma once

#include "editorwindow.h"

#include "actions/actioninput.h"
#include "actions/fileaction.h"
#include "foundation/task.h"
#include "image/memorybudget.h"
#include "x11/windowraiser.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::run {
class ToastController;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::editors {

class RememberedSignature;
class SignEditorLoader;

// What the editors work with. Each must outlive every editor.
struct EditorServices {
    // Where the step "editor:<kind>" is recorded.
    telemetry::Telemetry *telemetry = nullptr;
    // The X server time of what the user just did (the drop or click that
    // asked for the editor), so that the window may come to the front; 0
    // or empty when unknown.
    std::function<quint32()> eventTime {};
    // Where the signing editor says that a PDF cannot be opened; null: not
    // said.
    run::ToastController *toast = nullptr;
    // The signature kept in the keyring; null: none is remembered.
    RememberedSignature *signatures = nullptr;
};

// One editor, from the moment it is asked for until its answer: the picture
// loading off the main thread, then the window with the editor of its kind.
// At most one exists: asking for another ends the open one (or the one still
// loading) without an answer, before anything else happens. The answer goes
// to the completion exactly once: the options on Apply; nothing on Cancel,
// Escape, closing the window, a newer editor, or a first file that cannot be
// shown. The window hosts any editor's content; what is specific to a kind
// lives in its model and view (the crop, redact and annotate editor here).
//
// `current()` holds the open controller; the views' callbacks hold it
// weakly, so the window never keeps it alive. Main thread only.
class EditorWindowController final : public QObject, public std::enable_shared_from_this<EditorWindowController> {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<actions::ActionOptions>)>;

    // The annotate editor's colours, in the order it shows them.
    static const QStringList swatches;
    // The longer side of the preview picture, at most.
    static constexpr int previewSide = 2400;

    explicit EditorWindowController(EditorServices services);
    ~EditorWindowController() override;
    Q_DISABLE_COPY_MOVE(EditorWindowController)

    // The editor being shown or loaded; empty when there is none.
    static std::shared_ptr<EditorWindowController> &current();

    // The editor hook: ends the current editor without an answer, records
    // the step, then opens the editor of `kind` on the first file of
    // `input`. `completion` is called once, at once when no editor can be
    // shown. The signing editor opens once its PDF is open and the keyring
    // has answered; a PDF that cannot be opened (locked, damaged, without
    // pages, or no file at all) is said in a toast for 7 s, and nothing
    // opens.
    static void present(const EditorServices &services,
                        actions::EditorKind kind,
                        const actions::ActionPtr &action,
                        const actions::ActionInput &input,
                        Completion completion);

    // Ends this editor: closes its window (or drops its loading picture)
    // and hands `result` to the completion. Later calls do nothing.
    void finish(std::optional<actions::ActionOptions> result);

    // The window once the editor shows; null while loading and after the end.
    EditorWindow *window() const { return m_window; }
    bool isLoading() const { return m_completion && !m_window; }

    // The first picture of `url` as the editors show it: upright (its stored
    // orientation applied), decoded from the full picture with shrink-on-load
    // so that its longer side is at most `previewSide` (never enlarged),
    // under the image layer's pixel cap, in a format QPainter draws quickly;
    // with the picture's own upright size (empty when the file does not say).
    // The decoding is admitted by the picture memory budget
    // (image::MemoryBudget::shared()) like the picture actions' work, in
    // turn with them, charged the decoded picture and two copies of the
    // preview; `kept`, when given, then holds the share of what the editor
    // keeps while it is open (the preview and its copy scaled to the
    // window). Throws ActionError::cannotRead when it cannot be read,
    // CancelledError when cancelled (which stops the decoding or the wait).
    // Any thread.
    struct Preview {
        QImage picture;
        QSize sourceSize;
    };
    static Preview loadPreview(const QUrl &url,
                               const foundation::CancellationToken &cancellation = {},
                               image::MemoryBudget::Lease *kept = nullptr);

private:
    // The views' Apply and Cancel: they end this editor while it exists.
    std::function<void(const actions::ActionOptions &)> doneAction();
    std::function<void()> cancelAction();
    void loadImageEditor(actions::EditorKind kind, const actions::ActionPtr &action, const actions::ActionInput &input);
    void loadSignEditor(const actions::ActionPtr &action, const actions::ActionInput &input);
    // "This PDF cannot be opened", then the end without an answer.
    void refuseSigning();
    // Hosts `content` in a new window and brings it to the front.
    void show(const QString &title, QWidget *content);

    EditorServices m_services;
    Completion m_completion;
    QPointer<EditorWindow> m_window;
    foundation::TaskHandle m_load;
    // The image editor's share of the memory budget while it is open.
    image::MemoryBudget::Lease m_previewCharge;
    std::unique_ptr<SignEditorLoader> m_signLoad;
    x11::WindowRaiser m_raiser;
};

} // namespace ostrel::editors
