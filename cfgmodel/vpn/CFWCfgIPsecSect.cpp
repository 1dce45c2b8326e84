/*
 * Holds the algorithm and lifetime objects that proposals share, and writes the IPSEC group around
 * its sub-sections. The Add methods search the parent group, then this one, and create an object
 * when neither has an equal one, so equal settings share one object and one name. At a write the
 * Collect methods gather the distinct objects, and their ALGORITHM and LIFE lines go out ahead of
 * the sub-sections that refer to them. The sub-section base at the end drops rows that repeat an
 * earlier one and has the group count them.
 */
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/vpn/CFWCfgCfgModePool.h"
#include "cfgmodel/vpn/CFWCfgIDLists.h"
#include "cfgmodel/auth/CFWCfgLDAPServer.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"
#include "cfgmodel/vpn/CFWCfgIPsecTunnel.h"
#include "cfgmodel/vpn/CFWCfgPropLists.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Lowers ASCII letters and leaves other bytes as they are. The name sets hold keys in this form,
// so each lookup and insert has to go through it.
std::string LowerKey(const CString& text)
{
    std::string key(text.View());
    for (char& c : key)
        c = fl::AsciiLower(c);
    return key;
}

// Appends the object unless one of that name (any case) is there already.
template <class T>
void AppendDistinct(std::vector<T*>& out, T* object, const CString& name)
{
    // The first object of a name stays. Since the Collect methods add the parent group's objects
    // first, a local object of the same name is the one left out.
    for (T* present : out) {
        if (present->GetName().CompareNoCase(name) == 0)
            return;
    }
    out.push_back(object);
}

// Compares the type text exactly, while FindByAlgName below ignores case.
template <class Alg, class Registry>
Alg* FindByType(const Registry& registry, const char* type)
{
    for (const auto& alg : registry) {
        if (alg->GetTypeText() == type)
            return alg.get();
    }
    return nullptr;
}

template <class Alg, class Registry>
Alg* FindByAlgName(const Registry& registry, const char* name)
{
    for (const auto& alg : registry) {
        if (alg->GetName().CompareNoCase(name) == 0)
            return alg.get();
    }
    return nullptr;
}

// With SHA1 taken the answer is SHA1_2, and with that taken too it is SHA1_3. The name is not
// reserved here: the caller must insert it into the set, or the next call would return it again.
CString MakeUniqueName(const std::unordered_set<std::string>& taken, const CString& base)
{
    if (!taken.count(LowerKey(base)))
        return base;
    CString candidate;
    for (unsigned n = 2; n <= 65534; ++n) {
        candidate.Format("%s_%u", static_cast<const char*>(base), n);
        if (!taken.count(LowerKey(candidate)))
            break;
    }
    return candidate;
}

// A sub-section of the group by its section name (the group's own, not the parent's).
CFWCfgSect* OwnSubSect(const CFWCfgSect& group, const char* name)
{
    for (int i = 0; i < group.GetSubSectCount(); ++i) {
        if (group.GetSubSect(i)->GetName().CompareNoCase(name) == 0)
            return group.GetSubSect(i);
    }
    return nullptr;
}

}  // namespace

// Seconds come first: 28800 seconds and 0 kilobytes give L28800_0. The underscore keeps different
// pairs apart, so comparing names in CollectLifes amounts to comparing the pairs.
CString CFWCfgIPsecLife::GetName() const
{
    CString name;
    name.Format("L%u_%u", m_softSeconds, m_softKilobytes);
    return name;
}

CFWCfgIPsecSect::CFWCfgIPsecSect(CFWCfg* document, CFWCfgSect* parentGroup) : CFWCfgSect(document, parentGroup)
{
    SetName("IPSEC");
    SetDescription(Cfg_GetSectionDescription("IPSEC"));
    SetFlags(kGroup | kInitValue);
    // Without a document the group stays empty of sub-sections.
    if (!document)
        return;
    CFWCfgIPsecSect* parent = GetParentGroup();
    // Null without a parent group, in which case the sub-section has no parent to search.
    auto inherited = [parent](const char* name) { return parent ? parent->FindByName(name, false) : nullptr; };
    AddSubSect(new CFWCfgRemoteIDSect(document, this, inherited("REMOTEID")));
    AddSubSect(new CFWCfgPSKSect(document, this, inherited("PSK")));
    AddSubSect(new CFWCfgDirServiceSect(document, this, inherited("DIRSERVICE")));
    AddSubSect(new CFWCfgCfgModePoolSect(document, this));
    AddSubSect(new CFWCfgIDListsSect(document, this, inherited("IDLISTS")));
    AddSubSect(new CFWCfgIKEPropListsSect(document, this, inherited("IKE_PROPLISTS")));
    AddSubSect(new CFWCfgIPsecPropListsSect(document, this, inherited("IPSEC_PROPLISTS")));
    // Loading a tunnel looks up lists, keys and the pool by name, so the sub-sections that hold
    // them have to be filled before this one.
    AddSubSect(new CFWCfgVPNIfacesSect(document, this));
}

