#pragma once

#include "signdocument.h"

#include "actions/optionfield.h"
#include "foundation/task.h"
#include "pdf/signatureplacement.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

namespace ostrel::editors {

class RememberedSignature;

// The state of signing one document: the page shown and its picture, the
// signature, and every stamp on every page (page fractions as the page is
// shown, origin top-left), with the rules for placing, moving, resizing and
// removing stamps. Stamps always stay inside their page, and each keeps the
// signature's proportions on its own page.
//
// Main thread only. The page picture is drawn on a job thread, which
// destroying the model stops and waits for; `changed` follows every change
// of what the view shows, `showPadChanged` the pad.
class SignEditorModel final : public QObject {
    Q_OBJECT
public:
    // `remembered` (may be null: nothing is remembered) outlives the model.
    SignEditorModel(SignDocument document,
                    QString title,
                    QString symbol,
                    std::optional<QImage> rememberedSignature,
                    bool keyringAvailable,
                    RememberedSignature *remembered,
                    QObject *parent = nullptr);
    ~SignEditorModel() override;

    const SignDocument &document() const { return m_document; }
    const QString &title() const { return m_title; }
    const QString &symbol() const { return m_symbol; }
    int pageCount() const { return m_document.pageCount(); }
    // Whether the pad may offer to remember a signature.
    bool keyringAvailable() const { return m_keyringAvailable; }

    int pageIndex() const { return m_pageIndex; }
    // Shows page `index` (held within the document) and draws it.
    void setPageIndex(int index);
    void previousPage() { setPageIndex(m_pageIndex - 1); }
    void nextPage() { setPageIndex(m_pageIndex + 1); }

    // The shown page's picture; null until drawn or when it cannot be.
    const QImage &pageImage() const { return m_pageImage; }
    const std::optional<QImage> &signature() const { return m_signature; }
    const QList<pdf::SignaturePlacement> &placements() const { return m_placements; }
    std::optional<int> selected() const { return m_selected; }
    bool showPad() const { return m_showPad; }
    void setShowPad(bool show);

    // Width ÷ height of page `index` as shown (0.77 when it has no area), and
    // of the signature (3 without one).
    double pageAspect(int index) const;
    double signatureAspect() const;

    // Draws the shown page again; the selection becomes the shown page's
    // last stamp.
    void renderPage();
    // Where the page lies on a canvas of `canvas` points: as large as fits
    // with 16 points around it, centred.
    QRectF pageRect(QSizeF canvas) const;
    // The stamps of the shown page, in the order they were added.
    QList<int> indicesOnPage() const;
    // The topmost stamp of the shown page under `point` (page fractions,
    // edges included).
    std::optional<int> placementAt(QPointF point) const;
    // A stamp 0.28 of the page wide centred on `point` and pushed inside the
    // page; without a signature the pad opens instead.
    void addPlacement(QPointF point);
    // Moves the held stamp so the pointer keeps its spot on it, inside the
    // page.
    void movePlacement(int index, QPointF point);
    double selectedWidth() const;
    // Resizes the selected stamp to `width` (0.08…0.9 of the page) about its
    // centre, then keeps it inside the page.
    void setSelectedWidth(double width);
    // Removes the selected stamp, else the last one added (any page).
    void removeSelected();
    // Takes a new signature from the pad: every stamp keeps its place and
    // width and takes the new proportions; the keyring remembers it, or
    // forgets the remembered one when `remember` is off.
    void useSignature(const QImage &image, bool remember);

    // The pointer on the canvas (canvas points) with the page's rectangle:
    // a press on a stamp selects and drags it; a press that moves less than
    // 6 points on the page is a click that places a stamp.
    void pageDragChanged(QPointF start, QPointF current, const QRectF &rect);
    void pageDragEnded(QPointF start, QPointF current, const QRectF &rect);

    bool canFinish() const { return m_signature.has_value() && !m_placements.isEmpty(); }
    // The sign action's options: "signature" and "placements". None without
    // a signature or a stamp, or when the signature cannot be encoded.
    std::optional<actions::ActionOptions> result() const;

    static constexpr double defaultWidth = 0.28;
    static constexpr double minimumWidth = 0.08;
    static constexpr double maximumWidth = 0.9;
    static constexpr double clickDistance = 6;
    // How long destroying the model waits for a page being drawn to stop.
    static constexpr std::chrono::milliseconds renderStopLimit { 2000 };

Q_SIGNALS:
    void changed();
    void showPadChanged(bool show);
    // The shown page's picture arrived (or could not be drawn).
    void pageRendered();

private:
    struct Grab {
        int index = 0;
        double dx = 0;
        double dy = 0;
    };

    static QPointF pagePoint(QPointF canvasPoint, const QRectF &rect);
    // The stamp's height for `width` on its page with the current signature.
    double heightFor(int page, double width) const;
    void selectLastOnPage();

    SignDocument m_document;
    QString m_title;
    QString m_symbol;
    bool m_keyringAvailable;
    RememberedSignature *m_remembered;

    int m_pageIndex = 0;
    QImage m_pageImage;
    std::optional<QImage> m_signature;
    QList<pdf::SignaturePlacement> m_placements;
    std::optional<int> m_selected;
    bool m_showPad = false;
    std::optional<Grab> m_grab;
    foundation::TaskHandle m_render;
};

} // namespace ostrel::editors
