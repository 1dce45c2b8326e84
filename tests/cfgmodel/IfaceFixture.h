// A document with the interface, address and DHCP sections for the model tests, loaded from
// the parser fake, and builders of the parser's records.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/interfaces/CFWCfgARPEntry.h"
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"
#include "cfgmodel/interfaces/CFWCfgDHCPServer.h"
#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgL2TPServer.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"
#include "cfgmodel/interfaces/CFWCfgPPPIface.h"
#include "cfgmodel/interfaces/CFWCfgPools.h"
#include "cfgmodel/interfaces/CFWCfgTunnelIfaces.h"
#include "cfgmodel/interfaces/CFWCfgVLAN.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestSupport.h"

namespace ifacetest {

// Builds parser records by hand and assembles a CFWCfg whose sections a test reaches through typed
// pointers. A test queues records in cfgfake::Next(), calls Make to create the document, then Load
// to parse and link it, or NewEth and NewObject to add items directly, and Write to get the text.
// Make has to come first, because the other methods go through m_doc and section pointers that are
// null until then. The fake, the message log and the auto-object number are shared outside the
// fixture, so they are reset around each test.
constexpr uint32_t kHA = 0x2;

// N is deduced from the array, so the limit always matches the field. A longer text is cut to N -
// 1 characters and still terminated: "abcdef" in a char[4] becomes "abc".
template <size_t N>
void Put(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}

// One interface record as the parser hands it out.
inline CfgIfaceRec Iface(const char* name, const char* kind, const char* ip, const char* broadcast)
{
    // Value initialization zeroes the record, so a field not set below reads as 0 or as an empty
    // text.
    CfgIfaceRec r{};
    Put(r.name, name);
    Put(r.kind.kindName, kind);
    // strcmp gives 0 on equality: exactly "null" becomes type 1, while every other kind, such as
    // "BUILTIN", becomes 4.
    r.kind.type = std::strcmp(kind, "null") == 0 ? 1 : 4;
    Put(r.ip, ip);
    Put(r.broadcast, broadcast);
    r.mtu = 0xFFFFFFFFu;
    return r;
}

inline CfgVlanRec Vlan(const char* name, const char* parent, uint16_t id, const char* ip, const char* broadcast)
{
    CfgVlanRec r{};
    Put(r.name, name);
    Put(r.parent, parent);
    r.vlanId = id;
    Put(r.ip, ip);
    Put(r.broadcast, broadcast);
    return r;
}

inline CfgIfaceGroupRec Group(const char* name, const char* members, uint8_t equivalent = 0)
{
    CfgIfaceGroupRec r{};
    Put(r.name, name);
    r.flags = equivalent;
    r.members = cfgfake::Text(members);
    return r;
}

// The routing tables the parser reports: main first, then the named ones.
inline void AddRouteTables(std::initializer_list<const char*> names)
{
    // One record serves for all tables; push_back stores a copy, so renaming it in the loop leaves
    // the queued ones alone. The names {"isp"} queue main with origin {0, 0}, then isp with {0,
    // 1}.
    CfgRouteTableRec table{};
    Put(table.name, "main");
    cfgfake::Next().routeTables.push_back({CfgOrigin{0, 0}, table});
    for (const char* name : names) {
        Put(table.name, name);
        cfgfake::Next().routeTables.push_back({CfgOrigin{0, 1}, table});
    }
}

class SectionsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
        ResetAutoObjectNumber();
    }
    void TearDown() override
    {
        // Records or messages a test left over would otherwise reach the next test, which may use
        // another fixture.
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // A document with the sections the interfaces use, in writing order.
    void Make(uint32_t capabilities = 0, uint32_t firmware = 8700000)
    {
        m_doc = std::make_unique<CFWCfg>("gw", "", 0, "", 0, capabilities, firmware, nullptr, "", nullptr);
        // Each assignment keeps the typed pointer while the section is handed to the document. The
        // order of these calls matters: Load and Write walk the sections by index.
        m_doc->AddSection(m_settings = new CFWCfgSettingsSect(m_doc.get()));
        m_doc->AddSection(m_netObjects = new CFWCfgNetObjectsSect(m_doc.get(), nullptr));
        m_doc->AddSection(m_ifaces = new CFWCfgIfacesSect(m_doc.get()));
        m_doc->AddSection(m_pppoes = new CFWCfgPPPoEIfacesSect(m_doc.get()));
        m_doc->AddSection(m_gres = new CFWCfgGREIfacesSect(m_doc.get()));
        m_doc->AddSection(m_clients = new CFWCfgPPTPL2TPIfacesSect(m_doc.get()));
        m_doc->AddSection(m_loopbacks = new CFWCfgLoopbackIfacesSect(m_doc.get()));
        m_doc->AddSection(m_ipPools = new CFWCfgIPPoolSect(m_doc.get()));
        m_doc->AddSection(m_l2tpServers = new CFWCfgPPTPL2TPServerIfacesSect(m_doc.get()));
        m_doc->AddSection(m_vlans = new CFWCfgVLANSect(m_doc.get()));
        m_doc->AddSection(m_groups = new CFWCfgIfaceGroupsSect(m_doc.get()));
        m_doc->AddSection(m_natPools = new CFWCfgNATPoolSect(m_doc.get()));
        m_doc->AddSection(m_arps = new CFWCfgARPSect(m_doc.get()));
        m_doc->AddSection(m_tables = new CFWCfgPBRTablesSect(m_doc.get()));
        m_doc->AddSection(m_relays = new CFWCfgDHCPRelaySect(m_doc.get(), nullptr));
        m_doc->AddSection(m_servers = new CFWCfgDHCPServerSect(m_doc.get(), nullptr));
        // Added last, so its turn in the writing pass comes after all the sections above. It has
        // no member because Write picks it by name.
        m_doc->AddSection(new CFWCfgAutoObjectsSect(m_doc.get()));
    }

    // Parses the text with the records given to the fake, then every section loads and links.
    bool Load(const std::string& text)
    {
        // Only 1 counts as success; otherwise no section gets to read anything.
        if (Cfg_ParseBuffer(text.c_str(), text.size()) != 1)
            return false;
        bool ok = true;
        // The condition on ok ends the loop at the first section that fails, and then also keeps
        // the linking loop from starting.
        for (int i = 0; i < m_doc->GetSectionCount() && ok; ++i)
            ok = m_doc->GetSection(i)->Parse();
        // Linking waits until every section has parsed, so a reference may point to an item of a
        // later section. Only -1 is a failure; 0 and positive results pass.
        for (int i = 0; i < m_doc->GetSectionCount() && ok; ++i)
            ok = m_doc->GetSection(i)->Link() != -1;
        // Comes after both loops, so the parser's data is still there while sections parse and
        // link; it also runs when one of them failed.
        Cfg_Cleanup();
        return ok;
    }

    // The three passes of a write over every section; the text of the named ones and of
    // AUTOCREATED_XMLOBJECTS.
    std::string Write(int flags, std::initializer_list<const char*> written)
    {
        // Both counters start afresh, so writing the same document twice numbers its groups and
        // auto objects from the same point.
        ResetCommentGroupId();
        ResetAutoObjectNumber();
        // Runs for all sections, including those whose text is not asked for, before the first one
        // writes.
        for (int i = 0; i < m_doc->GetSectionCount(); ++i)
            m_doc->GetSection(i)->BeginWrite(flags);
        CString out;
        CFWCfgDocList documents;
        for (int i = 0; i < m_doc->GetSectionCount(); ++i) {
            CFWCfgSect* section = m_doc->GetSection(i);
            bool wanted = section->GetSectionName() == "AUTOCREATED_XMLOBJECTS";
            // Once true, wanted stays true. An empty list therefore still writes
            // AUTOCREATED_XMLOBJECTS, and a name that no section has adds nothing.
            for (const char* name : written)
                wanted = wanted || section->GetSectionName() == name;
            if (wanted)
                section->Write(out, documents, flags);
        }
        for (int i = 0; i < m_doc->GetSectionCount(); ++i)
            m_doc->GetSection(i)->EndWrite(flags);
        return out.Str();
    }

    CFWCfgEthernet* NewEth(const char* name, const char* ip, const char* broadcast, const char* driver = "e1000")
    {
        // The cast is unchecked and relies on this section creating CFWCfgEthernet items. The
        // caller gets a plain pointer that the fixture does not delete.
        auto* e = static_cast<CFWCfgEthernet*>(m_ifaces->CreateItem());
        e->SetName(name);
        e->SetCard(driver, "", "", 1, 2, 0);
        e->SetAddress(m_doc->ResolveAddress(ip));
        e->SetBroadcast(m_doc->ResolveAddress(broadcast));
        e->SetPresent(1);
        return e;
    }

    CFWCfgNetObject* NewObject(const char* name, const char* address)
    {
        // Unchecked cast, as in NewEth. Here the address is passed on as text, whereas NewEth
        // resolves its addresses through the document first.
        auto* object = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
        object->SetName(name);
        object->SetAddress(address);
        return object;
    }

    // A second Make replaces this document and sets all the pointers below again, so section
    // pointers saved from the first one must not be used any more.
    std::unique_ptr<CFWCfg> m_doc;
    CFWCfgSettingsSect* m_settings = nullptr;
    CFWCfgNetObjectsSect* m_netObjects = nullptr;
    CFWCfgIfacesSect* m_ifaces = nullptr;
    CFWCfgVLANSect* m_vlans = nullptr;
    CFWCfgIPPoolSect* m_ipPools = nullptr;
    CFWCfgPPTPL2TPServerIfacesSect* m_l2tpServers = nullptr;
    CFWCfgNATPoolSect* m_natPools = nullptr;
    CFWCfgPPPoEIfacesSect* m_pppoes = nullptr;
    CFWCfgGREIfacesSect* m_gres = nullptr;
    CFWCfgPPTPL2TPIfacesSect* m_clients = nullptr;
    CFWCfgLoopbackIfacesSect* m_loopbacks = nullptr;
    CFWCfgIfaceGroupsSect* m_groups = nullptr;
    CFWCfgARPSect* m_arps = nullptr;
    CFWCfgPBRTablesSect* m_tables = nullptr;
    CFWCfgDHCPRelaySect* m_relays = nullptr;
    CFWCfgDHCPServerSect* m_servers = nullptr;
};

}  // namespace ifacetest
