#include "editors/editorwindow.h"
#include "editors/signaturepad.h"
#include "editors/signcanvas.h"
#include "editors/signdocument.h"
#include "editors/signeditormodel.h"
#include "editors/signeditorview.h"

#include "localisation/l10n.h"
#include "ui/darkstyle.h"
#include "ui/glasssecondarybutton.h"

#include "support/languagescope.h"
#include "support/linecontrols.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel::editors;
using ostrel::localisation::L10n;
using ostrel::ui::GlassSecondaryButton;

namespace {

QImage signature()
{
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkBlue);
    return image;
}

struct Editor {
    explicit Editor(int pages, std::optional<QImage> remembered = signature())
        : model(SignDocument::withPageSizes(QList<QSizeF>(pages, QSizeF(612, 792))),
                QStringLiteral("Sign"),
                QStringLiteral("signature"),
                std::move(remembered),
                true,
                nullptr)
        , view(
              &model,
              [this](const ostrel::actions::ActionOptions &options) { done.append(options); },
              [this] { ++cancels; })
    {
        view.resize(940, 640);
        view.show();
        // Keys reach the shortcuts of the active window only.
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    template <typename T = QWidget>
    T *child(const char *name)
    {
        return view.findChild<T *>(QString::fromLatin1(name));
    }
    bool shown(const char *name) { return child(name) && child(name)->isVisibleTo(&view); }

    // A click on the page at the given fractions.
    void clickPage(QPointF at)
    {
        const QRectF page = view.canvas()->pageRect();
        QTest::mouseClick(view.canvas(),
                          Qt::LeftButton,
                          {},
                          QPoint(qRound(page.left() + at.x() * page.width()), qRound(page.top() + at.y() * page.height())));
    }

    SignEditorModel model;
    QList<ostrel::actions::ActionOptions> done;
    int cancels = 0;
    SignEditorView view;
};

} // namespace

TEST(SignEditorView, NavigatorOnlyForSeveralPages)
{
    const ostrel::test::LanguageScope english(L10n::Language::en);
    Editor one(1);
    EXPECT_FALSE(one.shown("navigator"));

    Editor two(2);
    ASSERT_TRUE(two.shown("navigator"));
    EXPECT_EQ(two.child<QLabel>("pageLabel")->text(), u"Page 1 of 2");
    EXPECT_FALSE(two.child("previousPage")->isEnabled());
    EXPECT_TRUE(two.child("nextPage")->isEnabled());
    EXPECT_EQ(two.child<GlassSecondaryButton>("previousPage")->symbol(), u"chevron.left");
    QTest::mouseClick(two.child("nextPage"), Qt::LeftButton);
    EXPECT_EQ(two.model.pageIndex(), 1);
    EXPECT_EQ(two.child<QLabel>("pageLabel")->text(), u"Page 2 of 2");
    EXPECT_FALSE(two.child("nextPage")->isEnabled());
}

// Whether the chevron drawn in `area` of `picture` points left: its tip, in
// the middle rows, lies left of its arms' ends at the top and bottom.
bool pointsLeft(const QImage &picture, const QRect &area)
{
    QList<QPair<int, double>> rows; // y, mean x of the lit pixels
    for (int y = area.top(); y <= area.bottom(); ++y) {
        double sum = 0;
        int lit = 0;
        for (int x = area.left() + 4; x <= area.right() - 4; ++x) {
            if (qGray(picture.pixel(x, y)) > 140) {
                sum += x;
                ++lit;
            }
        }
        if (lit) {
            rows.append({ y, sum / lit });
        }
    }
    if (rows.size() < 3) {
        ADD_FAILURE() << "no chevron drawn";
        return false;
    }
    const double ends = (rows.first().second + rows.last().second) / 2;
    return rows[rows.size() / 2].second < ends;
}

