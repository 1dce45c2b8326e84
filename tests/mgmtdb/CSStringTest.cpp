// The database layer's string class, its block pool and its path helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mgmtdb/CSDirectory.h"
#include "mgmtdb/CSString.h"
#include "tests/support/TestSupport.h"

namespace {

// Copies share one block, and GetExtraRefs counts the holders beyond the first. With b and c it is
// 2; appending to b gives b its own block and leaves 1; emptying c leaves 0.
TEST(CSString, CopyThenAppendLeavesTheOriginalAndDropsOneReference) {
    CSString a("gateway");
    CSString b(a);
    CSString c = a;
    EXPECT_TRUE(a.SharesBlockWith(b));
    EXPECT_EQ(a.GetExtraRefs(), 2);
    b += "-1";
    EXPECT_STREQ(a.GetText(), "gateway");
    EXPECT_STREQ(b.GetText(), "gateway-1");
    EXPECT_FALSE(a.SharesBlockWith(b));
    EXPECT_EQ(a.GetExtraRefs(), 1);
    c.Empty();
    EXPECT_EQ(a.GetExtraRefs(), 0);
    EXPECT_STREQ(a.GetText(), "gateway");
    const CSString& same = a;
    a = same;   // same block: nothing changes
    EXPECT_STREQ(a.GetText(), "gateway");
}

// A block of capacity 244 holds 243 characters after the cut. Reserving 600 first makes room for
// all 400 + 2 = 402.
TEST(CSString, FormatCutsAtTheBlockCapacityWithoutGrowing) {
    CSString s;
    s.Format("%s", std::string(400, 'x').c_str());
    EXPECT_EQ(s.GetLength(), 243);
    EXPECT_EQ(s.GetCapacity(), 244);
    s.Reserve(600);
    s.Format("%s-%d", std::string(400, 'y').c_str(), 7);
    EXPECT_EQ(s.GetLength(), 402);
}

// Asking for more than there is gives an empty string, not the whole one: Left(7) of six
// characters is "".
TEST(CSString, LeftAndRightGiveEmptyBeyondTheLength) {
    CSString s("abcdef");
    struct Case { int n; const char* left; const char* right; };
    const Case cases[] = {{0, "", ""}, {2, "ab", "ef"}, {6, "abcdef", "abcdef"}, {7, "", ""}, {-1, "", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(s.Left(c.n).GetText(), c.left) << c.n;
        EXPECT_STREQ(s.Right(c.n).GetText(), c.right) << c.n;
    }
    EXPECT_EQ(s.ReverseFind('c'), 2);
    EXPECT_EQ(s.ReverseFind('z'), -1);
}

// Control characters such as 0x01 and 0x1F are trimmed like blanks, while bytes from 0x80 up stay
// even where char is signed.
TEST(CSString, TrimTakesControlCharactersButNotHighBytes) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {" \t\r\n\x01\x1f ", ""},
        {"  key value \r\n", "key value"},
        {"\x80 text \xff", "\x80 text \xff"},
        {"\x01\x85x", "\x85x"},
    };
    for (const Case& c : cases) {
        CSString s(c.in);
        s.Trim();
        EXPECT_STREQ(s.GetText(), c.out);
    }
}

// Six doublings take 10 characters to 10 * 64 = 640. The source lies in the block being replaced,
// so it must stay readable until it has been copied.
TEST(CSString, GrowsPastThePoolBlockAndAppendsToItself) {
    CSString s("0123456789");
    for (int i = 0; i < 6; ++i) s.AppendString(s);   // source inside the own block
    EXPECT_EQ(s.GetLength(), 640);
    EXPECT_EQ(s.GetCapacity(), 768 - 12);
    EXPECT_EQ(std::string(s.GetText(), 20), "01234567890123456789");
    // The source is again inside the own block, and 100 is more than the 10 characters left from
    // offset 630, so the copy ends at the terminator.
    s.AssignN(s.GetText() + 630, 100);
    EXPECT_STREQ(s.GetText(), "0123456789");
    EXPECT_EQ(s.CompareNoCase("0123456789"), 0);
    CSString t("MiXeD");
    EXPECT_EQ(t.CompareNoCase("mixed"), 0);
    EXPECT_NE(t.Compare("mixed"), 0);
}

// GetBuffer has to detach b from the shared block before handing out a writable pointer, or the
// write would show in a. ReleaseBuffer without a length measures the text again, and a length
// beyond the capacity empties the string.
TEST(CSString, BufferAccessAndRelease) {
    CSString a("shared");
    CSString b(a);
    char* p = b.GetBuffer(300);
    EXPECT_STREQ(a.GetText(), "shared");
    strcpy(p, "written");
    b.ReleaseBuffer();
    EXPECT_STREQ(b.GetText(), "written");
    b.ReleaseBuffer(3);
    EXPECT_STREQ(b.GetText(), "wri");
    b.ReleaseBuffer(100000);   // beyond the capacity
    EXPECT_TRUE(b.IsEmpty());
}

