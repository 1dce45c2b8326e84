// The schema functions of the validation host, run through the condition evaluator on the
// objects of small documents: the common functions (options, edition, interface kinds, key
// lengths), the address predicates over hosts, networks, ranges, DNS names, marked objects,
// groups and cluster addresses (python3's ipaddress judges the generated address texts), and
// the class helpers of the base classes.
#include <sstream>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/validation/HostFixture.h"
#include "tests/support/TestSupport.h"
#include "validation/SHWardroot.h"

using namespace enginetest;

namespace {

// The schema holds just the classes the tests load. Other belongs neither to the address nor to
// the interface hierarchy, so it shows what a function answers for an unrelated object. The
// defaults matter too: both key sizes start at 128, a multiple of 8, so an algorithm object that
// sets no key size passes that check. IP4HAAddress takes two Address instances, written as
// Address.0 and Address.1.
const char* kBaseSchema = R"xml(<configSchema name="Wardroot" version="1.06.00">
  <context topLevel="Device">
    <child class="Device" maxOccurs="1"/>
    <child class="HighAvailability" maxOccurs="1"/>
    <child class="Address"/>
    <child class="PSK"/>
    <child class="ID"/>
    <child class="IPsecAlgorithms"/>
    <child class="HTTPAuthBanners"/>
    <child class="LogReceiverSMTP"/>
    <child class="InterfaceBase"/>
    <child class="Other"/>
  </context>
  <schema>
    <class name="Device" singular="1"><string name="Model" allowNull="1"/></class>
    <class name="HighAvailability" singular="1">
      <boolean name="Enabled" default="0"/>
      <integer name="NodeID" allowNull="1" min="0" max="1"/>
    </class>
    <class name="Address" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="IP4" extends="Address" virtual="1">
      <string name="UserAuthGroups" allowNull="1" maxLength="1024"/>
      <boolean name="NoDefinedCredentials" default="0"/>
    </class>
    <class name="IP4Address" dnProperty="Name" extends="IP4">
      <ip4 name="Address"/>
      <ip4 name="ActiveAddress" dynamic="1"/>
    </class>
    <class name="IP4Group" dnProperty="Name" extends="IP4">
      <reference name="Members" class="IP4" allowExclude="1" maxOccurs="256"/>
    </class>
    <class name="IP4HAAddress" dnProperty="Name" extends="IP4">
      <reference name="Address" class="IP4Address" instances="2"/>
    </class>
    <class name="PSK" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="Type" allowNull="1"/>
      <string name="PSKAscii" allowNull="1"/>
      <string name="PSKHex" allowNull="1"/>
    </class>
    <class name="ID" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="Type" default="IP"/>
      <string name="EMailAddress" allowNull="1"/>
    </class>
    <class name="IPsecAlgorithms" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <boolean name="NULLEnabled" default="false"/>
      <boolean name="AESEnabled" default="false"/>
      <boolean name="BlowfishEnabled" default="false"/>
      <boolean name="SDT2Enabled" default="false"/>
      <boolean name="MD5Enabled" default="false"/>
      <boolean name="SHA1Enabled" default="false"/>
      <boolean name="XCBCEnabled" default="false"/>
      <integer name="BlowfishKeySize" default="128"/>
      <integer name="TwofishKeySize" default="128"/>
    </class>
    <class name="HTTPAuthBanners" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="FormLogin" allowNull="1"/>
      <string name="NoSuchPage" allowNull="1"/>
    </class>
    <class name="LogReceiverSMTP" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="Subject" allowNull="1"/>
      <string name="Sender" allowNull="1"/>
    </class>
    <class name="InterfaceBase" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Ethernet" dnProperty="Name" extends="InterfaceBase"/>
    <class name="LoopbackInterface" dnProperty="Name" extends="InterfaceBase"/>
    <class name="PPPoETunnel" dnProperty="Name" extends="InterfaceBase"/>
    <class name="Other" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
</configSchema>)xml";

