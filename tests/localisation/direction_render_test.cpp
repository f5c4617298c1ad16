// Arabic texts that start with a Latin word, drawn by the controls that show
// them: the first word must stand at the right, where a right-to-left
// paragraph begins. Where a word is drawn is found by drawing the text twice,
// the second time with that word's letters reversed (the same width without
// kerning), and taking the columns that change.

#include "run/toastmodel.h"
#include "runner/toastview.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "shell/qttranslations.h"
#include "shell/userdefaults.h"
#include "ui/applanguage.h"

#include "actions/actionregistry.h"
#include "desktop/fakeloginitem.h"
#include "downloads/downloaderror.h"
#include "localisation/l10n.h"
#include "support/testsupport.h"
#include "support/textrecorder.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using ostrel::localisation::L10n;

namespace {

// The application in Arabic, as the settings and Qt's side of the language
// make it; English again afterwards.
class ArabicDirection : public ::testing::Test {
protected:
    ArabicDirection() { settings.setLanguage(L10n::Language::ar); }
    ~ArabicDirection() override
    {
        settings.setLanguage(L10n::Language::en);
        L10n::setLanguage(L10n::Language::system);
    }

    ostrel::test::TempDir dir;
    ostrel::shell::UserDefaults defaults { dir.filePath(u"OstrelTools.conf"_s) };
    ostrel::actions::ActionRegistry registry { {} };
    ostrel::shell::AppSettings settings { ostrel::shell::AppSettingsServices {
        .defaults = &defaults,
        .loginItem = std::make_shared<ostrel::desktop::FakeLoginItem>(),
        .registry = &registry,
    } };
    ostrel::shell::QtTranslations qt { settings };
};

struct Columns {
    int left = -1;
    int right = -1;
    bool empty() const { return left < 0; }
};

// The columns where `a` and `b` differ.
Columns changedColumns(const QImage &a, const QImage &b)
{
    Columns columns;
    for (int x = 0; x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            const bool changed = std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40;
            if (changed) {
                columns.left = columns.left < 0 ? x : columns.left;
                columns.right = x;
                break;
            }
        }
    }
    return columns;
}

// A window root in the interface language, holding one control.
class Window {
public:
    explicit Window(QWidget *control)
    {
        root.resize(420, 90);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, QColor(11, 18, 32));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Base, QColor(11, 18, 32));
        palette.setColor(QPalette::Button, QColor(11, 18, 32));
        palette.setColor(QPalette::ButtonText, Qt::white);
        root.setPalette(palette);
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(control);
        ostrel::ui::AppLanguage::apply(&root);
    }
    QImage image()
    {
        root.layout()->activate();
        return root.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QWidget root;
};

QFont withoutKerning(QFont font)
{
    font.setKerning(false);
    font.setPixelSize(15);
    return font;
}

// Where `text` and the same text with `word` reversed differ, and where the
// whole text differs from no text, as `show` draws them.
struct Placement {
    Columns word;
    Columns ink;
};

Placement place(const QString &text, const QString &word, const std::function<QImage(const QString &)> &show)
{
    QString reversed = word;
    std::reverse(reversed.begin(), reversed.end());
    QString variant = text;
    variant.replace(word, reversed);
    const QImage first = show(text);
    return { changedColumns(first, show(variant)), changedColumns(first, show(QString())) };
}

void expectFirstWordAtTheRight(const Placement &placement, const char *control)
{
    ASSERT_FALSE(placement.word.empty()) << control;
    ASSERT_FALSE(placement.ink.empty()) << control;
    // The word ends where the text ends, on the right (its last letter and
    // its reversed one may share a few columns); the rest of the text lies
    // to its left.
    EXPECT_LE(placement.ink.right - placement.word.right, 8) << control;
    EXPECT_GT(placement.word.left - placement.ink.left, 40) << control;
}

} // namespace

TEST_F(ArabicDirection, ALabelStartingWithALatinWordReadsRightToLeft)
{
    const QString text = L10n::text(u"tool.videoCompress.h264_720");
    ASSERT_TRUE(text.contains(u"H.264"_s));
    const Placement placement = place(text, u"H.264"_s, [](const QString &shown) {
        auto *label = new QLabel(shown);
        label->setFont(withoutKerning(label->font()));
        return Window(label).image();
    });
    expectFirstWordAtTheRight(placement, "label");
    // Right aligned in the right-to-left window.
    EXPECT_GT(placement.ink.right, 380);
}

TEST_F(ArabicDirection, AComboBoxChoiceStartingWithALatinWordReadsRightToLeft)
{
    const QString text = L10n::text(u"tool.videoCompress.hevc1080");
    ASSERT_TRUE(text.contains(u"HEVC"_s));
    const Placement placement = place(text, u"HEVC"_s, [](const QString &shown) {
        auto *combo = new QComboBox;
        combo->setFont(withoutKerning(combo->font()));
        combo->addItem(shown);
        return Window(combo).image();
    });
    expectFirstWordAtTheRight(placement, "combo box");
}

