// Data paths, file loading, the state file and image data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image_write.h>

#include "host/hx_game.h"
#include "host/hx_image.h"
#include "host/platform/hx_platform.h"
#include "tests/runtime/rt_fixture.h"
#include "tests/support/namespaces.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

std::string U8(const String &s) { return host_ToUtf8(s); }

std::vector<std::string> ListDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// A fresh folder for each test, made the current directory (the state file
// lives in the current directory).
class FilesTest : public RuntimeTest {
protected:
    TempDir dir;
    std::string oldCwd;
    void SetUp() override {
        RuntimeTest::SetUp();
        char buf[4096];
        oldCwd = getcwd(buf, sizeof buf);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    }
    void TearDown() override {
        platform_ReplaceFileHooks = platform_FileHooks();
        (void)chdir(oldCwd.c_str());
        RuntimeTest::TearDown();
    }
};

struct PathCase {
    const char16_t *in;
    const char16_t *out;
};

TEST(PathTable, FixDataPath) {
    const PathCase cases[] = {
        {u"font.png", u"zentrova://data/font.png"},
        {u"zentrova://data/font.png", u"zentrova://data/font.png"},
        {u"C:/x/font.png", u"C:/x/font.png"},
        {u"./font.png", u"./font.png"},
        {u"/font.png", u"/font.png"},
        {u"data/font.png", u"zentrova://data/data/font.png"},
        {u"C:\\a.png", u"zentrova://data/C:\\a.png"},
        {u"a/b:/c", u"zentrova://data/a/b:/c"},  // its first "/" is not the scheme's
        {u"", u"zentrova://data/"},
    };
    for (const PathCase &c : cases) {
        String in(c.in, std::char_traits<char16_t>::length(c.in));
        String want(c.out, std::char_traits<char16_t>::length(c.out));
        EXPECT_EQ(U8(app_FixDataPath(in)), U8(want)) << U8(in);
    }
}

TEST(PathTable, DataPathMapping) {
    const String folder(u"/games/ice");
    const PathCase cases[] = {
        {u"zentrova://data/font.png", u"/games/ice/data/font.png"},
        {u"zentrova://internal/s.txt", u"/games/ice/internal/s.txt"},
        {u"zentrova://external/e.bin", u"/games/ice/external/e.bin"},
        {u"zentrova://data/", u"/games/ice/data/"},
        {u"zentrova://other/x", u""},
        {u"zentrova:x", u""},
        {u"zentrova:", u""},
        {u"Zentrova://data/a", u"Zentrova://data/a"},  // prefixes are case-sensitive
        {u"zentrova://DATA/a", u""},
        {u"/tmp/a.png", u"/tmp/a.png"},
        {u"rel/a.png", u"rel/a.png"},
    };
    for (const PathCase &c : cases) {
        String in(c.in, std::char_traits<char16_t>::length(c.in));
        EXPECT_EQ(U8(host_MapDataPath(in, folder)), U8(String(c.out, std::char_traits<char16_t>::length(c.out)))) << U8(in);
        EXPECT_EQ(host_MapDataPathUtf8(U8(in), "/games/ice"), U8(String(c.out, std::char_traits<char16_t>::length(c.out))));
    }
}

