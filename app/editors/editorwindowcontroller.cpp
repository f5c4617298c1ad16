/*
 * Runs one editor from request to answer. `present` ends the open editor, stores the new
 * controller in `current()` and starts a load: image previews are decoded in a background task,
 * signing goes through its own loader. When a load succeeds, a model and a view are built and
 * `show` puts the view in a window. Apply, Cancel, closing and failed loads then meet in `finish`,
 * which releases the load, the memory share and the window before it calls the completion. The
 * shared pointer in `current()` keeps the controller alive between these steps.
 */
#include "editorwindowcontroller.h"

#include "editormodel.h"
#include "editorwindow.h"
#include "imageeditorview.h"
#include "signeditorloader.h"
#include "signeditormodel.h"
#include "signeditorview.h"

#include "actions/actionerror.h"
#include "image/imageiokit.h"
#include "image/picturecharge.h"
#include "image/vipskillswitch.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"
#include "ui/windowplacement.h"

#include <QDateTime>
#include <QDialog>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ostrel::editors {

using actions::EditorKind;

// The first entry is the same colour as EditorModel::defaultColour, so the colour a new editor
// starts with is among those offered; change the two together.
const QStringList EditorWindowController::swatches {
    QStringLiteral("#E53935"), QStringLiteral("#D4A84B"), QStringLiteral("#34D399"),
    QStringLiteral("#0EA5E9"), QStringLiteral("#FFFFFF"), QStringLiteral("#000000"),
};

EditorWindowController::EditorWindowController(EditorServices services)
    : m_services(std::move(services))
{
}

// This path never calls the completion; only `finish` does. After `finish` the window pointer is
// already null and the delete does nothing.
EditorWindowController::~EditorWindowController()
{
    m_load.discard();
    delete m_window;
}

// Returned by reference because `present` assigns to it and `finish` resets it.
std::shared_ptr<EditorWindowController> &EditorWindowController::current()
{
    static std::shared_ptr<EditorWindowController> open;
    return open;
}

void EditorWindowController::present(const EditorServices &services,
                                     EditorKind kind,
                                     const actions::ActionPtr &action,
                                     const actions::ActionInput &input,
                                     Completion completion)
{
    // The open editor learns that it was cancelled before anything else.
    if (const auto open = current()) {
        // `open` is a copy of the shared pointer, so the old controller outlives the reset of
        // `current()` inside this call.
        open->finish(std::nullopt);
    }
    // The kind only: never a file's name.
    const auto line = telemetry::Breadcrumb::line(QStringLiteral("editor"), kind.rawValue(), QDateTime::currentDateTimeUtc());
    if (line) {
        services.telemetry->recordStep(*line);
    }
    const auto controller = std::make_shared<EditorWindowController>(services);
    switch (kind) {
    case EditorKind::crop:
    case EditorKind::redact:
    case EditorKind::annotate:
        if (input.urls().isEmpty()) {
            completion(std::nullopt);
            return;
        }
        controller->m_completion = std::move(completion);
        // Stored before loading starts, because a load can end at once: signing without a file
        // calls `finish` before `present` returns.
        current() = controller;
        controller->loadImageEditor(kind, action, input);
        return;
    case EditorKind::sign:
        controller->m_completion = std::move(completion);
        current() = controller;
        controller->loadSignEditor(action, input);
        return;
    }
    completion(std::nullopt);
}

EditorWindowController::Preview EditorWindowController::loadPreview(const QUrl &url,
                                                                  const foundation::CancellationToken &cancellation,
                                                                  image::MemoryBudget::Lease *kept)
{
    const image::ImageSource source = image::ImageIOKit::source(url);
    QSize sourceSize = image::ImageIOKit::pixelSize(source, 0).toSize();
    if (image::ImageIOKit::swapsAxes(image::ImageIOKit::orientation(source, 0))) {
        // An orientation that turns the picture by a quarter swaps its sides: 4000 × 3000 as
        // stored becomes 3000 × 4000 upright.
        sourceSize.transpose();
    }
    // The decoding holds the picture and two copies of the preview; the
    // editor keeps the preview and its copy scaled to the window.
    const image::PictureCharge::Picture full = image::PictureCharge::measure(source);
    // The scale never exceeds 1, so small pictures are not enlarged, and the inner maximum avoids
    // dividing by zero. For 4800 × 3600 it is 2400 / 4800 = 0.5, which gives a preview of 2400 ×
    // 1800; fractions of a pixel are rounded up so that the charge is not too low.
    const double scale = std::min(1.0, double(previewSide) / double(std::max<qint64>(1, std::max(full.width, full.height))));
    const qint64 preview = image::PictureCharge::canvas(qint64(std::ceil(double(full.width) * scale))
                                                        * qint64(std::ceil(double(full.height) * scale)));
    image::MemoryBudget::Lease lease = image::MemoryBudget::shared().acquire(full.decodedAndStrips() + 2 * preview, cancellation);
    // Decoding the pixels here keeps that work off the main thread; the
    // picture itself is lazy until then, and a large one stops at its next
    // tile when cancelled.
    const image::Image lazy = image::ImageIOKit::image(source, 0, previewSide, false);
    QImage picture;
    {
        const image::VipsKillSwitch kill(cancellation, lazy.vips());
        picture = lazy.toQImage();
    }
    // Checked before the null test, so that a cancelled decoding is reported as cancelled and not
    // as an unreadable file.
    cancellation.throwIfCancelled();
    if (picture.isNull()) {
        throw actions::ActionError::cannotRead(QFileInfo(url.toLocalFile()).fileName());
    }
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    lease.reduceTo(2 * preview);
    if (kept) {
        *kept = std::move(lease);
    }
    return { picture, sourceSize };
}

