/*
 * Holds a firewall IP rule in memory, loads it from a parsed 8.x row, checks it, and writes it
 * back as an 8.x text line or a 9.x IPRule element. Settings that few rules need (translation,
 * load balancing, multiplex targets, goto rule set) sit in parts made on first store, so readers
 * test for the part or fall back to shared defaults. A section's Parse drives loading: common
 * fields first, then pipes, then the fields specific to IP rules, where the SAT method can still
 * change the action. The two writers pick the translation by the same order of cases, so a change
 * in one usually needs its twin in the other.
 */
#include "cfgmodel/rules/CFWCfgIPRule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgPools.h"
#include "cfgmodel/rules/CFWCfgRuleTables.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgmodel/helpers/CfgKeywordTable.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

// Each row ties a stored action to its keyword and its description. SetActionByName searches by
// keyword and the writers by value, so changing a keyword alters what is read as well as what is
// written. SLB_SAT and Multiplex_SAT are exceptions on output: the 8.x line writes both as SAT,
// and the 9.x element spells the latter MultiplexSAT.
constexpr CfgKeywordRow<const char*> kActions[] = {
    {CFGIPRULE_DROP, "Drop", "Drop the packet silently"},
    {CFGIPRULE_REJECT, "Reject", "Drop the packet and respond with an ICMP error or TCP reset"},
    {CFGIPRULE_FWDFAST, "FwdFast", "Stateless packet forwarding"},
    {CFGIPRULE_ALLOW, "Allow", "Stateful connection creation"},
    {CFGIPRULE_NAT, "NAT", "Dynamic Address Translation (hide)"},
    {CFGIPRULE_SAT, "SAT", "Static Address Translation"},
    {CFGIPRULE_SLB_SAT, "SLB_SAT", "Server Load Balancing using Static Address Translation"},
    {CFGIPRULE_MULTIPLEX_SAT, "Multiplex_SAT", "Multiplex Static Address Translation"},
    {CFGIPRULE_GOTO, "Goto", "Jump to another rule set"},
    {CFGIPRULE_RETURN, "Return", "Go back and try the previous rule set"},
};

// A missing object gives empty text, so callers can pass an unset address straight in.
CString NetText(const CFWCfgNetObject* object) { return object ? object->GetDisplayText() : CString(); }

// Joins ports with commas and no spaces: 80 and 443 give "80,443", an empty list gives empty text.
// Both output formats use this form.
CString PortList(const std::vector<uint32_t>& ports)
{
    CString text;
    for (size_t i = 0; i < ports.size(); ++i)
        text.AppendFormat(i ? ",%lu" : "%lu", static_cast<unsigned long>(ports[i]));
    return text;
}

}  // namespace

// The log receiver is a direct member, so its owner is set here. The holders in the parts made
// later get the rule as owner from the functions that make them.
CFWCfgIPRuleBase::CFWCfgIPRuleBase(CFWCfgSect* section) : CFWCfgPipeChainRule(section)
{
    m_logReceiver.SetOwner(this);
}

CFWCfgIPRuleBase::~CFWCfgIPRuleBase() = default;

// Meant for storing: a call makes the extras if the rule has none. Code that only reads should
// test m_ipExtras instead, or every rule it looks at would gain a part.
CFWCfgIPRuleBase::IPExtras& CFWCfgIPRuleBase::IPParts() { return CfgPartMadeOnUse(m_ipExtras); }

// The load-balancing part lives inside the extras, so the first call makes both.
CFWCfgIPRuleBase::LoadBalancing& CFWCfgIPRuleBase::LoadBalancingParts()
{
    return CfgPartMadeOnUse(IPParts().loadBalancing, this);
}

// Reading makes no parts: a rule without load balancing answers with one shared, ownerless set of
// defaults. Don't keep the reference across a call to LoadBalancingParts, because it could go on
// naming the defaults after the rule has got its own part.
const CFWCfgIPRuleBase::LoadBalancing& CFWCfgIPRuleBase::GetLoadBalancing() const
{
    static const LoadBalancing defaults(nullptr);
    return m_ipExtras && m_ipExtras->loadBalancing ? *m_ipExtras->loadBalancing : defaults;
}

CFWCfgIPRuleBase::Translation& CFWCfgIPRuleBase::TranslationParts()
{
    return CfgPartMadeOnUse(m_translation, this);
}

// Emptying a holder that was never made changes nothing: no parts are made for it.
void CFWCfgIPRuleBase::SetTranslationAddress(CFWCfgObject* address)
{
    if (address || m_translation)
        TranslationParts().address.SetTarget(address);
}

// Clearing the pool of a rule without translation parts makes none, as with the address.
void CFWCfgIPRuleBase::SetNATPool(CFWCfgObject* pool)
{
    if (pool || m_translation)
        TranslationParts().pool.SetTarget(pool);
}

// Every row sets it, nearly all to 0: a rule without the parts makes none for it.
void CFWCfgIPRuleBase::SetNewPort(uint16_t port)
{
    if (port || m_translation)
        SetShort(TranslationParts().newPort, port);
}

CFWCfgIPRuleBase::Multiplex& CFWCfgIPRuleBase::MultiplexParts() { return CfgPartMadeOnUse(IPParts().multiplex, this); }

// An empty name on a rule without one stores nothing: no parts are made for it.
void CFWCfgIPRuleBase::SetGotoRuleSet(const CString& name)
{
    // Trim changes the string it is called on, so the test works on a copy and the name is stored
    // as given. Once the extras exist even an empty name is stored, which is how an earlier rule
    // set name gets cleared.
    if (m_ipExtras || !CString(name).Trim().IsEmpty())
        SetString(IPParts().gotoRuleSet, name);
}

// The result is a reference, so a rule without extras needs a string that outlives the call; the
// static one serves all such rules.
const CString& CFWCfgIPRuleBase::GetGotoRuleSet() const
{
    static const CString none;
    return m_ipExtras ? m_ipExtras->gotoRuleSet : none;
}

