// ARP: static and published ARP entries. An entry has no name; it names an interface (or
// interface group) and a single-host network object, with a MAC address.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgNetObject;

enum : int32_t {
    CFGARP_NONE = 0,
    CFGARP_DYNAMIC = 2,
    CFGARP_STATIC = 3,
    CFGARP_PUBLISH = 4,
    CFGARP_XPUBLISH = 5,
};

class CFWCfgARPEntry : public CFWCfgItem {
public:
    explicit CFWCfgARPEntry(CFWCfgSect* section);
    ~CFWCfgARPEntry() override;
    // A published address may stand on a group; any other entry names one interface, and a
    // list is a text it cannot hold.
    bool TakesIfaceGroup(const CFWCfgRefHolder*) const override
    {
        return m_mode == CFGARP_PUBLISH || m_mode == CFGARP_XPUBLISH;
    }

    bool Validate() override;
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    // The first mode whose name equals the trimmed text (any case); Static for no text, 0
    // for a name of no mode.
    void SetModeByName(const char* text);
    // Values outside CFGARP_NONE to CFGARP_XPUBLISH are refused (the mode stays).
    void SetMode(int32_t mode)
    {
        if (mode >= CFGARP_NONE && mode <= CFGARP_XPUBLISH)
            SetByte(m_mode, static_cast<uint8_t>(mode));
    }
    int32_t GetMode() const { return m_mode; }
    // The 8.x name of the mode, empty for 0.
    CString GetModeName() const;
    // 1 when the text is a MAC address; otherwise the MAC becomes all zero and 0 is answered.
    int SetMAC(const char* text);
    CString GetMACText() const;
    // How messages name the nameless entry: "ARP entry", its interface and its address.
    CString GetMessageLabel() const;
    const uint8_t* GetMAC() const { return m_mac; }

    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    CFWCfgNetObject* GetAddress() const { return m_address.GetTarget(); }
    void SetAddress(CFWCfgItem* object);
    // An interface text as the rules bind theirs: a list becomes a set, a text that binds to
    // nothing an entry whose holders are written disabled (CFWCfgRef::SetTargetByName).
    int SetIfaceByName(const char* text, int32_t line = 0) { return m_iface.SetTargetByName(text, line); }

private:
    // The MAC and the mode bytes, the mode one of CFGARP_NONE...CFGARP_XPUBLISH.
    uint8_t m_mac[6] = {};
    uint8_t m_mode = CFGARP_STATIC;
    CFWCfgIfaceRef m_iface;
    CFWCfgNetObjectRef m_address;
};

class CFWCfgARPSect : public CFWCfgSect {
public:
    explicit CFWCfgARPSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
