/*
 * Holds a fixed table of tool descriptions and turns it into a list of ready actions. The row
 * helper packs literals into a ToolRow, whose make function later receives that same row and
 * builds the action from it. The table is built once and then shared read-only, while the actions
 * are built anew on each call to all(). The exported function at the end hands such a list to its
 * caller. A new tool therefore needs its header, a row and a maker, with no change to the loop.
 */
#include "toolactions.h"

#include "desktop/qtclipboardwriter.h"
#include "files/checksumaction.h"
#include "files/renamecopiesaction.h"
#include "imageedit/annotateaction.h"
#include "imageedit/cropaction.h"
#include "imageedit/redactaction.h"
#include "imageedit/removebackgroundaction.h"
#include "imagetools/addbackgroundaction.h"
#include "imagetools/compressaction.h"
#include "imagetools/grayscaleaction.h"
#include "imagetools/makegifaction.h"
#include "imagetools/metadataactions.h"
#include "imagetools/resizeaction.h"
#include "imagetools/rotateaction.h"
#include "imagetools/watermarkaction.h"
#include "ocr/copytextaction.h"
#include "ocr/ocrtotextaction.h"
#include "pdf/mergepdfaction.h"
#include "pdf/signpdfaction.h"
#include "pdf/splitpdfaction.h"

