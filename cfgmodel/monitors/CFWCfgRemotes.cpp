/*
 * Models which networks may manage the gateway, through which interface and in which mode, along
 * with the community and the log setting of a row. Parse resolves names against the document and
 * keeps the text of those it cannot find, so GetCfgText can still rebuild the line and AppendXml
 * can name what is missing. Resolved SNMP rows become elements of their own, while the other modes
 * share a single element. The section's Write therefore picks the winning row with
 * ChooseManagement before the base writer runs, and AppendXml measures the management rows against
 * that choice.
 */
#include "cfgmodel/monitors/CFWCfgRemotes.h"

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/monitors/MonitorStringIds.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// The shortest remote-management key 9.x takes, in bits (the key is held as hex text).
constexpr unsigned long kMinRemoteKeyBits = 512;

// The modes by id; the first three are the management protocol's, strongest first.
constexpr const char* kModeNames[] = {"Configure", "Console", "Uptimepoll", "SNMP"};

// Set by the section's constructor as its description, where the monitor sections look theirs up
// in the parser. Each line starts with "#" and ends with CR LF, so the block reads as comments in
// the 8.x text; a new line has to keep both.
constexpr char kDescription[] =
    "################### REMOTES - what nets may control what?\r\n#Syntax:\r\n"
    "# <mode> <ifname> <net> [SNMPOPTIONS]\r\n#\r\n# <mode> types:\r\n"
    "#   UPTIMEPOLL    -- simple uptime/version polling\r\n"
    "#   CONSOLE       -- -\"- + console access\r\n"
    "#   CONFIGURE     -- -\"- + file upload access\r\n"
    "#   SNMP          -- read-only SNMP access\r\n#\r\n# SNMPOPTIONS:\r\n"
    "#   RCOMM \"<communitystring>\"\r\n#\r\n";

}  // namespace

CFWCfgRemoteMgmt::CFWCfgRemoteMgmt(CFWCfgSect* section)
    : CFWCfgItem(section), m_iface(this), m_network(this), m_logReceiver(this)
{
    const uint32_t firmware = FirmwareOf(GetDocument());
    // The boundary matches GetLogText, which writes no log setting below 8650000, so an older
    // document does not look up a receiver here.
    if (firmware >= 8650000)
        SetLogReceiverByName("All");
    m_logSeverity = firmware >= 8670000 ? 100 : 5;
}

CFWCfgRemoteMgmt::~CFWCfgRemoteMgmt()
{
    // The community is a secret: its bytes go before the text is released.
    WipeSecretText(m_community);
}

uint32_t CFWCfgRemoteMgmt::ModeByName(const char* name)
{
    // A null name becomes an empty text, which matches no mode. Such a name, like an unknown one,
    // ends as kUptimepoll, the weakest of the management modes, so a misread word does not grant
    // console or upload access.
    CString wanted(name ? name : "");
    for (uint32_t mode = 0; mode < 4; ++mode) {
        if (wanted.CompareNoCase(kModeNames[mode]) == 0)
            return mode;
    }
    return kUptimepoll;
}

const char* CFWCfgRemoteMgmt::ModeName(uint32_t mode) { return mode < 4 ? kModeNames[mode] : ""; }

// The object comes first, so its current name is shown; the kept text answers only when there is
// no object.
CString CFWCfgRemoteMgmt::GetIfaceText() const { return GetIface() ? IfaceTextOf(GetIface()) : m_ifaceText; }

bool CFWCfgRemoteMgmt::IsWrittenToXml() const
{
    if (!IsResolved())
        return false;
    if (m_mode == kSNMP)
        return true;
    // The choice is made afresh here instead of being read from m_written, which is set only while
    // Write runs. An SNMP row does not compete for the shared element and needs only to be
    // resolved.
    const auto* remotes = dynamic_cast<const CFWCfgRemotesSect*>(GetSection());
    return remotes && remotes->ChooseManagement() == this;
}

CString CFWCfgRemoteMgmt::GetNetworkText() const { return GetNetwork() ? GetNetwork()->GetDisplayText() : m_networkText; }

