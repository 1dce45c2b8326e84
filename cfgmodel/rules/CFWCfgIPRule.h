// RULES: the main IP rule set. `CFWCfgIPRuleBase` holds what an IP rule has beyond the rule
// bases (action, logging, options, address translation, server load balancing, multiplex
// destinations, the rule set a Goto jumps to); the named rule tables share it and the rule-set
// section base `CFWCfgIPRuleSetSectBase`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"

class CFWCfgNATPool;

enum : int32_t {
    CFGIPRULE_DROP = 0,
    CFGIPRULE_REJECT = 1,
    CFGIPRULE_FWDFAST = 2,
    CFGIPRULE_ALLOW = 3,
    CFGIPRULE_NAT = 4,
    CFGIPRULE_SAT = 5,
    CFGIPRULE_SLB_SAT = 6,
    CFGIPRULE_MULTIPLEX_SAT = 7,
    CFGIPRULE_GOTO = 8,
    CFGIPRULE_RETURN = 9,
};

// SAT methods.
enum : int32_t {
    CFGSAT_TRANSPOSE = 0,
    CFGSAT_ALL_TO_ONE = 1,
    CFGSAT_LOAD_BALANCE = 2,
    CFGSAT_MULTIPLEX = 3,
    CFGSAT_MULTIPLEX_IGMP = 4,
};

// One multiplex copy: an interface, an address, or both. The rule's reference lists keep
// both registered, so a deleted target leaves the pair.
struct CFWCfgMultiplexDestination {
    CFWCfgObject* iface = nullptr;
    CFWCfgNetObject* address = nullptr;
};

class CFWCfgIPRuleBase : public CFWCfgPipeChainRule {
public:
    explicit CFWCfgIPRuleBase(CFWCfgSect* section);
    ~CFWCfgIPRuleBase() override;

    bool DropsMatches() const override { return m_action == CFGIPRULE_DROP || m_action == CFGIPRULE_REJECT; }
    bool Validate() override;
    CString GetCfgText() const override;
    // Put together in the thread's element string and appended whole (rules come by the
    // thousand: no string of its own per rule).
    void AppendXml(CString& out, int flags) override;
    // Mode 0 the action keyword, 1 its description.
    CString GetDescription(int flags) const override;
    CString GetExtraServiceText() const override;
    CString GetExtraPortText() const override;
    void OnReferencedObjectDeleted(CFWCfgObject* object) override;

    // Case ignored; an unknown keyword gives Drop.
    void SetActionByName(const char* keyword);
    // Values of 10 or more are ignored. SLB_SAT sets the load-balancing SAT method too.
    void SetAction(int32_t action);
    int32_t GetAction() const { return m_action; }
    CString GetActionKeyword() const;
    CString GetActionDescription() const;

    void SetSecure(uint32_t on) { StoreBits(m_secure != (on != 0), [&] { m_secure = on != 0; }); }
    void SetICMPReturn(uint32_t on) { StoreBits(m_icmpRet != (on != 0), [&] { m_icmpRet = on != 0; }); }
    void SetSetDest(uint32_t on) { StoreBits(m_setDest != (on != 0), [&] { m_setDest = on != 0; }); }
    void SetNewPort(uint16_t port);
    void SetTranslationAddress(CFWCfgObject* address);
    CFWCfgNetObject* GetTranslationAddress() const;
    void SetNoNew(uint32_t on) { StoreBits(m_noNew != (on != 0), [&] { m_noNew = on != 0; }); }
    void SetSynRelay(uint32_t on) { StoreBits(m_synRelay != (on != 0), [&] { m_synRelay = on != 0; }); }
    // Values outside 0..4 are ignored.
    void SetSATMethod(int32_t method);
    int32_t GetSATMethod() const { return m_satMethod; }
    void SetNATPool(CFWCfgObject* pool);
    CFWCfgItem* GetNATPool() const;
    void SetSLBServers(CFWCfgObject* servers) { LoadBalancingParts().servers.SetTarget(servers); }

