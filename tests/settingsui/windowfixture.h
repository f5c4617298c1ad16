#pragma once

#include "actions/fakeaction.h"
#include "runner/fakes.h"
#include "support/testsupport.h"

#include "actions/actionregistry.h"
#include "desktop/fakehotkey.h"
#include "desktop/fakeloginitem.h"
#include "desktop/urlopener.h"
#include "localisation/l10n.h"
#include "settings/windowservices.h"
#include "shell/appsettings.h"
#include "shell/settingsclients.h"
#include "shell/userdefaults.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

// The orb and the downloads centre as the store reaches them: each call is
// counted.
struct CountingOrb final : shell::OrbSettingsTarget {
    void applySettings() override { ++applied; }
    int applied = 0;
};
struct CountingClipboardWatch final : shell::ClipboardWatchTarget {
    void watchClipboard() override { ++watched; }
    int watched = 0;
};
struct RecordingOpener final : desktop::UrlOpener {
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// An action whose title is a format name, as conversion petals have.
class TitledAction final : public actions::DeclaredAction {
public:
    TitledAction(QString id, actions::ActionMode mode, int sortOrder, QString title)
        : DeclaredAction({ std::move(id), mode, QStringLiteral("tool.resize"), QStringLiteral("photo"), sortOrder })
        , m_title(std::move(title))
    {
    }
    std::optional<QString> titleOverride() const override { return m_title; }
    actions::ActionInteraction interaction() const override { return actions::ActionInteraction::immediate(); }
    bool accepts(const actions::ActionInput &) const override { return true; }
    actions::ActionResult run(const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) const override
    {
        return {};
    }

private:
    QString m_title;
};

// The windows' world: a settings store over its own file with a fake login
// item, the orb and clipboard seams counted, a small registry, recorded
// steps, links and update checks, a folder chooser the test answers, and a
// data folder of its own. English unless a test says otherwise; the
// language is put back afterwards.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture()
    {
        localisation::L10n::setLanguage(localisation::L10n::Language::en);
        settings->setOrbTarget(&orb);
        settings->setClipboardWatchTarget(&clipboardWatch);
    }
    ~WindowFixture() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        localisation::L10n::setLanguage(localisation::L10n::Language::system);
    }

    settings::WindowServices services()
    {
        return settings::WindowServices {
            .settings = settings.get(),
            .registry = &registry,
            .telemetry = &telemetry,
            .opener = &opener,
            .hotKey = &hotKey,
            .reportsEnabled = [this] { return reports; },
            .setReportsEnabled = [this](bool on) { reports = on; },
            .checkForUpdates = [this] { ++updateChecks; },
            .chooseFolder = [this](QWidget *) { return chosenFolder; },
            .dataFolder = dir.filePath(QStringLiteral("data")),
            .acknowledgementsPath = {},
        };
    }

    // Runs what the event loop has queued (deferred rebuilds).
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QVariant stored(const QString &key)
    {
        return defaults.value(key);
    }

    TempDir dir;
    shell::UserDefaults defaults { dir.filePath(QStringLiteral("config/OstrelTools.conf")) };
    std::shared_ptr<desktop::FakeLoginItem> login = std::make_shared<desktop::FakeLoginItem>();
    actions::ActionRegistry registry { {
        fake(QStringLiteral("tools.image.a"), actions::ActionMode::tools, 1),
        fake(QStringLiteral("tools.image.b"), actions::ActionMode::tools, 2),
        fake(QStringLiteral("tools.image.c"), actions::ActionMode::tools, 3),
        fake(QStringLiteral("tools.image.d"), actions::ActionMode::tools, 4),
        std::make_shared<TitledAction>(QStringLiteral("convert.image.png"), actions::ActionMode::convert, 1, QStringLiteral("PNG")),
        std::make_shared<TitledAction>(QStringLiteral("convert.pdf.png"), actions::ActionMode::convert, 2, QStringLiteral("PNG")),
        std::make_shared<TitledAction>(QStringLiteral("convert.document.pdf"), actions::ActionMode::convert, 3, QStringLiteral("PDF")),
    } };
    std::unique_ptr<shell::AppSettings> settings
        = std::make_unique<shell::AppSettings>(shell::AppSettingsServices { &defaults, login, &registry });
    CountingOrb orb;
    CountingClipboardWatch clipboardWatch;
    FakeTelemetry telemetry;
    RecordingOpener opener;
    desktop::FakeHotKey hotKey;
    bool reports = true;
    int updateChecks = 0;
    std::optional<QString> chosenFolder;
};

// Saves a render for review as <build>/test-renders/<name>.png.
inline void saveRender(QWidget &widget, const QString &name)
{
    const QString folder = QStringLiteral(OSTREL_RENDER_DIR);
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + u'/' + name + u".png");
}

} // namespace ostrel::test
