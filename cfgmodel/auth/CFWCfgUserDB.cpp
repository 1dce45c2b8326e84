/*
 * Holds the local user databases of a configuration: loads them from parser rows, checks them and
 * writes them as cfg text or XML. The group's Parse creates one section per database, lets the
 * sections load their users and then drops duplicates; its Write handles the parent section first,
 * then its own databases. A user carries two password texts, the one it was given and the one that
 * goes out. The second is settled by PrepareWrittenPassword, which the database's Write calls
 * before it asks for a user's text. When that second text is empty although a password exists,
 * encoding has failed.
 */
#include "cfgmodel/auth/CFWCfgUserDB.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPassword.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "foundation/SecretWipe.h"

namespace {

// Handed to SetDescription by the group's constructor; the group's Write puts the description
// ahead of the databases, and only for the document being written, not again for its parents.
const char kDescription[] =
    "################### USERDB - Local User Database \r\n"
    "#Syntax:\r\n"
    "# NAME <dbname>  -- On one line\r\n"
    "# USERNAME \"<name>\" PASSWORD \"<pw>\" [IPPOOL { POOL <ip> }] [ROUTE { NET <netobj> METRIC <n> }] "
    "[GROUPS \"<group1[, group2, ...]>\"] -- One line for each user\r\n"
    "#   Where POOL <ip> is the ipaddress to assign to the user and NET <netobj> are route(s) with METRIC <n> to "
    "add for this user, when logging in via PPTP/L2TP.\r\n";

// Backslashes and double quotes in names and passwords from this version on.
constexpr uint32_t kQuotesVersion = 8500100;

// The parser keeps at most this many characters of a password.
constexpr int kPasswordFieldMax = 127;

// The encoded text of at most 127 characters of the password fills at most this much.
constexpr size_t kEncodedSize = 128;

}  // namespace

// ---- users ----

CFWCfgUser::CFWCfgUser(CFWCfgSect* section) : CFWCfgItem(section), m_ipPool(this), m_routeNet(this) {}

// Either member can hold the password in clear, so both are wiped before their memory is released.
CFWCfgUser::~CFWCfgUser()
{
    WipeSecretText(m_password);
    WipeSecretText(m_writtenPassword);
}

// The old text is wiped before the assignment, which could otherwise release its buffer with the
// password still in it. For the same reason the argument must not be m_writtenPassword itself: it
// would be wiped before it is copied.
void CFWCfgUser::SetWrittenPassword(const CString& text)
{
    WipeSecretText(m_writtenPassword);
    m_writtenPassword = text;
}

// When SetSecret returns false, nothing else is touched, so an encoding made earlier and the cut
// mark both survive.
void CFWCfgUser::SetPassword(const CString& password)
{
    if (!SetSecret(m_password, password))
        return;
    // The mark belongs to the password just replaced. Parse therefore sets its own mark after this
    // call, not before.
    m_passwordCut = false;
    // What goes out is decided when the user is written, with the key of that moment.
    if (m_writtenPassword != m_password)
        SetWrittenPassword(m_password);
}

// Settles m_writtenPassword for one write; m_password is never changed here. An outgoing text that
// is not yet an encoding is worked out afresh on each call, so a key set between two writes takes
// effect on the second. Without a key, "pw" goes out as it is, while " pw" takes the encoding path
// because of its leading blank.
void CFWCfgUser::PrepareWrittenPassword(const PasswordEncodingKey& key)
{
    // One that is an encoding already goes as it is.
    if (m_password.IsEmpty() || IsEncodedPassword(m_writtenPassword))
        return;
    // Without a key the clear text goes out, unless it has blanks at its ends: it would lose
    // them on the way back in (the gateway trims it), so the whole password is encoded, never
    // a trimmed copy, and cannot be written without the key.
    if (!key.IsValid() && !HasOuterSpace(m_password)) {
        // The two can differ here when an earlier attempt at encoding failed and left the outgoing
        // text empty; the clear text is then put back.
        if (m_writtenPassword != m_password)
            SetWrittenPassword(m_password);
        return;
    }
    char encoded[kEncodedSize] = {};
    // Stays empty when Encrypt fails. That empty text is the mark of failure that Validate and
    // AppendXml look for, so no half-made encoding may be stored in its place.
    CString written;
    if (key.Encrypt(encoded, sizeof encoded, m_password))
        written = encoded;
    // The buffer is wiped whether or not Encrypt succeeded, and over its full size rather than
    // just the length of the result.
    Secret_Wipe(encoded, sizeof encoded);
    SetWrittenPassword(written);
    WipeSecretText(written);
}

