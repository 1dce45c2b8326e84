// Small text and table helpers of the converter: 8.x string quoting, token splitting,
// string-array searches, fixed id/name tables, interface writer helpers and the two
// counters that number generated objects and comment groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CArray.h"
#include "platform/CString.h"

// A backslash before every backslash and double quote; with the flag, between quotes.
CString EscapeCfgString(const CString& text, int quote);
CString QuoteCfgString(const CString& text, int quote);
// Blanks, tabs and line ends removed on both sides.
void TrimString(CString& text);

// Splits an 8.x value at the separator; with the quote flag a separator between the
// first two double quotes does not split. Empty tokens are dropped; answers the count.
int SplitTokens(const char* text, CStringArray& tokens, char separator, int quoteAware);

// The trimmed text compared without regard to case; -1 when absent.
int StringArrayFind(const CStringArray& array, const char* text);
int StringArraysEqual(const CStringArray& a, const CStringArray& b);
// Exact, case-sensitive.
int StringArrayContains(const CStringArray& array, const char* text);

// Rows of a typed keyword table: id, kind (2 matches every asked kind), 8.x keyword.
struct CfgTypedName {
    int16_t id;
    int16_t kind;
    const char* keyword;
};

// A fixed table is built from a whole array, so its end is always known; scans also stop
// at the table's own terminating row.
template <class Row>
class CfgFixedTable {
public:
    template <size_t N>
    constexpr CfgFixedTable(const Row (&rows)[N]) : m_rows(rows), m_count(N)
    {
    }
    const Row* Rows() const { return m_rows; }
    size_t Count() const { return m_count; }

private:
    const Row* m_rows;
    size_t m_count;
};

using CfgTypedNameTable = CfgFixedTable<CfgTypedName>;

int FindTableText(const CfgTypedNameTable* table, int id, CString& text, int kind);
int FindServiceTypeText(int id, CString& text, int kind);
int FindProtocolText(int id, CString& text);

// Rows of an id/text table; a row with id -1 or without text ends it.
struct CfgIdText {
    int32_t id;
    const char* text;
};

using CfgIdTextTable = CfgFixedTable<CfgIdText>;

const char* FindItemText(const CfgIdTextTable* table, int32_t id, const char* defaultText);
// -1 when absent; 29059 without a table.
int32_t FindItemId(const CfgIdTextTable* table, const char* name);
int32_t GetItemIdAt(const CfgIdTextTable* table, int position);

// A non-empty trimmed text that begins with a letter and holds no '*', '?', ',' or
// blank: an object name rather than an address, wildcard or list.
int IsPlainToken(const char* text);

// The text without the ASCII white around it (as CString::Trim), terminated: the text itself
// past its leading white when nothing trails, else a copy kept in `room`. Null reads as "".
const char* TrimmedText(const char* text, CString& room);
// Drivers that serve several ports get " PORT %u " in the 8.x line.
int IsMultiPortDriver(const char* driver);
// The largest unit among Gbps, Mbps and Kbps that divides the speed exactly (or any
// that fits when the speed does not fit 32 bits); else bit/s.
int FormatLinkSpeed(uint64_t bitsPerSecond, uint32_t& value, CString& unit);

// Interface section names selected by the flags, appended in a fixed order.
enum : int {
    CFGIFSECT_IFACES = 0x1,
    CFGIFSECT_LOOPBACK = 0x2,
    CFGIFSECT_GRE = 0x4,
    CFGIFSECT_PPP = 0x8,
    CFGIFSECT_PPTPL2TP_SERVER = 0x10,
    CFGIFSECT_VPN = 0x20,
    CFGIFSECT_VLAN = 0x40,
    CFGIFSECT_GROUPS = 0x800,
};
int GetIfaceSections(CStringArray& names, int flags);

// 1 when both optional referenced network
// objects are absent, 0 when only one is, otherwise the network objects' own equality.
class CFWCfgNetObject;
int ItemsEqual(const CFWCfgNetObject* a, const CFWCfgNetObject* b);

// "Off", "Low", "Medium", "High"; "Off" for any other level.
const char* GetPriorityName(int level);

// The numbers of the conversion installed on this thread: generated objects from 0, comment
// groups from 1.
long NextAutoObjectNumber();
void ResetAutoObjectNumber();
long NextCommentGroupId();
void ResetCommentGroupId();
