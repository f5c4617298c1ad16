/*
 * Checks that the application-wide dark style keeps text readable, by measuring WCAG contrast both
 * in the palette and in grabbed images of stock Qt widgets. Rendered areas are judged without
 * knowing the painted colours: surface finds the ground as the most frequent colour, and
 * inkContrast finds the pixel that differs most from it. Other tests read pixels at computed
 * places to check the shape of scroll bars and the arrow of menu buttons. The style has to be
 * installed before any widget is measured, and the rendering tests run in both layout directions.
 */
#include "render.h"

#include "localisation/l10n.h"
#include "ui/darkstyle.h"
#include "ui/palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>

using namespace ostrel;
using localisation::L10n;
using ui::DarkStyle;
using ui::Palette;

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    // Undoes the sRGB encoding, since luminance is a weighted sum of linear light. Only red, green
    // and blue are used; alpha is ignored, so a translucent colour must first be laid over its
    // ground.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Results run
    // from 1 for equal colours to 21 for white on black: 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have: the surface a control draws.
QColor surface(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    // Clipping keeps the pixel reads inside the image. If nothing is left, the loops do not run
    // and the result is black.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // Alpha is forced to opaque so that pixels of the same colour share one counter,
            // whatever the image format keeps in the top byte.
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The strongest contrast any pixel of `area` makes with `ground`: the text's
// ink where the area holds text.
double inkContrast(const QImage &image, const QRect &area, const QColor &ground)
{
    // Equal colours have a ratio of 1, so this is also the result for an empty area. Taking the
    // maximum passes over the paler pixels at smoothed letter edges and finds the full ink.
    double best = 1;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
        }
    }
    return best;
}

QImage grabbed(QWidget &widget)
{
    // RGB32 has no alpha, so the pixels can be compared as plain opaque colours.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class DarkStyleRender : public test::BothDirections {
protected:
    // Runs before each test in the same process, so install has to bear being called again when
    // the style is already in place.
    void SetUp() override { DarkStyle::install(); }
};

} // namespace

TEST(DarkStyle, EveryTextRoleReadsAtLeastAtFourAndAHalfToOne)
{
    // This test does not use the fixture, so it installs the style itself.
    DarkStyle::install();
    const QPalette palette = QApplication::palette();
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    // The ground of a chosen menu item is mixed here from the fill and the green. It is not read
    // from the palette, so a change to how the style paints that item needs the same change here.
    const QColor menuSelection = Palette::mix(DarkStyle::menuFill(), Palette::green(), 0.35);
    const struct {
        const char *what;
        QColor text;
        QColor ground;
    } pairs[] = {
        { "text on base", palette.color(QPalette::Text), base },
        { "placeholder on base", palette.color(QPalette::PlaceholderText), base },
        { "window text", palette.color(QPalette::WindowText), palette.color(QPalette::Window) },
        { "button text", palette.color(QPalette::ButtonText), palette.color(QPalette::Button) },
        { "tool tip", palette.color(QPalette::ToolTipText), DarkStyle::menuFill() },
        { "selected text",
            palette.color(QPalette::HighlightedText),
            test::over(base, palette.color(QPalette::Highlight)) },
        { "inactive selected text",
            palette.color(QPalette::Inactive, QPalette::HighlightedText),
            test::over(base, palette.color(QPalette::Inactive, QPalette::Highlight)) },
        { "menu item", palette.color(QPalette::Text), DarkStyle::menuFill() },
        { "chosen menu item", palette.color(QPalette::Text), menuSelection },
        { "link", palette.color(QPalette::Link), palette.color(QPalette::Window) },
    };
    // Every pair is checked even after one fails, and the label tells which one it was.
    for (const auto &pair : pairs) {
        EXPECT_GE(contrast(pair.text, pair.ground), 4.5) << pair.what;
    }
    // Tool tips take the same palette.
    EXPECT_EQ(QApplication::style()->objectName(), u"ostrel-dark"_qs);
}

