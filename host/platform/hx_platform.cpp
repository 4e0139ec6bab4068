#include "host/platform/hx_platform.h"

#include <GLFW/glfw3.h>
#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char **environ;

platform_FileHooks platform_ReplaceFileHooks;
platform_SignalHooks platform_WatchTerminationHooks;

// readlink of /proc/self/exe, in a buffer that grows until the name fits;
// without /proc (a chroot, a bare container), the name the program was
// started by, made absolute.
std::string platform_ExecutablePath(const char *startedAs) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
    if (!startedAs || !*startedAs) return std::string();
    std::string named = startedAs;
    // A bare name was found in PATH, as the shell finds it: in the first
    // folder that holds an executable file of that name (an empty entry
    // is the current folder).
    if (!std::strchr(startedAs, '/')) {
        const char *path = std::getenv("PATH");
        named.clear();
        for (const char *at = path; at && named.empty();) {
            const char *end = std::strchr(at, ':');
            const std::string folder = end ? std::string(at, end) : std::string(at);
            const std::string candidate = (folder.empty() ? "." : folder) + "/" + startedAs;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                named = candidate;
            at = end ? end + 1 : nullptr;
        }
        if (named.empty()) return std::string();
    }
    char *real = ::realpath(named.c_str(), nullptr);
    if (!real) return std::string();
    std::string path(real);
    std::free(real);
    return path;
}

