// velmora_startwait: the velmora program (the same host, window, GL, game
// and main loop) that waits at one step of its start until the test says
// go, so that an end-to-end test can end the X server at that very step.
//
//   VELMORA_WAIT_AT    the step: "window" (before the window and its GL
//                      context are made), "context" (while they are made,
//                      at the VELMORA_WAIT_CALL-th time, from 1, that
//                      anyone asks Xlib for the connection's xcb side: the
//                      GL driver does so before each of its requests),
//                      "start" (the window is made, before the game starts
//                      and loads the progress) or "frame" (the game
//                      started, before its first frame)
//   VELMORA_WAIT_GO    the file whose existence is the go-ahead
//   VELMORA_WAIT_THEN  what it does on the go-ahead: nothing (the start
//                      goes on), "fault" (a store through a null pointer),
//                      "replyfault" (asks the X server for the input
//                      focus through xcb and reads the reply: on a broken
//                      connection xcb gives none, and the read faults, as
//                      a GL driver's does when its reply never comes) or
//                      "write" (writes a request straight to the
//                      connection's socket, as xcb does when it has not
//                      read the server's end first; then the start goes on)
//                      or "savefault" (from then on a write of the state
//                      file faults; then the start goes on) or "saveblock"
//                      (from then on a write of the state file never
//                      returns; then the start goes on) or "save" (the
//                      game saves its progress, as at a save point) or
//                      "mallocfault" (a fault inside malloc, which holds
//                      malloc's lock then) or "syncblock" (from then on
//                      the sync of a folder never returns: after a save's
//                      rename) or "fullout" (standard output becomes a
//                      pipe filled to its limit that nobody reads); a
//                      list parted by commas does each in turn
//
// It logs to the file named by VELMORA_TESTAPP_LOG "waiting at STEP" once
// it waits, and "window made, xcb asked N times" when the window is made.
// Its standard input is /dev/null, so that a run-time error's debug prompt
// ends at once.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib-xcb.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/gm_progress.h"
#include "host/hx_game.h"
#include "host/hx_main.h"
#include "host/platform/hx_platform.h"

