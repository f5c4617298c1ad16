/*
 * Tests two settings pages, one that binds modifier keys to wheels and one that orders, stars and
 * switches petals. Both are worked through their own controls, and the outcome is read from what
 * the page shows and from the settings or the store beneath it. The later tests concern the
 * petals' titles and icons: arrows in both reading directions, and what tells tools of one name
 * apart. Some of them look at laid-out text or pixels, since Arabic text is not kept in memory in
 * the order it has on screen.
 */
#include "windowfixture.h"

#include "actions/actioninput.h"
#include "actions/filekind.h"
#include "catalogue/builtinactions.h"
#include "settings/petalsettingsview.h"
#include "settings/wheelsettingsview.h"
#include "support/textrecorder.h"
#include "ui/glasstoggle.h"
#include "ui/greensegmented.h"
#include "ui/symbolbutton.h"
#include "ui/symbolview.h"
#include "wheel/modifierbinding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::settings;
using actions::ActionMode;
using wheel::ModifierBinding;

namespace {

class WheelTabTest : public test::WindowFixture {
protected:
    // Chooses a binding as a user would. A mask of 0 stands for the "Off" entry.
    void pick(WheelSettingsView &view, ActionMode mode, quint64 mask)
    {
        QComboBox *picker = view.picker(mode);
        const int index = picker->findData(mask);
        // findData() gives -1 for a mask that is not in the menu. The assertion leaves only this
        // helper, not the test that called it.
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        // Setting the index in code does not emit activated(), which Qt keeps for a user's choice,
        // so it is sent by hand.
        Q_EMIT picker->activated(index);
    }
};

TEST_F(WheelTabTest, MenusShowTheBindingsAndAClashIsWarnedAboutUntilTheDefaultsReturn)
{
    WheelSettingsView view(*settings);
    view.show();
    EXPECT_EQ(view.picker(ActionMode::convert)->count(), 11);
    EXPECT_EQ(view.picker(ActionMode::convert)->itemText(10), u"Off"_qs);
    // The three masks differ from one another, which is why the page opens without a warning.
    const std::pair<ActionMode, quint64> defaults[] = {
        { ActionMode::convert, ModifierBinding::shift },
        { ActionMode::tools, ModifierBinding::shift | ModifierBinding::alt },
        { ActionMode::share, ModifierBinding::ctrl },
    };
    for (const auto &[mode, mask] : defaults) {
        EXPECT_EQ(view.picker(mode)->currentData().toULongLong(), mask);
        EXPECT_EQ(view.picker(mode)->currentText(), ModifierBinding::symbols(mask));
    }
    // isVisibleTo() asks whether the label would show within the view, whatever the state of the
    // windows around it.
    EXPECT_FALSE(view.conflictWarning()->isVisibleTo(&view));

    // Tools on Shift clashes with convert: both are kept, convert wins.
    pick(view, ActionMode::tools, ModifierBinding::shift);
    EXPECT_EQ(settings->binding(ActionMode::tools).raw(), ModifierBinding::shift);
    // The choice has to reach the store as well as the settings object, under a key made from the
    // mode's name.
    EXPECT_EQ(stored(u"bindings/tools"_qs).toULongLong(), ModifierBinding::shift);
    EXPECT_TRUE(view.conflictWarning()->isVisibleTo(&view));
    EXPECT_EQ(settings->mode(ModifierBinding::shift), ActionMode::convert);

    // A wheel that is off clashes with nothing.
    pick(view, ActionMode::share, 0);
    EXPECT_TRUE(settings->binding(ActionMode::share).isOff());
    EXPECT_EQ(view.picker(ActionMode::share)->currentText(), u"Off"_qs);
    // Convert is now the only one of the three with a binding, so the warning has nothing left to
    // report.
    pick(view, ActionMode::tools, 0);
    EXPECT_FALSE(view.conflictWarning()->isVisibleTo(&view));

    // The clash is made again, so that the reset has a warning to clear and a changed binding to
    // put back.
    pick(view, ActionMode::tools, ModifierBinding::shift);
    view.findChild<QAbstractButton *>(u"reset"_qs)->click();
    EXPECT_FALSE(view.conflictWarning()->isVisibleTo(&view));
    for (const ActionMode mode : ActionMode::allCases()) {
        // The defaults are compared with the stored values for every mode, not just with what the
        // menus show.
        EXPECT_EQ(stored(u"bindings/"_qs + mode.rawValue()).toULongLong(), wheel::defaultBinding(mode).raw());
    }
}

class PetalTabTest : public test::WindowFixture {
protected:
    // Looks the row up by id on each call and lets the page settle afterwards, so no pointer to a
    // row is held across a change of the list.
    void clickInRow(PetalSettingsView &view, const QString &id, const QString &button)
    {
        QWidget *row = view.row(id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        row->findChild<QAbstractButton *>(button)->click();
        settle();
    }
};

TEST_F(PetalTabTest, StarsArrowsAndSwitchesEditTheWheelsOrder)
{
    PetalSettingsView view(*settings, registry);
    EXPECT_EQ(view.mode(), ActionMode::tools);
    // With nothing starred or moved yet, the page lists the fixture's petals in the registry's own
    // order.
    const QStringList registryOrder { u"tools.image.a"_qs, u"tools.image.b"_qs, u"tools.image.c"_qs, u"tools.image.d"_qs };
    EXPECT_EQ(view.listedIds(), registryOrder);

    // A starred petal jumps to the top.
    clickInRow(view, u"tools.image.c"_qs, u"favourite"_qs);
    EXPECT_EQ(view.listedIds(), (QStringList { u"tools.image.c"_qs, u"tools.image.a"_qs, u"tools.image.b"_qs, u"tools.image.d"_qs }));
    EXPECT_EQ(stored(u"favouritePetals"_qs).toStringList(), QStringList { u"tools.image.c"_qs });
    EXPECT_EQ(static_cast<ui::SymbolButton *>(view.row(u"tools.image.c"_qs)->findChild<QAbstractButton *>(u"favourite"_qs))->symbol(),
              u"star.fill"_qs);

    // Moving down, and up from just below the favourites, which it stays below.
    clickInRow(view, u"tools.image.a"_qs, u"down"_qs);
    EXPECT_EQ(view.listedIds(), (QStringList { u"tools.image.c"_qs, u"tools.image.b"_qs, u"tools.image.a"_qs, u"tools.image.d"_qs }));
    // "b" stands second, right under the starred "c". Going up would put it above a favourite, so
    // the list stays c, b, a, d.
    clickInRow(view, u"tools.image.b"_qs, u"up"_qs);
    EXPECT_EQ(view.listedIds(), (QStringList { u"tools.image.c"_qs, u"tools.image.b"_qs, u"tools.image.a"_qs, u"tools.image.d"_qs }));
    // The last one down changes nothing but still stores the whole order.
    clickInRow(view, u"tools.image.d"_qs, u"down"_qs);
    // The order is kept per mode, under the mode's raw name, and holds all four ids even though
    // none of them moved.
    EXPECT_EQ(settings->petalOrder().value(u"tools"_qs).size(), 4);

    // A switched-off petal stays listed, in its place, with its switch off.
    clickInRow(view, u"tools.image.a"_qs, u"enabled"_qs);
    EXPECT_TRUE(settings->disabledPetals().contains(u"tools.image.a"_qs));
    // The list is still c, b, a, d, so "a" has index 2.
    EXPECT_EQ(view.listedIds().indexOf(u"tools.image.a"_qs), 2);
    EXPECT_FALSE(view.row(u"tools.image.a"_qs)->findChild<QAbstractButton *>(u"enabled"_qs)->isChecked());
    // The same switch turns the petal on again by taking its id out of the disabled set.
    clickInRow(view, u"tools.image.a"_qs, u"enabled"_qs);
    EXPECT_FALSE(settings->disabledPetals().contains(u"tools.image.a"_qs));
}

TEST_F(PetalTabTest, TheModePickerListsEachModeWithConversionTitles)
{
    PetalSettingsView view(*settings, registry);
    auto *picker = view.findChild<ui::GreenSegmented *>(u"mode"_qs);
    ASSERT_EQ(picker->items().size(), 4);
    // The segments follow the order of the modes: index 0 is convert, and index 3 below is a mode
    // with no petals in this registry.
    static_cast<QAbstractButton *>(picker->segments()[0])->click();
    EXPECT_EQ(view.mode(), ActionMode::convert);
    const std::pair<const char *, const char *> titles[] = {
        { "convert.image.png", "Image \u2192 PNG" },
        { "convert.pdf.png", "PDF \u2192 PNG" },
        { "convert.document.pdf", "Document \u2192 PDF" },
    };
    for (const auto &[id, title] : titles) {
        QWidget *row = view.row(QString::fromUtf8(id));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel *>(u"title"_qs)->text(), QString::fromUtf8(title));
    }
    static_cast<QAbstractButton *>(picker->segments()[3])->click();
    EXPECT_TRUE(view.listedIds().isEmpty());
    // A petal without a title override shows its localised title.
    EXPECT_EQ(PetalSettingsView::rowTitle(*registry.action(u"tools.image.a"_qs)), localisation::L10n::text(u"tool.resize"));
}

// The petal list's conversion rows as drawn, in both languages: the source
// kind first in reading order and the arrow pointing the way of reading
// ("Image → PNG" from the left in English; in Arabic the kind at the right,
// "←", and the format at the left), whatever script the kind is in.
TEST_F(PetalTabTest, AConversionRowsArrowPointsTheWayOfReading)
{
    for (const auto language : { localisation::L10n::Language::en, localisation::L10n::Language::ar }) {
        const bool arabic = language == localisation::L10n::Language::ar;
        SCOPED_TRACE(arabic ? "ar" : "en");
        settings->setLanguage(language);
        PetalSettingsView view(*settings, registry);
        // The view stands alone here, without the settings root around it, so the test sets the
        // reading direction itself.
        view.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        view.setMode(ActionMode::convert);
        view.resize(560, 600);
        view.show();
        settle();
        const struct {
            const char *id;
            const char16_t *kind;
            const char16_t *format;
        } rows[] = {
            { "convert.image.png", u"kind.image", u"PNG" },
            { "convert.document.pdf", u"kind.document", u"PDF" },
            { "convert.pdf.png", u"kind.pdf", u"PNG" },
        };
        for (const auto &row : rows) {
            QWidget *shown = view.row(QString::fromUtf8(row.id));
            ASSERT_NE(shown, nullptr) << row.id;
            auto *title = shown->findChild<QLabel *>(u"title"_qs);
            // A paint device that keeps the text drawn on it, so the test sees the line as it is
            // laid out and not as the label stores it.
            test::TextRecorder recorder(title->size());
            {
                // The inner block ends the painter before the recorder is read; a painter must not
                // outlive its device. Since the painter is opened by hand, it is given the label's
                // direction first.
                QPainter painter(&recorder);
                painter.setLayoutDirection(title->layoutDirection());
                title->render(&painter);
            }
            // The rectangle runs from -1000 to 2999 both ways, far beyond the label, so that no
            // text is left out by its position.
            const QString drawn = recorder.textIn(QRect(QPoint(-1000, -1000), QSize(4000, 4000)));
            QString kind = localisation::L10n::withoutDirectionMarks(localisation::L10n::text(row.kind));
            // The drawn text is searched from left to right as it stands on screen, where the
            // letters of an Arabic word come in the reverse of their order in memory. A kind in
            // Latin letters, such as "PDF", keeps its order in both languages.
            if (kind.isRightToLeft()) {
                std::reverse(kind.begin(), kind.end());
            }
            const QString format = QString::fromUtf16(row.format);
            const qsizetype kindAt = drawn.indexOf(kind);
            // If the kind and the format were the same word, the search would start past the first
            // hit, so that both could not report one place.
            const qsizetype formatAt = drawn.indexOf(format, kind == format ? kindAt + 1 : 0);
            const qsizetype arrowAt = drawn.indexOf(arabic ? u'\u2190' : u'\u2192');
            ASSERT_GE(kindAt, 0) << row.id << ": " << drawn.toStdString();
            ASSERT_GE(formatAt, 0) << row.id << ": " << drawn.toStdString();
            ASSERT_GE(arrowAt, 0) << row.id << ": " << drawn.toStdString();
            // The arrow of the other direction must be absent, not merely stand elsewhere.
            EXPECT_FALSE(drawn.contains(arabic ? u'\u2192' : u'\u2190')) << row.id;
            // A smaller index lies further left. In "Image → PNG" the kind is at 0, the arrow at 6
            // and the format at 8; in Arabic the three must come in the opposite order.
            if (arabic) {
                EXPECT_LT(formatAt, arrowAt) << row.id << ": " << drawn.toStdString();
                EXPECT_LT(arrowAt, kindAt) << row.id << ": " << drawn.toStdString();
            } else {
                EXPECT_LT(kindAt, arrowAt) << row.id << ": " << drawn.toStdString();
                EXPECT_LT(arrowAt, formatAt) << row.id << ": " << drawn.toStdString();
            }
        }
    }
}

// A tool titled by `titleKey` that takes the files of `kinds`.
class KindAction final : public actions::DeclaredAction {
public:
    // The icon name is the same for each of these actions, so only the id, the title, the kinds
    // and the place in the list tell them apart.
    KindAction(QString id, QString titleKey, QList<actions::FileKind> kinds, int sortOrder)
        : DeclaredAction({ std::move(id), ActionMode::tools, std::move(titleKey), QStringLiteral("photo"), sortOrder })
        , m_kinds(std::move(kinds))
    {
    }
    // The kinds leave this class only through accepts(), so the files named after a shared title
    // have to be found by asking it.
    bool accepts(const actions::ActionInput &input) const override { return input.onlyKinds(m_kinds); }
    actions::ActionResult run(const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) const override
    {
        // An empty result is enough, as the test only lists these actions.
        return {};
    }

private:
    QList<actions::FileKind> m_kinds;
};

// Tools of one name (compress, trim) say which files each one takes, in
// either language; a name of its own stays as it is.
TEST_F(PetalTabTest, PetalsOfOneNameSayWhichFilesTheyTake)
{
    using actions::FileKind;
    // Two pairs share a title key and the last tool has one to itself. The sort orders 1 to 5
    // match the order written here, so the indexes used on the Arabic titles below follow it too.
    actions::ActionRegistry tools { {
        std::make_shared<KindAction>(u"tools.compress"_qs, u"tool.compress"_qs, QList<FileKind> { FileKind::image, FileKind::pdf }, 1),
        std::make_shared<KindAction>(u"tools.video.compress"_qs, u"tool.compress"_qs, QList<FileKind> { FileKind::video }, 2),
        std::make_shared<KindAction>(u"tools.audio.trim"_qs, u"tool.trim"_qs, QList<FileKind> { FileKind::audio }, 3),
        std::make_shared<KindAction>(u"tools.video.trim"_qs, u"tool.trim"_qs, QList<FileKind> { FileKind::video }, 4),
        std::make_shared<KindAction>(u"tools.image.resize"_qs, u"tool.resize"_qs, QList<FileKind> { FileKind::image }, 5),
    } };
    const std::pair<const char *, const char *> english[] = {
        { "tools.compress", "Compress (Image, PDF)" },
        { "tools.video.compress", "Compress (Video)" },
        { "tools.audio.trim", "Trim (Audio)" },
        { "tools.video.trim", "Trim (Video)" },
        { "tools.image.resize", "Resize" },
    };
    PetalSettingsView view(*settings, tools);
    for (const auto &[id, title] : english) {
        QWidget *row = view.row(QString::fromUtf8(id));
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->findChild<QLabel *>(u"title"_qs)->text(), QString::fromUtf8(title));
    }

