// Network-object expressions and their values, the store of named network objects (the
// NETOBJECTS section and its HOSTS and NETS forms), name and wildcard look-up, and the name
// resolver behind every address field of the parser.
//
// Addresses are in network order and compared on their host-order value. Values live in the
// value store from the Begin phase of NETOBJECTS to its Free phase; values made for the
// expressions of other sections live there too, so nothing frees a value on its own.
#pragma once

#include <cstdint>

#include "foundation/IpAddress.h"

struct CfgParseCtx;

enum : uint32_t {
    kCfgNetMaxRanges = 1024,      // ranges of one expression
    kCfgNetMaxSubValues = 1024,   // sub-values of one expression
    kCfgNetSpreadLimit = 3072,    // a composite is taken apart only while the total stays below this
    kCfgNetNameLimit = 128,       // a name operand must be shorter
    kCfgNetObjectNameMax = 31,    // characters of a stored object name
};

enum : uint8_t {
    CfgNet_Range = 0,      // one range held inline
    CfgNet_List = 1,       // a list of ranges
    CfgNet_Composite = 2,  // a list of sub-values
};

// The value of an expression or of a network object.
struct CfgNetValue {
    uint8_t mode;
    uint16_t privilegeCount;  // names in the USERAUTH list, 0 when none
    uint32_t a;               // mode 0: first address; 1: number of ranges; 2: number of sub-values
    union {
        uint32_t last;             // mode 0: last address
        IpRange* ranges;           // mode 1: owned array (null when empty)
        CfgNetValue** subValues;   // mode 2: owned array; the values belong to the value store
    } b;
    uint16_t* privileges;  // offsets of the names in privilegeText; present exactly with USERAUTH
    char* text;            // the expression as written (in the parse's text arena), or null
    char* privilegeText;   // the USERAUTH list as written (text arena), or null
};

struct CfgNetObject {
    char name[kCfgNetObjectNameMax + 1];
    CfgNetValue* value;
    int32_t line;
    int32_t disabled;
    CfgNetObject* hashNext;  // chain of the name index
};

// Clears `value` (or takes a new one from the value store) and parses one expression at
// *cursor into it; the cursor moves behind the expression's last item. Null after an error.
CfgNetValue* Cfg_ParseNetExpr(CfgNetValue* value, char** cursor, CfgParseCtx* ctx);
// Values carrying privileges in the value and, through composites, in its sub-values.
uint32_t Cfg_CountComplexNetValues(const CfgNetValue* value);
// 1 for a value that sections needing plain addresses accept: one range or a list of ranges
// without privileges.
int32_t Cfg_IsSimpleNetValue(const CfgNetValue* value);
// Mode 0: 1. A list of exactly one range without privileges becomes mode 0: 1. Else 0.
int32_t Cfg_NormalizeNetValue(CfgNetValue* value);

// The first object of that name (any case; compared on the first 31 characters), or null.
CfgNetObject* Cfg_FindNetObject(const char* name);
// The named object's value, normalised; for a pattern with '*' or '?' a new summary value of
// every matching object. Null when unknown or when memory runs out.
CfgNetValue* Cfg_LookupNetObjectValue(const char* name);
// Defines an object holding one range, or gives an existing object of that name this range.
// No name checks. Null when memory runs out or outside a parse.
CfgNetObject* Cfg_DefineNetObject(const char* name, uint32_t first, uint32_t last);
CfgNetObject* Cfg_DefineAddressObject(const char* name, uint32_t address);
// A shared value 0.0.0.0 - 255.255.255.255 without text, refilled at every call; callers
// neither change nor free it.
CfgNetValue* Cfg_AnyAddressValue();
// Parses a USERAUTH privilege list (the inside of its block) into the value: the count, or 0
// after an error.
int32_t Cfg_ParsePrivilegeList(char* text, CfgParseCtx* ctx, CfgNetValue* value);
// Frees the value's arrays and texts; it becomes mode 0, 0.0.0.0 - 0.0.0.0.
void Cfg_FreeNetValue(CfgNetValue* value);

// The values a rule line makes (its addresses, load-balancing servers) and its interface sets
// go to stores of their own while a CfgRuleValuesScope lives, set up by the rule sections' Begin
// and given back with the rules: only their rules point to them, and the rules may go before the
// clean-up. Without those stores set up, values and sets go to the common ones.
void Cfg_RuleValuesInit();
void Cfg_RuleValuesFree();
class CfgRuleValuesScope {
public:
    CfgRuleValuesScope();
    ~CfgRuleValuesScope();
    CfgRuleValuesScope(const CfgRuleValuesScope&) = delete;
    CfgRuleValuesScope& operator=(const CfgRuleValuesScope&) = delete;
};

// Objects in definition order, for the accessors.
uint32_t Cfg_NetObjectCount();
const CfgNetObject* Cfg_NetObjectAt(uint32_t index);