// On is public because the tests form the pointer &SchemaFunctionsTest::On. TEST_F compiles each
// test as a subclass, and C++ does not let a subclass name a protected member through the base
// class in that way.
class SchemaFunctionsTest : public HostDocumentTest {
protected:
    // The name and version repeat those in the schema's root element, and BaseClassHelpers expects
    // the same pair from SHWardroot.
    SchemaFunctionsTest() : HostDocumentTest("Wardroot", "1.06.00", kBaseSchema) {}

public:
    // The condition for one object, as a reference condition runs it: "true", "false" or the
    // rendered error.
    std::string On(const std::string& path, const std::string& condition) {
        // The path is the object's name and its class, as in "lan.Ethernet". A missing object
        // comes back as text, so a mistyped path fails its comparison with a readable message.
        Node* node = Find(path);
        if (node == nullptr) {
            return "no object " + path;
        }
        // A new parser for every call keeps the error of one condition from showing up in the
        // answer of the next.
        RefPtr<ConditionParser> parser = new ConditionParser(S(condition.c_str()));
        bool answer = parser->Filter(node);
        // The error is read before the answer. Otherwise a condition that could not run, such as
        // Frobnicate(), could pass for a plain "false".
        if (parser->get_Error() != nullptr) {
            return Render(parser->get_Error());
        }
        return answer ? "true" : "false";
    }
    // Check mode for a class (or none), as the schema reader checks a reference condition.
    std::string Checked(const char* className, const std::string& condition) {
        // A null class name means that the condition is checked without any class. IsHost() is
        // refused for PSK, but IsDNS() is accepted when there is no class to judge.
        NodeClass* nodeClass =
            className != nullptr ? document->FindNodeClassByName(S(className)) : nullptr;
        RefPtr<Error> error;
        RefPtr<SHWardroot> helper = new SHWardroot();
        // The run gets a class at most and no object, so the answer can rest only on the class and
        // the arguments. The helper is handed over explicitly here, while On gives its parser only
        // the condition text.
        bool answer = ConditionParser::Run(S(condition.c_str()), helper, nodeClass, nullptr,
                                           nullptr, true, &error);
        if (error != nullptr) {
            return Render(error);
        }
        return answer ? "true" : "false";
    }
};

// One row of a table: the object's path, the condition to run on it, and the exact text that On
// must return, which is a rendered error where the condition is refused.
struct Case {
    const char* path;
    const char* condition;
    const char* expected;
};

// The method to run is a parameter and must take two std::string references. Checked takes a const
// char* class name instead, so it does not fit here.
void Expect(SchemaFunctionsTest* test, const std::vector<Case>& cases,
            std::string (SchemaFunctionsTest::*run)(const std::string&, const std::string&)) {
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // names the failing row. The left side is a std::string, so the comparison is by content
        // and not by pointer.
        EXPECT_EQ((test->*run)(c.path, c.condition), c.expected) << c.path << ": " << c.condition;
    }
}

