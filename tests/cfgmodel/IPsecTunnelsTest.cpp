// IPsec tunnels over the parser fake: the ID, AUTH and CONN lines and the IPsecTunnel
// element, the check's order, what a cluster's slave is given, and what the model keeps of
// names it cannot find.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgmodel/vpn/CFWCfgIPsecTunnel.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"
#include "tests/support/HostileTexts.h"

namespace {

using namespace ifacetest;

constexpr uint32_t kVpn = 0x1;
// Capability bit used together with kVpn. It changes which IKE attributes the element carries, and
// makes Validate refuse XAUTH and aggressive mode.
constexpr uint32_t kIkev2 = 0x1000;
// Planted so that a search of the XML shows whether the key got out. The expected 8.x text below
// spells the value out, so the two have to change together.
constexpr const char* kKey = hostilesections::kTunnelKey;
// Searched for in the queued messages, where it must not turn up.
constexpr const char* kXauthPassword = hostilesections::kTunnelXauthPassword;

// One cipher and one integrity algorithm, so a tunnel naming the list passes the proposal-list
// checks. An IKE list has a lifetime in seconds and no kilobyte limit; the other kind has both.
CfgProposalListRec List(const char* name, bool ike)
{
    CfgProposalListRec r{};
    Put(r.name, name);
    r.des3 = 1;
    r.sha1 = 1;
    r.lifeSeconds = ike ? 28800 : 3600;
    r.lifeKilobytes = ike ? 0 : 50000;
    r.mode = ike ? 0 : 2;
    return r;
}

// Gives a tunnel that passes Validate, as long as AddGroupRecords supplied the two lists and the
// key "site" it names. Tests then change just the field they are about.
CfgTunnelRec Tunnel(const char* name, const char* key = "site", const char* localId = "")
{
    CfgTunnelRec r{};
    Put(r.name, name);
    Put(r.ikeProposalList, "ike-list");
    Put(r.ipsecProposalList, "esp-list");
    r.gateway = "203.0.113.7";
    r.localNet = "10.0.0.0/24";
    r.remoteNet = "172.16.0.0/16";
    // All ones means no MTU was given. The model answers 65500 for it, and neither written form
    // mentions an MTU.
    r.mtu = 0xFFFFFFFFu;
    r.routingTable = "";
    r.encapsulation = 2;
    r.ikeGroup = 2;
    r.pfsGroup = 2;
    Put(r.auth.entryName, key);
    // A local identity changes the output: the tunnel gets its own ID line and a numbered copy of
    // the key's AUTH entry. Without one its CONN line names the shared entry "site" directly.
    if (*localId) {
        // Type 0 is written as an IP identity. A test that wants another kind overwrites the type
        // after this call, as the distinguished-name case does with 5.
        r.auth.localIdType = 0;
        Put(r.auth.localIdValue, localId);
    }
    return r;
}

// The lists and the key "site" the tunnels name, at lines 2 to 4.
void AddGroupRecords()
{
    // Fills the fake's next parse result, so it has to run before the load. MakeGroup does this
    // for the fixture's tests; the hostile-text writer, which has no fixture, calls it itself.
    auto& next = cfgfake::Next();
    next.ikeProposalLists.push_back({CfgOrigin{0, 2}, List("ike-list", true)});
    next.ipsecProposalLists.push_back({CfgOrigin{0, 3}, List("esp-list", false)});
    CfgPskRec key{};
    Put(key.name, "site");
    Put(key.key, kKey);
    next.psks.push_back({CfgOrigin{0, 4}, key});
}

class IPsecTunnels : public SectionsFixture {
protected:
    // Builds a fresh document and queues the lists and the key again. A test that loops over this
    // must call cfgfake::Reset between rounds, so that records of the previous round do not pile
    // up.
    void MakeGroup(uint32_t capabilities = kVpn, uint32_t firmware = 8700000)
    {
        Make(capabilities, firmware);
        m_doc->AddSection(m_certs = new CFWCfgCertificatesSect(m_doc.get(), nullptr));
        m_doc->AddSection(m_group = new CFWCfgIPsecSect(m_doc.get(), nullptr));
        AddGroupRecords();
    }
    void AddTunnel(const CfgTunnelRec& record, int32_t disabled = 0)
    {
        cfgfake::Next().tunnels.push_back({CfgOrigin{disabled, 10 + static_cast<int32_t>(m_rows++)}, record});
    }
    CFWCfgSect* Tunnels() { return m_doc->FindSection("VPNIFACES"); }
    // Gives null when the entry is not a tunnel. Most callers dereference the result at once, so
    // the load has to be asserted first.
    CFWCfgIPsecTunnel* At(int i) { return dynamic_cast<CFWCfgIPsecTunnel*>(Tunnels()->GetItem(i)); }
    // Writes the tunnel section alone. Flags of 0 give the 8.x lines, CFGWRITE_XML the elements. A
    // write can also queue messages, which Messages() then collects.
    std::string Section(int flags)
    {
        CString out;
        CFWCfgDocList documents;
        Tunnels()->Write(out, documents, flags);
        return out.Str();
    }
    // Reading empties the queue, so keep the result in a variable when it is searched more than
    // once. Some tests end with a bare call so that their messages do not reach the next test.
    std::string Messages() { return FlushCfgMessages().Str(); }

