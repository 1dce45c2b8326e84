/*
 * Loads loopback interfaces and GRE tunnels from the parser's interface records, checks them and
 * writes them as configuration lines or XML elements. The shared Parse hands the base class loader
 * a record kind and a callback, which ends in the LoadEntry of the section at hand. Loopback
 * interfaces refer to each other by name, so the section repairs those names after a rename. A
 * tunnel starts with default addresses from its constructor, which loading can then replace. The
 * document's HA capability runs through the tunnel code: loading, checking and both writers treat
 * the slave and shared addresses only when it is present.
 */
#include "cfgmodel/interfaces/CFWCfgTunnelIfaces.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Works on a copy, so the stored text keeps its blanks while tests and output see it without them.
CString Trimmed(const CString& text)
{
    CString t = text;
    t.Trim();
    return t;
}

// Compares without regard to case. Entries with these names are not written as ordinary lines;
// GetCfgText returns "?" for them.
bool IsBuiltinName(const CString& name) { return name.CompareNoCase("any") == 0 || name.CompareNoCase("core") == 0; }

// Goes with the "all-nets" value that the loopback XML falls back on when the address or the
// broadcast is missing.
const char kAllNetsWarning[] =
    "Impossible to calculate the Network, since broadcast address is invalid. Network is set to \"all-nets\" "
    "(0.0.0.0/0)";

}  // namespace

// ---- the sections ----

CFWCfgTunnelIfacesSect::CFWCfgTunnelIfacesSect(CFWCfg* document, const char* name, CfgIfaceSectKind kind)
    : CFWCfgIfaceSectBase(document), m_kind(kind)
{
    // This name identifies the section in the model. The header written to the output comes from
    // GetHeader, which is the same for both kinds.
    SetName(name);
}

bool CFWCfgTunnelIfacesSect::HasContent() { return GetDocument() && HasUsedObjects(true, GetDocument()); }

// Loopback and GRE sections both write the plain IFACES heading, as a comment in XML and as a
// keyword line in the text form.
CString CFWCfgTunnelIfacesSect::GetHeader(int flags)
{
    return (flags & CFGWRITE_XML) ? CString("<!-- IFACES -->\r\n") : CString("IFACES\r\n");
}

bool CFWCfgTunnelIfacesSect::Parse()
{
    if (!GetDocument())
        return false;
    // Adapts LoadEntry to the loader's callback, which passes a fourth argument that is not needed
    // here. LoadEntry is supplied by the derived section, so one Parse serves both.
    auto load = [this](CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record, uint32_t) {
        return LoadEntry(entry, origin, record);
    };
    return LoadIfaceRows(KnownRecordKinds(), m_kind, load);
}

CFWCfgLoopbackIfacesSect::CFWCfgLoopbackIfacesSect(CFWCfg* document)
    : CFWCfgTunnelIfacesSect(document, "LOOPBACKIFACES", CfgIfaceSectKind::Loopback)
{
}

CFWCfgItem* CFWCfgLoopbackIfacesSect::CreateItem() { return new CFWCfgLoopbackIface(this); }

// Fills an entry made by CreateItem, which is why the cast is unchecked. The loop target is kept
// as a name and not looked up, so two interfaces can name each other whichever row comes first.
bool CFWCfgLoopbackIfacesSect::LoadEntry(CFWCfgItem* item, const CfgOrigin&, const CfgIfaceRec& record)
{
    auto* entry = static_cast<CFWCfgLoopbackIface*>(item);
    CFWCfg* document = GetDocument();
    entry->SetLoopTo(FieldText(record.kind.physIface));
    entry->SetAddress(document->ResolveAddress(FieldText(record.ip)));
    entry->SetBroadcast(document->ResolveAddress(FieldText(record.broadcast)));
    // Without a table in the record the entry keeps the one it started with.
    if (record.routingTable && *record.routingTable)
        entry->SetRoutingTable(record.routingTable);
    return true;
}

// Makes the other loopback interfaces follow a rename. It has to be called once the entry carries
// its new name, because GetName supplies the replacement. Renaming "lo1" to "lo9" changes a
// partner's target from "LO1" to "lo9", as case is ignored.
void CFWCfgLoopbackIfacesSect::OnItemRenamed(CFWCfgItem* entry, const CString& oldName)
{
    // An empty old name would match each interface that has no target yet and point it at this
    // entry.
    if (!entry || oldName.IsEmpty())
        return;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* other = dynamic_cast<CFWCfgLoopbackIface*>(GetItem(i));
        if (other && other != entry && other->GetLoopTo().CompareNoCase(oldName) == 0)
            other->SetLoopTo(entry->GetName());
    }
}