// Opens the regular file at `path` again, waiting as a plain open does:
// for another process's lease on it (Samba takes them on the files it
// serves) to be given up. The name is not opened again to wait, since it
// may have become a FIFO meanwhile, whose open would wait for a writer for
// ever: the very file found there is opened again through its O_PATH
// descriptor, and only when it is a regular file. The file is there, so a
// failure here never says that it is missing (ENOENT): where /proc is not
// mounted (a chroot, a bare container) the reopen finds no such name, and
// the file is one that cannot be read, kept aside before a save replaces
// it.
static int OpenWaitingForLease(const char *path, int access) {
    const int found = ::open(path, O_PATH | O_CLOEXEC);
    if (found < 0) return -1;
    struct stat st;
    int fd = -1;
    int openError = EWOULDBLOCK;
    if (::fstat(found, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string same = "/proc/self/fd/" + std::to_string(found);
        do {
            fd = ::open(same.c_str(), access | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != ENOENT) openError = errno;
    }
    ::close(found);
    errno = openError;
    return fd;
}

// fopen for writing. For reading, the open must not wait (a FIFO's waits
// for a writer) and only a regular file is taken (a FIFO or a device such as
// /dev/zero may never end). Linux file names are bytes, and ours are UTF-8.
FILE *platform_OpenFile(const char *path, const char *mode, bool *missing) {
    if (missing) *missing = false;
    if (mode[0] != 'r') return std::fopen(path, mode);
    const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
    int fd = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // That open fails at once on a regular file under another process's
    // lease, while the lease is being broken; the file is not unreadable.
    if (fd < 0 && errno == EWOULDBLOCK) fd = OpenWaitingForLease(path, access);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        return nullptr;
    }
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    FILE *f = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int64_t platform_FileBytesLeft(FILE *f) {
    const int fd = ::fileno(f);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t at = ::ftello(f);
    return at < 0 ? -1 : std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - at);
}

// Writes all of `data`, again after a signal; -1 when a write fails.
// `hooked`: through the write hook of platform_ReplaceFile's tests.
static long WriteAll(int fd, const void *data, size_t size, bool hooked = true) {
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        long n = hooked && platform_ReplaceFileHooks.write
                     ? platform_ReplaceFileHooks.write(fd, p + done, size - done)
                     : static_cast<long>(::write(fd, p + done, size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// The folder a path names its file in ("." for a bare name), in `folder`;
// false when the path is longer than any path may be.
static bool FolderOf(const char *path, char (&folder)[PATH_MAX]) {
    const size_t length = std::strlen(path);
    if (length >= sizeof folder) return false;
    const char *slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(folder, ".");
        return true;
    }
    const size_t end = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(folder, path, end);
    folder[end] = 0;
    return true;
}

// A replacement's temporary file: the target's path, this mark and the
// writing process's id, then for each further name "." and its number.
static constexpr const char *kReplaceMark = ".tmp";

// The temporary file's name for `target`, in `name`, made without an
// allocation (the display-loss save may run in a fault handler, with
// malloc's lock held); false when it is longer than any path may be.
static bool TempName(const char *target, long pid, int number, char (&name)[PATH_MAX]) {
    const size_t length = std::strlen(target), mark = std::strlen(kReplaceMark);
    // Two numbers of at most 20 digits, a dot and the terminating zero.
    if (length + mark + 42 > sizeof name) return false;
    std::memcpy(name, target, length);
    std::memcpy(name + length, kReplaceMark, mark);
    char *const end = name + sizeof name - 1;
    char *at = std::to_chars(name + length + mark, end, pid).ptr;
    if (number > 0) {
        *at++ = '.';
        at = std::to_chars(at, end, number).ptr;
    }
    *at = 0;
    return true;
}

// Whether `text` is a whole number from 1 up, written as std::to_string
// writes it, of at most `digits` digits.
static bool IsCount(const std::string &text, size_t digits, long *value) {
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value > 0 && std::to_string(*value) == text;
}

// Whether `rest`, what follows the target's name and the mark, is as
// TempName writes it: a process id, and the number of a further name.
static bool IsTempNameRest(const std::string &rest) {
    const size_t dot = rest.find('.');
    long pid = 0, number = 0;
    if (!IsCount(rest.substr(0, dot), 9, &pid)) return false;
    return dot == std::string::npos || (IsCount(rest.substr(dot + 1), 9, &number) && number < platform_ReplaceTempNames);
}

static bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a replacement may write its bytes into: a regular file with no
// other name (a hard link would carry the bytes to a file elsewhere).
static bool UsableTempFile(const struct stat &st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// How long one save waits, in all, for other holders of the locks on its
// temporary names. Another writer holds its lock only for its own save,
// which takes milliseconds; a holder that keeps it (a copy of the game stuck
// in its save, any process with a flock on the name) must not hold back the
// save, which holds the state's lock that the display-loss save waits for.
static constexpr int kLockWaitMs = 200;

// Takes the lock, trying again every few milliseconds while another holds
// it, until the microsecond clock reaches `deadline`; false then. Where
// the file system has no locks the writer goes on without one: a cleaner
// there cannot lock either, and removes nothing.
static bool LockFile(int fd, int64_t deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;
        if (platform_Microseconds() >= deadline) return false;
        platform_SleepMs(2);
    }
}

// Opens this process's own temporary file `temp`, locked and empty; -1
// when it cannot be made at this name. The name is this process's own, but
// a process of another pid namespace may have the same id and so the same
// name: every writer locks its file from the moment it has it until after
// its rename, and a cleaner removes only a file whose lock it holds. So a
// regular file found here is locked first (waiting while another writer
// finishes, until `deadline`: the name is not to be had when it does not;
// the file is never truncated before that), then taken only if the name
// still names it. Anything else at the name (a link, a FIFO, a
// hard-linked file, an empty folder) is removed, never followed, and the
// file made anew; a folder with something in it cannot be, and the name is
// not to be had.
static int OpenOwnTempFile(const char *temp, int64_t deadline) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        struct stat named;
        if (::lstat(temp, &named) == 0) {
            if (!UsableTempFile(named)) {
                const int gone = S_ISDIR(named.st_mode) ? ::rmdir(temp) : ::unlink(temp);
                if (gone != 0 && errno != ENOENT) return -1;
                flags |= O_EXCL;
            }
        } else if (errno == ENOENT) {
            flags |= O_EXCL;
        } else {
            return -1;
        }
        const int fd = ::open(temp, flags, 0666);
        if (fd < 0) {
            // Something came to the name in between: look again.
            if (errno == EEXIST || errno == ELOOP || errno == EISDIR || errno == ENXIO) continue;
            return -1;
        }
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && UsableTempFile(st)) {
            if (!LockFile(fd, deadline)) {
                ::close(fd);
                return -1;
            }
            if (::lstat(temp, &now) == 0 && SameFile(now, st) && ::fstat(fd, &st) == 0 && UsableTempFile(st) &&
                ::fcntl(fd, F_SETFL, 0) == 0 && ::ftruncate(fd, 0) == 0)
                return fd;
        }
        ::close(fd);
    }
    return -1;
}

static constexpr const char *kAccessAcl = "system.posix_acl_access";

static long SetAcl(int fd, const void *acl, size_t size) {
    if (platform_ReplaceFileHooks.setAcl) return platform_ReplaceFileHooks.setAcl(fd, acl, size);
    return ::fsetxattr(fd, kAccessAcl, acl, size, 0);
}