namespace {

std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

void Log(const std::string &line) {
    if (FILE *log = std::fopen(Env("VELMORA_TESTAPP_LOG").c_str(), "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

// A real store to address 0 (the undefined-behaviour checker would stop a
// null store before it faults).
__attribute__((noinline, no_sanitize("undefined"))) void StoreThrough(int *p) { *p = 1; }
int *volatile g_nowhere = nullptr;

// A real read through the reply (the store keeps the compiler from
// dropping the call).
volatile unsigned g_focus = 0;
__attribute__((noinline, no_sanitize("undefined"))) void ReadThrough(const xcb_get_input_focus_reply_t *reply) {
    g_focus = reply->focus;
}

// A write of the state file that faults.
long FaultingWrite(int, const void *, size_t) {
    StoreThrough(g_nowhere);
    return -1;
}

// A write of the state file that never returns.
long BlockingWrite(int, const void *, size_t) {
    for (;;) pause();
}

// A fault while malloc holds its lock: malloc_stats holds each arena's
// lock while it prints that arena's figures on stderr, here a stream whose
// every write faults. (The program has threads, so malloc takes its locks.)
// The sanitizers' allocator prints its own figures instead and takes no
// such lock: there it is a plain fault.
#ifndef __SANITIZE_ADDRESS__
ssize_t FaultingStreamWrite(void *, const char *, size_t) {
    StoreThrough(g_nowhere);
    return -1;
}
#endif
void FaultInsideMalloc() {
#ifndef __SANITIZE_ADDRESS__
    cookie_io_functions_t faulting = {nullptr, FaultingStreamWrite, nullptr, nullptr};
    FILE *stream = fopencookie(nullptr, "w", faulting);
    setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
    malloc_stats();
#endif
    StoreThrough(g_nowhere);
}

// Whether the sync of a folder never returns (fsync below).
volatile bool g_blockFolderSync = false;

// Standard output becomes a pipe filled to its limit, whose reading end
// (ends[0]) stays open and unread: a write there waits for ever.
void FillOutput() {
    int ends[2];
    if (pipe(ends) != 0) return;
    static const char block[4096] = {};
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    while (write(ends[1], block, sizeof block) > 0) {
    }
    while (write(ends[1], block, 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
}

// The core protocol's NoOperation request (opcode 127, one 4-byte unit).
const unsigned char kNoOperation[4] = {127, 0, 1, 0};
volatile ssize_t g_written = 0;

// Xlib's own XGetXCBConnection: this program's takes its place.
xcb_connection_t *RealXcbConnection(Display *display) {
    using Get = xcb_connection_t *(*)(Display *);
    static const Get real = reinterpret_cast<Get>(dlsym(dlopen("libX11-xcb.so.1", RTLD_LAZY), "XGetXCBConnection"));
    return real(display);
}

// Waits at `step` when it is the one asked for, the first time only, and
// then does what VELMORA_WAIT_THEN says; the display is GLFW's.
void WaitAt(const char *step, Display *display) {
    static bool waited = false;
    if (waited || Env("VELMORA_WAIT_AT") != step) return;
    waited = true;
    const std::string then = Env("VELMORA_WAIT_THEN");
    // As a GL driver's requests, these go through xcb alone. After a round
    // trip of its own xcb holds the connection, so Xlib is not asked before
    // the reply is read (and does not see the loss).
    xcb_connection_t *c = RealXcbConnection(display);
    if (then == "replyfault") std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    Log(std::string("waiting at ") + step);
    const std::string go = Env("VELMORA_WAIT_GO");
    for (;;) {
        if (FILE *f = std::fopen(go.c_str(), "r")) {
            std::fclose(f);
            break;
        }
        platform_SleepMs(5);
    }
    for (size_t at = 0; at <= then.size();) {
        const size_t comma = std::min(then.find(',', at), then.size());
        const std::string action = then.substr(at, comma - at);
        at = comma + 1;
        if (action == "fault")
            StoreThrough(g_nowhere);
        else if (action == "replyfault")
            ReadThrough(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        else if (action == "write")
            g_written = write(xcb_get_file_descriptor(c), kNoOperation, sizeof kNoOperation);
        else if (action == "savefault")
            platform_ReplaceFileHooks.write = FaultingWrite;
        else if (action == "saveblock")
            platform_ReplaceFileHooks.write = BlockingWrite;
        else if (action == "mallocfault")
            FaultInsideMalloc();
        else if (action == "save")
            game_SaveProgress();
        else if (action == "syncblock")
            g_blockFolderSync = true;
        else if (action == "fullout")
            FillOutput();
    }
}

// While the window is made, and how often the connection's xcb side was
// asked for meanwhile.
bool g_makingWindow = false;
int g_xcbCalls = 0;

class WaitingHost : public HxZentrovaGame {
public:
    void SetDeviceWindow(int w, int h, int flags) override {
        WaitAt("window", glfwGetX11Display());
        g_makingWindow = true;
        HxZentrovaGame::SetDeviceWindow(w, h, flags);
        g_makingWindow = false;
        Log("window made, xcb asked " + std::to_string(g_xcbCalls) + " times");
    }
    void StartGame() override {
        WaitAt("start", glfwGetX11Display());
        HxZentrovaGame::StartGame();
    }
    void RenderGame() override {
        WaitAt("frame", glfwGetX11Display());
        HxZentrovaGame::RenderGame();
    }
};

HxZentrovaGame *MakeHost() { return new WaitingHost(); }

}  // namespace

// Whoever uses the connection through xcb asks Xlib for it first, and the
// GL driver does so before each of its requests. The program exports its
// symbols, so the driver's libraries call this one.
extern "C" xcb_connection_t *XGetXCBConnection(Display *display) {
    if (g_makingWindow && ++g_xcbCalls == std::atoi(Env("VELMORA_WAIT_CALL").c_str())) WaitAt("context", display);
    return RealXcbConnection(display);
}

// The save's fsync: the program's own, as for XGetXCBConnection above. A
// folder's sync waits for ever once asked to (a busy disk, a network file
// system that does not answer).
extern "C" int fsync(int fd) {
    struct stat st;
    if (g_blockFolderSync && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        for (;;) pause();
    return static_cast<int>(syscall(SYS_fsync, fd));
}

int main(int, char **argv) {
    if (!std::freopen("/dev/null", "r", stdin)) return 126;
    host_MainBody(1, argv, MakeHost);
    return 0;
}
