#include "cfgmodel/core/CFWCfgItem.h"

#include <cstring>
#include <unordered_set>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CfgSharedNames.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgNameWords.h"

static bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CFWCfgItem::CFWCfgItem(CFWCfgSect* section)
{
    if (!section)
        return;
    // Entries a load makes end it unmarked, like every entry (see CFWCfg::IsLoading); one
    // that takes no change keeps the mark it is made with.
    if (CFWCfg* document = section->GetDocument(); document && document->IsLoading()) {
        m_modified = 0;
        m_markHeld = true;
    }
    section->AddItem(this);
}

CFWCfgItem::~CFWCfgItem()
{
    ReleaseReferrers();
    // Normally DoDelete has taken the entry out already.
    if (m_section)
        m_section->RemoveItem(this);
}

int CFWCfgItem::Delete() { return DoDelete(); }
CFWCfgObject* CFWCfgItem::GetOwner() const { return m_section; }

const char* CFWCfgItem::GetNameSz() const
{
    // Kept in the entry so that the pointer outlives the call; no name needs no room.
    CString name = GetName();
    if (name.IsEmpty() && !m_rare)
        return "";
    CString& kept = Rare().nameSz;
    kept = name;
    return kept;
}

bool CFWCfgItem::IsGroup() const { return false; }
bool CFWCfgItem::Validate() { return true; }
bool CFWCfgItem::IsItem() const { return true; }
bool CFWCfgItem::IsAutoCreated() const { return m_autoCreated != 0; }
bool CFWCfgItem::HasPendingError() const { return m_rare && m_rare->pending.active != 0; }
CString CFWCfgItem::GetErrorText() const { return m_rare ? m_rare->errorText : CString(); }

const CString& CFWCfgItem::EmptyText()
{
    static const CString empty;
    return empty;
}

CFWCfgItem::RareParts& CFWCfgItem::Rare() const
{
    return CfgPartMadeOnUse(m_rare);
}

void CFWCfgItem::SetErrorText(const CString& text)
{
    // Most checks end by clearing the text: an entry that never had one keeps nothing.
    if (m_rare || !text.IsEmpty())
        Rare().errorText = text;
}

CFWCfg* CFWCfgItem::GetDocument() const
{
    return m_section ? m_section->GetDocument() : nullptr;
}

bool CFWCfgItem::IsComment() const { return m_commentFlag != 0; }
bool CFWCfgItem::IsDisabled() const { return m_disabled != 0 || m_heldOff; }
CString CFWCfgItem::GetIfaceFieldName(const CFWCfgRefHolder*) const { return "interface"; }
bool CFWCfgItem::TakesIfaceGroup(const CFWCfgRefHolder*) const { return true; }
bool CFWCfgItem::IsSingleAddress() const { return false; }
bool CFWCfgItem::IsNetmask() const { return false; }
bool CFWCfgItem::HasUserAuth() const { return false; }
bool CFWCfgItem::DropsMatches() const { return false; }
bool CFWCfgItem::IsWrittenToXml() const { return true; }
void CFWCfgItem::RenameIfaceInKeptText(const CString&, const CString&, bool) {}
void CFWCfgItem::ListKeptIfaceTexts(std::vector<const CString*>&) const {}
void CFWCfgItem::OnReferencedObjectDeleted(CFWCfgObject*) {}
CString CFWCfgItem::GetName() const { return CString(); }
CString CFWCfgItem::GetUnnamedLabel() const { return CString(); }
void CFWCfgItem::SetName(const CString&) {}
CString CFWCfgItem::GetCfgText() const { return CString(); }

void CFWCfgItem::AppendXml(CString& out, int)
{
    CString sectionName = m_section ? m_section->GetName() : CString();
    CString text = sectionName + "/" + GetName();
    out += CString("<!-- TODO: XML for: ") + XmlCommentText(text) + " -->\r\n";
}

CString GetCfgItemXml(CFWCfgItem* entry, int flags)
{
    CString xml;
    if (entry)
        entry->AppendXml(xml, flags);
    return xml;
}

CString CFWCfgItem::GetDescription(int) const { return CString(); }
bool CFWCfgItem::IsEditable() const { return !IsAutoCreated(); }
void CFWCfgItem::OnModified() {}

void CFWCfgItem::MarkModified(CFWCfgObject* object)
{
    if (object)
        object->SetModified(1);
}

void CFWCfgItem::OnCommentFlag(int) {}