    // The language is set on L10n directly and not through the settings, since the titles are
    // asked for below and no page has to follow the change.
    localisation::L10n::setLanguage(localisation::L10n::Language::ar);
    const QStringList arabic = PetalSettingsView::rowTitles(tools.modeActions(ActionMode::tools));
    ASSERT_EQ(arabic.size(), 5);
    // Equal titles would fall together in the set, so a size of 5 means that no two are alike.
    EXPECT_EQ(QSet<QString>(arabic.begin(), arabic.end()).size(), 5);
    EXPECT_TRUE(arabic[2].contains(localisation::L10n::text(u"kind.audio")));
    EXPECT_TRUE(arabic[3].contains(localisation::L10n::text(u"kind.video")));
    EXPECT_TRUE(arabic[0].contains(u"\u060c"_qs)) << "the Arabic comma joins the kinds";
    EXPECT_EQ(arabic[4], localisation::L10n::text(u"tool.resize"));

    // As laid out in a right-to-left line, the kinds read from the right:
    // the picture first, "PDF" after it at the list's left end.
    QTextLayout layout(arabic[0], view.font());
    QTextOption option;
    // Set explicitly, so that the line's direction does not depend on which letters the title
    // begins with.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to keep the title on one line: createLine() is called once, and text that
    // wrapped would have no place in it.
    line.setLineWidth(1000);
    layout.endLayout();
    // Both are positions in the string, not on screen; cursorToX() below turns them into distances
    // from the left.
    const qsizetype picture = arabic[0].indexOf(localisation::L10n::text(u"kind.image"));
    const qsizetype pdf = arabic[0].indexOf(u"PDF"_qs);
    ASSERT_GE(picture, 0);
    ASSERT_GE(pdf, 0);
    EXPECT_LT(line.cursorToX(int(pdf)), line.cursorToX(int(picture))) << "PDF stands left of the picture kind";
}

