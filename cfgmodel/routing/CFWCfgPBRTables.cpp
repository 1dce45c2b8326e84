/*
 * Holds the named routing tables that stand beside the main one and writes each as an 8.x ROUTES
 * block or a 9.x RoutingTable element. The group starts with an auto-created main table, which
 * neither loads nor writes routes. Its Parse first adds a table for each further parser row and
 * only then has the sub-sections load their routes. In XML the closing tag comes from a table's
 * Write, not from GetFooter, so that pending messages land inside the element. Interfaces refer to
 * a table by name, so a rename has to be carried over to them.
 */
#include "cfgmodel/routing/CFWCfgPBRTables.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Firmware from which a new table is consulted alone by default.
constexpr uint32_t kOrderingOnlyFirmware = 8500000;

// Works on a copy, because CString::Trim changes the string it is called on.
CString Trimmed(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    return trimmed;
}

}  // namespace

CString CFWCfgPBRRoute::GetCfgText() const { return CFWCfgRouteBase::GetCfgText() + "\r\n"; }

// ---- one table ----

CFWCfgPBRTableSect::CFWCfgPBRTableSect(CFWCfg* document) : CFWCfgRoutingTableSectBase(document, nullptr)
{
    SetFlags(kNamedSubSect | kInitValue);
    // Firmware 8500000 itself already gets Only; a table without a document stays at Default. For
    // parsed tables the group's Parse replaces this value with the one of the record.
    if (document && document->GetFirmwareVersion() >= kOrderingOnlyFirmware)
        m_ordering = CFGPBR_ORDERING_ONLY;
}

CFWCfgItem* CFWCfgPBRTableSect::CreateItem() { return new CFWCfgPBRRoute(this); }

CString CFWCfgPBRTableSect::GetOrderingText() const
{
    // A value outside the enum, which SetOrdering does not refuse, is written as "Default".
    switch (m_ordering) {
    case CFGPBR_ORDERING_FIRST:
        return "First";
    case CFGPBR_ORDERING_ONLY:
        return "Only";
    default:
        return "Default";
    }
}

void CFWCfgPBRTableSect::OnSubSectRenamed(const CString& oldName)
{
    CFWCfg* document = GetDocument();
    // No interface names a table by the empty name (a table's first naming).
    if (!document || oldName.IsEmpty())
        return;
    CStringArray names;
    GetIfaceSections(names, 0xf7ff);
    for (INT_PTR s = 0; s < names.GetSize(); ++s) {
        CFWCfgSect* section = document->FindSection(names[s]);
        for (int i = 0; section && i < section->GetItemCount(); ++i) {
            auto* iface = dynamic_cast<CFWCfgIfaceBase*>(section->GetItem(i));
            if (!iface)
                continue;
            const CString table = iface->GetRoutingTable();
            // The interface stores the name as text, so it would keep pointing at the old name
            // after a rename. Case is ignored: renaming "DMZ" also updates an interface that says
            // "dmz".
            if (!table.IsEmpty() && table.CompareNoCase(oldName) == 0)
                iface->SetRoutingTable(GetSubSectName());
        }
    }
}

bool CFWCfgPBRTableSect::Parse()
{
    if (!GetParentObject())
        return false;
    // The main table's routes are ROUTES'. The parser keeps them under the empty name; a table
    // the text itself names "main" is a table of its own, loaded by its own sub-section.
    if (IsAutoCreated())
        return true;
    // False keeps rows without a source line, which the ROUTES section drops for the main table.
    return ParseRoutes(GetSubSectName(), false);
}

bool CFWCfgPBRTableSect::NamesTheMainTable() const
{
    return !IsAutoCreated() && GetSubSectName().CompareNoCase("main") == 0;
}

CString CFWCfgPBRTableSect::GetHeader(int flags)
{
    const CString comment = Trimmed(GetSubSectComment());
    CString header;
    if (flags & CFGWRITE_XML) {
        header = "<!-- ROUTES -->\r\n  <RoutingTable ";
        AppendXmlAttr(header, "Name", GetSubSectName());
        AppendXmlAttr(header, "Ordering", GetOrderingText());
        AppendXmlAttr(header, "Comments", comment);
        // Written only when set, while Comments is written even when empty.
        if (m_removeIfaceRoutes)
            AppendXmlAttr(header, "RemoveInterfaceIPRoutes", "True");
        return header + ">\r\n";
    }
    header = "ROUTES\r\n";
    if (!comment.IsEmpty())
        header += "  #" + comment + "\r\n";
    // A table "dmz" with ordering Only and the flag set gives "  PBRTABLE dmz ORDERING Only
    // NOIFACEROUTES".
    header += "  PBRTABLE " + GetSubSectName() + " ORDERING " + GetOrderingText() + " ";
    if (m_removeIfaceRoutes)
        header += "NOIFACEROUTES";
    return header + "\r\n\r\n";
}