void CFWCfgItem::SetModified(int value)
{
    if (!IsEditable())
        return;
    if (value == 0) {
        m_modified = 0;
        m_markHeld = false;
        return;
    }
    CFWCfg* document = m_section ? m_section->GetDocument() : nullptr;
    // An entry going away with its document takes no mark and passes none on: every entry of
    // the document is deleted with it, and a referrer in another document is marked when its
    // holder lets the entry go. (Passed on, each target deleted before its referrers marked
    // them all again: a receiver group's referrers once per receiver, quadratic.)
    if (document && document->IsDestroying())
        return;
    if (!document || !document->IsLoading())
        m_modified = 1;  // value is not 0 here
    PropagationScope scope;
    if (!BeginModifiedVisit())
        return;
    OnModified();
    if (m_section)
        m_section->SetModified(1);
    if (GetReferrerCount() == 0)
        return;
    for (const Referral& reg : GetRegistrations())
        MarkModified(reg.referrer);
}

int CFWCfgItem::SetDisabled(int disabled)
{
    if (m_disabled == (disabled != 0))
        return 0;
    m_disabled = disabled != 0;
    SetModified(1);
    return 1;
}

void CFWCfgItem::SetCommentFlag(int flag)
{
    OnCommentFlag(flag);
    m_commentFlag = flag != 0;
    if (flag && m_section)
        m_section->m_mayHoldComments = true;
}

void CFWCfgItem::SetRawText(const CString& text)
{
    RareParts& rare = Rare();
    rare.rawText = text;
    rare.rawTextFlag = 1;
}

void CFWCfgItem::StoreName(CString& field, const CString& name)
{
    field = name;
    OnStringStored();
}

void CFWCfgItem::OnStringStored()
{
    if (m_section)
        m_section->QueueReindex(this);
}

int CFWCfgItem::DoDelete()
{
    // Each referring entry is told once, in registration order.
    std::vector<CFWCfgItem*> referrers;
    std::unordered_set<const CFWCfgObject*> seen;
    for (const Referral& reg : GetRegistrations()) {
        if (reg.referrer->IsItem() && seen.insert(reg.referrer).second)
            referrers.push_back(static_cast<CFWCfgItem*>(reg.referrer));
    }
    for (CFWCfgItem* referrer : referrers) {
        // An earlier referrer's reaction may have removed this one.
        if (IsReferrer(referrer))
            referrer->OnReferencedObjectDeleted(this);
    }
    if (m_section)
        m_section->RemoveItem(this);
    delete this;
    return 1;
}

int CFWCfgItem::Rename(CString& nameField, const CString& newName)
{
    if (!m_section)
        return 0;
    // Most names come trimmed: those are used without a trimmed copy.
    const bool trim = HasOuterSpace(newName);
    CString trimmed;
    if (trim) {
        trimmed = newName;
        trimmed.Trim();
    }
    const CString& name = trim ? trimmed : newName;
    // The parser's names always fit, and the XML pass's dot-free names are given back at its end.
    const CFWCfg* document = GetDocument();
    if (!(document && document->IsLoading()) && !IsRenamedForXml())
        RefuseName(name);
    m_section->OnItemRenaming(this, name);
    CString oldName = nameField;
    // Trimmed above already.
    if (!SetSecret(nameField, name))
        return 0;
    m_section->OnItemRenamed(this, oldName);
    return 1;
}

void CFWCfgItem::RefuseName(const CString& name) const { RefuseNameTooLong(name); }

bool CFWCfgItem::IsRenamedForXml() const { return m_rare && !m_rare->savedName.IsEmpty(); }

void CFWCfgItem::RefuseNameTooLong(const CString& name) const
{
    const CFWCfgSect::CfgNameLimit limit = m_section->GetCfgNameLimit();
    if (limit.length == 0 || name.GetLength() <= limit.length)
        return;
    ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                      LoadStringFormat(IDS_CFG_NAME_TOO_LONG, static_cast<const char*>(LoadStringFormat(limit.labelId)),
                                       limit.length));
}

bool CFWCfgItem::IsRenameChecked(const CString& name) const
{
    const char* current = GetNameSz();
    return !IsAutoCreated() && GetDocument() && current && *current && name != current;
}