CFWCfgNetObject* CFWCfgIPRuleBase::GetTranslationAddress() const
{
    return m_translation ? m_translation->address.GetTarget() : nullptr;
}

// Gives null both when no pool is set and when the target is not a CFWCfgItem. The writers treat
// either case as NAT without a pool.
CFWCfgItem* CFWCfgIPRuleBase::GetNATPool() const
{
    return m_translation ? dynamic_cast<CFWCfgItem*>(m_translation->pool.CFWCfgRef::GetTarget()) : nullptr;
}

// A null or unknown keyword falls back to Drop, so a rule whose action can't be read blocks
// traffic rather than letting it through.
void CFWCfgIPRuleBase::SetActionByName(const char* keyword)
{
    const auto* row = FindKeywordRow(kActions, std::string_view(keyword ? keyword : ""));
    SetAction(row ? row->value : CFGIPRULE_DROP);
}

// Server load balancing is SAT by the load-balancing method: the action settles the method, so
// that the writers only read it.
void CFWCfgIPRuleBase::SetAction(int32_t action)
{
    // A value outside the table is ignored and the old action stays. The check has to come before
    // the cast to uint8_t below, which would otherwise turn 256 into 0. It relies on
    // CFGIPRULE_RETURN being the highest action.
    if (action < 0 || action > CFGIPRULE_RETURN)
        return;
    // The change test is worked out against the old value before the lambda overwrites it.
    StoreBits(m_action != action, [&] { m_action = static_cast<uint8_t>(action); });
    if (action == CFGIPRULE_SLB_SAT)
        SetSATMethod(CFGSAT_LOAD_BALANCE);
}

CString CFWCfgIPRuleBase::GetActionKeyword() const { return KeywordOf(kActions, m_action); }

CString CFWCfgIPRuleBase::GetActionDescription() const
{
    const auto* row = FindKeywordRow(kActions, m_action);
    return row ? CString(row->description) : CString();
}

// Only flags equal to 1 asks for the long description; other values give the keyword.
CString CFWCfgIPRuleBase::GetDescription(int flags) const
{
    return flags == 1 ? GetActionDescription() : GetActionKeyword();
}

void CFWCfgIPRuleBase::SetSATMethod(int32_t method)
{
    // Methods outside the range from CFGSAT_TRANSPOSE to CFGSAT_MULTIPLEX_IGMP are ignored and the
    // previous method stays, so after a call m_satMethod may differ from the argument. The range
    // test depends on those two being the ends of the enumeration.
    if (method >= CFGSAT_TRANSPOSE && method <= CFGSAT_MULTIPLEX_IGMP)
        StoreBits(m_satMethod != method, [&] { m_satMethod = static_cast<uint8_t>(method); });
}

void CFWCfgIPRuleBase::SetTCPMonitorPorts(const uint32_t* ports, uint32_t count)
{
    // The cap matches the size of the local array, so it must come before the copy. A caller
    // passing 20 ports gets the first 16 stored.
    count = std::min<uint32_t>(count, 16);
    uint32_t copy[16] = {};
    if (ports)
        std::copy(ports, ports + count, copy);
    const std::vector<uint32_t>& held = GetLoadBalancing().tcpMonitorPorts;
    // This form of std::equal compares lengths as well, so a shorter or longer list counts as a
    // change. An unchanged list returns before parts are made or the rule is marked modified;
    // setting no ports on a rule without load balancing therefore leaves it untouched.
    if (std::equal(copy, copy + count, held.begin(), held.end()))
        return;
    LoadBalancingParts().tcpMonitorPorts.assign(copy, copy + count);
    SetModified(1);
}

// Returns 1 when a pair was added, and 0 when both sides are null or the same pair is already
// there. The same interface with another address is a new pair: (lan, srv1) and (lan, srv2) are
// both kept.
int CFWCfgIPRuleBase::AddMultiplexDestination(CFWCfgObject* iface, CFWCfgNetObject* address)
{
    if (!iface && !address)
        return 0;
    Multiplex& multiplex = MultiplexParts();
    for (const CFWCfgMultiplexDestination& pair : multiplex.pairs) {
        if (pair.iface == iface && pair.address == address)
            return 0;
    }
    // The pairs hold plain pointers, so each side is also entered in a reference list.
    // OnReferencedObjectDeleted relies on that to drop pointers to deleted objects; a pair added
    // without it could be left pointing at freed memory.
    if (iface)
        multiplex.interfaces.Add(iface);
    if (address)
        multiplex.addresses.Add(address);
    multiplex.pairs.push_back(CFWCfgMultiplexDestination{iface, address});
    SetModified(1);
    return 1;
}

// An index outside the list gives null. The dereference below has no check of its own and relies
// on GetMultiplexCount being 0 when the multiplex part does not exist.
const CFWCfgMultiplexDestination* CFWCfgIPRuleBase::GetMultiplexDestination(int index) const
{
    if (index < 0 || index >= GetMultiplexCount())
        return nullptr;
    return &m_ipExtras->multiplex->pairs[size_t(index)];
}

// Turns round the pairs only; the reference lists keep their order, which the writers don't use.
// With fewer than two pairs there is nothing to swap and the rule is not marked modified.
void CFWCfgIPRuleBase::ReverseMultiplexDestinations()
{
    if (GetMultiplexCount() < 2)
        return;
    std::vector<CFWCfgMultiplexDestination>& pairs = IPParts().multiplex->pairs;
    std::reverse(pairs.begin(), pairs.end());
    SetModified(1);
}

