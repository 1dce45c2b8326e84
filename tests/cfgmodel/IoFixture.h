// A section class that loads the certificate rows of the parser the way every section
// loader does, and an entry that writes one 8.x line and one XML element; with a small
// write driver for the tests (the document's own writer does the same three passes).
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgparser/CfgAccessors.h"

class IoItem : public CFWCfgItem {
public:
    explicit IoItem(CFWCfgSect* section) : CFWCfgItem(section) {}
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    CString GetCfgText() const override
    {
        return CString("CERT ") + m_name + " { CERTFILE " + m_file + " }\r\n";
    }
    void AppendXml(CString& out, int) override
    {
        CString xml = CString("<Certificate Name=") + XmlQuote(GetName()) + " File=" + XmlQuote(m_file) + " ";
        xml += XmlEntryStateAttributes(this) + "/>\r\n";
        if (m_throwOnWrite)
            throw std::bad_alloc();
        out += xml;
    }
    int SetNameTracked(const CString& name) { return SetString(m_name, name); }

    CString m_name;
    CString m_file;
    bool m_throwOnWrite = false;
};

class IoSect : public CFWCfgSect {
public:
    IoSect(CFWCfg* document, const char* name, CFWCfgSect* parent = nullptr) : CFWCfgSect(document, parent)
    {
        SetName(name);
        if (document)
            document->AddSection(this);
    }
    CFWCfgItem* CreateItem() override { return new IoItem(this); }

    // The loader's contract: one entry per record, its disabled flag, comments before the
    // row, the name check with duplicate names kept, then the comments after the last row.
    bool Parse() override
    {
        if (!GetDocument())
            return false;
        uint32_t count = Cfg_GetCertCount();
        int index = 0;
        CString comment;
        CFWCfgItem* last = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            CfgOrigin origin;
            CfgCertRec record;
            if (!Cfg_GetCert(&origin, &record, i))
                return false;
            auto* entry = static_cast<IoItem*>(CreateItem());
            if (!entry)
                return false;
            try {
                entry->SetDisabled(origin.disabled);
                entry->SetNameTracked(record.name);
                entry->m_file = record.certFile;
                index = AttachComments(entry, origin.line, comment, index);
                if (std::strcmp(record.name, "boom") == 0)
                    ThrowCfgItemError(CFGERR_MESSAGE, entry, nullptr, "bad row");
                ValidateItem(entry);
            } catch (CFWCfgItemException* e) {
                HandleCfgItemException(e);
            }
            entry->SetPresent(1);
            last = entry;
        }
        AttachTrailingComments(last, index);
        return true;
    }
};

// BeginWrite, Write and EndWrite of every section, as the document's writer runs them; with
// names given, only those sections write, in that order.
inline std::string WriteSections(CFWCfg& doc, int flags, std::initializer_list<const char*> only = {})
{
    ResetCommentGroupId();
    ResetAutoObjectNumber();
    for (int i = 0; i < doc.GetSectionCount(); ++i)
        doc.GetSection(i)->BeginWrite(flags);
    CString out;
    CFWCfgDocList documents;
    for (int i = 0; only.size() == 0 && i < doc.GetSectionCount(); ++i)
        doc.GetSection(i)->Write(out, documents, flags);
    for (const char* name : only)
        doc.FindSection(name)->Write(out, documents, flags);
    for (int i = 0; i < doc.GetSectionCount(); ++i)
        doc.GetSection(i)->EndWrite(flags);
    return out.Str();
}

inline std::string CertText(const std::string& body)
{
    return "CERTIFICATES\r\n" + body + "END\r\n";
}