std::function<void(const actions::ActionOptions &)> EditorWindowController::doneAction()
{
    // The view holds this callback and the controller holds the window, so a strong pointer here
    // would let the window keep its controller alive. `weak_from_this` works only once a shared
    // pointer owns the controller, which `present` sees to.
    return [weak = weak_from_this()](const actions::ActionOptions &options) {
        if (const auto self = weak.lock()) {
            self->finish(options);
        }
    };
}

std::function<void()> EditorWindowController::cancelAction()
{
    return [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->finish(std::nullopt);
        }
    };
}

void EditorWindowController::loadImageEditor(EditorKind kind,
                                             const actions::ActionPtr &action,
                                             const actions::ActionInput &input)
{
    const QUrl first = input.urls().first();
    const int count = int(input.count());
    // Shared by both callbacks: the worker fills the lease, and the completion moves it into the
    // controller once the preview has arrived.
    auto charge = std::make_shared<image::MemoryBudget::Lease>();
    m_load = foundation::runTask<Preview>(
        this,
        [first, charge](const foundation::TaskControl &control) {
            return loadPreview(first, control.cancellation, charge.get());
        },
        {},
        [this, kind, action, count, charge](foundation::TaskOutcome<Preview> outcome) {
            // A first file that cannot be shown ends the editor quietly: no
            // window, no message.
            if (!outcome.hasValue()) {
                finish(std::nullopt);
                return;
            }
            m_previewCharge = std::move(*charge);
            Preview preview = std::move(outcome.value());
            auto *model = new EditorModel(
                kind, std::move(preview.picture), count, action->title(), action->symbol(), preview.sourceSize);
            auto *view = new ImageEditorView(model, doneAction(), cancelAction(), swatches);
            show(action->title(), view);
        });
}

void EditorWindowController::loadSignEditor(const actions::ActionPtr &action, const actions::ActionInput &input)
{
    if (input.urls().isEmpty()) {
        refuseSigning();
        return;
    }
    m_signLoad = std::make_unique<SignEditorLoader>(
        input.urls().first(),
        action->title(),
        action->symbol(),
        m_services.signatures,
        [this, action](std::unique_ptr<SignEditorModel> model) {
            if (!model) {
                refuseSigning();
                return;
            }
            auto *view = new SignEditorView(model.get(), doneAction(), cancelAction());
            // The view becomes the model's owner only after it has been built; until then the
            // unique pointer frees the model if something throws.
            model.release()->setParent(view);
            show(action->title(), view);
        });
}

void EditorWindowController::refuseSigning()
{
    if (run::ToastController *toast = m_services.toast) {
        // Clears a cancel callback left by an earlier use of the toast, which must not run from
        // this message.
        toast->model().setOnCancel({});
        toast->model().setState(
            run::ToastModel::Failed { localisation::L10n::text(u"sign.cannotOpen"), std::nullopt });
        toast->present();
        toast->scheduleHide(run::ToastController::failureHideDelay);
    }
    // Reached with or without a toast, so the caller still gets its empty answer.
    finish(std::nullopt);
}

void EditorWindowController::show(const QString &title, QWidget *content)
{
    auto *window = new EditorWindow(title, content);
    connect(window, &EditorWindow::closeRequested, this, [this] {
        if (m_completion) {
            finish(std::nullopt);
        }
    });
    // From here `isLoading` is false and `finish` has a window to close.
    m_window = window;
    ui::presentCentred(*window);
    content->setFocus(Qt::ActiveWindowFocusReason);
    // In answer to the drop or click that asked for it, past the window
    // manager's focus-stealing prevention.
    m_raiser.raise(window->winId(), m_services.eventTime ? m_services.eventTime() : 0);
    // Without a window manager nothing keeps a sheet above its window: one
    // the editor opened with (the signature pad) comes to the front again.
    for (QDialog *sheet : window->findChildren<QDialog *>()) {
        if (sheet->isVisible()) {
            sheet->raise();
        }
    }
}

// The order matters: resources and `current()` are cleared first and the completion runs last, so
// it may open another editor without meeting this one.
void EditorWindowController::finish(std::optional<actions::ActionOptions> result)
{
    // Whoever calls, this controller lives to the end of the call.
    const auto keep = weak_from_this().lock();
    // Emptying the member first makes the answer single: a second or nested call finds no
    // completion to run.
    Completion completion = std::exchange(m_completion, {});
    m_load.discard();
    m_previewCharge.release();
    // It may be the loader's own answer that ends the editor.
    if (m_signLoad) {
        m_signLoad->cancel();
        // Deleted later rather than now, since the loader may still be running the callback that
        // led here.
        m_signLoad.release()->deleteLater();
    }
    if (m_window) {
        EditorWindow *window = m_window;
        m_window = nullptr;
        // Closing must not call back.
        window->disconnect(this);
        window->hide();
        // The call may come from the window's own close event or from a button inside it, so the
        // window must survive until control returns to the event loop.
        window->deleteLater();
    }
    // Cleared only when it still points here, so a late call on an ended controller cannot drop a
    // newer editor.
    if (current().get() == this) {
        current().reset();
    }
    if (completion) {
        completion(std::move(result));
    }
}

} // namespace ostrel::editors