// The executable's folder is bytes: whatever they are, a data path mapped
// into it opens a file in that very folder; UTF-8 in it reads as its
// characters.
TEST(PathTable, FolderNamesKeepTheirBytes) {
    const struct {
        const char *what;
        std::string folder;
        std::u16string units;  // empty: not checked
    } cases[] = {
        {"plain", "/games/ice", u"/games/ice"},
        {"two- and three-byte", "/caf\xC3\xA9/\xE2\x82\xAC", u"/caf\u00E9/\u20AC"},
        {"emoji", "/game\xF0\x9F\x8E\xAE", u"/game\U0001F3AE"},
        {"Latin-1 byte", "/caf\xE9", {}},
        {"stray continuation", "/a\x80" "b", {}},
        {"cut-off emoji", "/game\xF0\x9F\x8E", {}},
        {"cut-off emoji before a slash", "/\xF0\x9F/x", {}},
        {"overlong slash", "/a\xC0\xAF", {}},
        {"encoded surrogate", "/a\xED\xA0\x80", {}},
        {"encoded surrogate pair", "/a\xED\xA0\xBD\xED\xB2\xA9", {}},
        {"beyond U+10FFFF", "/a\xF4\x90\x80\x80", {}},
        {"lead F8 and FF", "/\xF8\xFF", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const String folder = host_FromFileName(c.folder);
        EXPECT_EQ(U8(host_MapDataPath(String(u"zentrova://data/a.png"), folder)), c.folder + "/data/a.png");
        if (!c.units.empty()) {
            EXPECT_EQ(std::u16string(folder.Data(), static_cast<size_t>(folder.Length())), c.units);
        }
    }
}

TEST_F(FilesTest, GlfwGameMapsBesideTheExecutable) {
    HxZentrovaGame game;
    const std::string exe = platform_ExecutablePath();
    const std::string folder = exe.substr(0, exe.rfind('/'));
    EXPECT_EQ(U8(game.PathToFilePath(String(u"zentrova://data/vexo2_font.png"))), folder + "/data/vexo2_font.png");
    EXPECT_EQ(U8(game.PathToFilePath(String(u"zentrova://internal/s.txt"))), folder + "/internal/s.txt");
    EXPECT_EQ(U8(game.internalFolder), folder + "/internal");
    EXPECT_EQ(U8(game.appFolder), folder);
    EXPECT_EQ(game.OpenFile(String(u"zentrova:x"), String(u"rb")), nullptr);
    EXPECT_EQ(game.OpenFile(String(u"zentrova://other/x"), String(u"rb")), nullptr);
    // The data folder is laid out beside every test program.
    int n = -1;
    unsigned char *font = game.LoadData(String(u"zentrova://data/vexo2_font.png"), &n);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(n, 8);
    std::free(font);
}

TEST_F(FilesTest, StateFileBytes) {
    HxZentrovaGame game;
    struct Case {
        String state;
        std::string bytes;
    } cases[] = {
        {String(u""), ""},
        {String(u"abc"), "abc"},
        {String(u"\u00e9"), "\xC3\xA9"},
        {String(u"\u20ac"), "\xE2\x82\xAC"},
        // A surrogate pair is written as two three-byte sequences.
        {String(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80"},
        {String(u"{\"a\":1}\n"), "{\"a\":1}\n"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(game.SaveState(c.state), 0);
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), c.bytes);
        EXPECT_TRUE(game.LoadState() == c.state) << U8(c.state);
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
}

std::string ModeOf(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

bool IsLink(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The new state file takes the old one's permissions (one the user made
// private stays so), always with the owner's read and write: a mode that
// lacks them (a user's `chmod a-r`, a sync tool's odd mode) would make
// every later start unable to read what this save wrote. Through a link it
// takes them from the file the link points to, while the save itself
// replaces the link with a file and leaves that file alone; with no old
// regular file it is made as any file is.
TEST_F(FilesTest, TheSaveKeepsTheStateFilesPermissions) {
    HxZentrovaGame game;
    const mode_t mask = umask(022);
    const struct {
        const char *mode, *kept;
    } modes[] = {
        {"0600", "0600"}, {"0640", "0640"}, {"0604", "0604"}, {"0444", "0644"}, {"0200", "0600"}, {"0000", "0600"},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        ASSERT_EQ(game.SaveState(String(u"old")), 0);
        ASSERT_EQ(chmod(".zentrovastate", static_cast<mode_t>(std::strtol(m.mode, nullptr, 8))), 0);
        EXPECT_EQ(game.SaveState(String(u"new")), 0);
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "new");
        EXPECT_EQ(ModeOf(".zentrovastate"), m.kept);
    }
    const struct {
        const char *what;
        std::function<int()> plant;
        const char *mode;
    } plants[] = {
        {"nothing", [] { return 0; }, "0644"},
        {"a dangling link", [] { return symlink("elsewhere", ".zentrovastate"); }, "0644"},
        {"a link to a 0600 file", [] { return symlink("saves/real", ".zentrovastate"); }, "0600"},
        {"a link to a 0200 file", [] { return chmod("saves/real", 0200) || symlink("saves/real", ".zentrovastate"); },
         "0600"},
    };
    for (const auto &p : plants) {
        SCOPED_TRACE(p.what);
        std::remove(".zentrovastate");
        dir.Write("saves/real", "real");
        ASSERT_EQ(chmod("saves/real", 0600), 0);
        ASSERT_EQ(p.plant(), 0);
        const std::string realMode = ModeOf("saves/real");
        EXPECT_EQ(game.SaveState(String(u"new")), 0);
        EXPECT_FALSE(IsLink(".zentrovastate"));
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "new");
        EXPECT_EQ(ModeOf(".zentrovastate"), p.mode);
        EXPECT_EQ(test_ReadFile(dir.Join("saves/real")), "real");
        EXPECT_EQ(ModeOf("saves/real"), realMode);
    }
    umask(mask);
}

// An access ACL as the file system keeps it (system.posix_acl_access): a
// version, then the entries (tag, permissions, id) in the order it sorts
// them, ids only for named users and groups.
struct AclEntry {
    uint16_t tag, perm;
    uint32_t id;
};
constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;

std::string Acl(std::initializer_list<AclEntry> entries) {
    std::string bytes(4, '\0');
    const uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    for (const AclEntry &e : entries) bytes.append(reinterpret_cast<const char *>(&e), sizeof e);
    return bytes;
}

// The file's access ACL as getfacl writes it on one line ("user::rw-
// user:4321:r-- ..."), "" when it has none.
std::string AclOf(const std::string &path) {
    char buf[1024];
    const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    std::string text;
    for (ssize_t at = 4; at + static_cast<ssize_t>(sizeof(AclEntry)) <= n; at += sizeof(AclEntry)) {
        AclEntry e;
        std::memcpy(&e, buf + at, sizeof e);
        const char *tag = e.tag == kUserObj || e.tag == kUser   ? "user"
                          : e.tag == kGroupObj || e.tag == 0x08 ? "group"
                          : e.tag == kMask                      ? "mask"
                                                                : "other";
        text += text.empty() ? "" : " ";
        text += std::string(tag) + ":" + (e.id == kNoId ? "" : std::to_string(e.id)) + ":";
        text += std::string(e.perm & 4 ? "r" : "-") + (e.perm & 2 ? "w" : "-") + (e.perm & 1 ? "x" : "-");
    }
    return text;
}

// An ACL on the state file (a second user may read it, the group may not)
// is carried by the save and by the kept copy of a damaged file, with the
// owner's read and write as for a mode; a new file without it would give
// the group what the ACL's mask allows.
TEST_F(FilesTest, TheSaveAndTheKeptCopyCarryTheStateFilesAcl) {
    HxZentrovaGame game;
    const char *readable = "user::rw- user:4321:r-- group::--- mask::r-- other::---";
    const struct {
        const char *what;
        std::string acl;
        const char *set, *carried;
    } cases[] = {
        {"another user may read",
         Acl({{kUserObj, 6, kNoId}, {kUser, 4, 4321}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}}),
         readable, readable},
        {"the owner may only write",
         Acl({{kUserObj, 2, kNoId}, {kUser, 4, 4321}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}}),
         "user::-w- user:4321:r-- group::--- mask::r-- other::---", readable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(game.SaveState(String(u"old")), 0);
        if (setxattr(".zentrovastate", "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0 &&
            (errno == ENOTSUP || errno == EOPNOTSUPP))
            GTEST_SKIP() << "this file system keeps no ACLs";
        ASSERT_EQ(AclOf(".zentrovastate"), c.set);
        EXPECT_EQ(game.SaveState(String(u"new")), 0);
        EXPECT_EQ(AclOf(".zentrovastate"), c.carried);
        EXPECT_EQ(ModeOf(".zentrovastate"), "0640");  // the group's bits show the mask
        std::remove(".zentrovastate.bad");
        EXPECT_TRUE(host_CopyFile("./.zentrovastate", "./.zentrovastate.bad", host_StateFileCap));
        EXPECT_EQ(AclOf(".zentrovastate.bad"), c.carried);
    }
}

// When the new file cannot take the ACL (a full block of attributes, a
// quota), its group gets what the ACL gave the group, its own entry within
// the mask, and not the mask, which the old mode shows in the group's
// place: a named user's rights must not pass to the whole group.
TEST_F(FilesTest, AnAclTheSaveCannotCarryLeavesTheGroupItsOwnEntry) {
    HxZentrovaGame game;
    const struct {
        std::string acl;
        const char *mode;
    } cases[] = {
        {Acl({{kUserObj, 6, kNoId}, {kUser, 6, 65534}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}}),
         "0600"},
        {Acl({{kUserObj, 6, kNoId}, {kUser, 6, 65534}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}}),
         "0644"},
        {Acl({{kUserObj, 6, kNoId}, {kUser, 6, 65534}, {kGroupObj, 6, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}}),
         "0640"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(game.SaveState(String(u"old")), 0);
        if (setxattr(".zentrovastate", "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0 &&
            (errno == ENOTSUP || errno == EOPNOTSUPP))
            GTEST_SKIP() << "this file system keeps no ACLs";
        SCOPED_TRACE(AclOf(".zentrovastate"));
        platform_ReplaceFileHooks.setAcl = [](int, const void *, size_t) -> long {
            errno = ENOSPC;
            return -1;
        };
        EXPECT_EQ(game.SaveState(String(u"new")), 0);
        platform_ReplaceFileHooks = platform_FileHooks();
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "new");
        EXPECT_EQ(AclOf(".zentrovastate"), "");
        EXPECT_EQ(ModeOf(".zentrovastate"), c.mode);
    }
}

// A folder's default ACL gives every new file in it an access ACL, here
// one that lets another user read and write. The save's new file takes the
// old file's permissions, so an old file without an ACL leaves the new one
// without it too (that user could read the progress after the first save);
// a first save, with no old file, keeps what the folder gives any new file.
TEST_F(FilesTest, AFoldersDefaultAclReachesOnlyAFirstSave) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old")), 0);
    ASSERT_EQ(chmod(".zentrovastate", 0640), 0);
    const std::string acl =
        Acl({{kUserObj, 7, kNoId}, {kUser, 6, 4321}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    if (setxattr(".", "system.posix_acl_default", acl.data(), acl.size(), 0) != 0 &&
        (errno == ENOTSUP || errno == EOPNOTSUPP))
        GTEST_SKIP() << "this file system keeps no ACLs";
    ASSERT_EQ(AclOf(".zentrovastate"), "");
    EXPECT_EQ(game.SaveState(String(u"new")), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "new");
    EXPECT_EQ(AclOf(".zentrovastate"), "");
    EXPECT_EQ(ModeOf(".zentrovastate"), "0640");
    std::remove(".zentrovastate");
    EXPECT_EQ(game.SaveState(String(u"first")), 0);
    EXPECT_EQ(AclOf(".zentrovastate"), "user::rw- user:4321:rw- group::r-x mask::rw- other::r--");
}

// The save takes nothing large from the stack: the display-loss ending
// saves on whichever thread found the loss, under whatever stack limit
// the player has (`ulimit -s 80`).
TEST_F(FilesTest, TheSaveNeedsLittleStack) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old")), 0);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
    int result = 1;
    pthread_t saver;
    ASSERT_EQ(pthread_create(
                  &saver, &attr,
                  [](void *out) -> void * {
                      *static_cast<int *>(out) = platform_ReplaceFile("./.zentrovastate", "new", 3);
                      return nullptr;
                  },
                  &result),
              0);
    pthread_join(saver, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "new");
}

// The kept copy of a damaged state file takes that file's permissions
// (with the owner's read and write), not those of an earlier copy or of a
// new file: the copy of a private state file is private too.
TEST_F(FilesTest, TheKeptCopyTakesTheDamagedFilesPermissions) {
    const mode_t mask = umask(022);
    const struct {
        const char *mode;
        bool earlierCopy;
        const char *kept;
    } cases[] = {
        {"0600", false, "0600"},
        {"0640", true, "0640"},
        {"0400", true, "0600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        std::remove(".zentrovastate.bad");
        if (c.earlierCopy) dir.Write(".zentrovastate.bad", "earlier");
        dir.Write(".zentrovastate", "{\"coins\":");
        ASSERT_EQ(chmod(".zentrovastate", static_cast<mode_t>(std::strtol(c.mode, nullptr, 8))), 0);
        EXPECT_TRUE(host_CopyFile("./.zentrovastate", "./.zentrovastate.bad", host_StateFileCap));
        EXPECT_EQ(dir.Read(".zentrovastate.bad"), "{\"coins\":");
        EXPECT_EQ(ModeOf(".zentrovastate.bad"), c.kept);
    }
    umask(mask);
}

TEST_F(FilesTest, StateFileReading) {
    HxZentrovaGame game;
    EXPECT_EQ(game.LoadState().Length(), 0);  // no file
    test_WriteFile(".zentrovastate", "\xEF\xBB\xBFsaved");
    EXPECT_EQ(U8(game.LoadState()), "saved");
}

// Another process that holds a write lease on the state file (Samba takes
// them on the files it serves) until a reader asks for it to be broken,
// and then gives it up.
class LeaseHolder {
public:
    LeaseHolder() {
        if (pipe(talk_) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            close(talk_[1]);
            talk_[1] = -1;
            if (pid_ < 0 || read(talk_[0], &taken_, 1) != 1) taken_ = 'E';
            return;
        }
        close(talk_[0]);
        sigset_t breakSignal;
        sigemptyset(&breakSignal);
        sigaddset(&breakSignal, SIGIO);
        pthread_sigmask(SIG_BLOCK, &breakSignal, nullptr);
        const int fd = open(".zentrovastate", O_RDONLY | O_CLOEXEC);
        const char taken = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'L' : 'E';
        (void)!write(talk_[1], &taken, 1);
        if (taken != 'L') _exit(1);
        // (The wait's end only keeps a holder whose test has died from
        // staying.)
        const struct timespec end = {120, 0};
        const char broken = sigtimedwait(&breakSignal, nullptr, &end) == SIGIO ? 'B' : 'T';
        fcntl(fd, F_SETLEASE, F_UNLCK);
        (void)!write(talk_[1], &broken, 1);
        _exit(0);
    }
    ~LeaseHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : talk_)
            if (fd >= 0) close(fd);
    }
    ::testing::AssertionResult Taken() const {
        if (taken_ == 'L') return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no write lease could be taken here (fs.leases-enable?)";
    }
    // Whether a reader asked for the lease, which the holder then gave up.
    bool Broken() {
        char broken = 0;
        return read(talk_[0], &broken, 1) == 1 && broken == 'B';
    }

private:
    int talk_[2] = {-1, -1};
    pid_t pid_ = -1;
    char taken_ = 0;
};

// A state file under another process's write lease is read once the holder
// has given the lease up, as any reader that waits reads it, and is not
// taken for unreadable: an open that must not wait fails at once while the
// lease is being broken.
TEST_F(FilesTest, AStateFileUnderAWriteLeaseIsReadOnceTheLeaseIsGivenUp) {
    HxZentrovaGame game;
    ASSERT_TRUE(test_WriteFile(".zentrovastate", "leased"));
    LeaseHolder holder;
    ASSERT_TRUE(holder.Taken());
    EXPECT_EQ(U8(game.LoadState()), "leased");
    EXPECT_FALSE(game.StateUnreadable());
    EXPECT_TRUE(holder.Broken()) << "the reader did not ask for the lease";
}

// Where /proc is not mounted (a chroot, a bare container) the leased file
// cannot be opened again through it: it is a state file that cannot be
// read, which the game keeps aside before its next save, and not a missing
// one, which that save would replace.
TEST_F(FilesTest, ALeasedStateFileIsUnreadableWhereProcIsNotMounted) {
    ASSERT_TRUE(test_WriteFile(".zentrovastate", "leased"));
    LeaseHolder holder;
    ASSERT_TRUE(holder.Taken());
    // The game has found its folder (through /proc) at its start.
    HxZentrovaGame game;
    game.PathToFilePath(String(u"zentrova://data/"));
    const test_ProcLess read = test_RunWithoutProc([&] {
        const std::string text = U8(game.LoadState());
        return (game.StateUnreadable() ? "unreadable" : "read") + std::string(": ") + text;
    });
    if (!read.ran) GTEST_SKIP() << read.text;
    EXPECT_EQ(read.text, "unreadable: ");
    EXPECT_TRUE(holder.Broken()) << "the reader did not ask for the lease";
}

long FailingWrite(int, const void *, size_t) { return -1; }
long ShortWrite(int fd, const void *data, size_t size) {
    // Half of the bytes, then the disk is full.
    static bool first = true;
    if (first && size > 1) {
        first = false;
        return static_cast<long>(::write(fd, data, size / 2));
    }
    return 0;
}

TEST_F(FilesTest, FailedSaveKeepsTheOldFile) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    for (auto hook : {&FailingWrite, &ShortWrite}) {
        platform_ReplaceFileHooks.write = hook;
        EXPECT_EQ(game.SaveState(String(u"a new and longer state")), -2);
        platform_ReplaceFileHooks = platform_FileHooks();
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "old state");
        EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
    }
    // A folder that is gone: the file cannot be created at all.
    ASSERT_EQ(mkdir("gone", 0777), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir(dir.Join("gone").c_str()), 0);
    EXPECT_EQ(game.SaveState(String(u"x")), -1);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
}

