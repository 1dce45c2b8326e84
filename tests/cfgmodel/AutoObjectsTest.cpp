// Objects made during an XML write: generated address objects and groups, cluster
// addresses, interface networks, the settings prepared for the write and restored after it,
// and banner objects from the HTML folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Records the settings as the sections see them while the document writes.
class SpySect : public CFWCfgSect {
public:
    // AddSection makes the spy part of the document, so CFWCfg::Write reaches its Write together
    // with the other sections. The tests create it with new and keep the pointer just to read what
    // it recorded.
    explicit SpySect(CFWCfg* document) : CFWCfgSect(document, nullptr)
    {
        SetName("SPY");
        document->AddSection(this);
    }
    // Looks the settings up by name in SETTINGS at the moment the document asks for this section's
    // text. It leaves the output string alone and returns true, so the spy adds nothing to the
    // text under test.
    bool Write(CString&, CFWCfgDocList&, int) override
    {
        CFWCfgSect* settings = GetDocument()->FindSection("SETTINGS");
        for (const char* name : {"TimeSync_TimeServerIP1", "TimeSync_TimeServerIP2", "TimeSync_TimeZoneOffs",
                                 "HWM_EnableSensors", "HWM_PollInterval"}) {
            // FindInSubSects may find nothing. The cast keeps a null pointer null, so a missing
            // setting is recorded as "(none)" and can be told from one whose value is an empty
            // text.
            auto* setting = static_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false));
            seen[name] = setting ? setting->GetValueText().Str() : "(none)";
        }
        return true;
    }
    // Keyed by setting name and overwritten whenever the spy is written, so after several writes
    // it holds the values of the last one that reached it.
    std::map<std::string, std::string> seen;
};

class AutoObjects : public ::testing::Test {
protected:
    // The queued parser data, the messages and the object number belong to no document, so they
    // would carry over from one test to the next. Starting from number 0 is what lets the tests
    // expect names such as AutoNetobject_0.
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
        ResetAutoObjectNumber();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // The default capability bit is what most tests here run with. The hardware monitor test
    // passes 0x800 instead to get an IXP gateway.
    std::unique_ptr<CFWCfg> Make(uint32_t capabilities = 0x1)
    {
        return fltest::NewDocument({.capabilities = capabilities, .configVersion = 1});
    }

    // Gives the XML text of the generated objects in the order they stand in their section, so a
    // test can compare the whole list or pick an element by its index.
    static std::vector<std::string> Elements(CFWCfg& doc)
    {
        std::vector<std::string> out;
        CFWCfgSect* autos = doc.FindSection("AUTOCREATED_XMLOBJECTS");
        for (int i = 0; i < autos->GetItemCount(); ++i)
            out.push_back(GetCfgItemXml(autos->GetItem(i), CFGWRITE_XML).Str());
        return out;
    }

    // Creates the object through NETOBJECTS, so it takes up its name there and later lookups by
    // name can find it. The section made the object, and the returned pointer is not for the
    // caller to delete. A result other than 0 from SetAddress fails the test but still returns the
    // object.
    CFWCfgNetObject* Named(CFWCfg& doc, const char* name, const char* expression)
    {
        auto* section = static_cast<CFWCfgNetObjectsSect*>(doc.FindSection("NETOBJECTS"));
        auto* object = static_cast<CFWCfgNetObject*>(section->CreateItem());
        object->SetName(name);
        EXPECT_EQ(0, object->SetAddress(expression));
        return object;
    }
};

