/*
 * Stands in for a section whose records are counted but not converted. Parse takes the number of
 * parsed records under the section's name; Write then puts out a header and footer in XML, or no
 * text in 8.x, and warns with that number. Parse must run before Write for the warning to appear.
 */
#include "cfgmodel/CFWCfgStubSect.h"

#include <memory>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/CfgRecordCounts.h"
#include "cfgmodel/CfgStringIds.h"
#include "cfgmodel/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// XML: the frame, with the warning in its footer. 8.x: the warning only.
bool WriteFrame(CFWCfgSect* section, const CfgUnconvertedRecords& unconverted, CString& out,
                CFWCfgDocList& documents, int flags)
{
    if (!section->GetDocument())
        return false;
    // When the joined document is not the section's own, nothing is written and the call still
    // succeeds.
    if (section->JoinWrittenDocuments(documents) != section->GetDocument())
        return true;
    if (!(flags & CFGWRITE_XML)) {
        unconverted.Report(section->GetName());
        return true;
    }
    out += section->GetHeader(flags);
    // The warning must be raised before GetFooter is called, or the footer could not contain it.
    unconverted.Report(section->GetName());
    out += section->GetFooter(flags);
    return true;
}

}  // namespace

void CfgUnconvertedRecords::Count(const CString& section) { m_count = CfgParsedRecordCount(section); }

void CfgUnconvertedRecords::Report(const CString& section) const
{
    if (m_count == 0)
        return;
    // A count of 1 takes a text that is given the name alone; a count of 3 takes the other text,
    // with the name and 3.
    const CString text =
        m_count == 1 ? LoadStringFormat(IDS_CFG_STANDIN_ONE_ENTRY, static_cast<const char*>(section))
                     : LoadStringFormat(IDS_CFG_STANDIN_ENTRIES, static_cast<const char*>(section),
                                        static_cast<unsigned long>(m_count));
    AddCfgMessageOnce(CFGMSG_WARNING, text);
}

CFWCfgStubSect::CFWCfgStubSect(CFWCfg* document, const char* name, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName(name);
}

bool CFWCfgStubSect::Parse()
{
    if (!GetDocument())
        return false;
    m_unconverted.Count(GetName());
    return true;
}

CFWCfgItem* CFWCfgStubSect::CreateItem() { return new CFWCfgStubItem(this); }
bool CFWCfgStubSect::HasContent() { return m_unconverted.Any(); }

bool CFWCfgStubSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    return WriteFrame(this, m_unconverted, out, documents, flags);
}
