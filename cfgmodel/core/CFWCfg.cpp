/*
 * Builds, owns and searches the ordered section list of one configuration document. Identity
 * values come in through Init, CreateDefaultSections fills an empty list from a fixed table, and
 * the object lookups (interfaces, services, certificates and so on) go through FindSection or the
 * section set kept by GetLookupSections. Both keep their answers only as long as CFWCfgSect's
 * naming generation stands still, so each change of the list has to be followed by
 * NoteNamingChange. While a text is loading, interface answers are noted and later tied to the
 * entry and line that use them, and lines that could not be converted switch the document to text
 * mode only.
 */
#include "cfgmodel/core/CFWCfg.h"

#include <algorithm>
#include <string>

#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgPlainTextSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/logs/CFWCfgLogReceiver.h"
#include "cfgmodel/rules/CFWCfgAccess.h"
#include "cfgmodel/rules/CFWCfgIGMPRule.h"
#include "cfgmodel/rules/CFWCfgIGMPSetting.h"
#include "cfgmodel/rules/CFWCfgIPRule.h"
#include "cfgmodel/rules/CFWCfgPipe.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/alg/CFWCfgALGs.h"
#include "cfgmodel/auth/CFWCfgRadiusServer.h"
#include "cfgmodel/auth/CFWCfgUserAuthRule.h"
#include "cfgmodel/auth/CFWCfgUserDB.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "cfgmodel/ids/CFWCfgHostList.h"
#include "cfgmodel/ids/CFWCfgIDPRule.h"
#include "cfgmodel/ids/CFWCfgIDSGroups.h"
#include "cfgmodel/interfaces/CFWCfgARPEntry.h"
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"
#include "cfgmodel/interfaces/CFWCfgDHCPServer.h"
#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CfgKeptIfaceTexts.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgL2TPServer.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"
#include "cfgmodel/interfaces/CFWCfgPPPIface.h"
#include "cfgmodel/interfaces/CFWCfgPools.h"
#include "cfgmodel/interfaces/CFWCfgTunnelIfaces.h"
#include "cfgmodel/interfaces/CFWCfgVLAN.h"
#include "cfgmodel/monitors/CFWCfgMonitors.h"
#include "cfgmodel/monitors/CFWCfgRemotes.h"
#include "cfgmodel/routing/CFWCfgDynRouting.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "cfgmodel/routing/CFWCfgPBRRules.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "cfgmodel/rules/CFWCfgPipeRule.h"
#include "cfgmodel/rules/CFWCfgRuleTables.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "foundation/SecretWipe.h"

