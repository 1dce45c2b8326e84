// The IPSEC group over the parser fake: algorithm registries, proposal-list loading, the
// generated 8.x lines, key-size checks and the config-mode pool's forms.
#include <gtest/gtest.h>

#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/vpn/CFWCfgCfgModePool.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgmodel/vpn/CFWCfgPropLists.h"

namespace {

using namespace ifacetest;

// Capability bit the tests pass to Make. With 0 in its place a loaded proposal list is not counted
// as used, as ListsCountAsUsedOnlyWithVpn checks.
constexpr uint32_t kVpn = 0x1;

// Starts a record with no cipher or integrity flag set, so a test switches on just the algorithms
// it is about. The lifetimes come back in the generated text as "LIFE L3600_4096", and mode 2 as
// "ESP Tunnel"; changing them here changes the expected strings below.
CfgProposalListRec List(const char* name)
{
    CfgProposalListRec r{};
    Put(r.name, name);
    r.aesKeys = {0xFFFFFFFFu, 0, 0};
    r.blowfishKeys = {0xFFFFFFFFu, 0, 0};
    r.twofishKeys = {0xFFFFFFFFu, 0, 0};
    r.lifeSeconds = 3600;
    r.lifeKilobytes = 4096;
    r.mode = 2;
    return r;
}

class IPsec : public SectionsFixture {
protected:
    // Make has to run first, because the section is built on the m_doc it creates. Records for the
    // parser fake can be queued before or after this call, but must be there before Load.
    void MakeGroup(CFWCfgIPsecSect* parent = nullptr, uint32_t capabilities = kVpn)
    {
        Make(capabilities);
        m_doc->AddSection(m_group = new CFWCfgIPsecSect(m_doc.get(), parent));
    }
    // The cast is unchecked, so the index has to exist and the section has to be one of the two
    // proposal-list sections. Assert the item count first where a list might have been dropped.
    CFWCfgPropListBase* Ipsec(int i) { return static_cast<CFWCfgPropListBase*>(Lists("IPSEC_PROPLISTS")->GetItem(i)); }
    CFWCfgPropListBase* Ike(int i) { return static_cast<CFWCfgPropListBase*>(Lists("IKE_PROPLISTS")->GetItem(i)); }
    CFWCfgSect* Lists(const char* name) { return m_doc->FindSection(name); }