    CFWCfgCertificatesSect* m_certs = nullptr;
    CFWCfgIPsecSect* m_group = nullptr;
    // Counts the tunnels added and so sets their line numbers. Loops put it back to 0 along with
    // cfgfake::Reset.
    uint32_t m_rows = 0;
};

TEST_F(IPsecTunnels, LinesNameTheirAuthEntriesAndElementsMaskTheKeyInComments)
{
    MakeGroup();
    AddTunnel(Tunnel("a", "site", "192.0.2.1"));
    AddTunnel(Tunnel("b", "site", "192.0.2.2"), 1);
    CfgTunnelRec plain = Tunnel("c");
    // The forced form: "NATT { force }" in the line and "AlwaysOn" in the element. Tunnels a and b
    // leave the field at zero, which gives no NATT at all and "OnIfNeeded".
    plain.natTraversal = 1;
    plain.mtu = 1400;
    AddTunnel(plain);
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    const std::string text = Section(0);
    // The number after "site_" runs over the tunnels that need their own copy: a takes 0 and b
    // takes 1, while c has no identity and uses plain "site". For the disabled b just the CONN
    // line turns into REM; its ID and AUTH lines are written as usual.
    EXPECT_EQ("  ID loc_id_a IP \"192.0.2.1\"  CONN_ID\r\n"
              "  AUTH site_0 PSK { ASCII \"planted-tunnel-key\" LOCAL_ID loc_id_a CONN_AUTH  }\r\n"
              "  CONN a   LOCAL_NET 10.0.0.0/24 REMOTE_NET 172.16.0.0/16 REMOTE_GW 203.0.113.7 MAIN_MODE IKEGROUP 2 "
              "SA_PER_NET   IKEPROPLIST ike-list IPSECPROPLIST esp-list AUTH site_0  \r\n"
              "\r\n"
              "  ID loc_id_b IP \"192.0.2.2\"  CONN_ID\r\n"
              "  AUTH site_1 PSK { ASCII \"planted-tunnel-key\" LOCAL_ID loc_id_b CONN_AUTH  }\r\n"
              "  REM CONN b   LOCAL_NET 10.0.0.0/24 REMOTE_NET 172.16.0.0/16 REMOTE_GW 203.0.113.7 MAIN_MODE IKEGROUP 2 "
              "SA_PER_NET   IKEPROPLIST ike-list IPSECPROPLIST esp-list AUTH site_1  \r\n"
              "\r\n"
              "  CONN c   LOCAL_NET 10.0.0.0/24 REMOTE_NET 172.16.0.0/16 REMOTE_GW 203.0.113.7 MAIN_MODE IKEGROUP 2 "
              "SA_PER_NET   NATT { force }  IKEPROPLIST ike-list IPSECPROPLIST esp-list AUTH site MTU 1400 \r\n"
              "\r\n",
              text);
    const std::string xml = Section(CFGWRITE_XML);
    EXPECT_EQ(std::string::npos, xml.find(kKey)) << xml;
    // The comment repeats the AUTH line with one star for each character of the key, so the length
    // stays visible but the key does not.
    EXPECT_NE(std::string::npos,
              xml.find("  <!--   AUTH site_0 PSK { ASCII \"" + std::string(std::strlen(kKey), '*') +
                       "\" LOCAL_ID loc_id_a CONN_AUTH  }\r\n  -->\r\n"
                       "  <IPsecTunnel Name=\"a\" LocalNetwork=\"10.0.0.0/24\" "))
        << xml;
    // The element names the key itself, not the numbered copy from the lines. The identity that
    // made the copy necessary is given by the two attributes after it.
    EXPECT_NE(std::string::npos, xml.find("PSK=\"site\" LocalIDType=\"IP\" LocalIDValue=\"192.0.2.1\" ")) << xml;
    EXPECT_NE(std::string::npos, xml.find("NATTraversal=\"OnIfNeeded\" KeepAlive=\"Disabled\" AutoInterfaceNetworkRoute"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find(" disabled=\"1\" />\r\n\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<IPsecTunnel Name=\"c\" PlaintextMTU=\"1400\" ")) << xml;
    EXPECT_NE(std::string::npos, xml.find("NATTraversal=\"AlwaysOn\"")) << xml;
    // An MTU not given is 65500: neither MTU nor PlaintextMTU.
    EXPECT_EQ(65500u, At(0)->GetMTU());
    EXPECT_EQ(1u, fltest::CountOf(xml, "PlaintextMTU"));
    // 1420 is what a newly created tunnel can start with, depending on the firmware. A loaded
    // tunnel without an MTU must not pick it up, or writing the configuration would change it.
    EXPECT_EQ(std::string::npos, xml.find("PlaintextMTU=\"1420\""));
    Messages();
}

TEST_F(IPsecTunnels, PerConnectionCopyReadBackNamesItsKey)
{
    MakeGroup();
    // No key is called "site_12"; that is the name of a written per-connection copy. With connAuth
    // set, the number is taken off and the tunnel finds the key "site", so lines this model wrote
    // can be read again.
    CfgTunnelRec copy = Tunnel("a", "site_12", "192.0.2.1");
    copy.auth.connAuth = 1;
    AddTunnel(copy);
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    ASSERT_NE(nullptr, At(0)->GetPSK());
    EXPECT_EQ("site", At(0)->GetPSK()->GetName());
    // The reference was resolved. A name that stays unknown would have put the document into text
    // mode, as the test of unknown names shows.
    EXPECT_FALSE(m_doc->IsTextModeOnly());
    // The tunnel is an interface: the document's lookup finds it.
    EXPECT_EQ(At(0), m_doc->FindInterface("A"));
    EXPECT_EQ(At(0), m_doc->FindInterfaceOrGroup("a"));
}

TEST_F(IPsecTunnels, GatewayKindDecidesTheIkeAttributes)
{
    for (uint32_t ikev2 : {0u, kIkev2}) {
        SCOPED_TRACE(ikev2);
        MakeGroup(kVpn | ikev2);
        CfgTunnelRec r = Tunnel("a");
        r.eap = 1;
        r.scip = 1;
        r.maxIpsecPerIke = 3;
        // XAUTH belongs to the round without IKEv2. Validate refuses it on the other kind of
        // gateway.
        if (!ikev2) {
            r.xauthClient = 1;
            Put(r.xauthUser, "CORP\\vpn");
            Put(r.xauthPassword, kXauthPassword);
        }
        AddTunnel(r);
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        const std::string xml = Section(CFGWRITE_XML);
        // An attribute must appear in its own round and be absent from the other. The XAUTH user
        // "CORP\vpn" has one backslash in the record and two in the element, hence the four in the
        // literal.
        const struct {
            const char* attribute;
            bool withIkev2;
        } rows[] = {{"EAP=\"True\"", true},           {"SCIP=\"True\"", true},          {"IKEIPsecPerIKELimit=\"3\"", true},
                    {"IKEMode=", false},              {"DeadPeerDetection=", false},    {"NATTraversal=", false},
                    {"XAuth=\"PassToPeerGateway\" XAuthUsername=\"CORP\\\\vpn\"", false}};
        for (const auto& row : rows)
            EXPECT_EQ(row.withIkev2 == (ikev2 != 0), xml.find(row.attribute) != std::string::npos) << row.attribute << xml;
        const std::string messages = Messages();
        EXPECT_EQ(std::string::npos, messages.find(kXauthPassword));
        // Without this the second MakeGroup would queue its lists and key on top of the first
        // round's records.
        cfgfake::Reset();
        m_rows = 0;
    }
}

// Each case breaks one thing of a tunnel that passes, in the order of the checks.
TEST_F(IPsecTunnels, ValidateStopsAtTheFirstFailingCheckInOrder)
{
    // Most failing rows also break something that is checked later. If two checks changed places,
    // the row would report the other message and fail.
    const struct {
        const char* name;
        uint32_t capabilities;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They get
        // the loaded tunnel and its document instead.
        void (*change)(CFWCfgIPsecTunnel&, CFWCfg&);
        const char* error;  // empty: valid
        // The tunnel's name as loaded (a rename to a name the parser refuses is refused).
        const char* loaded = "a";
    } cases[] = {
        {"valid", kVpn, [](CFWCfgIPsecTunnel&, CFWCfg&) {}, ""},
        {"xauth on IKEv2", kVpn | kIkev2,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) { t.m_xauth = 1; },
         "xauth parameters is not supported in Wardhollows with IKE v2 module", "1bad"},
        {"aggressive on IKEv2", kVpn | kIkev2,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.SetAggressiveMode(1);
             // No table has this name, so the routing-table check would fail too. The
             // aggressive-mode message has to come first.
             t.SetRoutingTable("nowhere");
         },
         "Aggressive mode is not supported in Wardhollows with IKE v2 module"},
        {"name", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) { t.SetRoutingTable("nowhere"); },
         "The name \"1bad\" has to begin with a letter.", "1bad"},
        {"routing table", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.SetRoutingTable("nowhere");
             t.m_psk.SetTarget(nullptr);
         },
         "No valid routing table is specified"},
        {"local network", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.m_localNet.SetTarget(nullptr);
             t.m_psk.SetTarget(nullptr);
         },
         "No valid local network is specified for this IPSec Tunnel."},
        {"own address", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg& doc) {
             t.m_remoteGw.SetTarget(dynamic_cast<CFWCfgNetObject*>(doc.ResolveAddress("10.0.0.1")));
             t.m_psk.SetTarget(nullptr);
         },
         "Can not use one of the Wardhollow's own IPs as Remote Gateway IP.\r\nIt is used by the interface 'lan'."},
        {"authentication", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.m_psk.SetTarget(nullptr);
             t.SetIKEPropList("");
         },
         "There is no valid Authentication for this IPSec Tunnel."},
        {"IKE list", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.SetIKEPropList("");
             t.SetIPsecPropList("");
         },
         "There is no valid IKE Proposal List for this IPSec Tunnel."},
        {"IPsec list", kVpn,
         [](CFWCfgIPsecTunnel& t, CFWCfg&) {
             t.SetIPsecPropList("");
             // One below the lowest accepted value of 100. The missing IPsec list must still be
             // the error reported.
             t.SetMTU(99);
         },
         "There is no valid IPSec Proposal List for this IPSec Tunnel."},
        {"MTU", kVpn, [](CFWCfgIPsecTunnel& t, CFWCfg&) { t.SetMTU(99); },
         "Plaintext MTU: Please insert an integer between 100 - 65500"},
        {"MTU at the top", kVpn, [](CFWCfgIPsecTunnel& t, CFWCfg&) { t.SetMTU(65500); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeGroup(c.capabilities);
        AddTunnel(Tunnel(c.loaded));
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        // Has to come before the change is applied, since the own-address row resolves this
        // interface's address. For the other rows it makes no difference, as their remote gateway
        // is 203.0.113.7.
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        CFWCfgIPsecTunnel& tunnel = *At(0);
        c.change(tunnel, *m_doc);
        const bool valid = tunnel.Validate();
        EXPECT_EQ(*c.error == 0, valid);
        if (*c.error) {
            // A substring search, so the message may carry more text around the expected part. On
            // failure the full text is printed.
            EXPECT_NE(std::string::npos, tunnel.GetErrorText().Str().find(c.error)) << tunnel.GetErrorText().Str();
        }
        cfgfake::Reset();
        m_rows = 0;
    }
}

