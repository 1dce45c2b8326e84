#include "cfgmodel/routing/CFWCfgOSPF.h"

#include <memory>
#include <string>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CfgAutoObjects.h"
#include "cfgmodel/CfgFieldChecks.h"
#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/CfgStringIds.h"
#include "cfgmodel/CfgText.h"
#include "cfgmodel/CfgXml.h"
#include "cfgmodel/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IpAddress.h"
#include "foundation/SecretWipe.h"
#include "foundation/StrNumber.h"

namespace {

constexpr uint64_t kDefaultReferenceBandwidth = 1000000000;
constexpr uint32_t kMaxMd5KeyId = 255;

template <size_t N>
void WipeField(char (&field)[N])
{
    Secret_Wipe(field, N);
}

CString Text(const char* text) { return CString(text ? text : ""); }

// An unsigned value of a process in a signed 9.x integer: above the maximum it is written as
// the maximum, with the WARNING every limit gives.
void AppendCappedAttr(CString& out, const char* name, uint64_t value, const CString& owner)
{
    if (value > static_cast<uint64_t>(kXmlIntMax)) {
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_VALUE_CAPPED, static_cast<const char*>(owner), name,
                                                       std::to_string(value).c_str(), static_cast<long>(kXmlIntMax)));
        value = kXmlIntMax;
    }
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
}

void ReportLeftOut(const CString& owner, const char* name, const CString& value)
{
    AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_VALUE_LEFT_OUT, static_cast<const char*>(owner), name,
                                                 static_cast<const char*>(value)));
}

const char* const kMemberPrefixes[] = {"OSPFIFACES_", "OSPFNEIGHBORS_", "OSPFAGGREGATES_", "OSPFVLINKS_"};
const char* const kMemberNames[] = {"Interfaces", "Neighbors", "Aggregates", "VLinks"};

CString MemberSectionName(CFWCfgOSPFMemberSect::Kind kind, const CFWCfgOSPFAreaSect& area)
{
    CString name(kMemberPrefixes[kind]);
    if (area.GetProcess())
        name += area.GetProcess()->GetSubSectName() + "_";
    return name + area.GetSubSectName();
}

uint32_t MemberRecordCount(CFWCfgOSPFMemberSect::Kind kind, const char* process, const char* area)
{
    switch (kind) {
    case CFWCfgOSPFMemberSect::kIfaces:
        return Cfg_GetOspfIfaceCount(process, area);
    case CFWCfgOSPFMemberSect::kNeighbors:
        return Cfg_GetOspfNeighborCount(process, area);
    case CFWCfgOSPFMemberSect::kAggregates:
        return Cfg_GetOspfAggregateCount(process, area);
    case CFWCfgOSPFMemberSect::kVLinks:
        return Cfg_GetOspfVlinkCount(process, area);
    }
    return 0;
}

// Members of an area this version leaves unconverted, over the whole OSPF section.
uint32_t UnconvertedMembers(const CFWCfgOSPFSect& ospf)
{
    uint32_t count = 0;
    for (int p = 0; p < ospf.GetProcessCount(); ++p) {
        CFWCfgOSPFASSect* process = ospf.GetProcess(p);
        for (int a = 0; a < process->GetAreaCount(); ++a) {
            CFWCfgOSPFAreaSect* area = process->GetArea(a);
            for (int m = 0; m < area->GetSubSectCount(); ++m) {
                if (auto* members = dynamic_cast<CFWCfgOSPFMemberSect*>(area->GetSubSect(m)))
                    count += members->GetUnconvertedRecords();
            }
        }
    }
    return count;
}

}  // namespace

// ---- authentication and router IDs ----

CString GetOspfAuthCfgText(const CfgOspfAuth& auth, bool braces)
{
    CString text(braces ? "AUTH { TYPE " : "AUTH TYPE ");
    const char* close = braces ? "} " : "";
    if (auth.type == 1) {
        text += "authentication-key ";
        text += "KEY " + auth.key + " " + close;
    } else if (auth.type == 2) {
        text.AppendFormat("message-digest-key ID %lu ", static_cast<unsigned long>(auth.keyId));
        text += "METHOD ";
        text += auth.method == 1 ? "MD5 " : "??? ";
        text += "KEY " + auth.key + " " + close;
    } else {
        text += braces ? "null }" : "null";
    }
    return text;
}

