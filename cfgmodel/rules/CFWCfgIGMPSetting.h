// IGMPSETTINGS: per-interface IGMP options (protocol versions, request rate, robustness and
// query timers) that override the global IGMP settings of SETTINGS. An entry has no name; a
// new one takes its defaults from the document's global settings.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgIGMPSetting : public CFWCfgItem {
public:
    // The numbers that have a global setting and a range, in the order Validate checks them.
    enum Number {
        kMaxRequestsPerSecond,
        kRobustnessVariable,
        kQueryInterval,
        kQueryResponseInterval,
        kStartupQueryInterval,
        kStartupQueryCount,
        kLastMemberQueryInterval,
        kUnsolicitedReportInterval,
        kNumberCount
    };

    explicit CFWCfgIGMPSetting(CFWCfgSect* section);
    ~CFWCfgIGMPSetting() override;

    bool Validate() override;
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;

    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    // An interface text as the rules bind theirs: a list becomes a set, a text that binds to
    // nothing an entry whose holders are written disabled (CFWCfgRef::SetTargetByName).
    int SetIfaceByName(const char* text, int32_t line = 0) { return m_iface.SetTargetByName(text, line); }
    // How messages name the nameless setting: "IGMP Setting" and its interface, as the 8.x row
    // begins.
    CString GetMessageLabel() const;

    uint32_t GetLowestCompatibleVersion() const { return m_lowestVersion; }
    void SetLowestCompatibleVersion(uint32_t version) { SetDword(m_lowestVersion, version); }
    uint32_t GetRouterVersion() const { return m_routerVersion; }
    void SetRouterVersion(uint32_t version) { SetDword(m_routerVersion, version); }
    uint32_t GetNumber(Number which) const { return m_numbers[which]; }
    void SetNumber(Number which, uint32_t value) { SetDword(m_numbers[which], value); }
    uint32_t GetReactToOwnQueries() const { return m_reactToOwnQueries; }
    void SetReactToOwnQueries(uint32_t react) { SetDword(m_reactToOwnQueries, react != 0); }

    // The range a number is checked against: the global setting's when the document's SETTINGS
    // hold it, else the fixed one.
    void GetRange(Number which, uint32_t& minimum, uint32_t& maximum) const;

private:
    CFWCfgIfaceRef m_iface;
    uint32_t m_lowestVersion = 1;
    uint32_t m_routerVersion = 3;
    uint32_t m_numbers[kNumberCount] = {};
    uint32_t m_reactToOwnQueries = 0;
};

class CFWCfgIGMPSettingsSect : public CFWCfgSect {
public:
    explicit CFWCfgIGMPSettingsSect(CFWCfg* document);

    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
