// PIPES: the traffic-shaping queues that rules name, with their limits, user limits,
// grouping and precedences.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"

// A pipe starts with no limits, no grouping and precedences 0, 0 and 7, which already meet the
// range and order rules of Validate. The setters accept values outside those rules.
class CFWCfgPipe : public CFWCfgItem {
public:
    // Lies outside 0 to 7, so the total can share a list with the precedences without clashing.
    static constexpr uint16_t kTotal = 0xFFFF;
    // A rate at or above it is not given.
    static constexpr uint32_t kUnset = 0xF0000000u;

    // One limit, keyed by its precedence. Either rate may be missing; the defaults lie above
    // kUnset and so count as not given.
    struct Limit {
        uint16_t precedence = kTotal;
        uint32_t kbps = 0xFFFFFFFFu;
        uint32_t pps = 0xFFFFFFFFu;
    };

    explicit CFWCfgPipe(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override;
    CString GetName() const override { return m_name; }
    // Points into m_name, so the pointer must not be kept across a SetName.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetPrecedenceMin(uint16_t value) { SetShort(m_precMin, value); }
    void SetPrecedenceDefault(uint16_t value) { SetShort(m_precDefault, value); }
    void SetPrecedenceMax(uint16_t value) { SetShort(m_precMax, value); }
    void SetGroupingNetSize(uint16_t value) { SetShort(m_netSize, value); }
    void SetDynamic(uint32_t value) { SetDword(m_dynamic, value); }
    void SetGroupingByName(const char* text);
    // Gives 0 when the precedence is neither 0 to 7 nor kTotal. Passing both rates as unset
    // removes the limit.
    int SetLimit(uint16_t precedence, uint32_t kbps, uint32_t pps) { return SetIn(m_limits, precedence, kbps, pps); }
    int SetUserLimit(uint16_t precedence, uint32_t kbps, uint32_t pps) { return SetIn(m_userLimits, precedence, kbps, pps); }

    uint16_t GetGrouping() const { return m_grouping; }
    // An index above 8 gives an empty string, not null.
    static const char* GetGroupingName(uint16_t index);
    const std::vector<Limit>& GetLimits() const { return m_limits; }
    const std::vector<Limit>& GetUserLimits() const { return m_userLimits; }
    // Limits the parser could only deliver saturated (named in a WARNING of the XML write).
    void NoteSaturatedLimits(const CString& text) { m_saturated = text; }

private:
    int SetIn(std::vector<Limit>& limits, uint16_t precedence, uint32_t kbps, uint32_t pps);

    CString m_name;
    uint16_t m_precMin = 0;
    uint16_t m_precDefault = 0;
    uint16_t m_precMax = 7;
    uint16_t m_netSize = 0;
    // Index into the grouping names, 0 to 8, where 0 is no grouping. SetGroupingByName is its only
    // setter, which keeps it in range.
    uint16_t m_grouping = 0;
    // Has an effect on the output only while a grouping is set.
    uint32_t m_dynamic = 0;
    // At most one entry per precedence, in the order first set; a load puts the total last.
    std::vector<Limit> m_limits;
    std::vector<Limit> m_userLimits;
    CString m_saturated;
};

class CFWCfgPipesSect : public CFWCfgSect {
public:
    explicit CFWCfgPipesSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // Case ignored, through the section's name index.
    CFWCfgPipe* FindPipe(const char* name);
};
