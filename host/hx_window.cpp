// The window, its GL context, the GLFW callbacks and the main loop.
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/hx_game.h"
#include "host/hx_gl.h"
#include "host/hx_keys.h"
#include "host/platform/hx_platform.h"

// Raised by one each time SetDeviceWindow creates a window, and with it a new GL context, and only
// after creation has succeeded.
int host_GLContextSeq = 0;

namespace {

// Nothing thrown may unwind through GLFW's C frames. Thrown objects of the
// app end the process inside the host events; anything else ends here.
template <class F>
void Guarded(const char *callback, F body) {
    // Any exception from a callback body is caught here. The buffer is flushed before abort
    // because abort does not flush stdio, so the message would otherwise be lost.
    try {
        body();
    } catch (...) {
        std::printf("Velmora: unexpected exception in the %s callback\n", callback);
        std::fflush(stdout);
        std::abort();
    }
}

// May return null, and every callback checks for that before it forwards anything.
HxGlfwGame *Host() { return host_GlfwGame; }

}  // namespace

// ---------------------------------------------------------------------------
// Window.

void HxGlfwGame::ReleaseHeldKeys() {
    // Destroying the window means GLFW will never send the releases for keys held at that moment.
    // So a KeyUp goes to the app for every translatable key still reported down.
    if (!window) return;
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
        // Translate first: GLFW reports an error for numbers that are not keys.
        int code = TranslateKey(key);
        if (code != 0 && glfwGetKey(window, key) == GLFW_PRESS) KeyEvent(event_KeyUp, code);
    }
}

void HxGlfwGame::SetDeviceWindow(int w, int h, int flags) {
    // Cleared so that PollEvents does not suspend a new window before it has first gained focus.
    focusSeen = false;
    if (window) {
        // Must come before glfwDestroyWindow, because glfwGetKey needs the live window.
        ReleaseHeldKeys();
        glfwDestroyWindow(window);
        window = nullptr;
    }
    const bool fullscreenWanted = (flags & WindowFlag_Fullscreen) != 0;
    GLFWmonitor *monitor = nullptr;
    if (fullscreenWanted) {
        // With the second-monitor flag and two or more monitors, index 1 is used; otherwise index
        // 0. For example, the flag with one monitor still picks monitor 0.
        int count = 0;
        GLFWmonitor **monitors = glfwGetMonitors(&count);
        // No monitor at all: fall back to a window.
        if (monitors && count > 0) monitor = monitors[(flags & WindowFlag_SecondMonitor) && count > 1 ? 1 : 0];
    }
    // A fullscreen request with no monitor found quietly becomes a windowed one.
    const bool fullscreen = monitor != nullptr;

    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, (flags & WindowFlag_DepthBuffer) ? 32 : 0);
    glfwWindowHint(GLFW_STENCIL_BITS, (flags & WindowFlag_StencilBuffer) ? 8 : 0);
    glfwWindowHint(GLFW_RESIZABLE, (flags & WindowFlag_Resizable) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, (flags & WindowFlag_Decorated) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, (flags & WindowFlag_Floating) ? GLFW_TRUE : GLFW_FALSE);
    // Windowed ones start hidden so they can be centred before they are shown, as the code below
    // does.
    glfwWindowHint(GLFW_VISIBLE, fullscreen ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & WindowFlag_SingleBuffer) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_REFRESH_RATE, 60);

    // A non-null monitor makes the window fullscreen on it. Passing nullptr as the share argument
    // gives a context that shares no objects with an earlier one.
    GLFWwindow *created = glfwCreateWindow(w, h, "Velmora", monitor, nullptr);
    if (!created) {
        // Not the program's failure when the display has gone meanwhile.
        platform_EndIfDisplayBroken();
        lang_Print(String(u"glfwCreateWindow FAILED!"));
        std::abort();
    }
    window = created;
    width = w;
    height = h;
    host_GLContextSeq += 1;
    if (!fullscreen) {
        // Centres on the desktop size. For example, a 1920x1080 desktop with a 1280x720 window
        // gives position (320, 180). The result is negative when the window is larger than the
        // desktop.
        glfwSetWindowPos(window, (desktopMode[0] - w) / 2, (desktopMode[1] - h) / 2);
        glfwShowWindow(window);
    }
    glfwMakeContextCurrent(window);
    // The swap interval belongs to the current context, so the stored value is applied again to
    // every new one. A negative value leaves GLFW's default.
    if (swapInterval >= 0) glfwSwapInterval(swapInterval);
    // Entry points are loaded only once the new context is current.
    gl_LoadEntryPoints();
    // Looking a name up succeeds for any name here, so check the version
    // and the entries the program calls before anything draws.
    if (!gl_HasVersion(3, 0) || !gl_CheckRequiredEntryPoints()) {
        platform_EndIfDisplayBroken();
        lang_Print(String(u"OpenGL 3.0 or newer is needed, with framebuffer objects and mipmap generation"));
        std::abort();
    }
    // Callbacks belong to each window, so they are installed again on every new window.
    glfwSetKeyCallback(window, OnKey);
    glfwSetCharCallback(window, OnChar);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetCursorPosCallback(window, OnCursorPos);
    glfwSetWindowCloseCallback(window, OnWindowClose);
    glfwSetWindowSizeCallback(window, OnWindowSize);
}

