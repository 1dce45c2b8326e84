// Base of the entries that are a name and little else (certificates, pre-shared keys, LDAP
// servers, ID lists): it holds the name, files it in the section's name index, and answers
// the entry operations such an entry needs no more of.
#pragma once

#include "cfgmodel/core/CFWCfgItem.h"

class CFWCfgStringItem : public CFWCfgItem {
public:
    explicit CFWCfgStringItem(CFWCfgSect* section) : CFWCfgItem(section) {}

    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    // Trimmed; the entry (and the section's name index) takes it only when it changed.
    void SetName(const CString& name) override;
    CString GetCfgText() const override { return CString(); }
    CString GetDescription(int) const override { return CString(); }
    bool Validate() override { return true; }

    // The base comparison and the same name, letter case included.
    bool IsEqual(const CFWCfgStringItem* other) const;

private:
    CString m_name;
};
