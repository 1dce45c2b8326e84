/*
 * Loads identity lists and remote identities from the parser and writes them as configuration text
 * or XML. The group of lists creates its lists first, has them read their identities next and
 * drops copies last. When a list is written, its identities get fresh names from the list's
 * position and their row; the closing IDLIST line of the text form refers to those names, while
 * XML nests the identities in the list. Remote identities form a section of their own, whose XML
 * puts a key in a separate PSK element that the identity then names.
 */
#include "cfgmodel/vpn/CFWCfgIDLists.h"

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"
#include "foundation/Ascii.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// The 9.x Type of an identity type code; an unknown code is taken as an address.
const char* XmlIdType(uint32_t type)
{
    switch (type) {
    case CFGID_DNS:
        return "DNS";
    case CFGID_EMAIL:
        return "E-Mail";
    case CFGID_DN:
        return "DistinguishedName";
    default:
        return "IP";
    }
}

// Trailing commas and blanks off.
void TrimCommas(CString& text)
{
    // Works from the end, so commas between tuples stay: "{DC;a},{DC;b}," loses its last comma,
    // and a text of commas and blanks alone becomes empty.
    int length = text.GetLength();
    while (length > 0 && (text[length - 1] == ',' || text[length - 1] == ' '))
        --length;
    text = text.Left(length);
}

// The components of a distinguished name, each trimmed: split at the commas between them, not
// at one inside a quoted value (a value that begins with '"') nor at one behind a backslash.
// Blanks inside a value stay ("OU=Road Warriors"); empty components are dropped.
void SplitDistinguishedName(const CString& dn, CStringArray& components)
{
    const int length = dn.GetLength();
    int start = 0;
    // The state of the current component: inValue once its first '=' is passed, valueBegins until
    // the first character of the value that is not a blank, quoted while inside a quoted value.
    // For CN=a,O="x, y",OU=b the comma after x is met while quoted is set, so three components
    // come out, the second being O="x, y".
    bool inValue = false, valueBegins = false, quoted = false;
    // Takes the text from start up to, but without, end, then steps over the comma and clears the
    // state for the next component.
    auto take = [&](int end) {
        CString component = dn.Mid(start, end - start);
        component.Trim();
        if (!component.IsEmpty())
            components.Add(component);
        start = end + 1;
        inValue = valueBegins = quoted = false;
    };
    for (int i = 0; i < length; ++i) {
        const char c = dn[i];
        // Tested before the quote state, so an escaped quote does not close a quoted value and an
        // escaped comma does not split. The character behind the backslash is skipped unread; a
        // value that begins with a backslash counts as unquoted.
        if (c == '\\') {
            ++i;
            valueBegins = false;
        } else if (quoted) {
            quoted = c != '"';
        } else if (c == ',') {
            take(i);
        } else if (!inValue && c == '=') {
            inValue = valueBegins = true;
        } else if (valueBegins && c != ' ' && c != '\t') {
            // The first character decides: a quote further on, as in CN=a"b, is an ordinary
            // character and does not shield a later comma.
            quoted = c == '"';
            valueBegins = false;
        }
    }
    // The last component has no comma behind it. A quote that is never closed also ends here, with
    // the rest of the text as one component.
    take(length);
}

// A value that is not quoted and holds a blank followed by a word and '=' ("a OU=b").
bool LooksLikeTwoComponents(const CString& value)
{
    if (value.IsEmpty() || value[0] == '"')
        return false;
    const int length = value.GetLength();
    // For "a OU=b" the word starts at index 2 and the scan stops at index 4 on '=', so the answer
    // is true. "Road Warriors" runs to the end of the text without '=' and is left alone. The '='
    // must touch the word.
    for (int i = 1; i < length; ++i) {
        if (value[i - 1] != ' ' || !Ascii_IsAlpha(static_cast<unsigned char>(value[i])))
            continue;
        int j = i;
        while (j < length && Ascii_IsAlpha(static_cast<unsigned char>(value[j])))
            ++j;
        if (j < length && value[j] == '=')
            return true;
    }
    return false;
}

}  // namespace

