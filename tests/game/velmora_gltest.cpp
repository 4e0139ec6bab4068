// The real velmora under a private X server: it keeps the player's
// progress however it ends, closed by the window's button, closed while
// unfocused, asked to end by a signal, or when its display goes away while
// it is suspended, and it starts with a state file it cannot read. When
// the display goes away during its start, at whatever step, it ends as
// for any lost display, a fault of the GL driver on the lost connection
// included. Closed by the button or a signal it prints nothing, on a
// machine with sound; without it, only that it has no sound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/hx_game.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_app.h"

namespace {

using namespace test_x;

// What xdotool says of the game's window.
const std::string kGeometry =
    "Geometry: " + std::to_string(host_WindowWidth) + "x" + std::to_string(host_WindowHeight);

const char kInitial[] =
    R"({"cntbighealing":0,"cnthealing":0,"cntinvulnerability":0,"cntrevive":0,"coins":0,"lvlcampaign":1,"lvlopenworld":1})";

class VelmoraTest : public XAppTest {
protected:
    TempDir dir;
    std::string State() { return dir.Read(".zentrovastate"); }
    bool StateExists() { return dir.Exists(".zentrovastate"); }
    // Starts the game in the private folder and waits for its window, which
    // it shows once its start-up has run.
    Window StartGame(Child &game, const std::vector<std::string> &env = {}) {
        game.Start(Folder() + "/velmora", env, dir.Path());
        return FindWindow("Velmora");
    }
    // Gives the game's window the focus and takes it away, so that the game
    // suspends and saves (the state file appears). The game suspends only
    // after it has seen the focus; on a busy machine it may miss a short
    // one, so the round is repeated until it saved.
    ::testing::AssertionResult SuspendAndSave(Window w) {
        Window decoy = MakeDecoy();
        int hold = 50;
        return test_WaitUntil(
            "the game to see the focus, lose it and save",
            [&] {
                Focus(w);
                if (!test_WaitUntil("the focus", [&] { return FocusedWindow() == w; }, std::chrono::seconds(2)))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(hold = std::min(hold * 2, 1600)));
                Focus(decoy);
                return bool(test_WaitUntil("the save", [&] { return StateExists(); }, std::chrono::seconds(2)));
            },
            test_WaitDeadline, std::chrono::milliseconds(0));
    }
    // The window is gone before the next game opens its own.
    ::testing::AssertionResult WindowGone() {
        return test_WaitUntil("the window to go",
                              [&] { return Shell("xdotool search --name '^Velmora$' 2>/dev/null").empty(); });
    }
};

