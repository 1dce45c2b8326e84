/*
 * Reads ALG definitions into entries that hold name, type and raw parameter text, and turns that
 * text into typed settings at the moment an operation needs them. Writing XML looks the type up in
 * one table, runs that type's parser and element writer, and files what could not be carried over
 * as messages, which the section's footer flushes. References to network objects follow from the
 * H.323 text: they are built when the text changes and again in the section's link pass. A rename
 * goes the other way, from parsed settings back to text.
 */
#include "cfgmodel/alg/CFWCfgALGs.h"

#include <cstring>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/alg/AlgParams.h"
#include "cfgmodel/alg/AlgStringIds.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/Ascii.h"

namespace {

enum class AlgKind { Ftp, Http, H323, Smtp, Tftp, Sip, Pop3 };

struct AlgTypeRow {
    const char* type;
    AlgKind kind;
    // The gateway schema holds the element only with the type's capability ("<type>ALG").
    bool elementNeedsCapability;
};

// In the order the types are looked for.
constexpr AlgTypeRow kAlgTypes[] = {
    {"FTP", AlgKind::Ftp, false},  {"HTTP", AlgKind::Http, false}, {"H323", AlgKind::H323, true},
    {"SMTP", AlgKind::Smtp, true}, {"TFTP", AlgKind::Tftp, true},  {"SIP", AlgKind::Sip, true},
    {"POP3", AlgKind::Pop3, true},
};

// The whole type is compared ignoring case, so "sip" finds the SIP row and "SIP2" finds none. The
// answer points into the constant table; null means an unknown type.
const AlgTypeRow* FindAlgType(const CString& type)
{
    for (const AlgTypeRow& row : kAlgTypes) {
        if (type.CompareNoCase(row.type) == 0)
            return &row;
    }
    return nullptr;
}

bool IsH323(const CString& type) { return type.CompareNoCase("H323") == 0; }

// Only such a type can become part of an element name.
bool IsElementWord(const CString& type)
{
    if (type.IsEmpty())
        return false;
    // Letters, digits and underscore pass; a blank, quote or angle bracket fails the whole word. A
    // leading digit is fine, as the caller puts "ALG_" in front.
    for (int i = 0; i < type.GetLength(); ++i) {
        if (!Ascii_IsAlnum(static_cast<unsigned char>(type[i])) && type[i] != '_')
            return false;
    }
    return true;
}

// The capability's name is built from the type as the entry spells it: "SMTP" asks for "SMTPALG".
bool HasTypeCapability(CFWCfg* document, const CString& type)
{
    return document->HasCapability(type + "ALG") != 0;
}

// Longer lines are cut in the message: the message names the place, the 8.x text keeps all.
constexpr int kMaxQuotedLine = 100;

}  // namespace

// ---- the entry ----

CFWCfgALG::CFWCfgALG(CFWCfgSect* section) : CFWCfgItem(section), m_netObjects(this, 1) {}

CFWCfgALG::~CFWCfgALG()
{
    while (m_netObjects.GetCount() > 0)
        m_netObjects.RemoveAt(0);
}

void CFWCfgALG::SetParams(const CString& params)
{
    // Linking parses the whole text, so an unchanged text skips it.
    if (SetString(m_params, params))
        LinkNetObjects();
}

void CFWCfgALG::LinkNetObjects()
{
    if (!IsH323(m_type))
        return;
    // Linking runs more than once on an entry, from SetParams and from the section's Link; without
    // emptying the list first, each run would add the same objects again.
    while (m_netObjects.GetCount() > 0)
        m_netObjects.RemoveAt(0);
    m_params.Trim();
    H323AlgParams params;
    ParseH323AlgParams(m_params, &params);
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    // Only a row naming one object by its name holds it: a list, an address or an unknown
    // name finds nothing.
    for (const H323TranslatedNetwork& row : params.translatedNetworks) {
        CString name = row.networks;
        name.Trim();
        if (name.IsEmpty())
            continue;
        // The cast also drops a found object of another class, and a null result stays null.
        auto* object = dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(name, true));
        if (object && object != static_cast<CFWCfgObject*>(this))
            m_netObjects.Add(object);
    }
}