namespace {

struct CapabilityBit {
    const char* name;
    uint32_t bit;
};

// HasCapability searches these names before the extra capabilities. A bit cannot be worked out
// from a row's position: POP3ALG is at index 18 but has 0x80000 rather than 0x40000, which no row
// uses.
constexpr CapabilityBit kCapabilities[] = {
    {"VPN", 0x1},          {"HA", 0x2},           {"FTPALG", 0x4},      {"HTTPALG", 0x8},
    {"USERAUTH", 0x10},    {"WEBAUTH", 0x20},     {"XAUTH", 0x40},      {"RADIUS", 0x80},
    {"SWEBAUTH", 0x100},   {"H323ALG", 0x200},    {"DYNROUTING", 0x400}, {"IXP", 0x800},
    {"IKEV2", 0x1000},     {"MULTICAST", 0x2000}, {"HWM_SENSORS", 0x4000}, {"SMTPALG", 0x8000},
    {"TFTPALG", 0x10000},  {"SIPALG", 0x20000},   {"POP3ALG", 0x80000}, {"X86", 0x100000},
};

// How each default section is made.
enum class SectKind { LogHosts, Rules, Algs, Certificates, Services, Schedules, Pipes, Settings, NetObjects, Ifaces, Vlan, IfaceGroups, Arp, DhcpRelay, DhcpServer, Loopback, Gre, PPPoE, PPTPL2TP, PPTPL2TPServer, IPPool, NATPool, IPsec, PbrTables, PbrRules, Routes, AutoObjects, Remotes, UserAuthRules, Ospf, Blacklist, Whitelist, IdsGroups, IdRules, ThreshRules, IgmpSettings, UserDbList, AccountingServers, UserAuthServers, PipeRules, Access, IgmpRules, LinkMon, Hwm, DevMonitor, DynRouting, RuleTables };

struct DefaultSection {
    const char* name;
    // When set, CreateDefaultSections looks up the section of the same name in the parent
    // document. That has an effect only if the kind's case in the switch also hands the result to
    // the constructor.
    bool inherits;
    SectKind kind;
};

// In the order they are parsed, linked and written.
constexpr DefaultSection kDefaultSections[] = {
    {"SETTINGS", false, SectKind::Settings},
    {"NETOBJECTS", true, SectKind::NetObjects},
    {"USERDBLIST", true, SectKind::UserDbList},
    {"ALGS", true, SectKind::Algs},
    {"SERVICES", true, SectKind::Services},
    {"LOGHOSTS", true, SectKind::LogHosts},
    {"PIPES", false, SectKind::Pipes},
    {"IFACES", false, SectKind::Ifaces},
    {"PPPOEIFACES", false, SectKind::PPPoE},
    {"GREIFACES", false, SectKind::Gre},
    {"PPTPL2TPIFACES", false, SectKind::PPTPL2TP},
    {"LOOPBACKIFACES", false, SectKind::Loopback},
    {"IPPOOL", false, SectKind::IPPool},
    {"CERTIFICATES", true, SectKind::Certificates},
    {"IPSEC", true, SectKind::IPsec},
    {"PPTPL2TPSERVERIFACES", false, SectKind::PPTPL2TPServer},
    {"VLAN", false, SectKind::Vlan},
    {"HWM", false, SectKind::Hwm},
    {"DEVICEMONITOR", false, SectKind::DevMonitor},
    {"IFACEGROUPS", false, SectKind::IfaceGroups},
    {"NATPOOL", false, SectKind::NATPool},
    {"ARP", false, SectKind::Arp},
    {"ROUTES", false, SectKind::Routes},
    {"PBR_TABLES", false, SectKind::PbrTables},
    {"SCHEDULES", true, SectKind::Schedules},
    {"BLACKLIST", false, SectKind::Blacklist},
    {"WHITELIST", false, SectKind::Whitelist},
    {"IDSGROUPS", false, SectKind::IdsGroups},
    {"DYNROUTINGPOLICY", false, SectKind::DynRouting},
    {"OSPF", false, SectKind::Ospf},
    {"ACCOUNTINGSERVERS", false, SectKind::AccountingServers},
    {"USERAUTHSERVERS", false, SectKind::UserAuthServers},
    {"USERAUTHRULES", false, SectKind::UserAuthRules},
    {"ACCESS", false, SectKind::Access},
    {"RULES", false, SectKind::Rules},
    {"RULE_TABLES", false, SectKind::RuleTables},
    {"PBRRULES", false, SectKind::PbrRules},
    {"PIPERULES", false, SectKind::PipeRules},
    {"IDRULES", false, SectKind::IdRules},
    {"THRESHRULES", false, SectKind::ThreshRules},
    {"IGMPSETTINGS", false, SectKind::IgmpSettings},
    {"IGMPRULES", false, SectKind::IgmpRules},
    {"REMOTES", false, SectKind::Remotes},
    {"DHCPRELAY", false, SectKind::DhcpRelay},
    {"DHCPSERVER", false, SectKind::DhcpServer},
    {"LINKMON", false, SectKind::LinkMon},
    {"AUTOCREATED_XMLOBJECTS", false, SectKind::AutoObjects},
};

CString Trimmed(const char* text)
{
    CString trimmed(text);
    trimmed.Trim();
    return trimmed;
}

}  // namespace

CFWCfg::CFWCfg()
{
    Init("", "", 0, "", 0, 0, 0, nullptr, "", nullptr);
}

CFWCfg::CFWCfg(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
               int domain, uint32_t capabilities, uint32_t firmwareVersion,
               const CStringArray* extraCapabilities, const char* folder, CFWCfg* parent)
{
    Init(name, address, configVersion, lastModified, domain, capabilities, firmwareVersion,
         extraCapabilities, folder, parent);
}

CFWCfg::~CFWCfg()
{
    // Has to be set before the first delete, because SetModified looks at it to ignore calls made
    // while the sections go.
    m_destroying = true;
    // Sections go from the back, each through its own delete: entries name entries of the
    // sections before them (rules name objects, interfaces and log receivers), so each
    // referrer lets go of its target rather than a target of each of its referrers. The
    // list is taken over first so that no removal searches or shifts it.
    std::vector<CFWCfgSect*> sections;
    sections.swap(m_sections);
    // The swap changes the list but not the remembered lookups. Without a new generation, a lookup
    // made during the deletes could return a section that is already gone; now it searches the
    // empty list and finds nothing.
    CFWCfgSect::NoteNamingChange();
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        delete *it;
    // The key is overwritten before the member itself is destroyed, since releasing a string's
    // memory does not clear it.
    WipeSecretText(m_remoteKey);
}

// Sets identity, capabilities and flags and empties the header text and parser output. Sections,
// remote key and recorded error lines are not touched, so running it again on a filled document
// keeps them.
void CFWCfg::Init(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
                  int domain, uint32_t capabilities, uint32_t firmwareVersion,
                  const CStringArray* extraCapabilities, const char* folder, CFWCfg* parent)
{
    m_headerText.Empty();
    m_parserOutput.Empty();
    m_modified = 0;
    m_parserActive = 0;
    m_textModeOnly = 0;
    m_hasErrors = 0;
    m_noText = 1;
    m_name = name;
    m_address = address;
    m_configVersion = configVersion;
    m_lastModified = lastModified;
    m_domain = domain != 0;
    m_capabilities = capabilities;
    m_firmwareVersion = firmwareVersion;
    m_folder = folder;
    m_parent = parent;
    // Names are added to those already held, less blanks and repeats. A caller that wants to
    // replace the list has to empty it first, as DocInit does.
    if (extraCapabilities) {
        for (INT_PTR i = 0; i < extraCapabilities->GetSize(); ++i) {
            CString extra = (*extraCapabilities)[i];
            extra.Trim();
            if (!extra.IsEmpty() && StringArrayFind(m_extraCapabilities, extra) < 0)
                m_extraCapabilities.Add(extra);
        }
    }
}