TEST_F(ArabicDirection, AToastMessageStartingWithAServiceNameReadsRightToLeft)
{
    const QString text
        = ostrel::downloads::DownloadError(u"error.api.fetch.rate"_s, { { u"service"_s, u"youtube"_s } }).message();
    ASSERT_TRUE(text.contains(u"YouTube"_s));
    ostrel::run::ToastModel model;
    const Placement placement = place(text, u"YouTube"_s, [&model](const QString &shown) {
        model.setState(ostrel::run::ToastModel::Failed { shown, std::nullopt });
        ostrel::runner::ToastView view(model, {}, {});
        auto *message = view.findChild<QLabel *>(u"message"_s);
        message->setFont(withoutKerning(message->font()));
        view.resize(380, 110);
        view.show();
        view.layout()->activate();
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(QColor(11, 18, 32));
        view.render(&image);
        return image;
    });
    expectFirstWordAtTheRight(placement, "toast");
}

namespace {

// The lines `widget` draws, each its runs from left to right as one text
// (letters in the order they stand on the screen, without direction marks),
// from the top line down.
QStringList drawnLines(QWidget &widget)
{
    ostrel::test::TextRecorder recorder(widget.size());
    {
        QPainter painter(&recorder);
        painter.setLayoutDirection(widget.layoutDirection());
        widget.render(&painter);
    }
    return recorder.lines();
}

QString reversed(QString text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace

// The About tab's version line, as drawn, reads in its language's order:
// in English "Version", the version, then the build; in Arabic the word at
// the right, the version (one left-to-right run) left of it and the build
// left of that, so a right-to-left reader meets the version first.
TEST_F(ArabicDirection, TheVersionLineReadsTheVersionBeforeTheBuild)
{
    const ostrel::shell::BundleInfo bundle { u"OstrelTools"_s, u"OstrelTools"_s, u"2.5.0"_s, u"734"_s };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings.setLanguage(language);
        const bool arabic = language == L10n::Language::ar;
        auto *label = new QLabel(L10n::text(u"about.version", ostrel::shell::appVersionWithBuildShown(bundle)));
        Window window(label);
        window.image();
        const QStringList lines = drawnLines(*label);
        ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
        const QString line = lines.first();
        const qsizetype version = line.indexOf(u"2.5.0"_s);
        const qsizetype build = line.indexOf(u"734"_s);
        ASSERT_GE(version, 0) << line.toStdString();
        ASSERT_GE(build, 0) << line.toStdString();
        if (arabic) {
            const qsizetype word = line.indexOf(reversed(u"الإصدار"_s));
            ASSERT_GE(word, 0) << line.toStdString();
            EXPECT_LT(build, version) << line.toStdString();
            EXPECT_LT(version, word) << line.toStdString();
        } else {
            EXPECT_TRUE(line.startsWith(u"Version 2.5.0"_s)) << line.toStdString();
            EXPECT_LT(version, build) << line.toStdString();
        }
    }
}

// A setting quoted in a toast reads name first, then its value, in both
// languages and on whichever line the card's wrapping puts it: in English
// "OSTREL_NO_TELEMETRY=1" as one left-to-right run; in Arabic the name as
// one run and the value after it in the sentence ("… set to 1"), never
// "1=OSTREL_NO_TELEMETRY".
TEST_F(ArabicDirection, ASettingQuotedInAToastReadsNameThenValue)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings.setLanguage(language);
        const bool arabic = language == L10n::Language::ar;
        ostrel::run::ToastModel model;
        model.setState(ostrel::run::ToastModel::Failed { L10n::text(u"update.failed.off"), std::nullopt });
        ostrel::runner::ToastView view(model, {}, {});
        ostrel::ui::AppLanguage::apply(&view);
        view.resize(380, 110);
        view.show();
        view.layout()->activate();
        auto *message = view.findChild<QLabel *>(u"message"_s);
        ASSERT_NE(message, nullptr);
        const QStringList lines = drawnLines(*message);
        const QString drawn = lines.join(u'\n');
        EXPECT_FALSE(drawn.contains(u"1=OSTREL"_s)) << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(u"GITHUB_ACTIONS"_s)) << drawn.toStdString();
        if (!arabic) {
            EXPECT_TRUE(drawn.contains(u"OSTREL_NO_TELEMETRY=1"_s)) << drawn.toStdString();
            continue;
        }
        // On the line that names it, the value stands left of the name: a
        // right-to-left reader meets the name first.
        bool named = false;
        for (const QString &line : lines) {
            const qsizetype name = line.indexOf(u"OSTREL_NO_TELEMETRY"_s);
            if (name < 0) {
                continue;
            }
            named = true;
            const qsizetype value = line.indexOf(u'1');
            EXPECT_GE(value, 0) << line.toStdString();
            EXPECT_LT(value, name) << line.toStdString();
        }
        EXPECT_TRUE(named) << drawn.toStdString();
    }
}