TEST_F(FilesTest, SaveKilledBeforeTheRenameKeepsTheOldFile) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform_ReplaceFileHooks.beforeRename = [](const char *) { raise(SIGKILL); };
        game.SaveState(String(u"new state"));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "old state");
    EXPECT_EQ(U8(game.LoadState()), "old state");
    // The next save succeeds over the leftover.
    EXPECT_EQ(game.SaveState(String(u"newer")), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "newer");
}

// The id of a process that has ended (and been reaped).
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::vector<std::string> SortedListDir(const std::string &dir) {
    std::vector<std::string> names = ListDir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Sets a file's times to `seconds` ago (ahead when negative), not following
// a link.
void SetAge(const std::string &path, int64_t seconds) {
    const time_t when = time(nullptr) - static_cast<time_t>(seconds);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Runs `save` in a child killed just before its rename; the child's id.
pid_t KillBeforeTheRename(const std::function<void()> &save) {
    pid_t child = fork();
    if (child == 0) {
        platform_ReplaceFileHooks.beforeRename = [](const char *) { raise(SIGKILL); };
        save();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    return child;
}

// Another copy of the game saving "the other copy" into the folder, stopped
// between writing its temporary file and the rename until Finish. Given an
// id, the copy runs in a pid namespace of its own (as in a container),
// where it has that id.
class StoppedSave {
public:
    // Empty once the copy is stopped; otherwise why it could not be made.
    std::string Start(HxZentrovaGame &game, pid_t idInItsNamespace = 0) {
        if (pipe(ready_) != 0 || pipe(go_) != 0) return "no pipes";
        child_ = fork();
        if (child_ < 0) return "no fork";
        if (child_ == 0) {
            close(ready_[0]);
            // Should the test end early, the closed pipe lets this copy go on.
            close(go_[1]);
            readyFd = ready_[1];
            goFd = go_[0];
            if (idInItsNamespace > 0) EnterNamespace(idInItsNamespace);
            platform_ReplaceFileHooks.beforeRename = [](const char *) {
                const std::string line = "R" + std::to_string(getpid());
                (void)!write(readyFd, line.data(), line.size());
                char byte = 0;
                (void)!read(goFd, &byte, 1);
            };
            _exit(static_cast<unsigned char>(game.SaveState(String(u"the other copy"))));
        }
        close(ready_[1]);
        close(go_[0]);
        ready_[1] = go_[0] = -1;
        char buf[512];
        const ssize_t n = read(ready_[0], buf, sizeof buf);
        const std::string line = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "the copy ended early";
        if (line[0] != 'R') {
            Finish();
            return line.substr(line[0] == 'S' ? 1 : 0);
        }
        temp_ = ".zentrovastate.tmp" + line.substr(1);
        return std::string();
    }
    // The copy's temporary file, as it names it.
    const std::string &TempName() const { return temp_; }
    // Lets the copy rename; its SaveState result (-100 when it did not end
    // by itself).
    int Finish() {
        if (go_[1] >= 0) close(go_[1]);
        go_[1] = -1;
        int status = 0;
        if (child_ <= 0 || waitpid(child_, &status, 0) != child_) return -100;
        child_ = 0;
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -100;
    }
    ~StoppedSave() {
        Finish();
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            if (fd >= 0) close(fd);
    }

private:
    static inline int readyFd = -1, goFd = -1;
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t child_ = 0;
    std::string temp_;

    [[noreturn]] static void Skip(const std::string &why) {
        const std::string line = "S" + why;
        (void)!write(readyFd, line.data(), line.size());
        _exit(0);
    }
    // Returns in the copy: a process whose id is `id` in a new pid
    // namespace. The processes on the way wait for it and end with its
    // status. Without the privilege for a pid namespace, a user namespace
    // of its own gives it.
    static void EnterNamespace(pid_t id) {
        std::string why;
        if (!test_Unshare(CLONE_NEWPID, &why)) Skip("a pid namespace: " + why);
        for (int level = 0; level < 2; ++level) {
            if (level == 1) {
                // The namespace's first process (its id 1) sets the id of the next.
                FILE *f = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
                const bool set = f && std::fprintf(f, "%d", id - 1) > 0;
                if (f && std::fclose(f) != 0) Skip("cannot choose the id in the pid namespace");
                if (!set) Skip("cannot choose the id in the pid namespace (ns_last_pid)");
            }
            const pid_t next = fork();
            if (next < 0) Skip("no fork in the pid namespace");
            if (next > 0) {
                int status = 0;
                waitpid(next, &status, 0);
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 156);
            }
        }
        if (getpid() != id) Skip("the pid namespace gave another id");
    }
};

// Saves and copies of the damaged state killed before their rename leave
// their temporary files; the next save removes exactly those, and keeps the
// temporary file of a save that another running copy is in the middle of.
TEST_F(FilesTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    std::vector<std::string> killed;
    for (int i = 0; i < 3; ++i) {
        const pid_t child = KillBeforeTheRename([&] { game.SaveState(String(u"killed")); });
        killed.push_back(".zentrovastate.tmp" + std::to_string(child));
        ASSERT_TRUE(dir.Exists(killed.back()));
    }
    for (int i = 0; i < 2; ++i) {
        const pid_t child =
            KillBeforeTheRename([] { host_CopyFile("./.zentrovastate", "./.zentrovastate.bad", host_StateFileCap); });
        killed.push_back(".zentrovastate.bad.tmp" + std::to_string(child));
        ASSERT_TRUE(dir.Exists(killed.back()));
    }
    // One that found a folder at its own name and took its next name.
    const pid_t child = KillBeforeTheRename([&] {
        dir.Write(".zentrovastate.tmp" + std::to_string(getpid()) + "/inside.txt", "inside");
        game.SaveState(String(u"killed"));
    });
    const std::string blocked = ".zentrovastate.tmp" + std::to_string(child);
    killed.push_back(blocked + ".1");
    ASSERT_TRUE(dir.Exists(killed.back()));

    StoppedSave other;
    ASSERT_EQ(other.Start(game), "");
    const std::string live = other.TempName();
    ASSERT_TRUE(dir.Exists(live));

    // Names that only look like one, and the kept copy itself.
    const std::string ended = std::to_string(EndedProcess());
    const std::vector<std::string> kept = {
        ".zentrovastate.tmp", ".zentrovastate.tmpx", ".zentrovastate.tmp" + ended + "x",
        ".zentrovastate.tmp0" + ended, ".zentrovastate.tmp-" + ended, ".zentrovastate.bad.tmp0" + ended,
        ".zentrovastate.bad.tmpx", ".zentrovastate.bad", ".zentrovastate.badtmp" + ended,
        "a.zentrovastate.tmp" + ended, ".zentrovastate.tmp99999999999999999999",
        ".zentrovastate.tmp" + ended + ".", ".zentrovastate.tmp" + ended + ".0", ".zentrovastate.tmp" + ended + ".01",
        ".zentrovastate.tmp" + ended + ".x", ".zentrovastate.tmp" + ended + ".1.1",
        ".zentrovastate.tmp" + ended + "." + std::to_string(platform_ReplaceTempNames),
    };
    for (const std::string &name : kept) dir.Write(name, "x");
    // All of them were written an hour ago: no save writes for that long.
    for (const std::string &name : killed) SetAge(name, 3600);
    for (const std::string &name : kept) SetAge(name, 3600);
    SetAge(live, 3600);
    // Things at a dead copy's name that are not its file: a folder, a FIFO
    // and a link to a file elsewhere.
    TempDir elsewhere;
    const std::string outside = elsewhere.Write("outside.txt", "outside");
    const std::string folder = ".zentrovastate.tmp" + std::to_string(EndedProcess());
    const std::string fifo = ".zentrovastate.tmp" + std::to_string(EndedProcess());
    const std::string link = ".zentrovastate.bad.tmp" + std::to_string(EndedProcess());
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);

    EXPECT_EQ(game.SaveState(String(u"newer")), 0);
    std::vector<std::string> expected = kept;
    for (const std::string &name : {std::string(".zentrovastate"), live, folder, fifo, link, blocked})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedListDir(dir.Path()), expected);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "newer");
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(test_ReadFile(outside), "outside");

    // The other copy's save still completes.
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "the other copy");
    EXPECT_FALSE(dir.Exists(live));
}