// In both languages the page arrows point outward, away from the page
// number (previous at the reading start), the size's label reads before its
// slider, the slider grows from the leading side as every slider does, the
// page never mirrors, and the buttons of each bar stand one height.
TEST(SignEditorView, ArrowsAndTheSizeLabelFollowTheReadingDirection)
{
    // The application's look, whose sliders fill green.
    ostrel::ui::DarkStyle::install();
    struct Case {
        L10n::Language language;
        Qt::LayoutDirection direction;
    };
    for (const Case &c : { Case { L10n::Language::en, Qt::LeftToRight }, Case { L10n::Language::ar, Qt::RightToLeft } }) {
        const ostrel::test::LanguageScope language(c.language);
        Editor editor(3);
        // The middle page: both arrows enabled.
        editor.model.nextPage();
        editor.clickPage(QPointF(0.5, 0.5));
        ASSERT_TRUE(editor.shown("sizeControl"));
        EXPECT_EQ(editor.view.layoutDirection(), c.direction);
        const auto centreX = [&](QWidget *widget) { return widget->mapTo(&editor.view, widget->rect().center()).x(); };
        QWidget *previous = editor.child("previousPage");
        QWidget *next = editor.child("nextPage");
        QWidget *page = editor.child("pageLabel");
        // One symbol in both languages: the drawing mirrors it.
        EXPECT_EQ(editor.child<GlassSecondaryButton>("previousPage")->symbol(), u"chevron.left");
        EXPECT_EQ(editor.child<GlassSecondaryButton>("nextPage")->symbol(), u"chevron.right");
        // A left-pointing chevron stands left of the page number, a right-pointing one right of it.
        const bool previousLeft = c.direction == Qt::LeftToRight;
        EXPECT_EQ(centreX(previous) < centreX(page), previousLeft);
        EXPECT_EQ(centreX(next) > centreX(page), previousLeft);

        // As drawn in the window: the tip of each chevron points away from
        // the page number.
        const QImage shown = editor.view.grab().toImage();
        const auto area = [&](QWidget *button) { return QRect(button->mapTo(&editor.view, QPoint(0, 0)), button->size()); };
        EXPECT_EQ(pointsLeft(shown, area(previous)), previousLeft) << "previous";
        EXPECT_EQ(pointsLeft(shown, area(next)), !previousLeft) << "next";

        QWidget *slider = editor.child("size");
        QLabel *label = nullptr;
        for (QLabel *candidate : editor.child("sizeControl")->findChildren<QLabel *>()) {
            if (candidate->text() == L10n::text(u"sign.size")) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(centreX(label) < centreX(slider), c.direction == Qt::LeftToRight);
        auto *size = editor.child<QSlider>("size");
        size->setValue(size->minimum() + (size->maximum() - size->minimum()) / 4);
        QRect sliderArea;
        const QImage withSlider = ostrel::test::renderInWindow(*size, &sliderArea);
        EXPECT_TRUE(ostrel::test::startsAtLeadingEdge(withSlider, sliderArea, c.direction));
        EXPECT_EQ(editor.view.canvas()->layoutDirection(), Qt::LeftToRight);

        int rows = 0;
        EXPECT_TRUE(ostrel::test::buttonRowsShareOneHeight(editor.view, &rows));
        EXPECT_EQ(rows, 2) << "the top bar's and the bottom bar's";
    }
}

TEST(SignEditorView, ArrowsPointOutwardInTheEditorWindow)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        const ostrel::test::LanguageScope scope(language);
        // Qt's own Arabic translations turn the whole application right to left.
        QGuiApplication::setLayoutDirection(language == L10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight);
        SignEditorModel model(SignDocument::withPageSizes(QList<QSizeF>(3, QSizeF(612, 792))), u"Sign"_qs, u"signature"_qs, signature(), true, nullptr);
        auto *view = new SignEditorView(&model, [](const ostrel::actions::ActionOptions &) {}, [] {});
        ostrel::editors::EditorWindow window(u"Sign"_qs, view);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model.nextPage();
        QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, view->canvas()->rect().center());
        QTest::qWait(200);
        const QImage shown = window.grab().toImage();
        const auto area = [&](const char *name) {
            QWidget *button = view->findChild<QWidget *>(QString::fromLatin1(name));
            return QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
        };
        const bool ltr = language == L10n::Language::en;
        EXPECT_EQ(pointsLeft(shown, area("previousPage")), ltr) << "previous";
        EXPECT_EQ(pointsLeft(shown, area("nextPage")), !ltr) << "next";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(SignEditorView, ControlsFollowTheStamps)
{
    const ostrel::test::LanguageScope english(L10n::Language::en);
    Editor editor(2);
    EXPECT_FALSE(editor.shown("sizeControl"));
    EXPECT_FALSE(editor.child("delete")->isEnabled());
    EXPECT_FALSE(editor.child("apply")->isEnabled());
    EXPECT_EQ(editor.child<QLabel>("hint")->text(), L10n::text(u"sign.hint"));

    editor.clickPage(QPointF(0.5, 0.5));
    ASSERT_EQ(editor.model.placements().size(), 1);
    EXPECT_TRUE(editor.shown("sizeControl"));
    EXPECT_TRUE(editor.child("delete")->isEnabled());
    EXPECT_TRUE(editor.child("apply")->isEnabled());
    // The slider resizes the selected stamp.
    editor.child<QSlider>("size")->setValue(500);
    EXPECT_DOUBLE_EQ(editor.model.selectedWidth(), 0.5);

    // A page without stamps hides the size control again.
    editor.model.nextPage();
    EXPECT_FALSE(editor.shown("sizeControl"));
    editor.model.previousPage();
    EXPECT_TRUE(editor.shown("sizeControl"));

    // Delete and Backspace both delete; with no stamps left nothing happens.
    editor.clickPage(QPointF(0.2, 0.2));
    QTest::keyClick(&editor.view, Qt::Key_Delete);
    QTest::keyClick(&editor.view, Qt::Key_Backspace);
    EXPECT_TRUE(editor.model.placements().isEmpty());
    EXPECT_FALSE(editor.child("delete")->isEnabled());
    QTest::keyClick(&editor.view, Qt::Key_Delete);

    // Return applies once there is a stamp again; Escape cancels.
    QTest::keyClick(&editor.view, Qt::Key_Return);
    EXPECT_TRUE(editor.done.isEmpty());
    editor.clickPage(QPointF(0.5, 0.9));
    QTest::keyClick(&editor.view, Qt::Key_Return);
    ASSERT_EQ(editor.done.size(), 1);
    EXPECT_EQ(editor.done.first(), *editor.model.result());
    QTest::keyClick(&editor.view, Qt::Key_Escape);
    EXPECT_EQ(editor.cancels, 1);
}