// The audio device is closed before OpenAL's own clean-up, which would
// report it on stderr. A driver list naming no backend stands for a
// machine without sound.
TEST_F(VelmoraTest, ClosingTheWindowSavesAndEndsWithZero) {
    struct Case {
        const char *drivers;
        const char *printed;
    };
    const Case cases[] = {
        {"null", ""},
        {"no-such-backend", "OpenAl error: alcOpenDevice failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drivers);
        std::remove(dir.Join(".zentrovastate").c_str());
        Child game;
        Window w = StartGame(game, {std::string("ALSOFT_DRIVERS=") + c.drivers});
        ASSERT_NE(w, 0u);
        EXPECT_NE(Shell("xdotool getwindowgeometry " + std::to_string(w)).find(kGeometry), std::string::npos);
        EXPECT_FALSE(StateExists());
        SendDeleteWindow(w);
        EXPECT_EQ(game.Wait(), 0);
        EXPECT_EQ(State(), kInitial);
        EXPECT_EQ(ReadFile(game.out), c.printed);
        EXPECT_EQ(ReadFile(game.err), "");
        ASSERT_TRUE(WindowGone());
    }
}

TEST_F(VelmoraTest, UnreadableStateIsKeptAsideAndReplaced) {
    dir.Write(".zentrovastate", "{\"coins\":12,\"lvlcamp");
    Child game;
    Window w = StartGame(game);
    ASSERT_NE(w, 0u);
    SendDeleteWindow(w);
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_NE(ReadFile(game.out).find("Velmora: the saved progress in .zentrovastate could not be read; it is kept as "
                                      ".zentrovastate.bad\n"),
              std::string::npos)
        << ReadFile(game.out);
    EXPECT_EQ(dir.Read(".zentrovastate.bad"), "{\"coins\":12,\"lvlcamp");
    EXPECT_EQ(State(), kInitial);
}

// Focus away: the game saves as it suspends (the state file appears), and
// a close request then still ends it, saved, with 0.
TEST_F(VelmoraTest, ClosedWhileUnfocusedStillSaves) {
    Child game;
    Window w = StartGame(game);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(SuspendAndSave(w));
    std::remove(dir.Join(".zentrovastate").c_str());
    SendDeleteWindow(w);
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_EQ(State(), kInitial);
}

// The X server ends while the game is suspended, waiting for events: the
// progress is written again (the file the suspend wrote is gone), one line
// says so, and the game ends with 1.
using VelmoraDisplayLossTest = OnOwnServer<VelmoraTest>;
TEST_F(VelmoraDisplayLossTest, TheDisplayEndsWhileTheGameIsSuspended) {
    Child game;
    Window w = StartGame(game);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(SuspendAndSave(w));
    std::remove(dir.Join(".zentrovastate").c_str());
    EndServer();
    EXPECT_EQ(game.Wait(), 1);
    EXPECT_EQ(ReadFile(game.out), "Velmora: the display was lost; the progress is saved in .zentrovastate\n");
    EXPECT_EQ(ReadFile(game.err), "");
    EXPECT_EQ(State(), kInitial);
}

// The X server ends during the game's start, and the game comes out as
// when it ends later: the display-lost line and status 1, whatever call
// finds the loss (Xlib's, or a GL driver's through xcb, which faults on
// the reply that never came), nothing on stderr. Each run has a server of
// its own.
class VelmoraStartTest : public VelmoraTest {
protected:
    struct Outcome {
        int status = -1;
        std::string out, err, log;
    };
    static constexpr char kBeforeLoad[] =
        "Velmora: the display was lost before the progress was loaded; nothing was saved\n";
    static constexpr char kSaved[] = "Velmora: the display was lost; the progress is saved in .zentrovastate\n";

    // Runs velmora_startwait (tests/game/apps/) waiting at `step` (at
    // xcb's `call`-th asking for "context"), ends the server unless
    // `keepServer`, then says go, and waits for the end.
    Outcome RunStoppedAt(const std::string &step, int call = 0, const std::string &then = "",
                         bool keepServer = false) {
        Outcome o;
        std::remove(dir.Join(".zentrovastate").c_str());
        XServer server;
        if (!server.Start()) {
            ADD_FAILURE() << "Xvfb did not start";
            return o;
        }
        const std::string go = dir.Join("go");
        std::remove(go.c_str());
        Child game;
        game.Start(Folder() + "/velmora_startwait",
                   {"DISPLAY=" + server.display, "VELMORA_WAIT_AT=" + step, "VELMORA_WAIT_CALL=" + std::to_string(call),
                    "VELMORA_WAIT_THEN=" + then, "VELMORA_WAIT_GO=" + go},
                   dir.Path());
        // Asked to wait at a call that does not come, it makes its window.
        EXPECT_TRUE(test_WaitUntil("the game to wait at " + step, [&] {
            const std::string log = game.Log();
            return log.find("waiting at " + step + "\n") != std::string::npos ||
                   (step == "context" && log.find("window made") != std::string::npos);
        })) << game.Log();
        if (!keepServer) server.End();
        dir.Write("go", "");
        o.status = game.Wait();
        o.out = ReadFile(game.out);
        o.err = ReadFile(game.err);
        o.log = game.Log();
        return o;
    }
};

// At every time the GL driver asks for the xcb connection while the window
// and its context are made: at one of them it reads the reply the ended
// server never sent, a fault inside the driver.
TEST_F(VelmoraStartTest, TheDisplayEndsWhileTheContextIsMade) {
    int call = 1;
    for (;; ++call) {
        SCOPED_TRACE("xcb call " + std::to_string(call));
        ASSERT_LE(call, 40) << "the window is never made";
        const Outcome o = RunStoppedAt("context", call);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "");
        if (o.log == "waiting at context\n") {
            EXPECT_EQ(o.out, kBeforeLoad);
            continue;
        }
        // Fewer calls than `call`: the window was made, and the server
        // ended while the game went on with its start, before or after it
        // loaded the progress (the test sees the window made only after
        // the game has gone on).
        EXPECT_EQ(o.log.rfind("window made, xcb asked ", 0), 0u) << o.log;
        EXPECT_TRUE(o.out == kBeforeLoad || o.out == kSaved) << o.out;
        EXPECT_EQ(StateExists() ? State() : "", o.out == kSaved ? kInitial : "");
        break;
    }
    EXPECT_GT(call, 1) << "the driver never asked for the xcb connection";
}