void AppendOspfAuthXml(CString& out, const CfgOspfAuth& auth, const CString& owner)
{
    if (auth.type == 1) {
        AppendXmlAttr(out, "AuthType", "Passphrase");
        AppendXmlAttr(out, "AuthPassphrase", auth.key);
    } else if (auth.type == 2) {
        AppendXmlAttr(out, "AuthType", "MD5Digest");
        if (auth.keyId <= kMaxMd5KeyId)
            AppendXmlIntAttr(out, "AuthMD5ID", static_cast<int32_t>(auth.keyId));
        else
            ReportLeftOut(owner, "AuthMD5ID", CString(std::to_string(auth.keyId).c_str()));
        AppendXmlAttr(out, "AuthMD5Key", auth.key);
    } else {
        AppendXmlAttr(out, "AuthType", "None");
    }
}

int ValidateOspfAuth(const CfgOspfAuth& auth, bool useDefault, const CString& ownerKind, const CString& ownerName,
                     CString& errorText)
{
    const int limit = auth.method == 1 ? 16 : 8;
    const int flags = useDefault || auth.type == 0 ? CFGSTR_EMPTY_OK : 0;
    if (!ValidateStringValue(auth.key, LoadStringFormat(IDS_CFG_OSPF_PASSPHRASE), limit, errorText, flags))
        return 0;
    if (!useDefault && auth.type == 2 && auth.keyId > kMaxMd5KeyId) {
        errorText = LoadStringFormat(IDS_CFG_OSPF_MD5_ID_RANGE, static_cast<unsigned long>(auth.keyId),
                                     static_cast<const char*>(ownerKind), static_cast<const char*>(ownerName));
        return 0;
    }
    return 1;
}

bool IsOspfRouterIdText(const CString& text)
{
    if (text.IsEmpty())
        return true;
    const char* begin = text;
    uint32_t number = 0;
    const char* end = nullptr;
    if (begin[0] >= '0' && begin[0] <= '9' && Str_ParseULong(&number, begin, -1, &end, 10) > 0)
        return true;
    uint32_t address = 0;
    return Ip_ParseAddress(&address, begin, &end, nullptr) == 1 && end && *end == '\0';
}

bool IsXmlRouterId(const CString& text)
{
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        int digits = 0;
        unsigned value = 0;
        const char* first = p;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && *first == '0'))
            return false;
    }
    return *p == '\0';
}

void AppendOspfRouterIdXml(CString& out, const char* attribute, const CString& routerId, const CString& owner)
{
    if (IsXmlRouterId(routerId))
        AppendXmlAttr(out, attribute, routerId);
    else
        ReportLeftOut(owner, attribute, CString("\"") + routerId + "\"");
}

// ---- the OSPF section ----

CFWCfgOSPFSect::CFWCfgOSPFSect(CFWCfg* document, CFWCfgSect* parentSection) : CFWCfgSect(document, parentSection)
{
    SetName("OSPF");
    SetDescription(Cfg_GetSectionDescription("OSPFROUTER"));
    SetFlags(kGroup | kInitValue);
}

// The processes go first, while the objects their areas name live.
CFWCfgOSPFSect::~CFWCfgOSPFSect() { DeleteAllSubSects(); }

CFWCfgOSPFASSect* CFWCfgOSPFSect::GetProcess(int index) const
{
    return static_cast<CFWCfgOSPFASSect*>(GetSubSect(index));
}

CFWCfgOSPFASSect* CFWCfgOSPFSect::FindProcess(const char* name) const
{
    for (int i = 0; name && i < GetProcessCount(); ++i) {
        if (GetProcess(i)->GetSubSectName().CompareNoCase(name) == 0)
            return GetProcess(i);
    }
    return nullptr;
}

