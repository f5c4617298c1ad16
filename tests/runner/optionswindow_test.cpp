/*
 * Drives the options window through its real widgets. A test opens it through the presenter, finds
 * controls by object name, such as field: followed by the field's id, and reads what the
 * completion appended to answers. The current controller exists only between opening and
 * finishing, so the helpers that reach the window through it work only in that span. The placement
 * test needs no window and checks the arithmetic alone.
 */
#include "actions/fakeaction.h"

#include "runner/optionsview.h"
#include "runner/optionswindowcontroller.h"

#include "localisation/l10n.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ostrel::runner;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionInteraction;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::actions::OptionField;
using ostrel::localisation::L10n;

namespace {

// The margin row depends on position being custom. As position defaults to bottomRight, that row
// starts hidden unless a test remembers custom.
QList<OptionField> watermarkFields()
{
    return {
        OptionField(u"position"_s, u"tool.watermark.position"_s,
                    OptionField::choice({ { u"bottomRight"_s, u"position.bottomRight"_s },
                                          { u"center"_s, u"position.center"_s },
                                          { u"custom"_s, u"color.custom"_s } }),
                    u"bottomRight"_s),
        OptionField(u"margin"_s, u"tool.background.padding"_s, OptionField::number(10, 100, 5), u"50"_s,
                    std::make_pair(u"position"_s, u"custom"_s)),
        OptionField(u"text"_s, u"tool.watermark.text"_s, OptionField::text(u"tool.watermark.placeholder"_s), u""_s),
        OptionField(u"tile"_s, u"position.tile"_s, OptionField::toggle(), u"0"_s),
    };
}

struct OptionsWindowFixture : ::testing::Test {
    std::shared_ptr<ostrel::test::FakeAction> action
        = std::make_shared<ostrel::test::FakeAction>(u"tools.image.watermark"_s, ActionMode::tools, 10);
    OptionsWindowController::Presenter presenter;
    // One entry for each finished request; an empty optional means it ended without applying.
    QList<std::optional<ActionOptions>> answers;

    void SetUp() override
    {
        // Tests compare English texts such as 3 files, so the language is fixed before a window is
        // built.
        L10n::setLanguage(L10n::Language::en);
        action->withInteraction(ActionInteraction::options(watermarkFields()));
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave its window open. It is finished while
        // the fixture still exists, because the completion captures this.
        if (const auto open = OptionsWindowController::current()) {
            open->finish(std::nullopt);
        }
        QCoreApplication::processEvents();
    }

    void open(const ActionOptions &remembered = {}, int files = 1)
    {
        QList<QUrl> urls;
        for (int i = 0; i < files; ++i) {
            // The paths only supply the number of files for the subtitle; no file is created at
            // them.
            urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/%1.png").arg(i)));
        }
        presenter.open(action, watermarkFields(), ActionInput(urls), remembered,
                       [this](std::optional<ActionOptions> values) { answers.append(std::move(values)); });
    }

    // Dereferences the current controller, so it must not be called once the window has finished.
    OptionsWindowController &controller() const { return *OptionsWindowController::current(); }
    QWidget *window() const { return controller().window(); }
    OptionsView *view() const { return controller().view(); }
    template <typename T>
    T *find(const QString &name) const
    {
        return window()->findChild<T *>(name);
    }
    // isVisibleTo asks whether the row would show if the window did, so the answer reflects the
    // row's own hiding and not the state of the window.
    bool rowShown(const QString &id) const { return view()->row(id)->isVisibleTo(window()); }
};

} // namespace

TEST_F(OptionsWindowFixture, StartsFromTheRememberedChoicesAndAppliesEveryValue)
{
    // The remembered text replaces the empty default, while stranger belongs to no field and must
    // be missing from the answer. Fields not mentioned here are still handed over with their
    // defaults.
    open({ { u"text"_s, u"© Sam"_s }, { u"stranger"_s, u"x"_s } }, 3);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), action->title());
    EXPECT_EQ(find<QLabel>(u"subtitle"_s)->text(), u"3 files"_s);
    EXPECT_EQ(window()->width(), OptionsView::width);
    EXPECT_EQ(find<QLineEdit>(u"field:text"_s)->text(), u"© Sam"_s);
    EXPECT_EQ(find<QComboBox>(u"field:position"_s)->currentData().toString(), u"bottomRight"_s);
    find<QAbstractButton>(u"apply"_s)->click();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first(), (ActionOptions { { u"position"_s, u"bottomRight"_s },
                                                { u"margin"_s, u"50"_s },
                                                { u"text"_s, u"© Sam"_s },
                                                { u"tile"_s, u"0"_s } }));
    EXPECT_EQ(OptionsWindowController::current(), nullptr);
}

