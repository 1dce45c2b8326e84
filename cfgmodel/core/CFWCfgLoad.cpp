// Loading the 8.x text: the parser's switches for this gateway, the parse, the parser's
// messages with their line numbers, the PLAINTEXT blocks and every section's Parse and Link.
#include <cstring>
#include <iterator>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgPlainTextSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/ids/CFWCfgHostList.h"
#include "cfgmodel/interfaces/CFWCfgARPEntry.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"
#include "cfgmodel/interfaces/CFWCfgPools.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"
#include "cfgmodel/rules/CFWCfgRuleTables.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"
#include "foundation/StrNumber.h"

namespace {

constexpr uint32_t kVersion9 = 9000000;

bool InRange(uint32_t version, uint32_t low, uint32_t high) { return version >= low && version <= high; }

const char* SkipBlanks(const char* p)
{
    while (*p == ' ')
        ++p;
    return p;
}

// The first "line", else the first "Line", in the text.
const char* FindLineWord(const char* text)
{
    const char* found = std::strstr(text, "line");
    return found ? found : std::strstr(text, "Line");
}

// Frees the PLAINTEXT list however the load ends.
struct PlaintextList {
    CfgPlaintextSection* list = nullptr;
    ~PlaintextList() { Cfg_FreePlaintextSections(list); }
};

// Parser stores that only some sections read, each given back once the last of them has loaded
// (the XML write reads the model, and so do the links, but LOGHOSTS', which reads the log
// receivers that stay): the sections after it take their memory instead of growing beside them. The readers are found by class, so a section placed after the default
// ones still reads its rows.
struct ParserStoreRelease {
    bool (*reads)(CFWCfgSect* section);
    void (*release)();
};

bool ReadsRules(CFWCfgSect* section)
{
    return dynamic_cast<CFWCfgRuleListSectBase*>(section) || dynamic_cast<CFWCfgRuleTablesSect*>(section);
}

bool ReadsRoutes(CFWCfgSect* section)
{
    return dynamic_cast<CFWCfgRoutingTableSectBase*>(section) || dynamic_cast<CFWCfgPBRTablesSect*>(section);
}

const ParserStoreRelease kParserStoreReleases[] = {
    {[](CFWCfgSect* section) { return dynamic_cast<CFWCfgNetObjectsSect*>(section) != nullptr; },
     Cfg_ReleaseNetObjects},
    {[](CFWCfgSect* section) { return dynamic_cast<CFWCfgIPPoolSect*>(section) != nullptr; }, Cfg_ReleaseIpPools},
    {[](CFWCfgSect* section) { return dynamic_cast<CFWCfgARPSect*>(section) != nullptr; }, Cfg_ReleaseArpEntries},
    {ReadsRoutes, Cfg_ReleaseRoutes},
    {ReadsRules, Cfg_ReleaseRuleStores},
    // Rules and host list entries point to the services they name.
    {[](CFWCfgSect* section) {
         return ReadsRules(section) || dynamic_cast<CFWCfgServicesSect*>(section) ||
                dynamic_cast<CFWCfgHostListSectBase*>(section);
     },
     Cfg_ReleaseServices},
    // Rules point to the NAT pools they name.
    {[](CFWCfgSect* section) { return ReadsRules(section) || dynamic_cast<CFWCfgNATPoolSect*>(section); },
     Cfg_ReleaseNatPools},
    // IP pools, ARP entries, routes and OSPF interfaces name their interface by pointer.
    {[](CFWCfgSect* section) {
         return dynamic_cast<CFWCfgIfaceSectBase*>(section) || dynamic_cast<CFWCfgIPPoolSect*>(section) ||
                dynamic_cast<CFWCfgARPSect*>(section) || ReadsRoutes(section) ||
                dynamic_cast<CFWCfgOSPFSect*>(section);
     },
     Cfg_ReleaseIfaces},
};

}  // namespace

