// Tar archives of page sets: the reduced header layout byte for byte, the size
// limits and refusals, and GNU tar listing the archive once a test has filled
// in the header fields the gateway does not need.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "link/packages/CTarArchive.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Members are public because the case table further down calls PageSet and Page through a
// TarArchiveTest reference from plain lambdas, which protected access would not allow. GoogleTest
// builds a new fixture for each test, so each starts with its own dir_.
class TarArchiveTest : public ::testing::Test {
public:
    std::string PageSet(const std::string& name)
    {
        std::string path = dir_.file(name);
        fs::create_directories(path);
        return path;
    }
    // A set of "." puts the page straight into the root folder, beside the page sets instead of
    // inside one. The fill character lets a test tell one page's data from another's.
    void Page(const std::string& set, const std::string& name, size_t size, char fill = 'p')
    {
        fltest::WriteFile(dir_.file(set + "/" + name), std::string(size, fill));
    }
    std::string Archive() { return fltest::ReadFile(dir_.file("webauth.tar")); }

    fltest::TempDir dir_;
};

std::string Field(const std::string& block, size_t offset, size_t len) { return block.substr(offset, len); }

// Folder and page names are written here in mixed case and expected in lower case in the archive.
TEST_F(TarArchiveTest, WritesTheReducedHeadersAndPadsDataToWholeBlocks)
{
    PageSet("WebAuth");
    Page("WebAuth", "formlogin.html", 8);
    Page("WebAuth", "LoginSuccess.HTML", 512);
    Page("WebAuth", "loginfailure.html", 513, 'q');
    // This name is not on the list, and the stray page below lies outside any set. The exact
    // archive size checked further down leaves no room for either.
    Page("WebAuth", "notlisted.html", 10);
    fltest::WriteFile(dir_.file("stray.html"), "ignored");
    CWebAuthPagesTar tar;
    ASSERT_EQ(tar.AddDirectory("webauth.tar", dir_.path().c_str()), TAR_STATUS_DONE) << tar.GetStatusText();
    EXPECT_EQ(tar.GetStatusText(), "");
    // Data takes size / 512 + 1 blocks: 2 for 512 bytes, 2 for 513 and 1 for 8. With four headers
    // that makes nine blocks, 4608 bytes, and no end-of-archive blocks follow.
    std::string a = Archive();
    // Directory, then the list's order: loginsuccess (512), loginfailure (513), formlogin (8).
    ASSERT_EQ(a.size(), 512u * (1 + 1 + 2 + 1 + 2 + 1 + 1));
    std::string dirHeader = a.substr(0, 512);
    // Building the string from c_str() stops at the first zero byte, so this compares the name
    // alone and also proves that it is terminated.
    EXPECT_EQ(std::string(dirHeader.c_str()), "webauth/");
    EXPECT_EQ(dirHeader[156], '5');
    // "webauth/" fills bytes 0 to 7 and its terminator is byte 8. The search from 9 must run over
    // zeros up to the type flag at 156, which shows that a folder's size field is empty too.
    EXPECT_EQ(dirHeader.find_first_not_of('\0', 9), 156u);
    EXPECT_EQ(dirHeader.find_first_not_of('\0', 157), std::string::npos);

    std::string h1 = a.substr(512, 512);
    EXPECT_EQ(std::string(h1.c_str()), "webauth/loginsuccess.html");
    // The size is octal, right-aligned in eleven characters with a blank after it: 512 is 1000,
    // and 513 in the next header is 1001.
    EXPECT_EQ(Field(h1, 124, 12), "       1000 ");
    EXPECT_EQ(a.substr(1024, 512), std::string(512, 'p'));
    EXPECT_EQ(a.substr(1536, 512), std::string(512, '\0'));  // a whole zero block after 512 bytes

    // The second page header starts at 2048, after the folder header, the first page header and
    // two data blocks. Its 513 bytes run from 2560 to 3072, and 511 zeros fill up to the next
    // header at 3584.
    std::string h2 = a.substr(2048, 512);
    EXPECT_EQ(std::string(h2.c_str()), "webauth/loginfailure.html");
    EXPECT_EQ(Field(h2, 124, 12), "       1001 ");
    EXPECT_EQ(a.substr(2560, 513), std::string(513, 'q'));
    EXPECT_EQ(a.substr(3073, 511), std::string(511, '\0'));

    std::string h3 = a.substr(3584, 512);
    EXPECT_EQ(std::string(h3.c_str()), "webauth/formlogin.html");
    // 8 is octal 10, so nine blanks come before the digits at offsets 133 and 134.
    EXPECT_EQ(Field(h3, 124, 9), std::string(9, ' '));
    EXPECT_EQ(h3[133], '1');
    EXPECT_EQ(h3[134], '0');
    EXPECT_EQ(h3[135], ' ');
    // No mode, owner, time, checksum or magic.
    EXPECT_EQ(h3.find_first_not_of('\0', 22), 124u);
    EXPECT_EQ(h3.find_first_not_of('\0', 136), std::string::npos);
}