    // Plain pointer to the section handed to m_doc. It follows the latest MakeGroup, so a pointer
    // kept from an earlier call in the same test belongs to a replaced document.
    CFWCfgIPsecSect* m_group = nullptr;
};

TEST_F(IPsec, ListsLoadWithClampedSizesSharedAlgorithmsAndGeneratedNames)
{
    MakeGroup();
    CfgProposalListRec esp = List("esp1");
    esp.aes = 1;
    esp.aesKeys = {64, 512, 100};  // outside the table: 128..256, default falls back to 128
    esp.sha1 = 1;
    cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 10}, esp});
    // The name is chosen to collide: "esp1_1" is what the first proposal generated for list esp1
    // would be called. The generator has to step aside, which is why the text expected further
    // down says "esp1_1_1".
    CfgProposalListRec clash = List("esp1_1");
    clash.des3 = 1;
    clash.sha1 = 1;
    clash.mode = 1;
    cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 12}, clash});
    cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 13}, clash});  // equal: dropped
    CfgProposalListRec renamed = clash;
    // One extra algorithm is enough to make this record differ from the one before it, so it is
    // not dropped as a repeat. It stays as a second list called "esp1_1" and carries a pending
    // error.
    renamed.md5 = 1;
    cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 14}, renamed});  // same name, kept
    CfgProposalListRec ike = List("ike1");
    ike.nullCipher = 1;
    ike.des = 1;
    ike.sha1 = 1;
    cfgfake::Next().ikeProposalLists.push_back({CfgOrigin{0, 20}, ike});
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));

    // Four records went in: esp1, esp1_1, its exact repeat and the altered namesake. Three remain,
    // and the altered one moves up to index 2.
    ASSERT_EQ(3, Lists("IPSEC_PROPLISTS")->GetItemCount());
    EXPECT_FALSE(Ipsec(1)->HasPendingError());
    EXPECT_TRUE(Ipsec(2)->HasPendingError());
    // Id 5 is the table's AES entry. The requested 64 is raised to 128 and 512 is cut to 256, so
    // loading corrects sizes instead of refusing the list.
    const CFWCfgCipherAlg* aes = Ipsec(0)->FindCipher(5);
    ASSERT_NE(nullptr, aes);
    EXPECT_EQ(128u, aes->m_minKeySize);
    EXPECT_EQ(128u, aes->m_defaultKeySize);
    EXPECT_EQ(256u, aes->m_maxKeySize);
    // One SHA-1-96 object for every list that uses it.
    EXPECT_EQ(Ipsec(0)->FindIntegrity(1), Ipsec(1)->FindIntegrity(1));
    std::vector<CFWCfgIPsecAlg*> hmacs;
    m_group->CollectHmacs(hmacs);
    // The three lists name SHA-1 three times and MD5 once, yet two objects come back, because
    // lists share one object for an algorithm. The hash of the IKE list does not add a third.
    EXPECT_EQ(2u, hmacs.size());

    EXPECT_EQ("PROPOSAL esp1_1_1 ESP Tunnel CIPHER C_aes_128_128_256 HMAC sha1-96 LIFE L3600_4096\r\n"
              "  PROPOSALLIST esp1 esp1_1_1 \r\n\r\n",
              Ipsec(0)->GetCfgText().Str());
    // The null cipher has no proposal line but is enabled in the element.
    EXPECT_EQ("PROPOSAL ike1_1 IKE CIPHER C_des_64_64_64 HASH sha1 LIFE L3600_4096\r\n"
              "  PROPOSALLIST ike1 ike1_1 \r\n\r\n",
              Ike(0)->GetCfgText().Str());
    EXPECT_NE(std::string::npos, GetCfgItemXml(Ike(0), CFGWRITE_XML).Str().find("NULLEnabled=\"True\" DESEnabled=\"True\""));

    CString out;
    CFWCfgDocList documents;
    ASSERT_TRUE(m_group->Write(out, documents, CFGWRITE_NO_DESCRIPTIONS));
    // No proposal names the IKE list's null cipher, so no ALGORITHM line defines it: the text
    // read again writes the same.
    EXPECT_EQ(std::string::npos, out.Str().find("C_none_0_0_0")) << out.Str();
}

TEST_F(IPsec, ParentAlgorithmsAreReusedAndWrittenOnlyWhenTheGatewayUsesThem)
{
    auto parentDoc = std::make_unique<CFWCfg>("dom", "", 0, "", 1, kVpn, 8700000, nullptr, "", nullptr);
    auto* parent = new CFWCfgIPsecSect(parentDoc.get(), nullptr);
    parentDoc->AddSection(parent);
    // Registered in the parent before the child group exists, so the child's AddHash for the same
    // name can hand back this very object.
    CFWCfgHashAlg* md5 = parent->AddHash("md5");
    MakeGroup(parent);
    EXPECT_EQ(md5, m_group->AddHash("md5"));
    // A hash name the registry does not know gives null. Callers must check the result before they
    // use it.
    EXPECT_EQ(nullptr, m_group->AddHash("sha256"));
    EXPECT_EQ("sha1", m_group->AddHash("sha1")->GetName().Str());
    std::vector<CFWCfgIPsecAlg*> hashes;
    m_group->CollectHashes(hashes);
    ASSERT_EQ(1u, hashes.size());  // no lists or tunnels of its own, not a domain: own only
    EXPECT_EQ("sha1", hashes[0]->GetName().Str());
}