// Deleting a null document does nothing, and the result is 1 in either case.
int CFWCfg::Delete(CFWCfg* document)
{
    delete document;
    return 1;
}

void CFWCfg::DocInit(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
                     int domain, uint32_t capabilities, uint32_t firmwareVersion,
                     const std::vector<CString>& extraCapabilities, const char* folder)
{
    CStringArray extras;
    for (const CString& extra : extraCapabilities)
        extras.Add(extra);
    // The entry's values replace what the document held; a gateway's document has no parent.
    m_extraCapabilities.RemoveAll();
    // Init takes the names as a CStringArray, hence the conversion above. It trims them and drops
    // repeats itself, so they can be passed on as they came.
    Init(name, address, configVersion, lastModified, domain, capabilities, firmwareVersion, &extras, folder,
         nullptr);
}

void CFWCfg::DocSetKeysText(const char* keys)
{
    // The document's key shares the one copy made here; it is wiped with the document.
    SetRemoteKey(CString(keys));
}

int CFWCfg::DocLoad(const char* text, size_t length)
{
    // The parser wants a terminated text; a download's buffer need not be one.
    // The copy holds the gateway's secrets: wipe it however the load ends.
    struct WipedCopy {
        // A null text is loaded as an empty one, whatever length says.
        std::string text;
        // Being a destructor, this also runs when Load throws. The pointer Load receives is dead
        // once this function returns, so Load must not keep it.
        ~WipedCopy() { Secret_Wipe(text.data(), text.size()); }
    } copy{std::string(text ? text : "", text ? length : 0)};
    return Load(copy.text.c_str(), copy.text.size());
}

// The document owns the section from here on: its destructor deletes whatever is still in the
// list. The section goes to the end, and position matters, because lookups search from the front
// and destruction runs from the back.
void CFWCfg::AddSection(CFWCfgSect* section)
{
    if (section)
        m_sections.push_back(section);
    // FindSection also remembers names it did not find. A new generation drops those answers, so
    // that the added section can be seen.
    CFWCfgSect::NoteNamingChange();
}

// Takes the section off the list without deleting it, so the caller is responsible for it
// afterwards. A section that is not listed changes nothing, and the naming generation then stays
// as it was.
void CFWCfg::DetachSection(CFWCfgSect* section)
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i] == section) {
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
            CFWCfgSect::NoteNamingChange();
            return;
        }
    }
}

CFWCfgSect* CFWCfg::GetSection(int index) const
{
    // The check is made on the signed value, before the cast below: -1 cast to size_t would become
    // a huge index.
    if (index < 0 || index >= GetSectionCount())
        return nullptr;
    return m_sections[static_cast<size_t>(index)];
}

// Searches the sections in list order and returns the first answer FindByName gives. Hits and
// misses are both remembered, so asking again for an absent section costs one map lookup. A null
// name is looked up as an empty key.
CFWCfgSect* CFWCfg::FindSection(const char* name) const
{
    // Names compare in any ASCII case: the answer is kept under the lower-case name. Section
    // names are short: they are lowered in place here (a longer one in a string).
    const std::string_view given = name ? std::string_view(name) : std::string_view();
    char room[64];
    std::string longKey;
    std::string_view key;
    // A name of exactly 64 characters still fits, since the view carries its length and needs no
    // terminator.
    if (given.size() <= sizeof room) {
        for (size_t i = 0; i < given.size(); ++i)
            room[i] = fl::AsciiLower(given[i]);
        key = std::string_view(room, given.size());
    } else {
        longKey.assign(given);
        for (char& c : longKey)
            c = fl::AsciiLower(c);
        key = longKey;
    }
    // The generation is asked of the section class, not of this document, so a naming change in
    // another document empties this map too. That costs a new search but never gives a stale
    // pointer.
    if (m_sectionLookupsGeneration != CFWCfgSect::NamingGeneration()) {
        m_sectionLookups.clear();
        m_sectionLookupsGeneration = CFWCfgSect::NamingGeneration();
    }
    if (auto known = m_sectionLookups.find(key); known != m_sectionLookups.end())
        return known->second;
    // The null entry goes in first, so a search that finds nothing leaves a remembered miss. The
    // iterator stays in use during the loop, so FindByName must not reach anything that empties
    // this map.
    auto it = m_sectionLookups.emplace(std::string(key), nullptr).first;
    for (CFWCfgSect* section : m_sections) {
        if (CFWCfgSect* found = section->FindByName(name, false))
            return it->second = found;
    }
    return nullptr;
}

// The walk starts at the document's parent, so a document is not its own ancestor. At most 1000
// parents are checked; one further up counts as no ancestor.
bool CFWCfg::IsAncestorOf(const CFWCfg* document) const
{
    if (!document)
        return false;
    // A parent chain that loops back is not followed forever.
    int steps = 0;
    for (const CFWCfg* p = document->m_parent; p && steps < 1000; p = p->m_parent, ++steps) {
        if (p == this)
            return true;
    }
    return false;
}