// The keyword of the text form. An unknown code gives an empty string here, unlike XmlIdType,
// which falls back to the address type.
const char* GetIdTypeKeyword(uint32_t type)
{
    switch (type) {
    case CFGID_IP:
        return "IP";
    case CFGID_DNS:
        return "DNS";
    case CFGID_EMAIL:
        return "EMAIL";
    case CFGID_DN:
        return "LDAP_DN";
    default:
        return "";
    }
}

// ---- identities ----

bool CFWCfgID::IsEqualId(const CFWCfgID* other) const
{
    // Letter case in the value is ignored, so "Gate" and "gate" are the same identity. IsEqualList
    // relies on this to find copies among the lists.
    return other && IsEqual(other) && m_type == other->m_type && m_value.CompareNoCase(other->m_value) == 0;
}

bool CFWCfgID::Validate()
{
    SetErrorText(CString());
    CFWCfg* document = GetDocument();
    // Backslashes and quotes are accepted from firmware version 8500100 on; without a document the
    // stricter rule applies.
    const int rules = document && document->GetFirmwareVersion() >= 8500100
                          ? CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK
                          : CFGSTR_BLANKS_OK;
    CString error;
    if (!ValidateStringValue(m_value, LoadStringFormat(IDS_CFG_ID), 256, error, rules)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

// Uses m_name as it stands, so CFWCfgIDListSect::Write must have assigned the name first. A DNS
// identity "gate" in the first row of the first list gives: ID id_1_0 DNS "gate".
CString CFWCfgID::GetCfgText() const
{
    CString line;
    line.Format("ID %s %s \"%s\"\r\n", static_cast<const char*>(m_name), GetIdTypeKeyword(m_type),
                static_cast<const char*>(EscapeCfgString(m_value, 0)));
    return line;
}

void CFWCfgID::AppendXml(CString& out, int)
{
    // Backslashes doubled as in the 8.x text, as the other writers of 8.x values do.
    const CString value = EscapeCfgString(m_value, 0);
    CString xml = "  <ID ";
    AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "Type", XmlIdType(m_type));
    // The type decides which attribute carries the value; a distinguished name is spread over
    // several attributes instead.
    switch (m_type) {
    case CFGID_DNS:
        AppendXmlAttr(xml, "Hostname", value);
        break;
    case CFGID_EMAIL:
        AppendXmlAttr(xml, "EMailAddress", value);
        break;
    case CFGID_DN: {
        static const struct {
            const char* key;
            const char* attribute;
        } kComponents[] = {{"CN", "CommonName"},       {"O", "OrganizationName"}, {"OU", "OrganizationalUnit"},
                           {"C", "Country"},           {"L", "LocalityName"},     {"MAILTO", "EMailAddress"}};
        CStringArray components;
        // Splits the raw value, not the escaped copy: with its backslash doubled, an escaped comma
        // would look like a backslash pair followed by a separator. The parts are escaped one by
        // one further down.
        SplitDistinguishedName(m_value, components);
        CString tuples;
        for (int i = 0; i < components.GetSize(); ++i) {
            const CString& component = components[i];
            // A missing '=' (-1) and one in first place (0) both leave key and part empty, so such
            // a component is reported and skipped along with those that have a blank side. The
            // remaining components are still written.
            const int equals = component.Find('=');
            CString key = equals > 0 ? component.Left(equals) : CString();
            CString part = equals > 0 ? component.Mid(equals + 1) : CString();
            key.Trim();
            part.Trim();
            if (key.IsEmpty() || part.IsEmpty()) {
                CString reason;
                reason.Format("ID %s of ID list %s: Could not parse the distinguished name: %s. Ignored this parameter",
                              static_cast<const char*>(m_name), static_cast<const char*>(GetListName()),
                              static_cast<const char*>(component));
                AddCfgMessage(CFGMSG_WARNING, reason);
                continue;
            }
            if (LooksLikeTwoComponents(part)) {
                // Older 8.x texts may separate components by blanks alone; the value is kept
                // whole, as 8.x matched it, but the user is told it may be two components.
                CString reason;
                reason.Format("ID %s of ID list %s: The distinguished name's component %s is read as one value; "
                              "separate components with commas",
                              static_cast<const char*>(m_name), static_cast<const char*>(GetListName()),
                              static_cast<const char*>(component));
                AddCfgMessage(CFGMSG_WARNING, reason);
            }
            key = EscapeCfgString(key, 0);
            part = EscapeCfgString(part, 0);
            const char* attribute = nullptr;
            // Keys match in any letter case. Those outside the table are gathered as tuples:
            // CN=gate,DC=lab writes CommonName with gate and DNTuples with {DC;lab}.
            for (const auto& row : kComponents) {
                if (key.CompareNoCase(row.key) == 0)
                    attribute = row.attribute;
            }
            if (attribute)
                AppendXmlAttr(xml, attribute, part);
            else
                tuples += CString("{") + key + ";" + part + "},";
        }
        // Each tuple was added with a comma behind it; the last one has to go.
        TrimCommas(tuples);
        if (!tuples.IsEmpty())
            AppendXmlAttr(xml, "DNTuples", tuples);
        break;
    }
    default:
        AppendXmlAttr(xml, "IP", value);
        break;
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// Gives the warnings above the name of the list; empty when the identity sits in another kind of
// section.
CString CFWCfgID::GetListName() const
{
    auto* list = dynamic_cast<CFWCfgIDListSect*>(GetSection());
    return list ? list->GetSubSectName() : CString();
}

// ---- one list ----

CFWCfgIDListSect::CFWCfgIDListSect(CFWCfg* document, CFWCfgIDListsSect* owner)
    : CFWCfgSect(document, nullptr), m_owner(owner)
{
    SetFlags(kNamedSubSect | kInitValue);
}

CFWCfgSect* CFWCfgIDListSect::GetParentObject() const { return m_owner; }

bool CFWCfgIDListSect::Validate()
{
    SetErrorText(CString());
    const int count = GetItemCount();
    // Looks at the last row alone: a comment further up passes, and so does an empty list.
    if (count > 0 && GetItem(count - 1) && GetItem(count - 1)->IsComment()) {
        SetErrorText(LoadStringFormat(IDS_CFG_LAST_ROW_COMMENT));
        return false;
    }
    return true;
}

// Lists are equal when their names match in any letter case and their identities match row by row,
// so the same identities in another order make a different list. A pair of rows where either is
// not an identity does not count as a difference.
bool CFWCfgIDListSect::IsEqualList(CFWCfgIDListSect* other)
{
    if (!other || GetSubSectName().CompareNoCase(other->GetSubSectName()) != 0 ||
        GetItemCount() != other->GetItemCount())
        return false;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* mine = dynamic_cast<CFWCfgID*>(GetItem(i));
        auto* theirs = dynamic_cast<CFWCfgID*>(other->GetItem(i));
        if (mine && theirs && !mine->IsEqualId(theirs))
            return false;
    }
    return true;
}

bool CFWCfgIDListSect::Parse()
{
    if (!m_owner || !GetDocument())
        return false;
    const CString listName = GetSubSectName();
    // Count and reader both select by the list's name, so the name has to be set before this runs;
    // CFWCfgIDListsSect::Parse sees to that.
    const ParserRows<CfgIdRec> rows{Cfg_GetIdCount(listName), [&](CfgOrigin* origin, CfgIdRec* record, uint32_t i) {
                                        return Cfg_GetId(origin, record, listName, i);
                                    }};
    // The three answers differ: LeftOut passes over a row that belongs elsewhere, null reports
    // that no item could be created, and an identity is the loaded row.
    return LoadParserRows(*this, rows, [this](const CfgOrigin& origin, const CfgIdRec& record) -> RowAnswer {
        // Identities of a tunnel or a remote ID belong to them.
        if (record.connId || record.remoteId)
            return RowAnswer::LeftOut();
        auto* id = static_cast<CFWCfgID*>(CreateItem());
        if (!id)
            return nullptr;
        id->SetDisabled(origin.disabled);
        id->m_name = FieldText(record.name);
        id->SetType(static_cast<uint16_t>(record.type));
        id->SetValue(FieldText(record.value));
        return id;
    }, RowKeeping({}, false));
}

bool CFWCfgIDListSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (GetItemCount() == 0)
        return true;
    if (!m_owner || !GetDocument())
        return false;
    const bool xml = (flags & CFGWRITE_XML) != 0;
    // When the answer is another document, the names below get an extra leading 2: the first
    // identity of the first list is id_2_1_0 instead of id_1_0. Lists at the same position in two
    // documents thus do not share names.
    const bool own = JoinWrittenDocuments(documents) == GetDocument();
    if (xml)
        out += CString(IsDisabled() ? "  <IDList disabled=\"1\" " : "  <IDList ") + "Name=" + XmlQuote(GetSubSectName()) +
               " >\r\n";
    const unsigned place = static_cast<unsigned>(m_owner->IndexOfSubSect(this) + 1);
    CString names;
    int commentState = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* id = dynamic_cast<CFWCfgID*>(GetItem(i));
        // Automatic rows and rows handled as comments get no name, yet the row index still counts
        // them, so the numbers may have gaps.
        if (!id || id->IsAutoCreated() || WriteCommentGroup(id, out, commentState, flags))
            continue;
        if (own)
            id->m_name.Format("id_%u_%u", place, static_cast<unsigned>(i));
        else
            id->m_name.Format("id_%u_%u_%u", 2u, place, static_cast<unsigned>(i));
        names += id->m_name + " ";
        // The name must be assigned by now, because both writers put it into their output.
        const CString text = xml ? GetCfgItemXml(id, flags) : id->GetCfgText();
        // REM exists in the text form alone; in XML the identity's own element carries its state.
        if (!text.IsEmpty())
            out += CString("  ") + (id->IsDisabled() && !xml ? "REM " : "") + text;
    }
    const CString& comment = GetSubSectComment();
    if (!comment.IsEmpty())
        out += xml ? CString("  <!--   # ") + XmlCommentText(comment) + " --> \r\n" : CString("  # ") + comment + "\r\n";
    // Comes after the identities: the text line refers to them by the names collected above,
    // whereas the XML form just closes the element opened at the start.
    if (xml)
        out += "  </IDList>";
    else
        out += CString(IsDisabled() ? "  REM " : "") + "  IDLIST " + GetSubSectName() + " " + names;
    out += "\r\n\r\n";
    return true;
}

