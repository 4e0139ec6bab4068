// The X display's connection, as far as the host needs it: what happens
// when it is lost. GLFW talks to the display through Xlib and sets no
// handler for a lost connection.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

#include "host/platform/hx_platform.h"

namespace {

std::atomic<void (*)()> g_onDisplayLost{nullptr};

// Never returns into Xlib: it would end the process with its own status.
int OnIoError(Display *) {
    if (void (*handler)() = g_onDisplayLost.load()) handler();
    std::_Exit(1);
}

}  // namespace

void platform_OnDisplayLost(void (*handler)()) {
    g_onDisplayLost = handler;
    XSetIOErrorHandler(handler ? OnIoError : nullptr);
}