TEST_F(IPsecTunnels, NewTunnelsTakeTheMtuOfTheirFirmware)
{
    // The default depends on the firmware number: 8400000 starts a new tunnel at 1420, 8300000 at
    // 65500. No load is needed, because CreateItem sets the value.
    for (const auto& [firmware, mtu] : {std::pair{8400000u, 1420u}, std::pair{8300000u, 65500u}}) {
        MakeGroup(kVpn, firmware);
        auto* tunnel = static_cast<CFWCfgIPsecTunnel*>(m_doc->FindSection("VPNIFACES")->CreateItem());
        EXPECT_EQ(mtu, tunnel->GetMTU()) << firmware;
        // Setting the "not given" value gives 65500 on both firmwares, not the default a new
        // tunnel would have.
        tunnel->SetMTU(0xFFFFFFFFu);
        EXPECT_EQ(65500u, tunnel->GetMTU());
    }
}

// Names the model does not hold stay in the 8.x line; the XML write names each in an ERROR,
// and the line is marked, so nothing goes silently.
TEST_F(IPsecTunnels, UnknownNamesAreKeptWrittenBackAndReported)
{
    MakeGroup();
    // The key, both proposal lists and the ID list are names that no queued record has, so four
    // references of this one tunnel fail together.
    CfgTunnelRec lists = Tunnel("lists", "nokey");
    Put(lists.ikeProposalList, "no-ike");
    Put(lists.ipsecProposalList, "no-esp");
    Put(lists.auth.idList, "no-ids");
    AddTunnel(lists);
    CfgTunnelRec certs = Tunnel("certs");
    // Kind 1 switches the tunnel from a pre-shared key to certificates. The key name "site" that
    // Tunnel() filled in is then not written.
    certs.auth.kind = 1;
    Put(certs.auth.hostCert, "no-host");
    // Root certificate names sit beside the tunnels, matched by position: an empty entry for
    // "lists", then "no-root" for "certs". Adding a tunnel in front means adding an entry here as
    // well.
    cfgfake::Next().tunnelRootCerts = {{}, {"no-root"}};
    AddTunnel(certs);
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    ASSERT_EQ(2, Tunnels()->GetItemCount());
    EXPECT_TRUE(m_doc->IsTextModeOnly());
    const std::string text = Section(0);
    for (const char* piece : {"AUTH ???? PSK { ??? ???  IDLIST no-ids CONN_AUTH  }\r\n",
                              "IKEPROPLIST no-ike IPSECPROPLIST no-esp AUTH  ",
                              "  AUTH Auth_certs CERT { HOSTCERT no-host ROOTCERT no-root  }\r\n"})
        EXPECT_NE(std::string::npos, text.find(piece)) << piece << text;
    // Written for its messages; the returned text is not needed. The 8.x write above keeps unknown
    // names in its lines, while this one reports them.
    Section(CFGWRITE_XML);
    const std::string messages = Messages();
    // The messages begin with the tunnel's name, so the two tunnels' reports can be told apart.
    for (const char* name : {"lists: the IKE proposal list \"no-ike\"", "lists: the IPsec proposal list \"no-esp\"",
                             "lists: the pre-shared key \"nokey\"", "lists: the ID list \"no-ids\"",
                             "certs: the host certificate \"no-host\"", "certs: the root certificate \"no-root\""})
        EXPECT_NE(std::string::npos, messages.find(name)) << name << messages;
}

