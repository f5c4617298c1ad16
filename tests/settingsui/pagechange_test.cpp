#include "windowfixture.h"

#include "settings/onboardingview.h"
#include "settings/onboardingwindowcontroller.h"
#include "settings/settingstab.h"
#include "settings/settingswindowcontroller.h"

#include <QAbstractButton>

using namespace ostrel;
using namespace ostrel::settings;
using localisation::L10n;

namespace {

// A window's surface as the X server keeps it: what a repaint does not
// cover stays from before. The first picture is drawn over a loud colour.
class Surface {
public:
    explicit Surface(QWidget &window)
        : m_window(window)
        , m_image(window.size(), QImage::Format_RGB32)
    {
        m_image.fill(Qt::magenta);
    }

    // Paints the window over what the surface holds.
    const QImage &repaint()
    {
        m_window.render(&m_image);
        return m_image;
    }

    // The window painted on a fresh surface of another colour.
    QImage fresh() const
    {
        QImage image(m_window.size(), QImage::Format_RGB32);
        image.fill(Qt::green);
        m_window.render(&image);
        return image;
    }

private:
    QWidget &m_window;
    QImage m_image;
};

// How many pixels differ between two pictures of one size.
int differing(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

class PageChangeTest : public test::WindowFixture {
};

} // namespace

// A tab replaced by another leaves no pixel of it behind: the new tab, drawn
// over the old one, is the new tab alone.
TEST_F(PageChangeTest, ASettingsTabLeavesNothingOfThePreviousTab)
{
    const std::pair<SettingsTab, SettingsTab> changes[] = {
        { SettingsTab::petals, SettingsTab::about },
        { SettingsTab::general, SettingsTab::wheels },
        { SettingsTab::about, SettingsTab::general },
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        SettingsWindowController controller(services());
        for (const auto &[from, to] : changes) {
            controller.show(from);
            settle();
            Surface surface(*controller.window());
            surface.repaint();
            controller.show(to);
            settle();
            EXPECT_EQ(differing(surface.repaint(), surface.fresh()), 0)
                << rawValue(from).toStdString() << " to " << rawValue(to).toStdString() << " in "
                << L10n::rawValue(language).toStdString();
        }
        controller.window()->close();
    }
}

TEST_F(PageChangeTest, AWelcomePageLeavesNothingOfThePreviousPage)
{
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        settings->setLanguage(language);
        OnboardingWindowController controller(services());
        controller.show(0);
        settle();
        Surface surface(*controller.window());
        surface.repaint();
        const int pages = 3;
        for (int page = 1; page < pages; ++page) {
            controller.view()->mainButton()->click();
            settle();
            ASSERT_EQ(controller.view()->page(), page);
            EXPECT_EQ(differing(surface.repaint(), surface.fresh()), 0)
                << "page " << page << " in " << L10n::rawValue(language).toStdString();
        }
        controller.window()->close();
    }
}
