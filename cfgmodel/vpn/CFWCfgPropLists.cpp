/*
 * Models the IKE and IPsec proposal lists: one base class serves both kinds, and the section's
 * m_ike decides the algorithm tables, keywords and element names. A list holds pointers to cipher,
 * integrity and life objects that it gets from the owning IPSEC group through its section. Parse
 * fills a list from a parser record; GetCfgText multiplies its algorithms out into PROPOSAL lines,
 * and AppendXml folds them into the attributes of one element. A list is one set of ciphers
 * combined with one set of integrity algorithms, so separate proposals are not remembered.
 */
#include "cfgmodel/vpn/CFWCfgPropLists.h"

#include <algorithm>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// These ids are passed to the shared algorithm tables and compared with GetId, so they have to
// agree with both. 0 is a real id (DES here, MD5 below) and cannot stand for "none".
enum : int32_t { kDes = 0, k3Des = 1, kBlowfish = 2, kCast128 = 3, kTwofish = 4, kAes = 5, kNull = 6 };
enum : int32_t { kMd5 = 0, kSha1 = 1, kXcbc = 2 };

// The order of removal, loading and comparison.
constexpr int32_t kCipherOrder[] = {kNull, kDes, k3Des, kCast128, kBlowfish, kTwofish, kAes};
// The order of the written proposals (the null cipher last; IKE lists write none for it).
constexpr int32_t kWriteOrder[] = {kAes, kTwofish, kBlowfish, kCast128, k3Des, kDes, kNull};
// Parse walks this array in step with the record's flags sha1, md5 and xcbc, so a change of order
// has to be made in both places.
constexpr int32_t kIntegrityOrder[] = {kSha1, kMd5, kXcbc};

CString ModeText(uint32_t mode)
{
    switch (mode) {
    case 1:
        return "Transport";
    case 2:
        return "Tunnel";
    case 3:
        return "Both";
    default:
        return CString();
    }
}

CfgAlgTable IntegrityTable(bool ike) { return ike ? CfgAlgTable::Hashes : CfgAlgTable::Hmacs; }

// Callers pass the result of FindCipher or FindIntegrity straight in: a null pointer becomes
// "False", a found algorithm "True".
const char* Bool(bool value) { return value ? "True" : "False"; }

// The record's sizes of a variable-size cipher, kept inside the table's range; a default
// outside the kept range falls back to the table's.
void ClampedSizes(int32_t id, const CfgKeySizes& sizes, uint32_t& minimum, uint32_t& preferred, uint32_t& maximum)
{
    // For example, with a table range of 128 to 256 a record of 64, 192 and 512 (minimum,
    // preferred, maximum) becomes 128, 192 and 256. A preferred size of 64 would then lie below
    // the kept minimum and give way to the table's default.
    const uint32_t tableMin = GetCipherMinKeySize(id);
    const uint32_t tableMax = GetCipherMaxKeySize(id);
    minimum = sizes.minimum >= tableMin ? sizes.minimum : tableMin;
    maximum = sizes.maximum <= tableMax ? sizes.maximum : tableMax;
    preferred = sizes.preferred >= minimum && sizes.preferred <= maximum ? sizes.preferred
                                                                          : GetCipherDefaultKeySize(id);
}

}  // namespace

// ---- sections ----

CFWCfgPropListSectBase::CFWCfgPropListSectBase(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection,
                                               bool ike)
    : CFWCfgIPsecSubSect(document, owner, parentSection, ike ? "IKE_PROPLISTS" : "IPSEC_PROPLISTS", "\r\n"),
      m_ike(ike)
{
    SetFlags(kNamedSubSect | kInitValue);
}

CFWCfgCipherAlg* CFWCfgPropListSectBase::AddCipher(const char* type, uint32_t minimum, uint32_t preferred,
                                                   uint32_t maximum)
{
    CFWCfgIPsecSect* owner = GetOwnerGroup();
    return owner ? owner->AddCipher(type, minimum, preferred, maximum) : nullptr;
}