// ---- the group of lists ----

CFWCfgIDListsSect::CFWCfgIDListsSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
    : CFWCfgSectGroup(document, parentSection, 0), m_owner(owner)
{
    SetName("IDLISTS");
    SetFlags(kGroup | kInitValue);
}

CFWCfgSect* CFWCfgIDListsSect::GetParentObject() const { return m_owner; }

// The list itself is left out of the comparison, as it would match. After its siblings the
// enclosing group is asked too, so a copy held there also counts.
bool CFWCfgIDListsSect::IsSubSectUnique(CFWCfgSect* subSect)
{
    auto* list = dynamic_cast<CFWCfgIDListSect*>(subSect);
    if (!list)
        return false;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        auto* other = dynamic_cast<CFWCfgIDListSect*>(GetSubSect(i));
        if (other && other != list && list->IsEqualList(other))
            return false;
    }
    if (auto* parent = dynamic_cast<CFWCfgSectGroup*>(GetParentSection()))
        return parent->IsSubSectUnique(subSect);
    return true;
}

// Works in three steps whose order matters: create and name the lists, read their identities, then
// remove copies. The result of the second step is returned only after the clean-up, which thus
// runs even when a list failed to load.
bool CFWCfgIDListsSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    auto load = [&](const CfgOrigin& origin, const CfgIdListRec& record) {
        const CString name = FieldText(record.name);
        auto* list = new CFWCfgIDListSect(document, this);
        AddSubSect(list);
        // For a list "staff" the section is called IDLIST_staff, while the sub-section name stays
        // "staff", the one used to ask the parser for its identities.
        list->SetName(CString("IDLIST_") + name);
        list->RenameSubSect(name);
        list->SetDisabled(origin.disabled);
        return list;
    };
    if (!LoadParserRows(*this, Cfg_GetIdListCount, Cfg_GetIdList, load))
        return false;
    // Every list holds its identities before any is compared: a list checked against one
    // still empty kept a name clash with a list that then went as its copy.
    const bool parsed = ParseSubSects();
    // The index moves on only past a list that is kept, since a removal shifts the next one into
    // its place. With lists A, A, B the first A matches the second and goes; the second is then at
    // index 0, no longer has a copy and stays.
    for (int i = 0; i < GetSubSectCount();) {
        CFWCfgSect* list = GetSubSect(i);
        if (!IsSubSectUnique(list)) {
            if (m_owner)
                m_owner->NoteMerged();
            RemoveSubSect(list);
            continue;
        }
        // Reached by lists that are not copies, so a clash found here is one of names with
        // different contents. It is handled on the spot and the loop goes on to the next list.
        try {
            CheckUniqueSubSect(list);
        } catch (CFWCfgSubSectException* e) {
            HandleCfgSubSectException(e);
        }
        ++i;
    }
    return parsed;
}

