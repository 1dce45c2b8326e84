// Pre-shared keys: the AUTH ... PSK lines of the IPSEC section, which tunnels authenticate
// with. A key is stored exactly as given (a blank at its end is part of it), never shown in a
// message, and wiped when the entry goes.
#pragma once

#include <cstdint>

#include "cfgmodel/CFWCfgStringItem.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

enum : uint32_t { CFGPSK_ASCII = 0, CFGPSK_HEX = 1 };

class CFWCfgPSK : public CFWCfgStringItem {
public:
    explicit CFWCfgPSK(CFWCfgSect* section) : CFWCfgStringItem(section) {}
    ~CFWCfgPSK() override;

    bool Validate() override;
    CString GetCfgText() const override;
    CString GetXml(int flags) override;

    // 0 ASCII, 1 HEX.
    void SetEncoding(uint32_t encoding) { SetDword(m_encoding, encoding); }
    uint32_t GetEncoding() const { return m_encoding; }
    // Exactly as given; a HEX key loses a leading "0x".
    void SetKey(const CString& key);
    const CString& GetKey() const { return m_key; }
    // "ASCII", "HEX", or empty.
    CString GetEncodingText() const;
    // The base comparison, the same name (case counts), encoding and key (byte for byte).
    bool IsEqualKey(const CFWCfgPSK* other) const;

private:
    uint32_t m_encoding = CFGPSK_HEX;
    CString m_key;
};

class CFWCfgPSKSect : public CFWCfgIPsecSubSect {
public:
    CFWCfgPSKSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
        : CFWCfgIPsecSubSect(document, owner, parentSection, "PSK", "\r\n") {}

    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
};