// The same id is looked up among the hashes for an IKE list and among the HMACs for an IPsec list,
// and the object comes from the matching collection of the group. Null when the section has no
// group.
CFWCfgIPsecAlg* CFWCfgPropListSectBase::AddIntegrity(int32_t id)
{
    CFWCfgIPsecSect* owner = GetOwnerGroup();
    if (!owner)
        return nullptr;
    const CString type = GetAlgCfgName(id, IntegrityTable(m_ike));
    if (m_ike)
        return owner->AddHash(type);
    return owner->AddHmac(type);
}

CFWCfgIPsecLife* CFWCfgPropListSectBase::AddLife(uint32_t kilobytes, uint32_t seconds)
{
    CFWCfgIPsecSect* owner = GetOwnerGroup();
    return owner ? owner->AddLife(kilobytes, seconds) : nullptr;
}

CFWCfgItem* CFWCfgPropListSectBase::CreateItem()
{
    CFWCfgPropListBase* list = nullptr;
    if (m_ike)
        list = new CFWCfgIKEPropList(this);
    else
        list = new CFWCfgIPsecPropList(this);
    return list;
}

// Lists that share a name but differ in algorithms, life or mode are both kept by this test. When
// no equal list is found here, the parent section decides.
bool CFWCfgPropListSectBase::IsItemUnique(CFWCfgItem* entry)
{
    auto* list = dynamic_cast<CFWCfgPropListBase*>(entry);
    if (!list)
        return false;
    // Only lists of the same name can be equal: the name index finds them.
    std::vector<CFWCfgItem*> named;
    GetItemsNamed(list->GetName(), named);
    for (CFWCfgItem* other : named) {
        auto* otherList = dynamic_cast<CFWCfgPropListBase*>(other);
        if (otherList && otherList != list && list->IsEqualList(*otherList))
            return false;
    }
    return IsUniqueInParent(entry);
}

bool CFWCfgPropListSectBase::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Both kinds of list arrive in the same record type, so only the count and the accessor differ
    // and one loader below serves both.
    const ParserRows<CfgProposalListRec> rows =
        m_ike ? ParserRows<CfgProposalListRec>{Cfg_GetIkeProposalListCount(), Cfg_GetIkeProposalList}
              : ParserRows<CfgProposalListRec>{Cfg_GetIpsecProposalListCount(), Cfg_GetIpsecProposalList};
    auto load = [&](const CfgOrigin& origin, const CfgProposalListRec& record) -> RowAnswer {
        auto* list = static_cast<CFWCfgPropListBase*>(CreateItem());
        if (!list)
            return nullptr;
        list->SetDisabled(origin.disabled);
        list->SetName(FieldText(record.name));
        // The constructor has already given the list AES. Without this removal a list that names
        // only 3DES would offer AES as well.
        for (int32_t id : kCipherOrder)
            list->RemoveCipher(id);
        const struct {
            int32_t id;
            int32_t used;
            const CfgKeySizes* sizes;
        } ciphers[] = {
            {kNull, record.nullCipher, nullptr},          {kDes, record.des, nullptr},
            {k3Des, record.des3, nullptr},                {kCast128, record.cast128, nullptr},
            {kBlowfish, record.blowfish, &record.blowfishKeys}, {kTwofish, record.twofish, &record.twofishKeys},
            {kAes, record.aes, &record.aesKeys},
        };
        // Only variable-size ciphers carry sizes in the record; the others have a null `sizes` and
        // take the table's values. The loop follows the order of the array, which becomes the
        // order inside the list.
        for (const auto& cipher : ciphers) {
            if (!cipher.used)
                continue;
            uint32_t minimum = GetCipherMinKeySize(cipher.id);
            uint32_t preferred = GetCipherDefaultKeySize(cipher.id);
            uint32_t maximum = GetCipherMaxKeySize(cipher.id);
            if (cipher.sizes)
                ClampedSizes(cipher.id, *cipher.sizes, minimum, preferred, maximum);
            list->SetCipher(cipher.id, minimum, preferred, maximum);
        }
        const int32_t integrity[] = {record.sha1, record.md5, record.xcbc};
        // The else branch matters as much as the first one: it takes away the SHA-1 of the
        // constructor when the record does not name it.
        for (size_t k = 0; k < 3; ++k) {
            if (integrity[k])
                list->AddIntegrity(kIntegrityOrder[k]);
            else
                list->RemoveIntegrity(kIntegrityOrder[k]);
        }
        list->SetLife(record.lifeKilobytes, record.lifeSeconds);
        if (!m_ike) {
            list->SetMode(static_cast<uint32_t>(record.mode));
            // The model holds the list without its AH and IPComp proposals: its line is not whole.
            list->SetAhOrIpcompProposals(record.ahOrIpcompProposals);
            if (record.ahOrIpcompProposals != 0)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        // The comments before the list's first proposal belong to the list.
        RowAnswer answer(list);
        if (record.firstLine != 0 && record.firstLine < origin.line)
            answer.CommentsBefore(record.firstLine);
        return answer;
    };
    auto keep = [this](CFWCfgItem* entry) { return KeepLoaded(entry, true); };
    return LoadParserRows(*this, rows, load, RowKeeping(keep, false));
}