// Where locks are not shared between machines (a home folder on NFS
// mounted with local locks), the clean-up of a copy on another machine
// could take the lock of a live save's temporary file. So it also leaves
// alone every temporary file written in the last five minutes (a save takes
// milliseconds) and every one stamped ahead of its clock (the other
// machine's clock may run ahead).
TEST_F(FilesTest, TheCleanUpLeavesRecentlyWrittenTemporaryFilesAlone) {
    HxZentrovaGame game;
    const struct {
        const char *when;
        int64_t age;
        bool removed;
    } cases[] = {
        {"just now", 0, false},
        {"four minutes ago", 240, false},
        {"a minute ahead", -60, false},
        {"a year ahead", -366 * 86400, false},
        {"six minutes ago", 360, true},
        {"a day ago", 86400, true},
    };
    std::vector<std::string> expected = {".zentrovastate"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        const std::string name = ".zentrovastate.tmp" + std::to_string(EndedProcess());
        dir.Write(name, c.when);
        SetAge(name, c.age);
        if (!c.removed) expected.push_back(name);
    }
    EXPECT_EQ(game.SaveState(String(u"saved")), 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedListDir(dir.Path()), expected);
}

// A copy saving from another pid namespace has an id that means nothing
// here (here it is the id of a process that has ended): its save in
// progress is not taken for a killed one.
TEST_F(FilesTest, ASaveFromAnotherPidNamespaceIsNotRemoved) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    StoppedSave other;
    const std::string why = other.Start(game, EndedProcess());
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(dir.Exists(other.TempName()));
    SetAge(other.TempName(), 3600);  // its lock alone keeps it

    EXPECT_EQ(game.SaveState(String(u"newer")), 0);
    EXPECT_TRUE(dir.Exists(other.TempName()));
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "the other copy");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
}

