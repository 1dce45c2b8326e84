// The bases every rule of the rule sets is built from, one part of a rule each: the
// traffic filter (interfaces and networks), the schedule and service, the pipe chains and
// precedence; and the plain section base of the rule sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "platform/CString.h"

struct CfgRuleRec;
struct CfgLogOptionsRec;

// What a row named and the model does not hold (an interface, a network, a pipe ...), kept
// from the load: every XML write names each in a WARNING "<rule>: <what>.". The loaders have
// marked the row's line.
class CfgLostParts {
public:
    // "<kind> <name> is not known and is left out"; nothing for an empty or "none" name.
    void NoteUnknown(const char* kind, const CString& name);
    void Note(const CString& what);
    void Report(const CString& label) const;
    const std::vector<CString>& Get() const;

private:
    // Made by the first part noted: nearly every rule of a load holds none, and a load makes
    // rules by the ten thousand.
    std::unique_ptr<std::vector<CString>> m_lost;
};

// The XLOG part of a rule-like row read at `line`: the receiver by name (a name no receiver
// answers is noted lost and marks the line); the answer is the severity: the row's when it
// names a receiver, else 5 before firmware 8.70 and 100 (default) from it on.
int32_t LoadRuleLog(CFWCfgLogReceiverRef& receiver, const CfgLogOptionsRec& log, int32_t line, CfgLostParts& lost);
// 8.x "XLOG { Dest <receiver> <severity> } " with a receiver, else empty.
CString RuleLogText(const CFWCfgLogReceiverRef& receiver, int32_t severity);
// 9.x LogEnabled="True" LogSeverity=<name> with a receiver, else LogEnabled="False".
void AppendRuleLogXml(CString& xml, const CFWCfgLogReceiverRef& receiver, int32_t severity);

// Inline service kinds of a rule (the 8.x service keyword when the rule names no service).
enum : uint16_t {
    CFGRULESVC_NONE = 0,
    CFGRULESVC_TCP = 1,
    CFGRULESVC_UDP = 2,
    CFGRULESVC_PORTS = 3,  // TCP and UDP
    CFGRULESVC_ICMP = 4,
    CFGRULESVC_IPPROTO = 5,
    CFGRULESVC_ALL = 7,
    CFGRULESVC_STANDARD = 8,  // TCP, UDP and ICMP
    CFGRULESVC_NONSTD = 9,    // every protocol but TCP, UDP and ICMP
    CFGRULESVC_IPSEC = 10,    // ESP and AH
};

// Precedence modes of a pipe chain rule.
enum : int32_t {
    CFGRULEPREC_FROM_PIPE = 0,
    CFGRULEPREC_FIXED = 1,
    CFGRULEPREC_MAP_DSCP = 2,
};

// The traffic filter: the rule's name, source and destination interface (or interface group)
// and network.
class CFWCfgFilterRule : public CFWCfgItem {
public:
    explicit CFWCfgFilterRule(CFWCfgSect* section);
    ~CFWCfgFilterRule() override;

    // The name (at most 31 characters, may be empty), a source interface and both networks.
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    CString GetDescription(int flags) const override;

    CFWCfgItem* GetSourceInterface() const { return m_sourceInterface.GetTarget(); }
    CFWCfgItem* GetDestinationInterface() const { return m_destinationInterface.GetTarget(); }
    CFWCfgNetObject* GetSourceNetwork() const { return m_sourceNetwork.GetTarget(); }
    CFWCfgNetObject* GetDestinationNetwork() const { return m_destinationNetwork.GetTarget(); }
    void SetSourceInterface(CFWCfgObject* target) { m_sourceInterface.SetTarget(target); }
    void SetDestinationInterface(CFWCfgObject* target) { m_destinationInterface.SetTarget(target); }
    void SetSourceNetwork(CFWCfgObject* target) { m_sourceNetwork.SetTarget(target); }
    void SetDestinationNetwork(CFWCfgObject* target) { m_destinationNetwork.SetTarget(target); }