TEST_F(SchemaFunctionsTest, CommonFunctions) {
    // The options are set in upper case, while the rows ask for 'multicast' and 'Ha' and also
    // write SUPPORTS, so option names and function names must both match without regard to case.
    document->SetOption(S("MULTICAST"));
    document->SetOption(S("HA"));
    // The keys sit on both sides of 512 bits. A hex digit counts 4 bits, so 128 digits give 512
    // and 127 give 508; an ASCII character counts 8, so 64 give 512 and 63 give 504.
    Load(R"(<Ethernet Name="lan"/><LoopbackInterface Name="lo"/><PPPoETunnel Name="wan"/>
<Other Name="thing"/>
<PSK Name="hex127" Type="HEX" PSKHex=")" + std::string(127, 'a') + R"("/>
<PSK Name="hex128" Type="HEX" PSKHex=")" + std::string(128, 'a') + R"("/>
<PSK Name="ascii64" Type="ASCII" PSKAscii=")" + std::string(64, 'k') + R"("/>
<PSK Name="ascii63" Type="ASCII" PSKAscii=")" + std::string(63, 'k') + R"("/>
<PSK Name="untyped"/><PSK Name="nokey" Type="HEX"/><PSK Name="other" Type="hex" PSKHex="ab"/>)");
    // For MinLength, a PSK without a Type passes, and so does an object that is no PSK, even at
    // 4096. A HEX key without digits fails at 8 bits. The Type "hex" in lower case is not taken as
    // HEX: its two digits would make 8 bits, yet the answer is false. The argument is judged as
    // well, since 100 is refused where 8, 512 and 4096 are accepted. In the error texts the carets
    // span the function's name, nine for MinLength and five for IsUTM.
    const std::vector<Case> cases = {
        {"lan.Ethernet", "supports('multicast')", "true"},
        {"lan.Ethernet", "SUPPORTS('Ha') AND IsUTM()", "true"},
        {"lan.Ethernet", "Supports('IKEV2')", "false"},
        {"lan.Ethernet", "GetOEM()=='Norvellen'", "false"},
        {"lan.Ethernet", "GetOEM()=='Unknown' AND Model()=='Unknown' AND HardwareModel()=='Unknown'",
         "true"},
        {"lan.Ethernet", "GetPlatform()=='Tarnwick'", "true"},
        {"lan.Ethernet", "ProxyARPAllowed() AND ARPAllowed() AND DHCPAllowed()", "true"},
        {"lo.LoopbackInterface", "ARPAllowed()", "true"},
        {"lo.LoopbackInterface", "ProxyARPAllowed()", "false"},
        {"lo.LoopbackInterface", "L2TPServerInterface()", "true"},
        {"wan.PPPoETunnel", "DHCPAllowed()", "false"},
        {"wan.PPPoETunnel", "ARPAllowed()", "false"},
        {"thing.Other", "DHCPAllowed() OR L2TPServerInterface() OR ARPAllowed()", "false"},
        {"hex127.PSK", "MinLength(512)", "false"},
        {"hex128.PSK", "MinLength(512)", "true"},
        {"ascii64.PSK", "MinLength(512)", "true"},
        {"ascii63.PSK", "MinLength(512)", "false"},
        {"untyped.PSK", "MinLength(512)", "true"},
        {"nokey.PSK", "MinLength(8)", "false"},
        {"other.PSK", "MinLength(8)", "false"},
        {"thing.Other", "MinLength(4096)", "true"},
        {"lan.Ethernet", "MinLength(100)",
         "BadParameterType(MinLength, 1, Int32): Custom(\r\nCondition:   MinLength(100)\r\n"
         "Failed here: ^^^^^^^^^).\r\n"},
        {"lan.Ethernet", "IsUTM(1)",
         "InvalidNumberOfParameters(IsUTM, 0): Custom(\r\nCondition:   IsUTM(1)\r\n"
         "Failed here: ^^^^^).\r\n"},
        {"lan.Ethernet", "Frobnicate()",
         "Custom(Unknown function \"Frobnicate\"): Custom(\r\nCondition:   Frobnicate()\r\n"
         "Failed here: ^^^^^^^^^^).\r\n"},
    };
    Expect(this, cases, &SchemaFunctionsTest::On);
}

TEST_F(SchemaFunctionsTest, CheckModeAnswersByTypeAlone) {
    // The document has no objects, but loading it still makes the schema's classes available to
    // the name lookup in Checked.
    Load("");
    // Supports has its argument's type checked even in this mode, so a number is refused where an
    // option name belongs.
    EXPECT_EQ(Checked(nullptr, "Supports(5)"),
              "BadParameterType(Supports, 1, String): Custom(\r\nCondition:   Supports(5)\r\n"
              "Failed here: ^^^^^^^^).\r\n");
    // The option is never set, yet the answer is true: check mode does not look at the document's
    // options. MinLength with a text argument passes here too, and ARPAllowed needs no class.
    EXPECT_EQ(Checked(nullptr, "Supports('NEVER_SET') AND MinLength('text') AND ARPAllowed()"), "true");
    EXPECT_EQ(Checked(nullptr, "GetOEM()==''"), "true") << "an empty text of the result type";
    EXPECT_EQ(Checked("IP4", "IsHost() AND IsUA() AND IsNetList()"), "true");
    EXPECT_EQ(Checked(nullptr, "IsDNS()"), "true");
    // The object the condition runs on counts as parameter 1 in a type error, although the
    // condition writes no argument. The parameter count in the IsRange error below leaves it out
    // and reports 0.
    EXPECT_EQ(Checked("PSK", "IsHost()"),
              "BadParameterType(IsHost, 1, Address): Custom(\r\nCondition:   IsHost()\r\n"
              "Failed here: ^^^^^^).\r\n");
    EXPECT_EQ(Checked("IP4", "IsRange(1)"),
              "InvalidNumberOfParameters(IsRange, 0): Custom(\r\nCondition:   IsRange(1)\r\n"
              "Failed here: ^^^^^^^).\r\n");
}

