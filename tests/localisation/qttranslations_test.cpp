/*
 * Checks that the texts Qt supplies by itself, here a line edit's context menu and a dialog's
 * Cancel button, follow the language chosen in the settings. The helpers build a fresh widget on
 * each call, so they return the texts in force at that moment. The test records the English texts,
 * switches to Arabic and back while a QtTranslations object is alive, and compares the result with
 * the record.
 */
#include "actions/actionregistry.h"
#include "desktop/fakeloginitem.h"
#include "shell/appsettings.h"
#include "shell/qttranslations.h"
#include "shell/userdefaults.h"

#include "localisation/l10n.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using ostrel::localisation::L10n;
using ostrel::shell::AppSettings;

namespace {

QStringList contextMenuTexts()
{
    // The caller owns the menu. It is declared after the field so that it is destroyed first.
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            texts.append(action->text());
        }
    }
    return texts;
}

QString cancelButtonText()
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// One Arabic letter is enough, even among Latin text. An empty list gives false, so a menu without
// texts cannot pass as Arabic.
bool hasArabicLetter(const QStringList &texts)
{
    for (const QString &text : texts) {
        for (const QChar c : text) {
            if (c.script() == QChar::Script_Arabic) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage)
{
    ostrel::test::TempDir dir;
    ostrel::shell::UserDefaults defaults(dir.filePath(u"OstrelTools.conf"_s));
    ostrel::actions::ActionRegistry registry { {} };
    AppSettings settings(ostrel::shell::AppSettingsServices {
        .defaults = &defaults,
        .loginItem = std::make_shared<ostrel::desktop::FakeLoginItem>(),
        .registry = &registry,
    });
    settings.setLanguage(L10n::Language::en);
    const QStringList english = contextMenuTexts();
    const QString englishCancel = cancelButtonText();
    // Shows that the starting texts hold no Arabic, so that finding some later proves a switch.
    ASSERT_FALSE(hasArabicLetter(english));
    {
        ostrel::shell::QtTranslations translations(settings);
        EXPECT_EQ(translations.installedLanguage(), QString());

        // Choosing Arabic switches Qt's texts and Qt's own layout direction.
        settings.setLanguage(L10n::Language::ar);
        EXPECT_EQ(translations.installedLanguage(), u"ar"_s) << ostrel::shell::QtTranslations::folder().toStdString();
        EXPECT_TRUE(hasArabicLetter(contextMenuTexts())) << contextMenuTexts().join(u'|').toStdString();
        EXPECT_TRUE(hasArabicLetter({ cancelButtonText() })) << cancelButtonText().toStdString();
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

        // And back.
        settings.setLanguage(L10n::Language::en);
        EXPECT_EQ(translations.installedLanguage(), QString());
        EXPECT_EQ(contextMenuTexts(), english);
        EXPECT_EQ(cancelButtonText(), englishCancel);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }
    // The language held by L10n does not go away with the local settings object, so it is put back
    // for tests that run later in the same process.
    L10n::setLanguage(L10n::Language::system);
}