// Tells the two causes of an empty outgoing text apart. Length is tested first, because setting a
// key would not help a password that is too long; a password of exactly kEncodedPasswordMax
// characters still fits and gets the general message.
CString CFWCfgUser::GetNotEncodedText() const
{
    // The encoding's output has room for so many characters only: a key cannot help.
    if (static_cast<size_t>(m_password.GetLength()) > kEncodedPasswordMax) {
        CString text;
        text.Format("The password is longer than the %zu characters the password encoding holds; the user is left "
                    "out. Set a new password for it on the 9.x side.",
                    kEncodedPasswordMax);
        return text;
    }
    return LoadStringFormat(IDS_CFG_PASSWORD_NOT_ENCRYPTED);
}

// Called from one place for each output form: the database's Write for cfg text, AppendXml for
// XML. Calling it in both for the same form would give the WARNING twice.
void CFWCfgUser::NoteCutPassword() const
{
    if (!m_passwordCut)
        return;
    CString text;
    text.Format("The password is longer than the %d characters a password may have; only its first %d are kept "
                "and written. Set a new password for the user.",
                kPasswordFieldMax, kPasswordFieldMax);
    AddCfgItemMessage(CFGMSG_WARNING, this, text);
}

// Names and groups are compared without regard to case, passwords exactly. The outgoing password
// is left out of the comparison, since it depends on the key and on whether the user has been
// written yet. A null other is unequal.
bool CFWCfgUser::IsEqualUser(const CFWCfgUser* other) const
{
    return other && IsEqual(other) && m_name.CompareNoCase(other->m_name) == 0 &&
           m_password == other->m_password && m_groups.CompareNoCase(other->m_groups) == 0 &&
           ItemsEqual(GetIpPool(), other->GetIpPool()) && ItemsEqual(GetRouteNet(), other->GetRouteNet()) &&
           m_routeMetric == other->m_routeMetric;
}