void CFWCfgIPRuleBase::OnReferencedObjectDeleted(CFWCfgObject* object)
{
    // The pairs point at what the reference lists hold: a deleted target leaves its pairs,
    // and a pair left with neither side goes.
    if (!HasMultiplex())
        return;
    std::vector<CFWCfgMultiplexDestination>& pairs = IPParts().multiplex->pairs;
    // The index moves on only when nothing was erased, because erase shifts the next pair into the
    // current place. Deleting lan from (lan, srv) and (lan, none) leaves (none, srv) and removes
    // the second pair.
    for (size_t i = 0; i < pairs.size();) {
        CFWCfgMultiplexDestination& pair = pairs[i];
        if (pair.iface == object)
            pair.iface = nullptr;
        if (pair.address == object)
            pair.address = nullptr;
        if (!pair.iface && !pair.address)
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// The trimmed pointer may point into room, so room must stay alive until the lookup has returned.
// The result is that of the lookup, and the loader takes 0 as an unknown receiver.
int CFWCfgIPRuleBase::SetLogReceiverByName(const char* name)
{
    CString room;
    return m_logReceiver.SetTargetByName(TrimmedText(name, room));
}

CString CFWCfgIPRuleBase::GetLogReceiverName() const { return ItemNameOf(m_logReceiver.CFWCfgRef::GetTarget()); }

void CFWCfgIPRuleBase::SetLogSeverityName(const char* name)
{
    CString room;
    const char* trimmed = TrimmedText(name, room);
    SetLogSeverity(GetCfgLogSeverity(trimmed));
}

// The member holds eight bits. Without the range check 200 would be stored as -56, a different
// wrong value, instead of the one agreed value for no known severity.
void CFWCfgIPRuleBase::SetLogSeverity(int32_t severity)
{
    // Such a value writes as -1 does: no 8.x name, "???" in 9.x.
    if (severity < INT8_MIN || severity > INT8_MAX)
        severity = -1;
    StoreBits(m_logSeverity != severity, [&] { m_logSeverity = static_cast<int8_t>(severity); });
}

CString CFWCfgIPRuleBase::GetLogSeverityText() const
{
    return GetCfgLogSeverityText(m_logSeverity);
}

// True when the rule states its protocol and ports itself rather than naming a service object. The
// translation writers use it to decide whether a new port may be written. The kind test is a
// range, so it depends on the order of the CFGRULESVC values from TCP to PORTS.
bool CFWCfgIPRuleBase::HasPortService() const
{
    return !m_service.GetTarget() && m_serviceKind >= CFGRULESVC_TCP && m_serviceKind <= CFGRULESVC_PORTS;
}

CString CFWCfgIPRuleBase::GetExtraServiceText() const
{
    return m_icmpRet && IsAllowOrNat() ? CString(" ICMPRet {} ") : CString();
}

// Flags stored on the rule appear only with the actions they apply to, so a NoNew left on a rule
// that is now Allow is not written. Each word ends in a space so that more text can follow
// directly.
CString CFWCfgIPRuleBase::GetExtraPortText() const
{
    CString text;
    if (m_serviceKind == CFGRULESVC_UDP)
        return text;
    if (m_synRelay && IsAllowOrNat())
        text += "SynRelay { } ";
    if (m_noNew && m_action == CFGIPRULE_FWDFAST)
        text += "NoNew ";
    return text;
}

// The base class is checked first and its failure ends the check. After that at most one message
// results, because the branches exclude each other by action.
bool CFWCfgIPRuleBase::Validate()
{
    if (!CFWCfgPipeChainRule::Validate())
        return false;
    const char* failure = nullptr;
    // This asks whether the address holder is empty, without requiring the translation parts to
    // exist.
    const bool address = m_translation && !m_translation->address.IsEmpty();
    // A NAT rule with a pool passes without further checks. Without one, a secure rule needs a
    // sender address and must not translate the destination, while a plain rule fails only if it
    // has neither an address nor the destination flag.
    if (m_action == CFGIPRULE_NAT && (!m_translation || m_translation->pool.IsEmpty())) {
        if (m_secure && (!address || m_setDest))
            failure = "The secure flag can not be used in combination with NAT without specifying an sender address.";
        else if (!address && !m_setDest)
            failure = "NAT is chosen as action, but there is no valid source address specified.";
    } else if (m_action == CFGIPRULE_SAT && !address) {
        failure = "SAT is chosen as action, but there is neither a valid source address nor a destination address specified.";
    } else if (m_action == CFGIPRULE_MULTIPLEX_SAT && GetMultiplexCount() == 0) {
        failure = "Multiplex SAT is chosen as action, but there is no valid interface/ipaddress tuple configured.";
    } else if (m_action == CFGIPRULE_GOTO && GetGotoRuleSet().IsEmpty()) {
        failure = "Goto is chosen as action, but there is no valid rule set specified.";
    }
    if (failure) {
        SetErrorText(failure);
        return false;
    }
    return true;
}

// ---- 8.x text ----

CString CFWCfgIPRuleBase::GetSatText() const
{
    // Builds the SAT part of an 8.x line: the side, an optional method block, the address and the
    // new port. A SAT rule with the destination flag, address web, a TCP service and new port 8080
    // gives "SETDEST web 8080". SLB_SAT translates the destination whatever the flag says.
    const uint32_t version = FirmwareOf(GetDocument());
    CString text = m_setDest || m_action == CFGIPRULE_SLB_SAT ? "SETDEST " : "SETSRC ";
    CString address = NetText(GetTranslationAddress());
    if (version >= 8490000 && m_satMethod == CFGSAT_ALL_TO_ONE)
        text += "{ SATMETHOD ALLTOONE } ";
    // The load-balancing block goes with the rule at every firmware version: the servers stand
    // in it, and a line without it names no address (the parser refuses it, the XML loses them).
    if (m_satMethod == CFGSAT_LOAD_BALANCE) {
        const LoadBalancing& slb = GetLoadBalancing();
        // With load balancing the server list takes the place of the translation address, which is
        // then not written.
        address = NetText(slb.servers.GetTarget());
        text += "{ SATMETHOD LOADBALANCE ";
        if (slb.tcpMonitor)
            text.AppendFormat("MONITOR TCP { INTERVAL %lu MAXLOSS %u %s PORTS %s } ",
                              static_cast<unsigned long>(slb.tcpMonitorInterval), unsigned(slb.tcpMonitorMaxLoss),
                              slb.tcpMonitorSharedIP ? "USESHAREDIP" : "",
                              static_cast<const char*>(PortList(slb.tcpMonitorPorts)));
        if (slb.pingMonitor)
            text.AppendFormat("MONITOR PING { INTERVAL %lu MAXLOSS %u %s } ",
                              static_cast<unsigned long>(slb.pingMonitorInterval), unsigned(slb.pingMonitorMaxLoss),
                              slb.pingMonitorSharedIP ? "USESHAREDIP" : "");
        text += "STICKINESS ";
        // Value 0 is stickiness per IP and 1 per network; others are written as NONE. The network
        // size belongs to the second form only. AppendSatXml and the loader use the same numbers.
        if (slb.stickiness == 0)
            text.AppendFormat("IP { IDLETIMEOUT %u MAXSLOTS %lu } ", unsigned(slb.stickinessIdleTimeout),
                              static_cast<unsigned long>(slb.stickinessMaxSlots));
        else if (slb.stickiness == 1)
            text.AppendFormat("NET { NETSIZE %u IDLETIMEOUT %u MAXSLOTS %lu } ", unsigned(slb.stickinessNetSize),
                              unsigned(slb.stickinessIdleTimeout), static_cast<unsigned long>(slb.stickinessMaxSlots));
        else
            text += "NONE ";
        text += "DISTRIBUTION ";
        if (slb.distribution == 1)
            text.AppendFormat("CONNECTIONRATE { WINDOWTIME %lu } ", static_cast<unsigned long>(slb.distributionWindowTime));
        else
            text += "ROUNDROBIN {} ";
        // The cast is unchecked: it relies on the holder accepting nothing but sections as its
        // target.
        if (auto* table = static_cast<CFWCfgSect*>(slb.monitorRoutingTable.CFWCfgRef::GetTarget()))
            text += "MONITORPBRTABLE " + table->GetSubSectName() + " ";
        text += " } ";
    }
    text += address;
    // Here a port of 0 is written too, while a rule that names a service object gets no port at
    // all.
    if (HasPortService())
        text.AppendFormat(" %u", unsigned(NewPort()));
    return text;
}

// The pairs (lan, srv) and (dmz, none) give "{ IFACE lan IPADDR srv }, { IFACE dmz }". A side that
// is not set is left out together with its keyword.
CString CFWCfgIPRuleBase::MultiplexTargetsText() const
{
    CString text;
    for (int i = 0; i < GetMultiplexCount(); ++i) {
        const CFWCfgMultiplexDestination& pair = *GetMultiplexDestination(i);
        text += "{ ";
        if (pair.iface)
            text += "IFACE " + ItemNameOf(pair.iface) + " ";
        if (pair.address)
            text += "IPADDR " + NetText(pair.address) + " ";
        text += "}, ";
    }
    // TrimRight removes trailing commas and spaces in any order and stops at the closing brace, so
    // only the last separator goes.
    text.TrimRight(", ");
    return text;
}

// The order of the cases decides what is written: multiplex first, then a NAT pool, then a
// translation address, and last SLB_SAT without one. AppendTranslationXml follows the same order.
CString CFWCfgIPRuleBase::GetTranslationText() const
{
    CString text;
    if (m_action == CFGIPRULE_MULTIPLEX_SAT) {
        text = "MULTIPLEX { SATMETHOD ";
        // A rule without multiplex parts is written as transposing and requiring IGMP. The 9.x
        // writer assumes the same defaults.
        const uint32_t allToOne = HasMultiplex() ? m_ipExtras->multiplex->allToOne : 0;
        const uint32_t requireIGMP = HasMultiplex() ? m_ipExtras->multiplex->requireIGMP : 1;
        text += allToOne ? "ALLTOONE " : "TRANSPOSE ";
        text += requireIGMP ? "SATMETHOD IGMP_PIM } " : "} ";
        text += MultiplexTargetsText();
        return text;
    }
    // A pool wins over a sender address when a NAT rule has both.
    if (GetNATPool() && m_action == CFGIPRULE_NAT) {
        text = "SETSRC NATPOOL " + GetNATPool()->GetName() + " ";
        if (HasPortService())
            text.AppendFormat("%u ", unsigned(NewPort()));
        return text;
    }
    if (GetTranslationAddress()) {
        if (m_action == CFGIPRULE_NAT) {
            // A NAT rule that translates the destination writes no sender address, even if one is
            // stored.
            if (!m_setDest) {
                text = "SETSRC " + NetText(GetTranslationAddress()) + " ";
                if (HasPortService())
                    text.AppendFormat("%u ", unsigned(NewPort()));
            }
            return text;
        }
        if (m_action == CFGIPRULE_SAT || m_action == CFGIPRULE_SLB_SAT)
            return GetSatText();
        return text;
    }
    // A load-balancing rule has its servers in its own block, so it needs its SAT text even
    // without a translation address.
    return m_action == CFGIPRULE_SLB_SAT ? GetSatText() : text;
}

CString CFWCfgIPRuleBase::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name + " ";
    // In 8.x load balancing and multiplex are forms of SAT; the method in the translation text
    // tells them apart. The loader goes the other way and derives the action from the method.
    line += m_action == CFGIPRULE_SLB_SAT || m_action == CFGIPRULE_MULTIPLEX_SAT ? CString("SAT") : GetActionKeyword();
    line += " ";
    if (m_action == CFGIPRULE_GOTO)
        line += "{ TABLE " + GetGotoRuleSet() + " } ";
    line += GetPipeText(false);
    CString schedule = GetScheduleText();
    // Trimming first makes a schedule text of blanks count as none, so no stray spaces are added
    // for it.
    schedule.Trim();
    if (!schedule.IsEmpty())
        line += " " + schedule + " ";
    CString log;
    // The casts pass plain character pointers to a variadic call. The temporary strings behind
    // them live until the end of the full statement, so the pointers stay valid while the text is
    // formatted.
    if (Logs())
        log.Format(" XLOG { Dest %s %s } ", static_cast<const char*>(GetLogReceiverName()),
                   static_cast<const char*>(GetLogSeverityText()));
    CFWCfgItem* destination = GetDestinationInterface();
    // The fields go by position: log, secure, source interface and network, then destination
    // interface and network. A missing destination interface is written as "any", which keeps the
    // fields after it in place.
    line.AppendFormat(" %s %s %s %s %s %s ", static_cast<const char*>(log),
                      m_secure && IsAllowOrNat() ? "Secure {}" : "",
                      static_cast<const char*>(ItemNameOf(GetSourceInterface())),
                      static_cast<const char*>(NetText(GetSourceNetwork())),
                      destination ? static_cast<const char*>(destination->GetName()) : "any",
                      static_cast<const char*>(NetText(GetDestinationNetwork())));
    line += GetServiceText();
    line += " " + GetTranslationText() + "\r\n";
    return line;
}

// ---- 9.x element ----

void CFWCfgIPRuleBase::AppendSatXml(std::string& xml)
{
    // The 9.x twin of GetSatText. The side, the version limit for all-to-one and the meaning of
    // the stickiness and distribution numbers have to agree with it, or the two formats would
    // describe different rules.
    const uint32_t version = FirmwareOf(GetDocument());
    AppendXmlAttr(xml, "SATTranslate", m_setDest || m_action == CFGIPRULE_SLB_SAT ? "DestinationIP" : "SourceIP");
    CString address = NetText(GetTranslationAddress());
    const bool loadBalance = m_satMethod == CFGSAT_LOAD_BALANCE;  // at every version, as in 8.x
    if (version >= 8490000 && m_satMethod == CFGSAT_ALL_TO_ONE)
        AppendXmlAttr(xml, "SATAllToOne", "True");
    if (loadBalance) {
        const LoadBalancing& slb = GetLoadBalancing();
        address = NetText(slb.servers.GetTarget());
        if (slb.tcpMonitor) {
            AppendXmlAttr(xml, "SLBMonitorTCP", "True");
            AppendXmlLimitAttr(xml, "SLBTCPPollingInterval", slb.tcpMonitorInterval, this);
            AppendXmlIntAttr(xml, "SLBTCPMaxPollFails", slb.tcpMonitorMaxLoss);
            AppendXmlAttr(xml, "SLBTCPPorts", PortList(slb.tcpMonitorPorts));
        }
        if (slb.pingMonitor) {
            AppendXmlAttr(xml, "SLBMonitorPing", "True");
            AppendXmlLimitAttr(xml, "SLBPingPollingInterval", slb.pingMonitorInterval, this);
            AppendXmlIntAttr(xml, "SLBPingMaxPollFails", slb.pingMonitorMaxLoss);
        }
        if (slb.stickiness == 0 || slb.stickiness == 1) {
            AppendXmlAttr(xml, "SLBStickiness", slb.stickiness == 0 ? "IP" : "Net");
            if (slb.stickiness == 1)
                AppendXmlIntAttr(xml, "SLBNetSize", slb.stickinessNetSize);
            AppendXmlIntAttr(xml, "SLBIdleTimeOut", slb.stickinessIdleTimeout);
            AppendXmlLimitAttr(xml, "SLBMaxSlots", slb.stickinessMaxSlots, this);
        } else {
            AppendXmlAttr(xml, "SLBStickiness", "None");
        }
        if (slb.distribution == 1) {
            AppendXmlAttr(xml, "SLBDistribution", "ConnectionRate");
            AppendXmlLimitAttr(xml, "SLBWindowTime", slb.distributionWindowTime, this);
        } else {
            AppendXmlAttr(xml, "SLBDistribution", "RoundRobin");
        }
        if (auto* table = static_cast<CFWCfgSect*>(slb.monitorRoutingTable.CFWCfgRef::GetTarget()))
            AppendXmlAttr(xml, "SLBMonitorRoutingTable", table->GetSubSectName());
    }
    // The attribute name depends on the method: servers go into SLBAddresses by way of
    // AddAutoNetObject, any other SAT address into SATTranslateToIP as its shown text.
    if (m_satMethod == CFGSAT_LOAD_BALANCE)
        AppendXmlAttr(xml, "SLBAddresses", AddAutoNetObject(address, GetDocument(), false));
    else
        AppendXmlAttr(xml, "SATTranslateToIP", address);
    // Load balancing without a new port keeps the destination port whatever the service's form:
    // the attribute is left out, as a rule naming its service (which carries no port in 8.x)
    // always left it out, rather than written as port 0.
    if (HasPortService() && m_satMethod != CFGSAT_LOAD_BALANCE)
        AppendXmlIntAttr(xml, "SATTranslateToPort", NewPort());
    else if (HasPortService() && NewPort())
        AppendXmlIntAttr(xml, "SLBNewPort", NewPort());
}

// Returns true only when the rule has multiplex targets and all of them go to switched-off
// interfaces. AppendXml passes the answer on to the entry state at the end of the element, so a
// new branch must return false unless the rule has to be held off.
bool CFWCfgIPRuleBase::AppendTranslationXml(std::string& xml)
{
    if (m_action == CFGIPRULE_MULTIPLEX_SAT) {
        if (HasMultiplex() && m_ipExtras->multiplex->allToOne)
            AppendXmlAttr(xml, "MultiplexAllToOne", "True");
        AppendXmlAttr(xml, "RequireIGMP", !HasMultiplex() || m_ipExtras->multiplex->requireIGMP ? "True" : "False");
        // Besides leaving out an empty argument, this return protects the loop below, which uses
        // the multiplex part without testing for it.
        if (GetMultiplexCount() == 0)
            return false;
        // A copy to an interface switched off in 8.x went nowhere there; 9.x would disable the
        // whole rule over it. It is left out, and only a rule with no copy left is held off.
        CString argument, every;
        CfgLeftOutIfaces leftOut;
        // Two lists are built side by side: every has all targets, argument only those that still
        // carry traffic. With (lan, srv) and (dmz, srv) and dmz switched off, every becomes
        // "{lan;srv},{dmz;srv}" and argument "{lan;srv}", once the last comma is trimmed.
        for (const CFWCfgMultiplexDestination& pair : m_ipExtras->multiplex->pairs) {
            const CString target = "{" + ItemNameOf(pair.iface) + ";" + NetText(pair.address) + "},";
            every += target;
            const auto* iface = dynamic_cast<const CFWCfgItem*>(pair.iface);
            if (IsSwitchedOffIface(iface))
                leftOut.Add(iface);
            else
                argument += target;
        }
        argument.TrimRight(',');
        every.TrimRight(',');
        // There is at least one target here and each adds at least its braces, so an empty
        // argument means that all were left out.
        const bool heldOff = argument.IsEmpty();
        // A rule that is already disabled gets no message, since leaving out a copy changes
        // nothing for it. The held-off result is returned all the same.
        if (!leftOut.IsEmpty() && !IsDisabled()) {
            const CString targets = "multiplex targets \"" + MultiplexTargetsText() + "\" ";
            if (heldOff)
                AddCfgItemMessage(CFGMSG_ERROR, this,
                                  targets + "all go to interfaces that carry no traffic; the entry is written disabled." +
                                      leftOut.Sentence());
            else
                AddCfgItemMessage(CFGMSG_WARNING, this,
                                  targets + "are written as \"" + argument + "\"." + leftOut.Sentence());
        }
        // A held-off rule keeps its full target list, so the written entry still shows where the
        // copies were meant to go.
        AppendXmlAttr(xml, "MultiplexArgument", heldOff ? every : argument);
        return heldOff;
    }
    if (GetNATPool() && m_action == CFGIPRULE_NAT) {
        AppendXmlAttr(xml, "NATAction", "UseNATPool");
        AppendXmlAttr(xml, "NATPool", GetNATPool()->GetName());
        // Port 0 means that no new port was set and the attribute is left out. The 8.x line writes
        // the 0, because there the port is a positional field.
        if (HasPortService() && NewPort())
            AppendXmlIntAttr(xml, "NATSenderPort", NewPort());
        return false;
    }
    if (GetTranslationAddress()) {
        if (m_action == CFGIPRULE_NAT) {
            if (!m_setDest) {
                AppendXmlAttr(xml, "NATAction", "SpecifySenderAddress");
                AppendXmlNetObjectAttr(xml, "NATSenderAddress", GetTranslationAddress(), false, GetDocument(), true);
                if (HasPortService() && NewPort())
                    AppendXmlIntAttr(xml, "NATSenderPort", NewPort());
            }
            return false;
        }
        if (m_action == CFGIPRULE_SAT || m_action == CFGIPRULE_SLB_SAT)
            AppendSatXml(xml);
        return false;
    }
    if (m_action == CFGIPRULE_SLB_SAT)
        AppendSatXml(xml);
    return false;
}

void CFWCfgIPRuleBase::AppendXml(CString& out, int)
{
    // This comes first because it fills in the service and schedule names that the attributes
    // below refer to.
    CString serviceName, scheduleName;
    AddAutoCreatedObjects(serviceName, scheduleName);
    // What was lost is reported at writing, through a pointer that makes no extras for rules
    // without them.
    if (const IPExtras* extras = m_ipExtras.get()) {
        for (const CString& lost : extras->lost.Get())
            AddCfgItemMessage(CFGMSG_WARNING, this, lost);
    }
    CFWCfg* document = GetDocument();
    XmlElementText element;
    std::string& xml = element.Text();
    xml += "<IPRule ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // The two named cases are spelled out because the keyword table does not hold the 9.x spelling
    // of multiplex SAT.
    AppendXmlAttr(xml, "Action",
                  m_action == CFGIPRULE_SLB_SAT       ? "SLB_SAT"
                  : m_action == CFGIPRULE_MULTIPLEX_SAT ? "MultiplexSAT"
                                                        : KeywordOf(kActions, m_action));
    if (m_action == CFGIPRULE_GOTO) {
        // 8.x finds a table in any case; the engine resolves names exactly and takes a name no
        // rule set bears without a word.
        const CString& gotoRuleSet = GetGotoRuleSet();
        // The name is written as the found rule set spells it. If there is no match the name from
        // the rule is kept, with an error, so that the element still shows what was asked for.
        const CString target = FindRuleSetName(document, gotoRuleSet);
        if (target.IsEmpty() && !gotoRuleSet.IsEmpty())
            AddCfgItemMessage(CFGMSG_ERROR, this, "rule set " + gotoRuleSet + " does not exist");
        AppendXmlAttr(xml, "RuleSet", target.IsEmpty() ? gotoRuleSet : target);
    }
    // Pipes are not written to the element; a single message covers all rules that have them.
    if (HasPipes())
        AddCfgMessageOnce(CFGMSG_IGNORED, "built-in pipes");
    if (!scheduleName.IsEmpty())
        AppendXmlAttr(xml, "Schedule", scheduleName);
    if (Logs()) {
        AppendXmlAttr(xml, "LogEnabled", "True");
        AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(m_logSeverity));
    } else {
        AppendXmlAttr(xml, "LogEnabled", "False");
    }
    if (m_secure && IsAllowOrNat())
        AddCfgMessageOnce(CFGMSG_IGNORED, "keyword: Secure {}");
    // Interface names are read in place (no copy of the name per rule).
    if (CFWCfgItem* iface = GetSourceInterface())
        AppendXmlAttr(xml, "SourceInterface", iface->GetNameSz());
    // The shown text of the address, or an auto-created object for a list (as NetText and
    // AddAutoNetObject with the literals kept give it).
    if (CFWCfgNetObject* source = GetSourceNetwork())
        AppendXmlNetObjectAttr(xml, "SourceNetwork", source, false, document, true);
    if (CFWCfgItem* iface = GetDestinationInterface())
        AppendXmlAttr(xml, "DestinationInterface", iface->GetNameSz());
    else
        AppendXmlAttr(xml, "DestinationInterface", "any");
    if (CFWCfgNetObject* destination = GetDestinationNetwork())
        AppendXmlNetObjectAttr(xml, "DestinationNetwork", destination, false, document, true);
    AppendXmlAttr(xml, "Service", serviceName);
    // The call adds its attributes to the element that is still open, so it must stay before the
    // closing text. Its result is needed only at the end, for the entry state.
    const bool heldOff = AppendTranslationXml(xml);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryStateHeldOff(xml, this, heldOff);
    xml += "/>\r\n";
    element.Flush(out);
}

