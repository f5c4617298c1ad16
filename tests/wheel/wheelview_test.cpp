#include "actions/fakeaction.h"
#include "support/petalaction.h"

#include "actions/actionregistry.h"
#include "localisation/l10n.h"
#include "runner/sharemodeactions.h"
#include "ui/fonts.h"
#include "wheel/wheelgeometry.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelview.h"

#include <QAccessible>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ostrel::wheelui;
using ostrel::actions::ActionMode;
using ostrel::localisation::L10n;
using ostrel::test::petalActions;

namespace {

class WheelViewTest : public ::testing::Test {
protected:
    WheelViewTest()
        : view(model)
    {
        L10n::setLanguage(L10n::Language::en);
        view.resize(int(model.canvasSize()), int(model.canvasSize()));
    }
    ~WheelViewTest() override { L10n::setLanguage(L10n::Language::system); }

    void open(int petals)
    {
        model.setMotion(WheelModel::Level::full);
        model.setPetals(petalActions(petals), ActionMode::convert);
        model.setSummary(u"Image"_qs);
        model.setSizeText(u"2.4 MB"_qs);
        model.setPhase({ WheelModel::Phase::open });
        model.setBloomed(true);
    }

    // A still frame, saved for review under the build folder.
    QImage render(const QString &name)
    {
        view.settle();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            view.paintWheel(painter);
        }
        QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
        image.save(QStringLiteral(OSTREL_RENDER_DIR) + u'/' + name + u".png");
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // The widget point of a petal's slot plus an offset (y upward).
    QPoint petalPoint(int index, double dx = 0, double dy = 0) const
    {
        const auto &slot = model.petals().at(index).slot;
        return QPoint(int(std::lround(view.width() / 2.0 + slot.center.x() + dx)),
                      int(std::lround(view.height() / 2.0 - slot.center.y() - dy)));
    }

    // A point inside a petal below its title, where only the glass shows.
    QPoint glassOf(int index) const
    {
        return petalPoint(index, 0, -0.42 * model.petals().at(index).slot.diameter);
    }

    static bool isGreen(QRgb c) { return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c); }

    WheelModel model;
    WheelView view;
};

TEST_F(WheelViewTest, PetalsSitOnTheirSlots)
{
    for (const int count : { 1, 6, 12, 26 }) {
        open(count);
        const QImage image = render(u"petals-"_qs + QString::number(count));
        for (int i = 0; i < count; ++i) {
            const QRgb glass = image.pixel(glassOf(i));
            EXPECT_GT(qAlpha(glass), 180) << count << " petals, petal " << i;
            EXPECT_FALSE(isGreen(glass)) << count << " petals, petal " << i;
        }
        // Outside the wheel the canvas stays clear.
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        const int r = int(model.geometry().reach()) + 30;
        EXPECT_EQ(qAlpha(image.pixel(view.width() / 2 + int(r * 0.72), view.height() / 2 - int(r * 0.72))), 0);
        // The centre disc is drawn over the backdrop.
        EXPECT_GT(qAlpha(image.pixel(view.width() / 2, view.height() / 2 + 40)), 200);
        EXPECT_EQ(view.caption(), u"Convert"_qs);
        EXPECT_EQ(view.headline(), u"2.4 MB"_qs);
    }
}

TEST_F(WheelViewTest, HoverTintsThePetalGreen)
{
    open(6);
    model.setHoveredID(u"p2"_qs);
    const QImage image = render(u"hover"_qs);
    EXPECT_TRUE(isGreen(image.pixel(glassOf(2))));
    EXPECT_FALSE(isGreen(image.pixel(glassOf(1))));
    EXPECT_EQ(view.caption(), model.petals().at(2).title);
}

TEST_F(WheelViewTest, ARunningPetalShowsItsProgressAndDimsTheOthers)
{
    open(12);
    model.setPhase({ WheelModel::Phase::running });
    model.setRunningID(u"p1"_qs);
    model.setProgress(0.425);
    const QImage image = render(u"running"_qs);
    EXPECT_EQ(view.caption(), u"43%"_qs);
    EXPECT_TRUE(isGreen(image.pixel(glassOf(1))));
    EXPECT_LT(qAlpha(image.pixel(glassOf(0))), qAlpha(image.pixel(glassOf(1))));
    // The ring starts at the top and runs clockwise: bright just right of
    // the top middle, absent on the left half at 42.5 %.
    const double d = model.petals().at(1).slot.diameter;
    const QRgb ringStart = image.pixel(petalPoint(1, 6, d / 2 - 2));
    const QRgb ringUnset = image.pixel(petalPoint(1, -6, d / 2 - 2));
    EXPECT_GT(qRed(ringStart), 220);
    EXPECT_LT(qRed(ringUnset), 200);

    model.setProgress(0.004);
    EXPECT_EQ(view.caption(), u"0%"_qs);
    model.setProgress(0);
    const QImage stub = render(u"running-0"_qs);
    // A short stub shows at 0 %.
    EXPECT_GT(qRed(stub.pixel(petalPoint(1, 2, d / 2 - 2))), 220);
}