bool CFWCfgOSPFSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    auto record = std::make_unique<CfgOspfProcessRec>();
    CString comment;
    int commentRow = 0;
    for (uint32_t i = 0; i < Cfg_GetOspfProcessCount(); ++i) {
        CfgOrigin origin{};
        *record = CfgOspfProcessRec{};
        const int32_t read = Cfg_GetOspfProcess(&origin, record.get(), i);
        if (!read) {
            WipeField(record->authKey);
            return false;
        }
        auto* process = new CFWCfgOSPFASSect(document, this);
        AddSubSect(process);
        CString name;
        name.Format("OSPFAS_%s", record->name);
        process->SetName(name);
        process->RenameSubSect(Text(record->name));
        process->SetRouterIds(Text(record->routerId), Text(record->routerIdHaMaster), Text(record->routerIdHaSlave));
        process->SetReferenceBandwidth(record->referenceBandwidth);
        process->SetDword(process->m_rfc1583, record->rfc1583);
        process->SetDword(process->m_spfHoldTime, record->spfHoldTime);
        process->SetDword(process->m_spfDelay, record->spfDelay);
        process->SetDword(process->m_lsaGroupPacing, record->lsaGroupPacing);
        process->SetDword(process->m_memoryMaxUsage, record->memoryMaxUsage);
        process->SetDword(process->m_routesHoldTime, record->routesHoldTime);
        const uint32_t levels[7] = {record->debugPacket, record->debugHello, record->debugDdesc, record->debugExchange,
                                    record->debugLsa,    record->debugSpf,   record->debugRoute};
        process->SetDebugLevels(levels);
        CfgOspfAuth auth;
        auth.type = record->authType;
        auth.keyId = record->authId;
        auth.method = record->authMd5;
        auth.key = record->authKey;
        WipeField(record->authKey);
        process->SetAuth(auth);
        if (int length = auth.key.GetLength())
            Secret_Wipe(auth.key.GetBuffer(length), size_t(length));
        process->SetLogReceiverByName(record->log.receiver, origin.line);
        if (record->log.receiver[0])
            process->SetLogSeverityName(record->log.severity);
        else
            process->SetLogSeverity(document->GetFirmwareVersion() < 8700000 ? 5 : 100);
        const int row = AttachSubSectComments(process, origin.line, comment, commentRow);
        if (row > 0)
            commentRow = row;
    }
    SetModified(0);
    bool parsed = true;
    for (int i = 0; i < GetProcessCount(); ++i)
        parsed = GetProcess(i)->Parse() && parsed;
    return parsed;
}

bool CFWCfgOSPFSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents && GetParentSection() && GetParentSection()->HasUsedObjects(true, document))
        return true;
    return GetProcessCount() > 0;
}

bool CFWCfgOSPFSect::HasContent() { return GetDocument() && HasUsedObjects(true, GetDocument()); }

bool CFWCfgOSPFSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    if (GetProcessCount() == 0)
        return true;
    if (const uint32_t unconverted = UnconvertedMembers(*this)) {
        const CString text = unconverted == 1 ? LoadStringFormat(IDS_CFG_STANDIN_ONE_ENTRY, "OSPF")
                                              : LoadStringFormat(IDS_CFG_STANDIN_ENTRIES, "OSPF",
                                                                 static_cast<unsigned long>(unconverted));
        AddCfgMessageOnce(CFGMSG_WARNING, text);
    }
    out += GetDescription(flags) + "\r\n";
    bool written = true;
    for (int i = 0; i < GetProcessCount(); ++i)
        written = GetProcess(i)->Write(out, documents, flags) && written;
    return written;
}

// ---- router processes ----

CFWCfgOSPFASSect::CFWCfgOSPFASSect(CFWCfg* document, CFWCfgOSPFSect* ospf)
    : CFWCfgSect(document, nullptr), m_logReceiver(this), m_ospf(ospf)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
}