// Eight calls leave four elements. A list becomes a group, and a single address becomes an object
// only when the last argument is false; with true it comes back trimmed. A text that is no
// address, such as "my net", comes back without its blank, a blank text comes back empty, and
// without a document the list is just tidied. Calls that make no object use up no number, which is
// why the numbers run 0, 1, 2.
TEST_F(AutoObjects, AddressObjectsAndGroups)
{
    auto doc = Make();
    EXPECT_STREQ("AutoNetobject_0", AddAutoNetObject("10.0.0.1, 10.0.0.2", doc.get(), true));
    EXPECT_STREQ("AutoNetobject_1", AddAutoNetObject("10.0.0.3,10.0.0.4", doc.get(), true));
    EXPECT_STREQ("10.0.0.9", AddAutoNetObject(" 10.0.0.9 ", doc.get(), true));
    EXPECT_STREQ("AutoNetobject_2", AddAutoNetObject("10.0.0.9", doc.get(), false));
    EXPECT_STREQ("mynet", AddAutoNetObject("my net", doc.get(), false));
    EXPECT_STREQ("", AddAutoNetObject("  ", doc.get(), false));
    EXPECT_STREQ("1.2.3.4,5.6.7.8", AddAutoNetObject("1.2.3.4, 5.6.7.8", nullptr, false));
    // The next free number is 3, but this name and the one with the suffix _0 are taken below. The
    // generated name therefore gets the suffix _1 instead of clashing with an object of the
    // configuration.
    Named(*doc, "AutoNetobject_3", "10.1.1.1");
    Named(*doc, "AutoNetobject_3_0", "10.1.1.2");
    EXPECT_STREQ("AutoNetobject_3_1", AddAutoNetObject("10.0.0.10", doc.get(), false));
    EXPECT_EQ((std::vector<std::string>{
                  "<IP4Group Name=\"AutoNetobject_0\" Members=\"10.0.0.1,10.0.0.2\" />\r\n",
                  "<IP4Group Name=\"AutoNetobject_1\" Members=\"10.0.0.3,10.0.0.4\" />\r\n",
                  "<IP4Address Name=\"AutoNetobject_2\" Address=\"10.0.0.9\" />\r\n",
                  "<IP4Address Name=\"AutoNetobject_3_1\" Address=\"10.0.0.10\" />\r\n",
              }),
              Elements(*doc));
}

// Two ways to the same attribute must agree: AddAutoNetObject on the shown text, wrapped by
// XmlAttr, and AppendXmlNetObjectAttr on the object itself. If one changes without the other, the
// same object would be written differently depending on which of the two a writer uses.
TEST_F(AutoObjects, NetObjectAttributeIsTheValueOfItsShownText)
{
    auto doc = Make();
    auto* section = static_cast<CFWCfgNetObjectsSect*>(doc->FindSection("NETOBJECTS"));
    CFWCfgNetObject* raw = Named(*doc, "9raw", "10.0.0.1");
    // Replaces the address by a list that mixes an address with a wildcard name, so the comparison
    // also covers a text that is not made of plain addresses. The name starting with a digit is a
    // further odd case.
    raw->SetRawText("10.0.0.1, wan*");
    // A first name is not checked as a rename is: the tab stays, the blanks around go.
    CFWCfgNetObject* blank = Named(*doc, " tab\tbed ", "10.0.0.2");
    // Covers a host, a network, a group of names, a reference to one name, literals found or
    // created by their text, the two odd objects above and a null pointer. With both switches that
    // makes 11 times 4 combinations.
    const CFWCfgNetObject* objects[] = {
        Named(*doc, "lan_ip", "192.168.5.1"),
        Named(*doc, "lan_net", "192.168.5.0/24"),
        Named(*doc, "pair", "lan_ip, lan_net"),
        Named(*doc, "one", "lan_ip"),
        section->FindOrCreateHost("10.0.0.7"),
        section->FindOrCreateLiteral("10.0.0.1 - 10.0.0.9"),
        section->FindOrCreateLiteral("10.1.0.0/16"),
        section->FindOrCreateLiteral("10.2.0.1, 10.2.0.2"),
        raw,
        blank,
        nullptr,
    };
    for (const CFWCfgNetObject* object : objects) {
        for (bool preferSingle : {false, true}) {
            for (bool keepLiterals : {false, true}) {
                // Both ways may create an object and take a number. Resetting before each call
                // starts them from the same number; otherwise the second could get a higher number
                // in its name and differ for that reason alone.
                ResetAutoObjectNumber();
                // A null object counts as an empty text, so AppendXmlNetObjectAttr has to accept
                // null and write what XmlAttr makes of an empty value.
                CString shown = object ? object->GetDisplayText(preferSingle) : CString();
                CString expected = XmlAttr("A", AddAutoNetObject(shown, doc.get(), keepLiterals));
                ResetAutoObjectNumber();
                CString appended = "<";
                AppendXmlNetObjectAttr(appended, "A", object, preferSingle, doc.get(), keepLiterals);
                // The "<" put in beforehand must still be there, which shows that the attribute is
                // appended and does not replace the text.
                EXPECT_EQ("<" + expected.Str(), appended.Str())
                    << shown << " preferSingle " << preferSingle << " keepLiterals " << keepLiterals;
                ResetAutoObjectNumber();
                // The function also takes a std::string as its target. It has to give the same
                // bytes as the CString form.
                std::string element = "<";
                AppendXmlNetObjectAttr(element, "A", object, preferSingle, doc.get(), keepLiterals);
                EXPECT_EQ(appended.Str(), element);
            }
        }
    }
}