TEST_F(WheelViewTest, SuccessShowsACheckMarkWithoutRing)
{
    open(6);
    model.setPhase({ WheelModel::Phase::running });
    model.setRunningID(u"p0"_qs);
    model.setProgress(0.6);
    const QImage running = render(u"running-6"_qs);
    model.setProgress(1);
    model.setPhase(WheelModel::Phase::finishedWith(true));
    const QImage success = render(u"success"_qs);
    const double d = model.petals().at(0).slot.diameter;
    EXPECT_GT(qRed(running.pixel(petalPoint(0, 6, d / 2 - 2))), 220);
    EXPECT_LT(qRed(success.pixel(petalPoint(0, 6, d / 2 - 2))), 200);
    // The symbol area changed (the check mark replaced the symbol).
    const QRect icon(petalPoint(0, -12, 22), QSize(24, 18));
    EXPECT_NE(running.copy(icon), success.copy(icon));

    // A failed run draws no check mark: the symbol shows as while running.
    model.setPhase(WheelModel::Phase::finishedWith(false));
    EXPECT_NE(render(u"failed"_qs).copy(icon), success.copy(icon));
}

TEST_F(WheelViewTest, LoadingShowsTheCentreDiscAlone)
{
    open(0);
    model.setEmptyMessage(L10n::text(u"wheel.loading"));
    const QImage image = render(u"loading"_qs);
    EXPECT_EQ(view.caption(), u"Reading files…"_qs);
    // No backdrop disc: just beyond the centre disc the canvas is clear.
    EXPECT_EQ(qAlpha(image.pixel(view.width() / 2, view.height() / 2 - 90)), 0);
    EXPECT_GT(qAlpha(image.pixel(view.width() / 2, view.height() / 2 + 40)), 200);
}

TEST_F(WheelViewTest, CaptionAndHeadline)
{
    open(3);
    model.setSizeText(QString());
    EXPECT_EQ(view.headline(), u"Image"_qs);
    model.setMode(ActionMode::tools);
    EXPECT_EQ(view.caption(), u"Tools"_qs);
    model.setEmptyMessage(u"Drop to receive the files first"_qs);
    EXPECT_EQ(view.caption(), u"Drop to receive the files first"_qs);
    model.setHoveredID(u"p1"_qs);
    EXPECT_EQ(view.caption(), u"JPEG"_qs);
}