void CFWCfgRemoteMgmt::SetLogReceiverByName(const char* name)
{
    CFWCfg* document = GetDocument();
    // A name that means "none" clears the receiver. Any other name needs the document for its
    // lookup, and without one the present receiver stays.
    if (CFWCfgRef::IsNoneName(name))
        m_logReceiver.SetTarget(nullptr);
    else if (document)
        m_logReceiver.SetTarget(document->FindLogHost(name, true));
}

void CFWCfgRemoteMgmt::SetLogSeverityName(const char* name)
{
    SetLogSeverity(GetCfgLogSeverity(name));
}

CString CFWCfgRemoteMgmt::GetMessageLabel() const
{
    return LoadStringFormat(IDS_CFG_REMOTE_ENTRY) + " " + ModeName(m_mode) + " " + GetIfaceText() + " " +
           GetNetworkText();
}

bool CFWCfgRemoteMgmt::Validate()
{
    CString error;
    SetErrorText(error);
    if (!GetIface()) {
        SetErrorText(LoadStringFormat(IDS_CFG_REMOTE_NO_IFACE));
        return false;
    }
    if (!ValidateObjectRef(GetNetwork(), IDS_CFG_NETWORK, IDS_CFG_REMOTE_ENTRY, error, 0)) {
        SetErrorText(error);
        return false;
    }
    // The community is checked as it is (the check works on a trimmed copy of its own) and
    // named in no message.
    int flags = m_mode == kSNMP ? CFGSTR_BLANKS_OK : CFGSTR_BLANKS_OK | CFGSTR_EMPTY_OK;
    if (FirmwareOf(GetDocument()) >= 8500100)
        flags |= CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK;
    if (!ValidateStringValue(m_community, LoadStringFormat(IDS_CFG_COMMUNITY), 256, error, flags)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CString CFWCfgRemoteMgmt::GetLogText() const
{
    // Firmware before 8.65 reads no log setting here; the default (every level to "All") is
    // not written.
    if (FirmwareOf(GetDocument()) < 8650000)
        return CString();
    // No receiver is written out as "none", because leaving the setting away would read as the
    // default of logging to "All".
    const CFWCfgObject* receiver = static_cast<const CFWCfgRef&>(m_logReceiver).GetTarget();
    if (!receiver)
        return "XLOG { Dest none notice } ";
    const CString name(receiver->GetNameSz());
    // Both halves of the default must hold before the text is dropped. Severity 100 to another
    // receiver is still written, and so is "All" with a severity of its own.
    if (m_logSeverity == 100 && name.CompareNoCase("All") == 0)
        return CString();
    return "XLOG { Dest " + name + " " + GetCfgLogSeverityText(m_logSeverity) + " } ";
}

CString CFWCfgRemoteMgmt::GetCfgText() const
{
    const CString log = GetLogText();
    CString community;
    // The community appears in the line for SNMP only; a row of another mode may hold one, but it
    // is not printed.
    if (m_mode == kSNMP)
        community = "RCOMM " + QuoteCfgString(m_community, 1) + " ";
    CString line;
    line.Format("%s  %s  %s  %s  %s\r\n", ModeName(m_mode), static_cast<const char*>(log),
                static_cast<const char*>(GetIfaceText()), static_cast<const char*>(GetNetworkText()),
                static_cast<const char*>(community));
    return line;
}

void CFWCfgRemoteMgmt::AppendXml(CString& out, int)
{
    // 9.x has no place for the logging of management access, nor a way to switch it off: a
    // row that logs nowhere says so once; a written row whose 8.x line names its own receiver
    // or severity says what it loses (below).
    if (!HasLogReceiver())
        AddCfgMessageOnce(CFGMSG_IGNORED, LoadStringFormat(IDS_CFG_REMOTE_LOG_IGNORED));
    // Without its interface or network the element would open access to more than the row
    // did: left out, named.
    if (!IsResolved()) {
        // One message serves both failures. When both references are missing the interface is the
        // one named, since the network is reported only if the interface was found.
        const bool iface = GetIface() != nullptr;
        AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_ENTRY_UNRESOLVED,
                                                     static_cast<const char*>(GetMessageLabel()),
                                                     iface ? "network" : "interface",
                                                     static_cast<const char*>(iface ? GetNetworkText() : GetIfaceText())));
        return;
    }
    CFWCfgSect* section = GetSection();
    // The element grows in a local string and reaches out in one append at the end, so the early
    // return for a row that is not chosen leaves no half-written element behind.
    std::string xml;
    if (m_mode == kSNMP) {
        // The name follows the row's place in the section, not a count of SNMP rows. Index 0 gives
        // "RemoteMgmtSNMP" and index 2 gives "RemoteMgmtSNMP_3", even if the rows between are of
        // other modes, so numbers may skip but do not repeat within the section.
        const int index = section ? section->IndexOfItem(this) : 0;
        xml = "<RemoteMgmtSNMP ";
        AppendXmlAttr(xml, "Name",
                      index == 0 ? std::string("RemoteMgmtSNMP").c_str()
                                 : ("RemoteMgmtSNMP_" + std::to_string(index + 1)).c_str());
        AppendXmlAttr(xml, "SNMPGetCommunity", m_community);
    } else {
        auto* remotes = dynamic_cast<CFWCfgRemotesSect*>(section);
        // Compares with the choice held by the section, so this depends on Write having set it
        // before the rows are visited. A management row that lost is reported by its label and
        // adds nothing to the output.
        if (!remotes || remotes->GetWrittenManagement() != this) {
            AddCfgMessage(CFGMSG_WARNING,
                          LoadStringFormat(IDS_CFG_REMOTE_NOT_WRITTEN, static_cast<const char*>(GetMessageLabel())));
            return;
        }
        xml = "<RemoteMgmtTolvex ";
        AppendXmlAttr(xml, "Name", "RemoteMgmtTolvex");
        AppendXmlAttr(xml, "Mode", ModeName(m_mode));
        CFWCfg* document = GetDocument();
        if (document && !document->GetRemoteKeyName().IsEmpty()) {
            AppendXmlAttr(xml, "Key", document->GetRemoteKeyName());
            // 9.x wants the key at least 512 bits long and its validation refuses a shorter one:
            // the warning names it by its length only, and the key is kept (the gateway speaks
            // with it).
            const unsigned long bits = static_cast<unsigned long>(document->GetRemoteKey().GetLength()) * 4;
            if (bits < kMinRemoteKeyBits)
                AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_REMOTE_SHORT_KEY,
                                                               static_cast<const char*>(GetMessageLabel()), bits,
                                                               kMinRemoteKeyBits));
        }
    }
    // A row without a receiver was already covered by the message at the top, so its log text is
    // treated as empty here and not reported twice. GetLogText ends in a blank, which is trimmed
    // before the text goes into the message.
    if (CString log = HasLogReceiver() ? GetLogText() : CString(); !log.IsEmpty()) {
        log.TrimRight();
        AddCfgMessage(CFGMSG_IGNORED, LoadStringFormat(IDS_CFG_REMOTE_LOG_LEFT_OUT,
                                                       static_cast<const char*>(GetMessageLabel()),
                                                       static_cast<const char*>(log)));
    }
    // Interface and network are used without a null test from here on, which relies on the
    // IsResolved exit above.
    AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    AppendXmlAttr(xml, "Network", AddAutoNetObject(GetNetwork()->GetDisplayText(), GetDocument(), true));
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += std::string_view(xml);
}

