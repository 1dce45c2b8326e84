/*
 * Holds ready-made XML texts that are handed out as they stand, in a section of their own.
 * AddAutoXmlObject looks the section up by name, creates an entry there and marks it generated;
 * the next XML BeginWrite removes the entries so marked. Texts meant for a write must therefore be
 * added after this section's BeginWrite and before its Write.
 */
#include "cfgmodel/CFWCfgAutoObjectsSect.h"

#include "cfgmodel/CFWCfg.h"

CFWCfgAutoObject::~CFWCfgAutoObject() = default;

bool CFWCfgAutoObject::Validate() { return true; }

CString CFWCfgAutoObject::GetXml(int) { return m_text; }

CFWCfgAutoObjectsSect::CFWCfgAutoObjectsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("AUTOCREATED_XMLOBJECTS");
}

CFWCfgAutoObjectsSect::~CFWCfgAutoObjectsSect() = default;

void CFWCfgAutoObjectsSect::BeginWrite(int flags)
{
    CFWCfgSect::BeginWrite(flags);
    if (!(flags & CFGWRITE_XML))
        return;
    // A second write starts from the wizard's elements only.
    DeleteItemsIf([](CFWCfgItem* entry) {
        // Entries of another class, and texts not marked generated, are kept.
        auto* object = dynamic_cast<CFWCfgAutoObject*>(entry);
        return object && object->IsGenerated();
    });
}

void CFWCfgAutoObjectsSect::EndWrite(int flags) { CFWCfgSect::EndWrite(flags); }

bool CFWCfgAutoObjectsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // The section has no 8.x form.
    if (!(flags & CFGWRITE_XML))
        return true;
    return CFWCfgSect::Write(out, documents, flags);
}

bool CFWCfgAutoObjectsSect::Parse() { return true; }

CFWCfgItem* CFWCfgAutoObjectsSect::CreateItem() { return new CFWCfgAutoObject(this); }

CFWCfgAutoObject* AddAutoXmlObject(CFWCfg* document, const CString& text)
{
    if (!document)
        return nullptr;
    CFWCfgSect* section = document->FindSection("AUTOCREATED_XMLOBJECTS");
    if (!section)
        return nullptr;
    auto* entry = dynamic_cast<CFWCfgAutoObject*>(section->CreateItem());
    if (!entry)
        return nullptr;
    entry->SetXml(text);
    // Without this mark the text would stay in the section for the next XML write as well.
    entry->SetGenerated(1);
    return entry;
}