TEST_F(WheelViewTest, WithoutACompositorTheWheelFillsItsOutlineOpaque)
{
    open(6);
    view.setOpaqueBackdrop(true);
    const QImage image = render(u"opaque"_qs);
    const QPainterPath outline
        = WheelView::opaqueOutline(model.geometry()).translated(view.width() / 2.0, view.height() / 2.0);
    int translucent = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (outline.contains(QPointF(x + 0.5, y + 0.5)) && qAlpha(image.pixel(x, y)) < 255) {
                ++translucent;
            }
        }
    }
    EXPECT_EQ(translucent, 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST_F(WheelViewTest, ArabicKeepsTheClockwiseLayout)
{
    L10n::setLanguage(L10n::Language::ar);
    open(6);
    const QImage image = render(u"arabic"_qs);
    EXPECT_EQ(view.caption(), L10n::text(u"mode.convert"));
    // The first petal is still straight up, the second to its right.
    EXPECT_GT(qAlpha(image.pixel(glassOf(0))), 180);
    EXPECT_GT(petalPoint(1).x(), view.width() / 2);
}

// Every petal of every mode, in both languages, on every wheel (one ring of
// 84 px petals, two rings of 76 and 68), sets its title at the wheel's one
// size, never shrunk: on one line, or on two broken between words, each no
// wider than the petal less 7 px on each side and clear of the petal's
// rounded edge by 2 px at least; a title is cut short only where two lines
// cannot hold it, and is then named whole in the petal's tool tip (and the
// centre disc while the pointer is on it).
TEST_F(WheelViewTest, EveryPetalsTitleFitsInsideItsPetalAtTheWheelsOneSize)
{
    QList<ostrel::actions::ActionPtr> petals;
    for (const ActionMode mode : ActionMode::allCases()) {
        petals += ostrel::actions::ActionRegistry::shared().modeActions(mode);
    }
    petals += ostrel::runner::shareModeActions();
    petals.append(std::make_shared<ostrel::test::FakeAction>(u"download.queue"_qs, ActionMode::download, 1));
    ASSERT_GT(petals.size(), 60);
    int cut = 0;
    int titles = 0;
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        const bool arabic = language == L10n::Language::ar;
        for (const int count : { 6, 26 }) {
            const ostrel::wheel::WheelGeometry geometry(count);
            const int size = WheelView::titlePixelSize(geometry);
            EXPECT_EQ(size, arabic ? (count > 6 ? 11 : 12) : (count > 6 ? 9 : 10));
            QList<double> diameters;
            for (const auto &slot : geometry.slots()) {
                if (!diameters.contains(slot.diameter)) {
                    diameters.append(slot.diameter);
                }
            }
            for (const double d : std::as_const(diameters)) {
                QPainterPath petal;
                petal.addRoundedRect(QRectF(2, 2, d - 4, d - 4), 0.34 * d - 2, 0.34 * d - 2);
                for (const ostrel::actions::ActionPtr &action : std::as_const(petals)) {
                    const QString title
                        = action->id() == u"download.queue" ? L10n::text(u"dm.petal.queue") : action->title();
                    const WheelView::TitleSetting set = WheelView::petalTitle(title, d, geometry);
                    const std::string name
                        = action->id().toStdString() + (arabic ? " (ar) at " : " at ") + std::to_string(int(d));
                    EXPECT_EQ(set.pixelSize, size) << name;
                    ASSERT_GE(set.lines.size(), 1) << name;
                    ASSERT_LE(set.lines.size(), 2) << name;
                    EXPECT_LE(set.box.width(), d - 14 + 0.5) << name;
                    ASSERT_EQ(set.lineBoxes.size(), set.lines.size()) << name;
                    for (const QRectF &line : set.lineBoxes) {
                        EXPECT_TRUE(petal.contains(line)) << name << ": " << line.x() << "," << line.y() << " "
                                                          << line.width() << "x" << line.height();
                    }
                    const bool whole = set.lines.join(u' ') == title.toUpper().simplified();
                    const bool elided = !whole;
                    if (elided) {
                        EXPECT_TRUE(set.lines.last().endsWith(QChar(0x2026))) << name;
                    }
                    EXPECT_EQ(WheelView::isTitleCut(title, d, geometry), set.lines.size() > 1 || elided) << name;
                    if (elided) {
                        ++cut;
                    }
                    ++titles;
                }
            }
        }
    }
    // Most titles are short words: they are shown whole.
    EXPECT_LT(cut * 20, titles) << cut << " of " << titles << " titles cut";
}

// A wheel as drawn: every petal's title, line by line, spans the columns
// its lines span when drawn apart at the wheel's one size (with the same
// threshold for ink), so no petal shrinks its own, in both languages.
// Every petal is named whole for assistive technology, cut or not.
TEST_F(WheelViewTest, EveryPetalOfAWheelDrawsItsTitleAtOneSize)
{
    // The first and last columns of `area` that hold ink: bright pixels.
    const auto inkSpan = [](const QImage &image, const QRect &area, const std::function<bool(QRgb)> &lit) {
        int left = -1;
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (lit(image.pixel(x, y))) {
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
            }
        }
        return std::pair { left, right };
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        const bool arabic = language == L10n::Language::ar;
        for (const ActionMode mode : { ActionMode::tools, ActionMode::convert }) {
            QList<ostrel::actions::ActionPtr> actions = ostrel::actions::ActionRegistry::shared().modeActions(mode);
            ASSERT_GE(actions.size(), 6);
            model.setMotion(WheelModel::Level::full);
            model.setPetals(actions, mode);
            model.setPhase({ WheelModel::Phase::open });
            model.setBloomed(true);
            const QImage image = render(u"titles-"_qs + mode.rawValue() + (arabic ? u"-ar" : u"-en"));
            const int size = WheelView::titlePixelSize(model.geometry());
            QFont font = ostrel::ui::systemFont(size, QFont::Bold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, arabic ? 0 : 0.7);
            for (const WheelModel::Petal &petal : model.petals()) {
                const double d = petal.slot.diameter;
                const WheelView::TitleSetting set = WheelView::petalTitle(petal.title, d, model.geometry());
                const QPoint corner(int(std::lround(view.width() / 2.0 + petal.slot.center.x() - d / 2)),
                    int(std::lround(view.height() / 2.0 - petal.slot.center.y() - d / 2)));
                // The lines drawn apart, where the petal sets them.
                const int side = int(d);
                QImage alone(side, side, QImage::Format_ARGB32_Premultiplied);
                alone.fill(Qt::transparent);
                {
                    QPainter painter(&alone);
                    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                    painter.setFont(font);
                    painter.setPen(Qt::white);
                    for (qsizetype l = 0; l < set.lines.size(); ++l) {
                        QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
                        option.setTextDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
                        option.setWrapMode(QTextOption::NoWrap);
                        painter.drawText(set.lineBoxes.at(l).adjusted(-40, 0, 40, 0), set.lines.at(l), option);
                    }
                }
                const QImage reference = alone.convertToFormat(QImage::Format_ARGB32);
                for (qsizetype l = 0; l < set.lines.size(); ++l) {
                    const QRect band
                        = set.lineBoxes.at(l).toAlignedRect().adjusted(-4, 0, 4, 0) & QRect(0, 0, int(d), int(d));
                    const auto expected = inkSpan(reference, band, [](QRgb c) { return qAlpha(c) > 128; });
                    const auto drawn = inkSpan(image, band.translated(corner), [](QRgb c) { return qGray(c) > 160; });
                    const std::string name = petal.id.toStdString() + (arabic ? " (ar)" : "") + " line "
                        + std::to_string(l) + ": " + set.lines.at(l).toStdString();
                    ASSERT_GE(expected.first, 0) << name;
                    EXPECT_NEAR(drawn.first - corner.x(), expected.first, 1) << name;
                    EXPECT_NEAR(drawn.second - corner.x(), expected.second, 1) << name;
                }
            }
        }
    }
    // Named whole for assistive technology, whatever the face shows.
    QAccessibleInterface *wheel = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->childCount(), model.petals().size());
    for (int i = 0; i < wheel->childCount(); ++i) {
        EXPECT_EQ(wheel->child(i)->text(QAccessible::Name), model.petals().at(i).title);
    }
}

