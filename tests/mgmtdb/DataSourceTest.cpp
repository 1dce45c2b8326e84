// Entry files, revision files and the change counter of a datasource directory, read and
// written through queries, checked against the python3 reader in ovkdb.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/COVKQuery.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::WriteFile;

// Caller buffers bound to a query, by field name.
class Fields {
public:
    // The query keeps the address of the buffer, so the object must outlive the query's use of it.
    // Binding the same name again with a larger size may move the buffer and leave the earlier
    // binding pointing at freed memory.
    void Bind(COVKQuery& q, const char* name, size_t size) {
        std::vector<char>& buf = buffers_[name];
        buf.assign(size, '\0');
        ASSERT_EQ(q.BindField(name, buf.data(), size), 1);
    }
    // Opens the query and binds the fields, each with its buffer size.
    void Open(COVKQuery& q, const char* table, const char* pattern, int32_t revision,
              std::initializer_list<std::pair<const char*, size_t>> fields) {
        // A failed assertion here only leaves this helper; the calling test goes on.
        ASSERT_EQ(q.Open("ds", table, pattern, revision), 1);
        for (const auto& field : fields) Bind(q, field.first, field.second);
    }
    // Reads up to the first zero byte. The name must be spelled exactly as it was bound, because
    // at() throws for an unknown key even where the query would ignore case.
    std::string Get(const char* name) const { return buffers_.at(name).data(); }
    void Set(const char* name, const std::string& value) {
        std::vector<char>& buf = buffers_.at(name);
        // Strictly less, because one byte is needed for the terminator: a buffer of 50 takes at
        // most 49 characters.
        ASSERT_LT(value.size(), buf.size());
        std::copy(value.begin(), value.end(), buf.begin());
        buf[value.size()] = '\0';
    }

private:
    // Map nodes keep their place when others are added, so buffers bound earlier stay valid while
    // more fields are bound.
    std::map<std::string, std::vector<char>> buffers_;
};

// Runs f and answers the code of the database exception it throws (-1 for none).
template <typename F>
int DbError(F f, std::string* text = nullptr) {
    // Exceptions of other types are not caught here and fail the test that called.
    try {
        f();
    } catch (COVKDBException* e) {
        // Code and text are copied out before Delete, after which the exception must not be
        // touched.
        int code = e->m_code;
        if (text) {
            char message[256] = "";
            e->GetMessageText(message, sizeof(message));
            *text = message;
        }
        e->Delete();
        return code;
    }
    return -1;
}

// The python3 reader's view of a file.
std::string PyRead(const char* command, const std::string& path) {
    // The reader is a separate program, so it checks the file format without relying on the C++
    // code that wrote the file. A failed run is reported with its error output.
    fltest::CommandResult r = fltest::RunCommand(
        {fltest::Python(), fltest::SourceDir() + "/tests/mgmtdb/ovkdb.py", command, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The datasource only gets its directory set; queries work on it without a call to Open.
class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ds.SetDirectory(dir.path().c_str())); }
    std::string File(const std::string& name) const { return dir.file(name); }

    // Declared before the datasource, so it is destroyed after it and the folder outlives its
    // user.
    fltest::TempDir dir;
    CDataSource ds;
};

// What the wizard writes for a gateway entered by hand: text-mode CR CR LF line ends.
const char kManualEntry[] =
    "ENTRYTYPE FIREWALL \r\r\nPARENT GLOBAL \r\r\n \r\r\nFWCOREVERSION 8.90.12 \r\r\nIPADDRESS 127.0.0.1 \r\r\n"
    "FWEKEY 5F07E19B3CA4D82E60B97F1C3E5A2D84 \r\r\nFWHKEY A93E17F5C20B6D48E15F93C07B2E6DA9 \r\r\n"
    "PINGEKEY 3C6F0E2B9D47A15C83E06B2F7D91C54B \r\r\nPINGHKEY 1B7D58A2F3E09C64D2B7A81E5F06C39D \r\r\n"
    "FWCONFIGVERSION 1 \r\r\nLASTMODIFIED 2007-07-03 07:03 \r\r\nSTATUS ACTIVE \r\r\n"
    "MODULES HA;HWM_SENSORS;FTPALG;IDSDB=0 \r\r\nBOUND N \r\r\nFWTYPE CUSTOM \r\r\nIDSDBDATE 0 \r\r\n"
    "DBCONFIGVERSION 1 \r\r\n";
// The header ends at the CONFIGURATION line. What follows, a blank and the odd line end, is the
// body.
const char kManualRevision[] =
    "COMMENTS Created\r\r\nUSER tool\r\r\nDATE 2007-07-03 07:03\r\r\nTOOL Ferry Lift\r\r\nCONFIGURATION\r\r\n \r\r\n";
// PARENT and COMMENTS stand without a value, which must read as empty strings.
const char kManualGlobal[] =
    "ENTRYTYPE NAMESPACE\r\r\nPARENT \r\r\nLASTMODIFIED 2007-07-03 07:03\r\r\nCOMMENTS \r\r\n"
    "DBCONFIGVERSION 1\r\r\nAUTOINHERITANCE ON\r\r\n";