CFWCfgGREIfacesSect::CFWCfgGREIfacesSect(CFWCfg* document)
    : CFWCfgTunnelIfacesSect(document, "GREIFACES", CfgIfaceSectKind::GRE)
{
}

CFWCfgItem* CFWCfgGREIfacesSect::CreateItem() { return new CFWCfgGRETunnel(this); }

bool CFWCfgGREIfacesSect::LoadEntry(CFWCfgItem* item, const CfgOrigin&, const CfgIfaceRec& record)
{
    auto* entry = static_cast<CFWCfgGRETunnel*>(item);
    CFWCfg* document = GetDocument();
    const CfgIfaceKindRec& kind = record.kind;
    entry->SetChecksum(kind.greChecksum);
    entry->SetRemote(document->ResolveAddress(FieldText(kind.greRemoteIp)));
    entry->SetLocal(document->ResolveAddress(FieldText(kind.greLocalIp)));
    entry->SetSessionKey(kind.greKeySet, kind.greKey);
    CString outer = FieldText(kind.greOuterPbr);
    // A table name made of blanks counts as none. A real one is stored untrimmed, and the writers
    // trim it.
    if (!Trimmed(outer).IsEmpty())
        entry->SetOuterRoutingTable(outer);
    // Without HA the record's slave and shared addresses are passed over, in line with Validate
    // and the writers, which skip them too.
    if (document->HasCapability("HA")) {
        entry->SetSlaveAddress(document->ResolveAddress(FieldText(record.slaveIp)));
        entry->SetSharedAddress(document->ResolveAddress(FieldText(record.sharedIp)));
    }
    entry->LoadAddressFields(record);
    return true;
}

// ---- loopback interfaces ----

CString CFWCfgLoopbackIface::GetDescription(int flags) const
{
    // Flag 0 gives the kind with its target, 1 the kind alone, and other values an empty text.
    if (flags == 0)
        return CString("loopback: ") + m_loopTo;
    return flags == 1 ? CString("loopback") : CString();
}

// Stops at the first problem and stores its text. The broadcast is not checked, since GetCfgText
// has a default for it and AppendXml a fallback.
bool CFWCfgLoopbackIface::Validate()
{
    SetErrorText(CString());
    CString error;
    CString label = LoadStringFormat(IDS_CFG_LOOPBACK_IFACE);
    CString name = m_name;
    if (!ValidateObjectName(name, label, 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgSect* section = GetSection();
    if (section && !section->ValidateItem(this)) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
        return false;
    }
    if (!IsRoutingTableValid()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
        return false;
    }
    if (!ValidateObjectRef(GetAddress(), IDS_CFG_IP_ADDRESS, IDS_CFG_INTERFACE, error, CFGREF_SINGLE_HOST)) {
        SetErrorText(error);
        return false;
    }
    // Trims the member itself, so validating can change the stored target, and the text written
    // afterwards is the trimmed one.
    m_loopTo.Trim();
    // The search goes through the section, so an entry without one fails here. An interface that
    // names itself is refused as well: the target has to be another entry.
    CFWCfgItem* target = section ? section->FindItemInherited(m_loopTo, false) : nullptr;
    if (!target || target == this) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_LOOP_TARGET, static_cast<const char*>(label)));
        return false;
    }
    return true;
}

CString CFWCfgLoopbackIface::GetCfgText() const
{
    // "?" stands in for a line when the entry is built in or not attached to a section and
    // document.
    if (IsBuiltinName(m_name) || !GetSection() || !GetDocument())
        return "?";
    CString pbr = GetPbrText();
    // The limited broadcast address fills the field when none is set. The columns are positional,
    // so it cannot simply be left out.
    CString broadcast = GetBroadcast() ? HostText(GetBroadcast()) : CString("255.255.255.255");
    CString line;
    line.Format("%s %s %s  %s  %s ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(CString("LOOPBACK ") + m_loopTo),
                static_cast<const char*>(HostText(GetAddress())), static_cast<const char*>(broadcast));
    return line + "\r\n";
}

