/*
 * Runs the file classes, the Windows-style file functions and the fl::Safe* functions against real
 * files in a temporary folder, then checks bytes, permission bits and error codes. The first tests
 * cover text translation, open modes, errors, searching and copying. The SafeFileTest fixture then
 * plants links and a pipe in a base folder and checks that lookups, creations, renames and wipes
 * stay inside it. Steps within a test build on each other, and some table rows need the files left
 * by earlier rows. The umask and the current directory belong to the whole process, so the tests
 * that change them set them back.
 */
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;
using fltest::ToHex;
using fltest::WriteFile;

// Yields the permission bits including setuid, setgid and sticky. A failed stat() gives 0xFFFF,
// which lies outside the 07777 mask and so can't equal a real mode. Links are followed.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

TEST(CStdioFile, TextModeWritesLfAsCrLfAndReadsCrLfAsLf) {
    TempDir dir;
    std::string path = dir.file("t.txt");
    {
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
        f.WriteString("a\r\n");
        f.WriteString("b\n");
        f.Close();
    }
    // Each LF gains a CR even when one already stands before it, so "a\r\n" is stored as 61 0d 0d
    // 0a.
    EXPECT_EQ(ToHex(ReadFile(path)), "610d0d0a620d0a");

    // CR LF, a lone CR, a CR at the very end, and a last line without LF.
    WriteFile(path, "one\r\ntwo\rx\r\n\r\nlast\r");
    CStdioFile f(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    std::vector<std::string> lines;
    CString line;
    while (f.ReadString(line)) lines.push_back(line.Str());
    // A CR disappears when an LF follows it directly. The lone CR in "two\rx" and the one at the
    // end of the file stay, and the last line is returned although no LF closes it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\rx", "", "last\r"}));
    f.SeekToBegin();
    char buf[64];
    UINT n = f.Read(buf, sizeof buf);
    // Read translates line ends just as ReadString does but keeps the LF, so the 19 bytes on disk
    // come back as 16.
    EXPECT_EQ(std::string(buf, n), "one\ntwo\rx\n\nlast\r");
}

TEST(CStdioFile, CrLfSplitAcrossReadBuffersIsStillOneLineEnd) {
    TempDir dir;
    std::string path = dir.file("big.txt");
    // 65535 letters put the CR at byte 65536, the last of a 64 KiB block, and its LF at the start
    // of the next. The reader has to look past the block's end before it can decide about the CR.
    std::string first(64 * 1024 - 1, 'x');   // the CR ends the first buffer exactly
    WriteFile(path, first + "\r\nnext\r\n");
    CStdioFile f(path.c_str(), CFile::modeRead);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line.GetLength(), static_cast<int>(first.size()));
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "next");
    // The closing CR LF ends "next" and does not start a further, empty line.
    EXPECT_FALSE(f.ReadString(line));
}

TEST(CStdioFile, WritingAfterReadingContinuesAtTheFilePosition) {
    TempDir dir;
    std::string path = dir.file("rw.txt");
    WriteFile(path, "ab\r\ncd\r\nef");
    // modeNoTruncate cancels the emptying that modeCreate would otherwise do, so the existing text
    // is still there to read.
    CStdioFile f(path.c_str(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(f.GetPosition(), 4u);   // bytes on disk, not characters handed out
    // "X\n" becomes three bytes and overwrites "cd\r" at offsets 4 to 6. That moves the position
    // to 7, where the old LF still stands. Text read ahead for the previous ReadString must not
    // shift the place of the write.
    f.WriteString("X\n");
    EXPECT_EQ(f.GetPosition(), 7u);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "");               // the LF left of "cd\r\n"
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "ef");
    f.Close();
    EXPECT_EQ(ReadFile(path), "ab\r\nX\r\n\nef");
}