void HxGlfwGame::SetSwapInterval(int interval) {
    // Kept for later windows; applied now only when there is a window and the value is not
    // negative.
    swapInterval = interval;
    if (interval >= 0 && window) glfwSwapInterval(interval);
}

// ---------------------------------------------------------------------------
// Main loop.

double HxGlfwGame::GetTime() { return glfwGetTime(); }

int HxGlfwGame::SleepMillis(double seconds) {
    // Truncates toward zero, so 0.0257 s gives 25 ms. The test below also returns 0 for NaN, and
    // values above the int range are clamped.
    double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0.0)) return 0;
    if (ms > 2147483647.0) return 2147483647;
    return static_cast<int>(static_cast<int64_t>(ms));
}

void HxGlfwGame::Sleep(double seconds) { platform_SleepMs(SleepMillis(seconds)); }

void HxGlfwGame::SwapBuffers() {
    if (window) glfwSwapBuffers(window);
}
// Having no window counts as closing, which ends Run.
bool HxGlfwGame::WindowShouldClose() { return !window || glfwWindowShouldClose(window); }
bool HxGlfwGame::WindowFocused() { return window && glfwGetWindowAttrib(window, GLFW_FOCUSED); }
void HxGlfwGame::WaitForEvents() { glfwWaitEvents(); }
void HxGlfwGame::PollForEvents() { glfwPollEvents(); }

void HxGlfwGame::PollEvents() {
    // A suspended game blocks until an event arrives instead of spinning.
    if (suspended)
        WaitForEvents();
    else
        PollForEvents();
    // A termination signal is the close button by another way.
    if (platform_TakeTerminationRequest()) HandleWindowClose();
    // Zeroing nextUpdateTime on each change makes Run restart its schedule from the current time,
    // instead of catching up on the time spent suspended.
    if (WindowFocused()) {
        focusSeen = true;
        if (suspended) {
            ResumeGame();
            nextUpdateTime = 0.0;
        }
    } else if (closePending && suspended) {
        // Let the app see its close request: one pass of updates.
        ResumeGame();
        nextUpdateTime = 0.0;
    } else if (focusSeen && !suspended && !closePending) {
        // Not while a close request waits for its update: the app would
        // never see it (a logout unfocuses and closes in one step).
        SuspendGame();
        nextUpdateTime = 0.0;
    }
}

void HxGlfwGame::Run() {
    // The first window is decorated and has a depth buffer. StartGame runs only after the context
    // exists.
    SetDeviceWindow(host_WindowWidth, host_WindowHeight, WindowFlag_Decorated | WindowFlag_DepthBuffer);
    StartGame();
    for (;;) {
        if (WindowShouldClose()) return;
        RenderGame();
        SwapBuffers();
        // Zero means no schedule is running, so there is no wait.
        if (nextUpdateTime != 0.0) {
            double wait = nextUpdateTime - GetTime();
            if (wait > 0.0) Sleep(wait);
        }
        PollEvents();
        if (suspended) continue;
        // A rate of zero runs exactly one update per rendered frame.
        if (updateRate == 0) {
            UpdateGame();
            // Cleared only after the app has had an update in which to see the close key events.
            closePending = false;
            continue;
        }
        if (nextUpdateTime == 0.0) nextUpdateTime = GetTime();
        // Up to four updates per frame let the game catch up. For example, with a period of 1/60 s
        // and 0.1 s of lag, four updates move the schedule only about 0.067 s forward, so it is
        // reset to zero.
        for (int i = 0; i < 4; ++i) {
            UpdateGame();
            if (nextUpdateTime == 0.0) break;  // the update changed the rate
            nextUpdateTime += updatePeriod;
            if (nextUpdateTime > GetTime()) break;
            if (i == 3) nextUpdateTime = 0.0;  // behind: drop the missed updates
        }
        closePending = false;
    }
}

// ---------------------------------------------------------------------------
// Callbacks.