// Sets the access ACL `acl` (`size` bytes, read from the old file) on the
// new file `fd`, whose mode is `mode`, with the owner's read and write.
static void CarryAcl(int fd, mode_t mode, char *acl, size_t size) {
    // The owner's entry stands for the owner's bits of the mode; the
    // group's entry and the mask are kept for when the ACL cannot be set.
    uint16_t group = 7, mask = 7;
    for (size_t at = sizeof(posix_acl_xattr_header); at + sizeof(posix_acl_xattr_entry) <= size;
         at += sizeof(posix_acl_xattr_entry)) {
        posix_acl_xattr_entry entry;
        std::memcpy(&entry, acl + at, sizeof entry);
        const uint16_t perm = le16toh(entry.e_perm);
        if (le16toh(entry.e_tag) == ACL_GROUP_OBJ) group = perm & 7;
        if (le16toh(entry.e_tag) == ACL_MASK) mask = perm & 7;
        if (le16toh(entry.e_tag) != ACL_USER_OBJ) continue;
        entry.e_perm = htole16(perm | ACL_READ | ACL_WRITE);
        std::memcpy(acl + at, &entry, sizeof entry);
    }
    if (SetAcl(fd, acl, size) == 0) return;
    // Not carried (a full block of attributes, a quota): the mode shows the
    // ACL's mask in the group's place, which would give the owning group
    // what only the ACL's named users had. The group gets what the ACL
    // gave it: its own entry, within the mask.
    (void)::fchmod(fd, (mode & ~static_cast<mode_t>(S_IRWXG)) | static_cast<mode_t>((group & mask) << 3));
}