// Petals of one name each carry an icon of their own, of the files they
// take: the list shows a different picture beside "Compress (Image, PDF)"
// and "Compress (Video)", and beside "Trim (Audio)" and "Trim (Video)".
TEST_F(PetalTabTest, PetalsOfOneNameShowIconsOfTheirOwn)
{
    // The built-in actions are used here and not the fixture's, because the icons being compared
    // are their own.
    actions::ActionRegistry builtIn(catalogue::BuiltInActions::all());
    PetalSettingsView view(*settings, builtIn);
    const auto icon = [&](const char *id) {
        QWidget *row = view.row(QString::fromLatin1(id));
        // The lambda returns an image, so it cannot use ASSERT, which needs a void function. A
        // missing row or icon is recorded here and gives a null image, which stops the test at the
        // isNull() check below.
        EXPECT_NE(row, nullptr) << id;
        auto *symbol = row ? row->findChild<ui::SymbolView *>() : nullptr;
        EXPECT_NE(symbol, nullptr) << id;
        return symbol ? symbol->grab().toImage() : QImage();
    };
    // Counts the pixels whose green is above 120, as a measure of how much is drawn. Two blank
    // pictures are ruled out this way before the pair is compared.
    const auto inked = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qGreen(image.pixel(x, y)) > 120 ? 1 : 0;
            }
        }
        return count;
    };
    const std::pair<const char *, const char *> pairs[] = {
        { "tools.compress", "tools.video.compress" },
        { "tools.audio.trim", "tools.video.trim" },
    };
    for (const auto &[first, second] : pairs) {
        const QImage a = icon(first);
        const QImage b = icon(second);
        ASSERT_FALSE(a.isNull());
        // Images of different sizes are always unequal, so without this the comparison below could
        // pass for the wrong reason.
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GT(inked(a), 20) << first << " draws an icon";
        EXPECT_GT(inked(b), 20) << second << " draws an icon";
        EXPECT_NE(a, b) << first << " and " << second << " look alike";
    }
}

} // namespace