// Entries come from the .ovk files and revisions from the .ovc files, so the same folder answers
// both tables. A revision of -1 asks for every one.
TEST_F(DataSourceTest, ReadsTheWizardsManualDatasourceFiles) {
    WriteFile(File("GLOBAL.ovk"), kManualGlobal);
    WriteFile(File("GLOBAL.00001.ovc"), " \r\r\n");
    WriteFile(File("gw.ovk"), kManualEntry);
    WriteFile(File("gw.00001.ovc"), kManualRevision);

    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "*", -1,
           {{"Name", 50}, {"ENTRYTYPE", 50}, {"PARENT", 50}, {"FWEKEY", 65}, {"MODULES", 1500}, {"COMMENTS", 255}});
    std::vector<std::string> seen;
    while (q.Fetch())
        seen.push_back(f.Get("Name") + "|" + f.Get("ENTRYTYPE") + "|" + f.Get("PARENT") + "|" + f.Get("FWEKEY") +
                       "|" + f.Get("MODULES") + "|" + f.Get("COMMENTS"));
    // GLOBAL appears although its ENTRYTYPE is NAMESPACE: the table selects by kind of file, not
    // by that field. Blanks before the doubled line ends are dropped, so "FIREWALL " reads as
    // "FIREWALL", and fields a file lacks are empty.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "GLOBAL|NAMESPACE||||",
                        "gw|FIREWALL|GLOBAL|5F07E19B3CA4D82E60B97F1C3E5A2D84|HA;HWM_SENSORS;FTPALG;IDSDB=0|",
                    }));

    COVKQuery r(&ds);
    Fields g;
    g.Open(r, "FIREWALLCFG", "gw", -1,
           {{"Name", 50}, {"RevisionCounter", 20}, {"USER", 50}, {"TOOL", 50}, {"Configuration", 1000}});
    ASSERT_EQ(r.Fetch(), 1);
    EXPECT_EQ(g.Get("Name"), "gw");
    // The counter comes from the file name and keeps its leading zeros.
    EXPECT_EQ(g.Get("RevisionCounter"), "00001");
    EXPECT_EQ(g.Get("USER"), "tool");
    EXPECT_EQ(g.Get("TOOL"), "Ferry Lift");
    // The body is handed over byte for byte, including the blank and CR CR LF that would be
    // trimmed from a header value.
    EXPECT_EQ(g.Get("Configuration"), " \r\r\n");
    EXPECT_EQ(r.Fetch(), 0);
}

// The peer takes one key and value per line, separated by a tab. The query finds Peer.ovk by
// "peer" and MEMBER_TYPE by "member_type", yet Name answers with the spelling of the file, and the
// two bytes of the accented letter pass unchanged.
TEST_F(DataSourceTest, ReadsAnEntryThePythonPeerWrote) {
    fltest::CommandResult r = fltest::RunCommand(
        {fltest::Python(), fltest::SourceDir() + "/tests/mgmtdb/ovkdb.py", "write-entry", File("Peer.ovk")},
        "ENTRYTYPE\tCLUSTER_MEMBER\nMEMBER_TYPE\tHA_MS_SLAVE\nIPADDRESS\t10.0.0.1\nCOMMENTS\tsee \xc3\xa9 there\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "peer", -1, {{"Name", 50}, {"member_type", 50}, {"IPADDRESS", 50}, {"COMMENTS", 255}});
    ASSERT_EQ(q.Fetch(), 1);
    EXPECT_EQ(f.Get("Name") + "|" + f.Get("member_type") + "|" + f.Get("IPADDRESS") + "|" + f.Get("COMMENTS"),
              "Peer|HA_MS_SLAVE|10.0.0.1|see \xc3\xa9 there");
}

// Mixed line ends, an indented key in lower case and a key without a value all have to be
// readable.
TEST_F(DataSourceTest, NameComesFromTheFileNameAndValuesAreCutToTheirBuffers) {
    std::string host(300, 'h');
    WriteFile(File("GW1.ovk"), "NAME Other\nHOSTNAME " + host + "\r\n  comments   spaced  text \t\r\nBOUND\n");
    WriteFile(File("my.gw.ovk"), "TYPE x\n");
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "*", -1, {{"Name", 50}, {"HOSTNAME", 255}, {"comments", 255}, {"BOUND", 2}});
    ASSERT_EQ(q.Fetch(), 1);
    // The NAME line inside the file says "Other" and is ignored; the file name decides.
    EXPECT_EQ(f.Get("Name"), "GW1");
    // A buffer of 255 holds 254 characters and the terminator, so 300 are cut to 254.
    EXPECT_EQ(f.Get("HOSTNAME"), host.substr(0, 254));
    // Blanks and tabs around the value go, while the two blanks inside it stay.
    EXPECT_EQ(f.Get("comments"), "spaced  text");
    EXPECT_EQ(f.Get("BOUND"), "");
    ASSERT_EQ(q.Fetch(), 1);
    // Only the extension is taken off, so a name may contain dots.
    EXPECT_EQ(f.Get("Name"), "my.gw");
    EXPECT_EQ(f.Get("HOSTNAME"), "");   // buffers are cleared for every record
    EXPECT_EQ(q.Fetch(), 0);
}

// The name is everything before the last dot and number, so "GW1.x.00007.ovc" belongs to "GW1.x"
// and not to "GW1". GW1.ovk carries no revision and must never show up here.
TEST_F(DataSourceTest, RevisionFileNamesAndWantedRevisions) {
    for (const char* name : {"GW1.00007.ovc", "GW1.00017.ovc", "GW1.x.00007.ovc", "my.gw.00012.ovc", "GW1.ovk"})
        WriteFile(File(name), "USER u\r\nCONFIGURATION\r\nbody\r\n");
    struct Case {
        const char* pattern;
        int32_t revision;
        std::vector<std::string> found;   // Name/RevisionCounter
    };
    // A pattern is either "*" or a whole name compared without case. "G?1" finds nothing because
    // the question mark is an ordinary character, and "*" with 12 filters by revision alone.
    const Case cases[] = {
        {"GW1", 7, {"GW1/00007"}},
        {"GW1", -1, {"GW1/00007", "GW1/00017"}},
        {"gw1.x", -1, {"GW1.x/00007"}},
        {"*", 12, {"my.gw/00012"}},
        {"G?1", -1, {}},
    };
    for (const Case& c : cases) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALLCFG", c.pattern, c.revision, {{"Name", 50}, {"RevisionCounter", 20}});
        std::vector<std::string> found;
        while (q.Fetch()) found.push_back(f.Get("Name") + "/" + f.Get("RevisionCounter"));
        // The comparison covers order too: the lower revision of a name has to come first.
        EXPECT_EQ(found, c.found) << c.pattern << " " << c.revision;
    }
}

