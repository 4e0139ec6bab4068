// Namespaces for tests that need a process to see the system otherwise:
// a pid namespace of its own, or a mount namespace where /proc is not
// mounted, as in a chroot or a bare container.
//
//   const test_ProcLess result = test_RunWithoutProc([&] { return U8(game.LoadState()); });
//   if (!result.ran) GTEST_SKIP() << result.text;
//   EXPECT_EQ(result.text, "...");
#pragma once

#include <functional>
#include <string>

// Moves the calling process into new namespaces of the kinds `flags`
// names (CLONE_NEWNS, CLONE_NEWPID ...). Without the privilege for them,
// it takes a user namespace of its own too, in which this user is root.
// False, with `why` saying why, when neither can be had.
bool test_Unshare(int flags, std::string *why);

struct test_ProcLess {
    // Whether `body` ran there; when not, `text` says why.
    bool ran = false;
    // What `body` returned.
    std::string text;
};

// Runs `body` in a child process (forked: it sees what this process
// holds) in a mount namespace of its own, with an empty file system laid
// over /proc, and waits for it. A child that ends without an answer fails
// the test.
test_ProcLess test_RunWithoutProc(const std::function<std::string()> &body);