CFWCfgOSPFASSect::~CFWCfgOSPFASSect()
{
    m_logReceiver.SetTarget(nullptr);
    if (int length = m_auth.key.GetLength())
        Secret_Wipe(m_auth.key.GetBuffer(length), size_t(length));
    DeleteAllSubSects();
}

CFWCfgOSPFAreaSect* CFWCfgOSPFASSect::GetArea(int index) const
{
    return static_cast<CFWCfgOSPFAreaSect*>(GetSubSect(index));
}

CFWCfgOSPFAreaSect* CFWCfgOSPFASSect::FindArea(const char* name) const
{
    for (int i = 0; name && i < GetAreaCount(); ++i) {
        if (GetArea(i)->GetSubSectName().CompareNoCase(name) == 0)
            return GetArea(i);
    }
    return nullptr;
}

void CFWCfgOSPFASSect::SetRouterIds(const CString& routerId, const CString& haMaster, const CString& haSlave)
{
    SetString(m_routerId, routerId);
    SetString(m_haMaster, haMaster);
    SetString(m_haSlave, haSlave);
}

void CFWCfgOSPFASSect::SetReferenceBandwidth(uint64_t bitsPerSecond)
{
    if (m_referenceBandwidth == bitsPerSecond)
        return;
    m_referenceBandwidth = bitsPerSecond;
    SetModified(1);
}

void CFWCfgOSPFASSect::SetDebugLevels(const uint32_t (&levels)[7])
{
    for (int i = 0; i < 7; ++i)
        SetDword(m_debug[i], levels[i]);
}

void CFWCfgOSPFASSect::SetAuth(const CfgOspfAuth& auth)
{
    SetDword(m_auth.type, auth.type);
    SetDword(m_auth.keyId, auth.keyId);
    SetDword(m_auth.method, auth.method);
    SetSecret(m_auth.key, auth.key);
}

void CFWCfgOSPFASSect::SetLogReceiverByName(const char* name, int32_t line)
{
    if (CFWCfgRef::IsNoneName(name))
        m_logReceiver.SetTarget(nullptr);
    else
        m_logReceiver.SetTargetByName(name, line);
}

CString CFWCfgOSPFASSect::GetLogReceiverName() const
{
    const CFWCfgObject* target = static_cast<const CFWCfgRef&>(m_logReceiver).GetTarget();
    return target ? CString(target->GetNameSz()) : CString();
}

void CFWCfgOSPFASSect::SetLogSeverityName(const char* name)
{
    SetLogSeverity(!name || !*name ? 100 : Cfg_LogLevelId(name));
}

CString CFWCfgOSPFASSect::GetLogSeverityText() const
{
    const char* name = Cfg_LogLevelName(m_logSeverity);
    return CString(name ? name : "default");
}

void CFWCfgOSPFASSect::OnSubSectRenamed(const CString&)
{
    SetName(CString("OSPFAS_") + GetSubSectName());
    for (int i = 0; i < GetAreaCount(); ++i)
        GetArea(i)->OnOwnerRenamed();
}