// The wheel draws the petals of one name with icons of their own: the two
// compress petals, the two trim petals. Each is drawn alone on the same
// slot; only its icon can tell it from the other.
TEST_F(WheelViewTest, PetalsOfOneNameShowIconsOfTheirOwn)
{
    const ostrel::actions::ActionRegistry &registry = ostrel::actions::ActionRegistry::shared();
    const std::pair<const char16_t *, const char16_t *> pairs[] = {
        { u"tools.compress", u"tools.video.compress" },
        { u"tools.audio.trim", u"tools.video.trim" },
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        for (const auto &[first, second] : pairs) {
            QImage faces[2];
            int index = 0;
            for (const char16_t *id : { first, second }) {
                const ostrel::actions::ActionPtr action = registry.action(QString::fromUtf16(id));
                ASSERT_TRUE(action) << QString::fromUtf16(id).toStdString();
                model.setPetals({ action }, ActionMode::tools);
                model.setPhase({ WheelModel::Phase::open });
                model.setBloomed(true);
                const double d = model.petals().first().slot.diameter;
                const QImage image = render(u"icon-"_qs + QString::fromUtf16(id));
                const QPoint corner = petalPoint(0) - QPoint(int(d / 2), int(d / 2));
                faces[index++] = image.copy(QRect(corner, QSize(int(d), int(d))));
            }
            EXPECT_EQ(registry.action(QString::fromUtf16(first))->title(),
                      registry.action(QString::fromUtf16(second))->title());
            EXPECT_NE(faces[0], faces[1]) << QString::fromUtf16(first).toStdString() << " and "
                                          << QString::fromUtf16(second).toStdString() << " look alike";
        }
    }
}

TEST_F(WheelViewTest, BloomingAnimatesUntilSettled)
{
    model.setPetals(petalActions(6), ActionMode::convert);
    model.setPhase({ WheelModel::Phase::open });
    model.setBloomed(true);
    EXPECT_TRUE(view.isAnimating());
    view.settle();
    EXPECT_FALSE(view.isAnimating());
    // At the reduced level the pulse ring is absent and nothing repeats.
    model.reset();
    model.setMotion(WheelModel::Level::reduced);
    model.setPhase({ WheelModel::Phase::open });
    model.setBloomed(true);
    view.settle();
    EXPECT_FALSE(view.isAnimating());
}

} // namespace

namespace {

TEST(WheelAccessibility, EachPetalIsAButtonThatActivatesIt)
{
    WheelModel model;
    WheelView view(model);
    view.resize(int(model.canvasSize()), int(model.canvasSize()));
    model.setPetals(petalActions(6), ActionMode::convert);
    QStringList activated;
    model.onActivate = [&](const QString &id) { activated << id; };

    QAccessibleInterface *wheel = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->childCount(), 6);
    QAccessibleInterface *petal = wheel->child(3);
    ASSERT_NE(petal, nullptr);
    EXPECT_EQ(petal->role(), QAccessible::Button);
    EXPECT_EQ(petal->text(QAccessible::Name), model.petals().at(3).title);
    EXPECT_EQ(wheel->indexOfChild(petal), 3);
    ASSERT_NE(petal->actionInterface(), nullptr);
    petal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, QStringList { u"p3"_qs });
    // A petal list that shrinks leaves no stale button behind.
    model.setPetals(petalActions(2), ActionMode::convert);
    EXPECT_EQ(wheel->childCount(), 2);
    EXPECT_EQ(wheel->child(3), nullptr);
}

} // namespace
