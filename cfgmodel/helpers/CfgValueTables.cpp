/*
 * Translates between numeric ids and the 8.x and 9.x names of algorithms, intrusion actions and
 * log severities, and keeps the code ranges of an ICMP type. Algorithm lookups pick a constant
 * table through TableOf and scan it row by row up to its terminating row; actions and severities
 * go through FindItemText. Cipher key sizes stand apart, in an array indexed by the cipher id.
 * ICMP ranges are packed into 16-bit words, and an empty list also stands for the full range.
 */
#include "cfgmodel/helpers/CfgValueTables.h"

#include <algorithm>

#include "cfgmodel/helpers/CfgText.h"

namespace {

// Ids 0 to 5 are also indexes into kSizes in CipherSizes, so a new or renumbered cipher needs both
// places changed.
constexpr CfgAlgRow kCiphers[] = {
    {0, "des-cbc", "des"},         {1, "3des-cbc", "3des"},         {2, "blowfish-cbc", "Blowfish"},
    {3, "cast128-cbc", "Cast128"}, {4, "twofish-cbc", "Twofish"},   {5, "rijndael-cbc", "aes"},
    {6, "none", "none"},           {-1, nullptr, nullptr},
};
constexpr CfgAlgRow kHashes[] = {
    {0, "md5", "md5"}, {1, "sha1", "sha1"}, {2, "xcbc-aes", "xcbcmac-aes-96"}, {-1, nullptr, nullptr},
};
// "xcbc-aes" is also an 8.x text in kHashes but has another 9.x name there, so the caller's choice
// of table decides the result.
constexpr CfgAlgRow kHmacs[] = {
    {0, "hmac-md5-96", "md5-96"}, {1, "hmac-sha1-96", "sha1-96"}, {2, "xcbc-aes", "hmac-xcbcmac-aes-96"},
    {-1, nullptr, nullptr},
};

using AlgTable = CfgFixedTable<CfgAlgRow>;

const AlgTable& TableOf(CfgAlgTable table)
{
    static const AlgTable ciphers(kCiphers), hashes(kHashes), hmacs(kHmacs);
    switch (table) {
    case CfgAlgTable::Ciphers:
        return ciphers;
    case CfgAlgTable::Hashes:
        return hashes;
    default:
        return hmacs;
    }
}

// At most 100 rows are read; a row with id -1 or without type text ends the table.
const CfgAlgRow* FindRow(int32_t id, CfgAlgTable which)
{
    const AlgTable& table = TableOf(which);
    // Count() includes the terminating row, which the id check below catches before it could
    // match.
    for (size_t i = 0; i < table.Count() && i < 100; ++i) {
        const CfgAlgRow& row = table.Rows()[i];
        if (row.id == -1 || !row.cfgName)
            break;
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

struct KeySizes {
    uint32_t defaultSize, minSize, maxSize;
};

KeySizes CipherSizes(int32_t id)
{
    static constexpr KeySizes kSizes[] = {{64, 64, 64},    {192, 192, 192}, {128, 128, 448},
                                          {128, 128, 128}, {128, 128, 256}, {128, 128, 256}};
    // Keeps -1 from a failed FindAlgId, and id 6 "none", from indexing past the array; both get
    // zeros.
    if (id < 0 || id >= 6)
        return {0, 0, 0};
    return kSizes[id];
}

constexpr CfgIdText kIdsActions[] = {{0, "Ignore"}, {1, "Audit"}, {2, "Protect"}, {-1, nullptr}};
// Ids are not row positions: "Default" stands first but has id 100.
constexpr CfgIdText kSeverities[] = {{100, "Default"}, {0, "Emergency"}, {1, "Alert"},
                                     {2, "Critical"},  {3, "Error"},     {4, "Warning"},
                                     {5, "Notice"},    {6, "Info"},      {7, "Debug"},
                                     {-1, nullptr}};

}  // namespace

CString GetAlgXmlName(int32_t id, CfgAlgTable table)
{
    const CfgAlgRow* row = FindRow(id, table);
    return row ? CString(row->xmlName) : CString();
}

CString GetAlgCfgName(int32_t id, CfgAlgTable table)
{
    const CfgAlgRow* row = FindRow(id, table);
    return row ? CString(row->cfgName) : CString();
}

int32_t FindAlgId(const char* cfgName, CfgAlgTable which)
{
    // Only the 8.x text is matched: " Rijndael-CBC " gives 5, while the 9.x name "aes" gives -1.
    CString name(cfgName);
    name.Trim();
    const AlgTable& table = TableOf(which);
    for (size_t i = 0; i < table.Count() && i < 100; ++i) {
        const CfgAlgRow& row = table.Rows()[i];
        if (row.id == -1 || !row.cfgName)
            break;
        if (name.CompareNoCase(row.cfgName) == 0)
            return row.id;
    }
    return -1;
}

uint32_t GetCipherDefaultKeySize(int32_t id) { return CipherSizes(id).defaultSize; }
uint32_t GetCipherMinKeySize(int32_t id) { return CipherSizes(id).minSize; }
uint32_t GetCipherMaxKeySize(int32_t id) { return CipherSizes(id).maxSize; }

CString GetIdsActionName(int32_t value)
{
    static const CfgIdTextTable table(kIdsActions);
    return FindItemText(&table, value, "");
}

CString GetLogSeverityName(int32_t value)
{
    static const CfgIdTextTable table(kSeverities);
    return FindItemText(&table, value, "???");
}

CString CFWCfgIcmpType::GetTypeName() const
{
    switch (m_type) {
    case 0:
        return "EchoReply";
    case 3:
        return "DestUnreach";
    case 4:
        return "Quench";
    case 5:
        return "Redirect";
    case 8:
        return "Echo";
    case 11:
        return "TimeExceed";
    case 12:
        return "ParamProb";
    default: {
        CString number;
        number.Format("%u", m_type);
        return number;
    }
    }
}

// The words 0x0301 and 0x0505 give "1-3,5"; no stored ranges give an empty text.
CString CFWCfgIcmpType::GetCodesText() const
{
    CString text;
    for (uint16_t range : m_codes) {
        unsigned low = range & 0xFF;
        unsigned high = range >> 8;
        text.AppendFormat("%u", low);
        if (high != low)
            text.AppendFormat("-%u", high);
        text += ",";
    }
    text.TrimRight(',');
    return text;
}

void CFWCfgIcmpType::AddCodeRange(uint8_t low, uint8_t high)
{
    if (low == 0 && high == 255)
        return;
    // Codes 3 to 5 become 5 * 256 + 3 = 1283 (0x0503). Only an identical range is dropped;
    // overlapping ones such as 1-3 and 2-4 both stay.
    uint16_t word = static_cast<uint16_t>(high * 256 + low);
    if (std::find(m_codes.begin(), m_codes.end(), word) == m_codes.end())
        m_codes.push_back(word);
}

// Compares the ranges as sets, whatever their order. One direction is enough because the sizes
// match and AddCodeRange stores no range twice.
int CFWCfgIcmpType::IsEqual(const CFWCfgIcmpType& other) const
{
    if (m_type != other.m_type || m_codes.size() != other.m_codes.size())
        return 0;
    for (uint16_t range : m_codes) {
        if (std::find(other.m_codes.begin(), other.m_codes.end(), range) == other.m_codes.end())
            return 0;
    }
    return 1;
}
