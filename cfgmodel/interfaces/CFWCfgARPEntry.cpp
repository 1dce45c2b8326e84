/*
 * Loads ARP rows from the parser, holds each as a mode, an interface, an address and six MAC
 * bytes, and writes it back as an 8.x text line or a 9.x XML element. Parse feeds the row's texts
 * through the setters, which turn them into a mode number, bytes and references; Validate, the
 * message label and both writers then read those members. Loading and writing do not call
 * Validate, so the writers also cope with an entry that lacks an interface or address.
 */
#include "cfgmodel/interfaces/CFWCfgARPEntry.h"

#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IpAddress.h"

namespace {

const char kDescription[] =
    "################### ARP - Assign address resolution table entries\r\n"
    "#Syntax:\r\n"
    "# <mode> <iface> <ipaddr> <hwaddr>\r\n"
    "#Where <mode> is one of\r\n"
    "# STATIC, PUBLISH, XPUBLISH\r\n"
    "#\r\n"
    "#Setting <hwaddr> to 0000:0000:0000 means \"use iface's own address\"\r\n"
    "#\r\n";

// The 8.x names of the modes. "Dynamic" stands for the rows the parser keeps as dynamic
// (ADD, NORMAL, DYNAMIC); the parser reads the name back.
constexpr CfgIdText kModeNames[] = {
    {CFGARP_DYNAMIC, "Dynamic"}, {CFGARP_STATIC, "Static"}, {CFGARP_PUBLISH, "Publish"},
    {CFGARP_XPUBLISH, "XPublsh"}, {-1, nullptr},
};

const CfgIdTextTable& ModeNames()
{
    // Built on the first call and then shared by both lookups, name to mode and mode to name, so a
    // spelling changed in kModeNames changes what is read as well as what is written.
    static const CfgIdTextTable table(kModeNames);
    return table;
}

}  // namespace

CFWCfgARPEntry::CFWCfgARPEntry(CFWCfgSect* section) : CFWCfgItem(section), m_iface(this), m_address(this) {}

CFWCfgARPEntry::~CFWCfgARPEntry() = default;

// An object of another kind casts to null, which empties the reference instead of storing a wrong
// type.
void CFWCfgARPEntry::SetAddress(CFWCfgItem* object) { m_address.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }

void CFWCfgARPEntry::SetModeByName(const char* text)
{
    CString name(text);
    name.Trim();
    if (name.IsEmpty()) {
        SetMode(CFGARP_STATIC);
        return;
    }
    // An unknown name gives a negative id. It is turned into CFGARP_NONE because SetMode refuses
    // negative values and would leave the earlier mode standing.
    int32_t id = FindItemId(&ModeNames(), name);
    SetMode(id < 0 ? CFGARP_NONE : id);
}

CString CFWCfgARPEntry::GetModeName() const { return FindItemText(&ModeNames(), m_mode, ""); }

int CFWCfgARPEntry::SetMAC(const char* text)
{
    uint8_t mac[6] = {};
    int ok = text && *text && Mac_Parse(mac, text, nullptr);
    // Whatever a failed parse left in the buffer is wiped, so a bad text cannot store half an
    // address.
    if (!ok)
        std::memset(mac, 0, sizeof mac);
    // The entry is marked modified only when the bytes differ; setting the same address again, or
    // a bad text over an all-zero MAC, changes nothing.
    if (std::memcmp(mac, m_mac, sizeof mac) != 0) {
        std::memcpy(m_mac, mac, sizeof mac);
        SetModified(1);
    }
    return ok ? 1 : 0;
}

CString CFWCfgARPEntry::GetMACText() const { return Mac_ToTextTemp(m_mac); }

CString CFWCfgARPEntry::GetDescription(int flags) const
{
    CString text;
    // Only flags 0 gives a text, the mode as a number: a Static entry answers "3". Other flags
    // give an empty string.
    if (flags == 0)
        text.Format("%i", m_mode);
    return text;
}