TEST_F(AutoObjects, ClusterAddresses)
{
    // The two nodes must end up with different addresses. Empty nodes get loopback addresses, .1
    // for node 0 and .2 for node 1; if the other node already has that one, the default moves up
    // by two, to .3 or .4. When both are given as .1, node 0 is changed to .2. The last row shows
    // that given addresses stay, without the blanks around them.
    struct Case {
        const char* node0;
        const char* node1;
        const char* expected;
    } cases[] = {
        {"", "", "Address.0=\"127.0.0.1\" Address.1=\"127.0.0.2\""},
        {"", "127.0.0.1", "Address.0=\"127.0.0.3\" Address.1=\"127.0.0.1\""},
        {"127.0.0.2", "", "Address.0=\"127.0.0.2\" Address.1=\"127.0.0.4\""},
        {"127.0.0.1", "127.0.0.1", "Address.0=\"127.0.0.2\" Address.1=\"127.0.0.1\""},
        {" 10.0.0.1 ", "10.0.0.2", "Address.0=\"10.0.0.1\" Address.1=\"10.0.0.2\""},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps the element at index 0 the one this case made, and
        // the reset number keeps its name the same in all rows.
        auto doc = Make();
        ResetAutoObjectNumber();
        EXPECT_STREQ("AutoIP4HAAddress_0", AddAutoHAAddress(c.node0, c.node1, doc.get(), 0));
        // Stops the test before the index below would reach into an empty list.
        ASSERT_EQ(1u, Elements(*doc).size());
        EXPECT_NE(std::string::npos, Elements(*doc)[0].find(c.expected)) << Elements(*doc)[0];
    }
    auto doc = Make();
    Named(*doc, "ha0", "10.0.0.1");
    Named(*doc, "ha1", "10.0.1.0/24");
    // With the cluster member flag the named objects are resolved to their addresses; with 0 their
    // names are written. Both calls use the same document, so the elements stand at index 0 and 1
    // in the order of the calls.
    AddAutoHAAddress("ha0", "ha1", doc.get(), CFGWRITE_CLUSTER_MEMBER);
    AddAutoHAAddress("ha0", "ha1", doc.get(), 0);
    EXPECT_NE(std::string::npos, Elements(*doc)[0].find("Address.0=\"10.0.0.1\" Address.1=\"10.0.1.0/24\""));
    EXPECT_NE(std::string::npos, Elements(*doc)[1].find("Address.0=\"ha0\" Address.1=\"ha1\""));
}