void CFWCfg::SetModified(int modified)
{
    // Sections and entries going away with the document change nothing any more.
    if (m_destroying)
        return;
    m_modified = modified != 0;
    // Clearing is passed down to the sections, while setting marks the document alone. Calling
    // this with 0 therefore discards the modified state of the whole document.
    if (modified == 0) {
        for (CFWCfgSect* section : m_sections)
            section->SetModified(0);
    }
}

// Stops at the first section that refuses the entry. Names without a section are passed over, so
// an empty list, or one with unknown names only, gives true.
bool CFWCfg::ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames)
{
    for (INT_PTR i = 0; i < sectionNames.GetSize(); ++i) {
        CFWCfgSect* section = FindSection(sectionNames[i]);
        if (section && !section->ValidateItem(entry))
            return false;
    }
    return true;
}

void CFWCfg::AddUnconvertedLine(uint32_t line, const CFWCfgItem* entry)
{
    // A single line that could not be converted is enough, and nothing in this function takes the
    // flag back; Init does.
    m_textModeOnly = 1;
    if (m_parserActive) {
        // The sentence goes first; the parser's own warnings of the text stay behind it.
        CString text;
        text.LoadString(IDS_CFG_TEXT_MODE_ONLY);
        // Find gives 0 only when the sentence already stands at the start, so it is put in once.
        // Output "W1" becomes the sentence, CR LF, "W1"; the next bad line finds the sentence at 0
        // and leaves the output alone.
        if (m_parserOutput.Find(text) != 0) {
            if (!m_parserOutput.IsEmpty())
                text += "\r\n" + m_parserOutput;
            m_parserOutput = text;
        }
    }
    // The list keeps every report in order, repeats included, while the set answers whether a line
    // was reported at all.
    m_errorLines.push_back(line);
    m_errorLineSet.insert(line);
    // The entry's own section is preferred; the section being worked on stands in when there is no
    // entry or the entry belongs to none.
    const CFWCfgSect* block = entry && entry->GetSection() ? entry->GetSection() : m_workingSection;
    // emplace keeps an existing value, so a line reported twice stays with the block named first.
    if (block)
        m_errorLineSections.emplace(line, block->GetTextBlockName());
}

// Gives an empty text for a line that was not reported, and also for one reported when no section
// was known.
CString CFWCfg::GetErrorLineSection(uint32_t line) const
{
    auto found = m_errorLineSections.find(line);
    return found != m_errorLineSections.end() ? found->second : CString();
}

void CFWCfg::AddUnconvertedLineOnce(uint32_t line, const CFWCfgItem* entry)
{
    if (!m_errorLineSet.count(line))
        AddUnconvertedLine(line, entry);
}

void CFWCfg::SetRemoteKey(const CString& hexKey)
{
    // The old key is wiped before the new one is taken, so hexKey must not refer to m_remoteKey
    // itself: its text would be gone before the assignment.
    WipeSecretText(m_remoteKey);
    m_remoteKey = hexKey;
}

// Returns the masked bit, not 1, so callers should test against zero. With capabilities 0x3, " vpn
// " gives 1, "HA" gives 2 and "IXP" gives 0. A name in the table is decided by its bit alone: if
// that is clear, the extra capabilities are not asked.
uint32_t CFWCfg::HasCapability(const char* name) const
{
    CString trimmed = Trimmed(name);
    for (const CapabilityBit& capability : kCapabilities) {
        if (trimmed.CompareNoCase(capability.name) == 0)
            return m_capabilities & capability.bit;
    }
    return HasExtraCapability(trimmed) ? 1 : 0;
}

// Compares without regard to case but does not trim the name. The stored names were trimmed by
// Init, so a name with blanks around it finds nothing unless it comes through HasCapability.
int CFWCfg::HasExtraCapability(const char* name) const
{
    CString wanted(name);
    for (INT_PTR i = 0; i < m_extraCapabilities.GetSize(); ++i) {
        if (m_extraCapabilities[i].CompareNoCase(wanted) == 0)
            return 1;
    }
    return 0;
}

void CFWCfg::RebuildHeaderText(bool withIdentity)
{
    CString banner;
    banner.LoadString(IDS_CFG_FILE_BANNER);
    // Format replaces the previous text, so the header can be rebuilt any number of times without
    // growing. Version 7 gives "#{ver=7}" as the first line.
    m_headerText.Format("#{ver=%u}\r\n", m_configVersion);
    m_headerText += banner;
    m_headerText.AppendFormat("#\r\n#{Last modified:%s}\r\n", static_cast<const char*>(m_lastModified));
    if (withIdentity) {
        // The identity line ends the header without a line break. A domain named d1 gives "#d1
        // NAMESPACE"; a document that is no domain has its address in the second place.
        m_headerText += "\r\n\r\n#";
        m_headerText += m_name + " " + (m_domain ? CString("NAMESPACE") : m_address);
    }
}