// ---- remote identities ----

CFWCfgRemoteID::~CFWCfgRemoteID() { WipeSecretText(m_key); }

// Encoding 0 stands for ASCII and 1 for hexadecimal; Parse sets one of these two, and the writers
// test for the same codes.
CString CFWCfgRemoteID::GetEncodingText() const { return m_encoding == 0 ? "ASCII" : m_encoding == 1 ? "HEX" : ""; }

bool CFWCfgRemoteID::Validate()
{
    SetErrorText(CString());
    const int any = CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK;
    CString error;
    // The identity is checked first, and a failure there leaves the key unchecked. A hexadecimal
    // key may hold blanks but no backslash or quote, which cannot be part of its digits.
    if (!ValidateStringValue(m_idValue, LoadStringFormat(IDS_CFG_ID), 256, error, any) ||
        !ValidateStringValue(m_key, LoadStringFormat(IDS_CFG_SHARED_SECRET), 256, error,
                             m_encoding == 1 ? CFGSTR_BLANKS_OK : any)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CFWCfgRemoteIDSect::CFWCfgRemoteIDSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
    : CFWCfgIPsecSubSect(document, owner, parentSection, "REMOTEID", "")
{
    SetFlags(kNamedSubSect);
}

bool CFWCfgRemoteIDSect::Parse()
{
    if (!GetDocument())
        return false;
    auto load = [this](const CfgOrigin& origin, const CfgRemoteIdRec& record) -> RowAnswer {
        auto* remote = static_cast<CFWCfgRemoteID*>(CreateItem());
        if (!remote)
            return nullptr;
        remote->SetDisabled(origin.disabled);
        remote->SetIdType(static_cast<uint16_t>(record.idType));
        remote->SetIdValue(FieldText(record.idValue));
        remote->SetEncoding(record.hexKey ? 1 : 0);
        remote->SetKey(FieldText(record.key));
        return remote;
    };
    return LoadParserRows(*this, Cfg_GetRemoteIdCount, Cfg_GetRemoteId, load, RowKeeping({}, false));
}

bool CFWCfgRemoteIDSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    // Stands before the test for an empty section, so the call is made even when there is nothing
    // to write.
    JoinWrittenDocuments(documents);
    if (GetItemCount() == 0)
        return true;
    if (flags & CFGWRITE_XML)
        WriteXml(out);
    else
        WriteCfg(out, flags);
    out += "\r\n";
    return true;
}

void CFWCfgRemoteIDSect::WriteCfg(CString& out, int flags)
{
    int commentState = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* remote = dynamic_cast<CFWCfgRemoteID*>(GetItem(i));
        if (!remote || remote->IsAutoCreated())
            continue;
        // A disabled entry stays disabled on both of its lines.
        const char* rem = remote->IsDisabled() ? "REM " : "";
        // Serves twice: it begins the identity's own line and refers to it inside the key line, as
        // in REMOTE_ID PSK { ID remote_id_0 ASCII "..." }. Without an identity value it stays
        // empty, and the entry gets the key line alone.
        CString id;
        if (!remote->GetIdValue().IsEmpty()) {
            id.Format("ID remote_id_%ld ", static_cast<long>(i));
            out.AppendFormat("  %s%s%s \"%s\" REMOTE_ID\r\n", rem, static_cast<const char*>(id),
                             static_cast<const char*>(remote->GetIdTypeText()),
                             static_cast<const char*>(EscapeCfgString(remote->GetIdValue(), 0)));
        }
        if (WriteCommentGroup(remote, out, commentState, flags))
            continue;
        if (remote->GetEncoding() == 0)
            out.AppendFormat("  %sREMOTE_ID PSK { %sASCII \"%s\" }\r\n", rem, static_cast<const char*>(id),
                             static_cast<const char*>(EscapeCfgString(remote->GetKey(), 0)));
        else if (remote->GetEncoding() == 1)
            out.AppendFormat("  %sREMOTE_ID PSK { %sHEX \"0x%s\" }\r\n", rem, static_cast<const char*>(id),
                             static_cast<const char*>(remote->GetKey()));
    }
}

