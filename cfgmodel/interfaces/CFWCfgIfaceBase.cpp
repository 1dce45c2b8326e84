/*
 * Does the work the interface kinds share: renaming an interface along with whatever names it,
 * spreading the parser's single interface list over several sections, and turning routing tables
 * and ProxyARP lists into 8.x text or XML. RefuseName throws on a name that cannot be taken while
 * nothing has changed yet; SetName stores the name and carries it to the parser-made objects and
 * the kept texts. On loading, LoadIfaceRows picks the rows of one section out of the list. A
 * ProxyARP setting is a pair, a reference list and a kept text, and the functions near the end
 * read, rename and write the two together.
 */
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/core/CfgSharedNames.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgNameWords.h"
#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgVLAN.h"
#include "cfgmodel/interfaces/CfgKeptIfaceTexts.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

CFWCfgIfaceBase::CFWCfgIfaceBase(CFWCfgSect* section) : CFWCfgItem(section) {}

void CFWCfgIfaceBase::SetName(const CString& name)
{
    // Without a section there is no document to search, so the name is only stored.
    if (!GetSection()) {
        StoreName(m_name, name);
        return;
    }
    const CString oldName = m_name;
    // An empty old name means the entry is being named for the first time, as for a new entry in
    // LoadIfaceRows: nothing can refer to it yet, so no objects or texts are walked.
    if (!Rename(m_name, name) || oldName.IsEmpty())
        return;
    // The XML pass's dot-free names leave the names the parser made and the sets' members alone.
    const bool forXml = IsRenamedForXml();
    if (!forXml)
        RenameAutoNames(oldName);
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(this);
    // An automatic group returns here in both cases: its name is not looked for in other texts.
    if (group && group->IsAutoEntry()) {
        // Its name is its text: the pass files it under the names it holds now.
        if (CfgKeptIfaceTexts* kept = forXml ? document->FindKeptIfaceTexts() : nullptr)
            kept->File(*this);
        return;
    }
    // Interface texts kept as written (lists, patterns, texts 9.x cannot hold, names of holders
    // that found nothing) name the interface by its name: they follow, or the 8.x text would
    // name one that is gone. The pass renames many interfaces one after another, and asks only
    // the texts that name each.
    if (CfgKeptIfaceTexts* kept = forXml ? document->GetKeptIfaceTexts() : nullptr) {
        kept->Rename(oldName, m_name);
        return;
    }
    // The full walk below rewrites texts one by one, so the index of kept texts is dropped first
    // and cannot answer with the old names.
    document->ForgetKeptIfaceTexts();
    if (auto* groups = dynamic_cast<CFWCfgIfaceGroupsSect*>(document->FindSection("IFACEGROUPS")))
        groups->RenameInTexts(oldName, m_name, !forXml);
    // The last argument is false in the XML pass: texts then take the new name without being
    // matched again against the interfaces.
    for (int s = 0; s < document->GetSectionCount(); ++s) {
        ForEachEntryAtAnyDepth(document->GetSection(s), [&](CFWCfgItem& entry) {
            entry.RenameIfaceInKeptText(oldName, m_name, !forXml);
        });
    }
}