std::atomic<bool> g_thisSaveWrites{false}, g_otherSaveDone{false};
long WriteOnceTheOtherSaveIsDone(int fd, const void *data, size_t size) {
    g_thisSaveWrites = true;
    while (!g_otherSaveDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<long>(::write(fd, data, size));
}

// A copy in another pid namespace may even have this process's id, and so
// its temporary file's name: this save, finding that file locked, takes its
// next name instead of waiting, and both saves complete.
TEST_F(FilesTest, ASaveFromAnotherPidNamespaceWithTheSameIdAndThisSaveBothComplete) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    StoppedSave other;
    const std::string why = other.Start(game, getpid());
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(other.TempName(), ".zentrovastate.tmp" + std::to_string(getpid()));

    // This save writes while the other copy is stopped before its rename;
    // the other copy goes on, and renames first, only then.
    g_thisSaveWrites = g_otherSaveDone = false;
    platform_ReplaceFileHooks.write = WriteOnceTheOtherSaveIsDone;
    int mine = -100;
    std::thread save([&] { mine = platform_ReplaceFile("./.zentrovastate", "this copy", 9); });
    EXPECT_TRUE(test_WaitUntil("this save to write", [&] { return g_thisSaveWrites.load(); }));
    EXPECT_TRUE(dir.Exists(other.TempName() + ".1"));
    EXPECT_EQ(test_ReadFile(dir.Join(other.TempName())), "the other copy");
    EXPECT_EQ(other.Finish(), 0);
    g_otherSaveDone = true;
    save.join();
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "this copy");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
}

// Whatever stands at this process's own temporary name, the save makes its
// file afresh there and writes nothing anywhere else.
TEST_F(FilesTest, TheSaveMakesItsTemporaryFileAfreshWhateverStandsAtItsName) {
    HxZentrovaGame game;
    TempDir elsewhere;
    const std::string outside = elsewhere.Join("outside.txt");
    const std::string own = ".zentrovastate.tmp" + std::to_string(getpid());
    const struct {
        const char *what;
        std::function<int()> plant;
    } cases[] = {
        {"a leftover longer than the state", [&] { return test_WriteFile(own, "a leftover of many bytes") ? 0 : -1; }},
        {"a link to a file elsewhere", [&] { return symlink(outside.c_str(), own.c_str()); }},
        {"a dangling link", [&] { return symlink(elsewhere.Join("none").c_str(), own.c_str()); }},
        {"a hard link to a file elsewhere", [&] { return link(outside.c_str(), own.c_str()); }},
        {"an empty folder", [&] { return mkdir(own.c_str(), 0777); }},
        {"a FIFO", [&] { return mkfifo(own.c_str(), 0666); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.Clear();
        elsewhere.Clear();
        ASSERT_TRUE(test_WriteFile(outside, "outside"));
        ASSERT_EQ(c.plant(), 0);
        EXPECT_EQ(game.SaveState(String(u"saved")), 0);
        EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
        EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
        EXPECT_EQ(test_ReadFile(outside), "outside");
        EXPECT_EQ(ListDir(elsewhere.Path()), std::vector<std::string>{"outside.txt"});
    }
    // A folder with something in it stays as it is, and the save takes
    // another name of its own. With every name it may take such a folder,
    // the save fails and the old file stays.
    dir.Clear();
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    dir.Write(own + "/inside.txt", "inside");
    EXPECT_EQ(game.SaveState(String(u"saved")), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
    EXPECT_EQ(test_ReadFile(dir.Join(own + "/inside.txt")), "inside");
    EXPECT_EQ(SortedListDir(dir.Path()), (std::vector<std::string>{".zentrovastate", own}));
    for (int k = 1; k < platform_ReplaceTempNames; ++k) dir.Write(own + "." + std::to_string(k) + "/inside.txt", "inside");
    EXPECT_EQ(game.SaveState(String(u"newer")), -1);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
    EXPECT_EQ(SortedListDir(dir.Path()).size(), 1u + platform_ReplaceTempNames);
}

// Whoever else holds the lock on the save's temporary file (a copy of the
// game stuck in its save in another pid namespace with this process's id,
// any process with a flock on the name) holds the save back only for a
// moment: the save then takes another name of its own or, every name held,
// fails with the old file as it was. It never waits on while it holds the
// state's lock, which the display-loss save needs.
TEST_F(FilesTest, ALockHeldOnTheTemporaryNameHoldsTheSaveBackOnlyBriefly) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"old state")), 0);
    const std::string own = ".zentrovastate.tmp" + std::to_string(getpid());
    std::vector<int> held;
    const auto hold = [&](const std::string &name) {
        ASSERT_TRUE(test_WriteFile(name, "held"));
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        held.push_back(fd);
    };
    const auto release = [&] {
        for (int fd : held) close(fd);
        held.clear();
    };
    // The save's result; should it not end, the locks go and it ends.
    const auto save = [&](const String &state) {
        std::atomic<int> result{-100};
        std::atomic<bool> done{false};
        std::thread saver([&] {
            result = game.SaveState(state);
            done = true;
        });
        const ::testing::AssertionResult ended = test_WaitUntil("the save to end", [&] { return done.load(); });
        EXPECT_TRUE(ended);
        if (!ended) release();
        saver.join();
        return result.load();
    };
    hold(own);
    EXPECT_EQ(save(String(u"saved")), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
    EXPECT_EQ(test_ReadFile(dir.Join(own)), "held");
    EXPECT_EQ(SortedListDir(dir.Path()), (std::vector<std::string>{".zentrovastate", own}));
    for (int k = 1; k < platform_ReplaceTempNames; ++k) hold(own + "." + std::to_string(k));
    EXPECT_EQ(save(String(u"newer")), -1);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
    EXPECT_EQ(test_ReadFile(dir.Join(own)), "held");
    release();
}

TEST_F(FilesTest, LoadDataSizes) {
    HxGame game;
    for (int size : {0, 1, 4095, 4096, 4097, 3 * 4096 + 7}) {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
        test_WriteFile("blob.bin", bytes);
        gc_ExternalBytes = 0;
        int n = -1;
        unsigned char *block = game.LoadData(String(u"blob.bin"), &n);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(n, size);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(block), static_cast<size_t>(n)), bytes);
        EXPECT_EQ(gc_ExternalBytes.load(), size);
        std::free(block);
    }
    int n = -1;
    EXPECT_EQ(game.LoadData(String(u"missing.bin"), &n), nullptr);
    EXPECT_EQ(n, -1);
    gc_ExternalBytes = 0;
}

TEST_F(FilesTest, LoadStringDecodesText) {
    HxGame game;
    test_WriteFile("t.txt", "caf\xC3\xA9\n");
    EXPECT_TRUE(game.LoadString(String(u"t.txt")) == String(u"caf\u00e9\n"));
    EXPECT_EQ(game.LoadString(String(u"nothing.txt")).Length(), 0);
}

// Runs `loads` in a child process (its output thrown away) under the common
// deadline: a load that blocks fails the test instead of hanging it. What
// `loads` returned, or "" when it did not end.
std::string InAChildWithADeadline(const std::function<std::string()> &loads) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(fds[0]);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(1);
        const std::string result = loads();
        (void)!write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    const ::testing::AssertionResult ended =
        test_WaitUntil("the loads to end", [&] { return waitpid(child, &status, WNOHANG) == child; });
    EXPECT_TRUE(ended);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return result;
}

// What is not a regular file at a file's name (a FIFO no one writes, a
// device that never ends, a folder) cannot be read, and every loader finds
// that at once: none waits for a writer or reads without end.
TEST_F(FilesTest, WhatIsNotARegularFileCannotBeReadAndNothingWaitsForIt) {
    HxZentrovaGame game;
    // The FIFOs first: a load that waits for a writer stops the child there.
    const std::vector<std::string> odd = {"fifo", "zero", "folder"};
    for (const char *ending : {"", ".wav", ".ogg"}) {
        ASSERT_EQ(mkfifo((odd[0] + ending).c_str(), 0666), 0);
        ASSERT_EQ(symlink("/dev/zero", (odd[1] + ending).c_str()), 0);
        ASSERT_EQ(mkdir((odd[2] + ending).c_str(), 0777), 0);
    }
    ASSERT_EQ(mkfifo(".zentrovastate", 0666), 0);
    const std::string loaded = InAChildWithADeadline([&] {
        std::string what;
        int n = 0, w = 0, h = 0, d = 0, l = 0, c = 0, f = 0, hz = 0;
        for (const std::string &name : odd) {
            const String path = host_FromUtf8(name);
            const auto report = [&](const char *loader, bool got) {
                if (got) what += std::string(loader) + " " + name + "\n";
            };
            unsigned char *data = game.LoadData(path, &n);
            report("LoadData", data);
            std::free(data);
            report("LoadString", !game.LoadString(path).Empty());
            unsigned char *px = game.LoadImageData(path, &w, &h, &d);
            report("LoadImageData", px);
            std::free(px);
            for (const char *ending : {".wav", ".ogg"}) {
                void *samples = game.LoadAudioData(host_FromUtf8(name + ending), &l, &c, &f, &hz);
                report("LoadAudioData", samples);
                std::free(samples);
            }
            c_DataBuffer *buffer = gc_New<c_DataBuffer>()->m_new();
            buffer->LoadAsync(path, nullptr);
            report("LoadAsync", buffer->data);
            report("host_CopyFile", host_CopyFile(name, "copy", host_StateFileCap));
        }
        if (!game.LoadState().Empty()) what += "LoadState\n";
        return what;
    });
    EXPECT_EQ(loaded, "");
    EXPECT_FALSE(dir.Exists("copy"));
}

