#include "editors/signdocument.h"
#include "editors/signeditormodel.h"

#include "actions/actionerror.h"
#include "pdf/pdfsigner.h"
#include "pdf/signatureplacement.h"

#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ostrel::editors;
using ostrel::actions::ActionError;
using ostrel::pdf::SignaturePlacement;

namespace {

const QSizeF a4(595.28, 841.89);
const QSizeF square(600, 600);
const QSizeF portrait(612, 792);
const QSizeF landscape(792, 612);

// A signature picture width ÷ height = `aspect` (100 pixels high).
QImage signatureOf(double aspect)
{
    QImage image(qRound(100 * aspect), 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkBlue);
    return image;
}

std::unique_ptr<SignEditorModel> modelOf(QList<QSizeF> pages, std::optional<QImage> signature = signatureOf(3))
{
    return std::make_unique<SignEditorModel>(SignDocument::withPageSizes(std::move(pages)),
                                             QStringLiteral("Sign"),
                                             QStringLiteral("signature"),
                                             std::move(signature),
                                             true,
                                             nullptr);
}

// The canvas the pointer tests use, and canvas points of page fractions.
const QSizeF canvasSize(1000, 800);

QPointF canvasPoint(const SignEditorModel &model, QPointF page)
{
    const QRectF rect = model.pageRect(canvasSize);
    return { rect.left() + page.x() * rect.width(), rect.top() + page.y() * rect.height() };
}

// A press at `from` that moves to `to` and lets go (page fractions, or canvas
// points when `inCanvas`).
void drag(SignEditorModel &model, QPointF from, QPointF to)
{
    const QRectF rect = model.pageRect(canvasSize);
    model.pageDragChanged(from, from, rect);
    model.pageDragChanged(from, to, rect);
    model.pageDragEnded(from, to, rect);
}

bool insidePage(const ostrel::imageedit::NormalizedRect &r)
{
    constexpr double e = 1e-9;
    return r.x >= -e && r.y >= -e && r.x + r.w <= 1 + e && r.y + r.h <= 1 + e;
}

} // namespace

TEST(SignEditorModel, StartsInThePadOnlyWithoutARememberedSignature)
{
    EXPECT_TRUE(modelOf({ a4 }, std::nullopt)->showPad());
    EXPECT_FALSE(modelOf({ a4 })->showPad());

    // Without a signature a click opens the pad and places nothing.
    auto model = modelOf({ a4 }, std::nullopt);
    model->setShowPad(false);
    model->addPlacement(QPointF(0.5, 0.5));
    EXPECT_TRUE(model->showPad());
    EXPECT_TRUE(model->placements().isEmpty());
    EXPECT_FALSE(model->result());
}

TEST(SignEditorModel, NewStampsTakeTheSignaturesShapeInsideThePage)
{
    auto model = modelOf({ a4 });
    model->addPlacement(QPointF(1, 0.5));
    ASSERT_EQ(model->placements().size(), 1);
    const auto &r = model->placements().first().rect;
    EXPECT_DOUBLE_EQ(r.x, 0.72);
    EXPECT_DOUBLE_EQ(r.w, 0.28);
    EXPECT_NEAR(r.h, 0.066, 0.0005);
    EXPECT_NEAR(r.y, 0.5 - r.h / 2, 1e-9);
    EXPECT_EQ(model->selected(), 0);

    // A very tall signature on a square page: the stamp is cut to the page.
    auto tall = modelOf({ square }, signatureOf(0.1));
    tall->addPlacement(QPointF(0.5, 0.9));
    const auto &t = tall->placements().first().rect;
    EXPECT_DOUBLE_EQ(t.h, 1);
    EXPECT_DOUBLE_EQ(t.y, 0);
}