TEST_F(AutoObjects, InterfaceNetworks)
{
    auto doc = Make();
    auto* ifaces = new TestSect(doc.get(), "IFACES_TEST");
    TestItem* lan = ifaces->Add("lan");
    CFWCfgNetObject* ip = Named(*doc, "lan_ip", "192.168.5.1");
    CFWCfgNetObject* net = Named(*doc, "lan_range", "192.168.5.1 - 192.168.5.255");
    // No object is called "lannet" yet, so the network is worked out from the interface's address
    // and the end of the range.
    EXPECT_STREQ("192.168.5.0/24", AddAutoNetwork(lan, ip, net));
    // An object named after the interface with "net" added wins over the calculation. Its address
    // here is a much larger network, so the answer can't have come from the range.
    Named(*doc, "lannet", "192.168.0.0/16");
    EXPECT_STREQ("lannet", AddAutoNetwork(lan, ip, net));
    // Without an interface address the answer is empty, although "lannet" exists by now. The
    // missing address therefore counts before the named object does.
    EXPECT_STREQ("", AddAutoNetwork(lan, nullptr, net));
    CFWCfgNetObject* ones = Named(*doc, "ones", "255.255.255.255");
    TestItem* wan = ifaces->Add("wan");
    EXPECT_STREQ("0.0.0.0/0", AddAutoNetwork(wan, ones, ones));  // all ones clear to 0.0.0.0
    // A broadcast address gives the smallest block that holds the interface's address.
    struct Case {
        const char* address;
        const char* broadcast;
        const char* network;
    } cases[] = {
        {"192.168.5.1", "192.168.5.255", "192.168.5.0/24"}, {"192.168.4.1", "192.168.5.255", "192.168.4.0/23"},
        {"10.0.0.1", "10.0.0.255", "10.0.0.0/24"},          {"10.0.0.1", "255.255.255.255", "0.0.0.0/0"},
        {"10.0.0.9", "10.0.0.15", "10.0.0.8/29"},           {"0.0.0.0", "0.0.0.0", "0.0.0.0"},
    };
    int n = 0;
    // Worked by hand: a broadcast ending in .15 has four low bits set, and freeing three of them
    // gives the block .8 to .15, which holds .9, so the prefix is 32 - 3 = 29. With the broadcast
    // 5.255, eight free bits reach 5.1 and give /24, but 4.1 needs a ninth, hence /23. A broadcast
    // of all zeros has no low bits to free and comes back without a prefix length.
    for (const Case& c : cases) {
        // Both objects live in the one document for all rows, so the row number is added to keep
        // their names apart.
        std::string suffix = std::to_string(n++);
        CFWCfgNetObject* address = Named(*doc, ("a" + suffix).c_str(), c.address);
        CFWCfgNetObject* broadcast = Named(*doc, ("b" + suffix).c_str(), c.broadcast);
        EXPECT_STREQ(c.network, AddAutoNetwork(wan, address, broadcast)) << c.address << " " << c.broadcast;
    }
}

// Queues two groups of settings in the fake parser. It has to run before the Load whose result
// should contain them. The values are chosen so that a change during the write shows: a host name
// beside a plain address, an offset of 60, and a sensor switch that is off.
void AddSettings()
{
    cfgfake::SettingsBuilder(cfgfake::Next().settings.emplace_back(
                                 cfgfake::SettingsGroup{"Timesync", "Time Synchronization Settings", {}, 0}))
        .Text("TimeSync_TimeServerIP1", "", "ntp.example.org", "", 255)
        .Text("TimeSync_TimeServerIP2", "", "10.0.0.1", "", 255)
        .Number("TimeSync_TimeZoneOffs", "", -720, 720, 60);
    cfgfake::SettingsBuilder(cfgfake::Next().settings.emplace_back(
                                 cfgfake::SettingsGroup{"HardwareMonitor", "Hardware Monitor Settings", {}, 0}))
        .Bool("HWM_EnableSensors", "", 0)
        .Short("HWM_PollInterval", "", 100, 10000, 750);
}