bool CFWCfgUser::Validate()
{
    // Clears the text of an earlier run, so that a user that now passes does not keep an old
    // error.
    SetErrorText(CString());
    CFWCfg* document = GetDocument();
    // The quote rules need a document to take the version from; a user without one is held to the
    // stricter rules. Version 8500100 itself already allows backslashes and quotes, 8500099 does
    // not.
    const bool quotes = document && document->GetFirmwareVersion() >= kQuotesVersion;
    const int quoteRules = quotes ? CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK : 0;
    CString error;
    if (!ValidateStringValue(m_name, LoadStringFormat(IDS_CFG_USERNAME), 32, error, CFGSTR_BLANKS_OK | quoteRules) ||
        !ValidateStringValue(m_password, LoadStringFormat(IDS_CFG_PASSWORD), 128, error, quoteRules)) {
        SetErrorText(error);
        return false;
    }
    // Refuses a user whose last encoding failed. The result thus depends on the latest SetPassword
    // or PrepareWrittenPassword, not on the given password alone.
    if (m_writtenPassword.IsEmpty()) {
        SetErrorText(GetNotEncodedText());
        return false;
    }
    // Pool and route network may both be missing, but a pool that is set must be a single host, as
    // it is the address handed to this one user.
    if (!ValidateObjectRef(GetIpPool(), IDS_CFG_IP_ADDRESS, IDS_CFG_LOCAL_USER, error,
                           CFGREF_OPTIONAL | CFGREF_SINGLE_HOST) ||
        !ValidateObjectRef(GetRouteNet(), IDS_CFG_NETWORK, IDS_CFG_LOCAL_USER, error, CFGREF_OPTIONAL)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

// Builds one line ending in CRLF, with absent parts left out, for example USERNAME "bob" PASSWORD
// "pw" GROUPS "staff". The caller adds the indent and any REM, which works only as long as the
// user stays on a single line.
CString CFWCfgUser::GetCfgText() const
{
    CString line = CString("USERNAME \"") + QuoteCfgString(m_name, 0) + "\" ";
    // The password as read, or its encoding; a user the line gave no password keeps none.
    const CString& password = m_writtenPassword.IsEmpty() ? m_password : m_writtenPassword;
    if (!password.IsEmpty())
        line += CString("PASSWORD \"") + QuoteCfgString(password, 0) + "\" ";
    if (GetIpPool())
        line += CString("IPPOOL { POOL ") + GetIpPool()->GetDisplayText(true) + " } ";
    if (GetRouteNet()) {
        line += CString("ROUTE { NET ") + GetRouteNet()->GetDisplayText(true) + " ";
        // A metric of 0 counts as not given: the route is then written with NET alone. The XML
        // follows the same rule.
        if (m_routeMetric != 0) {
            CString metric;
            metric.Format("METRIC %lu ", static_cast<unsigned long>(m_routeMetric));
            line += metric;
        }
        line += "} ";
    }
    if (!m_groups.IsEmpty())
        line += CString("GROUPS \"") + QuoteCfgString(m_groups, 0) + "\" ";
    return line + "\r\n";
}

// Both password checks come before anything is added to out, so a user left out leaves no partial
// element behind. The note on a cut password follows them and is given only for users that are
// really written.
void CFWCfgUser::AppendXml(CString& out, int)
{
    // 9.x holds no user without a password: left out, and the ERROR says why.
    if (m_password.IsEmpty()) {
        AddCfgItemMessage(CFGMSG_ERROR, this,
                          LoadStringFormat(IDS_CFG_VALUE_REQUIRED, static_cast<const char*>(LoadStringFormat(IDS_CFG_PASSWORD))));
        return;
    }
    if (m_writtenPassword.IsEmpty()) {
        AddCfgItemMessage(CFGMSG_ERROR, this, GetNotEncodedText());
        return;
    }
    NoteCutPassword();
    CString xml = "    <User ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "Password", m_writtenPassword);
    CFWCfg* document = GetDocument();
    if (GetIpPool())
        AppendXmlNetObjectAttr(xml, "IPPool", GetIpPool(), true, document, true);
    // The metric is nested under the route, so a metric without a route network is not written.
    if (GetRouteNet()) {
        AppendXmlNetObjectAttr(xml, "AutoAddRouteNet", GetRouteNet(), true, document, true);
        if (m_routeMetric != 0)
            AppendXmlLimitAttr(xml, "AutoAddRouteMetric", m_routeMetric, this);
    }
    if (!m_groups.IsEmpty())
        AppendXmlAttr(xml, "Groups", m_groups);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
    // It held the password (or its encoding).
    WipeSecretText(xml);
}

// ---- one database ----

CFWCfgUserDBSect::CFWCfgUserDBSect(CFWCfg* document, CFWCfgUserDBListSect* owner, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection), m_owner(owner)
{
    SetFlags(kNamedSubSect | kInitValue);
}

CFWCfgSect* CFWCfgUserDBSect::GetParentObject() const { return m_owner; }

// Users are compared position by position, so two databases with the same users in a different
// order count as different. The name, the disabled state and the number of users are tested first,
// which also keeps the index valid for both lists.
bool CFWCfgUserDBSect::IsEqualDb(CFWCfgUserDBSect* other)
{
    if (!other || GetSubSectName().CompareNoCase(other->GetSubSectName()) != 0 ||
        IsDisabled() != other->IsDisabled() || GetItemCount() != other->GetItemCount())
        return false;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* mine = dynamic_cast<CFWCfgUser*>(GetItem(i));
        auto* theirs = dynamic_cast<CFWCfgUser*>(other->GetItem(i));
        if (!mine || !mine->IsEqualUser(theirs))
            return false;
    }
    return true;
}

// The rows are looked up by the database's name, so the section must have been named before this
// runs; the group's Parse does that when it creates the section.
bool CFWCfgUserDBSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!m_owner || !document)
        return false;
    const CString dbName = GetSubSectName();
    const ParserRows<CfgUserRec> rows{Cfg_GetUserCount(dbName), [&](CfgOrigin* origin, CfgUserRec* record, uint32_t i) {
                                          return Cfg_GetUser(origin, record, dbName, i);
                                      }};
    // The records hold passwords: the loader wipes them.
    return LoadParserRows(*this, rows, [&](const CfgOrigin& origin, const CfgUserRec& record) -> CFWCfgItem* {
        auto* user = static_cast<CFWCfgUser*>(CreateItem());
        if (!user)
            return nullptr;
        user->SetDisabled(origin.disabled);
        user->SetName(FieldText(record.name));
        // The cast gives null for an object that is not a network object, and the user then gets
        // no pool.
        user->SetIpPool(dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.poolAddress))));
        user->SetRouteNet(dynamic_cast<CFWCfgNetObject*>(
            document->FindNetObjectMarking(record.routeNet ? record.routeNet : "", origin.line)));
        user->SetRouteMetric(record.routeMetric);
        CString password = FieldText(record.password);
        user->SetWrittenPassword(password);
        user->SetPassword(password);
        user->SetPasswordCut(record.passwordCut != 0);
        WipeSecretText(password);
        user->SetGroups(FieldText(record.groups));
        return user;
    });
}

