// The ALGS section: one entry per ALG definition of the 8.x text (a name, a type and the
// parameter lines only that type's ALG reads). The entry keeps the parameter text as read and
// writes it back unchanged as 8.x text; for the XML it hands the text to its type's converter
// (AlgParams.h). H.323 definitions name network objects: the entry holds references to them,
// and a rename of such an object is written back into the parameter text.
//
// Services find entries by name through CFWCfg::FindAlg. An entry whose element the gateway
// cannot hold (a type it lacks the capability for, an unknown type) says so through
// WritesXmlElement, so that services leave their ALG out instead of naming a missing element.
#pragma once

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/rules/CFWCfgNamedRowsSect.h"

class CFWCfgNetObject;

class CFWCfgALG : public CFWCfgItem {
public:
    explicit CFWCfgALG(CFWCfgSect* section);
    ~CFWCfgALG() override;

    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CString GetType() const { return m_type; }
    void SetType(const CString& type) { SetString(m_type, type); }
    const CString& GetParams() const { return m_params; }
    // Trimmed; a changed text links the network objects again.
    void SetParams(const CString& params);
    // The H.323 translated networks that name one network object (whole text): rebuilt.
    void LinkNetObjects();
    // A network object took a new name: rows naming the old one (whole text) follow it.
    void RenameNetObject(CFWCfgNetObject* object, const CString& oldName);
    const CFWCfgNetObjectRefList& GetNetObjects() const { return m_netObjects; }
    // Same base state, name, type and parameters (each compared ignoring case).
    bool IsSameAlg(const CFWCfgALG& other) const;
    // False when the XML pass writes no element for the entry (see the file comment).
    bool WritesXmlElement() const;

private:
    CString m_name;
    CString m_type;
    CString m_params;
    CFWCfgNetObjectRefList m_netObjects;
};

class CFWCfgALGsSect : public CFWCfgNamedRowsSect {
public:
    CFWCfgALGsSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    int Link() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    // Comment lines become the entries' comment text only.
    bool WantsComments() override { return false; }
    CString GetHeader(int flags) override;
    CString GetFooter(int flags) override;
    // Each block writes its own comment line and its own REM.
    bool WriteCommentGroup(CFWCfgItem*, CString&, int&, int) override { return false; }
    bool WritesRemPrefix() const override { return false; }

    // Remembers the document being written (the HTTP ALGs look for its banner sets).
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    CFWCfg* GetWrittenDocument() const { return m_writtenDocument; }

    // Told by NETOBJECTS after one of its objects took a new name.
    void RenameNetObject(CFWCfgNetObject* object, const CString& oldName);
    // Told by CERTIFICATES after a certificate took a new name; ALG entries name no
    // certificate, so nothing changes. Answers the number of entries told.
    int RenameCertificate(CFWCfgItem* certificate, const CString& oldName);

private:
    CFWCfg* m_writtenDocument = nullptr;
};