namespace ostrel::catalogue {

using actions::ActionDeclaration;
using actions::ActionMode;
using actions::ActionPtr;
using actions::EditorKind;

namespace {

// The three texts must be zero-terminated UTF-16, since no length is passed along. The title key
// and the symbol have the same type, so swapping them still compiles and only shows up in the
// finished action.
ToolRow row(const char16_t *id,
            ActionMode mode,
            const char16_t *titleKey,
            const char16_t *symbol,
            int sortOrder,
            std::optional<EditorKind> editor,
            std::function<ActionPtr(const ToolRow &)> make)
{
    // The braces fill ToolRow by position: declaration, editor, maker. A field added to or moved
    // within that struct has to be matched here.
    return { ActionDeclaration { QString::fromUtf16(id),
                                 mode,
                                 QString::fromUtf16(titleKey),
                                 QString::fromUtf16(symbol),
                                 sortOrder },
             editor,
             std::move(make) };
}

// Serves the tools whose constructor needs nothing but the declaration. An instance such as
// make<pdf::MergePDFAction> has the signature the row's maker field expects, so it can be named in
// the table directly. The row's editor value is not passed on to the action.
template <typename Action>
ActionPtr make(const ToolRow &row)
{
    // The row is const, so building an action leaves the shared table intact for the next call.
    return std::make_shared<Action>(row.declaration);
}

// The compress petal declares itself: the share row is its quick form.
ActionPtr makeCompress(const ToolRow &row)
{
    // Only the mode gets through: share.compress passes true and tools.compress passes false. The
    // id, title key, symbol and sort order of those two rows do not reach the action from here, so
    // editing them in the table does not change what it declares.
    return std::make_shared<imagetools::CompressAction>(row.declaration.mode == ActionMode::share);
}

} // namespace

const QList<ToolRow> &ToolActions::rows()
{
    // Initialised on the first call, with concurrent first callers waiting until it is complete;
    // the returned reference stays valid until the program ends. Position and sort order are
    // independent: rotate (40) stands before background removal (35), and resize and PDF merging
    // both carry 20.
    static const QList<ToolRow> table {
        row(u"tools.compress",
            ActionMode::tools,
            u"tool.compress",
            u"arrow.down.right.and.arrow.up.left",
            10,
            std::nullopt,
            makeCompress),
        row(u"share.compress",
            ActionMode::share,
            u"tool.compress",
            u"arrow.down.right.and.arrow.up.left",
            50,
            std::nullopt,
            makeCompress),
        row(u"tools.image.resize",
            ActionMode::tools,
            u"tool.resize",
            u"arrow.up.left.and.arrow.down.right",
            20,
            std::nullopt,
            make<imagetools::ResizeAction>),
        row(u"tools.image.crop",
            ActionMode::tools,
            u"tool.crop",
            u"crop",
            30,
            EditorKind::crop,
            make<imageedit::CropAction>),
        row(u"tools.image.rotate",
            ActionMode::tools,
            u"tool.rotate",
            u"rotate.right",
            40,
            std::nullopt,
            make<imagetools::RotateAction>),
        row(u"tools.image.removeBackground",
            ActionMode::tools,
            u"tool.removeBackground",
            u"person.crop.circle.badge.minus",
            35,
            std::nullopt,
            [](const ToolRow &row) -> ActionPtr {
                // A lambda, because this constructor also takes a segmenter. It is requested when
                // the action is made, so reading rows() alone does not ask for one.
                return std::make_shared<imageedit::RemoveBackgroundAction>(row.declaration,
                                                                           imageedit::ForegroundSegmenter::system());
            }),
        row(u"tools.ocr.text",
            ActionMode::tools,
            u"tool.ocr",
            u"text.viewfinder",
            45,
            std::nullopt,
            make<ocr::OCRToTextAction>),
        row(u"tools.ocr.copy",
            ActionMode::tools,
            u"tool.copyText",
            u"doc.on.clipboard",
            46,
            std::nullopt,
            [](const ToolRow &row) -> ActionPtr {
                // The clipboard writer is created together with the action, so two lists never
                // share one.
                return std::make_shared<ocr::CopyTextAction>(row.declaration,
                                                             std::make_shared<desktop::QtClipboardWriter>());
            }),
        row(u"tools.metadata.strip",
            ActionMode::tools,
            u"tool.stripMetadata",
            u"location.slash",
            50,
            std::nullopt,
            make<imagetools::StripMetadataAction>),
        row(u"tools.metadata.edit",
            ActionMode::tools,
            u"tool.editMetadata",
            u"tag",
            55,
            std::nullopt,
            make<imagetools::EditMetadataAction>),
        row(u"tools.image.annotate",
            ActionMode::tools,
            u"tool.annotate",
            u"pencil.and.scribble",
            60,
            EditorKind::annotate,
            make<imageedit::AnnotateAction>),
        row(u"tools.image.redact",
            ActionMode::tools,
            u"tool.redact",
            u"eye.slash",
            70,
            EditorKind::redact,
            make<imageedit::RedactAction>),
        row(u"tools.image.background",
            ActionMode::tools,
            u"tool.background",
            u"square.fill.on.square.fill",
            85,
            std::nullopt,
            make<imagetools::AddBackgroundAction>),
        row(u"tools.image.grayscale",
            ActionMode::tools,
            u"tool.grayscale",
            u"circle.lefthalf.filled",
            88,
            std::nullopt,
            make<imagetools::GrayscaleAction>),
        row(u"tools.image.watermark",
            ActionMode::tools,
            u"tool.watermark",
            u"c.circle",
            89,
            std::nullopt,
            make<imagetools::WatermarkAction>),
        row(u"tools.image.gif",
            ActionMode::tools,
            u"tool.makeGIF",
            u"photo.stack",
            80,
            std::nullopt,
            make<imagetools::MakeGIFAction>),
        row(u"tools.pdf.sign",
            ActionMode::tools,
            u"tool.signPDF",
            u"signature",
            22,
            EditorKind::sign,
            make<pdf::SignPDFAction>),
        row(u"tools.pdf.merge",
            ActionMode::tools,
            u"tool.mergePDF",
            u"doc.on.doc.fill",
            20,
            std::nullopt,
            make<pdf::MergePDFAction>),
        row(u"tools.pdf.split",
            ActionMode::tools,
            u"tool.splitPDF",
            u"scissors",
            25,
            std::nullopt,
            make<pdf::SplitPDFAction>),
        row(u"tools.any.checksum",
            ActionMode::tools,
            u"tool.checksum",
            u"number",
            950,
            std::nullopt,
            make<files::ChecksumAction>),
        row(u"tools.any.rename",
            ActionMode::tools,
            u"tool.rename",
            u"character.cursor.ibeam",
            940,
            std::nullopt,
            make<files::RenameCopiesAction>),
    };
    return table;
}

QList<ActionPtr> ToolActions::all()
{
    QList<ActionPtr> list;
    for (const ToolRow &tool : rows()) {
        // The makers capture nothing, so the row has to be handed to its own maker. An empty maker
        // would throw std::bad_function_call here and no list would be returned.
        list.append(tool.make(tool));
    }
    return list;
}

} // namespace ostrel::catalogue

// Opened by the catalogue on first use.
extern "C" void ostrel_family_tools(QList<ostrel::actions::ActionPtr> &actions)
{
    // Replaces whatever the caller's list held rather than appending to it. The new list is
    // complete before the assignment, so an exception from a maker leaves the old contents in
    // place.
    actions = ostrel::catalogue::ToolActions::all();
}