// The body starts after a line holding only CONFIGURATION, in any case and with leading blanks
// allowed. Without such a line the text counts as the body and USER stays empty.
TEST_F(DataSourceTest, RevisionBodiesAndHeaders) {
    struct Case {
        const char* file;
        const char* user;
        const char* body;
    };
    // In the first case the empty line after CONFIGURATION is not part of the body. The second has
    // no line end at its end, and none is added on reading.
    const Case cases[] = {
        {"USER anna\r\nCONFIGURATION\r\n\r\nSETTINGS\r\nEND\r\n", "anna", "SETTINGS\r\nEND\r\n"},
        {"USER anna\r\n \tconfiguration\r\nx", "anna", "x"},
        // Not at a line start: part of the header, and the file has no body line.
        {"USER anna CONFIGURATION\r\n", "", "USER anna CONFIGURATION\r\n"},
        {"  \r\n#Nothing", "", "#Nothing"},
        {"USER bo\r\nCONFIGURATION\r\n#Nothing", "bo", "#Nothing"},
    };
    for (const Case& c : cases) {
        WriteFile(File("R.00001.ovc"), c.file);
        // Each file is read with and without the Configuration field bound, since the header has
        // to come out right in a read that leaves the body aside as well.
        for (bool withBody : {true, false}) {
            COVKQuery q(&ds);
            Fields f;
            f.Open(q, "FIREWALLCFG", "R", -1, {{"USER", 50}});
            if (withBody) f.Bind(q, "Configuration", 100);
            ASSERT_EQ(q.Fetch(), 1);
            if (withBody) {
                EXPECT_EQ(f.Get("Configuration"), c.body) << c.file;
            }
            // A header of fewer than 11 bytes is not read together with the body.
            if (!withBody || strlen(c.user) > 3) {
                // "USER anna" with its line end is exactly 11 bytes and is checked in both rounds.
                // "USER bo" makes 9, so it is checked only when the body is not bound.
                EXPECT_EQ(f.Get("USER"), c.user) << c.file << withBody;
            }
        }
    }
}

// The sizes can be asked for without a datasource, and table and field names are compared without
// case. A field unknown to the given table throws code 11 instead of answering 0.
TEST_F(DataSourceTest, FieldSizes) {
    EXPECT_EQ(CDataSource::GetFieldSize("FIREWALL", "MODULES"), 1500);
    EXPECT_EQ(CDataSource::GetFieldSize("firewall", "idsdbdate"), 11);
    EXPECT_EQ(CDataSource::GetFieldSize("FIREWALLCFG", "CONFIGURATION"), 1050000);
    EXPECT_EQ(DbError([] { CDataSource::GetFieldSize("FIREWALL", "NOSUCHKEY"); }), 11);
    EXPECT_EQ(DbError([] { CDataSource::GetFieldSize("FIREWALLCFG", "HOSTNAME"); }), 11);
    EXPECT_EQ(DbError([] { CDataSource::GetFieldSize("PROPOSALLIST", "NAME"); }), 11);
}

// GW1 holds the key already, so its line changes where it stands. GW2 lacks it, so the line is
// added at the end.
TEST_F(DataSourceTest, UpdateReplacesOneLineInPlaceAndKeepsTheRest) {
    WriteFile(File("GW1.ovk"), "ENTRYTYPE FIREWALL\r\nX-UNKNOWN keep me\nFWCOREVERSION 8.90.12\r\n\r\nSTATUS ACTIVE\r\n"
                               "ZZZ last line");
    // An unusual mode, so that the check below can tell whether the rewrite kept it.
    chmod(File("GW1.ovk").c_str(), 0640);
    WriteFile(File("GW2.ovk"), "ENTRYTYPE FIREWALL\r\nSTATUS ACTIVE\r\n");
    for (const char* name : {"GW1", "GW2"}) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALL", name, -1, {{"FWCOREVERSION", 50}});
        ASSERT_EQ(q.Fetch(), 1);
        ASSERT_EQ(q.Edit(), 1);
        f.Set("FWCOREVERSION", "9.00.01");
        EXPECT_EQ(q.Update(), 1);
    }
    // The unknown key survives and the empty line disappears. Each line now ends in CR LF,
    // including those that ended in LF alone or had no end.
    EXPECT_EQ(ReadFile(File("GW1.ovk")),
              "ENTRYTYPE FIREWALL\r\nX-UNKNOWN keep me\r\nFWCOREVERSION 9.00.01\r\nSTATUS ACTIVE\r\nZZZ last line\r\n");
    EXPECT_EQ(ReadFile(File("GW2.ovk")), "ENTRYTYPE FIREWALL\r\nSTATUS ACTIVE\r\nFWCOREVERSION 9.00.01\r\n");
    struct stat st;
    ASSERT_EQ(stat(File("GW1.ovk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(PyRead("entry", File("GW1.ovk")),
              "ENTRYTYPE\tFIREWALL\nX-UNKNOWN\tkeep me\nFWCOREVERSION\t9.00.01\nSTATUS\tACTIVE\nZZZ\tlast line\n");
    // One step for each of the two updates.
    EXPECT_EQ(PyRead("counter", File("__ovkdb")), "2\n");
}

// The new text is about 190 bytes shorter than the old one, so a rewrite that did not cut the file
// would leave old characters behind the last line.
TEST_F(DataSourceTest, ShorterRewriteLeavesNoTailAndRenameMovesTheFile) {
    WriteFile(File("GW1.ovk"), "COMMENTS " + std::string(200, 'c') + "\r\nSTATUS ACTIVE\r\n");
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "GW1", -1, {{"Name", 50}, {"COMMENTS", 255}});
    ASSERT_EQ(q.Fetch(), 1);
    ASSERT_EQ(q.Edit(), 1);
    // Changing the bound Name renames the record, and blanks around the new name are dropped. The
    // name itself is not written into the file.
    f.Set("Name", "  Renamed ");
    f.Set("COMMENTS", "short");
    EXPECT_EQ(q.Update(), 1);
    struct stat st;
    EXPECT_NE(stat(File("GW1.ovk").c_str(), &st), 0);
    EXPECT_EQ(ReadFile(File("Renamed.ovk")), "COMMENTS short\r\nSTATUS ACTIVE\r\n");
}