TEST(SignEditorView, WithoutASignatureThePadComesFirst)
{
    const ostrel::test::LanguageScope english(L10n::Language::en);
    Editor editor(1, std::nullopt);
    ASSERT_TRUE(editor.view.pad());
    EXPECT_TRUE(editor.view.pad()->isVisible());
    EXPECT_EQ(editor.view.pad()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor.child<QLabel>("hint")->text(), u"Create a signature first.");

    // Cancelling the pad closes it; a click on the page opens it again and
    // places nothing.
    Q_EMIT editor.view.pad()->cancelled();
    EXPECT_FALSE(editor.model.showPad());
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return !editor.view.pad(); }));
    editor.clickPage(QPointF(0.5, 0.5));
    EXPECT_TRUE(editor.model.placements().isEmpty());
    ASSERT_TRUE(editor.view.pad());

    // A drawn signature from the pad: the pad closes and the page takes
    // stamps; Apply needs both.
    SignaturePad *pad = editor.view.pad();
    pad->dragChanged(QPointF(100, 100));
    pad->dragChanged(QPointF(300, 120));
    pad->dragEnded();
    pad->use();
    EXPECT_FALSE(editor.model.showPad());
    ASSERT_TRUE(editor.model.signature());
    EXPECT_FALSE(editor.child("apply")->isEnabled());
    EXPECT_EQ(editor.child<QLabel>("hint")->text(), L10n::text(u"sign.hint"));
    editor.clickPage(QPointF(0.5, 0.5));
    EXPECT_TRUE(editor.child("apply")->isEnabled());
    QTest::mouseClick(editor.child("apply"), Qt::LeftButton);
    EXPECT_EQ(editor.done.size(), 1);

    // "Change signature" opens the pad again.
    QTest::mouseClick(editor.child("changeSignature"), Qt::LeftButton);
    EXPECT_TRUE(editor.model.showPad());
    EXPECT_TRUE(editor.view.pad());
}