bool CFWCfgOSPFASSect::Validate()
{
    CString error;
    CString name = GetSubSectName();
    const CString label = LoadStringFormat(IDS_CFG_OSPF_ROUTER_PROCESS);
    if (!ValidateObjectName(name, label, 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (!IsOspfRouterIdText(m_routerId)) {
        SetErrorText(LoadStringFormat(IDS_CFG_OSPF_NO_ROUTER_ID, static_cast<const char*>(label)));
        return false;
    }
    if (!ValidateOspfAuth(m_auth, false, label, name, error)) {
        SetErrorText(error);
        return false;
    }
    SetErrorText(CString());
    return true;
}

bool CFWCfgOSPFASSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    const CString processName = GetSubSectName();
    CString comment;
    int commentRow = 0;
    for (uint32_t i = 0; i < Cfg_GetOspfAreaCount(processName); ++i) {
        CfgOrigin origin{};
        CfgOspfAreaRec record{};
        if (!Cfg_GetOspfArea(&origin, &record, processName, i))
            return false;
        auto* area = new CFWCfgOSPFAreaSect(document, record.name, this);
        AddSubSect(area);
        area->SetAreaId(Text(record.id));
        area->SetDword(area->m_stub, record.stub);
        area->SetDword(area->m_summarize, record.summarize);
        area->SetDword(area->m_stubMetric, record.stubMetric);
        area->SetDword(area->m_nssa, record.nssa);
        // A filter text the model cannot hold leaves the filter empty and marks the line.
        area->m_externalFilter.SetTarget(document->FindNetObjectMarking(record.externalFilter ? record.externalFilter : "", origin.line));
        area->m_interAreaFilter.SetTarget(document->FindNetObjectMarking(record.interAreaFilter ? record.interAreaFilter : "", origin.line));
        const int row = AttachSubSectComments(area, origin.line, comment, commentRow);
        if (row > 0)
            commentRow = row;
    }
    SetModified(0);
    bool parsed = true;
    for (int i = 0; i < GetAreaCount(); ++i)
        parsed = GetArea(i)->Parse() && parsed;
    return parsed;
}

CString CFWCfgOSPFASSect::GetHeader(int flags)
{
    if (flags & CFGWRITE_XML)
        return CString("<!-- OSPFROUTER -->\r\n");
    return CString("OSPFROUTER\r\n");
}

bool CFWCfgOSPFASSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    const bool own = JoinWrittenDocuments(documents) == document;
    if (own)
        out += GetHeader(flags);
    const CString& name = GetSubSectName();
    const CString& comment = GetSubSectComment();
    if (flags & CFGWRITE_XML) {
        out += "  <OSPFProcess ";
        AppendXmlAttr(out, "Name", name);
        if (!m_routerId.IsEmpty())
            AppendOspfRouterIdXml(out, "RouterID", m_routerId, name);
        if (!m_haMaster.IsEmpty() || !m_haSlave.IsEmpty())
            AppendXmlAttr(out, "PrivRouterID", AddAutoHAAddress(m_haMaster, m_haSlave, document, flags));
        AppendXmlAttr(out, "RFC1583", m_rfc1583 ? "True" : "False");
        AppendCappedAttr(out, "SPFHoldTime", m_spfHoldTime, name);
        AppendCappedAttr(out, "SPFDelayTime", m_spfDelay, name);
        AppendCappedAttr(out, "LSAGroupPacing", m_lsaGroupPacing, name);
        AppendCappedAttr(out, "RoutesHoldtime", m_routesHoldTime, name);
        uint32_t value = 0;
        CString unit;
        FormatLinkSpeed(m_referenceBandwidth, value, unit);
        AppendCappedAttr(out, "RefBandwidthValue", value, name);
        AppendXmlAttr(out, "RefBandwidthUnit", unit);
        AppendCappedAttr(out, "MemoryMaxUsage", m_memoryMaxUsage, name);
        static const char* const kDebugAttrs[7] = {"DebugPacket",   "DebugHello", "DebugDDesc", "DebugExchange",
                                                   "DebugLSA",      "DebugSPF",   "DebugRoute"};
        for (int i = 0; i < 7; ++i)
            AppendXmlAttr(out, kDebugAttrs[i], GetPriorityName(m_debug[i] <= 3 ? static_cast<int>(m_debug[i]) : 0));
        AppendOspfAuthXml(out, m_auth, name);
        if (!comment.IsEmpty())
            AppendXmlAttr(out, "Comments", comment);
        out += ">\r\n";
        for (int i = 0; i < GetAreaCount(); ++i)
            GetArea(i)->Write(out, documents, flags);
        out += "  </OSPFProcess>\r\n";
    } else {
        if (!comment.IsEmpty())
            out += "  # " + comment + "\r\n";
        out += "  NAME " + name + "\r\n";
        if (!m_routerId.IsEmpty())
            out += "  ROUTERID " + m_routerId + "\r\n";
        if (!m_haMaster.IsEmpty())
            out += "  ROUTERID_HAMASTER " + m_haMaster + "\r\n";
        if (!m_haSlave.IsEmpty())
            out += "  ROUTERID_HASLAVE " + m_haSlave + "\r\n";
        if (m_rfc1583)
            out += "  RFC1583 yes\r\n";
        if (m_spfHoldTime != 10)
            out.AppendFormat("  SPF_HOLDTIME %lu\r\n", static_cast<unsigned long>(m_spfHoldTime));
        if (m_spfDelay != 5)
            out.AppendFormat("  SPF_DELAY %lu\r\n", static_cast<unsigned long>(m_spfDelay));
        if (m_lsaGroupPacing != 10)
            out.AppendFormat("  LSA_GROUP_PACING %lu\r\n", static_cast<unsigned long>(m_lsaGroupPacing));
        if (m_referenceBandwidth != kDefaultReferenceBandwidth) {
            uint32_t value = 0;
            CString unit;
            FormatLinkSpeed(m_referenceBandwidth, value, unit);
            out.AppendFormat("  REFERENCE_BANDWITH %lu%s\r\n", static_cast<unsigned long>(value),
                             static_cast<const char*>(unit));
        }
        if (m_memoryMaxUsage != 0)
            out.AppendFormat("  MEMORYMAXUSAGE %lu\r\n", static_cast<unsigned long>(m_memoryMaxUsage));
        if (m_routesHoldTime != 45)
            out.AppendFormat("  ROUTES_HOLDTIME %lu\r\n", static_cast<unsigned long>(m_routesHoldTime));
        if (!m_logReceiver.IsEmpty())
            out += "  XLOG { Dest " + GetLogReceiverName() + " " + GetLogSeverityText() + " }\r\n";
        static const char* const kDebugWords[7] = {"PACKET", "HELLO", "DDESC", "EXCHANGE", "LSA", "SPF", "ROUTE"};
        CString debug;
        for (int i = 0; i < 7; ++i) {
            if (m_debug[i] != 0)
                debug.AppendFormat("%s %u ", kDebugWords[i], m_debug[i]);
        }
        if (!debug.IsEmpty())
            out += "  DEBUG { " + debug + "}\r\n";
        out += "  " + GetOspfAuthCfgText(m_auth, false) + "\r\n";
        out += "\r\n";
        for (int i = 0; i < GetAreaCount(); ++i)
            GetArea(i)->Write(out, documents, flags);
    }
    if (own)
        out += GetFooter(flags);
    return true;
}