bool CFWCfgARPEntry::Validate()
{
    SetErrorText(CString());
    // The entry kept for a text that binds to nothing is no interface.
    CFWCfgItem* iface = IsUnboundIfaceText(GetIface()) ? nullptr : GetIface();
    if (!iface) {
        SetErrorText(LoadStringFormat(IDS_CFG_ARP_NO_IFACE));
        return false;
    }
    // A Static entry must name one interface, so both a group object and the name "any" in any
    // case are refused here; Publish and XPublish pass on to the address check.
    if (m_mode == CFGARP_STATIC && (dynamic_cast<CFWCfgIfaceGroup*>(iface) || iface->GetName().CompareNoCase("any") == 0)) {
        SetErrorText(LoadStringFormat(IDS_CFG_ARP_GROUP_NEEDS_PUBLISH));
        return false;
    }
    CString error;
    int valid = ValidateObjectRef(GetAddress(), IDS_CFG_IP_ADDRESS, IDS_CFG_ARP_ENTRY, error, CFGREF_SINGLE_HOST);
    SetErrorText(error);
    return valid != 0;
}

CString CFWCfgARPEntry::GetMessageLabel() const
{
    CString label = LoadStringFormat(IDS_CFG_ARP_ENTRY);
    if (GetIface())
        label += " " + IfaceTextOf(GetIface());
    if (GetAddress())
        label += " " + GetAddress()->GetDisplayText(true);
    return label;
}

CString CFWCfgARPEntry::GetCfgText() const
{
    // A missing reference becomes an empty column, so the line can be built for an incomplete
    // entry too. The disabled state is not part of this text.
    CString iface = GetIface() ? GetIface()->GetName() : CString();
    CString address = GetAddress() ? GetAddress()->GetDisplayText(true) : CString();
    CString line;
    line.Format("%s  %s  %s  %s\r\n", static_cast<const char*>(GetModeName()), static_cast<const char*>(iface),
                static_cast<const char*>(address), static_cast<const char*>(GetMACText()));
    return line;
}

void CFWCfgARPEntry::AppendXml(CString& out, int)
{
    // Put together on its own; the section's text takes it at once.
    XmlElementText element;
    std::string& xml = element.Text();
    xml += "<ARP ";
    // The XML mode names are literals of their own; a change to kModeNames does not reach them.
    switch (m_mode) {
    case CFGARP_STATIC:
        AppendXmlAttr(xml, "Mode", "Static");
        break;
    case CFGARP_PUBLISH:
        AppendXmlAttr(xml, "Mode", "Publish");
        break;
    case CFGARP_XPUBLISH:
        AppendXmlAttr(xml, "Mode", "XPublish");
        break;
    // Dynamic has no XML mode: the error is reported, and the element is still written, without a
    // Mode attribute.
    case CFGARP_DYNAMIC:
        AddCfgMessage(CFGMSG_ERROR, GetMessageLabel() + ": " + LoadStringFormat(IDS_CFG_ARP_DYNAMIC_NO_MODE));
        break;
    default:
        break;
    }
    if (GetIface())
        AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, GetDocument(), true);
    char mac[20];
    AppendXmlAttr(xml, "MACAddress", Mac_ToText(mac, sizeof mac, m_mac));
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    element.Flush(out);
}

// ---- the section ----

CFWCfgARPSect::CFWCfgARPSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("ARP");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgARPSect::CreateItem() { return new CFWCfgARPEntry(this); }

bool CFWCfgARPSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadParserRows(*this, Cfg_GetArpCount, Cfg_GetArp, [&](const CfgOrigin& origin, const CfgArpRec& record) -> CFWCfgItem* {
        auto* entry = static_cast<CFWCfgARPEntry*>(CreateItem());
        if (!entry)
            return nullptr;
        entry->SetDisabled(origin.disabled);
        // The answer is not used: a row whose text is no MAC address is still loaded, with an
        // all-zero MAC.
        entry->SetMAC(FieldText(record.mac));
        CString ifaceText = FieldText(record.iface);
        ifaceText.Trim();
        entry->SetIfaceByName(ifaceText, origin.line);
        entry->SetAddress(document->ResolveAddress(FieldText(record.address)));
        entry->SetModeByName(FieldText(record.type));
        return entry;
    });
}
