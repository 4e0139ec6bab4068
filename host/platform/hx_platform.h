// The operating-system layer: the few services the host takes from the
// platform, each in one function. Nothing outside host/platform/ includes
// a system header for these. Paths are UTF-8 byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The running executable's full path. Where /proc is not mounted (a
// chroot, a bare container), the file that `startedAs` (the program's
// argv[0]) names: by a path when it has a slash, else the first of that
// name in PATH's folders that may be executed, as the shell found it. ""
// when neither tells.
std::string platform_ExecutablePath(const char *startedAs = nullptr);

// Opens a file by its UTF-8 path with a C mode ("rb", "wb", ...); null on
// failure. A mode that reads ("r...") takes only a regular file and never
// waits for a writer: a FIFO, a device or a folder at the path fails at
// once, as a file that cannot be read. A regular file under another
// process's lease is waited for as any reader waits, until the holder
// gives the lease up (or the system breaks it). `missing`, when given,
// tells whether the failure was that nothing is at the path (a dangling
// link included).
FILE *platform_OpenFile(const char *path, const char *mode, bool *missing = nullptr);

// How many bytes of an open regular file lie beyond its present position;
// -1 when that is not known (a pipe, a memory stream).
int64_t platform_FileBytesLeft(FILE *f);

// Replaces the file at `path` with `size` bytes so that the path names
// either the old content or the new one, never a mixture: the bytes go to
// a temporary file in the same folder (the target's path + ".tmp" + the
// process id), which is flushed to the disk and renamed over the target.
// The new file takes the permissions of the file at `permissionsOf` (the
// target itself when null), following a link, when that is a regular file:
// its mode and its access ACL (none when that file has none, whatever the
// folder's default ACL gives a new file), always with the owner's read and
// write.
// When the ACL cannot be set (a full block of attributes, a quota), the
// group's bits are the ACL's group entry within its mask.
// The writer holds a lock on its temporary file from the moment it has it
// until after the rename. Whatever else stands at that name (a link, a
// FIFO, a hard-linked file, an empty folder) is removed, never followed,
// and the file made anew; a regular file there is another writer's of the
// same id (from another pid namespace) while it is locked, and waited for
// a short while (200 ms for the whole save). A name that cannot be had (a
// folder with something in it, a lock held past that wait) gives way to
// the next of platform_ReplaceTempNames names: the first + "." + 1, 2 ...
// 0 done, -1 the temporary file could not be created at any of them, -2
// writing, syncing or renaming failed. On failure the old file is
// untouched and no temporary file is left. It allocates nothing and takes
// little stack, so that the save of an ending begun in a fault handler may
// call it while a fault inside malloc holds malloc's lock, on a small
// stack.
int platform_ReplaceFile(const char *path, const void *data, size_t size, const char *permissionsOf = nullptr);
inline constexpr int platform_ReplaceTempNames = 8;

// Moves a regular file at `path`, or a link to one, to `to` in the same
// folder by a rename, which needs no read of it (it may be unreadable), and
// leaves an empty file at `path` with its permissions (as
// platform_ReplaceFile gives them). True when the file is at `to` then,
// also when `path` was a link to it or another name of it (nothing is
// moved). Anything else at `path` (nothing, a FIFO, a device, a folder)
// stays: false.
bool platform_MoveAside(const char *path, const char *to);

// Fault injection for tests of platform_ReplaceFile: `write` stands in for
// the system write; `setAcl` for the setting of the new file's access ACL
// (fsetxattr: 0 done, -1 failed); `beforeRename` runs after the temporary
// file is complete and just before the rename. Null means the normal
// behaviour.
struct platform_FileHooks {
    long (*write)(int fd, const void *data, size_t size) = nullptr;
    long (*setAcl)(int fd, const void *acl, size_t size) = nullptr;
    void (*beforeRename)(const char *tempPath) = nullptr;
};
extern platform_FileHooks platform_ReplaceFileHooks;

// Sleeps for whole milliseconds (nothing for 0 or less).
void platform_SleepMs(int ms);

// The id of the running process (a fork's differs from its parent's).
int platform_ProcessId();

// Hands a URL to the desktop's opener (xdg-open), without a shell and
// without waiting for it, with no signal blocked and every signal's
// disposition the default. False when the opener cannot be started.
bool platform_OpenUrl(const char *url);

// The local date and time now.
struct platform_DateTime {
    int year, month, day, hour, minute, second;
};
platform_DateTime platform_LocalTime();

// Microseconds of a monotonic clock.
int64_t platform_Microseconds();

// Starts `body(arg)` on a new detached thread with the default stack size.
// False when the thread cannot be created.
bool platform_StartThread(void (*body)(void *), void *arg);

// The address of a GL function of the current context, or null.
void *platform_GLProcAddress(const char *name);