// The sub-sections go first (the section base), while the objects their entries name live.
CFWCfgIPsecSect::~CFWCfgIPsecSect() { DeleteAllSubSects(); }

// Null when there is no parent section or when it is of another class; callers take both as having
// no parent group.
CFWCfgIPsecSect* CFWCfgIPsecSect::GetParentGroup() const
{
    return dynamic_cast<CFWCfgIPsecSect*>(GetParentSection());
}

bool CFWCfgIPsecSect::HasVpn() const { return GetDocument() && GetDocument()->HasCapability("VPN"); }

CString CFWCfgIPsecSect::TunnelsWithoutVpn(CFWCfg* document)
{
    const uint32_t count = Cfg_GetTunnelCount();
    if (!document || !count)
        return CString();
    // The record holds the XAUTH password: wiped when done, the root list freed per row.
    auto record = std::make_unique<CfgTunnelRec>();
    // The guard wipes the record on each way out of the function, not just at the end of the loop.
    const CfgRecordWipe<CfgTunnelRec> wipe(record.get());
    CString names;
    uint32_t read = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CfgOrigin origin{};
        if (!Cfg_GetTunnel(&origin, record.get(), i))
            continue;
        // Counts the rows that could be read, which may be fewer than count, and puts a comma
        // before each name but the first.
        if (read++)
            names += ", ";
        names += FieldText(record->name);
        document->AddUnconvertedLineOnce(static_cast<uint32_t>(origin.line));
        Cfg_FreeTunnel(&record->auth);
    }
    CString text;
    // One row gives "1 tunnel is not converted", two give "2 tunnels are not converted".
    text.Format("IPSEC: This Wardhollow has no VPN capability: %u tunnel%s not converted (%s)",
                read, read == 1 ? " is" : "s are", static_cast<const char*>(names));
    return text;
}

// The parameters run minimum, preferred, maximum, unlike the cipher's name, which puts the default
// size first. The constructor fills the sizes from the cipher table; they are overwritten before
// the object is stored, so a later FindCipher compares the configured sizes.
CFWCfgCipherAlg* CFWCfgIPsecSect::AddCipher(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum)
{
    const int32_t id = type && *type ? FindAlgId(type, CfgAlgTable::Ciphers) : -1;
    if (id < 0)
        return nullptr;
    if (CFWCfgIPsecSect* parent = GetParentGroup()) {
        if (CFWCfgCipherAlg* found = parent->FindCipher(type, minimum, preferred, maximum))
            return found;
    }
    if (CFWCfgCipherAlg* found = FindCipher(type, minimum, preferred, maximum))
        return found;
    auto cipher = std::make_unique<CFWCfgCipherAlg>(id, "");
    cipher->m_minKeySize = minimum;
    cipher->m_defaultKeySize = preferred;
    cipher->m_maxKeySize = maximum;
    // The registry owns the cipher through a pointer of its own, so the raw pointers handed out
    // stay valid when the vector grows.
    m_ciphers.push_back(std::move(cipher));
    return m_ciphers.back().get();
}

// All three sizes count: 128/128/256 and 128/256/256 of one type are two ciphers.
CFWCfgCipherAlg* CFWCfgIPsecSect::FindCipher(const char* type, uint32_t minimum, uint32_t preferred,
                                             uint32_t maximum) const
{
    for (const auto& cipher : m_ciphers) {
        if (cipher->GetTypeText().CompareNoCase(type) == 0 && cipher->m_minKeySize == minimum &&
            cipher->m_defaultKeySize == preferred && cipher->m_maxKeySize == maximum)
            return cipher.get();
    }
    return nullptr;
}