// ---- loading ----

void CFWCfgIPRuleBase::LoadIPRuleFromRecord(const CfgRuleRec& record, int32_t line)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    // Notes the loss on the rule and, when the source line is known, marks that line as not fully
    // converted. A line of 0 or less means there is no source line to mark.
    auto mark = [&](const CString& what) {
        NoteLost(what);
        if (line > 0)
            document->AddUnconvertedLine(uint32_t(line));
    };
    // The action comes first because the SAT method read further down may replace it:
    // load-balancing and multiplex rows are turned into actions of their own there.
    SetActionByName(FieldChars(record.action));
    SetSecure(record.secure != 0);
    SetICMPReturn(record.icmpReturn != 0);
    // An empty destination interface is "any".
    if (!record.dstIface || CFWCfgRef::IsNoneName(record.dstIface))
        SetDestinationInterface(document->FindInterfaceOrGroup("any"));
    SetNoNew(record.noNew != 0);
    SetSynRelay(record.synRelay != 0);
    SetSetDest(record.translationSide != 0);
    CString address = FieldText(record.newAddress);
    address.Trim();
    if (!address.IsEmpty()) {
        CFWCfgItem* found = document->FindNetObjectMarking(address, line);
        SetTranslationAddress(found);
        if (!found)
            mark("translation address \"" + address + "\" is not an address the model knows; left out.");
    }
    SetNewPort(record.newPort);
    SetSATMethod(record.satMethod);
    CString pool = FieldText(record.natPool);
    // The parts are made only when a pool is named, since the empty test comes first and cuts the
    // condition short.
    if (!pool.IsEmpty() && !TranslationParts().pool.SetTargetByName(pool))
        mark("NAT pool \"" + pool + "\" is not known; left out.");
    // The field is kept in a named local because the trimmed pointer may point into it or into
    // receiverRoom; both must live until the receiver has been looked up.
    const FieldChars receiverField(record.logOptions.receiver);
    CString receiverRoom;
    const char* receiver = TrimmedText(receiverField, receiverRoom);
    // The severity in the row counts only when a receiver is named. Without one it comes from
    // SeverityWithoutReceiver for the document.
    if (*receiver) {
        if (!SetLogReceiverByName(receiver))
            mark("log receiver \"" + CString(receiver) + "\" is not known; the rule logs nothing.");
        SetLogSeverityName(FieldChars(record.logOptions.severity));
    } else {
        SetLogSeverity(SeverityWithoutReceiver(document));
    }
    // The stored method is tested, not the one in the record, because SetSATMethod ignores values
    // out of range.
    if (m_satMethod == CFGSAT_LOAD_BALANCE) {
        SetAction(CFGIPRULE_SLB_SAT);
        if (record.slbServers && *record.slbServers) {
            SetSLBServers(document->FindNetObjectMarking(record.slbServers, line));
            if (GetLoadBalancing().servers.IsEmpty())
                mark(CString("server list \"") + record.slbServers + "\" is not an address the model knows; left out.");
        }
        SetTCPMonitor(record.tcpMonitorSet != 0);
        // The details of a monitor are read only when it is switched on; otherwise the values
        // already held stay. The ping monitor, stickiness and distribution below work the same
        // way.
        if (GetLoadBalancing().tcpMonitor) {
            SetTCPMonitorInterval(record.tcpMonitor.interval);
            SetTCPMonitorMaxLoss(record.tcpMonitor.maxLoss);
            SetTCPMonitorSharedIP(record.tcpMonitor.sharedIp != 0);
            SetTCPMonitorPorts(record.tcpMonitor.ports, record.tcpMonitor.portCount);
        }
        SetPingMonitor(record.pingMonitorSet != 0);
        if (GetLoadBalancing().pingMonitor) {
            SetPingMonitorInterval(record.pingMonitor.interval);
            SetPingMonitorMaxLoss(record.pingMonitor.maxLoss);
            SetPingMonitorSharedIP(record.pingMonitor.sharedIp != 0);
        }
        SetStickiness(record.stickiness);
        if (GetLoadBalancing().stickiness != 2) {
            SetStickinessMaxSlots(record.maxSlots);
            SetStickinessNetSize(record.netSize);
            SetStickinessIdleTimeout(record.idleTimeout);
        }
        SetDistribution(record.distribution);
        if (GetLoadBalancing().distribution == 1)
            SetDistributionWindowTime(record.windowTime);
        if (record.monitorTable && *record.monitorTable) {
            if (!LoadBalancingParts().monitorRoutingTable.SetTargetByName(record.monitorTable))
                mark(CString("routing table \"") + record.monitorTable + "\" is not known; left out.");
        }
    }
    if (m_satMethod == CFGSAT_MULTIPLEX || m_satMethod == CFGSAT_MULTIPLEX_IGMP) {
        SetAction(CFGIPRULE_MULTIPLEX_SAT);
        const uint32_t count = Cfg_GetMultiplexTargetCount(&record);
        for (uint32_t i = 0; i < count; ++i) {
            CfgMultiplexTargetRec target{};
            // A target that can't be read ends the loop; those read before it are kept.
            if (!Cfg_GetMultiplexTarget(&record, &target, i))
                break;
            CString ifaceName(target.ifaces ? target.ifaces : "");
            ifaceName.Trim();
            CFWCfgObject* iface = ifaceName.IsEmpty() ? nullptr : document->FindInterfaceOrGroup(ifaceName);
            if (!ifaceName.IsEmpty() && !iface)
                mark("multiplex interface \"" + ifaceName + "\" is not known; left out.");
            CString dotted = FieldText(target.address);
            CFWCfgNetObject* targetAddress = nullptr;
            // An empty or all-zero address means that the target names only an interface. If the
            // interface is missing as well, AddMultiplexDestination refuses the pair.
            if (!dotted.IsEmpty() && dotted != "0.0.0.0")
                targetAddress = dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(dotted));
            AddMultiplexDestination(iface, targetAddress);
        }
        // The parser holds the targets last written first.
        ReverseMultiplexDestinations();
        SetMultiplexAllToOne(record.multiplexAllToOne != 0);
        SetMultiplexRequireIGMP(record.igmpMethod != 0);
    }
    CString table = FieldText(record.gotoTable);
    // A table name is taken over only for a Goto rule; for other actions it is ignored and no
    // extras are made for it.
    if (m_action == CFGIPRULE_GOTO && !table.IsEmpty())
        SetGotoRuleSet(table);
}

