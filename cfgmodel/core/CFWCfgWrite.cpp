// Writing the document: the 9.x XML frame around every section's part, or the 8.x text with
// an optional re-parse.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_set>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"

namespace {

// Room reserved for the text: at least this, or the bytes of an average entry's element
// for every entry, so a large configuration is not copied over and over while it grows.
constexpr size_t kReserve = 1050000;
constexpr size_t kReservePerEntry = 128;
constexpr size_t kReserveLimit = 256u << 20;
constexpr uint32_t kVersion9 = 9000000;

// The date must be "YYYY-MM-DD HH:MM" at its start (the form only, not the values).
bool IsDateForm(const char* text)
{
    int consumed = -1;
    std::sscanf(text, "%*04u-%*02u-%*02u %*02u:%*02u%n", &consumed);
    return consumed == 16;
}

// Sections whose 8.x block stands later in the text than the section in the document: the
// parser resolves an IP pool's interfaces and routing table as it reads the line, so the
// IPPOOL block follows the VLANs and the routing tables (parsing, linking and the XML keep
// the document's order, in which the pools come first and resolve those names when linked).
struct TextMove {
    const char* section;
    const char* after;
};
constexpr TextMove kTextMoves[] = {{"IPPOOL", "PBR_TABLES"}};

// Ends the sections' write pass for those that began it, whatever happens in between.
class EndWriteGuard {
public:
    EndWriteGuard(CFWCfg& document, int flags) : m_document(document), m_flags(flags) {}
    ~EndWriteGuard()
    {
        for (int i = 0; i < m_begun; ++i) {
            if (CFWCfgSect* section = m_document.GetSection(i))
                section->EndWrite(m_flags);
        }
    }
    void Begin(int index)
    {
        m_document.GetSection(index)->BeginWrite(m_flags);
        m_begun = index + 1;
    }

private:
    CFWCfg& m_document;
    int m_flags;
    int m_begun = 0;
};

// What the model's own check says of an entry, as one line: line breaks folded into blanks,
// and without the "Error: " that opens the duplicate-name text (the message kind says it).
CString CheckMessage(const CString& text)
{
    std::string folded;
    bool blank = false;
    for (const char c : text.View()) {
        if (c == '\r' || c == '\n') {
            blank = !folded.empty();
            continue;
        }
        if (blank && c != ' ')
            folded += ' ';
        blank = false;
        folded += c;
    }
    CString message(folded.c_str(), static_cast<int>(folded.size()));
    const CString prefix = LoadStringFormat(IDS_CFG_ERROR_PREFIX);
    CString bare = prefix;
    bare.TrimRight();
    if (!prefix.IsEmpty() && message.Left(prefix.GetLength()) == prefix)
        message = message.Mid(prefix.GetLength());
    else if (!bare.IsEmpty() && message == bare)
        message.Empty();
    message.Trim();
    return message;
}

// An entry whose name an entry before it in the section has exactly: named once per name, with
// the text of the model's own duplicate-name check, unless that check named it already.
void ReportNameUsedAgain(CFWCfgItem* entry, const CString& name, std::unordered_set<CString>& refused,
                         const CfgMessageJournal& journal)
{
    if (!refused.insert(name).second || journal.NamesLabel(name, CFGCHECK_NAME_IN_USE))
        return;
    AddCfgItemMessage(CFGMSG_ERROR, entry, LoadStringFormat(IDS_CFG_NAME_IN_USE));
}

// The entries (and named sub-sections) of the section whose name the model's own checks find
// used twice, each named once in the conversion messages as an ERROR (the 9.x configuration
// cannot hold both objects) unless the check named it already. The model's other
// checks are the 8.x editor's and stricter in places than 9.x (a PPP interface on 0.0.0.0, a
// name that is a reserved word of the 8.x parser): what 9.x refuses of those the validation
// says, and references that bind to nothing are named where they are bound. Comment entries
// are left alone, and disabled ones but for a name used again.
void ReportRefusedEntries(CFWCfgSect* section, const CfgMessageJournal& journal)
{
    if (!section)
        return;
    const CString subSectName = section->GetSubSectName();
    if (!subSectName.IsEmpty() && section->HasSubSectError() && !journal.NamesLabel(subSectName, CFGCHECK_NAME_IN_USE)) {
        const CString reason = CheckMessage(section->GetSubSectErrorText());
        if (!reason.IsEmpty() && section->GetSubSectErrorCode() == CFGERR_DUPLICATE_NAME)
            AddCfgMessage(CFGMSG_ERROR, subSectName + ": " + reason);
    }
    // Names the entries before took, exactly as written: 9.x refuses a second element of a
    // name in one parent (comparing exactly, a switched-off element too), also where the
    // model's own check does not look.
    std::unordered_set<CString> written;
    std::unordered_set<CString> refused;
    const bool named = section->WritesNamedElements();
    for (int i = 0; i < section->GetItemCount(); ++i) {
        CFWCfgItem* entry = section->GetItem(i);
        if (!entry || entry->IsComment() || entry->IsAutoCreated())
            continue;
        const CString name = named ? entry->GetName() : CString();
        const bool again = !name.IsEmpty() && !written.insert(name).second;
        if (entry->IsDisabled()) {
            if (again)
                ReportNameUsedAgain(entry, name, refused, journal);
            continue;
        }
        CString reason;
        bool twice = false;
        try {
            if (!entry->Validate())
                reason = entry->GetErrorText();
        } catch (CFWCfgItemException* e) {
            // A name check raises the duplicate name (and records it on the entry again).
            reason = e->m_text;
            twice = e->m_code == CFGERR_DUPLICATE_NAME;
            delete e;
        }
        if (entry->HasPendingError() && entry->GetPendingErrorCode() == CFGERR_DUPLICATE_NAME) {
            twice = true;
            if (reason.IsEmpty())
                reason = entry->GetPendingErrorText();
        }
        if (!twice) {
            if (again)
                ReportNameUsedAgain(entry, name, refused, journal);
            continue;
        }
        reason = CheckMessage(reason);
        if (reason.IsEmpty() || journal.NamesEntry(entry, CFGCHECK_NAME_IN_USE))
            continue;
        AddCfgItemMessage(CFGMSG_ERROR, entry, reason);
    }
    for (int i = 0; i < section->GetSubSectCount(); ++i)
        ReportRefusedEntries(section->GetSubSect(i), journal);
}

}  // namespace

