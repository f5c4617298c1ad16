#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

namespace ostrel::shell {

class AppSettings;

// Qt's own side of the interface language: its texts (a text field's context
// menu, standard dialog buttons, the file dialog) from Debian's Qt
// translations (qt6-translations-l10n) for "ar", none for English; and the
// application's layout direction, right to left in Arabic, which every
// painter and every window without a direction of its own starts from.
// Applied once the settings have applied the stored language, and again
// whenever it changes. Lives on the main thread for as long as the
// application object.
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
