// The operating-system layer and the clocks built on it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "host/hx_files.h"
#include "host/hx_game.h"
#include "host/hx_main.h"
#include "host/platform/hx_platform.h"
#include "tests/support/namespaces.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

TEST(PlatformTest, ExecutablePathNamesThisProgram) {
    std::string exe = platform_ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "test_platform");
    EXPECT_EQ(host_ExecutableFolder(), exe.substr(0, exe.rfind('/')));
}

// Where /proc is not mounted (a chroot, a bare container) the program is
// the file that the name it was started by names: by a path, or, for a
// bare name, the first executable file of that name in PATH's folders, as
// the shell found it. When nothing tells, the program says so in one line
// and ends with 1 (it used to abort).
TEST(PlatformTest, WithoutProcTheExecutableIsTheFileItWasStartedAs) {
    const std::string exe = platform_ExecutablePath();
    const std::string folder = exe.substr(0, exe.rfind('/'));
    TempDir decoys;
    decoys.Write("plain/test_platform", "not a program");
    decoys.Write("folder/test_platform/inside", "");
    const std::string ahead = decoys.Join("plain") + ":" + decoys.Join("folder") + ":/nonexistent";
    const test_ProcLess found = test_RunWithoutProc([&] {
        if (chdir(folder.c_str()) != 0) return std::string("no folder");
        const struct {
            const char *startedAs;
            std::string path;  // "-": no PATH
        } cases[] = {
            {exe.c_str(), "-"},
            {"./test_platform", "-"},
            {"../bin/test_platform", "-"},
            {"test_platform", ahead + ":" + folder},
            {"test_platform", ahead + "::/usr/bin"},  // "" is the current folder
            {"test_platform", ahead},
            {"test_platform", "-"},
            {"", folder},
        };
        std::string text;
        for (const auto &c : cases) {
            if (c.path == "-")
                unsetenv("PATH");
            else
                setenv("PATH", c.path.c_str(), 1);
            text += "[" + platform_ExecutablePath(c.startedAs) + "]";
        }
        // Nothing tells: one line, and status 1.
        int out[2];
        if (pipe(out) != 0) return text + " no pipe";
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            setenv("PATH", ahead.c_str(), 1);
            char startedAs[] = "test_platform";
            char *argv[] = {startedAs, nullptr};
            host_Argv = argv;
            host_ExecutableFolder();
            _exit(0);
        }
        close(out[1]);
        char buf[512];
        const ssize_t n = read(out[0], buf, sizeof buf);
        int status = 0;
        waitpid(child, &status, 0);
        text += WIFEXITED(status) ? " status " + std::to_string(WEXITSTATUS(status))
                                  : " signal " + std::to_string(WTERMSIG(status));
        text += ": " + std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        char startedAs[] = "./test_platform";
        char *argv[] = {startedAs, nullptr};
        host_Argv = argv;
        text += "in " + host_ExecutableFolder();
        return text;
    });
    if (!found.ran) GTEST_SKIP() << found.text;
    const std::string in = "[" + exe + "]";
    EXPECT_EQ(found.text, in + in + in + in + in + "[][][]" +
                              " status 1: Velmora: cannot find the folder the program is in (its data lies there); "
                              "start it by its path, such as ./velmora\nin " +
                              folder);
}

// The URL reaches the opener as one argument, never through a shell.
TEST(PlatformTest, OpenUrlPassesTheUrlVerbatim) {
    TempDir tmp;
    const std::string &dir = tmp.Path();
    const std::string out = tmp.Join("args.txt");
    const std::string opener = tmp.Write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out + ".part' && mv '" +
                                                         out + ".part' '" + out + "'\n");
    chmod(opener.c_str(), 0755);
    const char *oldPath = std::getenv("PATH");
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir + ":" + saved).c_str(), 1);
    const std::string url = "http://example.invalid/a b;touch " + dir + "/pwned$(id)`id`";
    EXPECT_TRUE(platform_OpenUrl(url.c_str()));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(test_WaitUntil("the opener's output", [&] { return access(out.c_str(), F_OK) == 0; }));
    EXPECT_EQ(test_ReadFile(out), "1|" + url + "|");
    EXPECT_NE(access(tmp.Join("pwned").c_str(), F_OK), 0);
}

bool NoThread(void (*)(void *), void *) { return false; }