void CFWCfgItem::RefuseUnreadableName(const CString& name, uint32_t labelId) const
{
    RefuseNameTooLong(name);
    // The parser reads a name up to the next blank and takes only letters, digits, '-', '.' and
    // '_' after a first letter.
    CString checked = name;
    CString error;
    if (!ValidateObjectName(checked, LoadStringFormat(labelId), CFWCfgSect::kCfgNameMax + 1, error,
                            CFGNAME_RESERVED_OK | CFGNAME_NO_TRIM)) {
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr, error);
    }
    if (name.Find('\t') >= 0) {
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                          LoadStringFormat(IDS_CFG_NAME_BAD_CHARS, static_cast<const char*>(name)));
    }
}

void CFWCfgItem::RefuseSharedName(const CString& name, uint32_t labelId, uint32_t places,
                                  const std::vector<const CFWCfgItem*>& passing) const
{
    RefuseUnreadableName(name, labelId);
    if ((places & kCfgNameInIfaceRef) && name.Find('.') >= 0) {
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                          LoadStringFormat(IDS_CFG_NAME_BAD_CHARS, static_cast<const char*>(name)));
    }
    if (((places & kCfgNameFirstOnLine) && Cfg_IsLineWord(name)) ||
        ((places & kCfgNameInIfaceRef) && Cfg_IsEveryIfaceWord(name)) ||
        ((places & kCfgNameInRuleService) && Cfg_FindServiceWord(name))) {
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                          LoadStringFormat(IDS_CFG_NAME_RESERVED, static_cast<const char*>(name)));
    }
    if (NameHolder(*GetDocument(), name, passing) || Cfg_IsBuiltinName(name)) {
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                          LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(name)));
    }
}

void CFWCfgItem::SetPendingError(const CFWCfgItemException* exception)
{
    if (!exception)
        return;
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    Rare().pending.Record(exception->m_code, exception->m_text, exception->m_other);
    document->SetHasErrors(1);
}

void CFWCfgItem::ClearPendingError()
{
    if (m_rare)
        m_rare->pending.Clear();
}

bool CFWCfgItem::IsEqual(const CFWCfgItem* other) const
{
    if (!other)
        return false;
    if (HasRawText() != other->HasRawText())
        return false;
    if (HasRawText() && GetRawText().CompareNoCase(other->GetRawText()) != 0)
        return false;
    return IsComment() == other->IsComment() && IsDisabled() == other->IsDisabled() &&
           IsGroup() == other->IsGroup();
}

bool CFWCfgItem::MakeUniqueName()
{
    // Most names have no dot and stay as they are: they are looked at in place.
    const char* current = GetNameSz();
    if (!current || !*current)
        return false;
    if (IsAsciiLetter(current[0]) && std::strchr(current, '.')) {
        CString name = GetName();
        Rare().savedName = name;
        name.Remove('.');
        TakePassName(m_section ? m_section->MakeFreeName(name) : name);
        return true;
    }
    // A plain name the section says the XML cannot hold is given up like a dotted one.
    if (m_section && m_section->m_mayGiveUpNames) {
        CString passName;
        if (m_section->GivesUpNameForXml(*this, passName)) {
            Rare().savedName = GetName();
            m_section->m_plainNameGivenUp = true;
            TakePassName(passName.IsEmpty() ? m_section->MakeFreeName(GetName()) : passName);
            return true;
        }
    }
    if (m_rare)
        m_rare->savedName.Empty();
    return false;
}

void CFWCfgItem::TakePassName(const CString& name)
{
    SetName(name);
    OnStringStored();
}

void CFWCfgItem::ReapplyName()
{
    if (!m_rare || m_rare->savedName.IsEmpty())
        return;
    if (!GetName().IsEmpty()) {
        SetName(m_rare->savedName);
        OnStringStored();
    }
    // Used once: a later pass that leaves the name alone must not bring it back.
    m_rare->savedName.Empty();
}

// Without the rare parts the comment state is empty in every pass.
bool CFWCfgItem::HasCurrentCommentState() const
{
    return !m_section || !m_rare || m_rare->commentPass == m_section->m_commentPass;
}

void CFWCfgItem::TakeCurrentCommentState()
{
    if (HasCurrentCommentState())
        return;
    // Left from a pass that has ended: cleared now, as the end of that pass would have.
    m_rare->mergedComment.Empty();
    m_rare->commentGroup = 0;
    m_rare->commentPass = m_section->m_commentPass;
}

CString CFWCfgItem::GetComment() const
{
    return m_rare && HasCurrentCommentState() ? m_rare->mergedComment : CString();
}