// Works only on a document without sections; otherwise it returns 0 and changes nothing.
// Capabilities and parent must be set beforehand, because they decide whether IPSEC is made and
// what the inheriting sections are given.
int CFWCfg::CreateDefaultSections()
{
    if (!m_sections.empty())
        return 0;
    RebuildHeaderText(false);
    bool vpn = HasCapability("VPN") != 0;
    for (const DefaultSection& row : kDefaultSections) {
        // Stays null when the row does not inherit, when there is no parent document, or when the
        // parent has no such section.
        CFWCfgSect* parent = row.inherits && m_parent ? m_parent->FindSection(row.name) : nullptr;
        CFWCfgSect* section = nullptr;
        switch (row.kind) {
        case SectKind::Rules:
            section = new CFWCfgRulesSect(this);
            break;
        case SectKind::LogHosts:
            section = new CFWCfgLogHostsSect(this, parent);
            break;
        case SectKind::Certificates:
            section = new CFWCfgCertificatesSect(this, parent);
            break;
        case SectKind::Algs:
            section = new CFWCfgALGsSect(this, parent);
            break;
        case SectKind::Services:
            section = new CFWCfgServicesSect(this, parent);
            break;
        case SectKind::Schedules:
            section = new CFWCfgSchedulesSect(this, parent);
            break;
        case SectKind::Pipes:
            section = new CFWCfgPipesSect(this);
            break;
        case SectKind::Remotes:
            section = new CFWCfgRemotesSect(this);
            break;
        case SectKind::UserAuthRules:
            section = new CFWCfgUserAuthRulesSect(this);
            break;
        case SectKind::UserAuthServers:
            section = new CFWCfgUserAuthServersSect(this);
            break;
        case SectKind::AccountingServers:
            section = new CFWCfgAccountingServersSect(this);
            break;
        case SectKind::UserDbList:
            section = new CFWCfgUserDBListSect(this, parent);
            break;
        case SectKind::NetObjects:
            section = new CFWCfgNetObjectsSect(this, parent);
            break;
        case SectKind::Settings:
            section = new CFWCfgSettingsSect(this);
            break;
        case SectKind::Ifaces:
            section = new CFWCfgIfacesSect(this);
            break;
        case SectKind::Vlan:
            section = new CFWCfgVLANSect(this);
            break;
        case SectKind::IfaceGroups:
            section = new CFWCfgIfaceGroupsSect(this);
            break;
        case SectKind::Arp:
            section = new CFWCfgARPSect(this);
            break;
        case SectKind::DhcpRelay:
            section = new CFWCfgDHCPRelaySect(this, nullptr);
            break;
        case SectKind::Loopback:
            section = new CFWCfgLoopbackIfacesSect(this);
            break;
        case SectKind::IPPool:
            section = new CFWCfgIPPoolSect(this);
            break;
        case SectKind::NATPool:
            section = new CFWCfgNATPoolSect(this);
            break;
        case SectKind::PPTPL2TPServer:
            section = new CFWCfgPPTPL2TPServerIfacesSect(this);
            break;
        case SectKind::PPTPL2TP:
            section = new CFWCfgPPTPL2TPIfacesSect(this);
            break;
        case SectKind::PPPoE:
            section = new CFWCfgPPPoEIfacesSect(this);
            break;
        case SectKind::Gre:
            section = new CFWCfgGREIfacesSect(this);
            break;
        case SectKind::DhcpServer:
            section = new CFWCfgDHCPServerSect(this, nullptr);
            break;
        case SectKind::IPsec:
            // The continue belongs to the loop over the rows, so without the VPN capability
            // nothing is added and the document has no IPSEC section. Lookups by that name must
            // expect null.
            if (!vpn)
                continue;
            section = new CFWCfgIPsecSect(this, parent);
            break;
        case SectKind::Routes:
            section = new CFWCfgRoutesSect(this);
            break;
        case SectKind::PbrTables:
            section = new CFWCfgPBRTablesSect(this);
            break;
        case SectKind::PbrRules:
            section = new CFWCfgPBRRulesSect(this);
            break;
        case SectKind::AutoObjects:
            section = new CFWCfgAutoObjectsSect(this);
            break;
        case SectKind::IgmpSettings:
            section = new CFWCfgIGMPSettingsSect(this);
            break;
        case SectKind::Ospf:
            // The OSPF row does not inherit, so parent is null here.
            section = new CFWCfgOSPFSect(this, parent);
            break;
        case SectKind::Blacklist:
            section = new CFWCfgBlacklistSect(this);
            break;
        case SectKind::Whitelist:
            section = new CFWCfgWhitelistSect(this);
            break;
        case SectKind::IdsGroups:
            section = new CFWCfgIDSGroupsSect(this);
            break;
        case SectKind::IdRules:
            section = new CFWCfgIDRulesSect(this);
            break;
        case SectKind::ThreshRules:
            section = new CFWCfgThreshRulesSect(this);
            break;
        case SectKind::LinkMon:
            section = new CFWCfgLinkMonSect(this);
            break;
        case SectKind::Hwm:
            section = new CFWCfgHWMSect(this);
            break;
        case SectKind::DevMonitor:
            section = new CFWCfgDeviceMonitorSect(this);
            break;
        case SectKind::DynRouting:
            section = new CFWCfgDynRoutingPolicySect(this);
            break;
        case SectKind::PipeRules:
            section = new CFWCfgPipeRulesSect(this);
            break;
        case SectKind::Access:
            section = new CFWCfgAccessSect(this);
            break;
        case SectKind::IgmpRules:
            section = new CFWCfgIGMPRulesSect(this);
            break;
        case SectKind::RuleTables:
            section = new CFWCfgRuleTablesSect(this);
            break;
        }
        // Appending row by row is what gives the list the table's order. A kind without a case
        // would leave the pointer null, which AddSection passes over, so a new row needs its case
        // in the switch as well.
        AddSection(section);
    }
    return 1;
}