// Asks everything a rename would touch and throws at the first obstacle. Renaming "lan" to "wan"
// with automatic names on also asks for "ip_wan", "br_wan" and "wannet", not just for "wan".
void CFWCfgIfaceBase::RefuseName(const CString& name) const
{
    if (!IsRenameChecked(name))
        return;
    // The objects the parser made after the old name take the new one with the interface.
    CFWCfg* document = GetDocument();
    // Holders that do not count as a clash: the interface itself and the objects that will move
    // with it.
    std::vector<const CFWCfgItem*> passing{this};
    CStringArray autoNames;
    GetAutoNames(m_name, autoNames);
    // Runs parallel to the automatic names and is read again by position below, so GetAutoNames
    // must give the same count and order for the old and the new name. A null entry means no
    // parser-made object follows at that place.
    std::vector<const CFWCfgNetObject*> following(static_cast<size_t>(autoNames.GetSize()), nullptr);
    for (INT_PTR i = 0; i < autoNames.GetSize(); ++i) {
        auto* object = dynamic_cast<const CFWCfgNetObject*>(document->FindNetObjectByName(autoNames[i], false));
        // An object the user wrote under such a name does not follow the interface, so it stays
        // out of both lists and can still count as a clash.
        if (object && object->IsParserDefault()) {
            passing.push_back(object);
            following[static_cast<size_t>(i)] = object;
        }
    }
    // Its own line, a route's and a set's begin with the name; rules and sets refer to it.
    const CFWCfgSect::CfgNameLimit limit = GetSection()->GetCfgNameLimit();
    RefuseSharedName(name, limit.labelId ? limit.labelId : IDS_CFG_INTERFACE, kCfgNameFirstOnLine | kCfgNameInIfaceRef,
                     passing);
    autoNames.RemoveAll();
    GetAutoNames(name, autoNames);
    for (INT_PTR i = 0; i < autoNames.GetSize(); ++i) {
        const CString& made = autoNames[i];
        // Length is tested first: a name that is too long is refused for that reason and never
        // looked up.
        const bool tooLong = made.GetLength() > CFWCfgSect::kCfgNameMax;
        if (!tooLong && !NameHolder(*document, made, passing))
            continue;
        RefuseMadeName(name, "an address object", made, !tooLong);
    }
    // The objects' own renames are asked here too, before the interface changes: refused after
    // it, they would leave the interface renamed and its objects not.
    for (INT_PTR i = 0; i < autoNames.GetSize(); ++i) {
        // The interface passes itself as the one moving, since its old derived names would
        // otherwise refuse the rename of its own objects.
        if (const CFWCfgNetObject* object = following[static_cast<size_t>(i)])
            RefuseDerivedObjectRename(*object, autoNames[i], this);
    }
}

// Reports the automatic names as made by AUTONAMES; a kind whose lease names further objects adds
// them in its override. It appends, so the caller empties the vector.
void CFWCfgIfaceBase::GetDerivedNames(std::vector<CfgDerivedName>& names) const
{
    CStringArray autoNames;
    GetAutoNames(m_name, autoNames);
    for (INT_PTR i = 0; i < autoNames.GetSize(); ++i)
        names.push_back({autoNames[i], "AUTONAMES"});
}

// Visits the entries of the IFACES and PPP sections that are interfaces. A section the document
// does not have is skipped by the loop condition.
void ForEachFillingIface(CFWCfg& document, const std::function<void(CFWCfgIfaceBase&)>& visit)
{
    CStringArray names;
    GetIfaceSections(names, CFGIFSECT_IFACES | CFGIFSECT_PPP);
    for (INT_PTR s = 0; s < names.GetSize(); ++s) {
        CFWCfgSect* section = document.FindSection(names[s]);
        for (int i = 0; section && i < section->GetItemCount(); ++i) {
            if (auto* iface = dynamic_cast<CFWCfgIfaceBase*>(section->GetItem(i)))
                visit(*iface);
        }
    }
}

// Throws when an interface other than the moving one derives the object's current name from a
// keyword, because the 8.x text has no place to write another name. A null moving exempts none.
void RefuseDerivedObjectRename(const CFWCfgNetObject& object, const CString& name, const CFWCfgIfaceBase* moving)
{
    CFWCfg* document = object.GetDocument();
    if (!document)
        return;
    const CString current = object.GetName();
    std::vector<CfgDerivedName> derived;
    ForEachFillingIface(*document, [&](CFWCfgIfaceBase& iface) {
        if (&iface == moving)
            return;
        derived.clear();
        iface.GetDerivedNames(derived);
        for (const CfgDerivedName& made : derived) {
            // The parser finds the object in any letter case, but names one it makes as written.
            if (made.name.CompareNoCase(current) != 0 || made.name == name)
                continue;
            CString reason;
            reason.Format("Interface %s names %s by %s: its 8.x text cannot name it %s.",
                          static_cast<const char*>(iface.GetName()), static_cast<const char*>(current), made.keyword,
                          static_cast<const char*>(name));
            ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr, reason);
        }
    });
}

// Does not return: it throws with the interface, its intended name and the object name that stands
// in the way. The flag picks between the two reasons, taken or too long.
void CFWCfgIfaceBase::RefuseMadeName(const CString& name, const char* what, const CString& made, bool taken) const
{
    CString why;
    if (taken)
        why = "a name already in use by another item";
    else
        why.Format("longer than the %d characters of a name", CFWCfgSect::kCfgNameMax);
    CString reason;
    reason.Format("Interface %s renamed %s would name %s %s, %s.", static_cast<const char*>(m_name),
                  static_cast<const char*>(name), what, static_cast<const char*>(made), static_cast<const char*>(why));
    ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr, reason);
}