// Address texts of every kind judged by python3's ipaddress: one address is a host, a block
// that is one prefix a network, anything else another range.
TEST_F(SchemaFunctionsTest, AddressKindsAgreeWithPython) {
    const char* kGenerate = R"(
import ipaddress, random
random.seed(59)
rows = []
for i in range(120):
    form = i % 3
    if form == 0:
        text = str(ipaddress.IPv4Address(random.getrandbits(32)))
    elif form == 1:
        n = random.choice([0, 1, 8, 16, 24, 30, 31, 32, random.randint(0, 32)])
        text = str(ipaddress.IPv4Network((random.getrandbits(32), n), strict=False))
    else:
        a = random.getrandbits(32)
        b = a + random.choice([0, 1, 3, 255, 256, random.getrandbits(12)])
        if random.random() < 0.3:
            a = a & ~0xff; b = a + 255
        b = min(b, 2**32 - 1)
        text = str(ipaddress.IPv4Address(a)) + '-' + str(ipaddress.IPv4Address(b))
    if '-' in text:
        lo, hi = (ipaddress.IPv4Address(x) for x in text.split('-'))
        nets = list(ipaddress.summarize_address_range(lo, hi))
    else:
        nets = [ipaddress.IPv4Network(text)]
    kind = 'host' if len(nets) == 1 and nets[0].num_addresses == 1 else 'net' if len(nets) == 1 else 'range'
    print(text, kind)
)";
    fltest::CommandResult python = fltest::RunPython(kGenerate);
    // This has to stop the test, because without the script's output there are no rows to compare.
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string body;
    std::istringstream in(python.out);
    std::string text, kind;
    // Splitting at white space works because neither the addresses nor the kinds contain any; a
    // range is written with a bare hyphen.
    while (in >> text >> kind) {
        // The name uses the row count before the row is added, so object a0 belongs to rows[0].
        // Moving this line below emplace_back would shift every name by one.
        body += "<IP4Address Name=\"a" + std::to_string(rows.size()) + "\" Address=\"" + text + "\"/>";
        rows.emplace_back(text, kind);
    }
    // Without this count, output that was cut short would still pass, only with fewer addresses
    // tested.
    ASSERT_EQ(rows.size(), 120u);
    body += R"(<IP4Address Name="dns" Address="dns:www.example.com"/>)";
    Load(body);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string path = "a" + std::to_string(i) + ".IP4Address";
        const std::string& k = rows[i].second;
        // The four digits answer IsHost, IsNet, IsRange and IsDNS in that order. The kinds nest: a
        // host is also a net and a range, giving 1110; a net gives 0110 and any other range 0010.
        // The fixed "10" at the end says that each row is a range and none is a DNS name.
        const std::string expected = std::string(k == "host" ? "1" : "0") +
                                     (k != "range" ? "1" : "0") + "10";
        // Anything but "true" becomes 0, an error text included. A row that fails with errors
        // therefore still shows up, since IsRange must give 1 for all of them.
        const std::string answers = std::string(On(path, "IsHost()") == "true" ? "1" : "0") +
                                    (On(path, "IsNet()") == "true" ? "1" : "0") +
                                    (On(path, "IsRange()") == "true" ? "1" : "0") +
                                    (On(path, "IsDNS()") == "true" ? "1" : "0");
        EXPECT_EQ(answers, expected) << rows[i].first << " is a " << k
                                     << " (IsHost IsNet IsRange IsDNS)";
    }
    EXPECT_EQ(On("dns.IP4Address", "IsDNS() AND NOT IsHost() AND NOT IsNet() AND NOT IsRange()"),
              "true");
}