// The same loop serves both forms. Auto-created users are skipped, and so are items for which
// WriteCommentGroup returns true.
bool CFWCfgUserDBSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!m_owner || !GetDocument())
        return false;
    JoinWrittenDocuments(documents);
    const bool xml = (flags & CFGWRITE_XML) != 0;
    out += xml ? "<!-- USERDB -->\r\n" : "USERDB\r\n";
    CString comment = GetSubSectComment();
    comment.Trim();
    if (!comment.IsEmpty())
        out += xml ? CString("<!--   #") + XmlCommentText(comment) + " -->\r\n" : CString("  #") + comment + "\r\n";
    if (xml)
        out += CString("  <LocalUserDatabase Name=") + XmlQuote(GetSubSectName()) +
               (IsDisabled() ? " disabled=\"1\">\r\n" : ">\r\n");
    else
        out += CString(IsDisabled() ? "  REM NAME " : "  NAME ") + GetSubSectName() + "\r\n\r\n";
    int commentState = 0;
    CString inClear;
    // One reading of the key decides every password of the write and the WARNING below.
    const PasswordEncodingKey key;
    for (int i = 0; i < GetItemCount(); ++i) {
        CFWCfgItem* user = GetItem(i);
        if (!user || user->IsAutoCreated() || WriteCommentGroup(user, out, commentState, flags))
            continue;
        CfgWritingItemScope writing(user);
        auto* written = dynamic_cast<CFWCfgUser*>(user);
        if (written) {
            written->PrepareWrittenPassword(key);
            // The XML's element tells it where the user is written.
            if (!xml)
                written->NoteCutPassword();
        }
        const CString text = xml ? GetCfgItemXml(user, flags) : user->GetCfgText();
        if (text.IsEmpty())
            continue;
        // In cfg text a disabled user is commented out with REM; in XML the state is part of the
        // element AppendXml builds.
        out += CString("  ") + (!xml && user->IsDisabled() ? "REM " : "") + text;
        // Named, never shown: the users whose passwords 9.x receives in clear.
        if (xml && written && !key.IsValid() && !IsEncodedPassword(written->GetWrittenPassword())) {
            if (!inClear.IsEmpty())
                inClear += ", ";
            inClear += written->GetName();
        }
    }
    // Names are collected for XML only, so cfg text never raises this WARNING. It has to be added
    // before the messages are flushed below, or it would not appear beside this database.
    if (!inClear.IsEmpty()) {
        // A key that is set but cannot be used is told as such, with why.
        const CString& unusable = key.GetUnusableReason();
        const CString cause = unusable.IsEmpty()
                                  ? CString("no password-encoding key is set (PasswordEncodingKey)")
                                  : "the password-encoding key set (PasswordEncodingKey) cannot be used: " + unusable;
        AddCfgMessage(CFGMSG_WARNING, GetSubSectName() + ": the passwords of these users are written in clear text, since " +
                                          cause + ": " + inClear);
    }
    if (xml) {
        out += "  </LocalUserDatabase>\r\n";
        // The messages of the database's users stand by it.
        const CString messages = FlushCfgMessages();
        if (!messages.IsEmpty())
            out += CString("\r\n") + messages + "\r\n";
        out += "<!-- END -->";
    } else {
        out += "END";
    }
    out += "\r\n\r\n";
    return true;
}

