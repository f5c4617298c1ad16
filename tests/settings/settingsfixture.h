#pragma once

#include "actions/fakeaction.h"
#include "support/testsupport.h"

#include "actions/actionregistry.h"
#include "desktop/fakeloginitem.h"
#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "shell/userdefaults.h"

#include <QFile>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace ostrel::test {

inline QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items) {
        list.append(QString::fromUtf8(item));
    }
    return list;
}

// A settings store over its own INI file in a temporary folder, a fake login
// item and a small registry. The interface language is put back afterwards.
class SettingsFixture : public ::testing::Test {
protected:
    void TearDown() override { localisation::L10n::setLanguage(localisation::L10n::Language::system); }

    // Writes the INI file the store will load.
    void writeIni(const QByteArray &text) { dir.write(QStringLiteral("config/OstrelTools.conf"), text); }

    shell::UserDefaults &defaults()
    {
        if (!m_defaults) {
            m_defaults = std::make_unique<shell::UserDefaults>(path);
        }
        return *m_defaults;
    }

    std::unique_ptr<shell::AppSettings> makeSettings()
    {
        return std::make_unique<shell::AppSettings>(shell::AppSettingsServices { &defaults(), login, &registry });
    }

    // Flushes, then gives the file's text.
    QString fileText()
    {
        defaults().flush();
        return QString::fromUtf8(readAll(path));
    }

    TempDir dir;
    QString path = dir.filePath(QStringLiteral("config/OstrelTools.conf"));
    std::shared_ptr<desktop::FakeLoginItem> login = std::make_shared<desktop::FakeLoginItem>();
    actions::ActionRegistry registry { {
        fake(QStringLiteral("tools.a"), actions::ActionMode::tools, 1),
        fake(QStringLiteral("tools.b"), actions::ActionMode::tools, 2),
        fake(QStringLiteral("tools.c"), actions::ActionMode::tools, 3),
        fake(QStringLiteral("tools.d"), actions::ActionMode::tools, 4),
        fake(QStringLiteral("tools.e"), actions::ActionMode::tools, 5),
        fake(QStringLiteral("convert.x"), actions::ActionMode::convert, 1),
    } };

private:
    std::unique_ptr<shell::UserDefaults> m_defaults;
};

} // namespace ostrel::test