TEST_F(OptionsWindowFixture, OneFileIsCountedInTheOneForm)
{
    // With position set to custom the margin row shows too, so the saved picture contains every
    // field.
    open({ { u"position"_s, u"custom"_s } }, 1);
    EXPECT_EQ(find<QLabel>(u"subtitle"_s)->text(), u"1 file"_s);
    QCoreApplication::processEvents();
    // For review: saved beside the test program.
    window()->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(u"options-window.png"_s));
}

TEST_F(OptionsWindowFixture, ARowFollowsTheValueItDependsOn)
{
    open();
    EXPECT_FALSE(rowShown(u"margin"_s));
    auto *position = find<QComboBox>(u"field:position"_s);
    const auto choose = [&](const QString &value) {
        const int index = position->findData(value);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the
        // helper emits the signal itself.
        position->setCurrentIndex(index);
        Q_EMIT position->activated(index);
    };
    choose(u"custom"_s);
    EXPECT_TRUE(rowShown(u"margin"_s));
    choose(u"center"_s);
    EXPECT_FALSE(rowShown(u"margin"_s));
    choose(u"custom"_s);
    EXPECT_TRUE(rowShown(u"margin"_s));
    // Ends on center so that the margin row is hidden when Apply is clicked.
    choose(u"center"_s);
    // A hidden field's value is still handed over.
    find<QAbstractButton>(u"apply"_s)->click();
    EXPECT_EQ(answers.first()->value(u"margin"_s), u"50"_s);
    EXPECT_EQ(answers.first()->value(u"position"_s), u"center"_s);
}

TEST_F(OptionsWindowFixture, NumbersAreClampedAndNonNumbersRejected)
{
    open({ { u"position"_s, u"custom"_s }, { u"margin"_s, u"85"_s } });
    auto *edit = find<QLineEdit>(u"field:margin"_s);
    EXPECT_EQ(edit->text(), u"85"_s);
    // One step of 5 up from 85 gives 90, and both the stored value and the text in the box have to
    // follow.
    find<QToolButton>(u"up:margin"_s)->click();
    EXPECT_EQ(view()->values().value(u"margin"_s), u"90"_s);
    EXPECT_EQ(edit->text(), u"90"_s);

    // stored is the value the view would hand over and shown is the text left in the box. They can
    // differ: 42.5 is stored with two decimals but stays on screen as typed.
    struct Typed {
        QString text;
        QString stored;
        QString shown;
    };
    // The cases run in order on the same box. The rejected texts expect 10 because -7 left that
    // value behind, so moving or inserting a case changes what the later ones must expect.
    const QList<Typed> typed {
        { u"250"_s, u"100"_s, u"100"_s },  // above the range
        { u"-7"_s, u"10"_s, u"10"_s },     // below it
        { u"inf"_s, u"10"_s, u"10"_s },    // not finite: the value stays
        { u"nan"_s, u"10"_s, u"10"_s },
        { u"1e999"_s, u"10"_s, u"10"_s },
        { u"abc"_s, u"10"_s, u"10"_s },
        { u"42.5"_s, u"42.50"_s, u"42.5"_s },
    };
    for (const Typed &t : typed) {
        edit->setText(t.text);
        // setText does not emit editingFinished, which Qt sends on Return or when the focus
        // leaves, so it is emitted here to commit the text.
        Q_EMIT edit->editingFinished();
        EXPECT_EQ(view()->values().value(u"margin"_s), t.stored) << t.text.toStdString();
        EXPECT_EQ(edit->text(), t.shown) << t.text.toStdString();
    }
    // Typed and applied without leaving the field.
    edit->setText(u"1e9"_s);
    // No editingFinished is emitted this time, so Apply itself has to take up the pending text and
    // clamp 1e9 to 100.
    find<QAbstractButton>(u"apply"_s)->click();
    EXPECT_EQ(answers.first()->value(u"margin"_s), u"100"_s);
}