// ---- the group ----

CFWCfgUserDBListSect::CFWCfgUserDBListSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSectGroup(document, parentSection, 0)
{
    SetName("USERDBLIST");
    SetDescription(kDescription);
    SetFlags(kGroup | kInitValue);
}

// With withParents, a parent section with used objects is enough. Otherwise the group's own
// databases all count when the question is about its own document or parents are not asked for;
// for another document, a database counts only if something in that document refers to it.
bool CFWCfgUserDBListSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents) {
        if (!document)
            return false;
        if (GetParentSection() && GetParentSection()->HasUsedObjects(true, document))
            return true;
    }
    if (GetSubSectCount() > 0 && (document == GetDocument() || !withParents))
        return true;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        CFWCfgSect* db = GetSubSect(i);
        for (int k = 0; k < db->GetReferrerCount(); ++k) {
            CFWCfgObject* referrer = db->GetReferrer(k);
            if (referrer && referrer->GetDocument() == document)
                return true;
        }
    }
    return false;
}

// The databases of the document being written all go out, referred to or not. Those of a parent
// document go out only when a later document in the list refers to them. Parents are written
// first, so inherited databases stand ahead of the document's own.
bool CFWCfgUserDBListSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    const bool own = JoinWrittenDocuments(documents) == document;
    if (own && HasUsedObjects(true, document))
        out += GetDescription(flags) + "\r\n";
    if (GetParentSection())
        GetParentSection()->Write(out, documents, flags);
    for (int i = 0; i < GetSubSectCount(); ++i) {
        CFWCfgSect* db = GetSubSect(i);
        bool used = own;
        for (int k = 0; !used && k < db->GetReferrerCount(); ++k) {
            CFWCfgObject* referrer = db->GetReferrer(k);
            used = referrer && IsLaterDocument(documents, referrer->GetDocument());
        }
        if (used)
            db->Write(out, documents, flags);
    }
    return true;
}

// Looks for an equal database in this group, skipping the section itself, and then in the parent
// groups in turn. A database that merely repeats an inherited one is therefore not unique either.
bool CFWCfgUserDBListSect::IsSubSectUnique(CFWCfgSect* subSect)
{
    auto* db = dynamic_cast<CFWCfgUserDBSect*>(subSect);
    if (!db)
        return false;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        auto* other = dynamic_cast<CFWCfgUserDBSect*>(GetSubSect(i));
        if (other && other != db && db->IsEqualDb(other))
            return false;
    }
    if (auto* parent = dynamic_cast<CFWCfgSectGroup*>(GetParentSection()))
        return parent->IsSubSectUnique(subSect);
    return true;
}

bool CFWCfgUserDBListSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    auto load = [&](const CfgOrigin& origin, const CfgUserDbRec& record) {
        const CString name = FieldText(record.name);
        // The parent's database of the same name, if there is one, becomes the new section's
        // parent.
        CFWCfgSect* parentDb = GetParentSection() ? GetParentSection()->FindSubSect(name) : nullptr;
        auto* db = new CFWCfgUserDBSect(document, this, parentDb);
        AddSubSect(db);
        db->SetName(CString("USERDB_") + name);
        db->RenameSubSect(name);
        db->SetDisabled(origin.disabled);
        return db;
    };
    if (!LoadParserRows(*this, Cfg_GetUserDbCount, Cfg_GetUserDb, load))
        return false;
    // Every database holds its users before any is compared: one compared while still
    // empty would keep a name clash with a copy that then goes.
    const bool parsed = ParseSubSects();
    // The index moves on only when a section stays, because removal shifts the next one into its
    // place. Of equal databases in this group the last survives: with A, B and a copy of A, the
    // first A is removed at index 0, then B and the copy are kept.
    for (int i = 0; i < GetSubSectCount();) {
        CFWCfgSect* db = GetSubSect(i);
        if (!IsSubSectUnique(db) && RemoveSubSect(db))
            continue;
        // A clash reported for one database is handled here, and the loop goes on with the next.
        try {
            CheckUniqueSubSect(db);
        } catch (CFWCfgSubSectException* e) {
            HandleCfgSubSectException(e);
        }
        ++i;
    }
    return parsed;
}