TEST_F(IPsecTunnels, IdentitiesKeepTheirKindAndTexts)
{
    MakeGroup();
    // The identity mixes the characters that matter to a writer: an ampersand and quotes for
    // attributes, and a double hyphen, which an XML comment may not contain.
    CfgTunnelRec dn = Tunnel("dn", "site", "CN=gw, O=A&B \"x\"--y");
    dn.auth.localIdType = 5;
    AddTunnel(dn);
    CfgTunnelRec dns = Tunnel("dns");
    dns.gatewayByDns = 1;
    // With gatewayByDns set the address is null and the name in gatewayDns takes its place. The
    // element marks it with the prefix "dns:".
    dns.gateway = nullptr;
    Put(dns.gatewayDns, "peer<1>.example.com");
    AddTunnel(dns);
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    const std::string xml = Section(CFGWRITE_XML);
    EXPECT_NE(std::string::npos,
              xml.find("LocalIDType=\"DistinguishedName\" LocalIDValue=\"CN=gw, O=A&amp;B &quot;x&quot;--y\" "))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("RemoteEndpoint=\"dns:peer&lt;1&gt;.example.com\" ")) << xml;
    // The comment holds the identity without "--".
    EXPECT_NE(std::string::npos, xml.find("  <!--   ID loc_id_dn LDAP_DN \"CN=gw, O=A&B \\\"x\\\"- -y\"  CONN_ID")) << xml;
    // The 8.x line takes the angle brackets unchanged; escaping them is a matter for the XML form.
    EXPECT_NE(std::string::npos, Section(0).find("REMOTE_GW DNS { peer<1>.example.com }"));
    Messages();
}