// Three tests share these objects. The members h1, net and ua differ in one respect each, so a
// group's answer can be traced to one member. A minus sign, as in "-h1", marks an excluded member.
// The groups self, loopa and loopb are harmless here and get their circular members later through
// an edit. The cluster address cl pairs a host at index 0 with a network at index 1, so the answer
// tells which one was used.
const char* kAddressObjects = R"(
<IP4Address Name="h1" Address="10.0.0.1"/>
<IP4Address Name="h2" Address="10.0.0.2"/>
<IP4Address Name="net" Address="10.0.0.0/24"/>
<IP4Address Name="dns" Address="dns:www.example.com"/>
<IP4Address Name="ua" Address="10.0.0.9" UserAuthGroups="staff"/>
<IP4Address Name="nocred" Address="10.0.0.9" NoDefinedCredentials="true"/>
<IP4Group Name="one" Members="h1"/>
<IP4Group Name="two" Members="h1,h2"/>
<IP4Group Name="withnet" Members="h1,net"/>
<IP4Group Name="withua" Members="h1,ua"/>
<IP4Group Name="marked" Members="h1" UserAuthGroups="staff"/>
<IP4Group Name="markedcred" Members="h1" NoDefinedCredentials="true"/>
<IP4Group Name="self" Members="h1"/>
<IP4Group Name="loopa" Members="h1"/>
<IP4Group Name="loopb" Members="h2"/>
<IP4Group Name="nested" Members="two,one"/>
<IP4Group Name="excluded" Members="-h1"/>
<IP4Group Name="empty" Members=""/>
<IP4HAAddress Name="cl" Address.0="h1" Address.1="net"/>
<Other Name="thing"/>)";

TEST_F(SchemaFunctionsTest, AddressObjectsAndGroups) {
    Load(kAddressObjects);
    // A marked object answers IsUA and none of the address kinds. A group is marked by its own
    // property or by one marked member. The list predicates ask every member, nested groups
    // included: withnet fails IsHostList because of net, but passes IsNetList since a host is also
    // a net. An empty group passes the list predicates, as no member contradicts them, and fails
    // the others. The document has no HighAvailability object, so cl is judged by its address at
    // index 0.
    const std::vector<Case> cases = {
        {"ua.IP4Address", "IsUA()", "true"},
        {"ua.IP4Address", "IsHost() OR IsRange() OR IsNet() OR IsDNS()", "false"},
        {"nocred.IP4Address", "IsUA() AND NOT IsHost()", "true"},
        {"h1.IP4Address", "IsUA()", "false"},
        {"h1.IP4Address", "IsHostList() AND IsNetList()", "true"},
        {"one.IP4Group", "IsHost() AND IsHostList()", "true"},
        {"two.IP4Group", "IsHost()", "false"},
        {"two.IP4Group", "IsHostList()", "true"},
        {"withnet.IP4Group", "IsHostList()", "false"},
        {"withnet.IP4Group", "IsRangeList() AND IsNetList()", "true"},
        {"withua.IP4Group", "IsUA()", "true"},
        {"withua.IP4Group", "IsRangeList()", "false"},
        {"two.IP4Group", "IsUA()", "false"},
        {"marked.IP4Group", "IsUA()", "true"},
        {"marked.IP4Group", "IsHostList() OR IsHost()", "false"},
        {"markedcred.IP4Group", "IsUA()", "true"},
        {"nested.IP4Group", "IsHostList()", "true"},
        {"nested.IP4Group", "IsHost()", "false"},
        {"excluded.IP4Group", "IsHost()", "false"},
        {"excluded.IP4Group", "IsHostList()", "true"},
        {"empty.IP4Group", "IsHost() OR IsRange() OR IsNet() OR IsDNS() OR IsUA()", "false"},
        {"empty.IP4Group", "IsHostList() AND IsRangeList() AND IsNetList()", "true"},
        {"cl.IP4HAAddress", "IsHost() AND IsHostList()", "true"},
        {"thing.Other", "IsHost() OR IsUA() OR IsRangeList()", "false"},
    };
    Expect(this, cases, &SchemaFunctionsTest::On);
}