void CFWCfgLoopbackIface::AppendXml(CString& xml, int)
{
    CFWCfg* document = GetDocument();
    xml += "<LoopbackInterface ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // The interface as its element is named, found as the 8.x text finds it.
    const CFWCfgItem* target = document ? document->FindInterfaceBeforeXmlPass(m_loopTo) : nullptr;
    // If the target is not found, the stored name is written as it stands, so the attribute is
    // there in either case.
    AppendXmlAttr(xml, "LoopTo", target ? target->GetName() : m_loopTo);
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    AppendXmlRoutingTable(xml, m_routingTable);
    // The network is worked out from address and broadcast together, so both are needed. With
    // either one missing the widest network is written and a warning tells the user.
    if (GetAddress() && GetBroadcast()) {
        AppendXmlAttr(xml, "Network", AddAutoNetwork(this, GetAddress(), GetBroadcast()));
    } else {
        AppendXmlAttr(xml, "Network", "all-nets");
        AddCfgItemMessage(CFGMSG_WARNING, this, kAllNetsWarning);
    }
    // The broadcast has no attribute of its own in this element, so its value is passed on as a
    // message.
    if (GetBroadcast())
        AddCfgItemMessage(CFGMSG_INFO, this, HostText(GetBroadcast()));
    AppendXmlElementEnd(xml, "100");
}

// ---- GRE tunnels ----

CFWCfgGRETunnel::CFWCfgGRETunnel(CFWCfgSect* section)
    : CFWCfgIPIface(section), m_remote(this), m_local(this), m_shared(this), m_slave(this)
{
    // Without a document there is nothing to resolve addresses with, and the references stay
    // empty.
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    SetBroadcast(document->ResolveAddress("127.255.255.255"));
    if (document->HasCapability("HA")) {
        SetAddress(document->ResolveAddress("127.0.0.1"));
        SetSharedAddress(document->ResolveAddress("0.0.0.0"));
    } else {
        SetAddress(document->ResolveAddress("0.0.0.0"));
    }
}

