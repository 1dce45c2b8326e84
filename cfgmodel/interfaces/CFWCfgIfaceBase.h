// What every interface entry and interface section shares: a name and an MTU; for the
// interfaces that carry an IPv4 address, the address, broadcast address and routing table;
// and the division of the parser's one interface list among the interface sections.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"

class CFWCfg;

struct CfgOrigin;
struct CfgIfaceRec;

// The MTU an interface has when none is given; also what 0 and 0xFFFFFFFF stand for.
constexpr uint32_t kDefaultIfaceMTU = 65500;

// A name an interface's 8.x line makes for an object it fills, and the keyword that makes it.
struct CfgDerivedName {
    CString name;
    const char* keyword;
};

class CFWCfgIfaceBase : public CFWCfgItem {
public:
    explicit CFWCfgIfaceBase(CFWCfgSect* section);

    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the entry is renamed.
    const char* GetNameSz() const override { return m_name; }
    // Through the section's rename notifications.
    void SetName(const CString& name) override;
    // A rename the 8.x text cannot hold is refused (CFWCfgItem::RefuseSharedName): past the
    // section's length; a name the parser does not read as a name, also where a line begins
    // with it (END, REM) or an interface reference names it (no dot; "*", "any", "all"); a name
    // another interface, group, network object, service or log receiver has, or the parser
    // makes itself (it keeps them under one set of names); a name whose auto names
    // (GetAutoNames) are too long or taken. The document's own entries (built-ins, entries made
    // for interface texts) are never written and not checked.
    void RefuseName(const CString& name) const override;
    // The names the line makes for objects it fills (AUTONAMES: GetAutoNames of its name): its
    // text holds those objects under these names only.
    virtual void GetDerivedNames(std::vector<CfgDerivedName>& names) const;
    // A network object was renamed: each name the line gives an object it fills (a DHCP
    // client's names, DNSNAME1/2, NBNSNAME1/2) that named it, in any letter case as the parser
    // finds it, takes the new name, so that both outputs name the object again.
    virtual void RenameFilledObject(const CString&, const CString&) {}

    // The routing table the interface is a member of; interfaces without an address have none.
    virtual CString GetRoutingTable() const { return CString(); }
    // The interface this one runs over (a VLAN's Ethernet, a PPPoE tunnel's PHYSIFACE, a PPTP or
    // L2TP server's listen interface): switched off, it carries this one's traffic no more.
    virtual const CFWCfgItem* GetCarrier() const { return nullptr; }
    virtual void SetRoutingTable(const CString&) {}

    void SetMTU(uint32_t mtu);
    uint32_t GetMTU() const { return m_mtu; }
    // "MTU %u", or empty for the default.
    CString GetMTUText() const;

protected:
    // After a rename: the names the parser makes after the interface's name follow it.
    virtual void RenameAutoNames(const CString&) {}
    // The names the parser gives network objects after the interface's name when it is `name`
    // (AUTONAMES); none by default.
    virtual void GetAutoNames(const CString&, CStringArray&) const {}
    // Refuses the rename to `name`, which would make `made` (`what` it names): a name past the
    // parser's length, or with `taken` one another entry has.
    [[noreturn]] void RefuseMadeName(const CString& name, const char* what, const CString& made, bool taken) const;
    // Renames the object the parser made under that name (nothing when the name is another
    // object's).
    void RenameParserObject(const CString& oldName, const CString& newName);
    // The object the parser made under that name (in any letters), whose comment names the
    // interface as `was` says, takes the comment `now`, naming it by its new name; its name
    // stays as it is. An object whose comment names another line (the last line of the text to
    // name it) keeps it, as the text read again gives it.
    void RenameInParserObjectComment(const CString& name, const CString& was, const CString& now);
    // The name the XML writes for the network object a line names as text (a DHCP client's
    // gateway, network and DNS names; a PPP tunnel's DNS names): found as the 8.x text finds it
    // (any letters, the parent documents too) and named as the pass names it, dot-free and
    // numbered where it had a dot. A text that names no object is written as it stands.
    CString XmlNameOfNamedObject(const CString& text) const;
    // The XML attributes of an interface placed in the routing table the text names
    // (XmlRoutingTableText); nothing for an empty (or blank) text.
    void AppendXmlRoutingTable(CString& xml, const CString& table) const;

    CString m_name;
    uint32_t m_mtu = kDefaultIfaceMTU;
};

class CFWCfgIPIface : public CFWCfgIfaceBase {
public:
    explicit CFWCfgIPIface(CFWCfgSect* section);