TEST(CStdioFile, BinaryModeKeepsBytes) {
    TempDir dir;
    std::string path = dir.file("b.bin");
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    f.WriteString("a\r\n\n");
    // Four characters take four bytes here: with typeBinary no CR is added before an LF.
    EXPECT_EQ(f.GetPosition(), 4u);
    f.SeekToBegin();
    char buf[8];
    EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
    f.Close();
    EXPECT_EQ(ToHex(ReadFile(path)), "610d0a0a");
}

TEST(CFile, CreatesPrivateFilesAndARewriteKeepsTheMode) {
    TempDir dir;
    std::string path = dir.file("secret");
    // With the umask cleared, the modes seen below are exactly those the file code asks for. Under
    // a usual umask, a creation mode that is too wide could be hidden.
    mode_t old = umask(0);
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("x", 1);
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    // 0640 differs from the 0600 given to new files, so the check after the rewrite can tell a
    // file emptied in place from one replaced by a new file.
    chmod(path.c_str(), 0640);
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("yz", 2);
        EXPECT_EQ(f.GetLength(), 2u);
    }
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadFile(path), "yz");
    // modeNoTruncate keeps the content.
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        f.SeekToEnd();
        f.Write("!", 1);
    }
    EXPECT_EQ(ReadFile(path), "yz!");
    ASSERT_TRUE(CreateDirectory(dir.file("d").c_str()));
    EXPECT_EQ(ModeOf(dir.file("d")), 0700u);
    umask(old);
}

TEST(CFile, CreateNewRefusesAnExistingFileAndAppendWritesAtTheEnd) {
    TempDir dir;
    std::string path = dir.file("keys");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite);
        f.Write("ab", 2);
    }
    CFile again;
    CFileException error;
    // With an exception object passed in, Open reports failure by returning FALSE and filling that
    // object, whereas the constructors throw.
    EXPECT_FALSE(again.Open(path.c_str(), CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_lOsError, EEXIST);
    EXPECT_EQ(ReadFile(path), "ab");   // left untouched, not truncated
    // Two appending writers both land at the end, whatever the other wrote meanwhile.
    CStdioFile a(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::modeAppend);
    // Both writers are opened while the file holds 2 bytes. If b kept the end it saw then, its
    // text would overwrite the "1\r\n" that a writes first.
    CStdioFile b(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::modeAppend);
    a.WriteString("1\n");
    // Flushing here settles the order on disk: a's three bytes at offset 2, then b's at offset 5.
    a.Flush();
    b.WriteString("2\n");
    b.Flush();
    EXPECT_EQ(ReadFile(path), "ab1\r\n2\r\n");
}

TEST(CFileException, OpenFailuresCarryCauseAndReadableText) {
    TempDir dir;
    CFile f;
    CFileException e;
    std::string missing = dir.file("none/x");
    EXPECT_FALSE(f.Open(missing.c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, ENOENT);
    EXPECT_EQ(e.GetErrorMessage(), CString(missing.c_str()) + ": the file was not found (No such file or directory)");
    char small[8];
    // A buffer of 8 receives 7 characters and the terminating null. Cutting the text short still
    // counts as success.
    EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_EQ(std::string(small), missing.substr(0, 7));

    // On Linux a plain read-only open() of a folder succeeds, so refusing it takes more than
    // looking at the result of open().
    EXPECT_FALSE(f.Open(dir.path().c_str(), CFile::modeRead, &e));   // a folder is no file
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);

    // A constructor can't return a failure, so it throws. Catching the base class shows that
    // callers need not know the file exception type.
    try {
        CStdioFile g(missing.c_str(), CFile::modeRead);
        FAIL() << "no exception";
    } catch (const CException& ex) {
        EXPECT_NE(std::string(ex.what()).find("not found"), std::string::npos);
    }
    CFile closed;
    char c;
    EXPECT_THROW(closed.Read(&c, 1), CFileException);
}