TEST_F(AutoObjects, SettingsPreparedForTheWriteAndRestored)
{
    auto doc = Make(0x1);
    auto* spy = new SpySect(doc.get());
    AddSettings();
    ASSERT_EQ(1, doc->Load("SETTINGS\r\nEND\r\n"));
    // The sensor switch is queued as off, so an item in HWM is what this test sets up for the XML
    // write to show it as YES.
    doc->FindSection("HWM")->CreateItem()->SetName("sensor1");
    CString out;
    ASSERT_EQ(1, doc->Write(out, CFGWRITE_XML, 2, "2024-05-06 07:08", nullptr));
    // The spy saw the prepared values: a host name gets the prefix "dns:", a literal address does
    // not, and the offset is turned from minutes into seconds, 60 * 60 = 3600.
    EXPECT_EQ("dns:ntp.example.org", spy->seen["TimeSync_TimeServerIP1"]);
    EXPECT_EQ("10.0.0.1", spy->seen["TimeSync_TimeServerIP2"]);
    EXPECT_EQ("3600", spy->seen["TimeSync_TimeZoneOffs"]);
    EXPECT_EQ("YES", spy->seen["HWM_EnableSensors"]);
    CFWCfgSect* settings = doc->FindSection("SETTINGS");
    // Looks the setting up again after the write instead of keeping a pointer from before it, so
    // the check also holds that the setting can still be found by its name.
    auto value = [&](const char* name) {
        return static_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false))->GetValueText().Str();
    };
    EXPECT_EQ("ntp.example.org", value("TimeSync_TimeServerIP1"));
    EXPECT_EQ("60", value("TimeSync_TimeZoneOffs"));
    EXPECT_EQ("NO", value("HWM_EnableSensors"));  // forced on for the XML only
}

// On an IXP gateway the sensor switch and the poll interval have no 9.x setting: the XML leaves
// them out (named among the settings not found, as ever), and the write changes nothing of them,
// whether it ends whole or by an exception: the same entries keep their place in their group,
// their values and their descriptions, so the 8.x text written after it is the one before.
TEST_F(AutoObjects, HardwareMonitorSettingsLeaveAnIxpWriteAndKeepTheirPlace)
{
    // Passes through to the base class until it is armed, so that Load and the 8.x writes go on as
    // usual. Once armed, it throws out of the middle of a write, after the document has prepared
    // its settings or while they are in use.
    class ThrowingSect : public CFWCfgSect {
    public:
        explicit ThrowingSect(CFWCfg* document) : CFWCfgSect(document, nullptr) { SetName("THROWS"); }
        bool Write(CString& out, CFWCfgDocList& documents, int flags) override
        {
            if (armed)
                throw std::bad_alloc();
            return CFWCfgSect::Write(out, documents, flags);
        }
        bool armed = false;
    };
    auto doc = Make(0x800);
    auto* throwing = new ThrowingSect(doc.get());
    doc->AddSection(throwing);
    auto* spy = new SpySect(doc.get());
    cfgfake::SettingsBuilder(cfgfake::Next().settings.emplace_back(
                                 cfgfake::SettingsGroup{"HardwareMonitor", "Hardware Monitor Settings", {}, 0}))
        .Bool("HWM_EnableSensors", "Enable the sensors", 0)
        .Short("HWM_PollInterval", "Poll every", 100, 10000, 750)
        .Short("HWMMem_Interval", "", 1, 3600, 30);
    ASSERT_EQ(1, doc->Load("SETTINGS\r\nEND\r\n"));
    CFWCfgSect* group = doc->FindSection("SETTINGS")->FindSubSect("HardwareMonitor");
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(3, group->GetItemCount());
    // The pointers are kept so that the checks below can tell the same entries from new ones with
    // equal values. Code that took an entry out and put back a copy would fail.
    const std::vector<CFWCfgItem*> entries = {group->GetItem(0), group->GetItem(1), group->GetItem(2)};
    CString before;
    // The text to compare with after each XML write. All writes get the same time string, so the
    // time can't make two texts differ.
    ASSERT_EQ(1, doc->Write(before, 0, 2, "2024-05-06 07:08", nullptr));
    // A copy of the text, taken before the XML writes, since the entry itself is what those writes
    // might change.
    const CString description = static_cast<CFWCfgSetting*>(entries[1])->GetDescription(0);
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "a write ended by an exception" : "a whole write");
        throwing->armed = throws;
        CString out;
        // CFWCfg::Write catches the exception and reports it as 0, so the caller sees a failed
        // write and not the exception. ASSERT_EQ would not be reached if it came through.
        ASSERT_EQ(throws ? 0 : 1, doc->Write(out, CFGWRITE_XML, 2, "2024-05-06 07:08", nullptr));
        // Disarmed before the 8.x write at the end of the loop, which goes through the same
        // section and must succeed.
        throwing->armed = false;
        if (!throws) {
            // During the write the sections could still look the switch up and found its own
            // value. Had it been gone from the group, the spy would have recorded "(none)".
            EXPECT_EQ("NO", spy->seen["HWM_EnableSensors"]);
            EXPECT_EQ(std::string::npos, out.Str().find("EnableSensors="));
            EXPECT_EQ(std::string::npos, out.Str().find("SensorPollInterval="));
            // The third setting of the same group does have a place in the XML. It shows that just
            // the two settings are left out and not the whole group.
            EXPECT_NE(std::string::npos, out.Str().find("MemoryPollInterval=\"30\""));
            // The search for the two names starts at this phrase, so they have to appear after it
            // and a mention earlier in the XML does not count.
            const size_t notFound = out.Str().find("could not be found");
            ASSERT_NE(std::string::npos, notFound);
            EXPECT_NE(std::string::npos, out.Str().find("HWM_EnableSensors", notFound));
            EXPECT_NE(std::string::npos, out.Str().find("HWM_PollInterval", notFound));
        }
        // Drops the messages left by the XML write, whole or broken off, so that they don't carry
        // over into what follows.
        FlushCfgMessages();
        ASSERT_EQ(3, group->GetItemCount());
        // Same pointers at the same positions: the order in the group counts too, because the 8.x
        // text is written from it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(entries[static_cast<size_t>(i)], group->GetItem(i)) << i;
        auto* poll = static_cast<CFWCfgSetting*>(entries[1]);
        EXPECT_EQ("NO", static_cast<CFWCfgSetting*>(entries[0])->GetValueText().Str());
        EXPECT_EQ("750", poll->GetValueText().Str());
        EXPECT_EQ(description.Str(), poll->GetDescription(0).Str());
        CString after;
        ASSERT_EQ(1, doc->Write(after, 0, 2, "2024-05-06 07:08", nullptr));
        EXPECT_EQ(before.Str(), after.Str());
    }
}

