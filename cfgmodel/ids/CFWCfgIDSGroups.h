// IDSGROUPS: the IDS signature groups of the group file the document names. They are read
// into the model only: neither the 8.x nor the 9.x writer emits anything for them.
//
// The file is outside input: it is opened only as a regular file and never through a link
// (a FIFO or device never blocks the load), read as bytes with a trailing CR taken off each
// line (files written with CR LF), in pieces of at most 1022 characters (the rest of a longer
// line reads as a further line). A missing or unreadable file gives no groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "platform/CString.h"

class CFWCfgIDSGroupEntry : public CFWCfgItem {
public:
    explicit CFWCfgIDSGroupEntry(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override { return true; }
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    CString GetCfgText() const override { return CString(); }
    CString GetDescription(int) const override { return CString(); }

    const CString& GetSignature() const { return m_signature; }
    void SetSignature(const CString& signature) { SetString(m_signature, signature); }

private:
    CString m_signature;
    CString m_name;
};

// One group: the named sub-section IDSGROUP_<name>.
class CFWCfgIDSGroupSect : public CFWCfgSect {
public:
    CFWCfgIDSGroupSect(CFWCfg* document, CFWCfgSect* parent);

    CFWCfgSect* GetParentObject() const override { return m_parentSect; }
    bool Write(CString&, CFWCfgDocList&, int) override { return true; }
    bool WritesNamedElements() const override { return false; }
    bool Parse() override { return m_parentSect != nullptr; }
    CFWCfgItem* CreateItem() override { return new CFWCfgIDSGroupEntry(this); }

private:
    CFWCfgSect* m_parentSect;
};

class CFWCfgIDSGroupsSect : public CFWCfgSect {
public:
    // Files larger than this are not read (they give no groups).
    static constexpr uint64_t kMaxFileSize = 64u << 20;
    // The longest piece of a line read at once.
    static constexpr size_t kMaxPiece = 1022;

    explicit CFWCfgIDSGroupsSect(CFWCfg* document);

    bool HasUsedObjects(bool, CFWCfg*) override { return false; }
    bool HasContent() override { return false; }
    bool Write(CString&, CFWCfgDocList&, int) override { return GetDocument() != nullptr; }
    // Reads the groups of the document's group file anew.
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return nullptr; }

    // Reads the groups of a file's bytes as Parse does, after the groups held so far.
    void ReadGroups(const char* data, size_t size);
    CFWCfgIDSGroupSect* FindGroup(const char* name) const;

private:
    // One line; `current` is the group a BEGIN line opened, null outside groups.
    void ReadLine(const CString& line, CFWCfgIDSGroupSect*& current);
};