CFWCfgHashAlg* CFWCfgIPsecSect::AddHash(const char* type)
{
    const int32_t id = type && *type ? FindAlgId(type, CfgAlgTable::Hashes) : -1;
    if (id < 0)
        return nullptr;
    // An equal object of the parent group is shared and not copied; the parent's FindHash looks at
    // the parent's own registry and goes no further up.
    if (CFWCfgIPsecSect* parent = GetParentGroup()) {
        if (CFWCfgHashAlg* found = parent->FindHash(type))
            return found;
    }
    if (CFWCfgHashAlg* found = FindHash(type))
        return found;
    // The name comes from the 9.x table while the search above goes by the type text. If two type
    // texts lead to the same 9.x name, the second object gets the suffix _2. The name set must
    // grow together with m_hashes, or the same name could be given twice.
    CString name = MakeUniqueHashName(GetAlgXmlName(id, CfgAlgTable::Hashes));
    m_hashNames.insert(LowerKey(name));
    m_hashes.push_back(std::make_unique<CFWCfgHashAlg>(type, id, name));
    return m_hashes.back().get();
}

// Works as AddHash does, with the HMAC table, registry and name set.
CFWCfgHmacAlg* CFWCfgIPsecSect::AddHmac(const char* type)
{
    const int32_t id = type && *type ? FindAlgId(type, CfgAlgTable::Hmacs) : -1;
    if (id < 0)
        return nullptr;
    if (CFWCfgIPsecSect* parent = GetParentGroup()) {
        if (CFWCfgHmacAlg* found = parent->FindHmac(type))
            return found;
    }
    if (CFWCfgHmacAlg* found = FindHmac(type))
        return found;
    CString name = MakeUniqueHmacName(GetAlgXmlName(id, CfgAlgTable::Hmacs));
    m_hmacNames.insert(LowerKey(name));
    m_hmacs.push_back(std::make_unique<CFWCfgHmacAlg>(type, id, name));
    return m_hmacs.back().get();
}

CFWCfgHashAlg* CFWCfgIPsecSect::FindHash(const char* type) const { return FindByType<CFWCfgHashAlg>(m_hashes, type); }
CFWCfgHmacAlg* CFWCfgIPsecSect::FindHmac(const char* type) const { return FindByType<CFWCfgHmacAlg>(m_hmacs, type); }

CFWCfgHashAlg* CFWCfgIPsecSect::FindHashByName(const char* name) const
{
    return FindByAlgName<CFWCfgHashAlg>(m_hashes, name);
}

CFWCfgHmacAlg* CFWCfgIPsecSect::FindHmacByName(const char* name) const
{
    return FindByAlgName<CFWCfgHmacAlg>(m_hmacs, name);
}

CString CFWCfgIPsecSect::MakeUniqueHashName(const CString& base) const { return MakeUniqueName(m_hashNames, base); }
CString CFWCfgIPsecSect::MakeUniqueHmacName(const CString& base) const { return MakeUniqueName(m_hmacNames, base); }

// Needs no name set: the name follows from the two numbers, and a pair already present is reused.
CFWCfgIPsecLife* CFWCfgIPsecSect::AddLife(uint32_t kilobytes, uint32_t seconds)
{
    if (CFWCfgIPsecSect* parent = GetParentGroup()) {
        if (CFWCfgIPsecLife* found = parent->FindLife(kilobytes, seconds))
            return found;
    }
    if (CFWCfgIPsecLife* found = FindLife(kilobytes, seconds))
        return found;
    m_lifes.push_back(std::make_unique<CFWCfgIPsecLife>(kilobytes, seconds));
    return m_lifes.back().get();
}

CFWCfgIPsecLife* CFWCfgIPsecSect::FindLife(uint32_t kilobytes, uint32_t seconds, int* index) const
{
    for (size_t i = 0; i < m_lifes.size(); ++i) {
        if (m_lifes[i]->m_softKilobytes == kilobytes && m_lifes[i]->m_softSeconds == seconds) {
            // The index is written on a hit; after a null answer the caller's variable is
            // unchanged.
            if (index)
                *index = static_cast<int>(i);
            return m_lifes[i].get();
        }
    }
    return nullptr;
}

