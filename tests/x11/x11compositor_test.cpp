// Whether a compositor runs, as the application's windows ask it when they
// open: a stand-in compositor (another client taking the compositing
// manager's selection) starts and stops, and the answer follows each change.

#include "desktop/x11windows.h"

#include "support/testsupport.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

TEST(X11Compositor, TheAnswerFollowsTheCompositorsSelectionAsItComesAndGoes)
{
    ASSERT_NE(desktop::applicationConnection(), nullptr) << "needs the X server";
    ASSERT_FALSE(desktop::compositorRunning()) << "the test's X server runs no compositor";

    xcb_connection_t *compositor = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(compositor), 0);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(compositor)).data;
    const xcb_window_t window = xcb_generate_id(compositor);
    xcb_create_window(compositor, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        compositor, xcb_intern_atom(compositor, 0, quint16(name.size()), name.constData()), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(compositor, window, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_flush(compositor);
    EXPECT_TRUE(waitUntil([] { return desktop::compositorRunning(); }, 5s));

    // The compositor quits: its selection goes with its connection.
    xcb_disconnect(compositor);
    EXPECT_TRUE(waitUntil([] { return !desktop::compositorRunning(); }, 5s));
}

} // namespace
