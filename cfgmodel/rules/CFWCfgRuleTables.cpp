/*
 * Builds the named rule tables from the parser's rows and writes each as a RULES block or, with
 * the XML flag, as an IPRuleSet element. The group's Parse creates and names a sub-section per row
 * before ParseSubSects reads their rules. Goto rules refer to a table by the text of its name, so
 * a rename rewrites the rules that carry the old one, and FindRuleSetName maps such a text to the
 * spelling the table holds now.
 */
#include "cfgmodel/rules/CFWCfgRuleTables.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgparser/CfgAccessors.h"

namespace {

CString Trimmed(const CString& text)
{
    CString value = text;
    value.Trim();
    return value;
}

}  // namespace

CFWCfgRuleTableSect::CFWCfgRuleTableSect(CFWCfg* document) : CFWCfgIPRuleSetSectBase(document, nullptr)
{
    SetFlags(kNamedSubSect);
}

CFWCfgItem* CFWCfgRuleTableSect::CreateItem() { return new CFWCfgRuleTableRule(this); }

void CFWCfgRuleTableSect::OnSubSectRenamed(const CString& oldName)
{
    // The new name is read from GetSubSectName(), so the section must already bear it when this
    // runs.
    CFWCfg* document = GetDocument();
    // A table's first naming renames nothing.
    if (!document || oldName.IsEmpty())
        return;
    // This first entry is null when the document has no RULES section; the section test in the
    // inner loop skips it.
    std::vector<CFWCfgSect*> sections{document->FindSection("RULES")};
    if (CFWCfgSect* tables = GetParentObject()) {
        for (int i = 0; i < tables->GetSubSectCount(); ++i)
            sections.push_back(tables->GetSubSect(i));
    }
    for (CFWCfgSect* section : sections) {
        for (int i = 0; section && i < section->GetItemCount(); ++i) {
            auto* rule = dynamic_cast<CFWCfgIPRuleBase*>(section->GetItem(i));
            if (rule && !rule->GetGotoRuleSet().IsEmpty() && rule->GetGotoRuleSet().CompareNoCase(oldName) == 0)
                rule->SetGotoRuleSet(GetSubSectName());
        }
    }
}

CString CFWCfgRuleTableSect::GetHeader(int flags)
{
    const CString comment = Trimmed(GetSubSectComment());
    if (flags & CFGWRITE_XML) {
        // The name as the engine will resolve it, escaped.
        return "<!-- RULES -->\r\n  <IPRuleSet Name=" + XmlQuote(GetSubSectName()) + " Comments=" + XmlQuote(comment) +
               " >\r\n";
    }
    CString header = "RULES\r\n";
    if (!comment.IsEmpty())
        header += "  #" + comment + "\r\n";
    return header + "  RULESET " + GetSubSectName() + " \r\n\r\n";
}

CString CFWCfgRuleTableSect::GetFooter(int flags)
{
    if (!(flags & CFGWRITE_XML))
        return "END\r\n\r\n";
    // Pending messages go in ahead of the closing tag and so stand inside this table's element;
    // the text form returns above without taking them.
    CString footer;
    const CString messages = FlushCfgMessages();
    if (!messages.IsEmpty())
        footer += "\r\n" + messages + "\r\n";
    return footer + "  </IPRuleSet>\r\n<!-- END -->\r\n\r\n";
}

// ---- the group ----

CFWCfgRuleTablesSect::CFWCfgRuleTablesSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("RULE_TABLES");
    SetFlags(kGroup);
}

bool CFWCfgRuleTablesSect::Parse()
{
    if (!GetDocument())
        return false;
    auto load = [this](const CfgOrigin&, const CfgRuleTableRec& record) {
        auto* table = new CFWCfgRuleTableSect(GetDocument());
        AddSubSect(table);
        const CString name = Trimmed(FieldText(record.name));
        // The section name carries the prefix and the sub-section name does not: " dmz " gives
        // RULE_TABLE_dmz and dmz.
        table->SetName("RULE_TABLE_" + name);
        table->RenameSubSect(name);
        return table;
    };
    // A failed row load short-circuits, so ParseSubSects is not run and no table's rules are read.
    return LoadParserRows(*this, Cfg_GetRuleTableCount, Cfg_GetRuleTable, load) && ParseSubSects();
}

bool CFWCfgRuleTablesSect::ReservesSubSectName(const char* name) const
{
    return name && fl::CompareNoCase(name, "main") == 0;
}

bool CFWCfgRuleTablesSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    return WriteSubSects(out, documents, flags);
}

CString FindRuleSetName(CFWCfg* document, const CString& target)
{
    const CString name = Trimmed(target);
    if (name.IsEmpty())
        return CString();
    // Answered before the lookup, so " MAIN " gives "main" even with a null document or no tables.
    if (name.CompareNoCase("main") == 0)
        return "main";
    CFWCfgSect* tables = document ? document->FindSection("RULE_TABLES") : nullptr;
    CFWCfgSect* table = tables ? tables->FindSubSect(name) : nullptr;
    return table ? table->GetSubSectName() : CString();
}