// Gives the open file `fd` the permissions of the regular file at `from`,
// following a link: its mode and its access ACL, always with the owner's
// read and write. A state file its owner cannot read (a `chmod a-r`, a
// sync tool's odd mode) would leave every later start unable to read what
// is written now. When `from` has no access ACL, neither has the new
// file: a default ACL of the folder gave it one (named users the old file
// did not let in). Nothing when `from` names no regular file. Allocates
// nothing: the ACL is read into pages mapped for it, as large as any
// extended attribute may be (not the stack, which may be small, nor
// malloc, whose lock a fault may have left held).
static void TakePermissions(int fd, const char *from) {
    struct stat st;
    if (::stat(from, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    (void)::fchmod(fd, mode);
    void *const pages = ::mmap(nullptr, XATTR_SIZE_MAX, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    char *const acl = pages == MAP_FAILED ? nullptr : static_cast<char *>(pages);
    // Without the pages (no memory left) only the ACL's size is asked.
    const ssize_t got = ::getxattr(from, kAccessAcl, acl, acl ? XATTR_SIZE_MAX : 0);
    if (got < 0 && errno == ENODATA)
        (void)::fremovexattr(fd, kAccessAcl);
    else if (got > static_cast<ssize_t>(sizeof(posix_acl_xattr_header)) && acl)
        CarryAcl(fd, mode, acl, static_cast<size_t>(got));
    else if (got > static_cast<ssize_t>(sizeof(posix_acl_xattr_header)))
        // Unread, the ACL's mask would show in the group's bits.
        (void)::fchmod(fd, mode & ~static_cast<mode_t>(S_IRWXG));
    if (acl) ::munmap(pages, XATTR_SIZE_MAX);
}

// Syncs the folder of `path`, so that a rename in it is durable.
static void SyncFolderOf(const char *path) {
    char folder[PATH_MAX];
    if (!FolderOf(path, folder)) return;
    int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Tells a deadline armed by platform_EndAfter that its thread's
// replacement is in place (below, with the deadline).
static void NoteReplaced();

// Temporary file beside the target, rename over it (atomic within one
// file system), then sync the folder so the rename itself is durable. The
// temporary file is closed, and so unlocked, only after the rename.
int platform_ReplaceFile(const char *path, const void *data, size_t size, const char *permissionsOf) {
    const long pid = static_cast<long>(getpid());
    const int64_t deadline = platform_Microseconds() + int64_t{kLockWaitMs} * 1000;
    char temp[PATH_MAX];
    int fd = -1;
    for (int number = 0; number < platform_ReplaceTempNames && fd < 0; ++number) {
        if (!TempName(path, pid, number, temp)) return -1;
        fd = OpenOwnTempFile(temp, deadline);
    }
    if (fd < 0) return -1;
    // The new file takes the old one's permissions: a state file the user
    // made private stays private, also when the name is a link to it.
    TakePermissions(fd, permissionsOf ? permissionsOf : path);
    bool ok = size == 0 || WriteAll(fd, data, size) == static_cast<long>(size);
    ok = ok && ::fsync(fd) == 0;
    if (ok && platform_ReplaceFileHooks.beforeRename) platform_ReplaceFileHooks.beforeRename(temp);
    ok = ok && ::rename(temp, path) == 0;
    if (!ok) ::unlink(temp);
    ::close(fd);
    if (!ok) return -2;
    NoteReplaced();
    SyncFolderOf(path);
    return 0;
}

bool platform_MoveAside(const char *path, const char *to) {
    struct stat st, kept;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // `path` a link to the file at `to`, or another name of it: the file is
    // there already, and a rename would put the link in its place.
    if (::stat(to, &kept) == 0 && SameFile(st, kept)) return true;
    if (::rename(path, to) != 0) return false;
    // An empty file, which holds no record, stands in at the name with the
    // moved file's permissions, for the next write there to take them.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        TakePermissions(fd, to);
        ::close(fd);
    }
    SyncFolderOf(path);
    return true;
}

// A timed wait that ends by time-out.
void platform_SleepMs(int ms) {
    if (ms <= 0) return;
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int platform_ProcessId() { return static_cast<int>(getpid()); }

// Opened URLs run as children; finished ones are reaped at the next call
// so that none is left a zombie for long.
bool platform_OpenUrl(const char *url) {
    static std::vector<pid_t> children;
    for (size_t i = 0; i < children.size();) {
        if (waitpid(children[i], nullptr, WNOHANG) != 0) {
            children[i] = children.back();
            children.pop_back();
        } else {
            ++i;
        }
    }
    char opener[] = "xdg-open";
    std::string arg(url);
    char *argv[] = {opener, arg.data(), nullptr};
    // The opener, and the browser it starts, begin with no signal blocked
    // and every disposition the default: the termination signals are
    // blocked here for the watcher.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ready = posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
                 posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid;
    ready = ready && posix_spawnp(&pid, opener, nullptr, &attr, argv, environ) == 0;
    posix_spawnattr_destroy(&attr);
    if (!ready) return false;
    children.push_back(pid);
    return true;
}

platform_DateTime platform_LocalTime() {
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    return platform_DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

int64_t platform_Microseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
struct ThreadStart {
    void (*body)(void *);
    void *arg;
};
void *ThreadMain(void *p) {
    ThreadStart start = *static_cast<ThreadStart *>(p);
    delete static_cast<ThreadStart *>(p);
    start.body(start.arg);
    return nullptr;
}
}  // namespace

bool platform_StartThread(void (*body)(void *), void *arg) {
    auto *start = new ThreadStart{body, arg};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ThreadMain, start) != 0) {
        delete start;
        return false;
    }
    pthread_detach(thread);
    return true;
}

void *platform_GLProcAddress(const char *name) {
    return reinterpret_cast<void *>(glfwGetProcAddress(name));
}

namespace {

// The pending request: the monotonic microsecond at which it came, 0 for
// none. One word, so that a handler on any thread sees the request and its
// time together.
std::atomic<int64_t> g_terminationPendingSince{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);
void (*g_terminationWake)() = nullptr;

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The monotonic clock (the one platform_Microseconds reads) through
// clock_gettime alone, which a signal handler may call; never 0.
int64_t SignalSafeMicroseconds() {
    struct timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const int64_t us = int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
    return us > 0 ? us : 1;
}

// A signal while a request is pending is the same request (Ctrl-C pressed
// twice, or a logout's SIGHUP and SIGTERM, must not lose the save), unless
// the loop has left that request untaken for the grace time: then the
// program is hung, and the signal is the way out, ending it at once with
// 128 + its number. True when the signal made a new request.
bool RequestTermination(int sig) {
    const int64_t now = SignalSafeMicroseconds();
    int64_t since = 0;
    if (g_terminationPendingSince.compare_exchange_strong(since, now)) return true;
    if (now - since >= int64_t{platform_TerminationGraceMs} * 1000) _exit(128 + sig);
    return false;
}

void WatchTermination(void *) {
    sigset_t set = TerminationSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (RequestTermination(sig) && g_terminationWake) g_terminationWake();
    }
}

// Without the watcher thread the signals come here, and keep its rule.
// Everything in it is safe in a handler (clock_gettime, a lock-free atomic,
// _exit); the loop's wake is not, so a loop asleep in an event wait sees
// the request at its next event. A suspended game saved as it suspended,
// and it or a hung one is still ended by a signal after the grace time.
void OnTerminationSignal(int sig) {
    const int savedErrno = errno;
    RequestTermination(sig);
    errno = savedErrno;
}

}  // namespace

void platform_WatchTerminationSignals(void (*wake)()) {
    g_terminationWake = wake;
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    bool (*start)(void (*)(void *), void *) = platform_WatchTerminationHooks.startThread
                                                  ? platform_WatchTerminationHooks.startThread
                                                  : platform_StartThread;
    if (start(WatchTermination, nullptr)) return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    action.sa_mask = set;
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool platform_TakeTerminationRequest() { return g_terminationPendingSince.exchange(0) != 0; }

void platform_WriteOut(const char *text) { (void)WriteAll(STDOUT_FILENO, text, std::strlen(text), false); }

namespace {

// The deadline's line, set once it is armed (never null again); once the
// thread that armed it has renamed a replacement into place, the line for
// that.
std::atomic<const char *> g_endingLine{nullptr};
std::atomic<const char *> g_endingReplacedLine{nullptr};
pthread_t g_endingThread;

// The line goes out only when standard output takes it at once: the
// ending may be waiting on that very output (a pipe that nobody reads),
// and the deadline must end the process whatever it waits on.
void EndAtAlarm(int) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    const char *line = g_endingLine.load();
    if (line && ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) platform_WriteOut(line);
    _exit(1);
}

}  // namespace

// After a replacement's rename: the file holds the new bytes, whatever
// the folder's sync then waits on.
static void NoteReplaced() {
    const char *replaced = g_endingReplacedLine.load();
    if (replaced && pthread_equal(pthread_self(), g_endingThread)) g_endingLine.store(replaced);
}

void platform_EndAfter(int seconds, const char *line, const char *lineOnceReplaced) {
    const char *none = nullptr;
    if (!g_endingLine.compare_exchange_strong(none, line)) return;
    g_endingThread = pthread_self();
    g_endingReplacedLine.store(lineOnceReplaced);
    struct sigaction action = {};
    action.sa_handler = EndAtAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmSignal;
    sigemptyset(&alarmSignal);
    sigaddset(&alarmSignal, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmSignal, nullptr);
    alarm(static_cast<unsigned>(seconds > 0 ? seconds : 1));
}

// A temporary file written this many seconds ago or later may be a live
// save's, whatever its lock says: a save takes milliseconds.
static constexpr time_t kRecentWriteSeconds = 5 * 60;

// Whether the file was written lately: in the last kRecentWriteSeconds, or
// at a time ahead of this machine's clock (another machine's clock may run
// ahead; such a file is left until this clock has passed it as far).
static bool WrittenLately(const struct stat &st) {
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
    return st.st_mtim.tv_sec > now.tv_sec - kRecentWriteSeconds;
}

// Removes the file if it is a regular file no writer holds: its writer
// locks it until after the rename, and a killed writer's lock goes with it
// at once, in whatever pid namespace or on whatever machine it ran. The
// name is removed only while the lock is held here and the name still
// names the locked file, so neither a writer that has just taken the file
// nor one that has just renamed it loses anything. Where locks are not
// shared (NFS mounted with local locks, another machine's writer holds a
// lock this one cannot see), a file written lately may still be a live
// save's, and stays.
static bool RemoveIfAbandoned(const std::string &file) {
    struct stat named;
    if (::lstat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    // Some file systems (NFS) lock only files open for writing.
    int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st, now;
    const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstat(fd, &st) == 0 && !WrittenLately(st) && ::lstat(file.c_str(), &now) == 0 &&
                         SameFile(now, st) && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

int platform_RemoveStaleReplaceFiles(const char *path) {
    const std::string target(path);
    const size_t slash = target.rfind('/');
    char folderName[PATH_MAX];
    if (!FolderOf(path, folderName)) return 0;
    const std::string folder = folderName;
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kReplaceMark;
    DIR *d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> candidates;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        // The name exactly as platform_ReplaceFile writes it.
        if (!IsTempNameRest(name.substr(prefix.size()))) continue;
        candidates.push_back(folder + "/" + name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string &file : candidates)
        if (RemoveIfAbandoned(file)) ++removed;
    return removed;
}