// This and the three setters after it store null for an object that is not a CFWCfgNetObject.
void CFWCfgGRETunnel::SetRemote(CFWCfgItem* object) { m_remote.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgGRETunnel::SetLocal(CFWCfgItem* object) { m_local.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgGRETunnel::SetSharedAddress(CFWCfgItem* object)
{
    m_shared.SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}
void CFWCfgGRETunnel::SetSlaveAddress(CFWCfgItem* object) { m_slave.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }

// Whether a key exists is kept apart from its value, so a key of 0 is a real key. The writers look
// at the flag first, which means a number stored with the flag off does not appear in the output.
void CFWCfgGRETunnel::SetSessionKey(int set, uint32_t key)
{
    SetDword(m_sessionKeySet, static_cast<uint32_t>(set != 0));
    SetDword(m_sessionKey, key);
}

CString CFWCfgGRETunnel::GetDescription(int flags) const
{
    if (flags == 0)
        return HostText(GetAddress());
    return flags == 1 ? CString("gre") : CString();
}

bool CFWCfgGRETunnel::Validate()
{
    // Name and own routing table are checked by the base class. The outer table belongs to tunnels
    // alone and follows separately.
    if (!ValidateNameAndTable())
        return false;
    if (!IsValidRoutingTableName(GetDocument(), m_outerTable)) {
        SetErrorText(LoadStringFormat(IDS_CFG_BAD_ROUTING_TABLE, static_cast<const char*>(m_outerTable)));
        return false;
    }
    // Unlike a loopback interface, a tunnel must have a broadcast. The local end may be missing,
    // as both writers leave it out then, but if set it has to be a single host.
    if (!ValidateAddresses({
            {GetAddress(), IDS_CFG_IP_ADDRESS, CFGREF_SINGLE_HOST},
            {GetBroadcast(), IDS_CFG_BROADCAST_ADDRESS, CFGREF_SINGLE_HOST},
            {GetRemote(), IDS_CFG_REMOTE_IP_ADDRESS, CFGREF_SINGLE_HOST},
            {GetLocal(), IDS_CFG_LOCAL_IP_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        }))
        return false;
    CFWCfg* document = GetDocument();
    // Without HA the result is true straight away and the two addresses are not looked at. With HA
    // both may be missing, but neither may be more than one host.
    return !(document && document->HasCapability("HA")) ||
           ValidateAddresses({
               {GetSharedAddress(), IDS_CFG_SHARED_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
               {GetSlaveAddress(), IDS_CFG_SLAVE_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
           });
}

// Builds the braces block that GetCfgText uses once for the line and again inside SLAVE under HA.
// Pieces carry their own blanks, some on both sides, so doubled spaces are normal. A tunnel with
// the checksum on and key 7 holds "CHKSUM yes" and "SESSIONKEY 7"; with the checksum off the word
// is absent instead of being written as "no".
CString CFWCfgGRETunnel::GetGreBlock() const
{
    CString block = "GRE { ";
    if (GetLocal())
        block += CString("LOCALIP ") + HostText(GetLocal()) + " ";
    if (GetRemote())
        block += CString("REMOTEIP ") + HostText(GetRemote()) + " ";
    if (m_checksum)
        block += " CHKSUM yes ";
    // Written unsigned: the parser reads the key as an unsigned decimal number.
    if (m_sessionKeySet)
        block.AppendFormat(" SESSIONKEY %lu ", static_cast<unsigned long>(m_sessionKey));
    CString outer = Trimmed(m_outerTable);
    if (!outer.IsEmpty())
        block.AppendFormat("OUTERPBR %s ", static_cast<const char*>(outer));
    return block + " } ";
}

CString CFWCfgGRETunnel::GetCfgText() const
{
    CFWCfg* document = GetDocument();
    if (IsBuiltinName(m_name) || !GetSection() || !document)
        return "?";
    CString pbr = GetPbrText();
    CString gre = GetGreBlock();
    CString slave, shared;
    if (document->HasCapability("HA")) {
        slave = CString("SLAVE { ") + gre + " " + (GetSlaveAddress() ? HostText(GetSlaveAddress()) : CString("127.0.0.2")) +
                " }";
        if (GetSharedAddress())
            shared.Format(" SHARED { ip %s }", static_cast<const char*>(HostText(GetSharedAddress())));
    }
    CString line;
    // The order of the columns is fixed: name, table, MTU, GRE block, address, slave, shared,
    // broadcast. The casts matter because Format takes variable arguments and would otherwise be
    // given CString objects where %s expects a character pointer.
    line.Format("%s %s %s %s  %s  %s  %s  %s  ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(GetMTUText()), static_cast<const char*>(gre),
                static_cast<const char*>(HostText(GetAddress())), static_cast<const char*>(slave),
                static_cast<const char*>(shared), static_cast<const char*>(HostText(GetBroadcast())));
    return line + "\r\n";
}

void CFWCfgGRETunnel::AppendXml(CString& xml, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    xml += "<GRETunnel ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // Under HA the tunnel's own and slave addresses are combined into one HA address object for
    // PrivateIP, and "IP" means the shared address. Without HA "IP" is the tunnel's own address.
    if (document->HasCapability("HA")) {
        AppendXmlAttr(xml, "PrivateIP",
                         AddAutoHAAddress(HostText(GetAddress()), HostText(GetSlaveAddress()), document, flags));
        if (GetSharedAddress())
            AppendXmlNetObjectAttr(xml, "IP", GetSharedAddress(), true, document, true);
    } else if (GetAddress()) {
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    }
    if (GetRemote())
        AppendXmlNetObjectAttr(xml, "RemoteEndpoint", GetRemote(), true, document, true);
    // Written in both states, whereas the text form mentions the checksum only when it is on.
    AppendXmlAttr(xml, "EncapsulationChecksum", m_checksum ? "True" : "False");
    // The type is written together with the address, so a tunnel without a local end carries
    // neither attribute.
    if (GetLocal()) {
        AppendXmlAttr(xml, "OriginatorIPType", "Manual");
        AppendXmlNetObjectAttr(xml, "OriginatorIP", GetLocal(), true, document, true);
    }
    AppendXmlRoutingTable(xml, m_routingTable);
    if (m_sessionKeySet) {
        AppendXmlAttr(xml, "UseSessionKey", "True");
        AppendXmlKeyAttr(xml, "SessionKey", m_sessionKey, this);
    }
    CString outer = Trimmed(m_outerTable);
    if (!outer.IsEmpty())
        AppendXmlAttr(xml, "OuterPBRTable", XmlRoutingTableText(document, outer));
    AppendXmlElementEnd(xml, "90");
    // Reported through the once-only call, since the text holds nothing particular to one tunnel
    // and would repeat for each.
    AddCfgMessageOnce(CFGMSG_IGNORED,
                      "The property \"Network\" is not a valid setting in Wardhollow 8.x, not needed since "
                      "\"AutoInterfaceNetworkRoute\" is set to false");
}