// Each folder below the root becomes one element named after it, and the files inside become its
// attributes. The files laid out here cover the cases that must be left out as well: a loose file
// in the root, a link that leads outside, and a file that is too large.
TEST_F(AutoObjects, BannerFolders)
{
    fltest::TempDir root;
    std::string alg = root.file("alg");
    mkdir(alg.c_str(), 0700);
    mkdir((alg + "/first").c_str(), 0700);
    mkdir((alg + "/second set").c_str(), 0700);
    // Contains markup, an ampersand, quotes and a line end, each of which has to be escaped to
    // survive inside an attribute; the line end becomes a character reference.
    fltest::WriteFile(alg + "/first/CompressionForbidden.html", "<html><b>No & \"no\"</b></html>\n");
    // The file name differs in case from the attribute ContentForbidden, which is nevertheless
    // found and written in its own spelling.
    fltest::WriteFile(alg + "/first/contentforbidden.HTML", "case\n");
    fltest::WriteFile(alg + "/second set/URLForbidden.html", "url");
    fltest::WriteFile(alg + "/loose.html", "ignored");
    fltest::WriteFile(root.file("outside.html"), "secret");
    // The link has the name of a banner but points out of the banner root. Its target must not
    // reach the XML, so this attribute stays empty in the element below.
    ASSERT_EQ(0, symlink(root.file("outside.html").c_str(), (alg + "/first/ReclassifyURL.html").c_str()));
    // One byte over the limit: 1 << 20 is 1048576, and the file has 1048577. Too large a file is
    // left out and named in a message.
    fltest::WriteFile(alg + "/first/RestrictedSiteNotice.html", std::string((1u << 20) + 1, 'x'));

    auto doc = Make();
    // The root is given with a backslash at its end, which must not get in the way of finding the
    // folders.
    doc->SetHttpAlgHtmlRoot((alg + "\\").c_str());
    CString out;
    ASSERT_EQ(1, doc->Write(out, CFGWRITE_XML, 2, "2024-05-06 07:08", nullptr));
    std::vector<std::string> elements = Elements(*doc);
    ASSERT_EQ(2u, elements.size());
    // Five attributes each have their own line, and a banner without usable content leaves its
    // line empty. So the first element ends in three empty lines, and the second, where the blank
    // in the folder name became an underscore, has four before URLForbidden.
    EXPECT_EQ("\r\n<HTTPALGBanners Name=\"first\" \r\n"
              "CompressionForbidden=\"&lt;html&gt;&lt;b&gt;No &amp; &quot;no&quot;&lt;/b&gt;&lt;/html&gt;&#10;\" \r\n"
              "ContentForbidden=\"case&#10;\" \r\n"
              "\r\n"
              "\r\n"
              "\r\n"
              "/>\r\n",
              elements[0]);
    EXPECT_EQ("\r\n<HTTPALGBanners Name=\"second_set\" \r\n\r\n\r\n\r\n\r\nURLForbidden=\"url\" \r\n/>\r\n", elements[1]);
    EXPECT_NE(std::string::npos, out.Str().find("Banner first/RestrictedSiteNotice.html is larger than 1 MiB"));
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(out.Str()));
    }
    // A second write makes the same elements again, numbered afresh.
    CString again;
    ASSERT_EQ(1, doc->Write(again, CFGWRITE_XML, 2, "2024-05-06 07:08", nullptr));
    EXPECT_EQ(elements, Elements(*doc));
}