TEST(DateTest, FillsAsFarAsTheArrayReaches) {
    HxGame game;
    Array<int> three(3);
    game.GetDate(three);
    EXPECT_GE(three[0], 2024);
    EXPECT_GE(three[1], 1);
    EXPECT_LE(three[1], 12);
    EXPECT_GE(three[2], 1);
    Array<int> nine(9);
    for (int i = 0; i < 9; ++i) nine[i] = -5;
    game.GetDate(nine);
    EXPECT_EQ(nine[6], 0);
    EXPECT_EQ(nine[7], -5);
    EXPECT_EQ(nine[8], -5);
    EXPECT_LE(nine[3], 23);
    game.GetDate(Array<int>());
}

// ---------------------------------------------------------------------------
// Images.

std::string WritePng(const std::string &name, int w, int h, int channels, const std::vector<unsigned char> &px) {
    EXPECT_NE(stbi_write_png(name.c_str(), w, h, channels, px.data(), w * channels), 0);
    return name;
}

std::string CaptureStdout(const std::function<void()> &f) {
    std::fflush(stdout);
    TempDir capture;
    const std::string path = capture.Join("stdout.txt");
    int saved = dup(1);
    FILE *tmp = std::fopen(path.c_str(), "w");
    dup2(fileno(tmp), 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(tmp);
    return test_ReadFile(path);
}

// What the loader prints for a file it cannot decode.
constexpr const char *kUndecodable = "HxGlfwGame->data=null  ";

// A file of these bytes, written and loaded as the game loads an image:
// its pixels (null when refused; the caller frees them), their size (-1
// when none), what the load printed and the most the decoder held.
struct LoadedImage {
    unsigned char *px = nullptr;
    int w = -1, h = -1, d = -1;
    std::string out;
    size_t peak = 0;
};
LoadedImage LoadImageFile(HxGame &game, const char *name, const std::string &bytes) {
    test_WriteFile(name, bytes);
    LoadedImage image;
    image.out = CaptureStdout([&] { image.px = game.LoadImageData(String(name), &image.w, &image.h, &image.d); });
    image.peak = host_ImageDecoderPeakBytes();
    return image;
}

TEST_F(FilesTest, ImageChannelsExpandToRgba) {
    HxZentrovaGame game;
    struct Case {
        int channels;
        std::vector<unsigned char> px;  // 2 x 1 pixels
        std::vector<unsigned char> rgba;
    } cases[] = {
        {1, {10, 20}, {10, 10, 10, 255, 20, 20, 20, 255}},
        {2, {10, 200, 20, 0}, {10, 10, 10, 200, 20, 20, 20, 0}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        std::string file = WritePng(dir.Join("img" + std::to_string(c.channels) + ".png"), 2, 1, c.channels, c.px);
        int w = 0, h = 0, d = 0;
        gc_ExternalBytes = 0;
        unsigned char *raw = game.LoadImageData(host_FromUtf8(file), &w, &h, &d);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(d, c.channels);
        EXPECT_EQ(gc_ExternalBytes.load(), 2 * c.channels);
        std::free(raw);
        Array<int> size(2);
        c_DataBuffer *buf = gl_LoadImageData(host_FromUtf8(file), size);
        ASSERT_NE(buf, nullptr);
        ASSERT_EQ(buf->length, 8);
        EXPECT_EQ(std::vector<unsigned char>(buf->data, buf->data + 8), c.rgba);
        EXPECT_EQ(size[0], 2);
        EXPECT_EQ(size[1], 1);
    }
    gc_ExternalBytes = 0;
}

TEST_F(FilesTest, ImageSizeArrayAndFullBuffer) {
    HxZentrovaGame game;
    std::vector<unsigned char> px(3 * 5 * 4, 9);
    String file = host_FromUtf8(WritePng(dir.Join("p.png"), 3, 5, 4, px));
    Array<int> one(1);
    ASSERT_NE(gl_LoadImageData(file, one), nullptr);
    EXPECT_EQ(one[0], 3);
    ASSERT_NE(gl_LoadImageData(file, Array<int>()), nullptr);

    c_DataBuffer *full = gc_New<c_DataBuffer>()->m_new(4);
    unsigned char *block = full->data;
    Array<int> size(2);
    size[0] = size[1] = -1;
    EXPECT_EQ(gl_LoadImageDataInto(full, file, size), nullptr);
    EXPECT_EQ(full->data, block);
    EXPECT_EQ(full->length, 4);
    EXPECT_EQ(size[0], -1);
    EXPECT_EQ(size[1], -1);
    gc_ExternalBytes = 0;
}

TEST_F(FilesTest, UndecodableImage) {
    HxZentrovaGame game;
    test_WriteFile("bad.png", "this is not an image");
    int w = 0, h = 0, d = 0;
    unsigned char *px = reinterpret_cast<unsigned char *>(1);
    std::string out = CaptureStdout([&] { px = game.LoadImageData(String(u"bad.png"), &w, &h, &d); });
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(out, kUndecodable);
    // A missing file fails silently.
    out = CaptureStdout([&] { EXPECT_EQ(gl_LoadImageData(String(u"missing.png"), Array<int>(2)), nullptr); });
    EXPECT_EQ(out, "");
}

// Each kind of file has a cap on its size, well above any real one: a
// larger file is refused before any of it is read. The files here are a
// good file of their kind and then zeros (a hole: nothing stored) to one
// byte beyond the cap.
TEST_F(FilesTest, AFileLargerThanItsKindsCapIsRefused) {
    HxZentrovaGame game;
    const auto grow = [](const char *name, int64_t size) { return truncate(name, size) == 0; };
    // The state file: at its cap a record and zeros, beyond it unreadable.
    ASSERT_TRUE(test_WriteFile(".zentrovastate", "{\"coins\":3}"));
    ASSERT_TRUE(grow(".zentrovastate", host_StateFileCap));
    EXPECT_EQ(game.LoadState().Length(), host_StateFileCap);
    EXPECT_FALSE(game.StateUnreadable());
    ASSERT_TRUE(grow(".zentrovastate", host_StateFileCap + 1));
    EXPECT_TRUE(game.LoadState().Empty());
    EXPECT_TRUE(game.StateUnreadable());
    EXPECT_FALSE(host_CopyFile("./.zentrovastate", "./.zentrovastate.bad", host_StateFileCap));
    EXPECT_FALSE(dir.Exists(".zentrovastate.bad"));

    ASSERT_TRUE(test_WriteFile("data.txt", "text"));
    ASSERT_TRUE(grow("data.txt", host_DataFileCap + 1));
    EXPECT_TRUE(game.LoadString(String(u"data.txt")).Empty());
    int n = -1;
    EXPECT_EQ(game.LoadData(String(u"data.txt"), &n), nullptr);
    c_DataBuffer *buffer = gc_New<c_DataBuffer>()->m_new();
    buffer->LoadAsync(String(u"data.txt"), nullptr);
    EXPECT_EQ(buffer->data, nullptr);

    WritePng("image.png", 2, 2, 4, std::vector<unsigned char>(16, 7));
    ASSERT_TRUE(grow("image.png", host_ImageFileCap + 1));
    int w = 0, h = 0, d = 0;
    unsigned char *px = nullptr;
    EXPECT_EQ(CaptureStdout([&] { px = game.LoadImageData(String(u"image.png"), &w, &h, &d); }), kUndecodable);
    EXPECT_EQ(px, nullptr);
    std::free(px);
    EXPECT_EQ(gc_ExternalBytes.load(), 0);
    gc_ExternalBytes = 0;
}

// What a read takes in is held to the cap it is given, a pipe's too; a
// regular file beyond it is refused before a byte is read.
TEST_F(FilesTest, ReadingStopsAtTheCap) {
    constexpr int kCap = 100000;
    for (const int size : {kCap, kCap + 1}) {
        SCOPED_TRACE(size);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            // Should the reader stop early, the write fails instead of
            // ending the test program.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const std::string bytes(static_cast<size_t>(size), 'p');
            (void)!write(fds[1], bytes.data(), bytes.size());
            close(fds[1]);
        });
        FILE *f = fdopen(fds[0], "rb");
        ASSERT_NE(f, nullptr);
        int length = -1;
        unsigned char *block = host_ReadFileBytes(f, &length, kCap);
        std::fclose(f);
        writer.join();
        EXPECT_EQ(block != nullptr, size == kCap);
        if (block) {
            EXPECT_EQ(length, kCap);
        }
        std::free(block);

        ASSERT_TRUE(test_WriteFile("file.bin", "x"));
        ASSERT_EQ(truncate("file.bin", size), 0);
        f = std::fopen("file.bin", "rb");
        ASSERT_NE(f, nullptr);
        block = host_ReadFileBytes(f, &length, kCap);
        EXPECT_EQ(block != nullptr, size == kCap);
        if (!block) {
            EXPECT_EQ(std::ftell(f), 0) << "read before it was refused";
        }
        std::free(block);
        std::fclose(f);
    }
}

