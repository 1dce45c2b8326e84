// Base of the IPsec algorithm objects (ciphers, hashes, HMACs) that the IPsec section keeps
// and the proposal lists name: the algorithm's type text as the 8.x firmware names it and
// its row in its kind's table; and the configured ciphers.
#pragma once

#include <cstdint>

#include "cfgmodel/helpers/CfgValueTables.h"
#include "platform/CString.h"

class CFWCfgIPsecAlg {
public:
    CFWCfgIPsecAlg(const char* typeText, int32_t id) : m_typeText(typeText), m_id(id) {}
    virtual ~CFWCfgIPsecAlg() = default;

    // The unique name the object is known by.
    virtual CString GetName() const { return CString(); }
    // The 9.x name.
    virtual CString GetShortName() const { return CString(); }
    // The 8.x type text.
    virtual CString GetFirmwareType() const { return CString(); }
    virtual int32_t GetId() const { return 0; }

    const CString& GetTypeText() const { return m_typeText; }

protected:
    CString m_typeText;
    int32_t m_id;
};

// One configured cipher of the IPsec section.
class CFWCfgCipherAlg : public CFWCfgIPsecAlg {
public:
    // Sizes from the cipher table; the section overwrites them from the 8.x line.
    CFWCfgCipherAlg(int32_t id, const char* name);

    // "C_%s_%u_%u_%u" of the 9.x name and the default, minimum and maximum size.
    CString GetName() const override;
    CString GetShortName() const override { return GetAlgXmlName(m_id, CfgAlgTable::Ciphers); }
    CString GetFirmwareType() const override { return GetAlgCfgName(m_id, CfgAlgTable::Ciphers); }
    int32_t GetId() const override { return m_id; }

    CString GetKey() const { return GetName(); }
    CString GetXmlName() const { return GetShortName(); }
    CString GetCfgName() const { return GetFirmwareType(); }
    const CString& GetAlgName() const { return m_name; }

    uint32_t m_defaultKeySize;
    uint32_t m_minKeySize;
    uint32_t m_maxKeySize;

private:
    CString m_name;
};
