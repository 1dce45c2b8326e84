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
#include "cfgmodel/helpers/CfgInlineList.h"
#include "cfgmodel/helpers/CfgStringIds.h"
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

// The 9.x built-in services the rules (and the IDS host lists) name for the kinds ICMP (every
// type), ALL and the standard set.
inline constexpr const char kCfgAllIcmpService[] = "all_icmp";
inline constexpr const char kCfgAllServicesService[] = "all_services";
inline constexpr const char kCfgAllTcpUdpIcmpService[] = "all_tcpudpicmp";

class CFWCfgServiceRefList : public CFWCfgTypedRefList<CFWCfgService> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};

CFWCfgObject* CfgRefFindAlg(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
class CFWCfgAlgRef : public CFWCfgTypedRef<CFWCfgItem, &CfgRefFindAlg> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};

// Port ranges, each with its low port in the low half and its high port in the high half.
// Most services give one or two, which stay in place.
using CfgPortRanges = CfgInlineList<uint32_t, 2>;

class CFWCfgService : public CFWCfgItem {
public:
    explicit CFWCfgService(CFWCfgSect* section);
    ~CFWCfgService() override;

    bool IsGroup() const override { return m_kind == CFGSVC_GROUP; }
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    // A rename the 8.x text cannot hold is refused (CFWCfgItem::RefuseSharedName): the
    // service's line begins with its name, and rules name it where they read their protocol
    // and group words.
    void RefuseName(const CString& name) const override;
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
    const std::vector<CFWCfgIcmpType>& GetIcmpTypes() const;
    const CFWCfgServiceRefList& GetMembers() const;
    CFWCfgItem* GetAlg() const { return m_rare ? m_rare->alg.GetTarget() : nullptr; }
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
        return m_incomplete || (m_rare && m_rare->unknownMembers) || (m_kind == CFGSVC_GROUP && GetMembers().GetCount() == 0) ||
               !AlgText().IsEmpty();
    }

private:
    CString GetAlgClause() const;
    bool WritesAlgClause() const;

    // The flags, the kind and a timeout first: they fill the entry base's tail.
    uint8_t m_icmpRet : 1 = 0;
    uint8_t m_synRelay : 1 = 0;
    uint8_t m_customTimeouts : 1 = 0;
    uint8_t m_allIcmpTypes : 1 = 1;
    uint8_t m_incomplete : 1 = 0;
    uint16_t m_kind = CFGSVC_TCP;
    uint32_t m_initialTimeout = 0;
    CString m_name;
    uint32_t m_establishTimeout = 0;
    uint32_t m_closingTimeout = 0;
    CfgPortRanges m_srcPorts;
    CfgPortRanges m_destPorts;  // a new service's is the one port 0

    // The IP protocol set (a bit each), made only for a set that is not every protocol (a
    // service of IP protocols): none stands for every protocol.
    using ProtocolSet = std::array<uint32_t, 8>;
    const ProtocolSet& Protocols() const;

    // What only some kinds and few services hold (an ALG and its session limit, a group's
    // members, listed ICMP types, a protocol set), made by the first load or setter that stores any: a load makes
    // services by the thousand, and most are port services without an ALG. Targets register
    // on the holders by their address, so the block lives as long as the service and never
    // moves them.
    struct RareParts {
        explicit RareParts(CFWCfgObject* owner) : alg(owner), members(owner) {}
        CFWCfgAlgRef alg;
        // The ALG's name when the model does not hold the ALG.
        CString algText;
        // Counts only beside an ALG.
        uint32_t maxSessions = 0;
        CFWCfgServiceRefList members;
        std::vector<CFWCfgIcmpType> icmpTypes;
        std::unique_ptr<ProtocolSet> protocols;
        // The member names that found no service, made only for a group that has one.
        std::unique_ptr<CStringArray> unknownMembers;
    };
    RareParts& Rare();
    const CString& AlgText() const;
    uint32_t MaxSessions() const { return m_rare ? m_rare->maxSessions : 0; }
    std::unique_ptr<RareParts> m_rare;
};

class CFWCfgServicesSect : public CFWCfgNamedRowsSect {
public:
    CFWCfgServicesSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    CFWCfgItem* FindItem(const char* name) override { return FindService(name, false); }
    // The built-in services the rules name: a service of such a name would share its element's.
    bool ReservesItemName(const char* name) const override;
    // Rules name the service: the parser keeps 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_SERVICE}; }

    // Case ignored, blanks around the name ignored; the parent sections after this one
    // when searchParent is set.
    CFWCfgService* FindService(const char* name, bool searchParent);
};
