#include "mapprimer.h"

#include "xconnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ostrel::x11 {

namespace {

// The server's allocator hands a freed block of this size back from its
// heap only from the second time on (the first goes straight back to the
// system): two rounds.
constexpr int primingRounds = 2;

} // namespace

void primeAlphaWindowMap(QSize size)
{
    if (size.isEmpty()) {
        return;
    }
    const std::unique_ptr<XConnection> x = XConnection::open();
    if (!x) {
        return;
    }
    Display *display = x->display();
    XVisualInfo visual {};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) {
        return;
    }
    const Colormap colormap = XCreateColormap(display, x->root(), visual.visual, AllocNone);
    XSetWindowAttributes attributes {};
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.override_redirect = True;
    for (int round = 0; round < primingRounds; ++round) {
        // Wholly left of and above the screen: mapped, but no pixel shows.
        const Window window = XCreateWindow(display,
                                            x->root(),
                                            -2 * size.width(),
                                            -2 * size.height(),
                                            unsigned(size.width()),
                                            unsigned(size.height()),
                                            0,
                                            visual.depth,
                                            InputOutput,
                                            visual.visual,
                                            CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect,
                                            &attributes);
        XMapWindow(display, window);
        XSync(display, False);
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XFreeColormap(display, colormap);
    XSync(display, False);
}

} // namespace ostrel::x11
