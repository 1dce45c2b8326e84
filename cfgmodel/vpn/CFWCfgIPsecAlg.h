// Base of the IPsec algorithm objects (ciphers, hashes, HMACs) that the IPsec section keeps
// and the proposal lists name: the algorithm's type text as the 8.x firmware names it and
// its row in its kind's table.
#pragma once

#include <cstdint>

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
