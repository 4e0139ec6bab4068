/*
 * Gives a test a child process that runs with an empty tmpfs laid over /proc, in a mount namespace
 * of its own, and falls back to an unprivileged user namespace when the plain unshare is refused.
 * test_RunWithoutProc forks and sends the child through RunHere. RunHere unshares, makes the
 * mounts private and covers /proc before it calls the body. The child writes one line back over a
 * pipe: "R" and the body's result, or "S" and the reason it could not run. The parent reads until
 * the pipe closes and then reaps the child.
 */
#include "tests/support/namespaces.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/temp_dir.h"

// Without the privilege, the kernel refuses the plain unshare and it is retried with a user
// namespace added.
bool test_Unshare(int flags, std::string *why) {
    if (unshare(flags) == 0) return true;
    const std::string first = std::strerror(errno);
    // The ids as they are outside: inside, before the maps, they are none.
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | flags) != 0) {
        *why = "no such namespace here (" + first + "; with a user namespace: " + std::strerror(errno) + ")";
        return false;
    }
    // setgroups must be denied before an unprivileged process may write gid_map. Each map makes
    // the single outside id root inside, e.g. "0 1000 1".
    if (!test_WriteFile("/proc/self/setgroups", "deny") || !test_WriteFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !test_WriteFile("/proc/self/gid_map", "0 " + gid + " 1")) {
        *why = "cannot map the user in the user namespace";
        return false;
    }
    return true;
}

namespace {

// In the child: "R" and what `body` returned, or "S" and why it could not
// run there.
std::string RunHere(const std::function<std::string()> &body) {
    std::string why;
    if (!test_Unshare(CLONE_NEWNS, &why)) return "S" + why;
    // Making / recursively private keeps the tmpfs over /proc from propagating to the parent's
    // mount namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return "Scannot cover /proc: " + std::string(std::strerror(errno));
    return "R" + body();
}

}  // namespace

test_ProcLess test_RunWithoutProc(const std::function<std::string()> &body) {
    test_ProcLess result;
    int answer[2];
    if (pipe(answer) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        const std::string line = RunHere(body);
        (void)!write(answer[1], line.data(), line.size());
        _exit(0);
    }
    close(answer[1]);
    std::string line;
    char buf[4096];
    // The read returns 0 once the child's _exit closes the last write end; EINTR retries.
    for (ssize_t n; child > 0 && (n = read(answer[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(answer[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        line.empty()) {
        ADD_FAILURE() << "the child without /proc ended without an answer (status " << status << ")";
        return result;
    }
    // The first byte says whether the body ran; the rest is its result or the reason.
    result.ran = line[0] == 'R';
    result.text = line.substr(1);
    return result;
}
