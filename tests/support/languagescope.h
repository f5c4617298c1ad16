#pragma once

#include "localisation/l10n.h"

namespace ostrel::test {

// Sets the interface language for the life of a test and restores the one
// before it afterwards.
class LanguageScope final {
public:
    explicit LanguageScope(localisation::L10n::Language language)
        : m_previous(localisation::L10n::language())
    {
        localisation::L10n::setLanguage(language);
    }
    ~LanguageScope() { localisation::L10n::setLanguage(m_previous); }
    LanguageScope(const LanguageScope &) = delete;
    LanguageScope &operator=(const LanguageScope &) = delete;

private:
    localisation::L10n::Language m_previous;
};

} // namespace ostrel::test