// The document refuses a group that contains itself, but an edit holds one until it is checked:
// the predicates must still end, counting the repeated visit as false.
TEST_F(SchemaFunctionsTest, SelfContainingGroupsEnd) {
    Load(kAddressObjects);
    // ASSERT_TRUE is allowed here because the lambda returns nothing. It leaves only the lambda
    // when it fails, not the test.
    auto setMembers = [&](const char* group, std::vector<const char*> members) {
        Node* node = Find(group);
        // The edit is opened before the value is set and is not ended in this test, so the
        // circular membership stays in place while the conditions run.
        ASSERT_TRUE(node->BeginEdit());
        RefPtr<NodePropertyValueCollection> list = new NodePropertyValueCollectionExclude();
        for (const char* member : members) {
            list->Add(Find(member));
        }
        ASSERT_TRUE(node->GetNodeProperty(S("Members"))->SetValue(list));
    };
    setMembers("self.IP4Group", {"h1.IP4Address", "self.IP4Group"});
    setMembers("loopa.IP4Group", {"h1.IP4Address", "loopb.IP4Group"});
    setMembers("loopb.IP4Group", {"loopa.IP4Group", "ua.IP4Address"});
    // For loopa, IsUA finds h1 unmarked and goes on to loopb; there loopa is a repeated visit and
    // counts as false, but ua is marked, so the answer is true. In self, h1 is unmarked and the
    // repeat is false, so IsUA is false. IsHostList needs every member to agree, so one repeated
    // visit is enough to make it false.
    const std::vector<Case> cases = {
        {"self.IP4Group", "IsHostList()", "false"},
        {"self.IP4Group", "IsRangeList()", "false"},
        {"self.IP4Group", "IsUA()", "false"},
        {"loopa.IP4Group", "IsHostList()", "false"},
        {"loopa.IP4Group", "IsUA()", "true"},
        {"loopb.IP4Group", "IsUA()", "true"},
    };
    Expect(this, cases, &SchemaFunctionsTest::On);
}

TEST_F(SchemaFunctionsTest, ClusterAddressFollowsTheNodeID) {
    Load(std::string(kAddressObjects) + R"(<HighAvailability Enabled="true" NodeID="1"/>)");
    EXPECT_TRUE(SHWardroot::IsHAEnabled(document));
    EXPECT_EQ(SHWardroot::FindHANodeID(document), 1);
    EXPECT_EQ(On("cl.IP4HAAddress", "IsHost()"), "false") << "the slave's address is a network";
    EXPECT_EQ(On("cl.IP4HAAddress", "IsNet()"), "true");

    // The second configuration goes into a new document, because the first already holds objects
    // of the same names and a HighAvailability object, whose class is singular.
    document = new NodeSet();
    Load(std::string(kAddressObjects) + R"(<HighAvailability Enabled="false" NodeID="1"/>)");
    EXPECT_FALSE(SHWardroot::IsHAEnabled(document));
    // NodeID is still 1 in this document, but it counts only while Enabled is true. The result 0
    // selects h1, so the cluster address is a host again.
    EXPECT_EQ(SHWardroot::FindHANodeID(document), 0) << "without enabled HA the master's";
    EXPECT_EQ(On("cl.IP4HAAddress", "IsHost()"), "true");
}

