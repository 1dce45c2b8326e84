/*
 * Answers count and get requests for proposal lists, ID lists and their IDs, LDAP servers, remote
 * IDs and PSKs out of the parsed stores. Proposal lists and PSKs are filtered, so a caller's index
 * counts only the records that pass a test, and a Selection maps it to a store position. A
 * proposal list is not copied entry by entry but merged into one record of algorithm marks, key
 * size ranges and shortest lifetimes. The selections and the ID list memo are shared by all calls
 * and are renewed once the store generation changes.
 */
#include <cstring>
#include <vector>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/accessors/CfgKeyedAccess.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "foundation/StrNumber.h"

namespace {

// Takes the field size from the array type, so it works only on real arrays and not on pointers;
// null text is copied as empty.
template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// Positions of the records of one store that pass a test, made once per parse, so that
// numbering them costs no walk per get.
class Selection {
public:
    // With five records of which 1 and 3 pass, the positions are {1, 3}, and a caller's index 1
    // means store record 3. The returned reference is to the member vector, so its contents change
    // at the next rebuild.
    template <class Count, class At, class Pass>
    const std::vector<uint32_t>& Of(Count count, At at, Pass pass) {
        uint32_t generation = Cfg_StoreGeneration();
        // The total is compared as well as the generation, so records added within one generation
        // also cause a rebuild. The test itself is not part of the key: one Selection must always
        // be used with the same pass.
        if (!valid_ || generation_ != generation || total_ != count()) {
            positions_.clear();
            total_ = count();
            for (uint32_t i = 0; i < total_; ++i) {
                if (pass(at(i))) positions_.push_back(i);
            }
            generation_ = generation;
            valid_ = true;
        }
        return positions_;
    }

private:
    std::vector<uint32_t> positions_;
    uint32_t generation_ = 0;
    uint32_t total_ = 0;
    bool valid_ = false;
};

// IKE and IPsec lists have a Selection each, so a caller that alternates between the two kinds
// does not force a rebuild every time.
Selection s_ikeLists;
Selection s_ipsecLists;
Selection s_psks;

const std::vector<uint32_t>& ListsOfKind(int32_t ike) {
    auto pass = [ike](const CfgProposalList* list) {
        // The first entry alone decides the kind of the whole list. The count is tested first
        // because an empty list has no entry to look at; such a list belongs to neither kind and
        // cannot be reached through these accessors.
        return list->entryCount > 0 && (list->entries[0]->type == CfgProposal_Ike) == (ike != 0);
    };
    return (ike ? s_ikeLists : s_ipsecLists).Of(Cfg_ProposalListCount, Cfg_ProposalListAt, pass);
}

// Only PSK entries with connAuth 0 are numbered; the others are skipped and take up no index.
const std::vector<uint32_t>& PskAuths() {
    return s_psks.Of(Cfg_AuthCount, Cfg_AuthAt,
                     [](const CfgAuth* a) { return a->method == CfgAuth_Psk && a->connAuth == 0; });
}

// Marks the cipher's family in the record and, for the three families that keep key sizes, widens
// the range seen so far. An unknown type changes nothing.
void AddCipher(CfgProposalListRec* r, const CfgAlgorithm* cipher) {
    if (cipher == nullptr) return;
    const char* type = cipher->type;
    CfgKeySizes* sizes = nullptr;
    if (Str_EqualNoCase(type, "aes-cbc") || Str_EqualNoCase(type, "rijndael-cbc")) {
        r->aes = 1;
        sizes = &r->aesKeys;
    } else if (Str_EqualNoCase(type, "blowfish-cbc")) {
        r->blowfish = 1;
        sizes = &r->blowfishKeys;
    } else if (Str_EqualNoCase(type, "twofish-cbc")) {
        r->twofish = 1;
        sizes = &r->twofishKeys;
    } else if (Str_EqualNoCase(type, "cast128-cbc")) {
        r->cast128 = 1;
    } else if (Str_EqualNoCase(type, "des-cbc")) {
        r->des = 1;
    } else if (Str_EqualNoCase(type, "3des-cbc")) {
        r->des3 = 1;
    } else if (Str_EqualNoCase(type, "none")) {
        r->nullCipher = 1;
    }
    if (sizes == nullptr) return;
    // Across a list the range is a union: 128 to 256 followed by 192 to 192 stays 128 to 256. The
    // minimum has to start at the largest value, as Cfg_SummarizeProposalList sets it, because a
    // zeroed one could never be lowered.
    if (cipher->minKeySize < sizes->minimum) sizes->minimum = cipher->minKeySize;
    if (cipher->maxKeySize > sizes->maximum) sizes->maximum = cipher->maxKeySize;
    // The first nonzero default in list order wins, so the order of the proposals matters here.
    if (sizes->preferred == 0) sizes->preferred = cipher->defaultKeySize;
}

void AddHash(CfgProposalListRec* r, const CfgAlgorithm* algorithm, bool ike) {
    if (algorithm == nullptr) return;
    const char* type = algorithm->type;
    // The same algorithm goes by a plain hash name in IKE proposals and by a truncated HMAC name
    // in IPsec ones, so the wrong flag would match neither md5 nor sha1.
    if (Str_EqualNoCase(type, ike ? "md5" : "hmac-md5-96")) r->md5 = 1;
    if (Str_EqualNoCase(type, ike ? "sha1" : "hmac-sha1-96")) r->sha1 = 1;
    if (Str_EqualNoCase(type, "xcbc-aes")) r->xcbc = 1;
}

// One proposal's algorithms; a chain adds those of its members (an AH member's HMAC, an ESP
// member's cipher and HMAC), and an algorithm a proposal lacks adds nothing.
void AddProposal(CfgProposalListRec* r, const CfgProposal* p, bool ike) {
    if (p->type == CfgProposal_Chain) {
        for (uint32_t i = 0; i < p->memberCount; ++i) {
            // A chain inside a chain is skipped, which limits the recursion to one level.
            if (p->members[i] && p->members[i]->type != CfgProposal_Chain) AddProposal(r, p->members[i], ike);
        }
        return;
    }
    if (!ike && (p->type == CfgProposal_Ah || p->type == CfgProposal_IpComp))
        ++r->ahOrIpcompProposals;
    AddCipher(r, p->cipher);
    // IKE proposals carry their integrity algorithm in hash, the others in hmac.
    AddHash(r, ike ? p->hash : p->hmac, ike);
}

// Only 1 and 2 pass through. 3 must not come out of here, since the summary uses it for a list
// with mixed modes.
int32_t ModeCode(int32_t mode) { return mode == 1 || mode == 2 ? mode : 0; }

// Maps the stored ID type to the record's code. Callers take -1 as a type that cannot be reported
// and return 0.
int32_t IdTypeCode(int32_t type) {
    switch (type) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 7: return 4;
    case 9: return 5;
    default: return -1;
    }
}