// Expects the object to carry its new name already, as that name is written into the rows. An
// entry that holds no references is left before any parsing.
void CFWCfgALG::RenameNetObject(CFWCfgNetObject* object, const CString& oldName)
{
    if (!object || oldName.IsEmpty() || !Ascii_IsAlpha(static_cast<unsigned char>(oldName[0])) || !IsH323(m_type) ||
        m_netObjects.GetCount() == 0 || !GetDocument())
        return;
    m_params.Trim();
    H323AlgParams params;
    ParseH323AlgParams(m_params, &params);
    bool changed = false;
    for (H323TranslatedNetwork& row : params.translatedNetworks) {
        const CString& networks = row.networks;
        // The row must equal the old name as a whole, ignoring case. Renaming "Lan" changes a row
        // "LAN" but leaves "Lan2" or a list containing "Lan" alone, and a row starting with a
        // digit, such as an address, is never taken for a name.
        if (networks.IsEmpty() || !Ascii_IsAlpha(static_cast<unsigned char>(networks[0])) ||
            networks.CompareNoCase(oldName) != 0)
            continue;
        row.networks = object->GetName();
        changed = true;
    }
    // The text is regenerated from the parsed settings, so its layout can differ from what was
    // read; without a matching row the original text stays. SetParams then links the list anew.
    if (changed)
        SetParams(GetH323AlgText(&params));
}

bool CFWCfgALG::IsSameAlg(const CFWCfgALG& other) const
{
    return IsEqual(&other) && m_name.CompareNoCase(other.m_name) == 0 && m_type.CompareNoCase(other.m_type) == 0 &&
           m_params.CompareNoCase(other.m_params) == 0;
}

bool CFWCfgALG::WritesXmlElement() const
{
    const AlgTypeRow* row = FindAlgType(m_type);
    if (!row)
        return false;
    CFWCfg* document = GetDocument();
    // FTP and HTTP pass whatever the capabilities are. For the other table types a missing
    // document counts as support, since there is nothing to ask.
    return !row->elementNeedsCapability || !document || HasTypeCapability(document, m_type);
}

bool CFWCfgALG::Validate()
{
    SetErrorText(CString());
    CString error;
    if (!ValidateNameAndUniqueness(this, m_name, IDS_CFG_ALG, error)) {
        SetErrorText(error);
        return false;
    }
    if (m_type.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_ALG_NO_TYPE));
        return false;
    }
    CFWCfg* document = GetDocument();
    // Here the capability is asked for whatever the type, unlike in WritesXmlElement: an FTP entry
    // can fail validation and still get its element.
    if (!document || HasTypeCapability(document, m_type))
        return true;
    // Two texts are nested: the type goes into the noun, and the noun fills the "%s" of the
    // not-supported message.
    CString noun = LoadStringFormat(IDS_CFG_ALG_TYPE_NOUN, static_cast<const char*>(m_type));
    SetErrorText(LoadStringFormat(IDS_CFG_NOT_SUPPORTED, static_cast<const char*>(noun)));
    return false;
}

CString CFWCfgALG::GetCfgText() const
{
    CString text = "\r\nALG\r\n";
    if (!GetOwnComment().IsEmpty())
        text += "#" + GetOwnComment() + "\r\n";
    // The parser reads a definition whose name line is REM as disabled; the other lines of
    // the block stay as they are.
    text += IsDisabled() ? "REM name " : "name ";
    text += m_name + "\r\ntype " + m_type + "\r\n" + m_params + "\r\nEND\r\n\r\n";
    return text;
}