// A wizard's element is written with the names of the write: what it names as the objects are
// named there, its own name the first its 9.x name space leaves free there (a key "HTTP.S" is
// written "HTTPS"), with the setting that names it; the write leaves text and setting as they
// were. An object deleted since leaves the text's value, and the element stays.
TEST_F(AutoObjects, AWizardElementIsWrittenWithTheNamesOfTheWrite)
{
    cfgfake::SettingsBuilder(cfgfake::Next().settings.emplace_back(
                                 cfgfake::SettingsGroup{"RemoteAdmin", "Remote Administration Settings", {}, 0}))
        .Text("HTTPSCertificate", "", "HTTPS", "", 64);
    auto doc = Make(0x1);
    ASSERT_EQ(1, doc->Load("SETTINGS\r\nEND\r\n"));
    auto* setting = static_cast<CFWCfgSetting*>(doc->FindSection("SETTINGS")->FindInSubSects("HTTPSCertificate", false));
    ASSERT_NE(nullptr, setting);
    setting->SetProgramValue(1);
    // Without its dot this name would be "admnet", but the next object already has that. In the
    // XML the first network is therefore called "admnet1".
    CFWCfgNetObject* network = Named(*doc, "adm.net", "10.10.6.0/24");
    Named(*doc, "admnet", "10.10.7.0/24");
    ASSERT_NE(nullptr, doc->FindSection("PSK"));
    // This key takes "HTTPS" in the XML, so the certificate below has to move to "HTTPS_0".
    doc->FindSection("PSK")->CreateItem()->SetName("HTTP.S");
    CFWCfgSect* autos = doc->FindSection("AUTOCREATED_XMLOBJECTS");
    auto* certificate = static_cast<CFWCfgAutoObject*>(autos->CreateItem());
    const std::string certificateText = "<Certificate Name=\"HTTPS\" Type=\"Local\" />\r\n";
    certificate->SetXml(certificateText.c_str());
    // Ties the element's own name to the setting that refers to it. When the write picks another
    // name, the attribute of the setting changes with it; otherwise the setting would name the key
    // instead of the certificate.
    certificate->SetOwnName("HTTPS", setting);
    auto* access = static_cast<CFWCfgAutoObject*>(autos->CreateItem());
    const std::string accessText =
        "<RemoteMgmtHTTP Name=\"AllowWebUI\" Network=\"adm.net\" Certificate=\"HTTPS\" Interface=\"lan\" />\r\n";
    access->SetXml(accessText.c_str());
    // Links an attribute to the object it names, so the write can put in whatever that object is
    // called there. The second link leads to another generated element, whose new name must be
    // followed as well.
    access->SetNamedObject("Network", network);
    access->SetNamedObject("Certificate", certificate);
    // Uses EXPECT because an ASSERT returns without a value, which a lambda that returns the text
    // does not allow.
    auto write = [&] {
        CString out;
        EXPECT_EQ(1, doc->Write(out, CFGWRITE_XML, 2, "2024-05-06 07:08", nullptr));
        return out.Str();
    };
    std::string xml = write();
    EXPECT_NE(std::string::npos, xml.find("  <Certificate Name=\"HTTPS_0\" Type=\"Local\" />\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find(" HTTPSCertificate=\"HTTPS_0\" ")) << xml;
    EXPECT_NE(std::string::npos,
              xml.find("  <RemoteMgmtHTTP Name=\"AllowWebUI\" Network=\"admnet1\" Certificate=\"HTTPS_0\" Interface=\"lan\" />\r\n"))
        << xml;
    // The new names are for the output alone. Text, setting and written name are back as before,
    // so a second write starts from the same state and arrives at the same names.
    EXPECT_EQ(certificateText, certificate->GetXmlText().Str());
    EXPECT_EQ(accessText, access->GetXmlText().Str());
    EXPECT_EQ("HTTPS", setting->GetValueText().Str());
    EXPECT_EQ("", certificate->GetWrittenName().Str());

    // From here on the link has no object to ask. The second write must fall back to the "adm.net"
    // in the text and must not drop the element.
    network->Delete();
    ASSERT_GE(autos->IndexOfItem(access), 0);
    xml = write();
    EXPECT_NE(std::string::npos, xml.find("<RemoteMgmtHTTP Name=\"AllowWebUI\" Network=\"adm.net\" Certificate=\"HTTPS_0\""))
        << xml;
}