bool CFWCfg::SetParserSwitches(const std::unique_lock<std::mutex>& parserLock)
{
    // The switches are the process's parser state: set only by the holder of the parser's lock.
    if (!parserLock.owns_lock() || parserLock.mutex() != &Cfg_ParserLock())
        return false;
    const uint32_t v = m_firmwareVersion;
    const bool domain = m_domain != 0;
    auto set = [](const char* name, bool on) { Cfg_SetModule(name, on ? 1 : 0); };
    set("IPSEC", HasCapability("VPN"));
    set("HA", HasCapability("HA"));
    set("DHCP", !HasCapability("HA"));
    for (const char* name : {"DHCPRELAY", "DHCPSERVER", "VLAN", "LOCALFRAGREASS", "SNMP", "TIMESYNC", "DNS",
                             "HTTPPOSTER"})
        set(name, true);
    // Switched off when its condition fails, so that a load never depends on the gateway
    // loaded before.
    set("HA_RECONF_FAILOVER_TIME", HasCapability("HA") && v >= 8600300 && !HasCapability("IKEV2"));
    set("ROUTEFAILOVER", v >= 8500000);
    for (const char* name : {"USERDB", "PPP_SERVER", "L2TP_SERVER", "PPTP_SERVER"})
        set(name, domain || v >= 8500000);
    set("CFGMODE", domain || v >= 8510000);
    set("TRANSPARENCY", domain || v >= 8600000);
    for (const char* name : {"ALARMCENTER", "HWM"})
        set(name, domain || v >= 8650000);
    for (const char* name : {"DEEPINSPECTION", "IDSUPDATES", "BLACKLIST", "PSEUDOREASS"})
        set(name, domain || v >= 8700000);
    set("AVSE", domain || v >= 8800000);
    set("MPLS_PASSTHROUGH", domain || v >= 8900000);
    set("MSS_SYNRELAY", InRange(v, 8600000, 8669999) || InRange(v, 8700000, 8809999));
    set("TCPSEQNOTRACKING", domain || (v > 8600500 && v < 8700000) || (v > 8700300 && v < 8800000) ||
                                (v > 8800200 && v < 8810000) || v > 8810000);
    for (const char* name : {"NIC_NITROX2", "IPSEC_HWACCEL_NITROX2"})
        set(name, InRange(v, 8670300, 8699999));
    static const char* const kCapabilitySwitches[][2] = {
        {"USERAUTH", "USERAUTH"},     {"WEBAUTH", "WEBAUTH"},     {"XAUTH", "XAUTH"},
        {"RADIUS", "RADIUS"},         {"SSL", "SWEBAUTH"},        {"FTPALG", "FTPALG"},
        {"HTTPALG", "HTTPALG"},       {"H323ALG", "H323ALG"},     {"DYNROUTING", "DYNROUTING"},
        {"IXP", "IXP"},               {"X86", "X86"},             {"MULTICAST", "MULTICAST"},
        {"IKEV2", "IKEV2"},           {"HWM_SENSORS", "HWM_SENSORS"}, {"SMTPALG", "SMTPALG"},
        {"TFTPALG", "TFTPALG"},       {"SIPALG", "SIPALG"},       {"POP3ALG", "POP3ALG"},
    };
    // Names of the capability table answer their bit only, never an extra name.
    for (const auto& row : kCapabilitySwitches)
        set(row[0], HasCapability(row[1]) != 0);
    Cfg_SetVersion(v);
    return true;
}

int CFWCfg::CollectErrorLines()
{
    const char* output = m_parserOutput;
    const char* error = std::strstr(output, "CFG ERROR");
    if (!*output || !error)
        return 0;
    const char* word = FindLineWord(SkipBlanks(error));
    if (!word || !word[4])
        return 0;
    const char* number = SkipBlanks(word + 4);
    if (*number == ' ' || !*number)
        return 0;
    uint32_t line = 0;
    if (!Str_ParseULong(&line, number, -1, nullptr, 10))
        return 0;
    if (!m_errorLines.empty())
        return 0;
    m_errorLines.push_back(line);
    m_errorLineSet.insert(line);
    return 1;
}

int CFWCfg::CollectWarningLines()
{
    m_warningLines.clear();
    const char* at = m_parserOutput;
    if (!*at)
        return 1;
    for (;;) {
        const char* warning = std::strstr(at, "Cfg Warning");
        if (!warning)
            return 1;
        const char* word = FindLineWord(SkipBlanks(warning));
        if (!word)
            return 1;
        if (!word[4])
            return 0;
        const char* number = SkipBlanks(word + 4);
        const char* blank = std::strchr(number, ' ');
        if (number == blank || !blank)
            return 0;
        uint32_t line = 0;
        const char* end = nullptr;
        int digits = Str_ParseULong(&line, number, static_cast<int>(blank - number), &end, 10);
        if (!digits || end != blank)
            return 0;
        m_warningLines.push_back(line);
        at = blank;
    }
}

void CFWCfg::ReportSectionFailure(CFWCfgSect* section, bool)
{
    CString text;
    if (m_failedLine) {
        text = LoadStringFormat(IDS_CFG_SECTION_FAILED_LINE, static_cast<const char*>(section->GetSectionName()),
                                static_cast<unsigned long>(m_failedLine));
        m_errorLines.push_back(m_failedLine);
        m_errorLineSet.insert(m_failedLine);
        m_errorLineSections.emplace(m_failedLine, section->GetTextBlockName());
    } else {
        text = LoadStringFormat(IDS_CFG_SECTION_FAILED, static_cast<const char*>(section->GetSectionName()));
    }
    if (!m_parserOutput.IsEmpty() && m_parserOutput[m_parserOutput.GetLength() - 1] != '\n')
        m_parserOutput += "\r\n";
    m_parserOutput += text + "\r\n";
    m_failedLine = 0;
}