// Gives Cfg_FindIdList the untyped return value that CfgTableFinder asks for; IdListNamed casts it
// back.
const void* FindIdListByName(const char* name) { return Cfg_FindIdList(name); }

CfgRememberedTable s_idListMemo;

const CfgIdList* IdListNamed(const char* name) {
    return static_cast<const CfgIdList*>(Cfg_RememberedTable(&s_idListMemo, name, FindIdListByName));
}

template <class Stored>
void SetOrigin(CfgOrigin* origin, const Stored* stored) {
    origin->disabled = stored->disabled;
    origin->line = stored->line;
}

}  // namespace

// Merges all entries of one list into a single record. Both blocks are cleared before the index is
// checked, so a bad index returns 0 with the old contents already gone.
int32_t Cfg_SummarizeProposalList(CfgOrigin* origin, CfgProposalListRec* r, uint32_t index, int32_t ike) {
    if (origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    // A family that never occurs keeps this minimum with a maximum of 0, so read the sizes only
    // when the family's mark is set.
    r->aesKeys.minimum = r->blowfishKeys.minimum = r->twofishKeys.minimum = 0xFFFFFFFFu;
    const std::vector<uint32_t>& lists = ListsOfKind(ike);
    if (index >= lists.size()) return 0;
    const CfgProposalList* list = Cfg_ProposalListAt(lists[index]);
    SetOrigin(origin, list);
    Copy(r->name, list->name);
    r->firstLine = list->line;
    // Each limit ends as the smallest hard value of any entry: 28800 and 3600 seconds give 3600.
    // If no entry has a lifetime, both stay at 0xFFFFFFFF.
    r->lifeSeconds = r->lifeKilobytes = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < list->entryCount; ++i) {
        const CfgProposal* entry = list->entries[i];
        if (entry->lifetime) {
            if (entry->lifetime->hardSeconds < r->lifeSeconds) r->lifeSeconds = entry->lifetime->hardSeconds;
            if (entry->lifetime->hardKilobytes < r->lifeKilobytes) r->lifeKilobytes = entry->lifetime->hardKilobytes;
        }
        int32_t code = ModeCode(entry->mode);
        // Modes 1, 1 give 1 and modes 1, 2 give 3. Once it is 3 it stays so, because ModeCode
        // never answers 3.
        r->mode = i == 0 ? code : (r->mode == code ? code : 3);
        if (entry->line != 0 && entry->line < r->firstLine) r->firstLine = entry->line;
        AddProposal(r, entry, ike != 0);
    }
    return 1;
}