// Lists and tunnels are what counts here; a group that holds just keys, remote identities or ID
// lists answers false.
bool CFWCfgIPsecSect::HasOwnVpnObjects()
{
    for (const char* name : {"IPSEC_PROPLISTS", "IKE_PROPLISTS", "VPNIFACES"}) {
        CFWCfgSect* subSect = OwnSubSect(*this, name);
        if (subSect && subSect->HasUsedObjects(false, nullptr))
            return true;
    }
    return false;
}

// All four Collect methods ask this one question, so ciphers, hashes, HMACs and lifetimes of the
// parent are taken in or left out together. The parent asks it again for its own parent.
bool CFWCfgIPsecSect::ParentTakesPart()
{
    return GetParentGroup() && GetDocument() && (GetDocument()->IsDomain() || HasOwnVpnObjects());
}

void CFWCfgIPsecSect::CollectCiphers(std::vector<CFWCfgIPsecAlg*>& out)
{
    if (ParentTakesPart())
        GetParentGroup()->CollectCiphers(out);
    // Ciphers are gathered through the lists and not from m_ciphers, so one that no list uses is
    // not defined in the text.
    for (const char* name : {"IPSEC_PROPLISTS", "IKE_PROPLISTS"}) {
        CFWCfgSect* lists = OwnSubSect(*this, name);
        for (int i = 0; lists && i < lists->GetItemCount(); ++i) {
            // Entries of another class give null here and are passed over. The inner loop ends at
            // the first position without a cipher.
            auto* list = dynamic_cast<CFWCfgPropListBase*>(lists->GetItem(i));
            for (int k = 0; list && list->GetCipher(k); ++k) {
                CFWCfgCipherAlg* cipher = list->GetCipher(k);
                // The 8.x text defines only the ciphers its proposals name.
                if (list->WritesCipherInText(cipher->GetId()))
                    AppendDistinct<CFWCfgIPsecAlg>(out, cipher, cipher->GetName());
            }
        }
    }
}

void CFWCfgIPsecSect::CollectHashes(std::vector<CFWCfgIPsecAlg*>& out)
{
    if (ParentTakesPart())
        GetParentGroup()->CollectHashes(out);
    // The whole registry is taken, without asking whether a list still names the hash.
    for (const auto& hash : m_hashes)
        AppendDistinct<CFWCfgIPsecAlg>(out, hash.get(), hash->GetName());
}

void CFWCfgIPsecSect::CollectHmacs(std::vector<CFWCfgIPsecAlg*>& out)
{
    if (ParentTakesPart())
        GetParentGroup()->CollectHmacs(out);
    for (const auto& hmac : m_hmacs)
        AppendDistinct<CFWCfgIPsecAlg>(out, hmac.get(), hmac->GetName());
}

void CFWCfgIPsecSect::CollectLifes(std::vector<CFWCfgIPsecLife*>& out)
{
    if (ParentTakesPart())
        GetParentGroup()->CollectLifes(out);
    for (const auto& life : m_lifes)
        AppendDistinct<CFWCfgIPsecLife>(out, life.get(), life->GetName());
}

bool CFWCfgIPsecSect::Parse()
{
    return ParseSubSects();
}

// Each sub-section is linked even after a failure. Results 2, -1 and 3 add up to 4, so the failure
// is kept in a flag of its own and the answer is -1.
int CFWCfgIPsecSect::Link()
{
    int sum = 0;
    bool failed = false;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        const int result = GetSubSect(i)->Link();
        failed = failed || result == -1;
        sum += result;
    }
    return failed ? -1 : sum;
}

bool CFWCfgIPsecSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (!HasVpn())
        return false;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (GetSubSect(i)->HasUsedObjects(withParents, document))
            return true;
    }
    // The parent group is asked only when the caller passes a document; HasOwnVpnObjects passes
    // none to the sub-sections it asks.
    return document && GetParentGroup() && GetParentGroup()->HasUsedObjects(withParents, document);
}

void CFWCfgIPsecSect::ReportUnconverted() const
{
    if (m_merged == 0)
        return;
    AddCfgMessageOnce(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_IPSEC_NOT_WRITTEN, "IPSEC",
                                                       static_cast<unsigned long>(m_merged)));
}