// A new record takes its file name from Name, so the entry file lists only the other fields. The
// second half adds a revision for the same name.
TEST_F(DataSourceTest, AddNewCreatesPrivateFilesThePythonReaderReads) {
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "*", -1, {{"Name", 50}, {"ENTRYTYPE", 50}, {"FWEKEY", 65}});
    ASSERT_EQ(q.AddNew(), 1);
    // A question mark is allowed in a name, although "*" is not.
    f.Set("Name", "New GW?");
    f.Set("ENTRYTYPE", "FIREWALL");
    f.Set("FWEKEY", "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(q.Update(), 1);
    std::string path = File("New GW?.ovk");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(PyRead("entry", path), "ENTRYTYPE\tFIREWALL\nFWEKEY\t00112233445566778899AABBCCDDEEFF\n");

    // The name is taken, whatever its case.
    ASSERT_EQ(q.AddNew(), 1);
    f.Set("Name", "new gw?");
    std::string text;
    EXPECT_EQ(DbError([&] { q.Update(); }, &text), 4);
    // The message repeats the name as it was entered, not as the existing file spells it.
    EXPECT_EQ(text, "A entry with the name 'new gw?' already exists in the database");

    COVKQuery r(&ds);
    Fields g;
    g.Open(r, "FIREWALLCFG", "*", -1, {{"Name", 50}, {"RevisionCounter", 20}, {"USER", 50}, {"Configuration", 4096}});
    ASSERT_EQ(r.AddNew(), 1);
    g.Set("Name", "New GW?");
    // Reading the number stops at the first character that is no digit, so "12a" gives 12, padded
    // to 00012 in the file name.
    g.Set("RevisionCounter", "12a");
    g.Set("USER", "admin");
    g.Set("Configuration", "SETTINGS\nEND\n");
    EXPECT_EQ(r.Update(), 1);
    std::string rev = File("New GW?.00012.ovc");
    // Single LF line ends in the configuration are stored as CR LF.
    EXPECT_EQ(ReadFile(rev), "USER admin\r\nCONFIGURATION\r\nSETTINGS\r\nEND\r\n");
    EXPECT_EQ(PyRead("revision", rev), "USER\tadmin\n--body--\n" + fltest::ToHex("SETTINGS\r\nEND\r\n") + "\n");
    // The entry and the revision count one each; the refused duplicate does not count.
    EXPECT_EQ(ReadFile(File("__ovkdb")), "2");
}

// A name becomes a file name in the datasource folder, so whatever could lead out of it or be
// taken for a pattern is refused with code 13 before a file is touched.
TEST_F(DataSourceTest, RefusesNamesThatAreNotOnePlainComponent) {
    // The literal is split after \x01 because the b would otherwise be read as a further hex digit
    // of the escape.
    const std::string names[] = {"", ".", "..", "../x", "a/b", "a\\b", "a\x01" "b", "a*", std::string(50, 'n')};
    for (const std::string& name : names) {
        COVKQuery q(&ds);
        Fields f;
        // The buffer is larger than the longest name tried, so the 50 characters reach Update
        // uncut and are refused there.
        f.Open(q, "FIREWALL", "*", -1, {{"Name", 64}, {"STATUS", 50}});
        q.AddNew();
        f.Set("Name", name);
        f.Set("STATUS", "ACTIVE");
        std::string text;
        EXPECT_EQ(DbError([&] { q.Update(); }, &text), 13) << name;
        EXPECT_EQ(text, "The filename is corrupted");
    }
    // The pattern given to Open is held to the same rule as a new name.
    EXPECT_EQ(DbError([&] { COVKQuery q(&ds); q.Open("ds", "FIREWALL", "../GW1"); }), 13);
    struct stat st;
    EXPECT_NE(stat(File("__ovkdb").c_str(), &st), 0);   // nothing was changed: no counter
}

// Each field takes one line in the file, so a line break inside a value would become a line of its
// own. "x\nINJECTED 1" would add a key that nobody bound.
TEST_F(DataSourceTest, RefusesLineBreaksInValuesAndOverlongTexts) {
    WriteFile(File("GW1.ovk"), "STATUS ACTIVE\r\n");
    for (const char* bad : {"x\ry", "x\nINJECTED 1"}) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALL", "GW1", -1, {{"STATUS", 50}});
        ASSERT_EQ(q.Fetch(), 1);
        ASSERT_EQ(q.Edit(), 1);
        f.Set("STATUS", bad);
        EXPECT_EQ(DbError([&] { q.Update(); }), 5);
    }
    // The refusal has to come before writing starts: the file is byte for byte as before.
    EXPECT_EQ(ReadFile(File("GW1.ovk")), "STATUS ACTIVE\r\n");

    COVKQuery q(&ds);
    EXPECT_EQ(DbError([&] { q.Open("ds", "FIREWALL", std::string(64, 'p').c_str()); }), 5);
    // Seventeen characters are too many for a table name, which gives 5. The shorter unknown name
    // below gets as far as the lookup and gives 12.
    EXPECT_EQ(DbError([&] { q.Open("ds", "FIREWALLCFGXXXXXX", "*"); }), 5);
    EXPECT_EQ(DbError([&] { q.Open("ds", "NOSUCHTABLE", "*"); }), 12);
    // Sixty characters are fewer than the 64 refused above, yet they fail once a revision is
    // wanted. The call covers both Open and Fetch, so either may throw.
    EXPECT_EQ(DbError([&] { q.Open("ds", "FIREWALLCFG", std::string(60, 'p').c_str(), 3); q.Fetch(); }), 5);
    char buf[8];
    // Repeating a field name still uses up a place, so kMaxBindings calls succeed and the next one
    // answers 0. BindField reports refusals by its result and does not throw.
    for (int i = 0; i < COVKQuery::kMaxBindings; ++i) EXPECT_EQ(q.BindField("F", buf, sizeof(buf)), 1);
    EXPECT_EQ(q.BindField("F", buf, sizeof(buf)), 0);
    COVKQuery r(&ds);
    // A field name that is too long, holds a blank inside, or consists only of blanks is refused.
    // Blanks around a name are dropped, so " STATUS " binds.
    EXPECT_EQ(r.BindField(std::string(64, 'k').c_str(), buf, sizeof(buf)), 0);
    EXPECT_EQ(r.BindField("TWO WORDS", buf, sizeof(buf)), 0);
    EXPECT_EQ(r.BindField(" \t", buf, sizeof(buf)), 0);
    EXPECT_EQ(r.BindField(" STATUS ", buf, sizeof(buf)), 1);
}