    // The name, interfaces and networks of a parser row read at `line`: names through the
    // document's lookups; one the model cannot hold (nothing answers it, or an address
    // expression it cannot represent) leaves the reference empty and marks the line.
    void LoadFilterFromRecord(const CfgRuleRec& record, int32_t line);
    CString GetIfaceFieldName(const CFWCfgRefHolder* holder) const override;

protected:
    CString m_name;
    CFWCfgNetObjectRef m_sourceNetwork;
    CFWCfgIfaceRef m_sourceInterface;
    CFWCfgNetObjectRef m_destinationNetwork;
    CFWCfgIfaceRef m_destinationInterface;
};

// Adds the schedule (a named one, or a time specification of the rule's own) and the
// service (a named one, or one described inline).
class CFWCfgServiceRule : public CFWCfgFilterRule {
public:
    explicit CFWCfgServiceRule(CFWCfgSect* section);
    ~CFWCfgServiceRule() override;

    // The filter's checks, then the inline service, then an own time specification without
    // any day range.
    bool Validate() override;
    // Option keywords of a derived rule, written after the service keyword and before the
    // port ranges of the 8.x service text.
    virtual CString GetExtraServiceText() const;
    virtual CString GetExtraPortText() const;

    // Inline service.
    void SetServiceType(const char* keyword);  // case ignored; an unknown word gives kind 0
    void SetServiceKind(uint16_t kind) { SetShort(m_serviceKind, kind); }
    void SetSourcePortLow(uint16_t port) { SetShort(m_sourcePortLow, port); }
    void SetSourcePortHigh(uint16_t port) { SetShort(m_sourcePortHigh, port); }
    void SetDestPortLow(uint16_t port) { SetShort(m_destPortLow, port); }
    void SetDestPortHigh(uint16_t port) { SetShort(m_destPortHigh, port); }
    void SetICMPEchoReply(uint32_t on) { SetIcmpTypeBit(kIcmpEchoReply, on); }
    void SetICMPDestUnreachable(uint32_t on) { SetIcmpTypeBit(kIcmpDestUnreachable, on); }
    void SetICMPSourceQuench(uint32_t on) { SetIcmpTypeBit(kIcmpSourceQuench, on); }
    void SetICMPRedirect(uint32_t on) { SetIcmpTypeBit(kIcmpRedirect, on); }
    void SetICMPEchoRequest(uint32_t on) { SetIcmpTypeBit(kIcmpEchoRequest, on); }
    void SetICMPTimeExceeded(uint32_t on) { SetIcmpTypeBit(kIcmpTimeExceeded, on); }
    void SetICMPParamProblem(uint32_t on) { SetIcmpTypeBit(kIcmpParamProblem, on); }
    void SetAllICMPTypes(uint32_t on) { SetIcmpTypeBit(kIcmpAllTypes, on); }
    void SetIPProto(uint16_t protocol) { SetShort(m_ipProto, protocol); }
    uint16_t GetServiceKind() const { return m_serviceKind; }
    uint16_t GetIPProto() const { return m_ipProto; }
    // The 8.x keyword of an inline kind; empty for kind 0 and kinds without one.
    static const char* GetServiceKeyword(uint16_t kind);

    CFWCfgService* GetService() const { return m_service.GetTarget(); }
    void SetService(CFWCfgObject* service) { m_service.SetTarget(service); }

    // Schedule.
    CFWCfgSchedule* GetSchedule() const { return m_extras ? m_extras->schedule.GetTarget() : nullptr; }
    void SetSchedule(CFWCfgObject* schedule);
    // Through the document's schedule lookup; an unknown name at a line marks the line.
    int SetScheduleByName(const char* name, int32_t line = 0);
    void SetUseOwnTimeSpec(uint32_t on);
    bool UsesOwnTimeSpec() const { return m_extras && m_extras->useOwnTimeSpec; }
    // The rule's own time specification; an unset one (every day, all day) until a setter
    // stores a value.
    const CFWCfgTimeSpec& GetTimeSpec() const;
    void SetScheduleStart(const CFWCfgDateTime* value);
    void SetScheduleStop(const CFWCfgDateTime* value);
    void SetScheduleDay(const CFWCfgDayRecord* day, int index);
    // An own time specification that is unset, or no named schedule.
    bool HasNoSchedule() const;

