/*
 * Keeps the stamps of a document as fractions of their pages and turns pointer positions on the
 * canvas into changes to them. A drag passes through pagePoint, which converts to page fractions,
 * then placementAt, which finds the stamp, then movePlacement; a click ends in addPlacement
 * instead. Stamp heights come from heightFor, so they follow the signature and the page's shape.
 * Pages are drawn on a job thread by renderPage, and result packs the signature and the stamps for
 * the sign action.
 */
#include "signeditormodel.h"

#include "rememberedsignature.h"

#include "pdf/pdfsigner.h"

#include <QLineF>

#include <algorithm>

namespace ostrel::editors {

using pdf::SignaturePlacement;

namespace {

constexpr double kFallbackPageAspect = 0.77;
constexpr double kFallbackSignatureAspect = 3;
constexpr double kCanvasMargin = 16;
// Keeps the space for the page positive when the canvas is smaller than its two margins, as it can
// be before the first layout.
constexpr double kSmallestArea = 10;

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

SignEditorModel::SignEditorModel(SignDocument document,
                                 QString title,
                                 QString symbol,
                                 std::optional<QImage> rememberedSignature,
                                 bool keyringAvailable,
                                 RememberedSignature *remembered,
                                 QObject *parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_keyringAvailable(keyringAvailable)
    , m_remembered(remembered)
    , m_signature(std::move(rememberedSignature))
{
    renderPage();
    // A first-time user starts in the pad.
    m_showPad = !m_signature;
}

SignEditorModel::~SignEditorModel()
{
    // The page being drawn holds the open document: it goes with the model,
    // here on the main thread, never later on a pool thread (possibly as the
    // process ends and the PDF library's globals are torn down). Drawing
    // stops at once when cancelled.
    m_render.stop(renderStopLimit);
}

void SignEditorModel::setPageIndex(int index)
{
    // The inner max keeps the upper bound at 0 for a document without pages, since clamp needs its
    // bounds in order.
    const int page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    if (page == m_pageIndex) {
        return;
    }
    m_pageIndex = page;
    renderPage();
}

void SignEditorModel::setShowPad(bool show)
{
    if (show == m_showPad) {
        return;
    }
    m_showPad = show;
    Q_EMIT showPadChanged(show);
}

double SignEditorModel::pageAspect(int index) const
{
    const QSizeF size = m_document.pageSize(index);
    if (size.width() <= 0 || size.height() <= 0) {
        return kFallbackPageAspect;
    }
    return size.width() / size.height();
}

double SignEditorModel::signatureAspect() const
{
    if (!m_signature || m_signature->isNull()) {
        return kFallbackSignatureAspect;
    }
    return double(m_signature->width()) / double(std::max(1, m_signature->height()));
}

double SignEditorModel::heightFor(int page, double width) const
{
    return width * pageAspect(page) / signatureAspect();
}

void SignEditorModel::selectLastOnPage()
{
    const QList<int> onPage = indicesOnPage();
    m_selected = onPage.isEmpty() ? std::nullopt : std::optional<int>(onPage.last());
}

void SignEditorModel::renderPage()
{
    // The old drawing and picture go first, so the view never shows the previous page's picture
    // under the new page's stamps.
    m_render.discard();
    m_pageImage = QImage();
    if (m_pageIndex < 0 || m_pageIndex >= pageCount()) {
        Q_EMIT changed();
        return;
    }
    // Has to precede the signal, because listeners read the selection when they hear it.
    selectLastOnPage();
    Q_EMIT changed();
    const int page = m_pageIndex;
    // The job holds its own copy of the document, which shares the open file, and so never touches
    // the model from its thread.
    m_render = foundation::runTask<QImage>(
        this,
        [document = m_document, page](const foundation::TaskControl &control) {
            return document.render(page, control.cancellation);
        },
        {},
        [this, page](foundation::TaskOutcome<QImage> outcome) {
            // An answer for a page that has since been left is dropped.
            if (page != m_pageIndex) {
                return;
            }
            m_pageImage = outcome.hasValue() ? outcome.value() : QImage();
            Q_EMIT changed();
            Q_EMIT pageRendered();
        });
}

QRectF SignEditorModel::pageRect(QSizeF canvas) const
{
    const double aw = std::max(kSmallestArea, canvas.width() - 2 * kCanvasMargin);
    const double ah = std::max(kSmallestArea, canvas.height() - 2 * kCanvasMargin);
    // The full width is tried first, then the full height if that is too tall. A canvas of 800 ×
    // 600 leaves 768 × 568; at aspect 0.77 the full width would need a height of about 997, so the
    // page becomes about 437 × 568 and is centred.
    const double a = pageAspect(m_pageIndex);
    double w = aw;
    double h = aw / a;
    if (ah < h) {
        w = a * ah;
        h = ah;
    }
    return QRectF((canvas.width() - w) / 2, (canvas.height() - h) / 2, w, h);
}

QList<int> SignEditorModel::indicesOnPage() const
{
    QList<int> indices;
    for (qsizetype i = 0; i < m_placements.size(); ++i) {
        if (m_placements[i].page == m_pageIndex) {
            indices.append(static_cast<int>(i));
        }
    }
    return indices;
}

std::optional<int> SignEditorModel::placementAt(QPointF point) const
{
    const QList<int> onPage = indicesOnPage();
    // Later stamps lie on top, so the search goes backwards and the first hit is the topmost.
    for (auto it = onPage.crbegin(); it != onPage.crend(); ++it) {
        const imageedit::NormalizedRect &r = m_placements[*it].rect;
        if (point.x() >= r.x && point.y() >= r.y && point.x() <= r.x + r.w && point.y() <= r.y + r.h) {
            return *it;
        }
    }
    return std::nullopt;
}

void SignEditorModel::addPlacement(QPointF point)
{
    if (!m_signature) {
        setShowPad(true);
        return;
    }
    const double w = defaultWidth;
    const double h = heightFor(m_pageIndex, w);
    // A stamp taller than the page is cut to the page's height, which also keeps 1 - cut from
    // going negative below.
    const double cut = std::min(1.0, h);
    // With a width of 0.28, a click at 0.05 would start the stamp at -0.09 and is held at 0; one
    // at 0.95 would start it at 0.81 and is held at 0.72, so that it ends at the page's edge.
    const double x = std::min(1 - w, std::max(0.0, point.x() - w / 2));
    const double y = std::min(1 - cut, std::max(0.0, point.y() - h / 2));
    m_placements.append(SignaturePlacement { m_pageIndex, { x, y, w, cut } });
    m_selected = static_cast<int>(m_placements.size() - 1);
    Q_EMIT changed();
}

void SignEditorModel::movePlacement(int index, QPointF point)
{
    // Needs the grab set by pageDragChanged, whose offsets tell where on the stamp the pointer
    // took hold.
    if (!m_grab || index < 0 || index >= m_placements.size()) {
        return;
    }
    imageedit::NormalizedRect &r = m_placements[index].rect;
    const double w = std::min(r.w, 1.0);
    const double h = std::min(r.h, 1.0);
    r.x = std::min(1 - w, std::max(0.0, point.x() - m_grab->dx));
    r.y = std::min(1 - h, std::max(0.0, point.y() - m_grab->dy));
    r.w = w;
    r.h = h;
    Q_EMIT changed();
}

double SignEditorModel::selectedWidth() const
{
    if (!m_selected || *m_selected < 0 || *m_selected >= m_placements.size()) {
        return defaultWidth;
    }
    return m_placements[*m_selected].rect.w;
}

void SignEditorModel::setSelectedWidth(double width)
{
    if (!m_selected || *m_selected < 0 || *m_selected >= m_placements.size()) {
        return;
    }
    SignaturePlacement &placement = m_placements[*m_selected];
    imageedit::NormalizedRect &r = placement.rect;
    const double t = std::clamp(width, minimumWidth, maximumWidth);
    const double h = heightFor(placement.page, t);
    // Worked out from the old width and height, so it must precede their assignment. A stamp at
    // 0.3 with width 0.28, resized to 0.5, moves to 0.3 - 0.11 = 0.19, and its centre stays at
    // 0.44.
    double x = r.x + (r.w - t) / 2;
    double y = r.y + (r.h - h) / 2;
    r.w = std::min(t, 1.0);
    r.h = std::min(h, 1.0);
    r.x = std::min(1 - r.w, std::max(0.0, x));
    r.y = std::min(1 - r.h, std::max(0.0, y));
    Q_EMIT changed();
}

void SignEditorModel::removeSelected()
{
    if (m_selected && *m_selected >= 0 && *m_selected < m_placements.size()) {
        m_placements.removeAt(*m_selected);
    } else if (!m_placements.isEmpty()) {
        m_placements.removeLast();
    }
    // Removing an entry shifts the indices after it, so the selection is chosen afresh.
    selectLastOnPage();
    Q_EMIT changed();
}

void SignEditorModel::useSignature(const QImage &image, bool remember)
{
    // Set before the loop, because heightFor reads the current signature's proportions.
    m_signature = image;
    if (m_remembered) {
        m_remembered->store(remember ? std::optional<QImage>(image) : std::nullopt);
    }
    // Each stamp keeps the new signature's proportions on its own page.
    for (SignaturePlacement &placement : m_placements) {
        imageedit::NormalizedRect &r = placement.rect;
        const double w = std::min(r.w, 1.0);
        // The top left corner stays put unless the new height would cross the page's lower edge;
        // then the stamp moves up.
        const double h = std::min(1.0, heightFor(placement.page, r.w));
        r.x = std::min(1 - w, std::max(0.0, r.x));
        r.y = std::min(1 - h, std::max(0.0, r.y));
        r.w = w;
        r.h = h;
    }
    Q_EMIT changed();
    setShowPad(false);
}

QPointF SignEditorModel::pagePoint(QPointF canvasPoint, const QRectF &rect)
{
    // A rectangle without width or height divides by 1 instead of 0. Positions outside the page
    // are held at its edge, so a drag may leave the page without losing the stamp.
    const double w = rect.width() > 0 ? rect.width() : 1;
    const double h = rect.height() > 0 ? rect.height() : 1;
    return { clamp01((canvasPoint.x() - rect.left()) / w), clamp01((canvasPoint.y() - rect.top()) / h) };
}

void SignEditorModel::pageDragChanged(QPointF start, QPointF current, const QRectF &rect)
{
    if (!m_grab) {
        const QPointF from = pagePoint(start, rect);
        // The hit is tested where the press began, not where the pointer is now, so a fast first
        // move still takes the stamp that was pressed.
        const std::optional<int> hit = placementAt(from);
        if (!hit) {
            return;
        }
        const imageedit::NormalizedRect &r = m_placements[*hit].rect;
        // A press at 0.4 on a stamp starting at 0.3 stores 0.1; moving the pointer to 0.6 then
        // puts the stamp at 0.5.
        m_grab = Grab { *hit, from.x() - r.x, from.y() - r.y };
        m_selected = *hit;
        Q_EMIT changed();
    }
    movePlacement(m_grab->index, pagePoint(current, rect));
}

void SignEditorModel::pageDragEnded(QPointF start, QPointF current, const QRectF &rect)
{
    // A drag that took hold of a stamp never adds another, however short it was.
    if (!m_grab && rect.contains(start) && QLineF(start, current).length() < clickDistance) {
        addPlacement(pagePoint(current, rect));
    }
    // Released whatever happened, so the next press starts with its own hit test.
    m_grab.reset();
}

std::optional<actions::ActionOptions> SignEditorModel::result() const
{
    if (!m_signature) {
        return std::nullopt;
    }
    // The image is encoded anew at each call, so canFinish is the cheaper question for enabling a
    // button.
    const std::optional<QString> png = pdf::PDFSigner::signaturePNGBase64(*m_signature);
    if (!png || m_placements.isEmpty()) {
        return std::nullopt;
    }
    return actions::ActionOptions {
        { QStringLiteral("signature"), *png },
        { QStringLiteral("placements"), SignaturePlacement::encode(m_placements) },
    };
}

} // namespace ostrel::editors