// The XML end follows in Write, after the table's messages.
CString CFWCfgPBRTableSect::GetFooter(int flags) { return flags & CFGWRITE_XML ? CString() : CString("END\r\n\r\n"); }

bool CFWCfgPBRTableSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // True, because having nothing to write is no failure of the write.
    if (IsAutoCreated())
        return true;
    // 9.x has one table of that name, the main one: the 8.x text keeps this one.
    if ((flags & CFGWRITE_XML) && NamesTheMainTable()) {
        // Comment entries do not count as routes: three items of which one is a comment are
        // reported as 2.
        long routes = 0;
        for (int i = 0; i < GetItemCount(); ++i)
            routes += GetItem(i)->IsComment() ? 0 : 1;
        AddCfgMessage(CFGMSG_ERROR,
                      LoadStringFormat(IDS_CFG_PBR_TABLE_MAIN, static_cast<const char*>(GetSectionName()), routes));
        return true;
    }
    if (!CFWCfgRoutingTableSectBase::Write(out, documents, flags))
        return false;
    if (flags & CFGWRITE_XML) {
        // The messages of the routes stand inside the table's element.
        out.TrimRight();
        // Taken after the base has written the routes and before the closing tag, so what is still
        // pending goes into this table's element and not behind it.
        const CString messages = FlushCfgMessages();
        if (!messages.IsEmpty())
            out += "\r\n" + messages + "\r\n";
        out += "\r\n  </RoutingTable>\r\n<!-- END -->\r\n\r\n";
    }
    return true;
}

// ---- the group ----

CFWCfgPBRTablesSect::CFWCfgPBRTablesSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("PBR_TABLES");
    SetFlags(kGroup);
    // The main table is therefore sub-section 0, matching index 0 of the parser's table list. The
    // mark must be set, or HasContent would be true for a configuration without tables of its own.
    AddTable("main")->SetAutoCreated();
}

CFWCfgPBRTableSect* CFWCfgPBRTablesSect::AddTable(const CString& shortName)
{
    auto* table = new CFWCfgPBRTableSect(GetDocument());
    AddSubSect(table);
    // The section gets the long name and the sub-section the short one: "dmz" becomes
    // PBR_TABLE_dmz, while FindTable and the route lookup use "dmz".
    table->SetName("PBR_TABLE_" + shortName);
    table->RenameSubSect(shortName);
    return table;
}

bool CFWCfgPBRTablesSect::Parse()
{
    if (!GetDocument())
        return false;
    // Index 0 is the main table, which the group holds from the start.
    const uint32_t count = Cfg_GetRouteTableCount();
    auto get = [](CfgOrigin* origin, CfgRouteTableRec* record, uint32_t i) {
        // Shifts past the main table: with 3 parser tables there are 2 rows, and rows 0 and 1 read
        // tables 1 and 2.
        return Cfg_GetRouteTable(origin, record, i + 1);
    };
    // The test for 0 matters because the count is unsigned: 0 - 1 would wrap to 4294967295 rows.
    const ParserRows<CfgRouteTableRec> rows{count ? count - 1 : 0, get};
    const bool loaded = LoadParserRows(*this, rows, [this](const CfgOrigin&, const CfgRouteTableRec& record) {
        CFWCfgPBRTableSect* table = AddTable(FieldText(record.name));
        table->SetOrdering(static_cast<uint32_t>(record.ordering));
        table->SetRemoveIfaceRoutes(record.noIfaceRoutes ? 1u : 0u);
        return table;
    });
    // Routes are read only after every table row has loaded; a failed load skips them.
    return loaded && ParseSubSects();
}

bool CFWCfgPBRTablesSect::HasContent()
{
    // The count alone says nothing, as the main table is there from the start.
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (!GetSubSect(i)->IsAutoCreated())
            return true;
    }
    return false;
}

bool CFWCfgPBRTablesSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    return WriteSubSects(out, documents, flags);
}

CFWCfgPBRTableSect* CFWCfgPBRTablesSect::FindTable(const char* shortName) const
{
    if (!shortName || !*shortName)
        return nullptr;
    return static_cast<CFWCfgPBRTableSect*>(FindSubSect(shortName));
}
