/*
 * Checks the about page of the settings window and the notices sheet it opens. The tests build
 * views from the fixture's services, work them through child widgets found by object name, and
 * read the outcome in fixture members such as reports, updateChecks and opener. A case that needs
 * other contacts changes its own copy of the services and builds a new view from it. The last test
 * paints the widgets into a text recorder, so it judges the lines and fonts as drawn rather than
 * what the labels hold.
 */
#include "windowfixture.h"

#include "support/textrecorder.h"

#include "settings/aboutsettingsview.h"
#include "shell/appinfo.h"
#include "settings/acknowledgementsview.h"
#include "settings/settingrow.h"
#include "ui/glasstoggle.h"
#include "ui/textstyle.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace ostrel;
using namespace ostrel::settings;
using localisation::L10n;

namespace {

class AboutTest : public test::WindowFixture { };

TEST_F(AboutTest, TheSwitchTheButtonsAndTheLinksDoTheirWork)
{
    AboutSettingsView view(resolved(services()));
    EXPECT_EQ(view.findChild<QLabel *>(u"version"_qs)->text(), L10n::text(u"about.version", shell::appVersionWithBuildShown()));
    auto *toggle = view.findChild<ui::GlassToggle *>(u"switch:reports"_qs);
    EXPECT_TRUE(toggle->isChecked());
    // The switch starts on. Each click has to flip both the fixture's flag and the shown state,
    // and the second click brings both back.
    toggle->click();
    EXPECT_FALSE(reports);
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(reports);

    view.findChild<QAbstractButton *>(u"checkUpdates"_qs)->click();
    EXPECT_EQ(updateChecks, 1);

    // A separate copy, so the address reaches only the second view and the first keeps the
    // fixture's own services.
    settings::WindowServices withContacts = services();
    withContacts.supportAddress = u"help@ostreltools.example"_qs;
    AboutSettingsView linked(resolved(withContacts));
    // The signal is sent by hand, so the test does not depend on where the link's words are drawn.
    // The size check that follows guards the access to the first entry.
    Q_EMIT linked.findChild<QLabel *>(u"support"_qs)->linkActivated(u"mailto:help@ostreltools.example"_qs);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].scheme(), u"mailto"_qs);
    EXPECT_EQ(AboutSettingsView::makerName(u"ar"), QStringLiteral(OSTREL_TEST_MAKER_AR));
    // Catches an Arabic name that merely falls back to the English one.
    EXPECT_NE(AboutSettingsView::makerName(u"ar"), AboutSettingsView::makerName(u"en"));
}

TEST_F(AboutTest, OnlyTheContactsTheBuildHasAreLinked)
{
    // One combination of contacts and the labels expected for it. The rows cover neither contact,
    // each one alone, and both.
    struct Case {
        QString website;
        QString support;
        bool siteShown;
        bool mailShown;
    };
    const QList<Case> cases {
        { {}, {}, false, false },
        { u"https://ostreltools.example"_qs, {}, true, false },
        { {}, u"help@ostreltools.example"_qs, false, true },
        { u"https://ostreltools.example"_qs, u"help@ostreltools.example"_qs, true, true },
    };
    for (const Case &c : cases) {
        settings::WindowServices given = services();
        given.website = c.website;
        given.supportAddress = c.support;
        AboutSettingsView view(resolved(given));
        auto *site = view.findChild<QLabel *>(u"website"_qs);
        auto *mail = view.findChild<QLabel *>(u"support"_qs);
        // An absent contact must leave no label at all. An empty or hidden one would still be
        // found by name and fail here.
        EXPECT_EQ(site != nullptr, c.siteShown) << c.website.toStdString();
        EXPECT_EQ(mail != nullptr, c.mailShown) << c.support.toStdString();
        if (mail) {
            EXPECT_TRUE(mail->text().contains(c.support));
        }
    }
}