// In a case, code -1 means the update succeeds, and file is the name that must then exist. No
// digits at all count as 0, and six digits are refused because the file name has room for five.
TEST_F(DataSourceTest, RevisionNumbers) {
    struct Case { const char* value; int code; const char* file; };
    const Case cases[] = {{"12a", -1, "R.00012.ovc"}, {" 7 ", -1, "R.00007.ovc"}, {"", -1, "R.00000.ovc"},
                          {"123456", 5, nullptr}, {"99999", -1, "R.99999.ovc"}};
    for (const Case& c : cases) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALLCFG", "*", -1, {{"Name", 50}, {"RevisionCounter", 20}});
        q.AddNew();
        f.Set("Name", "R");
        f.Set("RevisionCounter", c.value);
        EXPECT_EQ(DbError([&] { q.Update(); }), c.code) << c.value;
        if (c.file) {
            // With no Configuration bound, the new revision gets the placeholder "#Nothing" as its
            // body, without a line end.
            EXPECT_EQ(ReadFile(File(c.file)), "CONFIGURATION\r\n#Nothing");
            EXPECT_EQ(PyRead("revision", File(c.file)), "--body--\n" + fltest::ToHex("#Nothing") + "\n");
        }
    }
}

// Configuration is not bound, so the update must carry the stored body over while it rewrites the
// header.
TEST_F(DataSourceTest, HeaderOnlyUpdateOfARevisionKeepsItsBody) {
    WriteFile(File("GW1.00003.ovc"), "USER anna\r\nX-KEEP 1\r\nCONFIGURATION\r\n\r\nSETTINGS\r\nEND\r\n");
    WriteFile(File("GW2.00001.ovc"), "USER bo\r\nCONFIGURATION\r\n");
    for (const char* name : {"GW1", "GW2"}) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALLCFG", name, -1, {{"USER", 50}, {"COMMENTS", 255}});
        ASSERT_EQ(q.Fetch(), 1);
        ASSERT_EQ(q.Edit(), 1);
        f.Set("USER", "carl");
        f.Set("COMMENTS", "checked");
        ASSERT_EQ(q.Update(), 1);
    }
    // USER changes in place, the unknown key stays, and COMMENTS joins the end of the header,
    // ahead of CONFIGURATION. The empty line before the body is gone.
    const std::string once = "USER carl\r\nX-KEEP 1\r\nCOMMENTS checked\r\nCONFIGURATION\r\nSETTINGS\r\nEND\r\n";
    EXPECT_EQ(ReadFile(File("GW1.00003.ovc")), once);
    // An empty body is replaced by the placeholder.
    EXPECT_EQ(ReadFile(File("GW2.00001.ovc")), "USER carl\r\nCOMMENTS checked\r\nCONFIGURATION\r\n#Nothing");

    // A second header update neither grows the file nor touches the body.
    COVKQuery q(&ds);
    Fields f;
    // COMMENTS is not bound this time and must still survive, because only bound fields are
    // changed.
    f.Open(q, "FIREWALLCFG", "GW1", -1, {{"USER", 50}});
    ASSERT_EQ(q.Fetch(), 1);
    ASSERT_EQ(q.Edit(), 1);
    ASSERT_EQ(q.Update(), 1);
    EXPECT_EQ(ReadFile(File("GW1.00003.ovc")), once);
}

// Saving a configuration under another number moves the file: revision 3 vanishes and the new
// number takes over its header. A number that is already in use is refused.
TEST_F(DataSourceTest, ConfigurationUpdateMovesToTheNewRevisionAndKeepsTheHeader) {
    WriteFile(File("GW1.00003.ovc"), "USER anna\r\nCONFIGURATION\r\nold\r\n");
    WriteFile(File("GW1.00004.ovc"), "USER bo\r\nCONFIGURATION\r\nnewer\r\n");
    // Each call starts from revision 3, so the second one can only fetch its record if the refused
    // first one left that file in place.
    auto update = [&](const char* revision, const char* text) {
        COVKQuery q(&ds);
        Fields f;
        EXPECT_EQ(q.Open("ds", "FIREWALLCFG", "GW1", 3), 1);
        f.Bind(q, "RevisionCounter", 20);
        f.Bind(q, "Configuration", 100);
        EXPECT_EQ(q.Fetch(), 1);
        EXPECT_EQ(q.Edit(), 1);
        f.Set("RevisionCounter", revision);
        f.Set("Configuration", text);
        q.Update();
    };
    std::string message;
    EXPECT_EQ(DbError([&] { update("4", "x"); }, &message), 4);
    // An existing entry name also gives code 4; here the text tells the two apart.
    EXPECT_EQ(message, "Version conflict");
    EXPECT_EQ(ReadFile(File("GW1.00004.ovc")), "USER bo\r\nCONFIGURATION\r\nnewer\r\n");
    EXPECT_EQ(DbError([&] { update("5", "line1\nline2\r\n"); }), -1);
    struct stat st;
    EXPECT_NE(stat(File("GW1.00003.ovc").c_str(), &st), 0);
    // "line1" ended in LF and "line2" in CR LF. Both end in CR LF now, so an existing CR is not
    // doubled. USER still comes from revision 3.
    EXPECT_EQ(ReadFile(File("GW1.00005.ovc")), "USER anna\r\nCONFIGURATION\r\nline1\r\nline2\r\n");

    // Without RevisionCounter a configuration cannot be written.
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALLCFG", "GW1", 5, {{"Configuration", 100}});
    ASSERT_EQ(q.Fetch(), 1);
    ASSERT_EQ(q.Edit(), 1);
    // Code 6 here, although Edit succeeded: the missing field is only noticed when the update is
    // made.
    EXPECT_EQ(DbError([&] { q.Update(); }), 6);
}

