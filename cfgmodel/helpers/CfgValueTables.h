// Fixed vocabularies of the converter: the IPsec algorithm names with the cipher key sizes,
// the cipher descriptor of the IPsec section, ICMP types with their code ranges, and the
// names of intrusion-detection actions and log severities.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/vpn/CFWCfgIPsecAlg.h"
#include "platform/CString.h"

// Rows {id, 8.x type text, 9.x name}; a row with id -1 or without type text ends a table.
struct CfgAlgRow {
    int32_t id;
    const char* cfgName;
    const char* xmlName;
};

enum class CfgAlgTable { Ciphers, Hashes, Hmacs };

// Empty when the id is not in the table.
CString GetAlgXmlName(int32_t id, CfgAlgTable table);
CString GetAlgCfgName(int32_t id, CfgAlgTable table);
// The row of an 8.x type text (any case), -1 when none.
int32_t FindAlgId(const char* cfgName, CfgAlgTable table);

// Key sizes in bits; 0 for the null cipher and unknown ids.
uint32_t GetCipherDefaultKeySize(int32_t id);
uint32_t GetCipherMinKeySize(int32_t id);
uint32_t GetCipherMaxKeySize(int32_t id);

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

// "Ignore", "Audit", "Protect"; empty for other values.
CString GetIdsActionName(int32_t value);
// "Default", "Emergency" ... "Debug"; "???" for other values.
CString GetLogSeverityName(int32_t value);

// The ICMP type of a service with its code ranges (low code in the low byte).
class CFWCfgIcmpType {
public:
    uint8_t m_type = 0;

    CString GetTypeName() const;
    CString GetCodesText() const;
    int HasNoCodes() const { return m_codes.empty() ? 1 : 0; }
    // The full range 0-255 is never stored, nor a range twice.
    void AddCodeRange(uint8_t low, uint8_t high);
    int IsEqual(const CFWCfgIcmpType& other) const;
    const std::vector<uint16_t>& GetCodes() const { return m_codes; }

private:
    std::vector<uint16_t> m_codes;
};