void CFWCfgRemoteIDSect::WriteXml(CString& out)
{
    CFWCfg* document = GetDocument();
    // 9.x has remote identities only with IKEv2.
    if (!document->HasCapability("IKEV2")) {
        AddCfgMessageOnce(CFGMSG_IGNORED, LoadStringFormat(IDS_CFG_REMOTE_IDS_IGNORED));
        return;
    }
    CFWCfgSect* keys = document->FindSection("PSK");
    // Counts over the whole section, not per entry, so two keys of one pass cannot get the same
    // name.
    unsigned next = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* remote = dynamic_cast<CFWCfgRemoteID*>(GetItem(i));
        if (!remote || remote->IsAutoCreated())
            continue;
        if (remote->GetIdValue().IsEmpty()) {
            CString text;
            text.Format("remote_id_%ld: %s", static_cast<long>(i),
                        static_cast<const char*>(LoadStringFormat(IDS_CFG_REMOTE_ID_NO_IDENTITY)));
            AddCfgMessage(CFGMSG_WARNING, text);
            continue;
        }
        CString keyName;
        // An identity without a key is still written, just with no PSK element and no Key
        // attribute.
        if (!remote->GetKey().IsEmpty()) {
            const bool hex = remote->GetEncoding() == 1;
            CString key = remote->GetKey();
            // An ASCII key is used as copied; a hexadecimal one is replaced by the form
            // GetXmlHexKey() gives for the attribute.
            if (hex && !GetXmlHexKey(remote->GetKey(), key)) {
                // Without its key the identity would admit no peer: left out whole.
                CString label;
                label.Format("remote_id_%ld", static_cast<long>(i));
                AddBadHexKeyMessage(label);
                continue;
            }
            // Clear of the names the keys and certificates hold in the pass.
            do
                keyName.Format("RemoteIDKey_%u", next++);
            while (keys && keys->IsXmlNameTaken(keyName));
            CString element = "  <PSK ";
            AppendXmlAttr(element, "Name", keyName);
            AppendXmlAttr(element, "Type", hex ? "HEX" : "ASCII");
            AppendXmlAttr(element, hex ? "PSKHex" : "PSKAscii", key);
            // The key element goes out ahead of the identity that refers to it by name.
            out += element + "/>\r\n";
            // Both strings hold the key in readable form; they may be wiped only now that the
            // element has been appended.
            WipeSecretText(element);
            WipeSecretText(key);
        }
        CString element = "  <RemoteIDList ";
        AppendXmlAttr(element, "Type", XmlIdType(remote->GetIdType()));
        AppendXmlAttr(element, "Value", remote->GetIdValue());
        if (!keyName.IsEmpty())
            AppendXmlAttr(element, "Key", keyName);
        if (!remote->GetOwnComment().IsEmpty())
            AppendXmlAttr(element, "Comments", remote->GetOwnComment());
        AppendXmlEntryState(element, remote);
        out += element + "/>\r\n";
    }
}