TEST_F(IPsec, KeySizeChecks)
{
    MakeGroup();
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    // A created list already has a lifetime, an AES cipher and an integrity algorithm. With a name
    // set it passes the earlier checks, so the cases below reach the key-size checks.
    auto* list = static_cast<CFWCfgPropListBase*>(Lists("IPSEC_PROPLISTS")->CreateItem());
    list->SetName("l");
    // Sizes are in bits. 160 lies within 128..256 but leaves 32 when divided by 64; 124 leaves 4
    // when divided by 8. A minimum of 256 over a maximum of 192 is reported as such, although the
    // preferred 192 is also below the minimum. 64 is a proper multiple but lies under the 128 AES
    // starts at.
    struct Case {
        int32_t id;
        uint32_t minimum, preferred, maximum;
        const char* error;
    } cases[] = {
        {5, 128, 128, 256, ""},
        {5, 128, 160, 256, "aes: key size must be multiple of 64"},
        {2, 124, 128, 448, "Blowfish: key size must be multiple of 8"},
        {5, 256, 192, 192, "Invalid keysize in cipher 'aes'. Min exceeds max."},
        {4, 128, 256, 192, "Invalid prefered keysize in cipher 'Twofish'. Please insert a keysize between 128--192."},
        {5, 64, 128, 256, "Invalid keysize in cipher 'aes'. Valid keysizes are 128--256 bits."},
    };
    for (const Case& c : cases) {
        // Clear what the previous case left. The Blowfish entry with minimum 124, for one, would
        // otherwise stay in the list and fail the cases after it.
        list->RemoveCipher(5);
        list->RemoveCipher(2);
        list->RemoveCipher(4);
        list->SetCipher(c.id, c.minimum, c.preferred, c.maximum);
        EXPECT_EQ(c.error[0] == '\0', list->Validate()) << c.error;
        // The text belongs to the Validate call just above, and it is empty after a successful
        // one. Reading it before Validate would show the previous case.
        EXPECT_EQ(c.error, list->GetErrorText().Str());
    }
}

// Lists count as used only on a gateway with VPN; without a CFGMODEPOOL line there is no pool.
TEST_F(IPsec, ListsCountAsUsedOnlyWithVpn)
{
    for (uint32_t capabilities : {0u, kVpn}) {
        MakeGroup(nullptr, capabilities);
        CfgProposalListRec esp = List("esp1");
        esp.aes = 1;
        esp.sha1 = 1;
        cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 10}, esp});
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        // The list is loaded in both rounds; what changes is whether it counts as used. The XML
        // write below follows the same rule, so without VPN the element is left out and Write
        // still succeeds.
        EXPECT_EQ(capabilities == kVpn, m_group->HasUsedObjects(true, m_doc.get())) << capabilities;
        EXPECT_EQ(nullptr, static_cast<CFWCfgCfgModePoolSect*>(m_doc->FindSection("CFGMODEPOOL"))->GetPool());
        CString out;
        CFWCfgDocList documents;
        ASSERT_TRUE(m_group->Write(out, documents, CFGWRITE_XML));
        EXPECT_EQ(capabilities == kVpn, out.Str().find("<IPsecAlgorithms Name=\"esp1\"") != std::string::npos);
    }
}

// Validate stops at the first failing check: name, lifetime, cipher, integrity, key sizes.
TEST_F(IPsec, ListValidationStopsAtTheFirstFailingCheck)
{
    MakeGroup();
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    // A list whose section has no group gets no lifetime, cipher or integrity algorithm.
    CFWCfgIPsecPropListsSect orphans(m_doc.get(), nullptr, nullptr);
    // Rows break later checks together with the one they expect, which is what proves the order.
    // "1st" also lacks a lifetime, a cipher and an integrity algorithm, yet the name is what gets
    // reported.
    struct Case {
        const char* name;
        bool orphan, noCipher, noIntegrity;
        const char* error;
    } cases[] = {
        {"esp1", false, false, false, ""},
        {"", false, false, false, "The name of this Proposal List has to be specified."},
        {"1st", true, true, true, "The name \"1st\" has to begin with a letter."},
        {"esp1", true, false, false, "No valid lifetime is specified for this proposallist."},
        {"esp1", false, true, true, "No valid cipher is specified for this proposal."},
        {"esp1", false, false, true, "No valid integrity algorithm is specified for this proposal list"},
    };
    for (const Case& c : cases) {
        CFWCfgSect* section = c.orphan ? static_cast<CFWCfgSect*>(&orphans) : Lists("IPSEC_PROPLISTS");
        auto* list = static_cast<CFWCfgPropListBase*>(section->CreateItem());
        list->SetName(c.name);
        if (c.noCipher)
            list->RemoveCipher(5);
        if (c.noIntegrity)
            list->RemoveIntegrity(1);
        EXPECT_EQ(c.error[0] == '\0', list->Validate()) << c.error;
        EXPECT_EQ(c.error, list->GetErrorText().Str());
        // Four rows use the name "esp1", so the list goes before the next row creates its own. The
        // pointer must not be used after this.
        list->DoDelete();
    }
    // A cipher type the table does not know gives no object; the list keeps what it had.
    auto* list = static_cast<CFWCfgPropListBase*>(Lists("IPSEC_PROPLISTS")->CreateItem());
    list->SetCipherByType("serpent-cbc", 128, 128, 256);
    // Index 1 would be a second cipher. The created list has its AES entry at index 0, and the
    // unknown type added nothing behind it.
    EXPECT_EQ(nullptr, list->GetCipher(1));
    EXPECT_NE(nullptr, list->FindCipher(5));
}