int CFWCfg::Write(CString& out, int flags, uint32_t configVersion, const char* date, int* recheck,
                  const std::atomic<bool>* stop)
{
    // Without its conversion every message would be refused and every generated name repeat
    // ("_0"): refused before anything, the caller's text left as it is.
    if (!CfgConversion::ForUse("CFWCfg::Write")) {
        if (recheck)
            *recheck = 0;
        return 0;
    }
    ThreadOwner::Use use(m_threadOwner, "CFWCfg::Write");
    if (use.Refused()) {
        // The text belongs to the caller and may be the other write's: left as it is.
        if (recheck)
            *recheck = 0;
        return 0;
    }
    try {
        out.Empty();
        size_t entries = 0;
        for (int i = 0; i < GetSectionCount(); ++i) {
            if (const CFWCfgSect* section = GetSection(i))
                entries += static_cast<size_t>(section->GetItemCount());
        }
        out.Preallocate(static_cast<int>(std::clamp(entries * kReservePerEntry, kReserve, kReserveLimit)));
        m_configVersion = configVersion;
        m_lastModified = date ? date : "";
        if (!IsDateForm(m_lastModified))
            m_lastModified = "2001-07-03 15:57";
        RebuildHeaderText(true);
        const CfgMessageMark mark = MarkCfgMessages();
        bool whole;
        if (flags & CFGWRITE_XML) {
            if (!m_tunnelsWithoutVpn.IsEmpty())
                AddCfgMessage(CFGMSG_WARNING, m_tunnelsWithoutVpn);
            whole = WriteXml(out, flags, stop);
        } else {
            whole = WriteText(out, flags, stop);
        }
        // The 8.x text holds no messages: what its write filed goes to the sink now (what a load
        // left pending stays for the XML); so does what a stopped XML write filed (its sections
        // flushed the rest).
        if (!(flags & CFGWRITE_XML) || !whole)
            HandOverCfgMessagesSince(mark);
        if (!whole) {
            // The part written holds keys and passwords like the whole.
            WipeSecretText(out);
            if (recheck)
                *recheck = 0;
            return 0;
        }
        if (flags & CFGWRITE_XML)
            return 1;
    } catch (const std::bad_alloc&) {
        out.Empty();
        m_noText = 1;
        if (recheck)
            *recheck = 0;
        return 0;
    }
    if (!recheck)
        return 1;
    m_parserOutput.Empty();
    const std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    SetParserSwitches(parserLock);
    if (Cfg_ParseBuffer(out, static_cast<size_t>(out.GetLength()))) {
        *recheck = 1;
        m_parserOutput = Cfg_TakeOutput();
        Cfg_Cleanup();
        m_parserActive = 1;
    } else {
        m_parserOutput = Cfg_TakeOutput();
        *recheck = 0;
        m_parserActive = 0;
    }
    return *recheck;
}