// ---- lists ----

CFWCfgPropListBase::CFWCfgPropListBase(CFWCfgPropListSectBase* section) : CFWCfgItem(section)
{
    // A list without a section stays bare: no life, cipher or integrity algorithm, which Validate
    // refuses.
    if (!section)
        return;
    // A new list starts out usable: a life of 4096 kilobytes and 3600 seconds, AES with the
    // table's sizes, SHA-1, and tunnel mode for IPsec. Parse has to replace each of these with
    // what the record says.
    m_life = section->AddLife(4096, 3600);
    SetCipher(kAes, GetCipherMinKeySize(kAes), GetCipherDefaultKeySize(kAes), GetCipherMaxKeySize(kAes));
    AddIntegrity(kSha1);
    if (!section->IsIke())
        m_mode = 2;
}

bool CFWCfgPropListBase::IsIke() const { return ListSection() && ListSection()->IsIke(); }

void CFWCfgPropListBase::SetCipher(int32_t id, uint32_t minimum, uint32_t preferred, uint32_t maximum)
{
    SetCipherByType(GetAlgCfgName(id, CfgAlgTable::Ciphers), minimum, preferred, maximum);
}

// Removing first keeps at most one cipher per type and lets a second call change the key sizes.
// The new entry goes to the end, so the position in m_ciphers tells nothing about preference.
void CFWCfgPropListBase::SetCipherByType(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum)
{
    RemoveCipherByType(type);
    if (CFWCfgCipherAlg* cipher = ListSection() ? ListSection()->AddCipher(type, minimum, preferred, maximum) : nullptr) {
        m_ciphers.push_back(cipher);
        MarkModified(this);
    }
}

void CFWCfgPropListBase::RemoveCipher(int32_t id) { RemoveCipherByType(GetAlgCfgName(id, CfgAlgTable::Ciphers)); }

// Compares type names without regard to case. The return right after the erase is needed, because
// erasing makes the iterator invalid; one hit is enough, as SetCipherByType adds no second cipher
// of a type. Only the pointer is dropped, the object itself is not deleted here.
void CFWCfgPropListBase::RemoveCipherByType(const char* type)
{
    for (auto it = m_ciphers.begin(); it != m_ciphers.end(); ++it) {
        if ((*it)->GetFirmwareType().CompareNoCase(type) == 0) {
            m_ciphers.erase(it);
            MarkModified(this);
            return;
        }
    }
}

