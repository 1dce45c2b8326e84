// BLACKLIST and WHITELIST: hosts with an address, an optional protocol or service and an
// optional schedule. Both lists share one section base and one entry base.
//
// 9.x has one host element, BlacklistWhiteHost, and it exempts a host from being blocked. A
// whitelist host is written as one; a blacklist host is not (it would turn a host the
// administrator blocked into one that can never be blocked): it writes no element and no
// auto-created object, and files a WARNING naming it. Its 8.x line stays as it was.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "platform/CString.h"

struct CfgOrigin;
struct CfgListEntryRec;

class CFWCfgHostEntryBase : public CFWCfgItem {
public:
    // The protocol values of the parser's host record.
    enum : uint32_t { kTcp = 1, kUdp = 2, kIcmp = 3, kOther = 4, kTcpUdp = 5, kAll = 6, kNamedService = 7 };

    explicit CFWCfgHostEntryBase(CFWCfgSect* section);

    // Hosts have no names.
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // True for a whitelist host.
    virtual bool IsWhitelistHost() const = 0;

    void SetStart(const CFWCfgDateTime* value);
    void SetStop(const CFWCfgDateTime* value);
    void SetDay(const CFWCfgDayRecord* day, int index);
    bool HasNoSchedule() const;

    CFWCfgNetObjectRef& GetAddress() { return m_address; }
    CFWCfgServiceRef& GetService() { return m_service; }
    CFWCfgScheduleRef& GetSchedule() { return m_schedule; }
    const CFWCfgTimeSpec& GetTimeSpec() const { return m_timeSpec; }
    bool HasOwnTimeSpec() const { return m_ownTimeSpec != 0; }
    uint32_t GetProtocol() const { return m_protocol; }
    uint32_t GetPort() const { return m_port; }

    // What the model could not find of the record's row: empty when the host is whole, else
    // a text naming the address, service, schedule or protocol it lacks.
    CString GetMissingText() const;
    // How its messages name it, as the 8.x text does: "IP { <address> <protocol or service> }",
    // and the line it was read from, when it was.
    CString GetUnnamedLabel() const override;

private:
    friend class CFWCfgHostListSectBase;

    // The auto-created service of a host without a named service; the name to write.
    CString AddAutoService();
    // The auto-created schedule of a host with an own time specification; empty for none.
    CString AddAutoSchedule();
    CString AutoComment() const;
    // The address and the protocol (with its port) or service, as the IP block writes them.
    CString GetHostText() const;

    CFWCfgNetObjectRef m_address;
    CFWCfgServiceRef m_service;
    uint32_t m_protocol = kTcpUdp;
    uint32_t m_port = 0;
    CFWCfgScheduleRef m_schedule;
    uint32_t m_ownTimeSpec = 0;
    CFWCfgTimeSpec m_timeSpec;
    // The record's texts, kept for the 8.x line and the messages when the model found no
    // object for them (the row then stays as it was read).
    CString m_addressText;
    CString m_serviceName;
    CString m_scheduleName;
    // The line of the 8.x text the host was read from; 0 for one made otherwise.
    int32_t m_line = 0;
};

class CFWCfgBlacklistHost : public CFWCfgHostEntryBase {
public:
    using CFWCfgHostEntryBase::CFWCfgHostEntryBase;
    bool Validate() override;
    bool IsWhitelistHost() const override { return false; }
};

class CFWCfgWhitelistHost : public CFWCfgHostEntryBase {
public:
    using CFWCfgHostEntryBase::CFWCfgHostEntryBase;
    bool Validate() override;
    bool IsWhitelistHost() const override { return true; }
};

class CFWCfgHostListSectBase : public CFWCfgSect {
public:
    explicit CFWCfgHostListSectBase(CFWCfg* document) : CFWCfgSect(document, nullptr) {}

    bool HasContent() override;
    // Fills one host from the parser's record.
    void ReadHostRow(CFWCfgHostEntryBase* host, const CfgOrigin& origin, const CfgListEntryRec& record);
    void ApplyHostSchedule(CFWCfgHostEntryBase* host, const CfgListEntryRec& record);

protected:
    bool ParseHosts(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, CfgListEntryRec*, uint32_t));
};

class CFWCfgBlacklistSect : public CFWCfgHostListSectBase {
public:
    explicit CFWCfgBlacklistSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};

class CFWCfgWhitelistSect : public CFWCfgHostListSectBase {
public:
    explicit CFWCfgWhitelistSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
