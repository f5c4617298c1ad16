#include "applanguage.h"

#include "palette.h"

#include "localisation/l10n.h"

#include <QPalette>
#include <QWidget>

namespace ostrel::ui {

AppLanguage::Environment AppLanguage::forLanguageCode(QStringView code)
{
    if (code == u"ar") {
        // Arabic as written with Western digits, "." as the decimal point and
        // "," for grouping: the United Arab Emirates' conventions, which Qt
        // offers without a numbering-system override.
        return { Qt::RightToLeft, QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates) };
    }
    return { Qt::LeftToRight, QLocale(QLocale::English, QLocale::UnitedStates) };
}

AppLanguage::Environment AppLanguage::current()
{
    return forLanguageCode(localisation::L10n::uiLanguageCode());
}

void AppLanguage::apply(QWidget *root)
{
    if (!root) {
        return;
    }
    const Environment environment = current();
    root->setLayoutDirection(environment.direction);
    root->setLocale(environment.locale);
    QPalette palette = root->palette();
    // Our windows are dark: every standard control in them too.
    Palette::applyDarkControls(palette);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Link, Palette::green());
        palette.setColor(group, QPalette::LinkVisited, Palette::green());
    }
    root->setPalette(palette);
}

} // namespace ostrel::ui
