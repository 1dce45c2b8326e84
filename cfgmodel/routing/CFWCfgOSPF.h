// The OSPF tree: the OSPF section holds one named sub-section per router process, each process
// one per area, and each area its four member sections (interfaces, neighbours, aggregates,
// virtual links). Processes and areas carry their settings as fields of the section itself.
// In 8.x every process is one OSPFROUTER section; in 9.x one OSPFProcess element holding its
// OSPFArea elements.
#pragma once

#include <algorithm>
#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgOSPFASSect;
class CFWCfgOSPFAreaSect;

// Authentication of a process, an OSPF interface or a virtual link (type 0 none, 1 passphrase,
// 2 MD5 digest). The key is configuration data the gateway needs: stored as a secret, written
// only in the 8.x KEY and the XML AuthPassphrase / AuthMD5Key, never in a message.
struct CfgOspfAuth {
    int32_t type = 0;
    uint32_t keyId = 0;
    int32_t method = 1;
    CString key;
};

// Stores the values through the owner's setters (the key as a secret).
void StoreOspfAuth(CFWCfgObject& owner, CfgOspfAuth& held, const CfgOspfAuth& auth);
// "AUTH TYPE ..." of the 8.x text; with braces for interfaces and virtual links.
CString GetOspfAuthCfgText(const CfgOspfAuth& auth, bool braces);
// AuthType and its attributes. An MD5 key ID above 255 is left out with an ERROR naming the
// owner (the schema's range; the parser reads 32 bits).
void AppendOspfAuthXml(CString& out, const CfgOspfAuth& auth, const CString& owner);
// Validate's checks of the key and its ID; 0 with the message set. A key ID above 255 fails
// naming the owner (kind and name).
int ValidateOspfAuth(const CfgOspfAuth& auth, bool useDefault, const CString& ownerKind, const CString& ownerName,
                     CString& errorText);
// The checks of the 8.x text: empty, a decimal number that fits 32 bits (whatever follows),
// or a dotted IPv4 address.
bool IsOspfRouterIdText(const CString& text);
// The form 9.x takes: a dotted IPv4 address of four decimal bytes without leading zeros.
bool IsXmlRouterId(const CString& text);
// RouterID="..." when the text has that form; otherwise nothing, with an ERROR naming the owner.
void AppendOspfRouterIdXml(CString& out, const char* attribute, const CString& routerId, const CString& owner);

class CFWCfgOSPFSect : public CFWCfgSect {
public:
    CFWCfgOSPFSect(CFWCfg* document, CFWCfgSect* parentSection);
    ~CFWCfgOSPFSect() override;

    bool Parse() override;
    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool HasContent() override;
    bool WantsComments() override { return false; }
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    // The process the 8.x text names so (any case, FindSubSect), in creation order; null when
    // there is none.
    CFWCfgOSPFASSect* FindProcess(const char* name) const;
    int GetProcessCount() const { return GetSubSectCount(); }
    CFWCfgOSPFASSect* GetProcess(int index) const;
};

class CFWCfgOSPFASSect : public CFWCfgSect {
public:
    CFWCfgOSPFASSect(CFWCfg* document, CFWCfgOSPFSect* ospf);
    ~CFWCfgOSPFASSect() override;

    bool Validate() override;
    CFWCfgSect* GetParentObject() const override { return m_ospf; }
    void OnSubSectRenamed(const CString& oldName) override;
    bool HasUsedObjects(bool, CFWCfg*) override { return true; }
    bool HasContent() override { return true; }
    bool WantsComments() override { return false; }
    bool Parse() override;
    CString GetHeader(int flags) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    int GetAreaCount() const { return GetSubSectCount(); }
    CFWCfgOSPFAreaSect* GetArea(int index) const;
    CFWCfgOSPFAreaSect* FindArea(const char* name) const;

    // An empty name, "none" or "(none)" empties the receiver; another name is looked up in
    // the document's log receivers (a line above 0 is marked unconverted when none answers).
    void SetLogReceiverByName(const char* name, int32_t line = 0);
    CString GetLogReceiverName() const;
    void SetLogSeverity(int32_t value) { SetDword(m_logSeverity, value); }
    // An empty name gives 100 (default), an unknown one -1.
    void SetLogSeverityName(const char* name);
    CString GetLogSeverityText() const;
    int32_t GetLogSeverity() const { return m_logSeverity; }

    // Settings (the setters mark the process modified only on a change).
    void SetRouterIds(const CString& routerId, const CString& haMaster, const CString& haSlave);
    void SetReferenceBandwidth(uint64_t bitsPerSecond);
    void SetDebugLevels(const uint32_t (&levels)[7]);
    void SetAuth(const CfgOspfAuth& auth);
    const CString& GetRouterId() const { return m_routerId; }
    uint64_t GetReferenceBandwidth() const { return m_referenceBandwidth; }
    const CfgOspfAuth& GetAuth() const { return m_auth; }

    // The 8.x line of the process (its OSPFROUTER row); the last line of its areas and members.
    void NoteRowLine(int32_t line) { m_lastRowLine = std::max(m_lastRowLine, line); }
    // The comment lines after the process's last row (CR LF between lines).
    const CString& GetTrailingComment() const { return m_trailingComment; }
    int32_t m_line = 0;

    int32_t m_rfc1583 = 0;
    uint32_t m_spfHoldTime = 10;
    uint32_t m_spfDelay = 5;
    uint32_t m_lsaGroupPacing = 10;
    uint32_t m_memoryMaxUsage = 0;
    uint32_t m_routesHoldTime = 45;

private:
    CString m_routerId;
    CString m_haMaster;
    CString m_haSlave;
    uint64_t m_referenceBandwidth = 1000000000;
    CfgOspfAuth m_auth;
    uint32_t m_debug[7] = {0, 0, 0, 0, 0, 0, 0};
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = -1;
    CFWCfgOSPFSect* m_ospf;
    int32_t m_lastRowLine = 0;
    CString m_trailingComment;