// The class helpers of the base classes, as the engine asks them while it checks objects.
TEST_F(SchemaFunctionsTest, BaseClassHelpers) {
    // Each algorithm object breaks one rule. MD5 alone gives no encryption. SDT2 and XCBC do not
    // count until their options are set. The key sizes 100 and 129 leave remainders of 4 and 1
    // when divided by 8, and the Blowfish size is checked although BlowfishEnabled stays false.
    // The ID type "e-mail" in lower case is not taken as E-Mail, so no address is demanded.
    Load(R"(<ID Name="mail" Type="E-Mail"/><ID Name="lower" Type="e-mail"/>
<ID Name="given" Type="E-Mail" EMailAddress="a@example.com"/>
<IPsecAlgorithms Name="none" MD5Enabled="true"/>
<IPsecAlgorithms Name="sdt" SDT2Enabled="true" MD5Enabled="true"/>
<IPsecAlgorithms Name="nointegrity" AESEnabled="true" XCBCEnabled="true"/>
<IPsecAlgorithms Name="blowfish" AESEnabled="true" SHA1Enabled="true" BlowfishKeySize="100"/>
<IPsecAlgorithms Name="twofish" AESEnabled="true" SHA1Enabled="true" TwofishKeySize="129"/>
<IPsecAlgorithms Name="good" AESEnabled="true" SHA1Enabled="true"/>)");
    RefPtr<SHWardroot> helper = new SHWardroot();
    EXPECT_EQ(Text(helper->GetName()), "Wardroot");
    EXPECT_EQ(Text(helper->GetVersion()), "1.06.00");
    // A class without a helper of its own yields null, which the lambda below reports as "no
    // helper".
    EXPECT_EQ(helper->CreateClassHelper(document->FindNodeClassByName(S("Other"))), nullptr);
    // Each object checked by its class's helper: "ok" or the property that got the error.
    auto check = [&](const char* path) -> std::string {
        Node* node = Find(path);
        if (node == nullptr) {
            return std::string("no object ") + path;
        }
        RefPtr<NodeClassHelper> classHelper = helper->CreateClassHelper(node->get_NodeClass());
        if (classHelper == nullptr) {
            return "no helper";
        }
        // Errors left by loading or by an earlier check are cleared first. The search below takes
        // the first error it meets, so an old one could be reported in place of the new.
        for (int i = 0; i < node->get_PropertyCount(); ++i) {
            node->GetNodePropertyAt(i)->set_Error(nullptr);
        }
        // Validate answers only yes or no and leaves the reason on a property of the object, which
        // is why the properties are searched afterwards.
        if (classHelper->Validate(node)) {
            return "ok";
        }
        for (int i = 0; i < node->get_PropertyCount(); ++i) {
            NodeProperty* property = node->GetNodePropertyAt(i);
            if (property->get_Error() != nullptr) {
                return Text(property->get_Definition()->get_Name()) + ": " +
                       Render(property->get_Error());
            }
        }
        // A refusal that sets no error gets its own text, so it cannot be mistaken for success or
        // for an expected error.
        return "failed without an error";
    };
    // The expected texts also fix where an error is placed: missing encryption is reported on
    // NULLEnabled and missing integrity on MD5Enabled, whichever algorithms the object has
    // switched on.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"mail.ID", "EMailAddress: Custom(No E-Mail address specified).\r\n"},
        {"lower.ID", "ok"},
        {"given.ID", "ok"},
        {"none.IPsecAlgorithms", "NULLEnabled: NoEncryptionAlgorithm().\r\n"},
        {"sdt.IPsecAlgorithms", "NULLEnabled: NoEncryptionAlgorithm().\r\n"},
        {"nointegrity.IPsecAlgorithms", "MD5Enabled: NoIntegrityAlgorithm().\r\n"},
        {"blowfish.IPsecAlgorithms", "BlowfishKeySize: NotDivisibleByEight().\r\n"},
        {"twofish.IPsecAlgorithms", "TwofishKeySize: NotDivisibleByEight().\r\n"},
        {"good.IPsecAlgorithms", "ok"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(check(path), expected) << path;
    }
    // The options are set after the table has run, since they would turn its errors for sdt and
    // nointegrity into "ok". The objects are not loaded again, so the helpers must read the
    // options at each validation.
    document->SetOption(S("sdt_encryption"));
    document->SetOption(S("IKEV2"));
    EXPECT_EQ(check("sdt.IPsecAlgorithms"), "ok") << "SDT2 counts with the option";
    EXPECT_EQ(check("nointegrity.IPsecAlgorithms"), "ok") << "XCBC counts with the option";

    // The active address is known only on the gateway.
    RefPtr<NodeClassHelper> addressHelper =
        helper->CreateClassHelper(document->FindNodeClassByName(S("ip4address")));
    // The class was looked up as "ip4address", so this also shows that class names are found
    // without regard to case.
    ASSERT_NE(addressHelper, nullptr);
    // DBNull::Value is one shared object, so the pointers are compared. No object is passed in, as
    // the answer must not depend on one.
    EXPECT_EQ(addressHelper->GetDynamicValue(nullptr).Get(), DBNull::Value);
    EXPECT_NE(helper->CreateClassHelper(document->FindNodeClassByName(S("IP4HAAddress"))), nullptr);
}