bool CFWCfg::WriteXml(CString& out, int flags, const std::atomic<bool>* stop)
{
    ResetAutoObjectNumber();
    ResetCommentGroupId();
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    // Name, address and date come from the management database: escaped like any value.
    if (m_domain) {
        out.AppendFormat("<Domain SchemaVersion=\"1.00.00\" Name=\"%s\" ",
                         m_name.CompareNoCase("GLOBAL") == 0 ? static_cast<const char*>(XmlEscapeText(m_name))
                                                            : "GlobalDomain");
    } else {
        out.AppendFormat("<Wardhollow SchemaVersion=\"9.15.00\" Name=\"%s\" ",
                         static_cast<const char*>(XmlEscapeText(m_name)));
    }
    out.AppendFormat("LocalCfgVersion=\"%ld\" ConfigUser=\"Converter\" ConfigSession=\"Unknown\" ",
                     static_cast<long>(static_cast<int32_t>(m_configVersion)));
    out.AppendFormat("ConfigIP=\"%s\" ConfigDate=\"%s:00\" ", static_cast<const char*>(XmlEscapeText(m_address)),
                     static_cast<const char*>(XmlEscapeText(m_lastModified)));
    out += " >\r\n\r\n";

    CFWCfgSect* psk = m_domain ? nullptr : FindSection("PSK");
    // Chosen against the names the keys and certificates have in the text, and kept from them
    // through the pass (the keys' section reserves it), so that no entry takes it there.
    m_remoteKeyName.Empty();
    if (psk && !m_remoteKey.IsEmpty()) {
        CString name = "RemoteTolvexKey";
        for (uint32_t n = 0; psk->IsXmlNameTaken(name); ++n)
            name.Format("%s_%lu", "RemoteTolvexKey", static_cast<unsigned long>(n));
        m_remoteKeyName = name;
        CString element;
        element.Format("  <PSK Name=\"%s\" Type=\"HEX\" PSKHex=\"%s\" />",
                       static_cast<const char*>(XmlEscapeText(name)),
                       static_cast<const char*>(XmlEscapeText(m_remoteKey)));
        out += element + "\r\n\r\n";
        // The element held the key in the clear: wipe the copy.
        WipeSecretText(element);
    }

    {
        EndWriteGuard guard(*this, flags);
        for (int i = 0; i < GetSectionCount(); ++i)
            guard.Begin(i);
        CFWCfgDocList documents;
        WorkingSectionScope working{m_workingSection};
        for (int i = 0; i < GetSectionCount(); ++i) {
            if (stop && stop->load())
                return false;
            CFWCfgSect* section = GetSection(i);
            m_workingSection = section;
            CfgMessageJournal journal;
            section->Write(out, documents, flags);
            // The section's own messages are out (its footer flushed them); what the checks
            // add follows the section.
            const CfgMessageMark mark = MarkCfgMessages();
            {
                CfgMessageJournal::Checking checking(journal, CFGCHECK_NAME_IN_USE);
                ReportRefusedEntries(section, journal);
            }
            const CString refused = FlushCfgMessagesSince(mark);
            if (!refused.IsEmpty()) {
                out += refused;  // in place, not through a copy
                out += "\r\n";
            }
        }
        out += m_domain ? "\r\n</Domain>\r\n" : "\r\n</Wardhollow>\r\n";
    }
    return true;
}

bool CFWCfg::WriteText(CString& out, int flags, const std::atomic<bool>* stop)
{
    if (m_firmwareVersion < kVersion9)
        out += m_headerText.View();  // appended, so the reserved room stays
    out += "\r\n\r\n";
    CFWCfgDocList documents;
    auto writeSection = [&](CFWCfgSect* section) {
        if (section && section->HasContent())
            section->Write(out, documents, flags);
    };
    // A moved section whose place is missing keeps its own.
    auto movedPlace = [&](const CFWCfgSect* section) -> const TextMove* {
        for (const TextMove& move : kTextMoves) {
            if (section->GetSectionName() == move.section && FindSection(move.after))
                return &move;
        }
        return nullptr;
    };
    for (int i = 0; i < GetSectionCount(); ++i) {
        if (stop && stop->load())
            return false;
        CFWCfgSect* section = GetSection(i);
        if (movedPlace(section))
            continue;
        writeSection(section);
        for (const TextMove& move : kTextMoves) {
            if (section->GetSectionName() == move.after)
                writeSection(FindSection(move.section));
        }
    }
    return true;
}