TEST_F(AboutTest, TheNoticesSheetShowsTheBuiltInTextLeftToRightAndEscapeClosesIt)
{
    // Arabic makes the interface run right to left, so the notices' own left-to-right direction
    // can be told apart from it.
    settings->setLanguage(L10n::Language::ar);
    QWidget window;
    // The window is the parent and deletes the view when the test ends.
    auto *view = new AboutSettingsView(resolved(services()), &window);
    window.show();
    view->showNotices();
    QDialog *sheet = view->notices();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto *text = sheet->findChild<QPlainTextEdit *>(u"notices"_qs);
    EXPECT_EQ(text->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
    for (const char *library : { "Qt", "libvips", "libwebp", "Exiv2", "FFmpeg", "Poppler", "qpdf", "LibreOffice", "libarchive",
                                 "Tesseract", "libcurl", "OpenSSL", "libsecret", "libcanberra", "Material Design icons" }) {
        EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8(library))) << library;
    }
    // The introduction is the interface's: Arabic and right to left here,
    // above the libraries' own left-to-right notices.
    auto *intro = sheet->findChild<QLabel *>(u"intro"_qs);
    ASSERT_NE(intro, nullptr);
    // The path in it joined to stand on one line, which changes none of its words.
    EXPECT_EQ(QString(intro->text()).remove(QChar(0x2060)),
        L10n::text(u"about.acknowledgements.intro", shell::appDisplayName(), u"/usr/share/doc/<package>/copyright"_qs));
    EXPECT_TRUE(intro->text().isRightToLeft());
    EXPECT_EQ(intro->layoutDirection(), Qt::RightToLeft);
    // Words from the English introduction. They must not stand in the libraries' text, where they
    // would stay English under an Arabic interface.
    EXPECT_FALSE(text->toPlainText().contains(u"uses the following libraries"_qs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The sheet counts as gone only once the pending events have run, so the view is asked after
    // this.
    settle();
    EXPECT_EQ(view->notices(), nullptr);
}

TEST_F(AboutTest, MissingOrBrokenNoticesReadAsEmpty)
{
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.filePath(u"missing.txt"_qs)), QString());
    // The bytes ff and fe cannot occur in UTF-8. One bad byte empties the whole result, so not
    // even the readable "ok" is kept.
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.write(u"bad.txt"_qs, "ok \xff\xfe")), QString());
    // The two bytes c3 a9 are one letter in UTF-8, U+00E9, so the five bytes of the file read as
    // four characters.
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.write(u"good.txt"_qs, "caf\xc3\xa9")), u"caf\u00e9"_qs);
    AcknowledgementsView view(dir.filePath(u"missing.txt"_qs));
    EXPECT_TRUE(view.findChild<QPlainTextEdit *>(u"notices"_qs)->toPlainText().isEmpty());
}

} // namespace

namespace
{

// The notices' introduction as it is drawn `width` wide: its lines from top
// to bottom, each as its letters stand from left to right, without marks.
QStringList drawnLines(QWidget &intro, int width)
{
    // The height is set together with the width because narrower text wraps to more lines, and the
    // recorder below is made as large as the widget.
    intro.resize(width, intro.heightForWidth(width));
    test::TextRecorder recorder(intro.size());
    intro.render(&recorder);
    return recorder.lines();
}

} // namespace

// The path in the notices' introduction stands whole on one line, whatever
// the width the introduction wraps at, in both languages; and the sheet's
// title is drawn in the title look of every sheet.
TEST_F(AboutTest, TheNoticesPathStaysWholeOnOneLine)
{
    QWidget window;
    window.resize(900, 640);
    const QString path = AcknowledgementsView::introPath();
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        // The view lies on the stack but has a parent. It is destroyed at the end of each pass,
        // before the window, so the window does not delete it again.
        AboutSettingsView view(resolved(services()), &window);
        view.showNotices();
        settle();
        QDialog *sheet = view.notices();
        ASSERT_NE(sheet, nullptr);
        auto *intro = sheet->findChild<QLabel *>(u"intro"_qs);
        ASSERT_NE(intro, nullptr);
        // From the sheet's own width down to where the path only just fits.
        const int least = intro->fontMetrics().horizontalAdvance(path) + 8;
        // Steps of 7 pixels try many different line breaks. From 400 down to a least width of 380
        // the widths are 400, 393 and 386.
        for (int width = intro->width(); width >= least; width -= 7) {
            const QStringList lines = drawnLines(*intro, width);
            // With a single line the path would be whole without any wrapping, and the count below
            // would prove nothing.
            ASSERT_GE(lines.size(), 2) << width;
            const int holding = int(
                std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(path); }));
            EXPECT_EQ(holding, 1) << L10n::rawValue(language).toStdString() << " at " << width << ": "
                                  << lines.join(u" / ").toStdString();
        }

        test::TextRecorder recorder(sheet->size());
        sheet->render(&recorder);
        // The title is found by its words. Direction marks are dropped on both sides, since the
        // drawn run may carry marks that the plain text lacks.
        const auto title = std::find_if(recorder.runs.begin(), recorder.runs.end(), [](const auto &run) {
            return L10n::withoutDirectionMarks(run.given)
                == L10n::withoutDirectionMarks(L10n::text(u"about.acknowledgements"));
        });
        ASSERT_NE(title, recorder.runs.end());
        EXPECT_EQ(title->font.pixelSize(), ui::TextStyle::sheetTitle().pixelSize());
        EXPECT_EQ(title->font.weight(), ui::TextStyle::sheetTitle().weight());
        // The sheet is closed and the events are run before this pass's view is destroyed and the
        // next language is set.
        sheet->close();
        settle();
    }
}