// Places a block of plain text behind the section it names, and the document then owns it. In the
// list A, B, C, where B is a block placed after A, another block for A goes to index 2, between B
// and C.
void CFWCfg::InsertSection(CFWCfgPlainTextSect* section)
{
    if (!section)
        return;
    CString after = section->GetAfter();
    after.Trim();
    // The end of the list is the fallback, for a block that names no section as well as for one
    // whose section does not exist here.
    size_t position = m_sections.size();
    if (!after.IsEmpty()) {
        for (size_t i = 0; i < m_sections.size(); ++i) {
            // Plain text blocks do not count as the named section, so a block cannot be anchored
            // to another block.
            if (dynamic_cast<CFWCfgPlainTextSect*>(m_sections[i]) ||
                m_sections[i]->GetSectionName().CompareNoCase(after) != 0)
                continue;
            // Behind the blocks placed after that section already, so that blocks keep
            // their file order over any number of round trips.
            position = i + 1;
            while (position < m_sections.size()) {
                auto* placed = dynamic_cast<CFWCfgPlainTextSect*>(m_sections[position]);
                // The run ends at the first real section or at the first block that belongs to a
                // different section.
                if (!placed || placed->GetAfter().CompareNoCase(after) != 0)
                    break;
                ++position;
            }
            break;
        }
    }
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(position), section);
    CFWCfgSect::NoteNamingChange();
}

// With parentFirst the search climbs to the topmost document before anything is compared, so the
// sub section of the furthest ancestor wins and this document's own comes last. Without it the
// parent documents are not asked here.
CFWCfgSect* CFWCfg::FindSubSect(const char* sectionName, const char* subSectName, bool parentFirst)
{
    if (parentFirst && m_parent) {
        if (CFWCfgSect* found = m_parent->FindSubSect(sectionName, subSectName, true))
            return found;
    }
    CFWCfgSect* section = FindSection(sectionName);
    return section ? section->FindSubSect(subSectName) : nullptr;
}

// ---- object lookups ----

namespace {

// withParents is handed to the section, which does the inheriting. If this document lacks the
// section the answer is null, even if a parent document has one.
CFWCfgItem* FindIn(const CFWCfg* document, const char* section, const char* name, bool withParents)
{
    CFWCfgSect* found = document->FindSection(section);
    return found ? found->FindItemInherited(name, withParents) : nullptr;
}

}  // namespace

// The returned reference stays valid, but its contents are replaced when a later call sees a new
// generation. Callers that may change names while walking the list use an index and ask again, as
// FindInterfaceIn does, or copy it, as ListInterfaces does.
const CFWCfg::LookupSections& CFWCfg::GetLookupSections() const
{
    if (m_lookupSections.generation == CFWCfgSect::NamingGeneration())
        return m_lookupSections;
    // The interface section names are the same for every document: listed once.
    static const CStringArray& ifaceNames = *[] {
        // Allocated once and deliberately not freed, so the list is still usable while other
        // static objects are destroyed.
        auto* names = new CStringArray;
        GetIfaceSections(*names, CFGIFSECT_IFACES | CFGIFSECT_LOOPBACK | CFGIFSECT_GRE | CFGIFSECT_PPP |
                                     CFGIFSECT_PPTPL2TP_SERVER | CFGIFSECT_VLAN | CFGIFSECT_VPN |
                                     CFGIFSECT_GROUPS);
        return names;
    }();
    LookupSections found;
    found.netObjects = dynamic_cast<CFWCfgNetObjectsSect*>(FindSection("NETOBJECTS"));
    // The order of the names becomes the search order for interfaces. Sections this document does
    // not have are left out, so the list holds no null.
    for (INT_PTR i = 0; i < ifaceNames.GetSize(); ++i) {
        if (CFWCfgSect* section = FindSection(ifaceNames[i]))
            found.interfaces.push_back(section);
    }
    // Taken after the lookups, which may have started a new generation themselves.
    found.generation = CFWCfgSect::NamingGeneration();
    m_lookupSections = std::move(found);
    return m_lookupSections;
}

CFWCfgItem* CFWCfg::FindNetObject(const char* text, int* status)
{
    // Set before the lookup, so a caller gets a defined status of 1 even when the document has no
    // NETOBJECTS section.
    if (status)
        *status = 1;
    CFWCfgNetObjectsSect* section = GetLookupSections().netObjects;
    return section ? section->ResolveAddress(text, status) : nullptr;
}

