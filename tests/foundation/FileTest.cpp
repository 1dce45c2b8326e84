// File access and error codes of the C utility layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/ErrorCode.h"
#include "foundation/File.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;
using fltest::WriteFile;

// File_Read returns 0 at the end of the file and on an error alike, so a failed read ends the loop
// too and gives the text read so far. The chunk size decides where the reads split the text.
std::string ReadAll(int file, size_t chunk = 100)
{
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        const size_t n = File_Read(buf.data(), chunk, file);
        if (n == 0) return out;
        out.append(buf.data(), n);
    }
}

// The codes are a numbering of their own, even where they look like errno. On Linux EDEADLK is 35
// but becomes 11, while EAGAIN, which is 11 there, has no code and becomes 38.
TEST(ErrFromErrno, MapsEveryNamedErrorAndTurnsTheRestInto38)
{
    const struct {
        int errnoValue;
        int code;
    } rows[] = {
        {EPERM, 1},   {ENOENT, 2},  {ESRCH, 3},    {EINTR, 4},   {EIO, 5},      {ENXIO, 6},
        {E2BIG, 7},   {ENOEXEC, 8}, {EBADF, 9},    {ECHILD, 10}, {EDEADLK, 11}, {ENOMEM, 12},
        {EACCES, 13}, {EFAULT, 14}, {EBUSY, 16},   {EEXIST, 17}, {EXDEV, 18},   {ENODEV, 19},
        {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22},  {ENFILE, 23}, {EMFILE, 24},  {ENOTTY, 25},
        {EFBIG, 27},  {ENOSPC, 28}, {ESPIPE, 29},  {EROFS, 30},  {EMLINK, 31},  {EPIPE, 32},
        {EDOM, 33},   {ERANGE, 34},
        // No code of their own.
        {0, 38},      {EAGAIN, 38}, {ENOTBLK, 38}, {ETXTBSY, 38}, {ENAMETOOLONG, 38}, {ENOSYS, 38},
        {ENOTEMPTY, 38}, {ECONNRESET, 38}, {-1, 38}, {100000, 38},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.errnoValue);
        // No row expects -5, so a call that returned the code without storing it would show.
        Err_Set(-5);
        EXPECT_EQ(row.code, Err_FromErrno(row.errnoValue));
        EXPECT_EQ(row.code, Err_Get());
    }
}

// The new thread starts at 0 instead of inheriting 22, and the code it sets does not reach this
// thread. The join makes sure it is finished before the last check.
TEST(ErrFromErrno, ErrorCodeBelongsToTheCallingThread)
{
    Err_Set(22);
    std::thread([] {
        EXPECT_EQ(0, Err_Get());
        Err_FromErrno(ENOENT);
    }).join();
    EXPECT_EQ(22, Err_Get());
}

// Each mode opens a fresh "a\r\nb\r\n"; the test reads it all, then writes "x\n".
TEST(FileOpenMode, ModeTextChoosesAccessAndLineEnds)
{
    const std::string original = "a\r\nb\r\n";
    // Leading blanks and control characters are skipped, and so is an unknown letter after the
    // first, as in "rzb". The position of b matters: "rb+" is binary, but in "r+b" the b comes
    // after the plus and the file stays in text mode. "w+" expects an empty string, not null,
    // since reading is allowed but the file was just emptied.
    const struct {
        const char* mode;
        const char* readBack;  // null: reading must fail
        const char* after;     // null: writing must fail
    } cases[] = {
        {"r", "a\nb\n", nullptr},
        {" rb", "a\r\nb\r\n", nullptr},
        {"\x01\t\x20rb", "a\r\nb\r\n", nullptr},
        {"rt", "a\nb\n", nullptr},
        {"rzb", "a\r\nb\r\n", nullptr},
        {"r+", "a\nb\n", "a\r\nb\r\nx\r\n"},
        {"rb+", "a\r\nb\r\n", "a\r\nb\r\nx\n"},
        {"r+b", "a\nb\n", "a\r\nb\r\nx\r\n"},
        {"w", nullptr, "x\r\n"},
        {"wb", nullptr, "x\n"},
        {"w+", "", "x\r\n"},
        {"a", nullptr, "a\r\nb\r\nx\r\n"},
        {"ab", nullptr, "a\r\nb\r\nx\n"},
        {"ab+", "a\r\nb\r\n", "a\r\nb\r\nx\n"},
    };
    TempDir dir;
    const std::string path = dir.file("f.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The previous case may have changed or emptied the file, so every case restores it.
        WriteFile(path, original);
        const int file = File_OpenMode(path.c_str(), c.mode);
        ASSERT_NE(0, file);
        if (c.readBack) {
            EXPECT_EQ(c.readBack, ReadAll(file));
        } else {
            char byte;
            EXPECT_EQ(0u, File_Read(&byte, 1, file));
            // Code 9 is what EBADF maps to: the file is open, but not for reading.
            EXPECT_EQ(9, Err_Get());
        }
        // Tried for read-only modes as well, where it must write nothing. After a full read the
        // position is at the end, so "r+" adds to the text instead of overwriting it.
        const size_t written = File_Write("x\n", 2, file);
        File_Close(file);
        if (c.after) {
            // The count is in the caller's bytes: text mode puts three bytes on disk for "x\n" but
            // still reports two.
            EXPECT_EQ(2u, written);
            EXPECT_EQ(c.after, ReadFile(path));
        } else {
            EXPECT_EQ(0u, written);
            EXPECT_EQ(original, ReadFile(path));
        }
    }
}

