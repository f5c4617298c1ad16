// Whether a compositor runs, as the application's windows ask it when they
// open: a stand-in compositor (another client taking the compositing
// manager's selection) starts and stops, and the answer follows each change,
// as does a wheel that is open meanwhile.

#include "desktop/compositorwatch.h"
#include "desktop/x11windows.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"

#include "support/petalaction.h"
#include "support/testsupport.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Another client that owns the compositing manager's selection of screen 0
// while it lives; its selection goes with its connection.
class StandInCompositor final {
public:
    StandInCompositor()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
        if (atom) {
            xcb_set_selection_owner(m_connection, window, atom->atom, XCB_CURRENT_TIME);
            std::free(atom);
            m_owns = true;
        }
        xcb_flush(m_connection);
    }
    ~StandInCompositor() { xcb_disconnect(m_connection); }
    Q_DISABLE_COPY_MOVE(StandInCompositor)

    bool owns() const { return m_owns; }

private:
    xcb_connection_t *m_connection;
    bool m_owns = false;
};

TEST(X11Compositor, TheAnswerFollowsTheCompositorsSelectionAsItComesAndGoes)
{
    ASSERT_NE(desktop::applicationConnection(), nullptr) << "needs the X server";
    ASSERT_FALSE(desktop::compositorRunning()) << "the test's X server runs no compositor";
    {
        StandInCompositor compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(waitUntil([] { return desktop::compositorRunning(); }, 5s));
    }
    // The compositor quits: its selection goes with its connection.
    EXPECT_TRUE(waitUntil([] { return !desktop::compositorRunning(); }, 5s));
}

// The depth of `window` and whether it is mapped, as the X server has them.
std::pair<int, bool> depthAndMapped(WId window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const auto id = xcb_window_t(window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const std::pair<int, bool> answer { geometry ? geometry->depth : 0,
                                        attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE };
    std::free(geometry);
    std::free(attributes);
    xcb_disconnect(c);
    return answer;
}

// A wheel open without a compositor is cut and opaque, in a window without
// alpha (the server would keep an unseen copy of one with alpha, filled at
// every map); one that starts makes it translucent and whole at once, in a
// window with alpha, still shown; when it stops the wheel is cut again.
TEST(X11Compositor, AnOpenWheelFollowsACompositorThatStartsAndStops)
{
    ASSERT_FALSE(desktop::compositorRunning()) << "the test's X server runs no compositor";
    wheelui::WheelModel model;
    wheelui::WheelPanel panel(model, {});
    model.setPetals(petalActions(6), actions::ActionMode::convert);
    model.setPhase({ wheelui::WheelModel::Phase::open });
    model.setBloomed(true);
    panel.place(QPoint(400, 300), model.geometry());
    panel.show();
    EXPECT_FALSE(panel.translucent());
    EXPECT_FALSE(panel.mask().isEmpty());
    const auto shownAtDepth = [&](int depth) {
        return waitUntil([&] { return depthAndMapped(panel.winId()) == std::pair(depth, true); }, 5s);
    };
    EXPECT_TRUE(shownAtDepth(24));
    {
        StandInCompositor compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(waitUntil([&] { return panel.translucent(); }, 5s));
        EXPECT_TRUE(panel.mask().isEmpty());
        EXPECT_TRUE(shownAtDepth(32));
        EXPECT_TRUE(panel.isVisible());
    }
    EXPECT_TRUE(waitUntil([&] { return !panel.translucent(); }, 5s));
    EXPECT_FALSE(panel.mask().isEmpty());
    EXPECT_TRUE(shownAtDepth(24));
    EXPECT_TRUE(panel.isVisible());
}

TEST(X11Compositor, TheSelectionIsTheDisplaysScreens)
{
    const std::pair<const char *, const char *> cases[] = {
        { ":0", "_NET_WM_CM_S0" },     { ":1.2", "_NET_WM_CM_S2" },          { "host:0.1", "_NET_WM_CM_S1" },
        { "", "_NET_WM_CM_S0" },       { "localhost:10.0", "_NET_WM_CM_S0" }, { "[::1]:3.1", "_NET_WM_CM_S1" },
        { ":5.x", "_NET_WM_CM_S0" },
    };
    for (const auto &[display, selection] : cases) {
        EXPECT_EQ(desktop::CompositorWatch::selectionName(display), QByteArray(selection)) << display;
    }
}

} // namespace