// ---- the section ----

CFWCfgRemotesSect::CFWCfgRemotesSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("REMOTES");
    SetDescription(kDescription);
}

bool CFWCfgRemotesSect::HasContent() { return GetDocument() && HasUsedObjects(true, nullptr); }
CFWCfgItem* CFWCfgRemotesSect::CreateItem() { return new CFWCfgRemoteMgmt(this); }

bool CFWCfgRemotesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadParserRows(*this, Cfg_GetRemoteCount, Cfg_GetRemote,
                          [&](const CfgOrigin& origin, const CfgRemoteRec& record) -> CFWCfgItem* {
        auto* remote = static_cast<CFWCfgRemoteMgmt*>(CreateItem());
        if (!remote)
            return nullptr;
        remote->SetDisabled(origin.disabled);
        remote->SetMode(CFWCfgRemoteMgmt::ModeByName(FieldText(record.kind)));
        CString iface(record.iface ? record.iface : "");
        iface.Trim();
        // An interface group is accepted as well as a single interface. The source line goes along
        // with the lookup result, so that a name that was not found can be kept and traced to its
        // row.
        CFWCfgObject* found = iface.IsEmpty() ? nullptr : document->FindInterfaceOrGroup(iface);
        remote->SetIface(found);
        remote->SetIfaceText(KeepUnresolvedIfaceText(document, found, iface, origin.line));
        CString network(record.network ? record.network : "");
        network.Trim();
        if (!network.IsEmpty()) {
            // A missing object or status 2 marks the source line, but the text is kept only when
            // there is no object, because GetNetworkText would not use it otherwise.
            int status = 1;
            CFWCfgItem* object = document->FindNetObject(network, &status);
            remote->SetNetwork(object);
            if (!object || status == 2) {
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
                if (!object)
                    remote->SetNetworkText(network);
            }
        }
        remote->SetCommunity(FieldText(record.community));
        // The severity word of a row counts only if the row also names a receiver; otherwise the
        // firmware decides the severity. A row without any log setting gets that same severity but
        // is pointed at "All".
        if (record.log) {
            const CString receiver = FieldText(record.logOptions.receiver);
            remote->SetLogReceiverByName(receiver);
            if (receiver.IsEmpty())
                remote->SetLogSeverity(SeverityWithoutReceiver(document));
            else
                remote->SetLogSeverityName(FieldText(record.logOptions.severity));
        } else {
            remote->SetLogSeverity(SeverityWithoutReceiver(document));
            remote->SetLogReceiverByName("All");
        }
        return remote;
    });
}

