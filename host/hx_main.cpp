#include "host/hx_main.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <clocale>
#include <mutex>
#include <cstdio>
#include <cstdlib>

#include "host/hx_audio.h"
#include "host/hx_game.h"
#include "runtime/rt_error.h"
#include "runtime/rt_gc.h"
#include "host/platform/hx_platform.h"

int host_MainSetup(int argc, char **argv) {
    host_Argv = argv;
    host_Argc = argc;
    object_InstallSignalHandlers();
    if (!std::setlocale(LC_CTYPE, "en_US.UTF-8")) std::setlocale(LC_CTYPE, "");
    gc_InitLists();
    gc_SetRoots(program_MarkGlobals);
    program_InitGlobals();
    gc_MarkGlobals();
    game_Main();
    return 0;
}

namespace {

// The signal watcher wakes a loop that waits for events, while GLFW is up.
std::mutex g_glfwLock;
bool g_glfwUp = false;

void WakeMainLoop() {
    std::lock_guard<std::mutex> lock(g_glfwLock);
    if (g_glfwUp) glfwPostEmptyEvent();
}

// Whether this thread is in the fault hook: an ending begun there may have
// interrupted this thread's own save.
thread_local bool t_inFaultHandler = false;

// How long an ending begun in a fault handler waits for a save under way
// on another thread, and how long it may take in all.
constexpr int kFaultEndingSaveWaitMs = 3000;
constexpr int kFaultEndingSeconds = 5;

// The ending's lines. They are written with write(2), never through stdio:
// the ending may have begun in a fault handler, with stdio's or malloc's
// lock held by the very call the fault struck.
constexpr char kSavedLine[] = "Velmora: the display was lost; the progress is saved in .zentrovastate\n";
constexpr char kBeforeLoadLine[] = "Velmora: the display was lost before the progress was loaded; nothing was saved\n";
constexpr char kDuringSaveLine[] = "Velmora: the display was lost during a save; nothing was saved\n";
constexpr char kFaultInEndingLine[] =
    "Velmora: the display was lost; the progress could not be saved to .zentrovastate (a fault in the save)\n";
// The save could not make its temporary file (-1), or write, sync or
// rename it (-2).
constexpr char kNotCreatedLine[] =
    "Velmora: the display was lost; the progress could not be saved to .zentrovastate (error -1)\n";
constexpr char kNotWrittenLine[] =
    "Velmora: the display was lost; the progress could not be saved to .zentrovastate (error -2)\n";
constexpr char kOutOfTimeLine[] =
    "Velmora: the display was lost; the progress could not be saved to .zentrovastate in time\n";

// The display went away under the program: at a logout whose display
// ends before its signal comes, when the X server crashes, when a
// forwarded display drops. Xlib calls this from inside the call that found
// the loss, on its thread, and the program cannot go on: the state last
// kept is written (without the display, GL or a collected object, after a
// save in progress has finished), one line says so, and the process ends
// with 1. A second thread that finds the loss meanwhile waits for the
// first to end the process; a fault inside the ending itself (the fault
// handler brings it back here, on the same thread) ends it at once, with
// its line. An ending begun in a fault never waits for a save on its own
// thread (the fault struck inside it) and only a while for another's: then
// nothing is saved, and the line says so. Nor does it allocate (the fault
// may have struck inside malloc), and it ends within a few seconds
// whatever else it waits on, saying the progress is saved once its save's
// rename is done (the folder's sync may be what it waits on).
[[noreturn]] void EndOnDisplayLoss() {
    static std::atomic<bool> ending{false};
    static thread_local bool endingHere = false;
    if (t_inFaultHandler) platform_EndAfter(kFaultEndingSeconds, kOutOfTimeLine, kSavedLine);
    if (ending.exchange(true)) {
        if (endingHere) {
            platform_WriteOut(kFaultInEndingLine);
            std::_Exit(1);
        }
        for (;;) platform_SleepMs(1000);
    }
    endingHere = true;
    const int result =
        host_CurrentGame ? host_CurrentGame->SaveKeptState(t_inFaultHandler ? kFaultEndingSaveWaitMs : -1) : 1;
    if (result == 0)
        platform_WriteOut(kSavedLine);
    else if (result == 1)
        platform_WriteOut(kBeforeLoadLine);
    else if (result == -3)
        platform_WriteOut(kDuringSaveLine);
    else
        platform_WriteOut(result == -1 ? kNotCreatedLine : kNotWrittenLine);
    std::_Exit(1);
}

// A fault (in the signal handler) while the display's connection is
// broken is the display's loss: the GL driver reads the reply that never
// came. Any other stays the run-time error.
void EndOnFaultWithoutDisplay(int) {
    t_inFaultHandler = true;
    platform_EndIfDisplayBroken();
    t_inFaultHandler = false;
}

void EndGlfw() {
    std::lock_guard<std::mutex> lock(g_glfwLock);
    g_glfwUp = false;
    platform_WatchGlfwDisplay(false);
    glfwTerminate();
}

}  // namespace

void host_MainBody(int argc, char **argv, HxZentrovaGame *(*makeGame)()) {
    platform_WatchTerminationSignals(WakeMainLoop);
    platform_OnDisplayLost(EndOnDisplayLoss);
    object_SetFaultHook(EndOnFaultWithoutDisplay);
    glfwSetErrorCallback(HxGlfwGame::OnGlfwError);
    if (!glfwInit()) {
        std::puts("glfwInit failed");
        std::fflush(stdout);
        std::exit(-1);
    }
    {
        std::lock_guard<std::mutex> lock(g_glfwLock);
        g_glfwUp = true;
        platform_WatchGlfwDisplay(true);
    }
    HxZentrovaGame *game = makeGame ? makeGame() : new HxZentrovaGame();
    game->swapInterval = 1;
    game->focusSeen = true;
    if (GLFWmonitor *monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode *mode = glfwGetVideoMode(monitor)) {
            game->desktopMode[0] = mode->width;
            game->desktopMode[1] = mode->height;
            game->desktopMode[2] = mode->redBits;
            game->desktopMode[3] = mode->greenBits;
            game->desktopMode[4] = mode->blueBits;
            game->desktopMode[5] = mode->refreshRate;
        }
    }
    try {
        host_MainSetup(argc, argv);
    } catch (ThrowableObject *thrown) {
        EndGlfw();
        game->Die(thrown);
    }
    if (game->Delegate()) game->Run();
    if (HxAudio *audio = audio_Current) audio->Close();
    EndGlfw();
}