TEST_F(OptionsWindowFixture, ARememberedNumberOutsideItsRangeIsNeverHandedOver)
{
    for (const QString &stored : { u"inf"_s, u"nan"_s, u"500"_s, u"words"_s }) {
        // Emptied on every pass, so the size check below counts this window's answer alone.
        answers.clear();
        open({ { u"position"_s, u"custom"_s }, { u"margin"_s, stored } });
        const QString shown = find<QLineEdit>(u"field:margin"_s)->text();
        find<QAbstractButton>(u"apply"_s)->click();
        ASSERT_EQ(answers.size(), 1);
        const QString applied = answers.first()->value(u"margin"_s);
        EXPECT_EQ(applied, shown) << stored.toStdString();
        // 500 is a number above the range and becomes the maximum; the other texts are not finite
        // numbers and become the minimum.
        EXPECT_EQ(applied, stored == u"500" ? u"100"_s : u"10"_s) << stored.toStdString();
    }
}

TEST_F(OptionsWindowFixture, TogglesWriteOneOrZero)
{
    open({ { u"tile"_s, u"true"_s } });
    auto *box = find<QAbstractButton>(u"field:tile"_s);
    EXPECT_FALSE(box->isChecked()); // only "1" reads as on
    box->click();
    EXPECT_EQ(view()->values().value(u"tile"_s), u"1"_s);
    box->click();
    EXPECT_EQ(view()->values().value(u"tile"_s), u"0"_s);
}

TEST_F(OptionsWindowFixture, EscapeCancelAndClosingHandOverNothing)
{
    open();
    // Keys reach the window from the control that has the focus.
    QTest::keyClick(find<QLineEdit>(u"field:text"_s), Qt::Key_Escape);
    EXPECT_EQ(answers.size(), 1);
    open();
    find<QAbstractButton>(u"cancel"_s)->click();
    EXPECT_EQ(answers.size(), 2);
    open();
    // Closing the window directly, as its title bar would, has to end the request just as Escape
    // and Cancel do.
    window()->close();
    ASSERT_EQ(answers.size(), 3);
    for (const auto &answer : answers) {
        EXPECT_FALSE(answer.has_value());
    }
    EXPECT_EQ(OptionsWindowController::current(), nullptr);
}

TEST_F(OptionsWindowFixture, ReturnApplies)
{
    open({ { u"text"_s, u"Sam"_s } });
    // The cursor stands after the remembered text, so the typed characters are appended and give
    // Sam Lee.
    QTest::keyClicks(find<QLineEdit>(u"field:text"_s), u" Lee"_s);
    QTest::keyClick(find<QLineEdit>(u"field:text"_s), Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers.first().has_value());
    EXPECT_EQ(answers.first()->value(u"text"_s), u"Sam Lee"_s);
    open({ { u"position"_s, u"custom"_s } });
    auto *margin = find<QLineEdit>(u"field:margin"_s);
    // Selecting everything lets the typed 35 replace the default 50; otherwise the digits would be
    // added to it.
    margin->selectAll();
    QTest::keyClicks(margin, u"35"_s);
    // Qt reports the keypad's Enter as a different key from Return, so it is tried separately. It
    // also has to commit the number that was just typed.
    QTest::keyClick(margin, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers.last()->value(u"margin"_s), u"35"_s);
}

TEST_F(OptionsWindowFixture, ANewerWindowEndsTheOpenOneFirst)
{
    open();
    // QPointer turns null when the widget is destroyed, so the check below can accept a first
    // window that is either deleted or merely hidden.
    QPointer<QWidget> first = window();
    const auto firstController = OptionsWindowController::current();
    open();
    // The one answer belongs to the first request, ended empty by the second open; the second
    // request is still waiting.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(answers.first().has_value());
    QCoreApplication::processEvents(); // the first panel is deleted later
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_NE(OptionsWindowController::current(), firstController);
    EXPECT_TRUE(window()->isVisible());
    // The older controller has nothing left to call.
    firstController->finish(ActionOptions { { u"x"_s, u"y"_s } });
    EXPECT_EQ(answers.size(), 1);
}

TEST_F(OptionsWindowFixture, FinishingTwiceCallsTheCompletionOnce)
{
    open();
    // After the first finish the current controller is gone, so a copy is kept to make the second
    // call.
    const auto keep = OptionsWindowController::current();
    keep->finish(ActionOptions {});
    keep->finish(std::nullopt);
    EXPECT_EQ(answers.size(), 1);
    // The first call wins. An empty set of options still counts as applied, which differs from the
    // empty optional passed second.
    EXPECT_TRUE(answers.first().has_value());
}

