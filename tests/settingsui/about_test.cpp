#include "windowfixture.h"

#include "settings/aboutsettingsview.h"
#include "shell/appinfo.h"
#include "settings/acknowledgementsview.h"
#include "settings/settingrow.h"
#include "ui/glasstoggle.h"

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
    toggle->click();
    EXPECT_FALSE(reports);
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(reports);

    view.findChild<QAbstractButton *>(u"checkUpdates"_qs)->click();
    EXPECT_EQ(updateChecks, 1);

    settings::WindowServices withContacts = services();
    withContacts.supportAddress = u"help@ostreltools.example"_qs;
    AboutSettingsView linked(resolved(withContacts));
    Q_EMIT linked.findChild<QLabel *>(u"support"_qs)->linkActivated(u"mailto:help@ostreltools.example"_qs);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].scheme(), u"mailto"_qs);
    EXPECT_EQ(AboutSettingsView::makerName(u"ar"), QStringLiteral(OSTREL_TEST_MAKER_AR));
    EXPECT_NE(AboutSettingsView::makerName(u"ar"), AboutSettingsView::makerName(u"en"));
}

TEST_F(AboutTest, OnlyTheContactsTheBuildHasAreLinked)
{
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
        EXPECT_EQ(site != nullptr, c.siteShown) << c.website.toStdString();
        EXPECT_EQ(mail != nullptr, c.mailShown) << c.support.toStdString();
        if (mail) {
            EXPECT_TRUE(mail->text().contains(c.support));
        }
    }
}

TEST_F(AboutTest, TheNoticesSheetShowsTheBuiltInTextLeftToRightAndEscapeClosesIt)
{
    settings->setLanguage(L10n::Language::ar);
    QWidget window;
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
    EXPECT_EQ(intro->text(), L10n::text(u"about.acknowledgements.intro", shell::appDisplayName(), u"/usr/share/doc/<package>/copyright"_qs));
    EXPECT_TRUE(intro->text().isRightToLeft());
    EXPECT_EQ(intro->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(text->toPlainText().contains(u"uses the following libraries"_qs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->notices(), nullptr);
}

TEST_F(AboutTest, MissingOrBrokenNoticesReadAsEmpty)
{
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.filePath(u"missing.txt"_qs)), QString());
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.write(u"bad.txt"_qs, "ok \xff\xfe")), QString());
    EXPECT_EQ(AcknowledgementsView::readNotices(dir.write(u"good.txt"_qs, "caf\xc3\xa9")), u"caf\u00e9"_qs);
    AcknowledgementsView view(dir.filePath(u"missing.txt"_qs));
    EXPECT_TRUE(view.findChild<QPlainTextEdit *>(u"notices"_qs)->toPlainText().isEmpty());
}

} // namespace
