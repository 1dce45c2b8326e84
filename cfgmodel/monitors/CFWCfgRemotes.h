// REMOTES: from which networks, behind which interfaces, the gateway may be managed (uptime
// polls, console, console and file transfer, read-only SNMP), written back as 8.x lines or as
// 9.x RemoteMgmtTolvex and RemoteMgmtSNMP elements.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"

class CFWCfgRemoteMgmt : public CFWCfgItem {
public:
    enum : uint32_t { kConfigure = 0, kConsole = 1, kUptimepoll = 2, kSNMP = 3 };

    explicit CFWCfgRemoteMgmt(CFWCfgSect* section);
    ~CFWCfgRemoteMgmt() override;

    bool Validate() override;
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // An SNMP entry whose interface and network are held, or the one management entry chosen.
    bool IsWrittenToXml() const override;

    // The mode of a name (any case); Uptimepoll for an empty or unknown one.
    static uint32_t ModeByName(const char* name);
    static const char* ModeName(uint32_t mode);
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { SetDword(m_mode, mode); }
    // The SNMP read community: a secret, stored exactly.
    const CString& GetCommunity() const { return m_community; }
    void SetCommunity(const CString& community) { SetSecret(m_community, community); }
    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    CFWCfgNetObject* GetNetwork() const { return m_network.GetTarget(); }
    void SetNetwork(CFWCfgObject* network) { m_network.SetTarget(network); }
    // The texts of the row when they name nothing the model holds: kept for the 8.x line.
    void SetIfaceText(const CString& text) { SetString(m_ifaceText, text); }
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;
    void SetNetworkText(const CString& text) { SetString(m_networkText, text); }
    CString GetIfaceText() const;
    CString GetNetworkText() const;
    // A none name empties the reference; another is looked up with the inherited receivers.
    void SetLogReceiverByName(const char* name);
    bool HasLogReceiver() const { return !m_logReceiver.IsEmpty(); }
    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    // 100 for an empty name, -1 for one not in the severity table.
    void SetLogSeverityName(const char* name);

    // "remote entry <mode> <interface> <network>" for messages (never the community).
    CString GetMessageLabel() const;
    // Whether the interface and network the XML needs are held.
    bool IsResolved() const { return GetIface() && GetNetwork(); }

private:
    // The row's "XLOG { ... } " piece of its 8.x line, empty when the line carries none.
    CString GetLogText() const;

    uint32_t m_mode = kConfigure;
    CString m_community;
    CFWCfgIfaceRef m_iface;
    CString m_ifaceText;
    CFWCfgNetObjectRef m_network;
    CString m_networkText;
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = 5;
};

class CFWCfgRemotesSect : public CFWCfgSect {
public:
    explicit CFWCfgRemotesSect(CFWCfg* document);

    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    // 9.x holds one entry over the management protocol: of the enabled entries whose
    // interface and network are held, the first with the strongest mode (Configure, then
    // Console, then Uptimepoll). Chosen at the start of every XML write.
    const CFWCfgRemoteMgmt* GetWrittenManagement() const { return m_written; }
    const CFWCfgRemoteMgmt* ChooseManagement() const;
    // The first enabled entry with configuration rights (the wizard's settings page).
    CFWCfgRemoteMgmt* FindConfigureEntry() const;

private:
    const CFWCfgRemoteMgmt* m_written = nullptr;
};