// Capacities are multiples of 256 less 12: 244 fits the first size, and 245 moves on to 512 - 12 =
// 500.
TEST(StrPool, SizesBlocksAndKeepsAtMost256InTheCache) {
    struct Case { int32_t n; int32_t capacity; };
    const Case cases[] = {{1, 244}, {244, 244}, {245, 500}, {500, 756}};
    for (const Case& c : cases) {
        StrBlock* b = StrPool_Alloc(c.n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->capacity, c.capacity) << c.n;
        EXPECT_EQ(b->used, 0);
        StrPool_Free(b);
    }
    std::vector<StrBlock*> blocks;
    // Holding 300 blocks at once drains whatever earlier tests left in the cache, since it keeps
    // at most 256. Freeing them all then fills it to exactly 256.
    for (int i = 0; i < 300; ++i) blocks.push_back(StrPool_Alloc(10));
    EXPECT_EQ(StrPool_CachedCount(), 0);
    for (StrBlock* b : blocks) StrPool_Free(b);
    EXPECT_EQ(StrPool_CachedCount(), 256);
    EXPECT_EQ(StrPool_Alloc(kStrMaxBlockCapacity + 1), nullptr);
}

// Both kinds of slash become the one asked for and trailing ones are dropped, so "//" ends up
// empty.
TEST(PathHelpers, NormalizeSeparators) {
    struct Case { const char* in; char sep; const char* out; };
    const Case cases[] = {
        {"C:\\a\\b\\\\", '/', "C:/a/b"}, {"/x/y/", '/', "/x/y"}, {"a/b", '\\', "a\\b"}, {"//", '/', ""},
    };
    for (const Case& c : cases) {
        CSString s(c.in);
        NormalizePathSeparators(s, c.sep);
        EXPECT_STREQ(s.GetText(), c.out) << c.in;
    }
}

TEST(PathHelpers, CreateDirectoryPathNeedsAnAbsolutePath) {
    fltest::TempDir dir;
    // The backslash separates folders here as well, so three nested levels are made.
    std::string deep = dir.path() + "/a/b\\c/";
    EXPECT_EQ(CreateDirectoryPath(deep.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat((dir.path() + "/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(CreateDirectoryPath(("  " + dir.path() + "/a").c_str()), 1);   // exists already
    // Relative paths, drive letters and the empty path are refused, and so are an overlong name
    // and a path leading through a plain file.
    EXPECT_EQ(CreateDirectoryPath("dir/sub"), 0);
    EXPECT_EQ(CreateDirectoryPath("C:\\dir"), 0);
    EXPECT_EQ(CreateDirectoryPath(""), 0);
    EXPECT_EQ(CreateDirectoryPath((dir.path() + "/" + std::string(4100, 'x')).c_str()), 0);
    fltest::WriteFile(dir.file("file"), "x");
    EXPECT_EQ(CreateDirectoryPath((dir.path() + "/file/sub").c_str()), 0);
}

TEST(CSDirectory, MatchesOnlyStarAsAWildcardIgnoringCase) {
    fltest::TempDir dir;
    for (const char* name : {"GW1.ovk", "gw2.OVK", "GW?.ovk", "GW1.00001.ovc", "other.txt"})
        fltest::WriteFile(dir.file(name), "x");
    // FindFirst and FindNext return 0 when nothing more matches, which ends the loop. The expected
    // vectors fix the order of the names too.
    auto list = [&](const char* pattern) {
        std::vector<std::string> names;
        CSDirectory scan(dir.path().c_str());
        for (int f = scan.FindFirst(pattern); f; f = scan.FindNext()) names.push_back(scan.GetFileName().GetText());
        return names;
    };
    EXPECT_EQ(list("*.ovk"), (std::vector<std::string>{"GW1.ovk", "gw2.OVK", "GW?.ovk"}));
    // The question mark stands for itself, so only the file really named that way matches, not
    // GW1.ovk.
    EXPECT_EQ(list("GW?.ovk"), (std::vector<std::string>{"GW?.ovk"}));
    EXPECT_EQ(list("gw1.*.ovc"), (std::vector<std::string>{"GW1.00001.ovc"}));
    CSDirectory none(dir.path().c_str());
    // A search without any match closes the scan by itself.
    EXPECT_EQ(none.FindFirst("*.xyz"), 0);
    EXPECT_FALSE(none.IsOpen());
    CSDirectory missing((dir.path() + "/nothere").c_str());
    EXPECT_EQ(missing.FindFirst("*"), 0);
}

}  // namespace