TEST(CFile, WholeFileReadsHonourTheCap) {
    TempDir dir;
    std::string path = dir.file("w");
    WriteFile(path, std::string(1000, 'a'));
    std::string out;
    CFileException e;
    EXPECT_TRUE(CFile::ReadWholeFile(path.c_str(), out, 1000, &e));
    EXPECT_EQ(out.size(), 1000u);
    // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999. The failed call must also
    // clear out, which still holds the text of the call before.
    EXPECT_FALSE(CFile::ReadWholeFile(path.c_str(), out, 999, &e));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(e.m_lOsError, EFBIG);
    EXPECT_FALSE(CFile::ReadWholeFile(dir.file("nope").c_str(), out, 10, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
}

// A pipe or a device where a file is expected: every way of opening refuses it at once,
// naming the path, instead of waiting for a writer that never comes or reading without end.
TEST(CFile, APipeOrADeviceIsRefusedAtOnceWithItsPath) {
    TempDir dir;
    fltest::FifoGuard fifo(dir.file("pipe"));
    // A read of /dev/zero never reaches an end. The path is a link, and it is the device behind it
    // that gets refused: these functions follow links, unlike the fl::Safe* ones below.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    for (const std::string& path : {fifo.path(), dir.file("zero")}) {
        SCOPED_TRACE(path);
        std::string out;
        CFileException e;
        EXPECT_FALSE(CFile::ReadWholeFile(path.c_str(), out, 1 << 20, &e));
        // The cause must be the file type and not the size cap, so the type has to be checked
        // before any data is read.
        EXPECT_EQ(e.m_cause, CFileException::notRegularFile);
        EXPECT_EQ(e.GetErrorMessage(), CString(path.c_str()) + ": the path does not name a regular file (it is a pipe, device or socket)");
        // Opening a pipe just for reading or just for writing normally waits for the other end, so
        // each direction is tried, and creation as well.
        for (UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeWrite), UINT(CFile::modeReadWrite | CFile::modeCreate)}) {
            CStdioFile f;
            EXPECT_FALSE(f.Open(path.c_str(), mode, &e)) << mode;
            EXPECT_EQ(e.m_cause, CFileException::notRegularFile) << mode;
        }
        int fd = -1;
        EXPECT_EQ(fl::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, &fd), fl::SafeResult::notRegular);
        EXPECT_EQ(fd, -1);
        EXPECT_FALSE(CopyFile(path.c_str(), dir.file("copy").c_str(), FALSE));
    }
    EXPECT_FALSE(fifo.Fired()) << "an open waited on the pipe";
    // A regular file opens as before, and blocking again (a read waits for its bytes).
    WriteFile(dir.file("plain"), "bytes");
    int fd = -1;
    ASSERT_EQ(fl::OpenRegularFile(AT_FDCWD, dir.file("plain").c_str(), O_RDONLY, &fd), fl::SafeResult::ok);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // The caller passed just O_RDONLY, so the close-on-exec flag is added by the function itself.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

