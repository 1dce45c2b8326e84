// Small section and entry classes for the model tests.
#pragma once

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgNameIndex.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CFWCfgSectGroup.h"

// A named entry with one single reference and one reference list.
class TestItem : public CFWCfgItem {
public:
    explicit TestItem(CFWCfgSect* section, const char* name = "") : CFWCfgItem(section)
    {
        m_ref.SetOwner(this);
        m_list.SetOwner(this);
        m_second.SetOwner(this);
        StoreName(m_name, name);
    }

    CString GetName() const override { return m_name; }
    // Stores directly through StoreName and returns nothing; SetNameTracked and RenameTo write the
    // same m_name through SetString and Rename and pass on their int result.
    void SetName(const CString& name) override { StoreName(m_name, name); }
    // Counts the calls and keeps only the latest object, so a test can tell one notice from
    // several.
    void OnReferencedObjectDeleted(CFWCfgObject* object) override
    {
        ++toldDeleted;
        lastDeleted = object;
    }
    void OnModified() override { ++modifiedCalls; }
    // Filed by the name index's own tests.
    CFWCfgNameIndexLink* NameIndexLink() override { return &nameLink; }

    int SetNameTracked(const CString& name) { return SetString(m_name, name); }
    int RenameTo(const CString& name) { return Rename(m_name, name); }

    CString m_name;
    CFWCfgNameIndexLink nameLink;
    CFWCfgIfaceRef m_ref;
    CFWCfgIfaceRef m_second;
    CFWCfgIfaceRefList m_list;
    int toldDeleted = 0;
    // Only an address to compare with: the object it points to may be gone by the time a test
    // reads it.
    CFWCfgObject* lastDeleted = nullptr;
    int modifiedCalls = 0;
    uint8_t byteField = 0;
    uint16_t shortField = 0;
    uint32_t dwordField = 0;
    uint32_t pairA = 0, pairB = 0;
    CString text;
};

class TestSect : public CFWCfgSect {
public:
    // The name is set before AddSection, so the document receives a section that already has it.
    // With a null document the section is named but not added anywhere.
    TestSect(CFWCfg* document, const char* name, CFWCfgSect* parent = nullptr) : CFWCfgSect(document, parent)
    {
        SetName(name);
        if (document)
            document->AddSection(this);
    }
    CFWCfgItem* CreateItem() override { return new TestItem(this); }
    // Each call overwrites the last, so renamingTo and renamedFrom hold the latest rename only.
    void OnItemRenaming(CFWCfgItem*, const CString& newName) override { renamingTo = newName; }
    void OnItemRenamed(CFWCfgItem*, const CString& oldName) override { renamedFrom = oldName; }
    void OnSubSectRenamed(const CString& oldName) override
    {
        ++subSectRenames;
        lastOldSubSectName = oldName;
    }

    TestItem* Add(const char* name) { return new TestItem(this, name); }

    CString renamingTo, renamedFrom, lastOldSubSectName;
    int subSectRenames = 0;
};

// A named sub-section of a group.
class TestSubSect : public TestSect {
public:
    // The null document keeps the base constructor from calling AddSection; Init then supplies the
    // real one. For "main" the sub-section name becomes "main" and the section name "TABLE_main",
    // replacing the empty name given to the base.
    TestSubSect(CFWCfg* document, const char* shortName) : TestSect(nullptr, "")
    {
        Init(document, nullptr);
        SetFlags(kNamedSubSect);
        RenameSubSect(shortName);
        SetName(CString("TABLE_") + shortName);
    }
};

class TestGroup : public CFWCfgSectGroup {
public:
    // Not derived from TestSect, so it repeats the naming and adding steps and records no rename
    // calls.
    TestGroup(CFWCfg* document, const char* name, CFWCfgSect* parent = nullptr)
        : CFWCfgSectGroup(document, parent, 0)
    {
        SetName(name);
        if (document)
            document->AddSection(this);
    }
};