    void SetTCPMonitor(uint32_t on) { SetDword(LoadBalancingParts().tcpMonitor, on != 0); }
    void SetTCPMonitorSharedIP(uint32_t on) { SetDword(LoadBalancingParts().tcpMonitorSharedIP, on != 0); }
    void SetTCPMonitorInterval(uint32_t ms) { SetDword(LoadBalancingParts().tcpMonitorInterval, ms); }
    void SetTCPMonitorMaxLoss(uint16_t count) { SetShort(LoadBalancingParts().tcpMonitorMaxLoss, count); }
    void SetTCPMonitorPorts(const uint32_t* ports, uint32_t count);
    void SetPingMonitor(uint32_t on) { SetDword(LoadBalancingParts().pingMonitor, on != 0); }
    void SetPingMonitorSharedIP(uint32_t on) { SetDword(LoadBalancingParts().pingMonitorSharedIP, on != 0); }
    void SetPingMonitorInterval(uint32_t ms) { SetDword(LoadBalancingParts().pingMonitorInterval, ms); }
    void SetPingMonitorMaxLoss(uint16_t count) { SetShort(LoadBalancingParts().pingMonitorMaxLoss, count); }
    void SetStickiness(int32_t mode) { SetDword(LoadBalancingParts().stickiness, mode); }
    void SetStickinessNetSize(uint16_t size) { SetShort(LoadBalancingParts().stickinessNetSize, size); }
    void SetStickinessIdleTimeout(uint16_t seconds) { SetShort(LoadBalancingParts().stickinessIdleTimeout, seconds); }
    void SetStickinessMaxSlots(uint32_t slots) { SetDword(LoadBalancingParts().stickinessMaxSlots, slots); }
    void SetDistribution(int32_t mode) { SetDword(LoadBalancingParts().distribution, mode); }
    void SetDistributionWindowTime(uint32_t seconds) { SetDword(LoadBalancingParts().distributionWindowTime, seconds); }
    void SetMonitorRoutingTable(CFWCfgSect* table) { LoadBalancingParts().monitorRoutingTable.SetTarget(table); }

    // Refused (0) when both are null or the pair is held already.
    int AddMultiplexDestination(CFWCfgObject* iface, CFWCfgNetObject* address);
    int GetMultiplexCount() const
    {
        return HasMultiplex() ? static_cast<int>(m_ipExtras->multiplex->pairs.size()) : 0;
    }
    const CFWCfgMultiplexDestination* GetMultiplexDestination(int index) const;
    void ReverseMultiplexDestinations();
    void SetMultiplexAllToOne(uint32_t on) { SetDword(MultiplexParts().allToOne, on != 0); }
    void SetMultiplexRequireIGMP(uint32_t on) { SetDword(MultiplexParts().requireIGMP, on != 0); }
    void SetGotoRuleSet(const CString& name);
    const CString& GetGotoRuleSet() const;

    // A none name clears the receiver; any other is looked up in LOGHOSTS (with parents).
    int SetLogReceiverByName(const char* name);
    CString GetLogReceiverName() const;
    bool Logs() const { return !m_logReceiver.IsEmpty(); }
    // A load sets -1 (none), 0..7 or 100 (default); a value a byte cannot hold names no
    // severity either and is stored as -1.
    void SetLogSeverity(int32_t severity);
    // The parser's names, case ignored; empty gives 100 (default), unknown -1.
    void SetLogSeverityName(const char* name);
    int32_t GetLogSeverity() const { return m_logSeverity; }
    CString GetLogSeverityText() const;

    // What a load could not hold, named in a WARNING of each XML write (the line is marked).
    void NoteLost(const CString& what) { IPParts().lost.Note(what); }

    // The row's own fields after the bases' loaders (those of RULES and the rule tables).
    void LoadIPRuleFromRecord(const CfgRuleRec& record, int32_t line);

protected:
    bool IsAllowOrNat() const { return m_action == CFGIPRULE_ALLOW || m_action == CFGIPRULE_NAT; }
    bool HasPortService() const;
    CString GetTranslationText() const;
    // The multiplex copies as the 8.x line gives them ("{ IFACE lan }, { IPADDR ... }").
    CString MultiplexTargetsText() const;
    CString GetSatText() const;
    // True when the rule is to be written disabled: every multiplex copy goes to an interface
    // that carries no traffic.
    bool AppendTranslationXml(std::string& xml);
    void AppendSatXml(std::string& xml);

    uint16_t NewPort() const { return m_translation ? m_translation->newPort : 0; }