    // 8.x text: "SCHEDULE { ... }" (empty without a schedule) and the service part.
    CString GetScheduleText() const;
    CString GetServiceText() const;
    // The end of a filter rule's 8.x line from the schedule on: schedule, source interface and
    // network, destination interface ("ANY" without one) and network, service, line break.
    CString GetScheduleFilterAndServiceText() const;

    // 9.x objects the rule needs but holds inline: the element to add to the auto-created
    // objects (or empty) and, through `name`, what the rule's element names. Services only
    // without a named service, schedules only with an own time specification.
    CString GetAutoServiceXML(CString& name) const;
    CString GetAutoScheduleXML(CString& name) const;
    // What a derived XML writer does before its element: the service's and schedule's
    // names the element writes (the schedule's empty without one), the inline ones made as
    // auto-created objects of the document.
    void AddAutoCreatedObjects(CString& serviceName, CString& scheduleName) const;

    // The service word of a parser row read at `line`: a named service, else the inline
    // service from the row's fields. A word that is neither marks the line.
    void LoadServiceFromRecord(const CfgRuleRec& record, int32_t line);

protected:
    // "Autocreated (rule name: <name>, rule pos: <position>)".
    CString GetAutoCreatedComment() const;
    void AppendAutoCreatedComment(std::string& comment) const;
    // The inline ICMP types in their written order: set flag, 8.x word, 9.x attribute.
    struct IcmpTypeFlag {
        uint32_t set;
        const char* word;
        const char* attribute;
    };
    std::array<IcmpTypeFlag, 7> GetIcmpTypeFlags() const;

    CFWCfgServiceRef m_service;

    // Fields kept in bit fields (and other small fields of a derived rule) cannot go through
    // SetByte: `store` writes the changed value, and the rule is marked as SetByte marks it.
    template <typename Store>
    void StoreBits(bool changed, Store store)
    {
        if (!changed)
            return;
        store();
        SetModified(1);
    }

    // What few rules hold, behind one pointer made by the first setter that stores any of it:
    // the schedule (a named one, or a time specification of the rule's own, made by its first
    // setter). Each derived rule class keeps its own such block. The block never moves: its
    // holders are registered on their targets by address.
    struct Extras {
        explicit Extras(CFWCfgObject* owner) : schedule(owner) {}
        CFWCfgScheduleRef schedule;
        std::unique_ptr<CFWCfgTimeSpec> ownTimeSpec;
        uint8_t useOwnTimeSpec = 0;
    };
    Extras& ExtrasParts();

private:
    std::unique_ptr<Extras> m_extras;

protected:
    // The small fields side by side: a load makes rules by the ten thousand.
    uint16_t m_serviceKind = CFGRULESVC_NONE;
    uint16_t m_sourcePortLow = 0;
    uint16_t m_sourcePortHigh = 65535;
    uint16_t m_destPortLow = 0;
    uint16_t m_destPortHigh = 0;
    uint16_t m_ipProto = 0;
    // The inline ICMP types, a bit each of one byte: a load makes rules by the ten thousand.
    enum : uint8_t {
        kIcmpEchoReply = 0x01,
        kIcmpDestUnreachable = 0x02,
        kIcmpSourceQuench = 0x04,
        kIcmpRedirect = 0x08,
        kIcmpEchoRequest = 0x10,
        kIcmpTimeExceeded = 0x20,
        kIcmpParamProblem = 0x40,
        kIcmpAllTypes = 0x80,
    };
    uint8_t m_icmpTypeBits = kIcmpAllTypes;
    bool HasIcmpTypeBit(uint8_t bit) const { return (m_icmpTypeBits & bit) != 0; }
    void SetIcmpTypeBit(uint8_t bit, uint32_t on)
    {
        SetByte(m_icmpTypeBits, static_cast<uint8_t>(on ? m_icmpTypeBits | bit : m_icmpTypeBits & ~bit));
    }

private:
    CFWCfgTimeSpec& TimeSpecToChange();
};