TEST_F(TarArchiveTest, GnuTarListsTheArchiveOnceChecksumAndMagicAreFilledIn)
{
    if (!fltest::RequirePeerTool("tar")) return;
    // The sets are created in the order b, a, while the listing at the end expects a-set first.
    PageSet("b-set");
    Page("b-set", "urlforbidden.html", 700);
    PageSet("a-set");
    Page("a-set", "contentforbidden.html", 10240);
    Page("a-set", "reclassifyurl.html", 1);
    CHttpAlgPagesTar tar;
    ASSERT_EQ(tar.AddDirectory("httpalg.tar", dir_.path().c_str()), TAR_STATUS_DONE) << tar.GetStatusText();
    std::string a = fltest::ReadFile(dir_.file("httpalg.tar"));
    // Each pass patches one header and jumps over its data. For the page of 10240 bytes that is
    // 10240 / 512 + 1 = 21 blocks, so the next header lies 22 blocks further on.
    for (size_t pos = 0; pos + 512 <= a.size();) {
        std::string h = a.substr(pos, 512);
        bool isDir = h[156] == '5';
        // A folder's size field holds zero bytes, on which std::stoul would throw, so it must not
        // be parsed. For pages std::stoul skips the leading blanks and reads octal.
        size_t size = isDir ? 0 : std::stoul(h.substr(124, 11), nullptr, 8);
        // The explicit lengths copy the literal's terminating zero into the field as well.
        h.replace(100, 8, isDir ? "0000755" : "0000644", 8);
        h.replace(108, 8, "0000000", 8);
        h.replace(116, 8, "0000000", 8);
        h.replace(136, 12, "00000000000", 12);
        h.replace(257, 8, "ustar  ", 8);
        // The checksum is defined over the header with its own field blank, so this must come
        // after the other fields are filled in and before the sum is taken.
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        // The bytes are added as unsigned values; a signed char would make those above 127
        // negative.
        for (unsigned char c : h) sum += c;
        char chk[8];
        // The sum is at most 512 * 255, six octal digits. The digits and a zero take seven bytes,
        // and the eighth keeps its blank.
        snprintf(chk, sizeof chk, "%06o", sum);
        h.replace(148, 7, chk, 7);
        a.replace(pos, 512, h);
        pos += 512 + (isDir ? 0 : (size / 512 + 1) * 512);
    }
    // Two zero blocks mark the end of a tar archive.
    a += std::string(1024, '\0');
    std::string fixed = dir_.file("fixed.tar");
    fltest::WriteFile(fixed, a);
    // A page whose length is a multiple of 512 is followed by a whole zero block,
    // which GNU tar would take for the end without --ignore-zeros.
    fltest::CommandResult r = fltest::RunCommand({"tar", "--ignore-zeros", "-tvf", fixed});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t s = 0, e; (e = r.out.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(r.out.substr(s, e - s));
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // The size is searched with a blank on both sides so that "0" cannot match inside "10240". The
    // name is compared at the end of the line, which leaves the owner and time columns out of the
    // test.
    auto expect = [&](size_t i, const std::string& mode, const std::string& size, const std::string& name) {
        EXPECT_EQ(lines[i].substr(0, 10), mode) << lines[i];
        EXPECT_NE(lines[i].find(" " + size + " "), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - name.size()), name) << lines[i];
    };
    expect(0, "drwxr-xr-x", "0", "a-set/");
    expect(1, "-rw-r--r--", "10240", "a-set/contentforbidden.html");
    expect(2, "-rw-r--r--", "1", "a-set/reclassifyurl.html");
    expect(3, "drwxr-xr-x", "0", "b-set/");
    expect(4, "-rw-r--r--", "700", "b-set/urlforbidden.html");
}