// ---- areas ----

CFWCfgOSPFAreaSect::CFWCfgOSPFAreaSect(CFWCfg* document, const char* name, CFWCfgOSPFASSect* process)
    : CFWCfgSect(document, nullptr), m_externalFilter(this), m_interAreaFilter(this), m_process(process)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
    RenameSubSect(Text(name));
    if (!document || !process)
        return;
    for (auto kind : {CFWCfgOSPFMemberSect::kIfaces, CFWCfgOSPFMemberSect::kNeighbors,
                      CFWCfgOSPFMemberSect::kAggregates, CFWCfgOSPFMemberSect::kVLinks})
        AddSubSect(new CFWCfgOSPFMemberSect(document, this, kind));
}

CFWCfgOSPFAreaSect::~CFWCfgOSPFAreaSect()
{
    DeleteAllSubSects();
    m_externalFilter.SetTarget(nullptr);
    m_interAreaFilter.SetTarget(nullptr);
}

void CFWCfgOSPFAreaSect::OnSubSectRenamed(const CString&) { OnOwnerRenamed(); }

void CFWCfgOSPFAreaSect::OnOwnerRenamed()
{
    CString name("OSPFAREA_");
    if (m_process)
        name += m_process->GetSubSectName() + "_";
    SetName(name + GetSubSectName());
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (auto* members = dynamic_cast<CFWCfgOSPFMemberSect*>(GetSubSect(i)))
            members->OnOwnerRenamed();
    }
}