namespace {

// Gives null for a missing document, an unknown name and an object the user wrote, so the two
// callers below leave user objects untouched.
CFWCfgNetObject* ParserMadeObject(CFWCfg* document, const CString& name)
{
    auto* object = document ? dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(name, false)) : nullptr;
    return object && object->IsParserDefault() ? object : nullptr;
}

}  // namespace

// The object's own SetName does the work, so the rules that refer to the object follow as in any
// other rename.
void CFWCfgIfaceBase::RenameParserObject(const CString& oldName, const CString& newName)
{
    if (CFWCfgNetObject* object = ParserMadeObject(GetDocument(), oldName))
        object->SetName(newName);
}

void CFWCfgIfaceBase::RenameInParserObjectComment(const CString& name, const CString& was, const CString& now)
{
    // Only a comment that still equals the old text is replaced; one that was edited stays as it
    // is.
    CFWCfgNetObject* object = ParserMadeObject(GetDocument(), name);
    if (object && object->GetOwnComment() == was)
        object->SetComment(now);
}

// A text kept by name still holds the name from before the XML pass, while the object may have
// been renamed by it. The object is therefore looked up by its earlier name and its present one
// returned; a text that matches no object comes back unchanged.
CString CFWCfgIfaceBase::XmlNameOfNamedObject(const CString& text) const
{
    CFWCfg* document = GetDocument();
    CFWCfgSect* objects = document ? document->FindSection("NETOBJECTS") : nullptr;
    const CFWCfgItem* object = objects ? objects->FindItemBeforeXmlPass(text, true) : nullptr;
    return object ? object->GetName() : text;
}

void CFWCfgIfaceBase::SetMTU(uint32_t mtu)
{
    // Zero and all bits set both stand for "not given" and become the default, which GetMTUText
    // then leaves unwritten.
    if (mtu == 0 || mtu == 0xFFFFFFFFu)
        mtu = kDefaultIfaceMTU;
    SetDword(m_mtu, mtu);
}

CString CFWCfgIfaceBase::GetMTUText() const
{
    CString text;
    // The two "not given" values are tested as well as the default, so a field that was not set
    // through SetMTU writes nothing either.
    if (m_mtu != 0 && m_mtu != 0xFFFFFFFFu && m_mtu != kDefaultIfaceMTU)
        text.Format("MTU %u", m_mtu);
    return text;
}

CFWCfgIPIface::CFWCfgIPIface(CFWCfgSect* section)
    : CFWCfgIfaceBase(section), m_address(this), m_broadcast(this), m_logReceiver(this)
{
}

const char* CFWCfgIPIface::GetRecvMcastText() const
{
    switch (m_recvMcast) {
    case 1:
        return "Off";
    case 2:
        return "On";
    // Any value other than 1 and 2 reads as automatic, including ones outside the expected range.
    default:
        return "Auto";
    }
}