bool CFWCfgIPsecSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    // Leaving out the section for lack of the capability is a success, not a failed write.
    if (!HasVpn())
        return true;
    // Header, footer and the count of merged entries belong to the document that
    // JoinWrittenDocuments answers with; another document's group adds just its content inside
    // that frame.
    const bool own = JoinWrittenDocuments(documents) == GetDocument();
    if (own)
        out += GetHeader(flags);
    if (!(flags & CFGWRITE_XML)) {
        std::vector<CFWCfgIPsecAlg*> algs;
        CollectCiphers(algs);
        for (CFWCfgIPsecAlg* alg : algs) {
            // The cast holds because CollectCiphers puts nothing but cipher objects into the list.
            auto* cipher = static_cast<CFWCfgCipherAlg*>(alg);
            // The cipher with table id 6 is written without key sizes; the other ciphers state all
            // three.
            if (cipher->GetId() == 6)
                out.AppendFormat("  ALGORITHM %s CIPHER TYPE \"%s\"\r\n", static_cast<const char*>(cipher->GetName()),
                                 static_cast<const char*>(cipher->GetTypeText()));
            else
                out.AppendFormat("  ALGORITHM %s CIPHER TYPE \"%s\" DEFAULT_KEY_SIZE %u MIN_KEY_SIZE %u MAX_KEY_SIZE %u\r\n",
                                 static_cast<const char*>(cipher->GetName()),
                                 static_cast<const char*>(cipher->GetTypeText()), cipher->m_defaultKeySize,
                                 cipher->m_minKeySize, cipher->m_maxKeySize);
        }
        out += "\r\n";
        const char* kinds[] = {"HASH", "HMAC"};
        for (int kind = 0; kind < 2; ++kind) {
            // The Collect methods append, so the list must be emptied or the ciphers would be
            // written again as hashes, and the hashes as HMACs.
            algs.clear();
            if (kind == 0)
                CollectHashes(algs);
            else
                CollectHmacs(algs);
            for (CFWCfgIPsecAlg* alg : algs)
                out.AppendFormat("  ALGORITHM %s %s TYPE \"%s\"\r\n", static_cast<const char*>(alg->GetName()),
                                 kinds[kind], static_cast<const char*>(alg->GetTypeText()));
            out += "\r\n";
        }
        std::vector<CFWCfgIPsecLife*> lifes;
        CollectLifes(lifes);
        for (CFWCfgIPsecLife* life : lifes)
            out.AppendFormat("  LIFE %s SOFT %u %u HARD %u %u\r\n", static_cast<const char*>(life->GetName()),
                             life->m_softSeconds, life->m_softKilobytes, life->m_hardSeconds, life->m_hardKilobytes);
        out += "\r\n";
    }
    // The definitions above have to come first, because the lines written here refer to them by
    // name.
    for (int i = 0; i < GetSubSectCount(); ++i)
        GetSubSect(i)->Write(out, documents, flags);
    if (own) {
        ReportUnconverted();
        out += GetFooter(flags);
    }
    return true;
}

// The footer pointer is stored, not its text, so it must outlive the section; a string literal
// does.
CFWCfgIPsecSubSect::CFWCfgIPsecSubSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection,
                                       const char* name, const char* footer)
    : CFWCfgSect(document, parentSection), m_owner(owner), m_footer(footer)
{
    SetName(name);
}

bool CFWCfgIPsecSubSect::CheckNameFree(CFWCfgItem* entry)
{
    // A clash arrives as an exception. It is handed to the handler and turned into false, so one
    // bad name does not stop a load.
    try {
        return ValidateItem(entry);
    } catch (CFWCfgItemException* e) {
        HandleCfgItemException(e);
        return false;
    }
}

// After a false answer the entry is deleted and the caller must not touch it. A name clash alone
// does not drop an entry: the result of CheckNameFree is ignored and the entry is marked as
// present.
bool CFWCfgIPsecSubSect::KeepLoaded(CFWCfgItem* entry, bool checkName)
{
    if (!IsItemUnique(entry)) {
        entry->DoDelete();
        if (m_owner)
            m_owner->NoteMerged();
        return false;
    }
    if (checkName)
        CheckNameFree(entry);
    entry->SetPresent(1);
    return true;
}

bool CFWCfgIPsecSubSect::IsUniqueInParent(CFWCfgItem* entry)
{
    return GetParentSection() ? GetParentSection()->IsItemUnique(entry) : true;
}