// Picks the strongest mode, which is the lowest number, among rows that are live, resolved and not
// SNMP. The strict comparison keeps the earlier of two equals: for Console, Configure, Configure
// the second row wins.
const CFWCfgRemoteMgmt* CFWCfgRemotesSect::ChooseManagement() const
{
    const CFWCfgRemoteMgmt* chosen = nullptr;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* remote = dynamic_cast<const CFWCfgRemoteMgmt*>(GetItem(i));
        if (!remote || remote->IsComment() || remote->IsDisabled() || remote->GetMode() == CFWCfgRemoteMgmt::kSNMP ||
            !remote->IsResolved())
            continue;
        if (!chosen || remote->GetMode() < chosen->GetMode())
            chosen = remote;
    }
    return chosen;
}

// Returns the first live Configure row without asking whether it is resolved, so it can find a row
// that ChooseManagement passes over.
CFWCfgRemoteMgmt* CFWCfgRemotesSect::FindConfigureEntry() const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* remote = dynamic_cast<CFWCfgRemoteMgmt*>(GetItem(i));
        if (remote && !remote->IsComment() && !remote->IsDisabled() && remote->GetMode() == CFWCfgRemoteMgmt::kConfigure)
            return remote;
    }
    return nullptr;
}

bool CFWCfgRemotesSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // The choice is made once, before the base class walks the rows, and cleared afterwards so
    // that no pointer to an entry stays behind that a later edit could delete. For 8.x text there
    // is no choice, as the rows do not share an element there.
    m_written = (flags & CFGWRITE_XML) ? ChooseManagement() : nullptr;
    const bool written = CFWCfgSect::Write(out, documents, flags);
    m_written = nullptr;
    return written;
}

void CFWCfgRemoteMgmt::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool)
{
    // Kept text has no link to an interface object, so a rename does not reach it by itself and
    // has to be applied to the text.
    if (!m_ifaceText.IsEmpty())
        SetIfaceText(RenameIfaceInText(m_ifaceText, oldName, newName));
}

void CFWCfgRemoteMgmt::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    // The list receives a pointer to the member and not a copy, so it is valid only as long as
    // this entry exists.
    if (!m_ifaceText.IsEmpty())
        texts.push_back(&m_ifaceText);
}