TEST(SignEditorModel, DraggedStampsStopAtEveryEdge)
{
    const struct {
        const char *name;
        QPointF to; // canvas points, far outside the page
    } cases[] = {
        { "left", { -5000, 400 } },  { "right", { 5000, 400 } },    { "top", { 500, -5000 } },
        { "bottom", { 500, 5000 } }, { "top left", { -50, -50 } }, { "bottom right", { 5000, 5000 } },
    };
    for (const auto &c : cases) {
        auto model = modelOf({ a4 });
        model->addPlacement(QPointF(0.5, 0.5));
        const auto before = model->placements().first().rect;
        drag(*model, canvasPoint(*model, QPointF(0.5, 0.5)), c.to);
        const auto after = model->placements().first().rect;
        EXPECT_TRUE(insidePage(after)) << c.name;
        EXPECT_DOUBLE_EQ(after.w, before.w) << c.name;
        EXPECT_DOUBLE_EQ(after.h, before.h) << c.name;
        const bool touches = after.x == 0 || after.y == 0 || after.x + after.w == 1 || after.y + after.h == 1;
        EXPECT_TRUE(touches) << c.name;
        EXPECT_EQ(model->placements().size(), 1) << c.name;
    }
}

TEST(SignEditorModel, ClicksPlaceAndPressesGrab)
{
    auto model = modelOf({ a4 });
    const QPointF middle = canvasPoint(*model, QPointF(0.3, 0.3));

    // A press that moves 5 points is a click: a stamp where it was let go.
    drag(*model, middle, middle + QPointF(5, 0));
    ASSERT_EQ(model->placements().size(), 1);
    // A longer drag on empty page places nothing.
    const QPointF empty = canvasPoint(*model, QPointF(0.3, 0.8));
    drag(*model, empty, empty + QPointF(6, 0));
    drag(*model, empty, empty + QPointF(80, 40));
    EXPECT_EQ(model->placements().size(), 1);

    // Overlapping stamps: the later one is on top and is grabbed; letting
    // go of a grabbed stamp adds nothing.
    model->addPlacement(QPointF(0.5, 0.5));
    model->addPlacement(QPointF(0.55, 0.5));
    const QPointF overlap = canvasPoint(*model, QPointF(0.53, 0.5));
    drag(*model, overlap, overlap);
    EXPECT_EQ(model->selected(), 2);
    EXPECT_EQ(model->placements().size(), 3);

    // A press outside the page, level with a stamp on the page's right edge,
    // grabs that stamp; a click outside the page never places one.
    auto edge = modelOf({ a4 });
    edge->addPlacement(QPointF(1, 0.5));
    edge->addPlacement(QPointF(0, 0.1));
    const QRectF page = edge->pageRect(canvasSize);
    const QPointF outside(page.right() + 10, page.center().y());
    drag(*edge, outside, outside);
    EXPECT_EQ(edge->selected(), 0);
    drag(*edge, QPointF(page.right() + 10, page.top() + 5), QPointF(page.right() + 10, page.top() + 5));
    EXPECT_EQ(edge->placements().size(), 2);
}

TEST(SignEditorModel, SizeDeleteAndPagesFollowTheSelection)
{
    auto model = modelOf({ portrait, portrait, portrait });
    model->addPlacement(QPointF(0.5, 0.5));
    const auto centre = [&] {
        const auto &r = model->placements().at(*model->selected()).rect;
        return QPointF(r.x + r.w / 2, r.y + r.h / 2);
    };
    const QPointF before = centre();
    model->setSelectedWidth(2);
    EXPECT_DOUBLE_EQ(model->selectedWidth(), 0.9);
    EXPECT_NEAR(centre().x(), before.x(), 1e-9);
    EXPECT_NEAR(centre().y(), before.y(), 1e-9);
    model->setSelectedWidth(0);
    EXPECT_DOUBLE_EQ(model->selectedWidth(), 0.08);
    // Near an edge the centre gives way to the page.
    model->addPlacement(QPointF(0.95, 0.5));
    model->setSelectedWidth(0.6);
    EXPECT_TRUE(insidePage(model->placements().last().rect));

    model->nextPage();
    EXPECT_FALSE(model->selected());
    model->addPlacement(QPointF(0.5, 0.5)); // index 2, page 1
    model->nextPage();                      // page 2 has none
    EXPECT_FALSE(model->selected());
    // Nothing selected: the stamp added last goes, wherever it is.
    model->removeSelected();
    ASSERT_EQ(model->placements().size(), 2);
    EXPECT_EQ(model->placements().last().page, 0);
    EXPECT_FALSE(model->selected());
    model->setPageIndex(0);
    EXPECT_EQ(model->selected(), 1);
    model->removeSelected();
    EXPECT_EQ(model->selected(), 0);
    model->previousPage();
    EXPECT_EQ(model->pageIndex(), 0);
}