CFWCfgCipherAlg* CFWCfgPropListBase::FindCipher(int32_t id) const
{
    for (CFWCfgCipherAlg* cipher : m_ciphers) {
        if (cipher->GetId() == id)
            return cipher;
    }
    return nullptr;
}

CFWCfgCipherAlg* CFWCfgPropListBase::GetCipher(int index) const
{
    return index >= 0 && index < static_cast<int>(m_ciphers.size()) ? m_ciphers[static_cast<size_t>(index)] : nullptr;
}

bool CFWCfgPropListBase::HasCipherType(const char* type) const
{
    return std::any_of(m_ciphers.begin(), m_ciphers.end(),
                       [type](const CFWCfgCipherAlg* cipher) { return cipher->GetFirmwareType().CompareNoCase(type) == 0; });
}

// Adding an algorithm twice does nothing. Unlike a cipher it has no sizes to renew, so the present
// entry can stay.
void CFWCfgPropListBase::AddIntegrity(int32_t id)
{
    if (FindIntegrity(id) || !ListSection())
        return;
    if (CFWCfgIPsecAlg* alg = ListSection()->AddIntegrity(id)) {
        m_integrity.push_back(alg);
        MarkModified(this);
    }
}

void CFWCfgPropListBase::RemoveIntegrity(int32_t id)
{
    for (auto it = m_integrity.begin(); it != m_integrity.end(); ++it) {
        if ((*it)->GetId() == id) {
            m_integrity.erase(it);
            MarkModified(this);
            return;
        }
    }
}

CFWCfgIPsecAlg* CFWCfgPropListBase::FindIntegrity(int32_t id) const
{
    for (CFWCfgIPsecAlg* alg : m_integrity) {
        if (alg->GetId() == id)
            return alg;
    }
    return nullptr;
}

// Finds the group through the document. Without a document or an IPSEC section the old life stays.
// Lives are compared by pointer, so the list counts as modified only when it gets another object.
void CFWCfgPropListBase::SetLife(uint32_t kilobytes, uint32_t seconds)
{
    CFWCfg* document = GetDocument();
    auto* group = document ? dynamic_cast<CFWCfgIPsecSect*>(document->FindSection("IPSEC")) : nullptr;
    CFWCfgIPsecLife* life = group ? group->AddLife(kilobytes, seconds) : nullptr;
    if (!life)
        return;
    if (life != m_life)
        MarkModified(this);
    m_life = life;
}

// The soft limits stand for the life of the list; a list without a life answers 0 for both.
uint32_t CFWCfgPropListBase::GetLifeKilobytes() const { return m_life ? m_life->m_softKilobytes : 0; }
uint32_t CFWCfgPropListBase::GetLifeSeconds() const { return m_life ? m_life->m_softSeconds : 0; }

// Goes through the ids in a fixed order instead of comparing the vectors by position, since
// SetCipher moves a changed cipher to the end. Two lists with the same algorithms are equal
// however they were built up.
bool CFWCfgPropListBase::IsEqualList(const CFWCfgPropListBase& other) const
{
    if (!IsEqual(&other) || IsIke() != other.IsIke() || m_name != other.m_name ||
        GetLifeKilobytes() != other.GetLifeKilobytes() || GetLifeSeconds() != other.GetLifeSeconds())
        return false;
    for (int32_t id : kCipherOrder) {
        const CFWCfgCipherAlg* mine = FindCipher(id);
        const CFWCfgCipherAlg* theirs = other.FindCipher(id);
        if (!mine && !theirs)
            continue;
        if (!mine || !theirs || mine->GetTypeText().CompareNoCase(theirs->GetTypeText()) != 0 ||
            mine->m_minKeySize != theirs->m_minKeySize || mine->m_defaultKeySize != theirs->m_defaultKeySize ||
            mine->m_maxKeySize != theirs->m_maxKeySize)
            return false;
    }
    // XCBC-AES counts too: two lists that differ only in it are two lists.
    for (int32_t id : kIntegrityOrder) {
        if ((FindIntegrity(id) != nullptr) != (other.FindIntegrity(id) != nullptr))
            return false;
    }
    return m_mode == other.m_mode;
}

