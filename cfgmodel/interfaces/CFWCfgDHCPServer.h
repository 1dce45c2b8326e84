// DHCPSERVER: the gateway's DHCP servers with their address pools, options, static hosts
// (8.x DHCPSERVERPOOL sections, generated again when written) and custom options.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

struct CfgDhcpCustomOption;
struct CfgDhcpStaticHost;
class CFWCfgNetObject;

enum : int32_t {
    CFGDHCPOPT_UINT8 = 0,
    CFGDHCPOPT_UINT8LIST = 1,
    CFGDHCPOPT_UINT16 = 2,
    CFGDHCPOPT_UINT16LIST = 3,
    CFGDHCPOPT_UINT32 = 4,
    CFGDHCPOPT_UINT32LIST = 5,
    CFGDHCPOPT_IP4 = 6,
    CFGDHCPOPT_IP4LIST = 7,
    CFGDHCPOPT_STRING = 8,
    CFGDHCPOPT_BINARY = 9,
};

// "UINT8" ... "BINARY"; "???" outside the table.
const char* GetDhcpOptionTypeName(int32_t type);
// The parameter text of a value of that type; a single-value type with more than one value
// becomes its list type. Values are read in whole units inside the length.
CString DhcpOptionText(int32_t& type, const uint8_t* value, uint32_t length);

class CFWCfgDHCPCustomOption {
public:
    CFWCfgDHCPCustomOption(int32_t code, int32_t type, const CString& param)
        : m_code(code), m_type(type), m_param(param)
    {
    }

    int32_t m_code;
    int32_t m_type;
    CString m_param;
};

using CfgMac = std::array<uint8_t, 6>;

class CFWCfgDHCPServer : public CFWCfgItem {
public:
    explicit CFWCfgDHCPServer(CFWCfgSect* section);
    ~CFWCfgDHCPServer() override;

    bool Validate() override;
    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the entry is renamed.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    // A static host goes with its address.
    void OnReferencedObjectDeleted(CFWCfgObject* object) override;

    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    void SetLogSeverityName(const char* name);
    int32_t GetLogSeverity() const { return m_logSeverity; }
    CString GetLogSeverityText() const;
    void SetLogReceiver(const char* name);
    CString GetLogReceiverName() const;

    // 0 and nothing changed when an option of that code exists.
    int AddCustomOption(int32_t code, int32_t type, const CString& param);
    bool HasCustomOption(int32_t code) const;
    void RemoveAllCustomOptions();
    int GetCustomOptionCount() const { return static_cast<int>(m_options.size()); }
    const CFWCfgDHCPCustomOption* GetCustomOption(int index) const;
    // The parser's lists: options newest first, hosts from the last STATIC line to the
    // first; both end up in 8.x text order.
    void LoadCustomOptions(const CfgDhcpCustomOption* options);
    void LoadStaticHosts(const CfgDhcpStaticHost* hosts);

    // 0 for no object. An address may serve several hosts.
    int AddStaticHost(CFWCfgItem* address, const uint8_t mac[6]);
    int GetStaticHostCount() const;
    CFWCfgNetObject* GetStaticHostAddress(int index) const;
    CfgMac GetStaticHostMac(int index) const;
    // The pool's name the 8.x text gives the server's static hosts; an empty name on a server
    // without the uncommon part makes nothing.
    void SetPoolName(const CString& name);
    const CString& GetPoolName() const { return m_uncommon ? m_uncommon->poolName : NoText(); }

    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    // An interface text as the rules bind theirs: a list becomes a set, a text that binds to
    // nothing an entry whose holders are written disabled (CFWCfgRef::SetTargetByName).
    int SetIfaceByName(const char* text, int32_t line = 0) { return m_iface.SetTargetByName(text, line); }
    CFWCfgNetObject* GetAddressPool() const { return m_pool.GetTarget(); }
    CFWCfgNetObject* GetNetmask() const { return m_netmask.GetTarget(); }
    void SetAddressPool(CFWCfgItem* object);
    void SetNetmask(CFWCfgItem* object);
    // Default gateway, DNS1, DNS2, NBNS1, NBNS2, next server.
    enum Server { kGateway, kDns1, kDns2, kNbns1, kNbns2, kNextServer, kServerCount };
    CFWCfgNetObject* GetServer(Server which) const;
    void SetServer(Server which, CFWCfgItem* object);
    void SetLeaseTime(uint32_t seconds) { SetDword(m_leaseTime, seconds); }
    uint32_t GetLeaseTime() const { return m_leaseTime; }
    void SetDomain(const CString& text) { SetString(m_domain, text); }
    void SetTftpServer(const CString& text) { SetUncommonText(&Uncommon::tftpServer, text); }
    void SetBootFile(const CString& text) { SetUncommonText(&Uncommon::bootFile, text); }

private:
    CString m_name;
    CFWCfgIfaceRef m_iface;
    CFWCfgNetObjectRef m_pool;
    CFWCfgNetObjectRef m_netmask;
    CFWCfgLogReceiverRef m_logReceiver;
    CFWCfgNetObjectRef m_servers[kServerCount];
    int32_t m_logSeverity = -1;
    uint32_t m_leaseTime = 86400;
    CString m_domain;
    // Held by value: a row's few options in one block.
    std::vector<CFWCfgDHCPCustomOption> m_options;

    // A static host: its address and MAC. Its holder is registered on the address by its
    // own address, so each host is a block that never moves.
    struct StaticHost {
        explicit StaticHost(CFWCfgObject* owner) : address(owner) {}
        CFWCfgNetObjectRef address;
        CfgMac mac{};
    };
    // What few rows give (the TFTP server and boot file, static hosts and their pool's name),
    // made by the first setter that stores any.
    struct Uncommon {
        CString tftpServer;
        CString bootFile;
        CString poolName;
        std::vector<std::unique_ptr<StaticHost>> hosts;
    };
    Uncommon& UncommonParts();
    // An empty text on a server without the part stores nothing and makes nothing.
    void SetUncommonText(CString Uncommon::*field, const CString& text);
    const CString& TftpServer() const { return m_uncommon ? m_uncommon->tftpServer : NoText(); }
    const CString& BootFile() const { return m_uncommon ? m_uncommon->bootFile : NoText(); }
    static const CString& NoText();
    std::unique_ptr<Uncommon> m_uncommon;
};

class CFWCfgDHCPServerSect : public CFWCfgSect {
public:
    CFWCfgDHCPServerSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // In 8.x the DHCPSERVERPOOL sections of the servers with static hosts come first.
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};