TEST(SignEditorModel, ANewSignatureKeepsEveryStampsPlaceOnItsOwnPage)
{
    auto model = modelOf({ portrait, landscape });
    model->addPlacement(QPointF(0.3, 0.3));
    model->nextPage();
    model->addPlacement(QPointF(0.3, 0.3));
    model->setShowPad(true);
    const auto before = model->placements();

    model->useSignature(signatureOf(2), false);
    EXPECT_FALSE(model->showPad());
    const auto after = model->placements();
    ASSERT_EQ(after.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QSizeF page = i == 0 ? portrait : landscape;
        EXPECT_DOUBLE_EQ(after[i].rect.x, before[i].rect.x) << i;
        EXPECT_DOUBLE_EQ(after[i].rect.y, before[i].rect.y) << i;
        EXPECT_DOUBLE_EQ(after[i].rect.w, before[i].rect.w) << i;
        EXPECT_NEAR(after[i].rect.h, before[i].rect.w * (page.width() / page.height()) / 2, 1e-9) << i;
    }

    // The answer: the signature as PNG text and every stamp in the order
    // they were added.
    const auto options = model->result();
    ASSERT_TRUE(options);
    const auto picture = ostrel::pdf::PDFSigner::signatureImage(QStringView(options->value(QStringLiteral("signature"))));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(200, 100));
    const auto placements = SignaturePlacement::decode(options->value(QStringLiteral("placements")));
    ASSERT_EQ(placements.size(), 2);
    EXPECT_EQ(placements[0].page, 0);
    EXPECT_EQ(placements[1].page, 1);
    EXPECT_NEAR(placements[1].rect.h, after[1].rect.h, 1e-5);
}

TEST(SignEditorModel, PagesAreOpenedAndDrawnAsTheyAreShown)
{
    ostrel::test::TempDir dir;
    const QString turned = dir.filePath(QStringLiteral("turned.pdf"));
    ostrel::test::makeRawPdf(turned,
                             { { QStringLiteral("0 0 612 792"), {}, 90, QStringLiteral("one") },
                               { QStringLiteral("0 0 100 50"), {}, 0, {} } });
    const SignDocument document = SignDocument::open(QUrl::fromLocalFile(turned));
    ASSERT_EQ(document.pageCount(), 2);
    // The quarter turn swaps the sides once.
    EXPECT_EQ(document.pageSize(0), QSizeF(792, 612));
    EXPECT_EQ(document.pageSize(1), QSizeF(100, 50));

    SignEditorModel model(document, QStringLiteral("Sign"), QStringLiteral("signature"), std::nullopt, true, nullptr);
    QSignalSpy rendered(&model, &SignEditorModel::pageRendered);
    ASSERT_TRUE(rendered.wait(10000));
    EXPECT_EQ(model.pageImage().size(), QSize(1800, 1391));
    model.nextPage();
    EXPECT_TRUE(model.pageImage().isNull());
    ASSERT_TRUE(rendered.wait(10000));
    // A small page is never enlarged more than three times.
    EXPECT_EQ(model.pageImage().size(), QSize(300, 150));

    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("one") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    ostrel::test::makePdf(empty, {});
    const std::pair<QString, ActionError> refused[] = {
        { locked, ActionError::locked(QStringLiteral("locked.pdf")) },
        { empty, ActionError::cannotRead(QStringLiteral("empty.pdf")) },
    };
    for (const auto &[path, error] : refused) {
        try {
            SignDocument::open(QUrl::fromLocalFile(path));
            ADD_FAILURE() << path.toStdString();
        } catch (const ActionError &thrown) {
            EXPECT_EQ(thrown, error);
        }
    }
}