    // Byte-sized fields: a load makes rules by the ten thousand.
    int8_t m_logSeverity = -1;
    // The action (0..9) and the SAT method (0..4): their setters refuse any other value.
    uint8_t m_action : 4 = CFGIPRULE_DROP;
    uint8_t m_satMethod : 3 = CFGSAT_TRANSPOSE;
    // Yes-or-no flags.
    uint8_t m_secure : 1 = 0;
    uint8_t m_icmpRet : 1 = 0;
    uint8_t m_setDest : 1 = 1;
    uint8_t m_noNew : 1 = 0;
    uint8_t m_synRelay : 1 = 0;
    // The translation address, the NAT pool and the new port: made by the first setter that
    // stores one (only translating rules have them); a rule without it has none.
    struct Translation {
        explicit Translation(CFWCfgObject* owner) : address(owner), pool(owner) {}
        CFWCfgNetObjectRef address;
        CFWCfgNATPoolRef pool;
        uint16_t newPort = 0;
    };
    Translation& TranslationParts();
    std::unique_ptr<Translation> m_translation;
    // Load balancing (SLB SAT) and multiplex SAT settings: few rules have either, so each is a
    // block of its own made by its first setter; a rule without it answers the defaults.
    struct LoadBalancing {
        explicit LoadBalancing(CFWCfgObject* owner) : servers(owner), monitorRoutingTable(owner) {}
        CFWCfgNetObjectRef servers;
        uint32_t tcpMonitor = 0;
        uint32_t tcpMonitorSharedIP = 0;
        uint32_t tcpMonitorInterval = 10000;
        uint16_t tcpMonitorMaxLoss = 5;
        std::vector<uint32_t> tcpMonitorPorts;  // at most 16
        uint32_t pingMonitor = 0;
        uint32_t pingMonitorSharedIP = 0;
        uint32_t pingMonitorInterval = 10000;
        uint16_t pingMonitorMaxLoss = 5;
        int32_t stickiness = 2;
        uint16_t stickinessNetSize = 24;
        uint16_t stickinessIdleTimeout = 30;
        uint32_t stickinessMaxSlots = 2048;
        int32_t distribution = 0;
        uint32_t distributionWindowTime = 10;
        CFWCfgRoutingTableRef monitorRoutingTable;
    };
    struct Multiplex {
        explicit Multiplex(CFWCfgObject* owner) : interfaces(owner), addresses(owner) {}
        std::vector<CFWCfgMultiplexDestination> pairs;
        CFWCfgIfaceRefList interfaces;
        CFWCfgNetObjectRefList addresses;
        uint32_t allToOne = 0;
        uint32_t requireIGMP = 1;
    };
    LoadBalancing& LoadBalancingParts();
    const LoadBalancing& GetLoadBalancing() const;
    Multiplex& MultiplexParts();
    bool HasMultiplex() const { return m_ipExtras && m_ipExtras->multiplex; }
    // What only a few rules hold (load balancing, multiplex SAT, a Goto's rule set, parts a
    // load could not hold), in a block made by the first setter that stores any.
    struct IPExtras {
        std::unique_ptr<LoadBalancing> loadBalancing;
        std::unique_ptr<Multiplex> multiplex;
        CString gotoRuleSet;
        CfgLostParts lost;
    };
    IPExtras& IPParts();
    std::unique_ptr<IPExtras> m_ipExtras;
    CFWCfgLogReceiverRef m_logReceiver;
};

class CFWCfgIPRule : public CFWCfgIPRuleBase {
public:
    using CFWCfgIPRuleBase::CFWCfgIPRuleBase;
    bool Validate() override { return CFWCfgIPRuleBase::Validate(); }
};

// The section base of the rule sets of IP rules: Parse reads the rule set GetRuleSetName names.
class CFWCfgIPRuleSetSectBase : public CFWCfgRuleListSectBase {
public:
    using CFWCfgRuleListSectBase::CFWCfgRuleListSectBase;

    bool Parse() override;
    virtual CString GetRuleSetName() const = 0;
};

class CFWCfgRulesSect : public CFWCfgIPRuleSetSectBase {
public:
    explicit CFWCfgRulesSect(CFWCfg* document);

    CFWCfgItem* CreateItem() override;
    CString GetRuleSetName() const override { return CString(); }
    // In XML the rules stand inside the main IPRuleSet.
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};
