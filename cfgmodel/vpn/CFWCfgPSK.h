// Pre-shared keys: the AUTH ... PSK lines of the IPSEC section, which tunnels authenticate
// with. A key is stored exactly as given (a blank at its end is part of it), never shown in a
// message, and wiped when the entry goes.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgStringItem.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

enum : uint32_t { CFGPSK_ASCII = 0, CFGPSK_HEX = 1 };

// The digits of a HEX key as 9.x holds them: 8.x takes blanks between and around the digits,
// the 9.x hex type refuses them. False (and `digits` empty) for a key that holds no digit or
// anything else than hexadecimal digits once the blanks are gone. `digits` is a secret.
bool GetXmlHexKey(const CString& key, CString& digits);

// The ERROR of a HEX key that 9.x cannot hold: names the key, never shows it.
void AddBadHexKeyMessage(const CString& label);

class CFWCfgPSK : public CFWCfgStringItem {
public:
    explicit CFWCfgPSK(CFWCfgSect* section) : CFWCfgStringItem(section) {}
    ~CFWCfgPSK() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // Past the section's length, and a name too long for the AUTH lines the tunnels with a
    // local ID or an ID list write for the key under a numbered name, is refused.
    void RefuseName(const CString& name) const override;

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
    // A tunnel's AUTH names the key: the parser keeps 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_PRESHARED_KEY}; }
    // The name of the key the XML's header writes for remote management (CFWCfg::GetRemoteKeyName,
    // chosen by the write before the sections' pass; empty when it writes none).
    bool ReservesItemName(const char* name) const override;
    // Keys and certificates share one 9.x name space, and a setting names certificates by
    // text: a key whose name a certificate holds (any letters) takes a numbered one for the pass.
    bool GivesUpNameForXml(const CFWCfgItem& entry, CString& passName) override;
    bool MayGiveUpNamesForXml() override;

private:
    CFWCfgSect* Certificates() const;
};