// The first character that is not skipped has to be a lower-case r, w or a. The file exists, so
// only the mode can be the reason for failing. 0x80 is negative as a signed char, and yet must not
// be skipped like the control characters below a blank.
TEST(FileOpenMode, UnknownModeFailsWithoutAnErrorCode)
{
    TempDir dir;
    WriteFile(dir.file("f"), "x");
    for (const char* mode : {"x", "", "R", "+r", "br", "\x80r"}) {
        SCOPED_TRACE(mode);
        Err_Set(0);
        EXPECT_EQ(0, File_OpenMode(dir.file("f").c_str(), mode));
        EXPECT_EQ(0, Err_Get());
    }
}

// The codes are those of the errno mapping. The 300-character name is longer than a file name may
// be, and ENAMETOOLONG has no code of its own, hence 38.
TEST(FileOpen, FailuresLeaveTheRunTimeErrorAsCode)
{
    TempDir dir;
    WriteFile(dir.file("exists"), "x");
    mkdir(dir.file("folder").c_str(), 0700);
    const struct {
        std::string path;
        int flags;
        int code;
    } cases[] = {
        {dir.file("missing"), FILE_READ, 2},
        {dir.file("exists"), FILE_WRITE | FILE_CREATE | FILE_EXCLUSIVE, 17},
        {dir.file("folder"), FILE_WRITE, 21},
        {dir.file("exists/below"), FILE_READ, 20},
        {dir.file(std::string(300, 'n')), FILE_READ, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Err_Set(0);
        EXPECT_EQ(0, File_Open(c.path.c_str(), c.flags));
        EXPECT_EQ(c.code, Err_Get());
    }
    // File_OpenMode passes on the code of a failed open; only an unknown mode leaves it unset.
    Err_Set(0);
    EXPECT_EQ(0, File_OpenMode(dir.file("missing").c_str(), "r"));
    EXPECT_EQ(2, Err_Get());
    EXPECT_EQ(0, File_Open(nullptr, FILE_READ));
    EXPECT_EQ(ERR_BADARG, Err_Get());
}

TEST(FileOpen, UnreadableFileGivesCode13)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    WriteFile(dir.file("locked"), "x");
    // Without permission bits even the owner is refused with EACCES, which maps to 13.
    chmod(dir.file("locked").c_str(), 0);
    EXPECT_EQ(0, File_Open(dir.file("locked").c_str(), FILE_READ));
    EXPECT_EQ(13, Err_Get());
}