// Text fields, combo boxes, spin boxes, time fields and push buttons draw a
// dark surface and their text reads on it.
TEST_P(DarkStyleRender, StockControlsAreDarkWithReadableText)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(300, 290), QMargins(10, 10, 10, 10));
    auto *field = host.place(new QLineEdit(L10n::text(u"common.cancel")));
    auto *empty = host.place(new QLineEdit);
    empty->setPlaceholderText(L10n::text(u"sign.typePlaceholder"));
    auto *combo = host.place(new QComboBox);
    combo->addItems({ L10n::text(u"dm.after.nothing"), L10n::text(u"dm.after.sleep") });
    auto *spin = host.place(new QSpinBox);
    spin->setValue(3);
    auto *time = host.place(new QTimeEdit(QTime(7, 45)));
    auto *button = host.place(new QPushButton(L10n::text(u"common.apply")));
    for (QWidget *control : std::initializer_list<QWidget *> { field, empty, combo, spin, time, button }) {
        // One height for all six, so together they need 204 px and fit the host along with its
        // margins and gaps.
        control->setFixedHeight(34);
    }
    host.showAndSettle();
    const QImage image = host.grabImage().convertToFormat(QImage::Format_RGB32);
    test::saveRender(image, QStringLiteral("stock-controls"), direction);

    const struct {
        const char *what;
        QWidget *control;
    } controls[] = { { "text field", field },
        { "placeholder", empty },
        { "combo box", combo },
        { "spin box", spin },
        { "time field", time },
        { "push button", button } };
    for (const auto &control : controls) {
        // Inside the rounded edge.
        const QRect area = control.control->geometry().adjusted(3, 3, -3, -3);
        // The ground is measured for each control rather than taken from the palette, so text is
        // judged against what was really painted behind it.
        const QColor ground = surface(image, area);
        // The limit of 0.06 lies at a dark grey: a grey of 64 has a luminance of about 0.051 and
        // passes, one of 72 has about 0.065 and fails.
        EXPECT_LT(luminance(ground), 0.06) << control.what << " " << ground.name().toStdString();
        EXPECT_GE(inkContrast(image, area, ground), 4.5) << control.what;
    }
}

// A menu (a list's or a text field's context menu, the tray menu) and a
// combo box's list are dark, and the item under the pointer or chosen reads
// as well as the others.
TEST_P(DarkStyleRender, MenusAndComboListsAreDarkAndTheChosenItemReads)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(260, 60), QMargins(10, 10, 10, 10));
    // The menu is a window of its own and does not inherit from the host, so the direction is set
    // on the application. It is set back at the end because later tests share it.
    QApplication::setLayoutDirection(direction);

    QMenu menu;
    menu.addAction(L10n::text(u"common.cancel"));
    QAction *chosen = menu.addAction(L10n::text(u"common.apply"));
    menu.addSeparator();
    menu.addAction(L10n::text(u"common.close"));
    // popup returns at once, where exec would wait for the user. The active action is then set by
    // hand in place of a pointer, and processing events lets the menu show before the grab.
    menu.popup(QPoint(100, 100));
    menu.setActiveAction(chosen);
    QApplication::processEvents();
    const QImage menuImage = grabbed(menu);
    test::saveRender(menuImage, QStringLiteral("menu"), direction);
    const QColor menuGround = surface(menuImage, menu.rect());
    EXPECT_LT(luminance(menuGround), 0.06) << menuGround.name().toStdString();
    for (QAction *action : menu.actions()) {
        // A separator has no text, so there is no contrast to measure.
        if (action->isSeparator()) {
            continue;
        }
        const QRect item = menu.actionGeometry(action);
        // Each item is compared with its own ground, since the chosen one has a different fill
        // from the rest of the menu.
        const QColor ground = surface(menuImage, item);
        EXPECT_GE(inkContrast(menuImage, item, ground), 4.5) << action->text().toStdString();
        if (action == chosen) {
            EXPECT_NE(ground, menuGround) << "the chosen item stands out";
        }
    }
    menu.hide();

    auto *combo = host.place(new QComboBox);
    combo->addItems(
        { L10n::text(u"dm.after.nothing"), L10n::text(u"dm.after.sleep"), L10n::text(u"dm.after.shutDown") });
    // Makes the middle row the chosen one, so the open list holds both plain and highlighted rows.
    combo->setCurrentIndex(1);
    host.showAndSettle();
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView *view = combo->view();
    // The list lives in a separate popup window. That window is grabbed whole so that its frame is
    // part of the picture.
    QWidget *popup = view->window();
    ASSERT_TRUE(popup->isVisible());
    const QImage list = grabbed(*popup);
    test::saveRender(list, QStringLiteral("combo-list"), direction);
    EXPECT_LT(luminance(surface(list, popup->rect())), 0.06);
    for (int row = 0; row < combo->count(); ++row) {
        // visualRect is relative to the viewport, while the image shows the whole popup, so the
        // corner is mapped before the row is looked up in the image.
        const QRect item(view->viewport()->mapTo(popup, view->visualRect(combo->model()->index(row, 0)).topLeft()),
            view->visualRect(combo->model()->index(row, 0)).size());
        const QColor ground = surface(list, item);
        // Looser than the 0.06 for the list as a whole, because this loop includes the chosen row
        // with its lighter ground.
        EXPECT_LT(luminance(ground), 0.2) << row;
        EXPECT_GE(inkContrast(list, item, ground), 4.5) << row;
    }
    combo->hidePopup();
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// A scroll bar is a thin dark track with a rounded handle and no arrow
// buttons: at the start of its range the handle touches the start of the
// bar (the right end of a horizontal bar in right-to-left layout).
TEST_P(DarkStyleRender, ScrollBarsHaveNoArrowButtons)
{
    const Qt::LayoutDirection direction = GetParam();
    const bool rtl = direction == Qt::RightToLeft;
    for (const Qt::Orientation orientation : { Qt::Vertical, Qt::Horizontal }) {
        QScrollBar bar(orientation);
        bar.setLayoutDirection(direction);
        bar.setRange(0, 300);
        // The handle's share is page / (range + page), here 100 / (300 + 100), so it covers 50 of
        // the 200 px and the track stays the most frequent colour.
        bar.setPageStep(100);
        bar.setValue(0);
        // The thickness is asked of the bar's style, and the bar is then sized to it, so the
        // middle line used below runs through the handle.
        const int extent = bar.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar);
        EXPECT_LE(extent, 12);
        bar.resize(orientation == Qt::Vertical ? QSize(extent, 200) : QSize(200, extent));
        const QImage image = grabbed(bar);
        test::saveRender(image,
            orientation == Qt::Vertical ? QStringLiteral("scrollbar-v") : QStringLiteral("scrollbar-h"),
            direction);
        const QColor track = surface(image, image.rect());
        EXPECT_LT(luminance(track), 0.06);
        // The handle is a quarter of the bar long (a page of four) and
        // starts where the bar starts.
        const auto alongBar = [&](int at) {
            // Counts from the start of the bar whatever its direction. In a right-to-left
            // horizontal bar, position 4 is column 199 - 4 = 195; vertical bars are not mirrored.
            const int i = orientation == Qt::Horizontal && rtl ? 199 - at : at;
            return orientation == Qt::Vertical ? image.pixelColor(extent / 2, i) : image.pixelColor(i, extent / 2);
        };
        // An arrow button at the start would push the handle away from position 4. Positions 4 and
        // 40 lie on the 50 px handle and 60 lies just past it, on bare track.
        EXPECT_GT(luminance(alongBar(4)), luminance(track) + 0.05)
            << (orientation == Qt::Vertical ? "vertical" : "horizontal");
        EXPECT_GT(luminance(alongBar(40)), luminance(track) + 0.05);
        EXPECT_NEAR(luminance(alongBar(60)), luminance(track), 0.01);
    }
}