TEST(CFileFind, ListsMatchesSortedIgnoringCaseWithTiesByBytes) {
    TempDir dir;
    for (const char* n : {"b.upg", "A.UPG", "a.upg", "c.txt", "_x.upg", "B2.upg"}) WriteFile(dir.file(n), n);
    mkdir(dir.file("sub.upg").c_str(), 0700);
    CFileFind find;
    std::vector<std::string> names;
    BOOL more = find.FindFile((dir.path() + "/*.UpG").c_str());
    while (more) {
        // FindFile tells whether anything matches; FindNextFile then loads an entry and returns
        // whether another follows. The getters therefore come after it, and the last name is
        // collected in the round where more turns false.
        more = find.FindNextFile();
        names.push_back(find.GetFileName().Str() + (find.IsDirectory() ? "/" : ""));
    }
    // Names compare as if in upper case, which puts '_' (5f) after 'S' (53); in lower case it
    // would come before 'a' (61). "A.UPG" and "a.upg" tie and are ordered by their bytes, and
    // "b.upg" precedes "B2.upg" because '.' (2e) is below '2' (32).
    EXPECT_EQ(names, (std::vector<std::string>{"A.UPG", "a.upg", "b.upg", "B2.upg", "sub.upg/", "_x.upg"}));

    ASSERT_TRUE(find.FindFile((dir.path() + "/c.*").c_str()));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFilePath(), CString((dir.path() + "/c.txt").c_str()));
    EXPECT_EQ(find.GetFileTitle(), "c");
    // The loop above wrote each file's own name into it, so "c.txt" holds 5 bytes.
    EXPECT_EQ(find.GetLength(), 5u);

    EXPECT_FALSE(find.FindFile((dir.path() + "/*.zip").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(find.FindFile((dir.path() + "/missing/*.*").c_str()));
}

TEST(FileNamePattern, WildcardsIgnoreCase) {
    // "*.*" matches a name without a dot, as on Windows. '?' needs exactly one character, so "a?c"
    // rejects "ac". A pattern must use up the whole name: "*a*b" fails on "ab_a" because of the
    // trailing "_a".
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true}, {"*.upg", "X.UPG", true}, {"*.upg", "x.upgz", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},   {"*a*b*", "xxaxxbxx", true}, {"*a*b", "ab_a", false}, {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchFileNamePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileOperations, CopyDeleteMoveAndDirectories) {
    TempDir dir;
    std::string a = dir.file("a"), b = dir.file("b");
    WriteFile(a, "new");
    WriteFile(b, "old content");
    chmod(b.c_str(), 0644);
    // TRUE as the third argument means fail if the target exists; with FALSE the target is
    // overwritten.
    EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(ReadFile(b), "new");
    // The overwritten file keeps its own 0644, so a copy changes the content and not the target's
    // permissions.
    EXPECT_EQ(ModeOf(b), 0644u);
    EXPECT_FALSE(CopyFile(dir.file("none").c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));   // target exists
    // MoveFile does not replace a target, so b has to go before the same move can succeed.
    EXPECT_TRUE(DeleteFile(b.c_str()));
    EXPECT_TRUE(MoveFile(a.c_str(), b.c_str()));
    EXPECT_FALSE(PathFileExists(a.c_str()));
    EXPECT_FALSE(DeleteFile(a.c_str()));

    std::string d = dir.file("d");
    EXPECT_TRUE(CreateDirectory(d.c_str()));
    EXPECT_FALSE(CreateDirectory(d.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileAttributes(d.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes(dir.file("zz").c_str()), static_cast<DWORD>(INVALID_FILE_ATTRIBUTES));
    EXPECT_FALSE(DeleteFile(d.c_str()));
    WriteFile(d + "/f", "x");
    EXPECT_FALSE(RemoveDirectory(d.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(CreateDirectoryTree((d + "/x/y/z").c_str()));
    EXPECT_TRUE(PathIsDirectory((d + "/x/y/z").c_str()));

    // Saved because relative paths in later tests would otherwise resolve inside a temporary
    // folder that is gone by then.
    CString cwd = GetCurrentDirectoryString();
    EXPECT_TRUE(SetCurrentDirectory(d.c_str()));
    char buf[4096];
    DWORD n = GetCurrentDirectory(sizeof buf, buf);
    EXPECT_EQ(std::string(buf, n), d);
    // Success returns the length without the terminating null, while a buffer that is too small
    // returns the size needed with it, hence n + 1.
    EXPECT_EQ(GetCurrentDirectory(2, buf), n + 1);
    EXPECT_TRUE(SetCurrentDirectory(cwd));
}

class SafeFileTest : public ::testing::Test {
protected:
    // Builds the tree shared by the tests below. "link.txt" leads to a file outside the base and
    // "up" to the base's parent, so "up/base/Sub" would lead back inside. The mixed case of
    // "Sub/File.TXT" serves the lookups that ignore case.
    void SetUp() override {
        base = dir.file("base");
        mkdir(base.c_str(), 0700);
        mkdir((base + "/Sub").c_str(), 0700);
        WriteFile(base + "/Sub/File.TXT", "inside");
        WriteFile(dir.file("outside.txt"), "outside");
        symlink(dir.file("outside.txt").c_str(), (base + "/link.txt").c_str());
        symlink(dir.path().c_str(), (base + "/up").c_str());
        mkfifo((base + "/fifo").c_str(), 0600);
    }
    fltest::TempDir dir;
    std::string base;
};

TEST_F(SafeFileTest, LooksUpNamesInsideTheBaseOnly) {
    using fl::SafeResult;
    // Both slashes separate folders. A bad name is judged by its spelling and not by where it
    // leads: "Sub/../Sub/File.TXT" would end inside the base and is still refused. The rows that
    // succeed all reach the same file, which lets the loop check one path and one length.
    struct Case {
        const char* name;
        bool ignoreCase;
        SafeResult want;
    } cases[] = {
        {"Sub/File.TXT", false, SafeResult::ok},
        {"Sub\\File.TXT", false, SafeResult::ok},
        {"sub\\file.txt", true, SafeResult::ok},
        {"sub/file.txt", false, SafeResult::notFound},
        {"../outside.txt", false, SafeResult::badName},
        {"Sub/../Sub/File.TXT", false, SafeResult::badName},
        {"./Sub/File.TXT", false, SafeResult::badName},
        {"/etc/passwd", false, SafeResult::badName},
        {"\\etc\\passwd", false, SafeResult::badName},
        {"C:\\x", false, SafeResult::badName},
        {"Sub//File.TXT", false, SafeResult::badName},
        {"Sub/File.TXT/", false, SafeResult::badName},
        {"Sub/Fi\nle", false, SafeResult::badName},
        {"", false, SafeResult::badName},
        {"link.txt", false, SafeResult::linkRefused},
        {"up/outside.txt", false, SafeResult::linkRefused},
        {"Sub", false, SafeResult::notRegular},
        {"fifo", false, SafeResult::notRegular},
        {"Sub/none", false, SafeResult::notFound},
    };
    for (const Case& c : cases) {
        CString path;
        int fd = -1;
        SafeResult r = fl::SafeOpenForRead(base.c_str(), c.name, &fd, &path, {c.ignoreCase});
        EXPECT_EQ(r, c.want) << c.name;
        if (r == SafeResult::ok) {
            // The path comes back with the spelling on disk, so a request for "sub\\file.txt"
            // still reports Sub/File.TXT.
            EXPECT_EQ(path, CString((base + "/Sub/File.TXT").c_str()));
            char buf[16];
            EXPECT_EQ(read(fd, buf, sizeof buf), 6);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
        }
    }
}

TEST_F(SafeFileTest, WritesStayInsideAndNeverThroughALink) {
    using fl::SafeResult;
    int fd = -1;
    CString path;
    // The true argument allows missing folders to be made on the way, here "new" and "new/dir".
    // With false, as in the "missing/f" case below, the call stops at the first one that is
    // absent.
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "new/dir/f.bin", &fd, true, &path), SafeResult::ok);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    EXPECT_EQ(ReadFile(base + "/new/dir/f.bin"), "abc");
    EXPECT_EQ(ModeOf(base + "/new/dir/f.bin"), 0600u);
    EXPECT_EQ(ModeOf(base + "/new"), 0700u);
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "missing/f", &fd, false), SafeResult::notFound);
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "link.txt", &fd), SafeResult::linkRefused);
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "up/outside.txt", &fd, true), SafeResult::linkRefused);
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "../x", &fd), SafeResult::badName);
    EXPECT_EQ(fl::SafeCreateForWrite(base.c_str(), "fifo", &fd), SafeResult::notRegular);
    // Neither attempt through a link may have emptied or rewritten the file behind it.
    EXPECT_EQ(ReadFile(dir.file("outside.txt")), "outside");
}

