#include "cfgmodel/CFWCfgStubSect.h"

#include "cfgmodel/CFWCfg.h"
#include "cfgparser/CfgAccessors.h"

namespace {

bool WriteFrame(CFWCfgSect* section, CString& out, CFWCfgDocList& documents, int flags)
{
    if (!section->GetDocument())
        return false;
    if (section->JoinWrittenDocuments(documents) == section->GetDocument()) {
        out += section->GetHeader(flags);
        out += section->GetFooter(flags);
    }
    return true;
}

}  // namespace

CFWCfgStubSect::CFWCfgStubSect(CFWCfg* document, const char* name, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName(name);
}

bool CFWCfgStubSect::Parse() { return GetDocument() != nullptr; }
CFWCfgItem* CFWCfgStubSect::CreateItem() { return new CFWCfgStubItem(this); }
bool CFWCfgStubSect::HasContent() { return false; }

bool CFWCfgStubSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    return WriteFrame(this, out, documents, flags);
}

CFWCfgStubGroup::CFWCfgStubGroup(CFWCfg* document, const char* name, CFWCfgSect* parentSection)
    : CFWCfgSectGroup(document, parentSection, 0)
{
    SetName(name);
}

bool CFWCfgStubGroup::Parse() { return GetDocument() != nullptr; }
bool CFWCfgStubGroup::HasContent() { return false; }

bool CFWCfgStubGroup::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    return WriteFrame(this, out, documents, flags);
}

CFWCfgIPsecStubSect::CFWCfgIPsecStubSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgStubGroup(document, "IPSEC", parentSection)
{
    CFWCfg* parentDocument = document ? document->GetParentDocument() : nullptr;
    for (const char* name : {"PSK", "VPNIFACES"}) {
        CFWCfgSect* inherited = parentDocument ? parentDocument->FindSection(name) : nullptr;
        AddSubSect(new CFWCfgStubSect(document, name, inherited));
    }
}

CFWCfgPBRTablesStubSect::CFWCfgPBRTablesStubSect(CFWCfg* document)
    : CFWCfgStubGroup(document, "PBR_TABLES", nullptr)
{
    AddTable("main");
}

CFWCfgSect* CFWCfgPBRTablesStubSect::AddTable(const char* shortName)
{
    auto* table = new CFWCfgStubSect(GetDocument(), "", nullptr);
    table->SetFlags(kNamedSubSect);
    table->RenameSubSect(shortName);
    table->SetName(CString("PBR_TABLE_") + shortName);
    AddSubSect(table);
    return table;
}

bool CFWCfgPBRTablesStubSect::Parse()
{
    if (!GetDocument())
        return false;
    // Index 0 is the main table, which the section holds from the start.
    uint32_t count = Cfg_GetRouteTableCount();
    for (uint32_t i = 1; i < count; ++i) {
        CfgOrigin origin;
        CfgRouteTableRec record;
        if (!Cfg_GetRouteTable(&origin, &record, i))
            return false;
        if (record.name[0] && !FindTable(record.name))
            AddTable(record.name);
    }
    return true;
}

CFWCfgSect* CFWCfgPBRTablesStubSect::FindTable(const char* shortName) const
{
    return FindSubSect(shortName);
}