TEST_F(AutoObjects, GoldenSection)
{
    fltest::TempDir root;
    std::string auth = root.file("auth");
    mkdir(auth.c_str(), 0700);
    mkdir((auth + "/portal").c_str(), 0700);
    // The byte E9 on its own is not valid UTF-8. It has to be converted for the section to pass
    // the XML check below.
    fltest::WriteFile(auth + "/portal/FormLogin.html", "<form>caf\xE9</form>");
    auto doc = Make();
    doc->SetUserAuthHtmlRoot(auth.c_str());
    auto* wizard = static_cast<CFWCfgAutoObject*>(doc->FindSection("AUTOCREATED_XMLOBJECTS")->CreateItem());
    wizard->SetXml("<LocalUserDatabase Name=\"AdminUsers\" />\r\n");
    // The section's write pass, with what a rule writer adds in between.
    CFWCfgSect* autos = doc->FindSection("AUTOCREATED_XMLOBJECTS");
    // CFWCfg::Write is not used here, so the counters are reset by hand. Otherwise the names in
    // the golden file would depend on what ran before.
    ResetAutoObjectNumber();
    ResetCommentGroupId();
    // The order matters: BeginWrite prepares the section, the writers add their objects after it,
    // Write puts them all out, and EndWrite closes the pass. The element from the wizard was made
    // before and has to come out along with them.
    autos->BeginWrite(CFGWRITE_XML);
    AddAutoNetObject("10.0.0.1, 10.0.0.2", doc.get(), true);
    AddAutoNetObject("10.0.0.3", doc.get(), false);
    AddAutoHAAddress("", "", doc.get(), 0);
    AddAutoXmlObject(doc.get(), "<CommentGroup Description=\"a&#13;&#10;b\" Color=\"B3B3B3\" />\r\n");
    CString out;
    CFWCfgDocList documents;
    autos->Write(out, documents, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS);
    autos->EndWrite(CFGWRITE_XML);
    std::string section = out.Str();
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(section));
    }
    // Compares the whole section with the stored file, so any change in order, numbering or
    // spacing shows up here.
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/autoobjects.xml", section));
}

}  // namespace