// One cluster's documents: the master writes its own LOCAL_IP, the slave its SLAVE or SHARED
// one, and without either the slave's element leaves OriginatorIP out with a WARNING.
TEST_F(IPsecTunnels, ClusterSlaveGetsItsOwnOriginatorAddress)
{
    MakeGroup(kVpn | kHA);
    // The three tunnels go down the fallback: "slave" has a SLAVE and a SHARED address, "shared"
    // has just the SHARED one, and "alone" has neither.
    CfgTunnelRec slave = Tunnel("slave");
    Put(slave.localIp, "198.51.100.2");
    Put(slave.slaveLocalIp, "198.51.100.3");
    Put(slave.sharedLocalIp, "198.51.100.1");
    AddTunnel(slave);
    CfgTunnelRec shared = Tunnel("shared");
    Put(shared.localIp, "198.51.100.2");
    Put(shared.sharedLocalIp, "198.51.100.1");
    AddTunnel(shared);
    CfgTunnelRec alone = Tunnel("alone");
    Put(alone.localIp, "198.51.100.2");
    AddTunnel(alone);
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    EXPECT_NE(std::string::npos,
              Section(0).find("CONN slave  LOCAL_IP 198.51.100.2 SLAVE { LOCAL_IP 198.51.100.3 }  SHARED { LOCAL_IP "
                              "198.51.100.1 }  LOCAL_NET"));
    const std::string master = Section(CFGWRITE_XML | CFGWRITE_CLUSTER_MASTER | CFGWRITE_CLUSTER_MEMBER);
    EXPECT_EQ(3u, fltest::CountOf(master, "OriginatorIPType=\"Manual\" OriginatorIP=\"198.51.100.2\" ")) << master;
    // Also empties the queue, so the WARNING looked for at the end can come from the slave's write
    // alone.
    EXPECT_EQ(std::string::npos, Messages().find("WARNING"));
    const std::string slaveXml = Section(CFGWRITE_XML | CFGWRITE_CLUSTER_SLAVE | CFGWRITE_CLUSTER_MEMBER);
    EXPECT_EQ(std::string::npos, slaveXml.find("198.51.100.2")) << slaveXml;
    EXPECT_EQ(1u, fltest::CountOf(slaveXml, "OriginatorIP=\"198.51.100.3\" "));
    EXPECT_EQ(1u, fltest::CountOf(slaveXml, "OriginatorIP=\"198.51.100.1\" "));
    // Two of three tunnels. "alone" loses the type attribute along with the address, so no element
    // announces an originator address it does not give.
    EXPECT_EQ(2u, fltest::CountOf(slaveXml, "OriginatorIPType"));
    EXPECT_NE(std::string::npos, Messages().find("WARNING: alone: its LOCAL_IP belongs to the cluster master"));
}