TEST_F(VelmoraStartTest, TheDisplayEndsAtEachStepOfTheStart) {
    struct Case {
        const char *step;
        const char *printed;
    };
    const Case cases[] = {
        {"window", kBeforeLoad},
        {"start", kBeforeLoad},
        {"frame", kSaved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        const Outcome o = RunStoppedAt(c.step);
        EXPECT_NE(o.log.find(std::string("waiting at ") + c.step + "\n"), std::string::npos) << o.log;
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.printed);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(StateExists() ? State() : "", c.printed == kSaved ? kInitial : "");
    }
}

// A fault while the connection is broken, found so by xcb (a reply that
// never came) or only by the socket's hang-up, is the display's loss and
// ends as it does, with what the game keeps written; the same fault while
// the display is fine is the run-time error it always was.
TEST_F(VelmoraStartTest, AFaultIsTheDisplayLossOnlyWhileTheConnectionIsBroken) {
    struct Case {
        const char *step, *then;
        bool keepServer;
        int status;
        const char *out, *err;
    };
    const char *runtimeError = "Zentrova Runtime Error : Memory access violation\n\n";
    const Case cases[] = {
        {"window", "replyfault", false, 1, kBeforeLoad, ""},
        {"window", "fault", false, 1, kBeforeLoad, ""},
        {"frame", "fault", false, 1, kSaved, ""},
        {"window", "fault", true, 255, runtimeError, "{{~~~~}}\n\n"},
        {"frame", "fault", true, 255, runtimeError, "{{~~~~}}\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + ", " + c.then + (c.keepServer ? ", display fine" : ", display ended"));
        const Outcome o = RunStoppedAt(c.step, 0, c.then, c.keepServer);
        EXPECT_NE(o.log.find(std::string("waiting at ") + c.step + "\n"), std::string::npos) << o.log;
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

// A write to the connection after the server has gone, before anything
// read the server's end (xcb reads first only when it sees the end in
// time), ends as the display's loss too, with the progress written, not
// by SIGPIPE.
TEST_F(VelmoraStartTest, AWriteAfterTheServerWentIsTheDisplayLoss) {
    const Outcome o = RunStoppedAt("frame", 0, "write");
    EXPECT_NE(o.log.find("waiting at frame\n"), std::string::npos) << o.log;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, kSaved);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(State(), kInitial);
}

// A fault inside a save while the display is gone ends the process with
// status 1, its line and the state file as it was, whichever save it
// strikes: the display-lost ending's own (begun by Xlib, or by a fault in
// the fault handler, whose signal is then blocked), which ends at once
// instead of waiting for an ending already under way on the same thread,
// or one of the game's, whose ending cannot save (the save under way holds
// the state's lock on this very thread) and says that nothing was saved
// instead of waiting for itself for ever. An ending begun in the fault
// handler whose save never returns ends in a few seconds all the same; so
// does one whose save is renamed into place but whose folder's sync never
// returns, saying that the progress is saved, and one whose standard
// output is a full pipe that nobody reads, without its line. One begun by
// a fault inside malloc, with malloc's lock held, saves.
TEST_F(VelmoraStartTest, AFaultInsideASaveWithTheDisplayGoneEndsTheProcess) {
    const char *faultInSave =
        "Velmora: the display was lost; the progress could not be saved to .zentrovastate (a fault in the save)\n";
    const struct {
        const char *then, *out;
        bool saved;
    } cases[] = {
        {"savefault", faultInSave, false},
        {"savefault,fault", faultInSave, false},
        {"savefault,save", "Velmora: the display was lost during a save; nothing was saved\n", false},
        {"saveblock,fault", "Velmora: the display was lost; the progress could not be saved to .zentrovastate in time\n",
         false},
        {"syncblock,fault", kSaved, true},
        {"fullout,fault", "", true},
        {"mallocfault", kSaved, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.then);
        const Outcome o = RunStoppedAt("frame", 0, c.then);
        EXPECT_NE(o.log.find("waiting at frame\n"), std::string::npos) << o.log;
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(StateExists() ? State() : "", c.saved ? kInitial : "");
    }
}

// The real game, its server ended at moments spread over its start: the
// display-lost ending, or, when the server was gone before GLFW reached
// it, glfwInit's failure as ever. Each moment has every outcome accepted,
// so the machine's speed only moves the outcomes around.
TEST_F(VelmoraStartTest, TheDisplayEndsAtManyMomentsOfTheStart) {
    for (int ms = 0; ms <= 400; ms += 25) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        std::remove(dir.Join(".zentrovastate").c_str());
        XServer server;
        ASSERT_TRUE(server.Start()) << "Xvfb did not start";
        Child game;
        game.Start(Folder() + "/velmora", {"DISPLAY=" + server.display}, dir.Path());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        server.End();
        const int status = game.Wait();
        const std::string out = ReadFile(game.out);
        const std::string noDisplay =
            "GLFW Error: err=65544, msg=X11: Failed to open display " + server.display + "\nglfwInit failed\n";
        if (out == noDisplay) {
            EXPECT_EQ(status, 255);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(out == kBeforeLoad || out == kSaved) << out;
            EXPECT_EQ(StateExists() ? State() : "", out == kSaved ? kInitial : "");
        }
        EXPECT_EQ(ReadFile(game.err), "");
    }
}

TEST_F(VelmoraTest, TerminationSignalsSaveAndEndWithZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::remove(dir.Join(".zentrovastate").c_str());
        Child game;
        ASSERT_NE(StartGame(game), 0u);
        kill(game.pid, sig);
        EXPECT_EQ(game.Wait(), 0);
        EXPECT_EQ(State(), kInitial);
        EXPECT_EQ(ReadFile(game.out), "");
        EXPECT_EQ(ReadFile(game.err), "");
        ASSERT_TRUE(WindowGone());
    }
}

// Ctrl-C pressed twice, or a kill sent twice: a second signal that comes
// while the game has not yet taken the first is the same close request,
// so the game still saves and ends with 0. Two signals of different kinds:
// two of one kind may merge into one before the watcher takes them.
TEST_F(VelmoraTest, ASecondSignalSoonAfterIsTheSameCloseRequest) {
    const int pairs[][2] = {{SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::to_string(pair[0]) + " then " + std::to_string(pair[1]));
        std::remove(dir.Join(".zentrovastate").c_str());
        Child game;
        ASSERT_NE(StartGame(game), 0u);
        kill(game.pid, pair[0]);
        kill(game.pid, pair[1]);
        EXPECT_EQ(game.Wait(), 0);
        EXPECT_EQ(State(), kInitial);
        EXPECT_EQ(ReadFile(game.out), "");
        EXPECT_EQ(ReadFile(game.err), "");
        ASSERT_TRUE(WindowGone());
    }
}

}  // namespace