// A button that opens a menu shows a chevron at its trailing end, centred on
// its text, not Qt's small arrow in the bottom corner.
TEST_P(DarkStyleRender, AMenuButtonShowsAChevronBesideItsText)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(240, 48), QMargins(10, 10, 10, 10));
    auto *button = host.place(new QToolButton);
    button->setText(L10n::text(u"settings.output.next"));
    button->setPopupMode(QToolButton::InstantPopup);
    // An idle auto-raise button draws no panel, so the host's background is the ground for both
    // ink checks below.
    button->setAutoRaise(true);
    // setMenu does not take ownership, so the button is made the menu's parent to have it deleted
    // along with the button.
    auto *menu = new QMenu(button);
    menu->addAction(L10n::text(u"settings.output.choose"));
    button->setMenu(menu);
    // The width is taken after the text and menu are set, so the hint can include the room the
    // chevron needs.
    button->setFixedSize(button->sizeHint().width(), 28);
    host.showAndSettle();
    const QImage image = host.grabImage().convertToFormat(QImage::Format_RGB32);
    test::saveRender(image, QStringLiteral("menu-button"), direction);
    const QRect face = button->geometry();
    const QColor ground = test::RenderHost::background();
    // The trailing 14 px: ink around the middle line, none along the bottom.
    const int left = direction == Qt::RightToLeft ? face.left() : face.right() - 13;
    // Seven rows around the middle must hold ink and four rows near the bottom must not. Together
    // they tell a centred chevron from an arrow in the corner.
    EXPECT_TRUE(test::hasInk(image, QRect(left, face.center().y() - 3, 14, 7), ground));
    EXPECT_FALSE(test::hasInk(image, QRect(left, face.bottom() - 4, 14, 4), ground));
}

// Runs each DarkStyleRender test once per direction; the palette test is a plain TEST and runs
// once.
INSTANTIATE_TEST_SUITE_P(BothDirections, DarkStyleRender, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft));