// ---- sections ----

namespace {

// How many of the comment lines after a rule set's last row (at `rowIndex` of the line index)
// the set keeps: all, unless a table's RULESET line follows them, whose nearest comment line is
// that table's own comment (RULE_TABLES reads it); taken by both, it came back twice.
size_t TrailingCommentsOfRuleSet(int rowIndex)
{
    const CfgLineIndex* index = Cfg_GetLineIndex();
    // SIZE_MAX stands for no limit. It is also the answer when there is no line index or the row
    // lies outside it, so in doubt the rule set keeps its comments.
    if (!index || !index->entries || rowIndex <= 0 || static_cast<uint32_t>(rowIndex) >= index->count)
        return SIZE_MAX;
    uint32_t next = static_cast<uint32_t>(rowIndex) + 1;
    // Entries with text are comment lines, so this stops at the first other line or at the end of
    // the index. With the last row at 10, comments at 11 and 12 and a RULESET line at 13, next
    // ends at 13 and comments is 2; the set keeps 1.
    while (next < index->count && index->entries[next].text)
        ++next;
    const size_t comments = next - static_cast<uint32_t>(rowIndex) - 1;
    if (comments == 0 || next >= index->count)
        return SIZE_MAX;
    // The stopping line belongs to a table if its source line equals the origin of one of the
    // parsed tables. Index positions and source lines are different numbers, hence the comparison
    // by line.
    for (uint32_t i = 0; i < Cfg_GetRuleTableCount(); ++i) {
        CfgOrigin origin{};
        CfgRuleTableRec table{};
        if (Cfg_GetRuleTable(&origin, &table, i) && origin.line == index->entries[next].line)
            return comments - 1;
    }
    return SIZE_MAX;
}

}  // namespace

