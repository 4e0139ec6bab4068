// A child process that runs where /proc is not mounted, as in a chroot or
// a bare container: in a mount namespace of its own (of a user namespace
// of its own too, without the privilege for one), with an empty file
// system laid over /proc.
//
//   const test_ProcLess result = test_RunWithoutProc([&] { return U8(game.LoadState()); });
//   if (!result.ran) GTEST_SKIP() << result.text;
//   EXPECT_EQ(result.text, "...");
#pragma once

#include <functional>
#include <string>

struct test_ProcLess {
    // Whether `body` ran there; when not, `text` says why.
    bool ran = false;
    // What `body` returned.
    std::string text;
};

// Runs `body` in such a child (forked: it sees what this process holds)
// and waits for it. A child that ends without an answer fails the test.
test_ProcLess test_RunWithoutProc(const std::function<std::string()> &body);