uint32_t Cfg_GetIkeProposalListCount() { return uint32_t(ListsOfKind(1).size()); }
int32_t Cfg_GetIkeProposalList(CfgOrigin* origin, CfgProposalListRec* record, uint32_t index) {
    return Cfg_SummarizeProposalList(origin, record, index, 1);
}
uint32_t Cfg_GetIpsecProposalListCount() { return uint32_t(ListsOfKind(0).size()); }
int32_t Cfg_GetIpsecProposalList(CfgOrigin* origin, CfgProposalListRec* record, uint32_t index) {
    return Cfg_SummarizeProposalList(origin, record, index, 0);
}

uint32_t Cfg_GetIdListCount() { return Cfg_IdListCount(); }
int32_t Cfg_GetIdList(CfgOrigin* origin, CfgIdListRec* record, uint32_t index) {
    const CfgIdList* list = Cfg_IdListAt(index);
    if (list == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    SetOrigin(origin, list);
    Copy(record->name, list->name);
    return 1;
}

uint32_t Cfg_GetIdCount(const char* listName) {
    const CfgIdList* list = listName ? IdListNamed(listName) : nullptr;
    return list ? list->memberCount : 0;
}

// Reads one member of a named list; the list comes from the memo, so a loop over one name searches
// once per generation.
int32_t Cfg_GetId(CfgOrigin* origin, CfgIdRec* record, const char* listName, uint32_t index) {
    const CfgIdList* list = listName ? IdListNamed(listName) : nullptr;
    if (list == nullptr || index >= list->memberCount || origin == nullptr || record == nullptr) return 0;
    const CfgIpsecId* id = list->members[index];
    int32_t code = IdTypeCode(id->type);
    // Returns before anything is cleared, so the outputs are untouched. Cfg_GetIdCount still
    // counts this member, so a 0 here does not mean the end of the list.
    if (code < 0) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    SetOrigin(origin, id);
    record->type = code;
    Copy(record->name, id->name);
    Copy(record->value, id->value);
    record->connId = id->connId;
    record->remoteId = id->remoteId;
    return 1;
}

uint32_t Cfg_GetLdapCount() { return Cfg_LdapServerCount(); }
int32_t Cfg_GetLdap(CfgOrigin* origin, CfgLdapRec* record, uint32_t index) {
    const CfgLdapServer* ldap = Cfg_LdapServerAt(index);
    if (ldap == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    SetOrigin(origin, ldap);
    record->addressKind = ldap->addressKind;
    Copy(record->server, ldap->server);
    record->port = ldap->port;
    Copy(record->bindName, ldap->bindName);
    Copy(record->password, ldap->password);
    return 1;
}

uint32_t Cfg_GetRemoteIdCount() { return Cfg_RemoteIdKeyCount(); }
int32_t Cfg_GetRemoteId(CfgOrigin* origin, CfgRemoteIdRec* record, uint32_t index) {
    const CfgRemoteIdKey* entry = Cfg_RemoteIdKeyAt(index);
    if (entry == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    SetOrigin(origin, entry);
    record->hexKey = entry->keyFormat == CfgKey_Hex ? 1 : 0;
    Copy(record->key, entry->key);
    // A key without an ID is a valid result; idType and idValue keep their zeroes.
    if (entry->id == nullptr) return 1;
    int32_t code = IdTypeCode(entry->id->type);
    // Unlike in Cfg_GetId, the outputs have been filled with the origin and the key by now; a
    // caller must go by the return value.
    if (code < 0) return 0;
    record->idType = code;
    Copy(record->idValue, entry->id->value);
    return 1;
}

uint32_t Cfg_GetPskCount() { return uint32_t(PskAuths().size()); }
// The index runs over the selected PSK entries, not over all auth records.
int32_t Cfg_GetPsk(CfgOrigin* origin, CfgPskRec* record, uint32_t index) {
    const std::vector<uint32_t>& psks = PskAuths();
    if (index >= psks.size() || origin == nullptr || record == nullptr) return 0;
    const CfgAuth* auth = Cfg_AuthAt(psks[index]);
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    SetOrigin(origin, auth);
    record->hexKey = auth->keyFormat == CfgKey_Hex ? 1 : 0;
    Copy(record->name, auth->name);
    Copy(record->key, auth->key);
    return 1;
}