    CString GetRoutingTable() const override { return m_routingTable; }
    void SetRoutingTable(const CString& name) override { SetString(m_routingTable, name); }

    // 0 Auto, 1 Off, 2 On.
    void SetRecvMcast(int32_t mode) { SetDword(m_recvMcast, mode); }
    int32_t GetRecvMcast() const { return m_recvMcast; }
    // The 8.x word of the multicast receive mode.
    const char* GetRecvMcastText() const;

    CFWCfgNetObject* GetAddress() const { return m_address.GetTarget(); }
    CFWCfgNetObject* GetBroadcast() const { return m_broadcast.GetTarget(); }
    void SetAddress(CFWCfgItem* object);
    void SetBroadcast(CFWCfgItem* object);
    // The record's address, broadcast address, MTU and routing table (when it names one).
    void LoadAddressFields(const CfgIfaceRec& record);

protected:
    // The routing-table name is valid when empty, "main" or a table of PBR_TABLES.
    bool IsRoutingTableValid() const;
    // "PBR %s " of the routing-table name (trimmed); empty without one.
    CString GetPbrText() const;
    // The end of a tunnel's element: its route metric, no automatic network route, the
    // comment and the entry's state.
    void AppendXmlElementEnd(CString& xml, const char* metric) const;

    // The checks every interface with an address begins with: its name and the name's
    // uniqueness, then the routing table. False with the entry's error text set.
    bool ValidateNameAndTable();
    // An address the interface refers to: the role's string id and the ValidateObjectRef flags.
    struct AddressCheck {
        const CFWCfgNetObject* object;
        unsigned role;
        int flags;
    };
    // Each in order; false with the error text of the first that fails.
    bool ValidateAddresses(std::initializer_list<AddressCheck> checks);

    CFWCfgNetObjectRef m_address;
    CFWCfgNetObjectRef m_broadcast;
    CString m_routingTable;
    int32_t m_recvMcast = 0;
    // Kept for the interface's log settings; no converter reads or changes them.
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = 100;
};

enum class CfgIfaceSectKind;

// Base of the interface sections (no parent section).
class CFWCfgIfaceSectBase : public CFWCfgSect {
public:
    explicit CFWCfgIfaceSectBase(CFWCfg* document) : CFWCfgSect(document, nullptr) {}
    bool FindsByIndex() const override { return true; }
    // Rules, sets and routes name the interface: the parser keeps 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_INTERFACE}; }

protected:
    // Fills an entry made for a row of the list (named, its disabled flag set); `row` is the
    // record's index in the list. False fails the section at the row.
    using IfaceRowLoad =
        std::function<bool(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record, uint32_t row)>;
    // The interface sections share the parser's one list: this section loads the records of
    // its `kind` (`kinds`: the kind of every record, or null to read every record). The
    // comment lines after its last row go to that row unless the list's next row follows
    // them directly and takes them.
    bool LoadIfaceRows(const std::vector<int8_t>* kinds, CfgIfaceSectKind kind, const IfaceRowLoad& load);
    // The section kind of every record of the list (-1 for the parser's own "core"), read
    // once by IFACES while the document loads, so that the sections after it fetch only
    // their own records; null when not known or outside a load (the section then reads
    // every record).
    const std::vector<int8_t>* KnownRecordKinds() const;
};

// Which interface section keeps a record of the parser's interface list.
enum class CfgIfaceSectKind { Ifaces, PPPoE, GRE, PPTPL2TP, PPTPL2TPServer, Loopback };
CfgIfaceSectKind GetIfaceSectKind(const CfgIfaceRec& record);
// The interface the parser defines itself ("core" at line 0), which no section loads.
bool IsParserCoreIface(const CfgOrigin& origin, const CfgIfaceRec& record);

// Each entry of the interface sections whose lines name objects they fill (IFACES and the PPP
// interfaces), in section order.
void ForEachFillingIface(CFWCfg& document, const std::function<void(CFWCfgIfaceBase&)>& visit);
// Throws the refusal (no entry recorded) of a rename of `object` to `name` where an interface's
// line names the object only by a name it makes (GetDerivedNames) other than `name`: the text
// would name another object. `moving`: an interface being renamed, whose made names move to the
// new ones with it, so that its line is not asked.
void RefuseDerivedObjectRename(const CFWCfgNetObject& object, const CString& name,
                               const CFWCfgIfaceBase* moving = nullptr);

// The first checks of a named entry: its name (limit 32, the label's string id) and the
// section's uniqueness check (string 29053 naming it). False with the message in `error`.
bool ValidateNameAndUniqueness(CFWCfgItem* entry, const CString& name, unsigned labelId, CString& error);

