#include "qttranslations.h"

#include "appsettings.h"

#include "localisation/l10n.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ostrel::shell {

QtTranslations::QtTranslations(AppSettings &settings, QObject *parent)
    : QObject(parent)
{
    connect(&settings, &AppSettings::languageChanged, this, [this] { apply(); });
    apply();
}

QtTranslations::~QtTranslations()
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

QString QtTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::apply()
{
    const QString language = localisation::L10n::uiLanguageCode();
    // Every painter starts in the application's direction, so text that Qt
    // draws itself (a combo box's choice, a button, a menu item) reads right
    // to left in Arabic, whatever its first letter. Set here rather than
    // left to the translation, so that it holds without one.
    QGuiApplication::setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    if (language == m_installed) {
        return true;
    }
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
        m_installed.clear();
    }
    // English is Qt's own language: nothing to load.
    if (language != u"ar") {
        return true;
    }
    // "qt_ar" gathers the Arabic catalogues of every Qt module.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Arabic), QStringLiteral("qt"), QStringLiteral("_"), folder())) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    m_installed = language;
    return true;
}

} // namespace ostrel::shell