// A failing sub-section makes the group's Parse answer 0, after every sub-section has parsed.
TEST_F(IPsec, AFailingSubSectionFailsTheLoadAfterAllParsed)
{
    MakeGroup();
    // A pool section that holds its entry already refuses a second pool.
    ASSERT_NE(nullptr, m_doc->FindSection("CFGMODEPOOL")->CreateItem());
    CfgProposalListRec esp = List("esp1");
    esp.aes = 1;
    esp.sha1 = 1;
    cfgfake::Next().ipsecProposalLists.push_back({CfgOrigin{0, 10}, esp});
    CfgProposalListRec ike = List("ike1");
    ike.des3 = 1;
    ike.md5 = 1;
    cfgfake::Next().ikeProposalLists.push_back({CfgOrigin{0, 11}, ike});
    // The load fails although both proposal lists are good. A caller that gets false still has a
    // partly filled document, not an empty one.
    EXPECT_FALSE(Load("IPSEC\r\nEND\r\n"));
    // The sub-sections after the pool parsed all the same.
    EXPECT_EQ(1, Lists("IKE_PROPLISTS")->GetItemCount());
    EXPECT_EQ(1, Lists("IPSEC_PROPLISTS")->GetItemCount());
}

TEST_F(IPsec, ConfigModePoolForms)
{
    MakeGroup();
    CfgIpPoolRec ipPool{};
    Put(ipPool.name, "clients");
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 3}, ipPool});
    CfgConfigModePoolRec record{};
    Put(record.ipPoolName, "clients");
    // The record carries a named pool and an address range with netmask and DNS server. The named
    // pool wins in both written forms, and the range, NET_MASK and DNS1 stay out until
    // SetIPPool(nullptr) below. The DHCP server is written either way.
    record.pool = cfgfake::Text("10.5.0.0/24");
    Put(record.netmask, "255.255.255.0");
    Put(record.dnsServer, "10.0.0.53");
    Put(record.dhcpServer, "10.0.0.67");
    cfgfake::Next().configModePool = {CfgOrigin{1, 9}, record};
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    auto* sect = static_cast<CFWCfgCfgModePoolSect*>(m_doc->FindSection("CFGMODEPOOL"));
    CFWCfgCfgModePool* pool = sect->GetPool();
    ASSERT_NE(nullptr, pool);
    EXPECT_FALSE(pool->IsDisabled());
    // The section holds a single pool, so creating another one answers null and leaves the first
    // in place.
    EXPECT_EQ(nullptr, sect->CreateItem());
    EXPECT_EQ("CFGMODEPOOL  IPPOOL clients DHCP1 10.0.0.67 \r\n", pool->GetCfgText().Str());
    EXPECT_EQ("<ConfigModePool IPPoolType=\"PreDefined\" IPPool=\"clients\" DHCP=\"10.0.0.67\" />\r\n",
              GetCfgItemXml(pool, CFGWRITE_XML).Str());
    EXPECT_TRUE(pool->Validate()) << pool->GetErrorText().Str();
    // Dropping the reference brings out the values kept from the record since the load, so the
    // pool is still valid without its named pool.
    pool->SetIPPool(nullptr);
    EXPECT_EQ("CFGMODEPOOL  POOL 10.5.0.0/24  NET_MASK 255.255.255.0 DNS1 10.0.0.53 DHCP1 10.0.0.67 \r\n",
              pool->GetCfgText().Str());
    EXPECT_TRUE(pool->Validate()) << pool->GetErrorText().Str();
    // Now neither a named pool nor a range is left, and Validate has nothing to accept.
    pool->m_pool.SetTarget(nullptr);
    EXPECT_FALSE(pool->Validate());
    EXPECT_NE(std::string::npos, pool->GetErrorText().Str().find("IP Pool")) << pool->GetErrorText().Str();
}

}  // namespace