// Either an element or an error results for a known type, while an unknown type gives an error
// and, if its name allows, a bare element. Parser results are not checked: when reading stops
// early, the element is still written from the values read so far and the defaults, and a warning
// names the line.
void CFWCfgALG::AppendXml(CString& out, int)
{
    m_params.Trim();
    const CString label = GetCfgItemName(this);
    const AlgTypeRow* row = FindAlgType(m_type);
    if (!row) {
        CString xml;
        // A type that is no plain word would break the element: then nothing is written.
        if (IsElementWord(m_type)) {
            xml = "<ALG_" + m_type + " ";
            AppendXmlEntryState(xml, this);
            xml += "/>\r\n";
        }
        AddCfgItemMessage(CFGMSG_ERROR, this, "Unknown ALG type");
        out += xml;
        return;
    }
    if (!WritesXmlElement()) {
        CString noun = LoadStringFormat(IDS_CFG_ALG_TYPE_NOUN, static_cast<const char*>(m_type));
        CString reason = LoadStringFormat(IDS_CFG_NOT_SUPPORTED, static_cast<const char*>(noun));
        reason += " The definition is not converted, and services naming it are written without it.";
        AddCfgItemMessage(CFGMSG_ERROR, this, reason);
        return;
    }
    CFWCfg* document = GetDocument();
    const int32_t firmware = static_cast<int32_t>(FirmwareOf(document));
    const char* name = m_name;
    const char* comment = GetOwnComment();
    const int disabled = IsDisabled() ? 1 : 0;
    // Stays empty for H.323 and TFTP, whose parsers never stop at a line.
    CString unread;
    AlgNotes notes;
    CString xml;
    switch (row->kind) {
    case AlgKind::Ftp: {
        FtpAlgParams p;
        ParseFtpAlgParams(m_params, &p, &unread);
        xml = GetFtpAlgXml(&p, name, comment, firmware, disabled, &notes);
        break;
    }
    case AlgKind::Http: {
        HttpAlgParams p;
        ParseHttpAlgParams(m_params, &p, &unread);
        // 9.x finds the banner set by its exact name: the folder is written in the spelling
        // of the set the XML pass writes for it, or not at all (9.x then uses "Default").
        CString folder = p.webPagesDir;
        folder.Trim();
        // 8700000 stands for 8.70.00. Below that version, or with a blank folder, the parsed value
        // goes to the element writer untouched and no banner set is looked up.
        if (firmware >= 8700000 && !folder.IsEmpty()) {
            auto* section = dynamic_cast<CFWCfgALGsSect*>(GetSection());
            // The document being written can be another than the entry's own, and the name must
            // match a set in the output. Outside a section write the entry's document is used.
            CFWCfg* written = section && section->GetWrittenDocument() ? section->GetWrittenDocument() : document;
            p.webPagesDir = FindHttpAlgBannerSet(written, folder);
            if (p.webPagesDir.IsEmpty()) {
                CString reason;
                reason.Format("the banner folder \"%s\" matches no HTTP ALG banner set; the ALG uses the set "
                              "\"Default\".",
                              static_cast<const char*>(folder));
                AddCfgItemMessage(CFGMSG_WARNING, this, reason);
            }
        }
        xml = GetHttpAlgXml(&p, name, comment, firmware, disabled, &notes);
        break;
    }
    case AlgKind::H323: {
        H323AlgParams p;
        ParseH323AlgParams(m_params, &p);
        xml = GetH323AlgXml(&p, name, comment, disabled, &notes);
        break;
    }
    case AlgKind::Smtp: {
        SmtpAlgParams p;
        ParseSmtpAlgParams(m_params, &p, &unread);
        xml = GetSmtpAlgXml(&p, name, comment, firmware, disabled, &notes);
        break;
    }
    case AlgKind::Tftp: {
        TftpAlgParams p;
        ParseTftpAlgParams(m_params, &p);
        xml = GetTftpAlgXml(&p, name, comment, disabled, &notes);
        break;
    }
    case AlgKind::Sip: {
        SipAlgParams p;
        ParseSipAlgParams(m_params, &p, &unread);
        xml = GetSipAlgXml(&p, name, comment, disabled);
        break;
    }
    case AlgKind::Pop3: {
        Pop3AlgParams p;
        ParsePop3AlgParams(m_params, &p, &unread);
        xml = GetPop3AlgXml(&p, name, comment, disabled, &notes);
        break;
    }
    }
    if (!unread.IsEmpty())
        AddCfgMessage(CFGMSG_WARNING, AlgUnreadLineMessage(label, unread.Left(kMaxQuotedLine)));
    // One warning per setting that had to be changed to fit, such as a count of 3000000000 lowered
    // to the signed 32-bit maximum.
    for (const CString& note : notes)
        AddCfgItemMessage(CFGMSG_WARNING, this, note);
    out += xml;
}

