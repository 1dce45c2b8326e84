// LOGHOSTS: the log and alarm receivers (syslog, FWLog and SNMP2c servers, receiver groups)
// that rules, DHCP entries and other objects log to, with the three built-in groups of the
// top document ("All", "All-FWLog", "All-Syslog").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgLogReceiver;

enum : int32_t {
    CFGLOG_FWLOG = 1,
    CFGLOG_SYSLOG = 2,
    CFGLOG_SNMP2C = 4,
    CFGLOG_GROUP = 8,
};

class CFWCfgLogReceiverRefList : public CFWCfgTypedRefList<CFWCfgLogReceiverBase> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};

// One INCLUDE or EXCLUDE exception of a receiver.
struct CFWCfgLogMessageException {
    uint32_t id = 0;        // category x 100000 + message id (0: every message of the category)
    int32_t include = 0;    // 1 INCLUDE, 0 EXCLUDE
    int32_t severity = 100; // 0 to 7, or 100 for the default (always 100 for EXCLUDE)
    CString comment;        // trimmed
};

// Name, port, address, members and routing table; only ever built as a CFWCfgLogReceiver.
class CFWCfgLogReceiverBase : public CFWCfgItem {
public:
    ~CFWCfgLogReceiverBase() override;

    bool IsGroup() const override { return m_members.GetCount() > 0; }
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    // A rename the 8.x text cannot hold is refused (CFWCfgItem::RefuseSharedName); NAME comes
    // first on the receiver's line.
    void RefuseName(const CString& name) const override;
    CString GetDescription(int flags) const override;
    virtual uint32_t GetDefaultPort() const { return 999; }

    // 0 without change when the value is above 65535.
    int SetPort(uint32_t port);
    uint32_t GetPort() const { return m_port; }
    void SetAddress(CFWCfgNetObject* address);
    CFWCfgNetObject* GetAddress() const;
    void SetRoutingTable(CFWCfgSect* table) { m_routingTable.SetTarget(table); }
    CFWCfgSect* GetRoutingTable() const { return static_cast<CFWCfgSect*>(m_routingTable.CFWCfgRef::GetTarget()); }

    // 1 when added (or counted as added: the receiver itself), 0 for none or a member already.
    int AddMember(CFWCfgLogReceiverBase* receiver);
    int RemoveMember(CFWCfgLogReceiverBase* receiver);
    void RemoveAllMembers();
    CFWCfgLogReceiverBase* GetMember(int index) const { return m_members.GetAt(index); }
    bool HasMember(const CFWCfgLogReceiverBase* receiver) const { return m_members.Contains(receiver); }
    int GetMemberCount() const { return m_members.GetCount(); }

protected:
    explicit CFWCfgLogReceiverBase(CFWCfgSect* section);
    // The members' names joined by ", " (what a group shows and its XML would list).
    CString GetMemberText() const;

    CString m_name;
    CFWCfgNetObjectRef m_address;
    CFWCfgLogReceiverRefList m_members;
    CFWCfgRoutingTableRef m_routingTable;
    // Last: a derived receiver's numbers follow it without a hole.
    uint32_t m_port = 999;
};

class CFWCfgLogReceiver : public CFWCfgLogReceiverBase {
public:
    explicit CFWCfgLogReceiver(CFWCfgSect* section);
    ~CFWCfgLogReceiver() override;

    bool IsGroup() const override { return m_type == CFGLOG_GROUP; }
    bool Validate() override;
    void OnReferencedObjectDeleted(CFWCfgObject* object) override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int flags) const override;
    void MarkModified(CFWCfgObject* object) override;
    void OnCommentFlag(int flag) override;
    uint32_t GetDefaultPort() const override;

    // A type the table does not hold becomes -1. A change moves the receiver between the
    // built-in groups (not for the built-in groups themselves).
    void SetType(int32_t type);
    int32_t GetType() const { return m_type; }
    CString GetTypeName() const;
    void SetFacility(int32_t code) { SetDword(m_facility, code); }
    // An empty or unknown name gives -1.
    void SetFacilityName(const char* name);
    int32_t GetFacility() const { return m_facility; }
    CString GetFacilityName() const;
    // Stored exactly as given (a secret: never trimmed, never in a message).
    void SetCommunity(const CString& community) { SetSecret(m_community, community); }
    const CString& GetCommunity() const { return m_community; }
    void SetRepeatCount(uint32_t count) { SetDword(m_repeat, count); }
    uint32_t GetRepeatCount() const { return m_repeat; }
    // absent 1: no filter, none written; 0: the mask is the filter.
    void SetSeverityFilter(uint32_t absent, uint32_t mask);
    bool HasSeverityFilter() const { return m_filterAbsent == 0; }
    uint32_t GetSeverityMask() const { return m_severityMask; }

    // A severity of -1 is stored as 100; the comment is trimmed.
    void AddException(uint32_t id, int32_t include, int32_t severity, const CString& comment);
    int GetExceptionCount() const { return static_cast<int>(m_exceptions.size()); }
    const CFWCfgLogMessageException* GetException(int index) const;
    void RemoveException(const CFWCfgLogMessageException* exception);
    void RemoveAllExceptions();

    bool IsEqualReceiver(const CFWCfgLogReceiver& other) const;
    // Group member names of the 8.x text that named no receiver (a WARNING of the XML write).
    void NoteLostMember(const CString& name) { m_lostMembers.push_back(name); }
    const std::vector<CString>& GetLostMembers() const { return m_lostMembers; }
    // One of the three built-in groups of the top document.
    bool IsDefaultGroup() const;

private:
    CFWCfgLogReceiver* FindDefaultGroup(const char* name) const;

    int32_t m_type = -1;
    int32_t m_facility = -1;
    uint32_t m_repeat = 0;
    uint32_t m_filterAbsent = 1;
    uint32_t m_severityMask = 127;
    CString m_community;
    std::vector<std::unique_ptr<CFWCfgLogMessageException>> m_exceptions;
    std::vector<CString> m_lostMembers;
};

class CFWCfgLogHostsSect : public CFWCfgSect {
public:
    // Without a parent section the three built-in groups are made at once.
    CFWCfgLogHostsSect(CFWCfg* document, CFWCfgSect* parentSection);
    ~CFWCfgLogHostsSect() override;

    bool Parse() override;
    int Link() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    bool CanWriteItem(CFWCfgItem* entry, CFWCfg* writtenDocument) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    // The built-in groups of the top-most LOGHOSTS section; null when missing.
    CFWCfgLogReceiver* FindAllGroup() const { return FindDefaultGroup("All"); }
    CFWCfgLogReceiver* FindAllFWLogGroup() const { return FindDefaultGroup("All-FWLog"); }
    CFWCfgLogReceiver* FindAllSyslogGroup() const { return FindDefaultGroup("All-Syslog"); }
    CFWCfgLogReceiver* FindDefaultGroup(const char* name) const;

private:
    void RemovePendingOf(const CFWCfgLogReceiver* receiver);

    struct PendingLink {
        CFWCfgLogReceiver* receiver;
        uint32_t row;
    };
    std::vector<PendingLink> m_pending;
};