TEST_F(SchemaFunctionsTest, BannerAndSubjectDefaults) {
    Load("");
    RefPtr<SHWardroot> helper = new SHWardroot();
    NodeClass* banners = document->FindNodeClassByName(S("HTTPAuthBanners"));
    NodeClass* smtp = document->FindNodeClassByName(S("LogReceiverSMTP"));
    RefPtr<NodeClassHelper> bannerHelper = helper->CreateClassHelper(banners);
    RefPtr<NodeClassHelper> smtpHelper = helper->CreateClassHelper(smtp);
    ASSERT_NE(bannerHelper, nullptr);
    ASSERT_NE(smtpHelper, nullptr);
    auto text = [](const RefPtr<Object>& value) {
        return value == nullptr ? std::string("<none>") : Text(value->ToString());
    };
    EXPECT_EQ(text(smtpHelper->GetDefault(smtp->GetPropertyDefinition(S("Subject")))),
              "Log event from Norvellen Wardhollow");
    // Sender and Name have no default from their helpers, which shows that a helper answers by
    // property and not for its whole class.
    EXPECT_EQ(text(smtpHelper->GetDefault(smtp->GetPropertyDefinition(S("Sender")))), "<none>");
    EXPECT_EQ(text(bannerHelper->GetDefault(banners->GetPropertyDefinition(S("Name")))), "<none>");

    // The pages come from the program's own resource container.
    RefPtr<IStringResourceProvider> container = ResParser::Create();
    const void* data = nullptr;
    size_t size = 0;
    // These two steps use ASSERT and come before the provider is exchanged, so a failure here
    // leaves the engine's own provider installed.
    ASSERT_TRUE(FindBinaryResource("NODEENGINE_RES", "#147", &data, &size));
    ASSERT_TRUE(container->LoadMemory(data, size));
    // The provider is set on the engine and not on this test. Holding a reference to the old one
    // keeps it alive until it is put back.
    RefPtr<IStringResourceProvider> previous(NodeEngine::GetStringResourceProvider());
    NodeEngine::SetStringResourceProvider(container);
    // The page's source file gives the expected text, so editing the page does not require a
    // change here.
    const std::string page = fltest::ReadFile(fltest::SourceDir() +
                                              "/resources/nodeengine/banners/FormLogin.html");
    const std::string formLogin =
        text(bannerHelper->GetDefault(banners->GetPropertyDefinition(S("FormLogin"))));
    const std::string missing =
        text(bannerHelper->GetDefault(banners->GetPropertyDefinition(S("NoSuchPage"))));
    // The old provider returns before anything is compared. No ASSERT may be added between the
    // exchange and this line, because leaving the test early would keep the test's container
    // installed.
    NodeEngine::SetStringResourceProvider(previous);
    // Two empty texts would be equal, so this makes sure that the comparison below has a page to
    // compare.
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(formLogin, page);
    // A banner property without a page in the container yields this text and not a null default.
    EXPECT_EQ(missing, "(not found)");
}

}  // namespace