// When the watcher thread cannot be made (a thread limit), the signals keep
// the watcher's rule: each is a request, one more while that request is
// pending is the same request (Ctrl-C pressed twice, a logout's SIGHUP and
// then SIGTERM), and only one that comes after the request has waited for
// platform_TerminationGraceMs ends the program, at once, with 128 + its
// number (a suspended or hung game can still be ended). The children run
// side by side, so the grace time is waited out once.
TEST(PlatformTest, TerminationSignalsWorkWithoutTheWatcher) {
    struct Case {
        const char *name;
        int first, second;
    };
    const Case cases[] = {
        {"Ctrl-C twice", SIGINT, SIGINT},
        {"a logout: SIGHUP, then SIGTERM", SIGHUP, SIGTERM},
        {"two kills", SIGTERM, SIGTERM},
    };
    pid_t children[std::size(cases)];
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case &c = cases[n];
        children[n] = fork();
        ASSERT_GE(children[n], 0);
        if (children[n] != 0) continue;
        platform_WatchTerminationHooks.startThread = NoThread;
        platform_WatchTerminationSignals(nullptr);
        raise(c.first);
        platform_SleepMs(1);
        raise(c.second);
        if (!platform_TakeTerminationRequest()) _exit(2);
        if (platform_TakeTerminationRequest()) _exit(3);
        raise(c.first);
        const int64_t requested = platform_Microseconds();
        while (platform_Microseconds() - requested <= int64_t{platform_TerminationGraceMs} * 1000)
            platform_SleepMs(50);
        raise(c.second);
        _exit(4);
    }
    const char *outcomes[] = {"", "", "the signals made no request", "two signals 1 ms apart made two requests",
                              "a signal after the grace time did not end the program"};
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        int status = 0;
        ASSERT_EQ(waitpid(children[n], &status, 0), children[n]);
        if (WIFSIGNALED(status)) {
            ADD_FAILURE() << "ended by the default action of " << strsignal(WTERMSIG(status));
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const int code = WEXITSTATUS(status);
        EXPECT_EQ(code, 128 + cases[n].second) << (code >= 2 && code <= 4 ? outcomes[code] : "");
    }
}

// The number in a /proc status line such as "SigBlk:\t0000000000004001"
// (one bit for each signal, signal n at bit n - 1); all ones when absent.
uint64_t SignalBits(const std::string &status, const std::string &field) {
    const size_t at = status.find(field + ":\t");
    if (at == std::string::npos) return ~uint64_t{0};
    return std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

// The opener, and what it starts, have no signal blocked or ignored,
// whatever the game blocks (the termination signals) or ignores. The
// opener here is an awk script, since a shell changes its own mask. The C
// library's spawn leaves its two reserved signals (32 and 33) ignored, which
// no program sees: its C library takes them back when it uses them.
TEST(PlatformTest, OpenUrlStartsTheOpenerWithDefaultSignals) {
    TempDir tmp;
    const std::string out = tmp.Join("signals.txt");
    const std::string opener = tmp.Write(
        "xdg-open", "#!/usr/bin/awk -f\nBEGIN {\n"
                    "    while ((getline line < \"/proc/self/status\") > 0)\n"
                    "        if (line ~ /^Sig(Blk|Ign):/) print line > \"" + out + ".part\"\n"
                    "    close(\"" + out + ".part\")\n"
                    "    system(\"mv '" + out + ".part' '" + out + "'\")\n}\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    const char *oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (tmp.Path() + ":" + saved).c_str(), 1);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    struct sigaction ignore = {}, oldPipe = {}, oldUsr2 = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGUSR2, &ignore, &oldUsr2);

    EXPECT_TRUE(platform_OpenUrl("http://example.invalid/"));
    sigaction(SIGUSR2, &oldUsr2, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(test_WaitUntil("the opener's signal lines", [&] { return test_Exists(out); }));
    const std::string status = test_ReadFile(out);
    const uint64_t reserved = (uint64_t{1} << 31) | (uint64_t{1} << 32);
    EXPECT_EQ(SignalBits(status, "SigBlk"), 0u) << status;
    EXPECT_EQ(SignalBits(status, "SigIgn") & ~reserved, 0u) << status;
}

TEST(PlatformTest, SleepAndClock) {
    int64_t before = platform_Microseconds();
    platform_SleepMs(20);
    int64_t slept = platform_Microseconds() - before;
    EXPECT_GE(slept, 20000);
    platform_SleepMs(0);
    platform_SleepMs(-5);
}

TEST(PlatformTest, MillisecondsWrapThroughSixtyFourBits) {
    struct Case {
        double seconds;
        int ms;
    } cases[] = {
        {0.0, 0},
        {0.0019, 1},
        {1.5, 1500},
        {2147483.647, 2147483647},
        {2147483.648, -2147483647 - 1},  // 24.86 days: wraps, no overflow
        {4294967.296, 0},
        {4294967.297 + 1e-7, 1},
        {-1.0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(host_MillisecsFromSeconds(c.seconds), c.ms) << c.seconds;
}

TEST(PlatformTest, LocalTimeIsPlausible) {
    platform_DateTime t = platform_LocalTime();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.second, 60);
}

}  // namespace