TEST(OptionsWindowPlacement, CentredOnThePointerAndKeptTwelveInside)
{
    const QRect area(0, 28, 1280, 744); // below a top panel
    const QSize size(420, 300);
    // Room everywhere: centred.
    EXPECT_EQ(OptionsWindowController::placement(QPoint(640, 400), size, area), QPoint(430, 250));
    // Pointer 5 from the bottom-left corner of the free area.
    EXPECT_EQ(OptionsWindowController::placement(QPoint(5, 28 + 744 - 5), size, area),
              QPoint(12, 28 + 744 - 300 - 12));
    // Near the top-right corner.
    EXPECT_EQ(OptionsWindowController::placement(QPoint(1275, 30), size, area), QPoint(1280 - 420 - 12, 28 + 12));
    // Larger than the area: the right and top margins win.
    EXPECT_EQ(OptionsWindowController::placement(QPoint(100, 100), QSize(2000, 900), area),
              QPoint(1280 - 2000 - 12, 28 + 12));
}

// Every field's name stands in one place: in a column at the leading edge,
// its left or right end where the others' are, centred beside its control,
// which starts where the column ends; a text field's name beside its field
// as a number's is beside its box. Cancel is as wide as Apply. In both
// languages.
TEST_F(OptionsWindowFixture, EveryNameStandsInOnePlaceAndBothButtonsAreOneWidth)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        SCOPED_TRACE(language == L10n::Language::ar ? "ar" : "en");
        // Set before opening, so that the window is built with this language's texts and
        // direction.
        L10n::setLanguage(language);
        // Every row shown: the margin's row needs the custom position.
        open({ { u"position"_s, u"custom"_s } });
        QCoreApplication::processEvents();
        const bool rtl = window()->layoutDirection() == Qt::RightToLeft;
        EXPECT_EQ(rtl, language == L10n::Language::ar);
        // Both edges are empty for the first field, which is then compared with itself; each later
        // row is compared with the row before it.
        std::optional<int> nameEdge;
        std::optional<int> controlEdge;
        for (const OptionField &field : watermarkFields()) {
            SCOPED_TRACE(field.id().toStdString());
            QWidget *row = view()->row(field.id());
            ASSERT_TRUE(row && row->isVisible());
            auto *control = find<QWidget>(u"field:"_s + field.id());
            QLabel *name = nullptr;
            for (QLabel *label : row->findChildren<QLabel *>()) {
                // A row may hold other labels, so the name is recognised by its translated title.
                if (label->text() == L10n::text(field.titleKey())) {
                    name = label;
                }
            }
            ASSERT_NE(name, nullptr) << "no name beside the control";
            // Name and control may have different parents, so both are mapped to window
            // coordinates before they are compared.
            const QRect nameRect(name->mapTo(window(), QPoint()), name->size());
            const QRect controlRect(control->mapTo(window(), QPoint()), control->size());
            // The name's outer edge, and where the control starts after it.
            const int outer = rtl ? nameRect.right() : nameRect.left();
            const int start = rtl ? controlRect.right() : controlRect.left();
            EXPECT_EQ(outer, nameEdge.value_or(outer));
            EXPECT_EQ(start, controlEdge.value_or(start));
            nameEdge = outer;
            controlEdge = start;
            EXPECT_TRUE(rtl ? controlRect.right() < nameRect.left() : nameRect.right() < controlRect.left());
            // Centres are whole pixels, so odd and even heights may differ by one.
            EXPECT_NEAR(nameRect.center().y(), controlRect.center().y(), 1);
        }
        EXPECT_EQ(find<QWidget>(u"cancel"_s)->width(), find<QWidget>(u"apply"_s)->width());
        EXPECT_GE(find<QWidget>(u"apply"_s)->width(), 120);
        window()->grab().save(QDir(QCoreApplication::applicationDirPath())
                                  .filePath(u"options-window-"_s + L10n::rawValue(language) + u".png"_s));
        controller().finish(std::nullopt);
    }
    // The language is set through a static call and outlasts this test, so English is restored for
    // whatever runs next.
    L10n::setLanguage(L10n::Language::en);
}