// ---- the section ----

CFWCfgALGsSect::CFWCfgALGsSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgNamedRowsSect(document, parentSection)
{
    SetName("ALGS");
    SetDescription(Cfg_GetSectionDescription("ALG"));
}

CFWCfgItem* CFWCfgALGsSect::CreateItem() { return new CFWCfgALG(this); }

bool CFWCfgALGsSect::IsItemUnique(CFWCfgItem* entry)
{
    // Entries sharing a name still count as different when type or parameters differ, because
    // IsSameAlg compares those too.
    return entry && IsUniqueAmongSameName(entry, &CFWCfgALG::IsSameAlg);
}

bool CFWCfgALGsSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadNamedRows(
        ParserRows<CfgAlgRec>{Cfg_GetAlgCount(), Cfg_GetAlg},
        [&](const CfgOrigin& origin, const CfgAlgRec& record) -> RowAnswer {
            // A definition without a name line has no line and nothing to be named by.
            if (origin.line == 0)
                return RowAnswer::LeftOut();
            auto* alg = static_cast<CFWCfgALG*>(CreateItem());
            if (!alg)
                return nullptr;
            // A definition switched off in the 8.x text stays off.
            alg->SetDisabled(origin.disabled);
            // The type must be set before the parameters: SetParams links network objects only if
            // the entry is already known to be H.323.
            alg->SetName(FieldText(record.name));
            alg->SetType(FieldText(record.type));
            alg->SetParams(record.settings ? record.settings : "");
            return alg;
        },
        false);
}

// Repeats the linking done while parsing, for objects that could not be found by name at that
// time.
int CFWCfgALGsSect::Link()
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (auto* alg = dynamic_cast<CFWCfgALG*>(GetItem(i)))
            alg->LinkNetObjects();
    }
    return 0;
}

CString CFWCfgALGsSect::GetHeader(int flags)
{
    CString header;
    // The description only over definitions; no line with the section's name.
    if (HasUsedObjects(true, GetDocument())) {
        header = GetDescription(flags);
        if ((flags & CFGWRITE_XML) && !header.IsEmpty())
            header += "\r\n";
    }
    // Written even without definitions, so that the footer's end marker has its counterpart.
    if (flags & CFGWRITE_XML)
        header += "<!-- ALG:s -->\r\n";
    return header;
}

CString CFWCfgALGsSect::GetFooter(int flags)
{
    // Each 8.x block ends with its own END.
    if (!(flags & CFGWRITE_XML))
        return CString();
    CString footer;
    // Messages filed while the entries were written come out here, between the last element and
    // the end marker; flushing them at this point keeps them with this section.
    CString messages = FlushCfgMessages();
    if (!messages.IsEmpty())
        footer += "\r\n" + messages + "\r\n";
    footer += "<!-- END -->\r\n";
    return footer;
}

bool CFWCfgALGsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // Set before the base class writes, because AppendXml reads it through GetWrittenDocument
    // during that call. The last document of the list is taken, or the section's own if the list
    // is empty. It is cleared afterwards so that no pointer outlives the write.
    m_writtenDocument = documents.empty() ? GetDocument() : documents.back();
    bool written = CFWCfgNamedRowsSect::Write(out, documents, flags);
    m_writtenDocument = nullptr;
    return written;
}

// Each entry decides for itself whether it is affected; types other than H.323 return at once.
void CFWCfgALGsSect::RenameNetObject(CFWCfgNetObject* object, const CString& oldName)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (auto* alg = dynamic_cast<CFWCfgALG*>(GetItem(i)))
            alg->RenameNetObject(object, oldName);
    }
}

int CFWCfgALGsSect::RenameCertificate(CFWCfgItem*, const CString&) { return GetItemCount(); }