// The state kept for an end without the app's last word (the display
// went away): the newest state the app gave, kept or saved. From another
// thread it is written only once a save in progress has renamed its file,
// so that save is neither lost nor written over half-done.
std::atomic<int> g_pausedSaves{0};
std::atomic<bool> g_resumeSave{false};

TEST_F(FilesTest, TheKeptStateWaitsForASaveInProgress) {
    HxZentrovaGame game;
    EXPECT_EQ(game.SaveKeptState(), 1);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
    game.KeepState(String(u"kept"));
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "") << "keeping writes nothing";
    EXPECT_EQ(game.SaveKeptState(), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "kept");
    ASSERT_EQ(game.SaveState(String(u"saved")), 0);
    std::remove(dir.Join(".zentrovastate").c_str());
    EXPECT_EQ(game.SaveKeptState(), 0);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");

    // A save held just before its rename.
    platform_ReplaceFileHooks.beforeRename = [](const char *) {
        if (g_pausedSaves++ != 0) return;
        while (!g_resumeSave) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread saver([&] { EXPECT_EQ(game.SaveState(String(u"newest")), 0); });
    ASSERT_TRUE(test_WaitUntil("the save to pause", [] { return g_pausedSaves == 1; }));
    std::atomic<int> lossResult{99};
    std::thread loss([&] { lossResult = game.SaveKeptState(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(lossResult, 99) << "written while a save was in progress";
    // An ending that may wait only a while gives up, having written nothing.
    EXPECT_EQ(game.SaveKeptState(20), -3);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "saved");
    g_resumeSave = true;
    saver.join();
    loss.join();
    platform_ReplaceFileHooks = platform_FileHooks();
    EXPECT_EQ(lossResult, 0);
    EXPECT_EQ(g_pausedSaves, 2);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "newest");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{".zentrovastate"});
}

// Asked from inside a save on the same thread (a fault in the save ended
// the program there), the kept state is not written and nothing waits: the
// save under way would never finish.
HxZentrovaGame *g_savingGame = nullptr;
std::atomic<int> g_resultInsideSave{99};

TEST_F(FilesTest, TheKeptStateIsNotWaitedForOnTheSavingThread) {
    HxZentrovaGame game;
    ASSERT_EQ(game.SaveState(String(u"saved")), 0);
    g_savingGame = &game;
    platform_ReplaceFileHooks.beforeRename = [](const char *) { g_resultInsideSave = g_savingGame->SaveKeptState(); };
    EXPECT_EQ(game.SaveState(String(u"newest")), 0);
    platform_ReplaceFileHooks = platform_FileHooks();
    EXPECT_EQ(g_resultInsideSave, -3);
    EXPECT_EQ(test_ReadFile(dir.Join(".zentrovastate")), "newest");
}

// A PNG of 230 bytes whose third chunk claims 141 bytes where 104 are left;
// what follows its end looks like further chunks, one of 1 GB.
const unsigned char kChunkPastEnd[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4, 0x0f, 0xbe, 0x8b, 0x00, 0x00, 0x00, 0x49, 0x49, 0x44, 0x41,
    0x54, 0x78, 0x5e, 0x63, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0xe0, 0x2a, 0xdd, 0xab, 0x7b, 0x60, 0x39,
    0x26, 0x64, 0x41, 0xbf, 0x75, 0x66, 0x0c, 0x20, 0x8c, 0x2c, 0xc6, 0x82, 0xae, 0x13, 0xdd, 0x44, 0x46, 0x90, 0x02, 0x74,
    0x5d, 0x30, 0x45, 0x9b, 0x82, 0x4e, 0x31, 0xa0, 0x58, 0xc1, 0x80, 0x05, 0x30, 0x22, 0x5b, 0x01, 0x33, 0x09, 0xa4, 0x13,
    0xa6, 0x96, 0x05, 0xe6, 0x1a, 0x5c, 0xbe, 0x20, 0xe8, 0x4d, 0x00, 0x27, 0xb8, 0x1c, 0x50, 0xa7, 0x99, 0x80, 0x00, 0x00,
    0x00, 0x8d, 0x62, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x00, 0x00, 0x49, 0x49, 0x44, 0x41, 0x54,
    0x78, 0x5e, 0x63, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0xe0, 0x2a, 0xdd, 0xab, 0x7b, 0x60, 0x39, 0x26,
    0x64, 0x41, 0xbf, 0x75, 0x66, 0x0c, 0x20, 0x8c, 0x2c, 0xc6, 0x82, 0xae, 0x13, 0xdd, 0x44, 0x46, 0x90, 0x02, 0x74, 0x5d,
    0x30, 0x45, 0x9b, 0x82, 0x4e, 0x31, 0xa0, 0x58, 0xc1, 0x80, 0x05, 0x30, 0x22, 0x5b, 0x01, 0x33, 0x09, 0xa4, 0x13, 0xa6,
    0x96, 0x05, 0xe6, 0x1a, 0x5c, 0xbe, 0x20, 0xe8, 0x4d, 0x00, 0x27, 0xb8, 0x1c, 0x50, 0xa7, 0x99, 0x8d, 0x62, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// Files of a few hundred bytes whose PNG chunks claim more than the file
// holds decode to nothing, and the decoder holds no more than a few times
// the file's size for them (and a page, which any PNG may take).
TEST_F(FilesTest, ImageChunkClaimingPastTheEnd) {
    HxZentrovaGame game;
    const std::string good = test_ReadFile(WritePng(dir.Join("good.png"), 2, 2, 4, std::vector<unsigned char>(16, 7)));
    std::string hugeIdat = good;
    const size_t idat = hugeIdat.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    hugeIdat.replace(idat - 4, 4, "\x7F\xFF\xFF\xF0");
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"chunk_past_end", std::string(reinterpret_cast<const char *>(kChunkPastEnd), sizeof kChunkPastEnd)},
        {"huge_idat.png", hugeIdat},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gc_ExternalBytes = 0;
        const LoadedImage image = LoadImageFile(game, c.name, c.bytes);
        EXPECT_EQ(image.px, nullptr);
        EXPECT_EQ(image.out, kUndecodable);
        EXPECT_EQ(image.w, -1);
        EXPECT_EQ(gc_ExternalBytes.load(), 0);
        EXPECT_LE(image.peak, 4 * c.bytes.size() + 4096);
    }
    // The count sees the decoder's blocks: the good file's pixels at least.
    int w = 0, h = 0, d = 0;
    unsigned char *px = game.LoadImageData(String(u"good.png"), &w, &h, &d);
    ASSERT_NE(px, nullptr);
    EXPECT_GE(host_ImageDecoderPeakBytes(), 16u);
    std::free(px);
    gc_ExternalBytes = 0;
}


