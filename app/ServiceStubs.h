// Stand-ins for services that later subsystems provide: the schema engine host, the
// network and ping, the link's event queue and the gateway entries. Each has the name and
// signature of the real one and keeps the program running until that one replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CDataSource;
class CFWCfg;

// Schema engine host: starts (true) and stops the engine.
bool InitNodeEngine();
int ExitNodeEngine();

// Networking: sockets, sessions, resolver and the ping of gateways.
int Net_Init();
void Net_Exit();
void Ping_Next();

// One gateway, cluster or namespace entry of a datasource, with the fields the wizard
// sets on the entries it builds by hand.
class CGatewayEntry {
public:
    CGatewayEntry() = default;
    CGatewayEntry(const CGatewayEntry&) = delete;
    CGatewayEntry& operator=(const CGatewayEntry&) = delete;

    // Releases the entry and its members.
    void Release();
    void AddMember(CGatewayEntry* member);
    CFWCfg* GetCfg() const { return m_cfg; }
    // A core version text as a number ("9.15.00" gives 9150000); odd or older texts
    // give 8000000.
    static uint32_t ParseCoreVersion(const char* text);
    void SetCfg(CFWCfg* cfg) { m_cfg = cfg; }

    CString m_name;
    CString m_modules;
    CString m_entryType;
    CString m_parentName;
    CString m_dbConfigVersion;
    CString m_lastModified;
    CGatewayEntry* m_parent = nullptr;
    std::vector<CGatewayEntry*> m_members;

private:
    ~CGatewayEntry() = default;
    CFWCfg* m_cfg = nullptr;   // not owned by the stand-in
};
