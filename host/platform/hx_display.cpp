// The X display's connection, as far as the host needs it: what happens
// when it is lost, and whether it is. GLFW talks to the display through
// Xlib and sets no handler for a lost connection; the GL driver talks to it
// through xcb and faults when a reply never comes.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "host/platform/hx_platform.h"

namespace {

std::atomic<void (*)()> g_onDisplayLost{nullptr};

// GLFW's display's connection while GLFW is up.
std::atomic<xcb_connection_t *> g_connection{nullptr};

// Never returns into Xlib: it would end the process with its own status.
int OnIoError(Display *) {
    if (void (*handler)() = g_onDisplayLost.load()) handler();
    std::_Exit(1);
}

}  // namespace

void platform_OnDisplayLost(void (*handler)()) {
    g_onDisplayLost = handler;
    XSetIOErrorHandler(handler ? OnIoError : nullptr);
    // A write to the connection after the server has gone, when nothing
    // has read its end yet, would end the process by SIGPIPE; ignored, it
    // fails, and xcb and Xlib find the loss.
    signal(SIGPIPE, handler ? SIG_IGN : SIG_DFL);
}

void platform_WatchGlfwDisplay(bool up) {
    Display *display = up ? glfwGetX11Display() : nullptr;
    g_connection = display ? XGetXCBConnection(display) : nullptr;
}

bool platform_DisplayBroken() {
    xcb_connection_t *connection = g_connection.load();
    if (!connection) return false;
    // xcb has seen the connection fail (a reply that could not come).
    if (xcb_connection_has_error(connection)) return true;
    // Or the server has gone and nothing has read since: its end of the
    // socket is closed (a hang-up on a local socket, its half shut on TCP).
    pollfd socket{xcb_get_file_descriptor(connection), POLLRDHUP, 0};
    return poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

void platform_EndIfDisplayBroken() {
    void (*handler)() = g_onDisplayLost.load();
    if (!handler || !platform_DisplayBroken()) return;
    // Called from a fault's handler, the fault's signal is blocked here,
    // and a second fault inside the ending (in its save) would then end
    // the process by that signal's default action, with nothing printed.
    // Unblocked, it comes back to the ending, which ends the process.
    sigset_t faults;
    sigemptyset(&faults);
    for (int sig : {SIGSEGV, SIGILL, SIGFPE, SIGBUS}) sigaddset(&faults, sig);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    handler();
    std::_Exit(1);
}