// Edit takes the record for one query and Update gives it back. A second query is turned away with
// 0, not with an exception, so its caller may simply try again later.
TEST_F(DataSourceTest, SecondCursorCannotEditARecordBeingEdited) {
    WriteFile(File("GW1.ovk"), "STATUS ACTIVE\r\n");
    COVKQuery a(&ds), b(&ds);
    Fields fa, fb;
    ASSERT_EQ(a.Open("ds", "FIREWALL", "GW1"), 1);
    // Spelled in another case, it still has to be recognised as the record that a holds.
    ASSERT_EQ(b.Open("ds", "FIREWALL", "gw1"), 1);
    fa.Bind(a, "STATUS", 50);
    fb.Bind(b, "STATUS", 50);
    ASSERT_EQ(a.Fetch(), 1);
    ASSERT_EQ(b.Fetch(), 1);
    ASSERT_EQ(a.Edit(), 1);
    EXPECT_EQ(a.Edit(), 1);   // already editing
    EXPECT_EQ(b.Edit(), 0);

    // Another datasource object on the same folder finds the file locked.
    CDataSource other;
    // This object shares no memory with ds, so the lock has to be visible on the file itself.
    other.SetDirectory(dir.path().c_str());
    COVKQuery c(&other);
    Fields fc;
    fc.Open(c, "FIREWALL", "GW1", -1, {{"STATUS", 50}});
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(c.Edit(), 0);

    fa.Set("STATUS", "INACTIVE");
    ASSERT_EQ(a.Update(), 1);
    // The update by a released the record, so b gets it now without fetching again.
    EXPECT_EQ(b.Edit(), 1);
    EXPECT_EQ(b.Update(), 1);
    EXPECT_EQ(b.Update(), 0);   // not editing any more
    // The buffer of b dates from before the update by a, and Update writes it without comparing.
    // The last writer wins, so a caller who wants the newer value must fetch again after waiting.
    EXPECT_EQ(ReadFile(File("GW1.ovk")), "STATUS ACTIVE\r\n");   // b still held the old value
}

// A missing or unreadable counter counts as 0 and becomes 1, and blanks and line ends around the
// number are ignored.
TEST_F(DataSourceTest, ChangeCounterCountsAndWraps) {
    struct Case { const char* before; const char* after; };
    // The highest value is 4294967293, two below the 32-bit maximum. The next step leads to 1 and
    // not to 0.
    const Case cases[] = {{nullptr, "1"}, {"41", "42"}, {"4294967292", "4294967293"}, {"4294967293", "1"},
                          {"junk", "1"}, {" 17\r\n", "18"}};
    for (const Case& c : cases) {
        if (c.before)
            WriteFile(File("__ovkdb"), c.before);
        else
            unlink(File("__ovkdb").c_str());
        EXPECT_EQ(ds.RaiseChangeCounter(), 1);
        EXPECT_EQ(ReadFile(File("__ovkdb")), c.after) << (c.before ? c.before : "(none)");
    }
    CDataSource empty;
    // Without a directory there is no counter to raise, which is answered with 0.
    EXPECT_EQ(empty.RaiseChangeCounter(), 0);
}

// Like Update, Delete is called here on a record held by Edit, and it raises the counter once.
TEST_F(DataSourceTest, DeleteRemovesTheRecordAndCounts) {
    WriteFile(File("GW1.ovk"), "STATUS ACTIVE\r\n");
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "GW1", -1, {{"STATUS", 50}});
    ASSERT_EQ(q.Fetch(), 1);
    ASSERT_EQ(q.Edit(), 1);
    EXPECT_EQ(q.Delete(), 1);
    struct stat st;
    EXPECT_NE(stat(File("GW1.ovk").c_str(), &st), 0);
    EXPECT_EQ(ReadFile(File("__ovkdb")), "1");
    EXPECT_EQ(q.Fetch(), 0);
    // There is no current record after the deletion, which is code 6 and not the 0 of a locked
    // record.
    EXPECT_EQ(DbError([&] { q.Edit(); }), 6);
}

// With false, the scan relies on the change counter: it looks for differences when the number has
// moved without this datasource moving it.
TEST_F(DataSourceTest, ScanForChangesReportsForeignChangesOnly) {
    WriteFile(File("GW1.ovk"), "A 1\r\n");
    WriteFile(File("my.gw.ovk"), "A 1\r\n");
    std::vector<OvkChange> changes;
    EXPECT_EQ(ds.ScanForChanges(changes, false), 1);
    EXPECT_TRUE(changes.empty());   // the first scan only records

    // Our own change moves the counter but is not foreign.
    ds.RaiseChangeCounter();
    EXPECT_EQ(ds.ScanForChanges(changes, false), 1);
    EXPECT_TRUE(changes.empty());

    // The new text is one character longer, so the file differs in length and not only in its
    // time.
    WriteFile(File("GW1.ovk"), "A 12\r\n");
    WriteFile(File("GW3.ovk"), "A 1\r\n");
    unlink(File("my.gw.ovk").c_str());
    // A folder with the extension of an entry must not be reported as one.
    mkdir(File("dir.ovk").c_str(), 0700);
    // Written directly, as another program would do it, so the number differs from the one ds
    // remembers.
    WriteFile(File("__ovkdb"), "99");
    EXPECT_EQ(ds.ScanForChanges(changes, false), 1);
    std::vector<std::string> seen;
    for (const OvkChange& c : changes) seen.push_back(std::to_string(c.kind) + ":" + c.name.GetText() + ":" +
                                                      std::to_string(c.table));
    // Each item reads kind, name and table: 2 for the rewritten GW1, 1 for the new GW3 and 0 for
    // the removed my.gw, which comes last. All belong to table 2, the entry files.
    EXPECT_EQ(seen, (std::vector<std::string>{"2:GW1:2", "1:GW3:2", "0:my.gw:2"}));

    changes.clear();
    EXPECT_EQ(ds.ScanForChanges(changes, false), 1);   // counter unchanged
    EXPECT_TRUE(changes.empty());
}