TEST_F(SafeFileTest, WipeRemovesContentsButNothingOutside) {
    mkdir((base + "/Sub/deep").c_str(), 0700);
    WriteFile(base + "/Sub/deep/f", "x");
    // Deleting a file takes write permission on its folder, not on the file, so mode 0 must not
    // stop the wipe.
    chmod((base + "/Sub/deep/f").c_str(), 0);
    ASSERT_TRUE(fl::SafeWipeFolder(base.c_str()));
    CFileFind find;
    EXPECT_FALSE(find.FindFile((base + "/*").c_str()));
    EXPECT_TRUE(PathIsDirectory(base.c_str()));
    EXPECT_EQ(ReadFile(dir.file("outside.txt")), "outside");   // the links were removed, not followed

    std::string linkToBase = dir.file("baselink");
    symlink(base.c_str(), linkToBase.c_str());
    WriteFile(base + "/keep", "k");
    // Links found inside the folder are removed, but a folder path that is itself a link is
    // refused and its target left as it was.
    EXPECT_FALSE(fl::SafeWipeFolder(linkToBase.c_str()));
    EXPECT_EQ(ReadFile(base + "/keep"), "k");
}

TEST_F(SafeFileTest, FoldersOpenLevelByLevelAndNameTheLevelRefused) {
    using fl::SafeResult;
    mkdir((base + "/open").c_str(), 0777);
    // mkdir() trims its mode by the umask, so chmod() is needed to get exactly these bits.
    chmod((base + "/open").c_str(), 0777);
    mkdir((base + "/Sub/group").c_str(), 0770);
    chmod((base + "/Sub/group").c_str(), 0770);
    // The two notOwned rows fail although the test made both folders itself: with ownOnly, write
    // permission for the group or for others is enough to refuse a level. "open/x" passes because
    // it does not ask for ownOnly. "up/base/Sub" would lead back inside the base but stops at its
    // first level, the link.
    const struct {
        const char* rel;
        bool create, ownOnly;
        SafeResult want;
        const char* failed;   // the level named, relative to the base
    } cases[] = {
        {"Sub", false, true, SafeResult::ok, ""},
        {"made/here", true, true, SafeResult::ok, ""},
        {"missing/here", false, false, SafeResult::notFound, "missing"},
        {"up", true, false, SafeResult::linkRefused, "up"},
        {"up/base/Sub", false, false, SafeResult::linkRefused, "up"},
        {"Sub/File.TXT/x", true, false, SafeResult::notFolder, "Sub/File.TXT"},
        {"fifo", false, false, SafeResult::notFolder, "fifo"},
        {"open/x", true, false, SafeResult::ok, ""},
        {"open/y", true, true, SafeResult::notOwned, "open"},
        {"Sub/group", false, true, SafeResult::notOwned, "Sub/group"},
        {"../base", false, false, SafeResult::badName, ""},
    };
    for (const auto& c : cases) {
        int fd = -1;
        CString failed;
        fl::SafeFolderOptions options;
        options.create = c.create;
        options.ownOnly = c.ownOnly;
        EXPECT_EQ(fl::SafeOpenFolder(base.c_str(), c.rel, &fd, options, &failed), c.want) << c.rel;
        if (c.want == SafeResult::ok) {
            struct stat st {};
            EXPECT_EQ(fstat(fd, &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.rel;
            EXPECT_STREQ(failed, "") << c.rel;
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.rel;
            // An empty entry in the table stands for the base itself, which is what a bad name
            // reports, since no level was reached.
            EXPECT_EQ(std::string(failed), *c.failed ? base + "/" + c.failed : base) << c.rel;
        }
    }
    EXPECT_EQ(ModeOf(base + "/made/here"), 0700u);
    EXPECT_FALSE(PathFileExists(dir.file("made").c_str()));   // nothing made through the link
    EXPECT_FALSE(PathFileExists((base + "/open/y").c_str()));   // nor below a refused level

    // Files of a folder held open: listed with links, opened only when regular.
    int folder = -1;
    // "..x" merely begins with two dots and is an ordinary name, so the answer is notFound and not
    // badName.
    ASSERT_EQ(fl::SafeOpenFolder(base.c_str(), "Sub/..x", &folder), SafeResult::notFound);
    ASSERT_EQ(fl::SafeOpenFolder((base + "/").c_str(), "Sub", &folder), SafeResult::ok);
    symlink(dir.file("outside.txt").c_str(), (base + "/Sub/a-link").c_str());
    std::vector<CString> names;
    ASSERT_TRUE(fl::SafeListFolder(folder, &names));
    // The order ignores case; by plain bytes 'F' (46) would come before 'a' (61). The link is
    // listed here although opening it is refused below.
    EXPECT_EQ(names, (std::vector<CString>{"a-link", "File.TXT"}));   // the sub-folder left out
    int fd = -1;
    EXPECT_EQ(fl::SafeOpenInFolder(folder, "a-link", O_RDONLY, &fd), SafeResult::linkRefused);
    EXPECT_EQ(fl::SafeOpenInFolder(folder, "group", O_RDONLY, &fd), SafeResult::notRegular);
    // Names are taken relative to the open folder and must be a single component, so the separator
    // alone rules this one out.
    EXPECT_EQ(fl::SafeOpenInFolder(folder, "../fifo", O_RDONLY, &fd), SafeResult::badName);
    ASSERT_EQ(fl::SafeOpenInFolder(folder, "File.TXT", O_RDONLY, &fd), SafeResult::ok);
    // Zero-filled and two bytes longer than the content, so the six bytes read are followed by a
    // terminator for the string comparison.
    char text[8] = {};
    EXPECT_EQ(read(fd, text, sizeof text), 6);
    EXPECT_STREQ(text, "inside");
    close(fd);
    close(folder);
}

TEST_F(SafeFileTest, ABaseThatIsALinkIsRefused) {
    using fl::SafeResult;
    std::string linkToBase = dir.file("baselink");
    ASSERT_EQ(symlink(base.c_str(), linkToBase.c_str()), 0);
    // A trailing slash makes the kernel follow a link even when asked not to, so the slashes have
    // to be dealt with before the base is checked.
    for (const std::string& viaLink : {linkToBase, linkToBase + "/", linkToBase + "//"}) {
        int fd = -1;
        EXPECT_EQ(fl::SafeOpenForRead(viaLink.c_str(), "Sub/File.TXT", &fd), SafeResult::linkRefused) << viaLink;
        EXPECT_EQ(fl::SafeCreateForWrite(viaLink.c_str(), "made.txt", &fd, false), SafeResult::linkRefused) << viaLink;
        EXPECT_EQ(fl::SafeCreateNew(viaLink.c_str(), "made.txt", &fd), SafeResult::linkRefused) << viaLink;
        EXPECT_EQ(fl::SafeRename(viaLink.c_str(), "Sub/File.TXT", "moved.txt"), SafeResult::linkRefused) << viaLink;
        EXPECT_FALSE(fl::SafeWipeFolder(viaLink.c_str())) << viaLink;
        EXPECT_EQ(fd, -1);
    }
    EXPECT_FALSE(PathFileExists((base + "/made.txt").c_str()));
    EXPECT_EQ(ReadFile(base + "/Sub/File.TXT"), "inside");
    // The base itself, with or without a trailing slash, is fine.
    int fd = -1;
    EXPECT_EQ(fl::SafeOpenForRead((base + "/").c_str(), "Sub/File.TXT", &fd), SafeResult::ok);
    close(fd);
}

TEST_F(SafeFileTest, NewNamesAndRenamesNeverReplaceOrFollowAnything) {
    using fl::SafeResult;
    std::string dangling = base + "/dangling";
    // The link's target does not exist. An ordinary creating open would follow the link and make
    // the file outside the base.
    ASSERT_EQ(symlink(dir.file("created-outside").c_str(), dangling.c_str()), 0);
    // The order matters: the first row makes the file that the second row finds. A link as the
    // last component counts as an existing name, while a link on the way there is refused as a
    // link.
    struct Case {
        const char* name;
        SafeResult want;
    } creates[] = {
        {"fresh.txt", SafeResult::ok},
        {"fresh.txt", SafeResult::exists},
        {"dangling", SafeResult::exists},
        {"link.txt", SafeResult::exists},
        {"Sub", SafeResult::exists},
        {"up/new.txt", SafeResult::linkRefused},
        {"none/new.txt", SafeResult::notFound},
        {"../new.txt", SafeResult::badName},
    };
    for (const Case& c : creates) {
        int fd = -1;
        EXPECT_EQ(fl::SafeCreateNew(base.c_str(), c.name, &fd), c.want) << c.name;
        // Just the rows that succeed deliver a descriptor; for those the new file must be private
        // to its owner.
        if (fd >= 0) {
            EXPECT_EQ(ModeOf(base + "/" + c.name), 0600u);
            close(fd);
        }
    }
    // The refused renames must leave "fresh.txt" in place for the rows after them. The last row
    // moves it away, so it has to stay last.
    struct Rename {
        const char* from;
        const char* to;
        SafeResult want;
    } renames[] = {
        {"fresh.txt", "Sub/File.TXT", SafeResult::exists},
        {"fresh.txt", "dangling", SafeResult::exists},
        {"link.txt", "moved.txt", SafeResult::linkRefused},
        {"Sub", "moved", SafeResult::notRegular},
        {"fresh.txt", "up/moved.txt", SafeResult::linkRefused},
        {"none.txt", "moved.txt", SafeResult::notFound},
        {"fresh.txt", "Sub/moved.txt", SafeResult::ok},
    };
    for (const Rename& r : renames) EXPECT_EQ(fl::SafeRename(base.c_str(), r.from, r.to), r.want) << r.from << " " << r.to;
    EXPECT_TRUE(PathFileExists((base + "/Sub/moved.txt").c_str()));
    EXPECT_FALSE(PathFileExists(dir.file("created-outside").c_str()));
    EXPECT_EQ(ReadFile(dir.file("outside.txt")), "outside");

    // An existing file opens for writing without being cut; a link does not open at all.
    int fd = -1;
    ASSERT_EQ(fl::SafeOpenExisting(base.c_str(), "Sub/File.TXT", O_RDWR, &fd), SafeResult::ok);
    // Changing one byte of "inside" shows that the rest survived: an open that emptied the file
    // would leave just "I".
    EXPECT_EQ(pwrite(fd, "I", 1, 0), 1);
    close(fd);
    EXPECT_EQ(ReadFile(base + "/Sub/File.TXT"), "Inside");
    EXPECT_EQ(fl::SafeOpenExisting(base.c_str(), "link.txt", O_RDWR, &fd), SafeResult::linkRefused);
}

TEST(SafeFileNames, PlainComponents) {
    // Dots are refused when they form the whole name, so "..a" passes. The lone byte e4 is not
    // valid UTF-8 and is still accepted.
    for (const char* ok : {"a", "a.b", "..a", "a b", "\xe4"}) EXPECT_TRUE(fl::IsPlainFileName(ok)) << ok;
    // Both separators are refused on every platform, as are control characters such as tab and 7f.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\tb", "\x7f"}) EXPECT_FALSE(fl::IsPlainFileName(bad)) << bad;
}

}  // namespace
