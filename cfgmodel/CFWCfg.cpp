/*
 * Keeps one gateway's configuration as an ordered list of sections that it owns, with the
 * gateway's identity and the flags of editing and parsing. Both constructors go through Init; the
 * destructor takes the list over, deletes the sections and wipes the remote key. A modified mark
 * stays on the document, while clearing it passes down to the sections. Lookups by name walk the
 * list in order and let the sections search themselves.
 */
#include "cfgmodel/CFWCfg.h"

#include "cfgmodel/CFWCfgSect.h"
#include "cfgmodel/CfgStringIds.h"
#include "cfgmodel/CfgText.h"

namespace {

// Overwrites the text's bytes before it is released (secrets).
void WipeText(CString& text)
{
    int length = text.GetLength();
    if (length > 0) {
        // The volatile pointer keeps the compiler from dropping these writes, which nothing reads
        // before the memory is released.
        volatile char* p = text.GetBuffer(length);
        for (int i = 0; i < length; ++i)
            p[i] = 0;
    }
    text.Empty();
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
    // Must come first: SetModified then returns at once, so a change reported while a section is
    // being deleted no longer marks the document.
    m_destroying = true;
    // Sections go from the front, each through its own delete; the list is taken over
    // first so that no removal searches or shifts it.
    std::vector<CFWCfgSect*> sections;
    sections.swap(m_sections);
    for (CFWCfgSect* section : sections)
        delete section;
    WipeText(m_remoteKey);
}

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
    if (extraCapabilities) {
        for (INT_PTR i = 0; i < extraCapabilities->GetSize(); ++i) {
            // Names are trimmed before the comparison, and blank or repeated ones are left out: "
            // A", "A" and "" add one "A".
            CString extra = (*extraCapabilities)[i];
            extra.Trim();
            if (!extra.IsEmpty() && StringArrayFind(m_extraCapabilities, extra) < 0)
                m_extraCapabilities.Add(extra);
        }
    }
}

int CFWCfg::Delete(CFWCfg* document)
{
    delete document;
    return 1;
}

void CFWCfg::AddSection(CFWCfgSect* section)
{
    // The destructor deletes each pointer in the list, so a section may be added once only.
    if (section)
        m_sections.push_back(section);
}

void CFWCfg::DetachSection(CFWCfgSect* section)
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i] == section) {
            // The section leaves the list but is not deleted, and the document's destructor no
            // longer reaches it.
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

CFWCfgSect* CFWCfg::GetSection(int index) const
{
    if (index < 0 || index >= GetSectionCount())
        return nullptr;
    return m_sections[static_cast<size_t>(index)];
}

CFWCfgSect* CFWCfg::FindSection(const char* name) const
{
    for (CFWCfgSect* section : m_sections) {
        if (CFWCfgSect* found = section->FindByName(name, false))
            return found;
    }
    return nullptr;
}

bool CFWCfg::IsAncestorOf(const CFWCfg* document) const
{
    if (!document)
        return false;
    // A parent chain that loops back is not followed forever.
    int steps = 0;
    // The search begins at the parent, not at the document itself, and gives up after 1000
    // parents.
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
    if (modified == 0) {
        for (CFWCfgSect* section : m_sections)
            section->SetModified(0);
    }
}

bool CFWCfg::ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames)
{
    for (INT_PTR i = 0; i < sectionNames.GetSize(); ++i) {
        // A name without a section is passed over; the first refusal ends the check, and an empty
        // list accepts the entry.
        CFWCfgSect* section = FindSection(sectionNames[i]);
        if (section && !section->ValidateItem(entry))
            return false;
    }
    return true;
}

void CFWCfg::AddUnconvertedLine(uint32_t line)
{
    m_textModeOnly = 1;
    if (m_parserActive) {
        CString text;
        text.LoadString(IDS_CFG_TEXT_MODE_ONLY);
        m_parserOutput = text;
    }
    m_errorLines.push_back(line);
}

void CFWCfg::SetRemoteKey(const CString& hexKey)
{
    // The old key's bytes are overwritten before the assignment can release them. hexKey must not
    // refer to this document's own m_remoteKey, which is empty by the time it is copied.
    WipeText(m_remoteKey);
    m_remoteKey = hexKey;
}