// Having found nothing is also a recorded state: the second scan must not take itself for the
// first and swallow GW1. With true, the change is reported although no counter was ever written.
TEST_F(DataSourceTest, AnEmptyFolderReportsItsFirstEntry) {
    std::vector<OvkChange> changes;
    ds.ScanForChanges(changes, true);
    WriteFile(File("GW1.ovk"), "A 1\r\n");
    ds.ScanForChanges(changes, true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, OvkChange::added);
}

// Open(1) throws for a missing directory, while Open(3) creates it with its missing parent.
TEST_F(DataSourceTest, OpenChecksAndCreatesTheDirectory) {
    CDataSource missing;
    std::string path = dir.path() + "/a/b";
    missing.SetDirectory((path + "\\").c_str());
    // The trailing backslash is removed when the directory is set, not first when it is used.
    EXPECT_STREQ(missing.GetDirectory().GetText(), path.c_str());
    std::string text;
    EXPECT_EQ(DbError([&] { missing.Open(1); }, &text), 2);
    EXPECT_EQ(text, "The specified directory does not exist.");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Open(3), 1);
    EXPECT_TRUE(missing.IsOpen());
    EXPECT_EQ(missing.Connect(), 1);
    EXPECT_TRUE(missing.IsConnected());
    // Set by hand, to show that Disconnect also drops a pending wish to be opened.
    missing.m_openRequested = true;
    missing.Disconnect();
    EXPECT_FALSE(missing.IsConnected());
    EXPECT_FALSE(missing.m_openRequested);

    // Without a directory, creating a cursor throws code 3, whereas scanning merely answers 0.
    CDataSource none;
    EXPECT_EQ(DbError([&] { none.CreateCursor("FIREWALL", "*", -1); }), 3);
    std::vector<OvkChange> changes;
    EXPECT_EQ(none.ScanForChanges(changes, true), 0);
    // A path of 256 characters is refused by the result, without an exception.
    EXPECT_FALSE(none.SetDirectory(std::string(256, 'd').c_str()));
    // An unknown table gives a null cursor here; COVKQuery::Open throws code 12 for one.
    EXPECT_EQ(ds.CreateCursor("NOSUCH", "*", -1), nullptr);
    EXPECT_STREQ(ds.GetKind(), "DIR");
}

// Lines the database writes to the day's log.
class LogRecorder : public IDataSourceMessages {
public:
    // Installs itself for its own lifetime, so it belongs in a local variable. Several of them
    // must go in reverse order, or an already destroyed one would be put back.
    LogRecorder() { previous_ = SetDataSourceMessages(this); }
    ~LogRecorder() override { SetDataSourceMessages(previous_); }
    void Show(const char*, const char*, Icon) override {}
    void Log(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;

private:
    IDataSourceMessages* previous_ = nullptr;
};

// Files outside the datasource folder that planted links point at.
class PlantedLinkTest : public DataSourceTest {
protected:
    void SetUp() override {
        // The base class has to run first, as it gives ds its directory.
        DataSourceTest::SetUp();
        WriteFile(outside.file("victim"), "STATUS untouched\r\n");
    }
    // Takes the target first, like symlink, which does not check that it exists. That allows links
    // that lead nowhere.
    void Link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), File(name).c_str()), 0) << name;
    }
    // Every file outside is as it was, and nothing new appeared there.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadFile(outside.file("victim")), "STATUS untouched\r\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(outside.path())) names.push_back(e.path().filename());
        // Only one name is expected, so the unspecified order of the directory iterator does not
        // matter.
        EXPECT_EQ(names, std::vector<std::string>{"victim"});
    }
    fltest::TempDir outside;
};