CFWCfgSect* CFWCfgOSPFAreaSect::FindIfacesSect() const
{
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (GetSubSect(i)->GetName().Left(11) == "OSPFIFACES_")
            return GetSubSect(i);
    }
    return nullptr;
}

CFWCfgItem* CFWCfgOSPFAreaSect::FindInterface(const char*) const { return nullptr; }

bool CFWCfgOSPFAreaSect::Parse()
{
    bool parsed = true;
    for (int i = 0; i < GetSubSectCount(); ++i)
        parsed = GetSubSect(i)->Parse() && parsed;
    return parsed;
}

bool CFWCfgOSPFAreaSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    JoinWrittenDocuments(documents);
    const CString& name = GetSubSectName();
    const CString& comment = GetSubSectComment();
    auto* external = m_externalFilter.GetTarget();
    auto* interArea = m_interAreaFilter.GetTarget();
    if (flags & CFGWRITE_XML) {
        out += "    <OSPFArea ";
        AppendXmlAttr(out, "Name", name);
        AppendXmlAttr(out, "AreaID", m_areaId);
        if (m_stub) {
            AppendXmlAttr(out, "Stub", "True");
            AppendXmlAttr(out, "StubSummarize", m_summarize ? "True" : "False");
            AppendCappedAttr(out, "StubMetric", m_stubMetric, name);
            if (m_nssa)
                AddCfgMessageOnce(CFGMSG_INFO, name + ": NSSA not supported");
        }
        if (external)
            AppendXmlAttr(out, "FilterExternal", AddAutoNetObject(external->GetDisplayText(false), document, true));
        if (interArea)
            AppendXmlAttr(out, "FilterInterArea", AddAutoNetObject(interArea->GetDisplayText(false), document, true));
        if (!comment.IsEmpty())
            AppendXmlAttr(out, "Comments", comment);
        out += ">\r\n";
        for (int i = 0; i < GetSubSectCount(); ++i)
            GetSubSect(i)->Write(out, documents, flags);
        out += "    </OSPFArea>\r\n";
        return true;
    }
    if (!comment.IsEmpty())
        out += "  # " + comment + "\r\n";
    out += "  AREA " + name + " ID " + m_areaId + " ";
    if (m_stub) {
        out.AppendFormat("STUB { %s %s METRIC %u %s } ", "yes", m_summarize ? "SUMMARIZE yes" : "", m_stubMetric,
                         m_nssa ? "NSSA yes" : "");
    }
    if (external || interArea) {
        out += "IMPORTFILTER { ";
        if (external)
            out += "EXTERNAL " + external->GetDisplayText(false) + " ";
        if (interArea)
            out += "INTERAREA " + interArea->GetDisplayText(false) + " ";
        out += "} ";
    }
    out += "\r\n";
    for (int i = 0; i < GetSubSectCount(); ++i)
        GetSubSect(i)->Write(out, documents, flags);
    out += "\r\n";
    return true;
}

// ---- member sections ----

CFWCfgOSPFMemberSect::CFWCfgOSPFMemberSect(CFWCfg* document, CFWCfgOSPFAreaSect* area, Kind kind)
    : CFWCfgSect(document, nullptr), m_area(area), m_kind(kind)
{
    SetFlags(kNamedSubSect | kInitValue);
    RenameSubSect(kMemberNames[kind]);
    OnOwnerRenamed();
}

void CFWCfgOSPFMemberSect::OnOwnerRenamed()
{
    if (m_area)
        SetName(MemberSectionName(m_kind, *m_area));
}

bool CFWCfgOSPFMemberSect::Parse()
{
    if (!GetDocument() || !m_area || !m_area->GetProcess())
        return false;
    m_unconverted = MemberRecordCount(m_kind, m_area->GetProcess()->GetSubSectName(), m_area->GetSubSectName());
    SetModified(0);
    return true;
}

bool CFWCfgOSPFMemberSect::Write(CString&, CFWCfgDocList& documents, int)
{
    if (!GetDocument())
        return false;
    JoinWrittenDocuments(documents);
    return true;
}
