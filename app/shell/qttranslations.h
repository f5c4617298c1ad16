#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

namespace ostrel::shell {

class AppSettings;

// Qt's own texts (a text field's context menu, standard dialog buttons, the
// file dialog) in the interface language: Debian's Qt translations
// (qt6-translations-l10n) for "ar", none for English. Installed once the
// settings have applied the stored language, and swapped whenever it
// changes; an Arabic translation also turns Qt's own windows right to left.
// Lives on the main thread for as long as the application object.
class QtTranslations final : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(AppSettings &settings, QObject *parent = nullptr);
    ~QtTranslations() override;
    Q_DISABLE_COPY_MOVE(QtTranslations)

    // Loads the translation of the current interface language, replacing the
    // one installed before. False when the language has a translation that
    // could not be loaded (Qt then speaks English).
    bool apply();
    // The installed translation's language ("ar"), or empty for none.
    QString installedLanguage() const { return m_installed; }

    // Where Qt's translation files are looked for.
    static QString folder();

private:
    std::unique_ptr<QTranslator> m_translator;
    QString m_installed;
};

} // namespace ostrel::shell