void HxGlfwGame::HandleKey(int glfwKey, int action) {
    // Keys without a code are ignored.
    int code = TranslateKey(glfwKey);
    if (code == 0) return;
    // A repeat counts as another press, so a held key keeps producing KeyDown and Character
    // events.
    if (action == GLFW_RELEASE)
        HandleKeyCode(code, false);
    else if (action == GLFW_PRESS || action == GLFW_REPEAT)
        HandleKeyCode(code, true);
}

void HxGlfwGame::HandleKeyCode(int code, bool down) {
    if (!down) return KeyEvent(event_KeyUp, code);
    KeyEvent(event_KeyDown, code);
    // A character is sent only when KeyToChar gives a non-zero value.
    if (int ch = KeyToChar(code)) KeyEvent(event_Character, ch);
}

void HxGlfwGame::HandleChar(unsigned int codepoint) { KeyEvent(event_Character, static_cast<int>(codepoint)); }

void HxGlfwGame::HandleMouseButton(int button, int action, double x, double y) {
    // Only GLFW buttons 0 to 2 (left, right, middle) reach the app.
    if (button < 0 || button > 2) return;
    if (action == GLFW_PRESS)
        MouseEvent(event_MouseDown, button, static_cast<float>(x), static_cast<float>(y), 0.0f);
    else if (action == GLFW_RELEASE)
        MouseEvent(event_MouseUp, button, static_cast<float>(x), static_cast<float>(y), 0.0f);
}

void HxGlfwGame::HandleCursorPos(double x, double y) {
    // Button -1 and a wheel value of 0 mark a plain move.
    MouseEvent(event_MouseMove, -1, static_cast<float>(x), static_cast<float>(y), 0.0f);
}

void HxGlfwGame::HandleScroll(double x, double y, double yOffset) {
    // Scrolling is sent as a move that carries the vertical wheel offset.
    MouseEvent(event_MouseMove, -1, static_cast<float>(x), static_cast<float>(y), static_cast<float>(yOffset));
}

void HxGlfwGame::HandleWindowClose() {
    // GLFW's close flag is cleared so that Run's WindowShouldClose check does not end the loop.
    // The app learns of the close through the key_WindowClose press and release pair. closePending
    // keeps PollEvents from suspending it before the next update.
    if (window) glfwSetWindowShouldClose(window, GLFW_FALSE);
    closePending = true;
    KeyEvent(event_KeyDown, key_WindowClose);
    KeyEvent(event_KeyUp, key_WindowClose);
}

void HxGlfwGame::HandleWindowSize(int w, int h) {
    // Only the size is recorded here; nothing else reacts to it.
    width = w;
    height = h;
}

void HxGlfwGame::OnKey(GLFWwindow *, int key, int, int action, int) {
    Guarded("key", [&] { if (HxGlfwGame *g = Host()) g->HandleKey(key, action); });
}

void HxGlfwGame::OnChar(GLFWwindow *, unsigned int codepoint) {
    Guarded("character", [&] { if (HxGlfwGame *g = Host()) g->HandleChar(codepoint); });
}

void HxGlfwGame::OnMouseButton(GLFWwindow *w, int button, int action, int) {
    Guarded("mouse button", [&] {
        HxGlfwGame *g = Host();
        if (!g) return;
        double x = 0, y = 0;
        // GLFW's mouse-button callback carries no position, so the cursor position is read here.
        glfwGetCursorPos(w, &x, &y);
        g->HandleMouseButton(button, action, x, y);
    });
}

void HxGlfwGame::OnCursorPos(GLFWwindow *, double x, double y) {
    Guarded("cursor", [&] { if (HxGlfwGame *g = Host()) g->HandleCursorPos(x, y); });
}

// The horizontal scroll offset is ignored.
void HxGlfwGame::OnScroll(GLFWwindow *w, double, double yOffset) {
    Guarded("scroll", [&] {
        HxGlfwGame *g = Host();
        if (!g) return;
        double x = 0, y = 0;
        glfwGetCursorPos(w, &x, &y);
        g->HandleScroll(x, y, yOffset);
    });
}

void HxGlfwGame::OnWindowClose(GLFWwindow *) {
    Guarded("window close", [&] { if (HxGlfwGame *g = Host()) g->HandleWindowClose(); });
}

void HxGlfwGame::OnWindowSize(GLFWwindow *, int w, int h) {
    Guarded("window size", [&] { if (HxGlfwGame *g = Host()) g->HandleWindowSize(w, h); });
}

void HxGlfwGame::OnGlfwError(int error, const char *description) {
    // What fails because the display has gone ends as its loss, unreported.
    platform_EndIfDisplayBroken();
    // The error is reported and execution continues; it is not fatal here.
    std::printf("GLFW Error: err=%i, msg=%s\n", error, description ? description : "");
    std::fflush(stdout);
}