CFWCfgItem* CFWCfg::FindNetObjectMarking(const char* text, int32_t line)
{
    if (!text || !*text)
        return nullptr;
    int status = 1;
    CFWCfgItem* object = FindNetObject(text, &status);
    // Only status 2 marks the line as unconverted. A null result with any other status goes back
    // to the caller unmarked, and so does an empty text.
    if (status == 2)
        AddUnconvertedLine(static_cast<uint32_t>(line));
    return object;
}

// Unlike FindNetObject, which calls the section's ResolveAddress, this calls FindOrCreateHost. The
// matching names do not mean matching behaviour, so the two cannot be swapped.
CFWCfgItem* CFWCfg::ResolveAddress(const char* text)
{
    CFWCfgNetObjectsSect* section = GetLookupSections().netObjects;
    return section ? section->FindOrCreateHost(text) : nullptr;
}

CFWCfgItem* CFWCfg::FindEthernetIface(const char* name) { return FindIn(this, "IFACES", name, false); }

CFWCfgItem* CFWCfg::FindInterface(const char* name) { return FindInterfaceIn(name, false); }

CFWCfgItem* CFWCfg::FindInterfaceBeforeXmlPass(const char* name) { return FindInterfaceIn(name, true); }

// Scopes may nest: each one counts up, and the kept texts live until the last one ends. A null
// document makes the scope do nothing; any other document must outlive it.
CFWCfg::KeptIfaceTextsScope::KeptIfaceTextsScope(CFWCfg* document) : m_document(document)
{
    if (m_document)
        ++m_document->m_keptIfaceTextsScopes;
}

CFWCfg::KeptIfaceTextsScope::~KeptIfaceTextsScope()
{
    if (m_document && --m_document->m_keptIfaceTextsScopes == 0)
        m_document->m_keptIfaceTexts.reset();
}

// Gives null outside a scope, so callers need a way to work without the kept texts. Inside one
// they are built on the first request, and a scope that never asks pays nothing.
CfgKeptIfaceTexts* CFWCfg::GetKeptIfaceTexts()
{
    if (m_keptIfaceTextsScopes == 0)
        return nullptr;
    if (!m_keptIfaceTexts)
        m_keptIfaceTexts = std::make_unique<CfgKeptIfaceTexts>(*this);
    return m_keptIfaceTexts.get();
}

// Ends the kept texts but not the scope, so the next request builds them afresh. Pointers handed
// out by GetKeptIfaceTexts before this call are dead.
void CFWCfg::ForgetKeptIfaceTexts() { m_keptIfaceTexts.reset(); }

void CFWCfg::GetXmlNameSpace(CFWCfgSect* section, std::vector<CFWCfgSect*>& out) const
{
    const std::vector<CFWCfgSect*>& interfaces = GetLookupSections().interfaces;
    // An interface section shares its name space with all the others in the list, so the whole
    // list is the answer.
    if (std::find(interfaces.begin(), interfaces.end(), section) != interfaces.end()) {
        out = interfaces;
        return;
    }
    // Certificates (IPSEC's CERT lines among them) and pre-shared keys are kinds of one 9.x
    // class, whose objects share one name space; 8.x keeps them apart.
    CFWCfgSect* certificates = FindSection("CERTIFICATES");
    CFWCfgSect* keys = FindSection("PSK");
    // The test for null matters: a document without CERTIFICATES or PSK has a null here, and a
    // null section would otherwise match it.
    if (section && (section == certificates || section == keys)) {
        out.clear();
        for (CFWCfgSect* shared : {certificates, keys}) {
            if (shared)
                out.push_back(shared);
        }
        return;
    }
    // Any other section is a name space of its own. A null section ends up here too and gives a
    // list with a single null.
    out.assign(1, section);
}

// The first interface section that knows the name decides. If what it finds is a group entry
// standing for unbound text, the answer is null and the remaining sections are not searched.
CFWCfgItem* CFWCfg::FindInterfaceIn(const char* name, bool beforeXmlPass)
{
    if (!name || !*name)
        return nullptr;
    // One hash of the name serves every interface section. By index: a lookup that changed
    // the sections would renew the list under the walk.
    const uint32_t hash = CFWCfgSect::NameHash(name);
    for (size_t i = 0; i < GetLookupSections().interfaces.size(); ++i) {
        CFWCfgSect* section = GetLookupSections().interfaces[i];
        if (CFWCfgItem* found = beforeXmlPass ? section->FindItemBeforeXmlPass(name, false)
                                              : section->FindItemHashed(name, hash)) {
            // The entry kept for a text that binds to nothing is no interface.
            if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(found); group && group->IsUnboundText())
                return nullptr;
            return found;
        }
    }
    return nullptr;
}

// A real interface or group name goes first; only then may the IFACEGROUPS section bind the text
// in its own way. Either answer is noted, so that TakeIfaceAnswers can tie it to its user.
CFWCfgObject* CFWCfg::FindInterfaceOrGroup(const char* name)
{
    if (CFWCfgItem* found = FindInterface(name)) {
        NoteIfaceAnswer(found);
        return found;
    }
    auto* groups = dynamic_cast<CFWCfgIfaceGroupsSect*>(FindSection("IFACEGROUPS"));
    CFWCfgItem* found = groups ? groups->BindText(name) : nullptr;
    NoteIfaceAnswer(found);
    return found;
}