// The routing-table name is valid when empty, "main" (any case) or a table of PBR_TABLES.
bool IsValidRoutingTableName(CFWCfg* document, const CString& name);

// A ProxyARP interface text: the list is emptied; "ALL", "ANY" or "*" (any case) answer 1;
// otherwise the comma-separated names that find an interface are added once each (others
// dropped) and 0 is answered; a blank text answers -1.
// With `unknown`, the number of names that found no interface is counted there; with
// `unknownNames`, those names are appended there.
int SetProxyArpList(CFWCfg* document, const char* text, CFWCfgIfaceRefList& list, int* unknown = nullptr,
                    CStringArray* unknownNames = nullptr);
// A ProxyARP text as the 8.x entries read it, into `list`. A text with a kind filter, a
// wildcard or an exclusion ("*, -dmz") is expanded to the interfaces it names now that can
// answer ARP in 9.x (Ethernet and VLAN interfaces), as the rules' patterns are, and kept in
// `keptText` for the 8.x line; so is a text with a name that finds nothing (the list stays
// empty, -2 answered), unless `unknownNames` is given: those names then go there and the others
// to the list. Otherwise as SetProxyArpList: 1 for ALL, -1 for a blank text, else 0.
int ReadProxyArpList(CFWCfg* document, const char* text, CFWCfgIfaceRefList& list, CString& keptText,
                     CStringArray* unknownNames = nullptr);
// What the XML writes of a list ReadProxyArpList read, its messages filed for `holder`: false
// when the kept text names something 9.x cannot hold (the holder is written disabled with the
// ERROR naming entry, field and text); else `names` is the ProxyARPInterfaces value (the names
// joined by `separator`), the switched-off interfaces left out with the WARNING naming them (an
// expanded text's WARNING says the 9.x set is fixed), and empty when nothing is left.
bool ProxyArpXmlNames(const CFWCfgItem* holder, const CFWCfgIfaceRefList& list, const CString& keptText,
                      CString& names, const char* separator = ",");
// After an interface was renamed: the kept text of such a list follows the rename; with `refit`
// the list is read from it again, so that it holds what the text matches now (as the 8.x line
// read again would), and a member that leaves it is named in a WARNING filed for `holder`.
void RenameInProxyArpList(const CFWCfgItem* holder, CFWCfgIfaceRefList& list, CString& keptText,
                          const CString& oldName, const CString& newName, bool refit);
// The 8.x text of such a list: the kept text, or the names joined by `separator`.
CString ProxyArpCfgText(const CFWCfgIfaceRefList& list, const CString& keptText, const char* separator = ",");
// The entry's state attributes (AppendXmlEntryState) as this write gives them: disabled too
// when `heldOff`, the entry's own state left as it was.
template <class Text>
void AppendXmlEntryStateHeldOff(Text& xml, CFWCfgItem* entry, bool heldOff)
{
    const bool was = entry->IsHeldOff();
    entry->SetHeldOff(was || heldOff);
    AppendXmlEntryState(xml, entry);
    entry->SetHeldOff(was);
}
// The interfaces' names joined by `separator`.
CString GetIfaceListText(const CFWCfgIfaceRefList& list, const char* separator = ",");

// An interface-set text that found nothing (a list no group equals, an exclusion, a
// wildcard): answered as written, so that the row's 8.x line reads again, and the row's line
// is marked (the configuration can then be edited as text only). Empty when `found` is set.
CString KeepUnresolvedIfaceText(CFWCfg* document, const CFWCfgObject* found, const CString& text, int32_t line);

// The single-host display text of an address object, empty without one.
CString HostText(const CFWCfgNetObject* object);

// The routing table an 8.x text names, as XML names it: "main" for the main table in any
// letters, else the table the text names in any letters (found by the name the 8.x text gives
// it, FindSubSect) under the name it holds, in the XML pass the pass's one; empty when the text
// names no table.
CString RoutingTableNameOf(CFWCfg* document, const CString& text);
// The XML value of an 8.x routing-table text: the table's name (RoutingTableNameOf), or the
// text itself, trimmed, when it names no table.
CString XmlRoutingTableText(CFWCfg* document, const CString& text);

// A fixed text field of a parser record, read no further than its size.
template <size_t N>
std::string_view RecordView(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string_view(field, length);
}
// The host an address field of a parser record names: none for an empty field (as the lookup
// itself would answer), which costs no copy and no lookup.
CFWCfgItem* ResolveAddressField(CFWCfg* document, std::string_view field);