bool CFWCfgPropListBase::WritesCipherInText(int32_t id) const { return !(IsIke() && id == kNull); }

// Writes one PROPOSAL line per pair of cipher and integrity algorithm, then the PROPOSALLIST line
// that names them all. With AES and 3DES, SHA-1 and MD5, and both modes, an IPsec list gets 2 * 2
// * 2 = 8 proposals, numbered 1 to 8 in the order written.
CString CFWCfgPropListBase::GetCfgText() const
{
    const bool ike = IsIke();
    CFWCfgSect* section = GetSection();
    CFWCfg* document = GetDocument();
    // Without an IPSEC section or a section of its own the list writes no proposals, and the
    // PROPOSALLIST line comes out without names.
    const bool canWrite = document && document->FindSection("IPSEC") && section;
    // A disabled list is disabled line by line: the section writer marks the first line.
    const char* rem = IsDisabled() ? "REM " : "";
    CStringArray names;
    CString text;
    unsigned long counter = 1;
    // Every line but the first gets its own REM when the list is disabled; a line without it would
    // be read as active. The first line's indentation is cut off again by the TrimLeft at the end.
    auto lineStart = [&]() {
        const bool first = text.IsEmpty();
        text += "  ";
        if (!first)
            text += rem;
    };
    auto proposal = [&](const CFWCfgCipherAlg* cipher, const CFWCfgIPsecAlg* integrity, uint32_t mode) {
        if (!canWrite)
            return;
        CString name;
        // Generated names must not meet the name of a list, inherited ones included. For the first
        // proposal of list "vpn", "vpn_1" is tried first; if a list has that name, "vpn_1_1" and
        // then "vpn_1_2" follow until one is free.
        name.Format("%s_%lu", static_cast<const char*>(m_name), counter);
        for (unsigned long k = 1; section->FindItemInherited(name, true); ++k)
            name.Format("%s_%lu_%lu", static_cast<const char*>(m_name), counter, k);
        const CString lifeName = m_life ? m_life->GetName() : CString();
        lineStart();
        if (ike)
            text.AppendFormat("PROPOSAL %s IKE CIPHER %s HASH %s LIFE %s\r\n", static_cast<const char*>(name),
                              static_cast<const char*>(cipher->GetName()),
                              static_cast<const char*>(integrity->GetName()), static_cast<const char*>(lifeName));
        else
            text.AppendFormat("PROPOSAL %s ESP %s CIPHER %s HMAC %s LIFE %s\r\n", static_cast<const char*>(name),
                              static_cast<const char*>(ModeText(mode)), static_cast<const char*>(cipher->GetName()),
                              static_cast<const char*>(integrity->GetName()), static_cast<const char*>(lifeName));
        // The name is noted in the same step as its line is written, so the PROPOSALLIST line
        // refers only to proposals that exist. The counter moves on even when the name needed a
        // second suffix.
        names.Add(name);
        ++counter;
    };
    for (int32_t cipherId : kWriteOrder) {
        const CFWCfgCipherAlg* cipher = FindCipher(cipherId);
        if (!cipher || !WritesCipherInText(cipherId))
            continue;
        for (int32_t integrityId : kIntegrityOrder) {
            const CFWCfgIPsecAlg* integrity = FindIntegrity(integrityId);
            if (!integrity)
                continue;
            // Mode 3 means both modes and is spread over two proposals for each pair, tunnel (2)
            // before transport (1). An IKE proposal has no mode, so it takes the other branch.
            if (!ike && m_mode == 3) {
                proposal(cipher, integrity, 2);
                proposal(cipher, integrity, 1);
            } else {
                proposal(cipher, integrity, m_mode);
            }
        }
    }
    // Comes after the proposals it names. A list with no proposals gets here with an empty text,
    // so this becomes the first line and carries no REM of its own.
    lineStart();
    text += CString("PROPOSALLIST ") + m_name + " ";
    for (int i = 0; i < names.GetSize(); ++i)
        text += names[i] + " ";
    text += "\r\n\r\n";
    text.TrimLeft();
    return text;
}