// Hostile bytes as tunnel names, local identities, DNS gateways, XAUTH users and the comment
// lines before every tunnel (the fake hands out any bytes; the parser's rules let few through);
// checked in HostileNamesTest.cpp.
hostilesections::Written IPsecTunnelsHostile(bool useHostile)
{
    const std::vector<std::string>& hostile = fltest::HostileTexts();
    // Both runs build the same document and differ just in these texts, so their outputs can be
    // set side by side.
    auto text = [&](size_t k) { return useHostile ? hostile[k] : fltest::PlainText(k); };
    AddGroupRecords();
    auto& next = cfgfake::Next();
    std::string input = "IPSEC\r\nx\r\nx\r\nx\r\n";
    int32_t line = 4;
    const int32_t comments = static_cast<int32_t>(hostile.size());
    for (size_t k = 0; k < hostile.size(); ++k) {
        input += fltest::HostileCommentLines() + "x\r\n";
        line += comments + 1;
        CfgTunnelRec r = Tunnel(text(k).c_str(), "site", text(k).c_str());
        // Cycles through identity types 0, 1 and 2, so texts pass through different kinds of ID
        // line. Odd positions also use the text as a DNS gateway.
        r.auth.localIdType = static_cast<int32_t>(k % 3);
        if (k % 2) {
            r.gatewayByDns = 1;
            r.gateway = nullptr;
            Put(r.gatewayDns, text(k).c_str());
        }
        r.xauthClient = 1;
        Put(r.xauthUser, text(k).c_str());
        Put(r.xauthPassword, kXauthPassword);
        next.tunnels.push_back({CfgOrigin{0, line}, r});
    }
    input += "END\r\n";
    auto doc = fltest::LoadDocument(input, {.capabilities = kVpn | 0x40});
    CString out;
    EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
    return {out.Str(), ""};
}

}  // namespace

// The function above is in the unnamed namespace and cannot be called from another source file;
// this forwards to it under the declared name.
hostilesections::Written hostilesections::IPsecTunnels(bool hostile) { return IPsecTunnelsHostile(hostile); }
