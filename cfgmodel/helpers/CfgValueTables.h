// Fixed vocabularies of the converter: the IPsec algorithm names with the cipher key sizes,
// ICMP types with their code ranges, and the names of intrusion-detection actions and log
// severities.
#pragma once

#include <cstdint>
#include <vector>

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