TEST_F(TarArchiveTest, RefusesWithTheStatusTextOfEachFault)
{
    struct Case {
        const char* what;
        std::function<void(TarArchiveTest&)> setUp;
        const char* text;
    } cases[] = {
        {"page over 10240 bytes",
         [](TarArchiveTest& t) {
             t.PageSet("w");
             t.Page("w", "formlogin.html", 10241);
         },
         "File too big."},
        {"a page set without pages",
         [](TarArchiveTest& t) {
             // Set a is valid, yet the run must fail because set b holds no listed page.
             t.PageSet("a");
             t.Page("a", "formlogin.html", 5);
             t.PageSet("b");
             t.Page("b", "other.html", 5);
         },
         "No HTML files found."},
        {"no page set at all", [](TarArchiveTest& t) { t.Page(".", "formlogin.html", 5); }, "No HTML files found."},
        {"member name of 100 characters",
         [](TarArchiveTest& t) {
             // 85 letters, a slash and the 14 characters of formlogin.html make a member name of
             // exactly 100.
             std::string set(100 - 1 - 14, 'd');
             t.PageSet(set);
             t.Page(set, "formlogin.html", 5);
         },
         "File name too long."},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder; pages of the previous case would otherwise decide
        // the result.
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        c.setUp(*this);
        CWebAuthPagesTar tar;
        EXPECT_EQ(tar.AddDirectory("webauth.tar", dir_.path().c_str()), 0) << c.what;
        EXPECT_EQ(tar.GetStatusText(), c.text) << c.what;
    }

    // 99 characters still fit.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    // 84 letters bring the name to 99. The page below is 10240 bytes, so both limits are met at
    // their largest accepted value.
    std::string set(99 - 1 - 14, 'd');
    PageSet(set);
    Page(set, "formlogin.html", 10240);
    CWebAuthPagesTar tar;
    EXPECT_EQ(tar.AddDirectory("webauth.tar", dir_.path().c_str()), TAR_STATUS_DONE) << tar.GetStatusText();
}

TEST_F(TarArchiveTest, RefusesAPageSetAlreadyInTheArchiveAndStartsEachRunAfresh)
{
    PageSet("webauth");
    Page("webauth", "formlogin.html", 5);
    CWebAuthPagesTar tar;
    std::string archive = dir_.file("webauth.tar");
    // AddPageSet takes the full path of the archive, while AddDirectory takes a bare file name and
    // the folder.
    ASSERT_EQ(tar.AddPageSet(archive.c_str(), dir_.file("webauth").c_str()), 1);
    EXPECT_EQ(tar.AddPageSet(archive.c_str(), dir_.file("webauth").c_str()), 0);
    EXPECT_EQ(tar.GetStatusText(), "Directory already exsists in this tar-file.");
    EXPECT_EQ(tar.AddFile(archive.c_str(), "webauth/", dir_.file("missing.html").c_str()), FALSE);
    EXPECT_EQ(tar.GetStatusText(), "Could not open HTML file.");

    // A new run deletes what an earlier one left.
    ASSERT_EQ(tar.AddDirectory("webauth.tar", dir_.path().c_str()), TAR_STATUS_DONE);
    // Folder header, page header and one data block. Had the old archive been kept, the set would
    // have been refused as already present.
    EXPECT_EQ(Archive().size(), 3u * 512);
}

TEST_F(TarArchiveTest, LinkedPageSetsAndPagesStayOutOfTheArchive)
{
    fltest::TempDir outside;
    fs::create_directories(outside.file("pages"));
    fltest::WriteFile(outside.file("pages/formlogin.html"), "secret");
    fltest::WriteFile(outside.file("loginfailure.html"), "secret");
    PageSet("webauth");
    Page("webauth", "formlogin.html", 5);
    // The linked folder holds a page with a listed name, so nothing but the link itself can keep
    // it out. The same goes for the linked page below.
    fs::create_directory_symlink(outside.file("pages"), dir_.file("linked"));
    fs::create_symlink(outside.file("loginfailure.html"), dir_.file("webauth/loginfailure.html"));

    CWebAuthPagesTar tar;
    ASSERT_EQ(tar.AddDirectory("webauth.tar", dir_.path().c_str()), TAR_STATUS_DONE) << tar.GetStatusText();
    std::string a = Archive();
    ASSERT_EQ(a.size(), 3u * 512);   // the folder, formlogin.html and its data
    EXPECT_EQ(std::string(a.c_str()), "webauth/");
    EXPECT_EQ(std::string(a.c_str() + 512), "webauth/formlogin.html");
    EXPECT_EQ(a.find("secret"), std::string::npos);

    // AddFile must refuse the link when called directly too, and must leave the archive at its
    // former size.
    EXPECT_EQ(tar.AddFile(dir_.file("webauth.tar").c_str(), "other/", dir_.file("webauth/loginfailure.html").c_str()),
              FALSE);
    EXPECT_EQ(tar.GetStatusText(), "Could not open HTML file.");
    EXPECT_EQ(Archive().size(), 3u * 512);
}

}  // namespace