int CFWCfg::Load(const char* text) { return Load(text, text ? std::strlen(text) : 0); }

int CFWCfg::Load(const char* text, size_t length)
{
    // Without its conversion a load would file nothing it has to say: refused before anything.
    if (!CfgConversion::ForUse("CFWCfg::Load"))
        return 0;
    ThreadOwner::Use use(m_threadOwner, "CFWCfg::Load");
    if (use.Refused())
        return 0;
    SetModified(0);
    m_errorLines.clear();
    m_errorLineSet.clear();
    m_errorLineSections.clear();
    m_parserActive = 1;
    m_noText = 1;
    if (!text)
        return 1;
    m_noText = length == 0;
    // The parser's stores are the process's: held until the sections have read and released them.
    std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    SetParserSwitches(parserLock);
    m_parserOutput.Empty();
    if (m_firmwareVersion >= kVersion9) {
        // A 9.x gateway's text is not read: an empty parse leaves every section empty.
        Cfg_ParseBuffer("", 0);
    } else if (!Cfg_ParseBuffer(text, length)) {
        m_parserOutput = Cfg_TakeOutput();
        CollectErrorLines();
        m_parserActive = 0;
        return 0;
    }
    m_parserActive = 1;
    m_parserOutput = Cfg_TakeOutput();
    CollectWarningLines();

    // However the reading ends, later changes mark again.
    struct LoadingScope {
        int& flag;
        explicit LoadingScope(int& loading) : flag(loading) { flag = 1; }
        ~LoadingScope() { flag = 0; }
    } loading(m_loading);

    // The parser's stores hold the text's secrets and point into the caller's text: they go
    // however the reading ends, also when a section throws.
    struct ParserScope {
        int& active;
        bool ended = false;
        explicit ParserScope(int& parserActive) : active(parserActive) {}
        void End() {
            if (active && !ended)
                Cfg_Cleanup();
            ended = true;
        }
        ~ParserScope() { End(); }
    } parser(m_parserActive);

    PlaintextList blocks;
    blocks.list = Cfg_TakePlaintextSections();
    for (CfgPlaintextSection* block = blocks.list; block && block->name[0]; ++block) {
        const char* blockText = block->text.data ? block->text.data : "";
        InsertSection(new CFWCfgPlainTextSect(this, block->name, block->after, blockText));
    }

    int answer = 1;
    // Lines a section records as unconverted are told with its name.
    WorkingSectionScope working{m_workingSection};
    size_t lastReader[std::size(kParserStoreReleases)];
    for (size_t k = 0; k < std::size(kParserStoreReleases); ++k) {
        lastReader[k] = m_sections.size();
        for (size_t i = 0; i < m_sections.size(); ++i) {
            if (kParserStoreReleases[k].reads(m_sections[i]))
                lastReader[k] = i;
        }
    }
    // A section may add sections while it loads: index, never iterators.
    for (size_t i = 0; i < m_sections.size(); ++i) {
        m_failedLine = 0;
        m_pendingIfaceAnswers.clear();
        m_workingSection = m_sections[i];
        bool parsed = false;
        // A bad row that a section does not handle fails that section, not the whole load.
        try {
            parsed = m_sections[i]->Parse();
        } catch (CFWCfgItemException* e) {
            delete e;
        } catch (CFWCfgSubSectException* e) {
            delete e;
        }
        if (!parsed) {
            answer = 0;
            ReportSectionFailure(m_sections[i], false);
        }
        for (size_t k = 0; k < std::size(kParserStoreReleases); ++k) {
            if (i == lastReader[k])
                kParserStoreReleases[k].release();
        }
    }
    for (size_t i = 0; i < m_sections.size(); ++i) {
        m_failedLine = 0;
        m_workingSection = m_sections[i];
        if (m_sections[i]->Link() == -1) {
            answer = 0;
            ReportSectionFailure(m_sections[i], true);
        }
    }
    m_failedLine = 0;
    m_pendingIfaceAnswers.clear();
    m_workingSection = nullptr;
    m_tunnelsWithoutVpn = FindSection("IPSEC") ? CString() : CFWCfgIPsecSect::TunnelsWithoutVpn(this);
    Cfg_FreePlaintextSections(blocks.list);
    blocks.list = nullptr;
    // The entries carry no mark (see IsLoading): the sections' and the document's go. The
    // lists the load grew keep only what they hold, fitted once the parser's stores are gone:
    // a fitted copy then takes their room instead of new pages beside them.
    parser.End();
    parserLock.unlock();
    for (CFWCfgSect* section : m_sections) {
        section->ClearSectionMarks();
        section->FitToEntries();
    }
    m_modified = 0;
    return answer;
}
