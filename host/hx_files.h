// Data paths and file helpers of the host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/rt_string.h"

// A bare file name becomes "zentrova://data/" + name; paths with a scheme
// or drive ("x:/"), "./" paths and "/" paths come back unchanged.
String app_FixDataPath(String path);

// The data-path rules: "zentrova://data/", "zentrova://internal/" and
// "zentrova://external/" map into the folders of those names in
// `appFolder`; any other "zentrova:" path maps to "" (which opens
// nothing); every other path is kept. Prefixes are case-sensitive.
String host_MapDataPath(String path, String appFolder);
// The same on UTF-8 bytes, for code that must not make Strings (workers).
std::string host_MapDataPathUtf8(const std::string &path, const std::string &appFolder);

// The executable's folder, without a trailing "/" (where /proc is not
// mounted, that of the name the program was started by, host_Argv[0], or
// of the file PATH gives for a bare name). When nothing tells, it prints
// one line that says so and ends the process with status 1.
std::string host_ExecutableFolder();

// UTF-8 of a String's units with surrogate pairs joined (file names); a
// lone unit 0xDC80 to 0xDCFF becomes the byte 0x80 to 0xFF it stands for.
std::string host_ToUtf8(const String &s);
// A file name's bytes as units that host_ToUtf8 turns back into the very
// same bytes: well-formed UTF-8 gives its characters (one beyond 16 bits as
// a surrogate pair), and every other byte b the lone unit 0xDC00 + b.
String host_FromFileName(const std::string &bytes);
// UTF-8 bytes decoded by the text rules.
String host_FromUtf8(const std::string &s);
// The state file's bytes: every unit on its own as one to three bytes, so
// a surrogate pair becomes two three-byte sequences.
std::string host_EncodeStateUnits(const String &s);

// The most bytes a file of each kind may hold, well above any real one
// (the game's state file holds about 150 bytes, its largest data file
// 40 KB): a larger file is refused before it is read, so a file named by
// mistake (a disk image, a log) costs no time and no memory.
inline constexpr int64_t host_StateFileCap = int64_t{1} << 20;   // 1 MiB
inline constexpr int64_t host_DataFileCap = int64_t{16} << 20;   // text and data files
inline constexpr int64_t host_ImageFileCap = int64_t{64} << 20;  // PNG, JPEG, ...
inline constexpr int64_t host_WavFileCap = int64_t{128} << 20;   // 12 minutes of CD sound
inline constexpr int64_t host_OggFileCap = int64_t{64} << 20;

// Reads the rest of an open file into one block from malloc, which grows
// with the bytes that arrive, so it never exceeds twice the file's size
// (and a page). Null when reading fails, memory runs out or the rest holds
// more than `cap` bytes (INT32_MAX at most): a regular file that large is
// refused before a byte of it is read, and a stream (a pipe) is read no
// further than the cap. Makes no Strings (safe on a worker).
unsigned char *host_ReadFileBytes(FILE *f, int *length, int64_t cap);
// The same, counted as external bytes: for blocks handed on to the app.
unsigned char *host_ReadWholeFile(FILE *f, int *length, int64_t cap);

// The state file's path, relative to the current folder.
std::string host_StateFilePath();
// Where a state file that could not be read is kept: its path + ".bad".
// Each save removes what copies there killed before their rename left.
std::string host_DamagedStateFilePath();
// Copies a file's bytes to another path, replacing it atomically, with
// the source's permissions (platform_ReplaceFile); false when the source
// cannot be read (more than `cap` bytes included) or the copy cannot be
// written.
bool host_CopyFile(const std::string &from, const std::string &to, int64_t cap);
// Keeps a damaged or unreadable file at `to`: a copy (host_CopyFile) when
// it can be read, else, when it is a regular file or a link to one, the
// file itself moved there (platform_MoveAside). False when it is kept
// nowhere.
bool host_KeepFile(const std::string &from, const std::string &to, int64_t cap);