// Adds the traffic-shaping pipe chains and the precedence.
class CFWCfgPipeChainRule : public CFWCfgServiceRule {
public:
    // Pipes a chain of the 8.x text holds at most.
    static constexpr int kMaxChainPipes = 8;

    explicit CFWCfgPipeChainRule(CFWCfgSect* section);
    ~CFWCfgPipeChainRule() override;

    // A mode outside 0..2 is taken as 0 (from the pipe).
    void SetPrecedence(int32_t mode);
    void SetFixedPrecedence(uint16_t precedence);
    int32_t GetPrecedence() const { return m_pipes ? m_pipes->precedenceMode : int32_t{CFGRULEPREC_FROM_PIPE}; }
    uint16_t GetFixedPrecedence() const { return m_pipes ? m_pipes->fixedPrecedence : 0; }
    // A pipe already in the chain is not added again.
    int AddForwardPipe(CFWCfgObject* pipe) { return pipe ? PipeParts().forward.Add(pipe) : 0; }
    int AddReturnPipe(CFWCfgObject* pipe) { return pipe ? PipeParts().backward.Add(pipe) : 0; }
    const CFWCfgPipeRefList& GetForwardChain() const { return m_pipes ? m_pipes->forward : NoChain(); }
    const CFWCfgPipeRefList& GetReturnChain() const { return m_pipes ? m_pipes->backward : NoChain(); }
    bool HasPipes() const { return GetForwardChain().GetCount() > 0 || GetReturnChain().GetCount() > 0; }

    // 8.x " PIPE { ... } "; without pipes "PIPE { }" when asked for an empty block, else " ".
    CString GetPipeText(bool emptyBlock) const;
    // 9.x ForwardChain, ReturnChain and Precedence attributes; empty without pipes.
    CString GetPipeXml() const;

    // The chains (at most 8 pipes each) and precedence of a parser row read at `line`; a
    // pipe name the model does not hold is left out and marks the line.
    void LoadPipesFromRecord(const CfgRuleRec& record, int32_t line);

private:
    // The chains and the precedence, in a block made by the first setter that stores any:
    // most IP rules have no pipes (a rule without the block answers precedence 0 from the
    // pipe). The block never moves: its holders are registered on their targets by address.
    struct Pipes {
        explicit Pipes(CFWCfgObject* owner) : forward(owner), backward(owner) {}
        uint8_t precedenceMode = CFGRULEPREC_FROM_PIPE;
        uint16_t fixedPrecedence = 0;
        CFWCfgPipeRefList forward;
        CFWCfgPipeRefList backward;
    };
    Pipes& PipeParts();
    static const CFWCfgPipeRefList& NoChain();
    std::unique_ptr<Pipes> m_pipes;
};

// The section base of every rule set. It reads nothing itself: each rule set overrides
// Parse and CreateItem, and loads its rows through LoadRules.
class CFWCfgRuleListSectBase : public CFWCfgSect {
public:
    CFWCfgRuleListSectBase(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;

    // The schedule of a parser row read at `line`: an own time specification copied field
    // by field (a day of more than 12 ranges loses the rest, with a WARNING, and marks the
    // line), else the named schedule through the document's lookup (empty for none).
    void ApplyRuleSchedule(CFWCfgServiceRule* rule, const CfgRuleRec* record, int32_t line);

    // A new rule of the set with the row's disabled flag, filter, schedule and service, in
    // that order; null when none could be made.
    CFWCfgServiceRule* LoadRuleBases(const CfgOrigin& origin, const CfgRuleRec& record);

protected:
    // The end of a row's load, once the rule holds its comment lines: the name check (a clash
    // stays as the rule's pending error). Rules are never dropped as duplicates.
    bool KeepLoadedRule(CFWCfgItem* rule);

    // Every row through the row loader, ended by KeepLoadedRule.
    template <class Rec, class Load>
    bool LoadRules(const ParserRows<Rec>& rows, Load load, std::function<size_t(int)> trailingLimit = {})
    {
        return LoadParserRows(*this, rows, load,
                              RowKeeping{[this](CFWCfgItem* rule) { return KeepLoadedRule(rule); }, true, std::move(trailingLimit)});
    }
};