// Termination requests (SIGTERM, SIGINT, SIGHUP: a logout, Ctrl-C, a kill)
// become a request the main loop takes like the window's close button, so
// the game saves before it ends. The signals are blocked in the calling
// thread, and so in every thread started after it, and a watcher thread
// waits for them: nothing runs inside a signal handler. After each request
// the watcher calls `wake` (which must be safe on any thread) so that a
// loop waiting for events sees it. A further signal while a request is
// still pending is the same request, unless that request has been waiting
// for platform_TerminationGraceMs: the program is then taken for hung, and
// the signal ends the process at once with 128 + its number.
// When the watcher thread cannot be started (a thread limit), the signals
// are unblocked again and a handler takes them by the same rule, doing
// only what is safe there (the clock, the request, _exit): no wake, so a
// loop waiting for events sees the request at its next event.
// Call once, before other threads exist.
void platform_WatchTerminationSignals(void (*wake)());
inline constexpr int platform_TerminationGraceMs = 3000;
// True once for each request that has come.
bool platform_TakeTerminationRequest();

// Writes `text` on standard output with write(2), past stdio's lock and
// buffer: safe in a signal handler, and while another thread, or a fault
// inside stdio, holds the stream's lock.
void platform_WriteOut(const char *text);

// Arms a deadline for an ending that may wait on what never comes (a lock
// that a fault left held, a save that never returns, an output nobody
// reads): in `seconds` seconds (from 1), on whatever thread the alarm
// (SIGALRM) reaches, the process ends with status 1, after writing `line`
// with write(2) when standard output takes it at once. Once a
// platform_ReplaceFile on the arming thread has renamed its file into
// place (its folder's sync may still be waiting), the line is
// `lineOnceReplaced` instead. Safe in a signal handler. The first call
// arms it; later ones do nothing.
void platform_EndAfter(int seconds, const char *line, const char *lineOnceReplaced);

// Fault injection for tests of platform_WatchTerminationSignals:
// `startThread` stands in for platform_StartThread when it starts the
// watcher. Null means the normal behaviour.
struct platform_SignalHooks {
    bool (*startThread)(void (*body)(void *), void *arg) = nullptr;
};
extern platform_SignalHooks platform_WatchTerminationHooks;

// Removes what platform_ReplaceFile leaves of `path` when its process dies
// between writing the temporary file and the rename: the regular files in
// the target's folder named as it names its temporary files (the target's
// name + ".tmp" + a process id, and "." + the number of a further name),
// that no writer holds locked and that were last written more than five
// minutes ago by this machine's clock. A process id says nothing here (it
// may be of another pid namespace or machine); a live writer's lock does,
// and a killed writer's lock is gone with it. Where locks are local to one
// machine (NFS mounted with local locks) only the age tells a live save
// from another machine apart, and a file stamped ahead of this clock counts
// as written lately. Nothing else is touched. Returns how many files were
// removed.
int platform_RemoveStaleReplaceFiles(const char *path);

// From now on, a lost connection to the X display (the server ended or
// crashed, a forwarded display dropped) calls `handler` instead of Xlib's
// default, which prints a line on stderr and exits. Xlib calls it from
// inside whichever of its calls found the loss, on that call's thread (the
// event poll, the buffer swap, the GL driver), holding the display's lock,
// and ends the process as soon as it returns: the handler must touch
// neither the display nor GL and must end the process itself. It is also
// called by platform_EndIfDisplayBroken, which may run in a fault's signal
// handler. While a handler is installed SIGPIPE is ignored: a write to the
// connection after the server has gone (before anything read its end)
// then fails, and the loss is found, instead of ending the process; the
// programs the game starts still get the default. Null puts Xlib's
// default and SIGPIPE's back. Any thread; one handler for the whole
// process.
void platform_OnDisplayLost(void (*handler)());

// GLFW is up (`up`: call it right after glfwInit has succeeded) or about to
// end (before glfwTerminate): the connection the next two test is GLFW's
// display's while GLFW is up, none otherwise.
void platform_WatchGlfwDisplay(bool up);
// True when the connection to GLFW's display is broken: xcb has found it
// failed, or the server's end of its socket is closed. Only reads a field
// and polls the socket, so it serves inside a signal handler too. False
// while GLFW is not up.
bool platform_DisplayBroken();
// When the connection is broken and a handler is installed
// (platform_OnDisplayLost), ends as a loss that Xlib finds does: the
// handler, then status 1. Otherwise returns. For the ways a loss shows
// itself without Xlib: a GL driver's fault on a reply that never came,
// a window or context that could not be made, GLFW's error reports. The
// fault signals are unblocked before the handler runs, so that a fault
// inside it reaches the fault handler again, as any other does.
void platform_EndIfDisplayBroken();