// Hands LoadRules a way to fetch rows, a way to turn a row into a rule, and the limit for trailing
// comments. Fails at once without a document.
bool CFWCfgIPRuleSetSectBase::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    const CString setName = GetRuleSetName();
    const ParserRows<CfgRuleRec> rows{Cfg_GetRuleCount(setName), [&](CfgOrigin* origin, CfgRuleRec* record, uint32_t i) {
                                          return Cfg_GetRule(origin, record, setName, i);
                                      }};
    return LoadRules(
        rows,
        [&](const CfgOrigin& origin, const CfgRuleRec& record) -> CFWCfgItem* {
            // The shared fields are loaded first and yield the rule object; pipes and IP fields
            // then fill that same object. A null result means that the row gave no rule of this
            // kind.
            auto* rule = dynamic_cast<CFWCfgIPRuleBase*>(LoadRuleBases(origin, record));
            if (!rule)
                return nullptr;
            rule->LoadPipesFromRecord(record, origin.line);
            rule->LoadIPRuleFromRecord(record, origin.line);
            return rule;
        },
        TrailingCommentsOfRuleSet);
}

CFWCfgRulesSect::CFWCfgRulesSect(CFWCfg* document) : CFWCfgIPRuleSetSectBase(document, nullptr)
{
    SetName("RULES");
    SetDescription(Cfg_GetSectionDescription("RULES"));
}

CFWCfgItem* CFWCfgRulesSect::CreateItem() { return new CFWCfgIPRule(this); }

// In 9.x the main rules have to stand inside an IPRuleSet element, so the rows written by the base
// class are wrapped in one. The wrapper is written even if the base writes no rows, and the result
// is still that of the base. The 8.x text needs no wrapper.
bool CFWCfgRulesSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!(flags & CFGWRITE_XML))
        return CFWCfgIPRuleSetSectBase::Write(out, documents, flags);
    out += "  <IPRuleSet Name=\"main\" Comments=\"The main IP ruleset of the system.\" readOnly=\"1\" >";
    bool written = CFWCfgIPRuleSetSectBase::Write(out, documents, flags);
    out += "  </IPRuleSet>\r\n\r\n";
    return written;
}