long CFWCfgItem::GetCommentGroup() const
{
    return m_rare && HasCurrentCommentState() ? m_rare->commentGroup : 0;
}

void CFWCfgItem::MergeComment(CFWCfgItem* previous)
{
    if (previous)
        previous->TakeCurrentCommentState();
    MergeCommentInPass(previous, m_section ? m_section->m_commentPass : m_rare ? m_rare->commentPass : 0);
}

void CFWCfgItem::MergeCommentInPass(CFWCfgItem* previous, uint32_t pass)
{
    if (m_rare && m_rare->commentPass != pass) {
        m_rare->mergedComment.Empty();
        m_rare->commentGroup = 0;
        m_rare->commentPass = pass;
    }
    bool previousIsComment = previous && previous->IsComment();
    int32_t previousGroup = previous && previous->m_rare ? previous->m_rare->commentGroup : 0;
    if (!IsComment()) {
        // Group 0 is what an entry without the rare parts answers.
        if (m_rare || previousGroup != 0)
            Rare().commentGroup = previousGroup;
        if (m_rare)
            m_rare->commentPass = pass;
        return;
    }
    RareParts& rare = Rare();
    rare.commentPass = pass;
    if (previousIsComment) {
        AppendCommentLine(previous->m_rare ? previous->m_rare->mergedComment : CString());
        AppendCommentLine(XmlEscapeText(m_comment, this));
        if (previous->m_rare)
            previous->m_rare->commentGroup = 0;
        rare.commentGroup = previousGroup;
    } else {
        AppendCommentLine(XmlEscapeText(m_comment, this));
        // Group numbers count the comment blocks of one document.
        rare.commentGroup = static_cast<int32_t>(NextCommentGroupId());
    }
}

void CFWCfgItem::AppendCommentLine(const CString& text)
{
    TakeCurrentCommentState();
    if (text.IsEmpty())
        return;
    RareParts& rare = Rare();
    if (m_section)
        rare.commentPass = m_section->m_commentPass;
    if (!rare.mergedComment.IsEmpty())
        rare.mergedComment += "&#13;&#10;";
    rare.mergedComment += text;
}

void CFWCfgItem::ClearComment()
{
    if (!m_rare)
        return;
    m_rare->mergedComment.Empty();
    m_rare->commentGroup = 0;
    if (m_section)
        m_rare->commentPass = m_section->m_commentPass;
}

bool CFWCfgItem::IsUniqueInSection()
{
    try {
        return !m_section || m_section->ValidateItem(this);
    } catch (CFWCfgItemException* e) {
        delete e;
        return false;
    }
}

CString ItemNameOf(const CFWCfgObject* object)
{
    const auto* entry = dynamic_cast<const CFWCfgItem*>(object);
    return entry ? entry->GetName() : CString();
}

namespace {

// One writer for both kinds of output text.
template <class Text>
void AppendEntryState(Text& out, const CFWCfgItem* entry)
{
    if (!entry)
        return;
    if (entry->IsDisabled())
        out += std::string_view(" disabled=\"1\" ");
    if (const long group = entry->GetCommentGroup()) {
        out += std::string_view("CommentGroup=\"");
        out += DecimalDigits(group).View();
        out += std::string_view("\" ");
    }
}

}  // namespace

void AppendXmlEntryState(CString& out, const CFWCfgItem* entry) { AppendEntryState(out, entry); }

void AppendXmlEntryState(std::string& out, const CFWCfgItem* entry) { AppendEntryState(out, entry); }

CString XmlEntryStateAttributes(const CFWCfgItem* entry)
{
    CString attributes;
    AppendXmlEntryState(attributes, entry);
    return attributes;
}

namespace {

// The messages name entries through this reader (the helpers cannot read an entry).
class EntryReader final : public ICfgEntryReader {
public:
    EntryReader() { SetCfgEntryReader(this); }
    CString NameOf(const CFWCfgItem* entry) const override { return entry ? entry->GetName() : CString(); }
    CString UnnamedLabelOf(const CFWCfgItem* entry) const override
    {
        return entry ? entry->GetUnnamedLabel() : CString();
    }
    long PositionOf(const CFWCfgItem* entry) const override
    {
        CFWCfgSect* section = entry ? entry->GetSection() : nullptr;
        return section ? section->IndexOfItem(entry) : -1;
    }
};

// Installed while the program starts, before any entry can exist.
const EntryReader g_entryReader;

}  // namespace
