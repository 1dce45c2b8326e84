// Stand-ins for the sections whose classes are still to come: each carries its row's name,
// reads nothing, answers the document's lookups with nothing (or with the entries a caller
// put in), and writes only its header and footer. A stand-in that received records says so:
// every write (XML and 8.x) files one WARNING naming the section and how many entries it did
// not convert. Each real section class replaces its row of CFWCfg::CreateDefaultSections,
// and its warning goes with the stand-in.
#pragma once

#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CFWCfgSect.h"

// A named entry of a stand-in section (a caller may put entries in, e.g. pre-shared keys).
class CFWCfgStubItem : public CFWCfgItem {
public:
    explicit CFWCfgStubItem(CFWCfgSect* section) : CFWCfgItem(section) {}
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }

private:
    CString m_name;
};

// The records a stand-in received and did not convert, and the warning that says so.
class CfgUnconvertedRecords {
public:
    // Counts the parser's records of the section (CfgRecordCounts.h); at the start of Parse.
    void Count(const CString& section);
    // Whether a write has something to say.
    bool Any() const { return m_count != 0; }
    // Files the warning (once while it is pending: an 8.x write leaves it for the next XML).
    void Report(const CString& section) const;

private:
    uint32_t m_count = 0;
};

class CFWCfgStubSect : public CFWCfgSect {
public:
    CFWCfgStubSect(CFWCfg* document, const char* name, CFWCfgSect* parentSection);

    // Counts the section's records; the stand-ins that keep rows call it first.
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // Nothing of the 8.x text is written back; the section takes part in an 8.x write only
    // to file its warning.
    bool HasContent() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

private:
    CfgUnconvertedRecords m_unconverted;
};