// The cast turns an item that is not an address object into null, so a wrong kind of item empties
// the reference and is not stored.
void CFWCfgIPIface::SetAddress(CFWCfgItem* object) { m_address.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgIPIface::SetBroadcast(CFWCfgItem* object)
{
    m_broadcast.SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}

bool CFWCfgIPIface::IsRoutingTableValid() const { return IsValidRoutingTableName(GetDocument(), m_routingTable); }

CString CFWCfgIPIface::GetPbrText() const
{
    CString pbr;
    CString table = m_routingTable;
    table.Trim();
    // The text ends in a space so that the caller can put the next keyword straight after it;
    // without a table it is empty and leaves no stray gap. Whether the table exists is asked by
    // IsRoutingTableValid, not here.
    if (!table.IsEmpty())
        pbr.Format("PBR %s ", static_cast<const char*>(table));
    return pbr;
}

// Closes the element, so every other attribute has to be appended before this call.
void CFWCfgIPIface::AppendXmlElementEnd(CString& xml, const char* metric) const
{
    AppendXmlAttr(xml, "Metric", metric);
    AppendXmlAttr(xml, "AutoInterfaceNetworkRoute", "False");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// The entry must already belong to a document, since the addresses are resolved there. A record
// without a routing table leaves the current one in place.
void CFWCfgIPIface::LoadAddressFields(const CfgIfaceRec& record)
{
    CFWCfg* document = GetDocument();
    SetAddress(document->ResolveAddress(FieldText(record.ip)));
    SetBroadcast(document->ResolveAddress(FieldText(record.broadcast)));
    SetMTU(record.mtu);
    if (record.routingTable && *record.routingTable)
        SetRoutingTable(record.routingTable);
}

// Clears the error of an earlier run before testing, so it belongs ahead of ValidateAddresses,
// which only ever sets an error.
bool CFWCfgIPIface::ValidateNameAndTable()
{
    SetErrorText(CString());
    CString error;
    if (!ValidateNameAndUniqueness(this, m_name, IDS_CFG_INTERFACE, error)) {
        SetErrorText(error);
        return false;
    }
    if (!IsRoutingTableValid()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
        return false;
    }
    return true;
}

// Stops at the first reference that fails; the order of the list decides which error is shown.
bool CFWCfgIPIface::ValidateAddresses(std::initializer_list<AddressCheck> checks)
{
    CString error;
    for (const AddressCheck& check : checks) {
        if (!ValidateObjectRef(check.object, check.role, IDS_CFG_INTERFACE, error, check.flags)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

// A blank name is valid and means that no table was chosen; any other must be "main" or an
// existing table.
bool IsValidRoutingTableName(CFWCfg* document, const CString& name)
{
    CString table = name;
    table.Trim();
    return table.IsEmpty() || !RoutingTableNameOf(document, table).IsEmpty();
}

// Decides which section a record belongs to. The kind name is compared first, in any letter case,
// and the type number only when no name matched: "L2TP" goes to the PPTP/L2TP section whatever its
// type, while an unlisted name with type 2 is a loopback. All the rest fall to IFACES.
CfgIfaceSectKind GetIfaceSectKind(const CfgIfaceRec& record)
{
    const std::string_view kind = RecordView(record.kind.kindName);
    auto is = [&](const char* name) { return fl::CompareNoCase(kind, name) == 0; };
    if (is("pppoe"))
        return CfgIfaceSectKind::PPPoE;
    if (is("gre"))
        return CfgIfaceSectKind::GRE;
    if (is("pptp") || is("l2tp"))
        return CfgIfaceSectKind::PPTPL2TP;
    if (is("pptpserver") || is("l2tpserver"))
        return CfgIfaceSectKind::PPTPL2TPServer;
    if (record.kind.type == 2)
        return CfgIfaceSectKind::Loopback;
    return CfgIfaceSectKind::Ifaces;
}

// Null is a valid answer and only costs time: LoadIfaceRows then fetches every record and sorts it
// out by itself.
const std::vector<int8_t>* CFWCfgIfaceSectBase::KnownRecordKinds() const
{
    // Only a load reads IFACES before the other interface sections every time: a read that
    // stopped before the links may have left the kinds of another list.
    CFWCfg* document = GetDocument();
    if (!document || !document->IsLoading())
        return nullptr;
    auto* ifaces = dynamic_cast<CFWCfgIfacesSect*>(document->FindSection("IFACES"));
    const std::vector<int8_t>* kinds = ifaces && ifaces != this ? ifaces->GetRecordKinds() : nullptr;
    // A count that differs from the parser's shows that the kinds describe another list; used as
    // they are, they would be indexed wrongly.
    return kinds && kinds->size() == Cfg_GetIfaceCount() ? kinds : nullptr;
}

namespace {

// How many of the comment lines after a section's last row (row `lastIndex` of the list, at
// `commentIndex` of the line index) it takes: none when the list's next row follows them
// directly (it takes the comment lines before its own line; with an END and another IFACES
// block between, nobody would).
size_t ListTrailingLimit(uint32_t lastIndex, int commentIndex)
{
    CfgOrigin origin{};
    CfgIfaceRec record{};
    const CfgLineIndex* index = Cfg_GetLineIndex();
    // The next row is taken from the whole list, whatever its kind, as the comments may belong to
    // a row that another section loads.
    if (lastIndex + 1 < Cfg_GetIfaceCount() && Cfg_GetIface(&origin, &record, lastIndex + 1) && index &&
        commentIndex > 0) {
        uint32_t after = static_cast<uint32_t>(commentIndex) + 1;
        while (after < index->count && index->entries[after].text)
            ++after;
        if (after < index->count && index->entries[after].line == origin.line)
            return 0;
    }
    return SIZE_MAX;
}

}  // namespace

// Creates the entries of one kind, sets their state and name, and leaves the remaining fields to
// the given function, which also receives the row's index in the whole list.
bool CFWCfgIfaceSectBase::LoadIfaceRows(const std::vector<int8_t>* kinds, CfgIfaceSectKind kind,
                                        const IfaceRowLoad& load)
{
    // Only the records of this kind are fetched when the kinds are known.
    std::vector<uint32_t> listRows;
    const uint32_t count = Cfg_GetIfaceCount();
    for (uint32_t i = 0; i < count; ++i) {
        // With kinds 0, 2, 0, 2 and kind 2 wanted, listRows becomes 1, 3, and row 1 of this
        // section is fetched as row 3 of the list. Without known kinds every index is taken.
        if (!kinds || (*kinds)[i] == static_cast<int8_t>(kind))
            listRows.push_back(i);
    }
    uint32_t row = 0;
    uint32_t lastRow = 0;
    const ParserRows<CfgIfaceRec> rows{static_cast<uint32_t>(listRows.size()),
                                       [&](CfgOrigin* origin, CfgIfaceRec* record, uint32_t i) {
                                           // Shared with loadRow, which needs the index in the
                                           // whole list, not the one in this section.
                                           row = listRows[i];
                                           return Cfg_GetIface(origin, record, row);
                                       }};
    auto loadRow = [&](const CfgOrigin& origin, const CfgIfaceRec& record) -> RowAnswer {
        // The kind is asked again because every record arrives here when the kinds are unknown. A
        // row of another section is answered as left out, apart from the null that stands for an
        // entry that could not be made or loaded.
        if (GetIfaceSectKind(record) != kind || IsParserCoreIface(origin, record))
            return RowAnswer::LeftOut();
        CFWCfgItem* entry = CreateItem();
        if (!entry)
            return nullptr;
        entry->SetDisabled(origin.disabled);
        entry->SetName(FieldText(record.name));
        if (!load(entry, origin, record, row))
            return nullptr;
        // Moves only for rows that became entries, so the comments at the end are judged from the
        // section's own last entry and not from a row it left out.
        lastRow = row;
        return entry;
    };
    auto trailingLimit = [&](int commentIndex) { return ListTrailingLimit(lastRow, commentIndex); };
    return LoadParserRows(*this, rows, loadRow, RowKeeping({}, true, trailingLimit));
}

bool IsParserCoreIface(const CfgOrigin& origin, const CfgIfaceRec& record)
{
    // Both conditions count: a row named "core" that was read from a numbered line is not taken
    // for the parser's own.
    return origin.line == 0 && FieldText(record.name).CompareNoCase("core") == 0;
}

// Called after a lookup, with its result. Only a text that is not blank and found nothing is
// returned, trimmed, and its line is then recorded as unconverted; an empty answer means there is
// nothing to keep.
CString KeepUnresolvedIfaceText(CFWCfg* document, const CFWCfgObject* found, const CString& text, int32_t line)
{
    CString kept = text;
    kept.Trim();
    if (found || kept.IsEmpty() || !document)
        return CString();
    document->AddUnconvertedLine(static_cast<uint32_t>(line));
    return kept;
}

CString HostText(const CFWCfgNetObject* object) { return object ? object->GetDisplayText(true) : CString(); }

CString RoutingTableNameOf(CFWCfg* document, const CString& text)
{
    CString name = text;
    name.Trim();
    // "main" has no table section of its own, so it is recognised by name, even without a
    // document: " MAIN " gives "main". Other tables come back in the spelling of their section,
    // and an empty answer means blank or unknown.
    if (name.CompareNoCase("main") == 0)
        return "main";
    CFWCfgSect* table = document && !name.IsEmpty() ? document->FindPbrTable(name) : nullptr;
    return table ? table->GetSubSectName() : CString();
}

// An unknown table keeps its trimmed text, so the name still reaches the XML and is not silently
// dropped.
CString XmlRoutingTableText(CFWCfg* document, const CString& text)
{
    const CString name = RoutingTableNameOf(document, text);
    if (!name.IsEmpty())
        return name;
    CString kept = text;
    kept.Trim();
    return kept;
}

void CFWCfgIfaceBase::AppendXmlRoutingTable(CString& xml, const CString& text) const
{
    const CString table = XmlRoutingTableText(GetDocument(), text);
    // Without a table neither attribute is written, as "Specific" makes sense only together with a
    // name.
    if (table.IsEmpty())
        return;
    AppendXmlAttr(xml, "MemberOfRoutingTable", "Specific");
    AppendXmlAttr(xml, "RoutingTable", table);
}

// Returns -1 for a blank text, 1 for a word that means every interface, and 0 for a list. The list
// is empty in the first two cases too, so only the return value tells "none" from "all". In "lan,
// foo", with only lan known, lan is added and foo is counted and reported.
int SetProxyArpList(CFWCfg* document, const char* text, CFWCfgIfaceRefList& list, int* unknown,
                    CStringArray* unknownNames)
{
    list.RemoveAll();
    CString rest(text);
    rest.TrimLeft(" \t");
    if (rest.IsEmpty())
        return -1;
    if (Cfg_IsEveryIfaceWord(rest.GetString()))
        return 1;
    CStringArray tokens;
    SplitTokens(rest, tokens, ',', 0);
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        CString token = tokens[i];
        token.Trim();
        if (CFWCfgItem* iface = document ? document->FindInterface(token) : nullptr)
            list.Add(iface);
        else if (!token.IsEmpty()) {
            if (unknown)
                ++*unknown;
            if (unknownNames)
                unknownNames->Add(token);
        }
    }
    return 0;
}

namespace {

const char kProxyArpField[] = "ProxyARP list";

// Proxy ARP answers on the interfaces of a network segment only.
bool AnswersArp(const CFWCfgItem* iface)
{
    const auto* ethernet = dynamic_cast<const CFWCfgEthernet*>(iface);
    return (ethernet && !ethernet->IsBuiltinName()) || dynamic_cast<const CFWCfgVLAN*>(iface);
}

// A kind filter, wildcard or exclusion: the text stands for the interfaces it matches.
bool IsProxyArpPattern(const CString& text)
{
    if (text.FindOneOf("*?:") >= 0)
        return true;
    CStringArray tokens;
    SplitTokens(text, tokens, ',', 0);
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        CString token = tokens[i];
        token.Trim();
        // The minus counts only at the start of a name: "lan,-dmz" is a pattern, "my-lan" is not.
        if (!token.IsEmpty() && token[0] == '-')
            return true;
    }
    return false;
}

}  // namespace

// Adds -2 to the answers of SetProxyArpList: nothing could be listed and the whole text is kept.
// For "lan,foo" with foo unknown, a caller that passes unknownNames gets 0, lan in the list and
// foo in the names; one that does not gets -2, an empty list and "lan,foo" kept.
int ReadProxyArpList(CFWCfg* document, const char* text, CFWCfgIfaceRefList& list, CString& keptText,
                     CStringArray* unknownNames)
{
    keptText.Empty();
    CString trimmed(text);
    trimmed.Trim();
    CStringArray unknown;
    const int all = SetProxyArpList(document, trimmed, list, nullptr, &unknown);
    if (all != 0 || !document || (unknown.GetSize() == 0 && !IsProxyArpPattern(trimmed)))
        return all;
    std::vector<CFWCfgItem*> named;
    if (IsProxyArpPattern(trimmed) && ExpandIfaceText(*document, trimmed, named)) {
        // The first reading may already have added the plain names of a mixed text such as
        // "lan,-dmz"; they are dropped, since the expansion holds the full result.
        list.RemoveAll();
        for (CFWCfgItem* iface : named) {
            if (AnswersArp(iface))
                list.Add(iface);
        }
        keptText = trimmed;
    } else if (unknownNames && !IsProxyArpPattern(trimmed)) {
        unknownNames->Append(unknown);
    } else {
        // A partly filled list would look complete, so it is emptied and the text alone speaks for
        // the setting.
        list.RemoveAll();
        keptText = trimmed;
        return -2;
    }
    return 0;
}

// Fills in the names for the XML and returns false only when a kept text names nothing. A pattern
// that matches only interfaces unable to answer ARP still returns true, with no names. Interfaces
// that are switched off are left out and mentioned in a warning.
bool ProxyArpXmlNames(const CFWCfgItem* holder, const CFWCfgIfaceRefList& list, const CString& keptText,
                      CString& names, const char* separator)
{
    names.Empty();
    std::vector<CFWCfgItem*> named;
    CFWCfg* document = holder->GetDocument();
    // A holder switched off in 8.x is written disabled anyway: nothing to tell.
    const bool tell = !holder->IsDisabled();
    if (!keptText.IsEmpty() && list.GetCount() == 0 && document && !ExpandIfaceText(*document, keptText, named)) {
        if (tell)
            AddCfgItemMessage(CFGMSG_ERROR, holder, IfaceTextNamesNothing(kProxyArpField, keptText));
        return false;
    }
    CfgLeftOutIfaces leftOut;
    const std::vector<CFWCfgItem*> on = KeepSwitchedOn(IfaceListOf(list), &leftOut);
    for (size_t i = 0; i < on.size(); ++i)
        names += (i > 0 ? separator : "") + on[i]->GetName();
    const CString text = ProxyArpCfgText(list, keptText, ", ");
    if (!tell)
        return true;
    if (!keptText.IsEmpty())
        AddCfgItemMessage(CFGMSG_WARNING, holder, IfaceTextExpanded(kProxyArpField, text, on) + leftOut.Sentence());
    else if (!leftOut.IsEmpty())
        AddCfgItemMessage(CFGMSG_WARNING, holder, IfaceTextWrittenAs(kProxyArpField, text, on) + leftOut.Sentence());
    return true;
}

void RenameInProxyArpList(const CFWCfgItem* holder, CFWCfgIfaceRefList& list, CString& keptText,
                          const CString& oldName, const CString& newName, bool refit)
{
    // A list without kept text refers to the interfaces themselves and so follows a rename
    // unaided.
    if (keptText.IsEmpty())
        return;
    keptText = RenameIfaceInText(keptText, oldName, newName);
    CFWCfg* document = holder->GetDocument();
    if (!refit || !document)
        return;
    const std::vector<CFWCfgItem*> before = IfaceListOf(list);
    // Most renames leave what the text matches as it was: the list (and the holder's mark) stays.
    std::vector<CFWCfgItem*> named;
    const bool held = ExpandIfaceText(*document, keptText, named);
    // The same filter as in ReadProxyArpList; without it a pattern that also matches other kinds
    // would differ from the stored list after every rename.
    std::erase_if(named, [](const CFWCfgItem* iface) { return !AnswersArp(iface); });
    if (held ? named == before : before.empty())
        return;
    // The copy is needed because ReadProxyArpList empties the kept text first, and would otherwise
    // be reading the very string it has just cleared.
    const CString pattern = keptText;
    ReadProxyArpList(document, pattern, list, keptText);
    TellRenamedOut(holder, before, IfaceListOf(list), newName, pattern, "the ProxyARP list");
}

CString ProxyArpCfgText(const CFWCfgIfaceRefList& list, const CString& keptText, const char* separator)
{
    // The kept text wins over the list, so a pattern is written back as a pattern and not as the
    // interfaces it matched.
    return keptText.IsEmpty() ? GetIfaceListText(list, separator) : keptText;
}

CString GetIfaceListText(const CFWCfgIfaceRefList& list, const char* separator)
{
    CString text;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0)
            text += separator;
        text += list.GetAt(i)->GetName();
    }
    return text;
}

bool ValidateNameAndUniqueness(CFWCfgItem* entry, const CString& name, unsigned labelId, CString& error)
{
    // The check works on a copy, so the caller's name stays as given. An entry without a section
    // is tested for its spelling alone, as there are no others to compare it with.
    CString checked = name;
    if (!ValidateObjectName(checked, LoadStringFormat(labelId), 32, error, 0))
        return false;
    CFWCfgSect* section = entry->GetSection();
    if (section && !section->ValidateItem(entry)) {
        error = LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(name));
        return false;
    }
    return true;
}

CFWCfgItem* ResolveAddressField(CFWCfg* document, std::string_view field)
{
    // An empty field yields null without a lookup; any other needs a document.
    return field.empty() ? nullptr : document->ResolveAddress(CString(field));
}