    void AttachOwnComments(int32_t firstAreaLine);
};

class CFWCfgOSPFAreaSect : public CFWCfgSect {
public:
    // Creates the four member sections.
    CFWCfgOSPFAreaSect(CFWCfg* document, const char* name, CFWCfgOSPFASSect* process);
    ~CFWCfgOSPFAreaSect() override;

    CFWCfgSect* GetParentObject() const override { return m_process; }
    void OnSubSectRenamed(const CString& oldName) override;
    bool HasUsedObjects(bool, CFWCfg*) override { return true; }
    bool HasContent() override { return true; }
    bool WantsComments() override { return false; }
    bool Parse() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    // Every member section takes the current process and area names.
    void OnOwnerRenamed();
    CFWCfgOSPFASSect* GetProcess() const { return m_process; }
    CFWCfgSect* FindIfacesSect() const;
    // The member section of that kind; null when there is none.
    CFWCfgSect* FindMembers(int kind) const;
    CFWCfgItem* FindInterface(const char* name) const;

    void SetAreaId(const CString& id) { SetString(m_areaId, id); }
    const CString& GetAreaId() const { return m_areaId; }

    int32_t m_stub = 0;
    int32_t m_summarize = 0;
    uint32_t m_stubMetric = 0;
    int32_t m_nssa = 0;
    CFWCfgNetObjectRef m_externalFilter;
    CFWCfgNetObjectRef m_interAreaFilter;

private:
    CString m_areaId = "0.0.0.0";
    CFWCfgOSPFASSect* m_process;
};

// One of the four member sections of an area: "OSPFIFACES_", "OSPFNEIGHBORS_",
// "OSPFAGGREGATES_" or "OSPFVLINKS_" + process + "_" + area. It writes no header or footer of
// its own: its rows stand inside the process's OSPFROUTER section, its elements inside the
// OSPFArea element.
class CFWCfgOSPFMemberSect : public CFWCfgSect {
public:
    enum Kind { kIfaces, kNeighbors, kAggregates, kVLinks };

    CFWCfgOSPFMemberSect(CFWCfg* document, CFWCfgOSPFAreaSect* area, Kind kind);

    bool Validate() override;
    CFWCfgSect* GetParentObject() const override { return m_area; }
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    CString GetHeader(int) override { return CString(); }
    CString GetFooter(int) override { return CString(); }

    // Prefix + process name + "_" + area name.
    void OnOwnerRenamed();
    Kind GetKind() const { return m_kind; }
    CFWCfgOSPFAreaSect* GetArea() const { return m_area; }
    // The first OSPF interface whose name, or when it has none the name of its interface,
    // is the name (any case).
    CFWCfgItem* FindInterface(const char* name) const;

private:
    CFWCfgOSPFAreaSect* m_area;
    Kind m_kind;
};

// Authentication of an OSPF interface or a virtual link: its own, or the process's.
struct CfgOspfMemberAuth {
    CfgOspfAuth auth;
    int32_t useDefault = 1;
};

class CFWCfgOSPFIface : public CFWCfgItem {
public:
    explicit CFWCfgOSPFIface(CFWCfgSect* section);
    ~CFWCfgOSPFIface() override;
    // Its 9.x attribute names one interface: a list is a text it cannot hold.
    bool TakesIfaceGroup(const CFWCfgRefHolder*) const override { return false; }

    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    // Refused (a CFWCfgItemException naming what needs the interface) for the last enabled
    // interface of its process or of an area a virtual link transits: the 8.x parser refuses
    // a process or a transit area without one.
    int Delete() override;
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    void SetAuth(const CfgOspfMemberAuth& auth);
    CString GetLabel() const;

    uint16_t m_metric = 10;
    uint64_t m_bandwidth = 0;
    uint16_t m_helloInterval = 10;
    uint32_t m_deadInterval = 40;
    uint32_t m_rxmtInterval = 5;
    uint8_t m_priority = 1;
    uint32_t m_transmitDelay = 1;
    uint32_t m_waitInterval = 40;
    int32_t m_passive = 0;
    int32_t m_ignoreMtu = 0;
    int32_t m_type = 0;
    CFWCfgIfaceRef m_iface;
    CFWCfgNetObjectRef m_network;

private:
    CString m_name;
    CfgOspfMemberAuth m_auth;
};

class CFWCfgOSPFIfaceRef : public CFWCfgTypedRef<CFWCfgOSPFIface> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};

class CFWCfgOSPFNeighbor : public CFWCfgItem {
public:
    explicit CFWCfgOSPFNeighbor(CFWCfgSect* section);

    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CFWCfgOSPFIfaceRef m_ospfIface;
    CFWCfgNetObjectRef m_address;
    uint32_t m_metric = 0;
};

class CFWCfgOSPFAggregate : public CFWCfgItem {
public:
    explicit CFWCfgOSPFAggregate(CFWCfgSect* section);

    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CFWCfgNetObjectRef m_network;
    // Advertised unless a load says otherwise.
    int32_t m_advertise = 1;
};

class CFWCfgOSPFVLink : public CFWCfgItem {
public:
    explicit CFWCfgOSPFVLink(CFWCfgSect* section);
    ~CFWCfgOSPFVLink() override;

    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    void SetAuth(const CfgOspfMemberAuth& auth);

    CString m_neighborId;

private:
    CString m_name;
    CfgOspfMemberAuth m_auth;
};