// A text that names nothing still gets an entry, the group section's unbound one. Null therefore
// means that the text stands for none or that there is no such section.
CFWCfgObject* CFWCfg::BindIfaceText(const char* text)
{
    if (CFWCfgRef::IsNoneName(text))
        return nullptr;
    if (CFWCfgObject* found = FindInterfaceOrGroup(text))
        return found;
    auto* groups = dynamic_cast<CFWCfgIfaceGroupsSect*>(FindSection("IFACEGROUPS"));
    CFWCfgIfaceGroup* unbound = groups ? groups->UnboundEntry(text) : nullptr;
    // The failed search above noted only a null, which is ignored, so the unbound entry has to be
    // noted here.
    NoteIfaceAnswer(unbound);
    return unbound;
}

void CFWCfg::ListInterfaces(std::vector<CFWCfgItem*>& out)
{
    out.clear();
    // A copy, unlike the reference taken in GetXmlNameSpace, so the walk is unaffected if the kept
    // list is renewed meanwhile.
    const std::vector<CFWCfgSect*> sections = GetLookupSections().interfaces;
    for (CFWCfgSect* section : sections) {
        if (section->GetSectionName().CompareNoCase("IFACEGROUPS") == 0)
            continue;
        for (int i = 0; i < section->GetItemCount(); ++i) {
            CFWCfgItem* iface = section->GetItem(i);
            if (iface && !iface->IsComment() && !iface->IsAutoCreated())
                out.push_back(iface);
        }
    }
}

// Remembers group answers that keep holder lines, and only while loading. Plain interfaces and
// null drop out at the cast, so callers may pass any answer without checking it.
void CFWCfg::NoteIfaceAnswer(CFWCfgObject* answer)
{
    auto* group = dynamic_cast<CFWCfgIfaceGroup*>(answer);
    if (!group || !m_loading || !group->KeepsHolderLines())
        return;
    if (std::find(m_pendingIfaceAnswers.begin(), m_pendingIfaceAnswers.end(), answer) == m_pendingIfaceAnswers.end())
        m_pendingIfaceAnswers.push_back(answer);
}

// Meant to run once the holder has taken its references: an answer counts only if the group
// already lists the holder as a referrer.
void CFWCfg::TakeIfaceAnswers(CFWCfgItem* holder, int32_t line)
{
    for (CFWCfgObject* answer : m_pendingIfaceAnswers) {
        // The unchecked cast holds because NoteIfaceAnswer puts nothing but groups into this list.
        auto* group = static_cast<CFWCfgIfaceGroup*>(answer);
        if (!holder || !group->IsReferrer(holder))
            continue;
        group->NoteHolderLine(holder, line);
        if (group->IsUnboundText() && line > 0)
            AddUnconvertedLineOnce(static_cast<uint32_t>(line));
    }
    // Answers that did not fit this holder are dropped as well, or they would be tried against the
    // next one. With a null holder, emptying the list is all that happens.
    m_pendingIfaceAnswers.clear();
}
CFWCfgItem* CFWCfg::FindPipe(const char* name)
{
    auto* pipes = dynamic_cast<CFWCfgPipesSect*>(FindSection("PIPES"));
    return pipes ? pipes->FindPipe(name) : nullptr;
}

CFWCfgItem* CFWCfg::FindNetObjectByName(const char* name, bool withParents)
{
    return FindIn(this, "NETOBJECTS", name, withParents);
}

CFWCfgItem* CFWCfg::FindService(const char* name, bool withParents)
{
    auto* services = dynamic_cast<CFWCfgServicesSect*>(FindSection("SERVICES"));
    return services ? services->FindService(name, withParents) : nullptr;
}

CFWCfgItem* CFWCfg::FindLogHost(const char* name, bool withParents)
{
    return FindIn(this, "LOGHOSTS", name, withParents);
}

CFWCfgItem* CFWCfg::FindAlg(const char* name, bool withParents) { return FindIn(this, "ALGS", name, withParents); }
// The table of default sections has no PSK row, so this finds something only if a section in the
// list answers to that name.
CFWCfgItem* CFWCfg::FindPsk(const char* name, bool withParents) { return FindIn(this, "PSK", name, withParents); }

CFWCfgItem* CFWCfg::FindCertificate(const char* name, bool withParents)
{
    return FindIn(this, "CERTIFICATES", name, withParents);
}

CFWCfgSect* CFWCfg::FindPbrTable(const char* name)
{
    auto* tables = dynamic_cast<CFWCfgPBRTablesSect*>(FindSection("PBR_TABLES"));
    return tables ? tables->FindTable(name) : nullptr;
}

// Always searches with inheritance, whereas most of the lookups above leave that choice to the
// caller.
CFWCfgItem* CFWCfg::FindSchedule(const char* name) { return FindIn(this, "SCHEDULES", name, true); }

// A missing document and a version of 0 both count as 8000000, so callers can compare versions
// without handling zero themselves.
uint32_t FirmwareOf(const CFWCfg* document)
{
    const uint32_t version = document ? document->GetFirmwareVersion() : 0;
    return version ? version : 8000000;
}
