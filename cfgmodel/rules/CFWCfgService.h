// SERVICES: named protocol definitions (TCP/UDP port sets, ICMP message sets, IP protocol
// sets and groups of services) that rules, ALGs and list hosts name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/rules/CFWCfgNamedRowsSect.h"

struct CfgServiceDef;

enum : uint16_t {
    CFGSVC_TCP = 1,
    CFGSVC_UDP = 2,
    CFGSVC_TCPUDP = 3,
    CFGSVC_ICMP = 4,
    CFGSVC_IPPROTO = 5,
    CFGSVC_GROUP = 6,
    CFGSVC_ALL = 7,
};

class CFWCfgServiceRefList : public CFWCfgTypedRefList<CFWCfgService> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};

CFWCfgObject* CfgRefFindAlg(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
class CFWCfgAlgRef : public CFWCfgTypedRef<CFWCfgItem, &CfgRefFindAlg> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};

// A port range: low in the low half, high in the high half.
using CfgPortRanges = std::vector<uint32_t>;

class CFWCfgService : public CFWCfgItem {
public:
    explicit CFWCfgService(CFWCfgSect* section);
    ~CFWCfgService() override;

    bool IsGroup() const override { return m_kind == CFGSVC_GROUP; }
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int flags) const override;

    // 1 when the definition was taken, 0 for none or a kind the model does not know.
    int LoadFromRecord(const CfgServiceDef* definition);
    // Fills a group's members from the parser's text (names separated by blanks); answers
    // the number added. Names that find no service are added to `unknown` when given.
    int SetMembersFromText(const char* text, CStringArray* unknown = nullptr);
    bool IsSameService(const CFWCfgService& other) const;

    uint16_t GetKind() const { return m_kind; }
    void SetKind(uint16_t kind) { SetShort(m_kind, kind); }
    const CfgPortRanges& GetSourcePorts() const { return m_srcPorts; }
    const CfgPortRanges& GetDestPorts() const { return m_destPorts; }
    void SetPorts(const CfgPortRanges& source, const CfgPortRanges& destination);
    bool MatchesAllIcmpTypes() const { return m_allIcmpTypes != 0; }
    const std::vector<CFWCfgIcmpType>& GetIcmpTypes() const { return m_icmpTypes; }
    const CFWCfgServiceRefList& GetMembers() const { return m_members; }
    CFWCfgItem* GetAlg() const { return m_alg.GetTarget(); }
    bool IsProtocolSet(unsigned protocol) const { return (Protocols()[(protocol >> 5) & 7] >> (protocol & 31)) & 1; }
    // "1, 6, 17" / "0-255": the runs of the protocol set.
    CString GetProtocolText() const;
    // The kind's parameters as the 8.x line writes them.
    CString GetParameterText() const;
    // Something of the parser's definition could not be held (a member that names no
    // service, a definition cut short, a group left empty, an ALG the model does not hold):
    // its line is marked.
    bool HasLostParts() const
    {
        return m_incomplete || m_unknownMembers || (m_kind == CFGSVC_GROUP && m_members.GetCount() == 0) ||
               !m_algText.IsEmpty();
    }

private:
    CString GetAlgClause() const;
    bool WritesAlgClause() const;

    CString m_name;
    CFWCfgAlgRef m_alg;
    // The numbers and flags together, without holes between them: a load makes services by
    // the thousand, and a byte for each flag keeps a service in a smaller malloc chunk.
    uint32_t m_maxSessions = 0;
    uint32_t m_initialTimeout = 0;
    uint32_t m_establishTimeout = 0;
    uint32_t m_closingTimeout = 0;
    uint16_t m_kind = CFGSVC_TCP;
    uint8_t m_icmpRet = 0;
    uint8_t m_synRelay = 0;
    uint8_t m_customTimeouts = 0;
    uint8_t m_allIcmpTypes = 1;
    bool m_incomplete = false;
    CfgPortRanges m_srcPorts;
    CfgPortRanges m_destPorts{0};
    std::vector<CFWCfgIcmpType> m_icmpTypes;
    // The IP protocol set (a bit each), made only for a set that is not every protocol (a
    // service of IP protocols): none stands for every protocol.
    using ProtocolSet = std::array<uint32_t, 8>;
    const ProtocolSet& Protocols() const;
    std::unique_ptr<ProtocolSet> m_protocols;
    CFWCfgServiceRefList m_members;
    // The ALG's name when the model does not hold the ALG.
    CString m_algText;
    // The member names that found no service, made only for a group that has one.
    std::unique_ptr<CStringArray> m_unknownMembers;
};

class CFWCfgServicesSect : public CFWCfgNamedRowsSect {
public:
    CFWCfgServicesSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    CFWCfgItem* FindItem(const char* name) override { return FindService(name, false); }

    // Case ignored, blanks around the name ignored; the parent sections after this one
    // when searchParent is set.
    CFWCfgService* FindService(const char* name, bool searchParent);
};