// Speaks up only when XCBC-AES is the sole integrity algorithm and the document lacks the IKEV2
// capability. With MD5 or SHA-1 beside it the list still has something to offer, and no message is
// made.
void CFWCfgPropListBase::ReportXcbcOnly() const
{
    CFWCfg* document = GetDocument();
    if (!FindIntegrity(kXcbc) || FindIntegrity(kMd5) || FindIntegrity(kSha1) || !document ||
        document->HasCapability("IKEV2"))
        return;
    AddCfgItemMessage(CFGMSG_ERROR, this, LoadStringFormat(IDS_CFG_XCBC_NEEDS_IKEV2));
}

void CFWCfgPropListBase::ReportAhOrIpcomp() const
{
    if (IsIke() || m_ahOrIpcompProposals == 0)
        return;
    CString reason;
    reason.Format("its %lu AH or IPComp proposal(s) have no 9.x form: the list offers the algorithms of its ESP "
                  "proposals only",
                  static_cast<unsigned long>(m_ahOrIpcompProposals));
    AddCfgItemMessage(CFGMSG_WARNING, this, reason);
}

// The element holds a flag per algorithm, so neither the order of the ciphers nor the names of the
// proposals reach the XML. The two reports add messages only and do not stop the element from
// being written.
void CFWCfgPropListBase::AppendXml(CString& out, int)
{
    CString xml = IsIke() ? "<IKEAlgorithms " : "<IPsecAlgorithms ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "NULLEnabled", Bool(FindCipher(kNull)));
    AppendXmlAttr(xml, "DESEnabled", Bool(FindCipher(kDes)));
    AppendXmlAttr(xml, "DES3Enabled", Bool(FindCipher(k3Des)));
    const struct {
        int32_t id;
        const char* enabled;
        const char* minimum;
        const char* preferred;
        const char* maximum;
    } sized[] = {
        {kAes, "AESEnabled", "AESMinKeySize", "AESKeySize", "AESMaxKeySize"},
        {kBlowfish, "BlowfishEnabled", "BlowfishMinKeySize", "BlowfishKeySize", "BlowfishMaxKeySize"},
        {kTwofish, "TwofishEnabled", "TwofishMinKeySize", "TwofishKeySize", "TwofishMaxKeySize"},
    };
    for (const auto& row : sized) {
        const CFWCfgCipherAlg* cipher = FindCipher(row.id);
        if (!cipher)
            continue;
        AppendXmlAttr(xml, row.enabled, "True");
        AppendXmlLimitAttr(xml, row.minimum, cipher->m_minKeySize, this, 65535);
        AppendXmlLimitAttr(xml, row.preferred, cipher->m_defaultKeySize, this, 65535);
        AppendXmlLimitAttr(xml, row.maximum, cipher->m_maxKeySize, this, 65535);
    }
    AppendXmlAttr(xml, "CAST128Enabled", Bool(FindCipher(kCast128)));
    AppendXmlAttr(xml, "MD5Enabled", Bool(FindIntegrity(kMd5)));
    AppendXmlAttr(xml, "SHA1Enabled", Bool(FindIntegrity(kSha1)));
    // Without it a list of XCBC-AES alone has no integrity algorithm in 9.x and is disabled.
    if (FindIntegrity(kXcbc))
        AppendXmlAttr(xml, "XCBCEnabled", "True");
    ReportXcbcOnly();
    ReportAhOrIpcomp();
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// Checks the multiple first, then the order of the three sizes, then the table's range, and the
// first failure sets the error text. An AES size of 200 fails at once, as 200 % 64 leaves 8.
// Ciphers without a step (DES, 3DES, CAST-128, null) pass unchecked.
bool CFWCfgPropListBase::CheckKeySizes(const CFWCfgCipherAlg& cipher)
{
    uint32_t step = 0;
    if (cipher.GetId() == kBlowfish || cipher.GetId() == kTwofish)
        step = 8;
    else if (cipher.GetId() == kAes)
        step = 64;
    if (step == 0)
        return true;
    const CString name = cipher.GetShortName();
    const uint32_t minimum = cipher.m_minKeySize;
    const uint32_t preferred = cipher.m_defaultKeySize;
    const uint32_t maximum = cipher.m_maxKeySize;
    if (minimum % step || preferred % step || maximum % step) {
        SetErrorText(LoadStringFormat(IDS_CFG_KEYSIZE_MULTIPLE, static_cast<const char*>(name), step));
        return false;
    }
    if (minimum > maximum) {
        SetErrorText(LoadStringFormat(IDS_CFG_KEYSIZE_MIN_MAX, static_cast<const char*>(name)));
        return false;
    }
    if (preferred < minimum || preferred > maximum) {
        SetErrorText(LoadStringFormat(IDS_CFG_KEYSIZE_PREFERRED, static_cast<const char*>(name), minimum, maximum));
        return false;
    }
    const uint32_t tableMin = GetCipherMinKeySize(cipher.GetId());
    const uint32_t tableMax = GetCipherMaxKeySize(cipher.GetId());
    // A size can be a proper multiple and in order, yet lie outside what the cipher's table
    // allows; 0, for one, passes the multiple test above.
    for (uint32_t size : {minimum, maximum, preferred}) {
        if (size < tableMin || size > tableMax) {
            SetErrorText(LoadStringFormat(IDS_CFG_KEYSIZE_RANGE, static_cast<const char*>(name), tableMin, tableMax));
            return false;
        }
    }
    return true;
}

// Looks in both kinds of list, so an IKE list cannot take the name of an IPsec list or the other
// way round. A clash is thrown, not returned, and the list's own entry is passed along so that it
// can be told apart from others.
void CFWCfgPropListBase::RefuseName(const CString& name) const
{
    if (!IsRenameChecked(name))
        return;
    RefuseUnreadableName(name, IDS_CFG_PROPOSAL_LIST);
    auto* section = dynamic_cast<CFWCfgIPsecSubSect*>(GetSection());
    CFWCfgIPsecSect* group = section ? section->GetOwnerGroup() : nullptr;
    for (const char* kind : {"IKE_PROPLISTS", "IPSEC_PROPLISTS"}) {
        CFWCfgSect* lists = group ? group->FindByName(kind, true) : nullptr;
        if (lists && lists->IsNameUsed(name, true, this)) {
            ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr,
                              LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(name)));
        }
    }
}

// Stops at the first fault and leaves its text in the entry; the text is cleared at the start so
// that an old error does not outlive its cause. A list needs a readable name, a life, a cipher and
// an integrity algorithm before key sizes are looked at.
bool CFWCfgPropListBase::Validate()
{
    SetErrorText(CString());
    CString name = m_name;
    CString error;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_PROPOSAL_LIST), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (!m_life) {
        SetErrorText(LoadStringFormat(IDS_CFG_PROPLIST_NO_LIFE));
        return false;
    }
    if (m_ciphers.empty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_PROPLIST_NO_CIPHER));
        return false;
    }
    if (GetIntegrityCount() == 0) {
        SetErrorText(LoadStringFormat(IDS_CFG_PROPLIST_NO_INTEGRITY));
        return false;
    }
    // Uses the fixed cipher order, so with several bad ciphers the one reported does not depend on
    // the order in which they were added.
    for (int32_t id : kCipherOrder) {
        if (const CFWCfgCipherAlg* cipher = FindCipher(id)) {
            if (!CheckKeySizes(*cipher))
                return false;
        }
    }
    return true;
}