// A JPEG Huffman table holds at most 256 codes; the decoder writes the
// lengths and values of as many codes as the table's counts add up to
// into arrays of that size. A table counting more is refused before the
// decoder runs; one of 256 is read as always (the file then fails for
// want of a frame).
TEST_F(FilesTest, JpegHuffmanTableOfMoreThan256Codes) {
    HxZentrovaGame game;
    // A segment of tables (DC, number 0): `empty` tables of no codes, then
    // one of codes of 15 and 16 bits.
    const auto jpeg = [](int empty, int fifteenBit, int sixteenBit) {
        const int codes = fifteenBit + sixteenBit;
        const int length = 2 + 17 * (empty + 1) + codes;
        std::string b = "\xFF\xD8\xFF\xC4";
        b += static_cast<char>(length >> 8);
        b += static_cast<char>(length & 0xFF);
        b += std::string(static_cast<size_t>(17 * empty), '\0');
        b += std::string(15, '\0');
        b += static_cast<char>(fifteenBit);
        b += static_cast<char>(sixteenBit);
        b += std::string(static_cast<size_t>(codes), '\x01');
        return b + "\xFF\xD9";
    };
    const struct {
        const char *name;
        std::string bytes;
        bool decoderRuns;
    } cases[] = {
        {"codes300.jpg", jpeg(0, 45, 255), false},
        {"after_empty.jpg", jpeg(1, 45, 255), false},
        {"codes256.jpg", jpeg(0, 1, 255), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedImage image = LoadImageFile(game, c.name, c.bytes);
        EXPECT_EQ(image.px, nullptr);
        EXPECT_EQ(image.out, kUndecodable);
        EXPECT_EQ(image.peak > 0, c.decoderRuns);
    }
}


// The decoder reads the numbers of a PNM header into an int; a number
// beyond it is refused, not wrapped (4294967297 would read as 1).
TEST_F(FilesTest, PnmHeaderNumberBeyondInt) {
    HxZentrovaGame game;
    const struct {
        const char *name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"width.pgm", std::string("P5\n4294967297 1\n255\n\x07"), false},
        {"height.pgm", std::string("P5\n1 4294967297\n255\n\x07"), false},
        {"maximum.pgm", std::string("P5\n1 1\n4294967551\n\x07"), false},
        {"after_zero.ppm", std::string("P6\n0 4294967297\n255\n"), false},
        {"one.pgm", std::string("P5\n1 1\n255\n\x07"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedImage image = LoadImageFile(game, c.name, c.bytes);
        EXPECT_EQ(image.px != nullptr, c.decodes);
        EXPECT_EQ(image.out, c.decodes ? "" : kUndecodable);
        if (image.px) {
            EXPECT_EQ(image.w * image.h * image.d, 1);
        }
        std::free(image.px);
    }
    gc_ExternalBytes = 0;
}


// A PNG header may claim more pixels than its compressed data can give
// (deflate makes at most 1032 bytes of each byte); the decoder would
// allocate them all before it finds the data short. A large image that
// compresses well still decodes.
TEST_F(FilesTest, PngPixelsBeyondWhatItsDataCanHold) {
    HxZentrovaGame game;
    std::string huge = test_ReadFile(WritePng(dir.Join("one.png"), 1, 1, 4, std::vector<unsigned char>(4, 9)));
    huge.replace(16, 8, std::string("\x00\x00\x40\x00\x00\x00\x40\x00", 8));  // 16384 x 16384
    const LoadedImage image = LoadImageFile(game, "huge.png", huge);
    EXPECT_EQ(image.px, nullptr);
    EXPECT_EQ(image.out, kUndecodable);
    EXPECT_LE(image.peak, 4 * huge.size() + 4096);

    WritePng(dir.Join("plain.png"), 1000, 1000, 4, std::vector<unsigned char>(4000000, 200));
    int w = 0, h = 0, d = 0;
    unsigned char *px = game.LoadImageData(String(u"plain.png"), &w, &h, &d);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w * h * d, 4000000);
    std::free(px);
    gc_ExternalBytes = 0;
}

// A binary PNM's pixels follow its header as they are; the decoder used to
// hand out its block unfilled when the file held fewer.
TEST_F(FilesTest, PnmPixelsBeyondTheFile) {
    HxZentrovaGame game;
    const struct {
        const char *name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"short.pgm", "P5\n4 4\n255\n" + std::string(15, '\x07'), false},
        {"huge.ppm", "P6\n30000 20000\n255\n", false},
        {"short16.pgm", "P5\n1 1\n65535\n\x07", false},
        {"whole.pgm", "P5\n4 4\n255\n" + std::string(16, '\x07'), true},
        {"whole16.pgm", "P5\n1 1\n65535\n\x07\x07", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedImage image = LoadImageFile(game, c.name, c.bytes);
        EXPECT_EQ(image.px != nullptr, c.decodes);
        EXPECT_EQ(image.out, c.decodes ? "" : kUndecodable);
        if (image.px) {
            const size_t n = static_cast<size_t>(image.w * image.h * image.d);
            EXPECT_EQ(std::vector<unsigned char>(image.px, image.px + n), std::vector<unsigned char>(n, 7));
        } else {
            EXPECT_LE(image.peak, 4 * c.bytes.size() + 4096);
        }
        std::free(image.px);
    }
    gc_ExternalBytes = 0;
}

// A header of a few bytes in any format may claim an image of gigabytes,
// which the decoder would allocate before it finds the data missing: one
// that claims more than a file of its length can sensibly give is refused.
// And a file cut short whose reader hands out pixels it never read gives
// zeros, not what the heap held before.
std::string Le16(int v) { return {static_cast<char>(v & 255), static_cast<char>(v >> 8)}; }
std::string Le32(int v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// An uncompressed true-colour TGA of w x h, 24 bits, and what follows.
std::string Tga(int w, int h, const std::string &pixels) {
    return std::string("\0\0\2", 3) + std::string(9, '\0') + Le16(w) + Le16(h) + "\x18" + std::string(1, '\0') + pixels;
}

TEST_F(FilesTest, ImageHeadersClaimingMoreThanTheFileCanGive) {
    HxZentrovaGame game;
    // A 24-bit BMP of 16000 x 16000 in 58 bytes.
    const std::string bmp = "BM" + Le32(58) + Le32(0) + Le32(54) + Le32(40) + Le32(16000) + Le32(16000) + Le16(1) +
                            Le16(24) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + std::string(4, '\0');
    const struct {
        const char *name;
        std::string bytes;
    } huge[] = {{"huge.bmp", bmp}, {"huge.tga", Tga(16000, 16000, std::string(4, '\0'))}};
    for (const auto &c : huge) {
        SCOPED_TRACE(c.name);
        const LoadedImage image = LoadImageFile(game, c.name, c.bytes);
        EXPECT_EQ(image.px, nullptr);
        EXPECT_EQ(image.out, kUndecodable);
        // The header's reading takes a few blocks of its own.
        EXPECT_LE(image.peak, 4 * c.bytes.size() + 65536);
    }
    // 2 x 2 pixels of which the file holds the first row (the bottom one,
    // blue, green, red). Blocks of the size the decoder asks for, full of
    // another value, are freed just before, so that the heap has such
    // bytes to give.
    test_WriteFile("short.tga", Tga(2, 2, "\x01\x02\x03\x04\x05\x06"));
    for (int i = 0; i < 8; ++i) {
        void *spray = std::malloc(12);
        std::memset(spray, 0xAB, 12);
        std::free(spray);
    }
    int w = 0, h = 0, d = 0;
    unsigned char *px = game.LoadImageData(String(u"short.tga"), &w, &h, &d);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w * h * d, 12);
    EXPECT_EQ(std::vector<unsigned char>(px, px + 12), (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 3, 2, 1, 6, 5, 4}));
    std::free(px);
    gc_ExternalBytes = 0;
}

}  // namespace