TEST(FileOpen, NewFilesAreOwnerReadWriteOnly)
{
    TempDir dir;
    // With a usual mask such as 022, bits the layer should not ask for could be hidden. The mask
    // applies to the whole process, so it is put back right after the open.
    const mode_t old = umask(0);
    const int file = File_OpenMode(dir.file("new").c_str(), "w");
    umask(old);
    ASSERT_NE(0, file);
    File_Close(file);
    struct stat st;
    ASSERT_EQ(0, stat(dir.file("new").c_str(), &st));
    // 07777 leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// Reading to the end and then writing one byte through the same handle gives "abc", which proves
// both kinds of access.
TEST(FileOpen, NeitherOrBothAccessFlagsMeanReadWrite)
{
    TempDir dir;
    for (int access : {0, FILE_READ | FILE_WRITE}) {
        WriteFile(dir.file("f"), "ab");
        const int file = File_Open(dir.file("f").c_str(), access);
        ASSERT_NE(0, file);
        EXPECT_EQ("ab", ReadAll(file));
        EXPECT_EQ(1u, File_Write("c", 1, file));
        File_Close(file);
        EXPECT_EQ("abc", ReadFile(dir.file("f")));
    }
}

// On this platform descriptor 0 is a real file; the layer still never answers 0 for one.
TEST(FileOpen, DescriptorZeroIsNotMistakenForFailure)
{
    TempDir dir;
    WriteFile(dir.file("f"), "zero");
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // open returns the lowest free descriptor, so closing 0 makes the next open receive it. The
    // duplicate kept in saved brings standard input back afterwards.
    close(0);
    const int file = File_Open(dir.file("f").c_str(), FILE_READ);
    const std::string text = file ? ReadAll(file) : std::string();
    if (file) File_Close(file);
    dup2(saved, 0);
    close(saved);
    // Checked only after descriptor 0 is restored, so the test's own clean-up does not depend on
    // the outcome.
    EXPECT_NE(0, file);
    EXPECT_EQ("zero", text);
}

// A null buffer is a bad argument, while a handle of 0 or one that was never opened counts as a
// bad descriptor, code 9.
TEST(FileRead, BadArgumentsFail)
{
    char buf[4];
    EXPECT_EQ(0u, File_Read(nullptr, 4, 1));
    EXPECT_EQ(ERR_BADARG, Err_Get());
    EXPECT_EQ(0u, File_Read(buf, 4, 0));
    EXPECT_EQ(9, Err_Get());
    EXPECT_EQ(0u, File_Read(buf, 4, 123456));
    EXPECT_EQ(9, Err_Get());
}

// CR LF becomes LF wherever the reads split the text, lone CRs stay.
TEST(FileText, ReadTurnsCrLfIntoLfAcrossEveryBufferSize)
{
    TempDir dir;
    const std::string raw = "ab\r\ncd\r\r\nx\r\ry\r\n\r\n\rz\r";
    // Only the CR directly before an LF goes, so CR CR LF keeps its first CR. The CR at the very
    // end stays too, as no LF follows it.
    const std::string text = "ab\ncd\r\nx\r\ry\n\n\rz\r";
    WriteFile(dir.file("t"), raw);
    // A chunk of 1 separates every CR from its LF, and the largest chunk takes the whole file in
    // one read with room to spare.
    for (size_t chunk = 1; chunk <= raw.size() + 1; ++chunk) {
        SCOPED_TRACE(chunk);
        const int file = File_OpenMode(dir.file("t").c_str(), "r");
        ASSERT_NE(0, file);
        EXPECT_EQ(text, ReadAll(file, chunk));
        File_Close(file);
    }
}

// Writing does not look at what precedes an LF, so text that already has CR LF ends up with CR CR
// LF. The returned size is again that of the source: 20000 line feeds count as 20000 though they
// take 40000 bytes on disk.
TEST(FileText, WriteTurnsEveryLfIntoCrLf)
{
    TempDir dir;
    const int file = File_OpenMode(dir.file("log").c_str(), "a");
    ASSERT_NE(0, file);
    const std::string record = "line one\r\n\nline two\n";
    EXPECT_EQ(record.size(), File_Write(record.data(), record.size(), file));
    // Larger than one translation chunk, all line feeds.
    const std::string many(20000, '\n');
    EXPECT_EQ(many.size(), File_Write(many.data(), many.size(), file));
    File_Close(file);
    std::string expected = "line one\r\r\n\r\nline two\r\n";
    for (size_t i = 0; i < many.size(); ++i) expected += "\r\n";
    EXPECT_EQ(expected, ReadFile(dir.file("log")));
}

TEST(FileSeek, SizeAndPositionsCountBytesOnDisk)
{
    TempDir dir;
    WriteFile(dir.file("f"), "a\rbcd");
    const int file = File_OpenMode(dir.file("f").c_str(), "r");
    ASSERT_NE(0, file);
    EXPECT_EQ(5, File_Size(file));
    char buf[2];
    // The CR at the end of the buffer looks one byte ahead; the position does not show it.
    ASSERT_EQ(2u, File_Read(buf, 2, file));
    EXPECT_EQ(2, File_Seek(file, 0, SEEK_CUR));
    // The three reads may run in any order. Together they ask for four bytes and three are left,
    // so the sum is 3 either way.
    EXPECT_EQ(3u, File_Read(buf, 2, file) + File_Read(buf + 1, 1, file) + File_Read(buf, 1, file));
    // Moves onto the CR. Read alone it comes back unchanged, because the byte after it is b.
    EXPECT_EQ(1, File_Seek(file, 1, SEEK_SET));
    ASSERT_EQ(1u, File_Read(buf, 1, file));
    EXPECT_EQ('\r', buf[0]);
    // A position before the start gives -1 and the code for EINVAL, 22.
    EXPECT_EQ(-1, File_Seek(file, -10, SEEK_SET));
    EXPECT_EQ(22, Err_Get());
    File_Close(file);
    EXPECT_EQ(-1, File_Size(0));
}

// The host's hooks: rewrite, veto, check after opening, read veto and close notice.
namespace hooks {
// The hooks are plain functions without a context argument, so the test shares its state with them
// through these globals.
std::string g_root;
int g_closed = 0;
int g_lastFile = 0;

// Returns 0 to leave the path alone, or 1 when out holds the replacement: "virtual:plain" becomes
// the file plain under g_root. The name "long" fills the whole buffer without a terminator, which
// the open has to notice.
int Rewrite(const char* path, char* out, size_t size)
{
    if (strncmp(path, "virtual:", 8) != 0) return 0;
    if (strcmp(path + 8, "long") == 0) {
        memset(out, 'x', size);  // no terminator
        return 1;
    }
    snprintf(out, size, "%s/%s", g_root.c_str(), path + 8);
    return 1;
}
int VetoOpen(const char* path, int) { return strstr(path, "secret") != nullptr; }
int CheckOpened(const char* path, int) { return strstr(path, "refused") != nullptr; }
// Refuses just this one size, so ReadAll with its chunks of 100 still gets through.
int VetoRead(int, size_t size) { return size == 13; }
void OnClose(int file)
{
    ++g_closed;
    g_lastFile = file;
}
const FileHooks kHooks = {Rewrite, VetoOpen, CheckOpened, VetoRead, OnClose};
}  // namespace hooks

TEST(FileHooks, HostHooksRewriteVetoCheckAndSeeTheClose)
{
    TempDir dir;
    hooks::g_root = dir.path();
    WriteFile(dir.file("plain"), "plain text");
    WriteFile(dir.file("secret"), "s");
    WriteFile(dir.file("refused"), "r");
    // The hooks stay in force for every later open until they are taken out again below, which has
    // to happen before other tests open files.
    File_SetHooks(&hooks::kHooks);

    const int file = File_Open("virtual:plain", FILE_READ);
    ASSERT_NE(0, file);
    char buf[32];
    EXPECT_EQ(0u, File_Read(buf, 13, file));
    EXPECT_EQ(ERR_BUSY, Err_Get());
    // The refused read moved nothing: the text still arrives from its first byte.
    EXPECT_EQ("plain text", ReadAll(file));
    // Reset right before the close, so the count covers this one call.
    hooks::g_closed = 0;
    File_Close(file);
    EXPECT_EQ(1, hooks::g_closed);
    EXPECT_EQ(file, hooks::g_lastFile);

    // One name is refused before the open and the other after it, but the caller sees the same
    // result: no handle and ERR_BUSY.
    for (const char* refused : {"virtual:secret", "virtual:refused"}) {
        SCOPED_TRACE(refused);
        Err_Set(0);
        EXPECT_EQ(0, File_Open(refused, FILE_READ));
        EXPECT_EQ(ERR_BUSY, Err_Get());
    }
    // The unterminated path is turned down with the catch-all code 38.
    EXPECT_EQ(0, File_Open("virtual:long", FILE_READ));
    EXPECT_EQ(38, Err_Get());
    // The raw open sees no hooks.
    const int raw = File_OpenRaw(dir.file("secret").c_str(), FILE_READ);
    EXPECT_NE(0, raw);
    File_Close(raw);

    File_SetHooks(nullptr);
    // The veto hook would refuse this name, so a successful open shows that the hooks are gone.
    const int plain = File_OpenMode(dir.file("secret").c_str(), "rb");
    EXPECT_NE(0, plain);
    File_Close(plain);
}

}  // namespace