// Links and names that are too long are left out of a listing without ending it: Z, which sorts
// behind them, still has to appear.
TEST_F(PlantedLinkTest, ListingPassesOverLinksAndForeignNamesAndNamesEachOnce) {
    LogRecorder log;
    WriteFile(File("A.ovk"), "STATUS a\r\n");
    WriteFile(File(std::string(60, 'L') + ".ovk"), "STATUS long\r\n");
    Link(outside.file("victim"), "B.ovk");
    // The target does not exist, so the entry has to be judged by the link itself and not by what
    // it leads to.
    Link(outside.file("missing"), "C.00001.ovc");
    WriteFile(File("Z.ovk"), "STATUS z\r\n");
    WriteFile(File("Z.00001.ovc"), "USER u\r\nCONFIGURATION\r\nbody\r\n");
    // The second round repeats the same listings with new queries, which would double the log
    // lines if the notes of what was already named belonged to the query.
    for (int round = 0; round < 2; ++round) {
        COVKQuery q(&ds);
        Fields f;
        f.Open(q, "FIREWALL", "*", -1, {{"Name", 50}, {"STATUS", 50}});
        std::vector<std::string> listed;
        while (q.Fetch() == 1) listed.push_back(f.Get("Name") + "=" + f.Get("STATUS"));
        EXPECT_EQ(listed, (std::vector<std::string>{"A=a", "Z=z"}));
        COVKQuery r(&ds);
        Fields g;
        g.Open(r, "FIREWALLCFG", "*", -1, {{"Name", 50}, {"Configuration", 64}});
        listed.clear();
        while (r.Fetch() == 1) listed.push_back(g.Get("Name") + "=" + g.Get("Configuration"));
        EXPECT_EQ(listed, (std::vector<std::string>{"Z=body\r\n"}));
    }
    // The entry listing runs first, which puts B.ovk and the long name ahead of the revision
    // C.00001.ovc.
    ASSERT_EQ(log.lines.size(), 3u);   // once each, not once per listing
    EXPECT_NE(log.lines[0].find("'B.ovk'"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("not a regular file"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[1].find("'" + std::string(60, 'L') + ".ovk'"), std::string::npos) << log.lines[1];
    EXPECT_NE(log.lines[1].find("does not fit the NAME field"), std::string::npos) << log.lines[1];
    EXPECT_NE(log.lines[2].find("'C.00001.ovc'"), std::string::npos) << log.lines[2];

    // A link is no foreign change either.
    std::vector<OvkChange> changes;
    ds.ScanForChanges(changes, true);
    Link(outside.file("victim"), "D.ovk");
    // Compared with the scan before, only the link D.ovk is new, and it must not count as added.
    ds.ScanForChanges(changes, true);
    EXPECT_TRUE(changes.empty());
    ExpectOutsideUntouched();
}

// The link replaces the file between Fetch and Edit in the first half, and between Edit and Update
// in the second. Opening by name must fail in the first; the second never needs the name again.
TEST_F(PlantedLinkTest, ARecordSwappedForALinkIsAnErrorAndNothingOutsideChanges) {
    WriteFile(File("LNK.ovk"), "STATUS inside\r\n");
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "LNK", -1, {{"Name", 50}, {"STATUS", 50}});
    ASSERT_EQ(q.Fetch(), 1);
    ASSERT_EQ(unlink(File("LNK.ovk").c_str()), 0);
    Link(outside.file("victim"), "LNK.ovk");
    EXPECT_EQ(ds.IsLocked(nullptr), 1);
    std::string text;
    // An exception with code 2, unlike the plain 0 that a record locked by someone else gives.
    EXPECT_EQ(DbError([&] { q.Edit(); }, &text), 2);
    EXPECT_EQ(text, "Failed to open file '" + File("LNK.ovk") + "'");
    f.Set("STATUS", "written");
    EXPECT_EQ(q.Update(), 0);   // not editing

    // Held since Edit, the record is written where it was, even if swapped meanwhile.
    WriteFile(File("GW1.ovk"), "STATUS inside\r\n");
    COVKQuery r(&ds);
    Fields g;
    g.Open(r, "FIREWALL", "GW1", -1, {{"STATUS", 50}});
    ASSERT_EQ(r.Fetch(), 1);
    ASSERT_EQ(r.Edit(), 1);
    // The file held by r lives on under another name while its old name now leads outside.
    ASSERT_EQ(rename(File("GW1.ovk").c_str(), File("GW1.old").c_str()), 0);
    Link(outside.file("victim"), "GW1.ovk");
    g.Set("STATUS", "written");
    EXPECT_EQ(r.Update(), 1);
    // The text arrived in the renamed file, so Update wrote through the file opened by Edit and
    // not by name.
    EXPECT_EQ(ReadFile(File("GW1.old")), "STATUS written\r\n");
    ExpectOutsideUntouched();
}

// Both link targets are names that do not exist outside. Creating or renaming through a link would
// make them appear there, which the last check would notice.
TEST_F(PlantedLinkTest, NewAndRenamedRecordsNeverTakeALinksName) {
    Link(outside.file("made-by-link"), "New.ovk");
    Link(outside.file("made-by-rename"), "Moved.ovk");
    // Raising the counter through this link would overwrite the victim with a number.
    Link(outside.file("victim"), "__ovkdb");
    COVKQuery q(&ds);
    Fields f;
    f.Open(q, "FIREWALL", "*", -1, {{"Name", 50}, {"FWEKEY", 65}});
    ASSERT_EQ(q.AddNew(), 1);
    f.Set("Name", "new");
    f.Set("FWEKEY", "00112233445566778899AABBCCDDEEFF");
    std::string text;
    // A link occupies its name like a real record would, in any case: "new" collides with New.ovk.
    EXPECT_EQ(DbError([&] { q.Update(); }, &text), 4);
    EXPECT_EQ(text, "A entry with the name 'new' already exists in the database");

    // A real record, renamed onto the link's name, stays where it is.
    ASSERT_EQ(q.AddNew(), 1);
    f.Set("Name", "Old");
    EXPECT_EQ(q.Update(), 1);   // the counter is a link: left alone, the change stands
    COVKQuery r(&ds);
    Fields g;
    g.Open(r, "FIREWALL", "Old", -1, {{"Name", 50}, {"FWEKEY", 65}});
    ASSERT_EQ(r.Fetch(), 1);
    ASSERT_EQ(r.Edit(), 1);
    g.Set("Name", "Moved");
    EXPECT_EQ(DbError([&] { r.Update(); }, &text), 4);
    EXPECT_EQ(text, "A entry with the name 'Moved' already exists in the database");
    // The refused rename also leaves the content as it was.
    EXPECT_EQ(ReadFile(File("Old.ovk")), "FWEKEY 00112233445566778899AABBCCDDEEFF\r\n");
    ExpectOutsideUntouched();
}

// The folder itself may not be a link, whichever call reaches it first: Open, Connect or the first
// Fetch.
TEST_F(PlantedLinkTest, AFolderThatIsALinkIsRefused) {
    fltest::TempDir real;
    WriteFile(real.file("GW1.ovk"), "STATUS real\r\n");
    const std::string linked = outside.file("linked");
    ASSERT_EQ(symlink(real.path().c_str(), linked.c_str()), 0);
    // With a slash at the end, the system would follow the link and see a real folder, so this
    // spelling has to be caught as well.
    for (const std::string& path : {linked, linked + "/"}) {
        CDataSource viaLink;
        viaLink.SetDirectory(path.c_str());
        std::string text;
        EXPECT_EQ(DbError([&] { viaLink.Open(0); }, &text), 2) << path;
        EXPECT_EQ(text, "The specified directory is a symbolic link.");
        EXPECT_EQ(DbError([&] { viaLink.Connect(); }), 2) << path;
        COVKQuery q(&viaLink);
        Fields f;
        // Opening the query and binding still succeed; the error comes only with Fetch, which has
        // to read the folder.
        f.Open(q, "FIREWALL", "*", -1, {{"STATUS", 50}});
        EXPECT_EQ(DbError([&] { q.Fetch(); }), 2) << path;   // its files do not open either
    }
    // Compared directly, because the link itself lies in the outside folder and
    // ExpectOutsideUntouched would count it as a new name.
    EXPECT_EQ(ReadFile(real.file("GW1.ovk")), "STATUS real\r\n");
}

}  // namespace
