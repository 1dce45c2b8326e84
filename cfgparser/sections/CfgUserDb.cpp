// USERDB: local user databases. A NAME line opens (or reopens, any case) a database; the
// USERNAME lines after it add users to it. Database names compare ignoring case, user names
// byte for byte; passwords are wiped when the stores are freed.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgUserAuth.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kExpectedQuoted = "Expected quoted string value";

// Passed to CfgNameIndex as a template argument, so the index takes its key from the record
// itself.
const char* DbName(const CfgUserDb* db) { return db->name; }

// Three views of the same databases that must stay in step: the records in `dbs`, the index over
// their names, and one set of user names per database at the same position. `current` is the
// database that the next USERNAME line adds to. `setUp` guards lookups and freeing while `dbs` is
// not initialised.
struct UserDbStore {
    VChunk dbs{};
    bool setUp = false;
    CfgNameIndex<CfgUserDb, DbName> index;
    std::vector<std::unordered_set<std::string>> userNames;  // by database position
    CfgUserDb* current = nullptr;
};

UserDbStore s_store;

int32_t ReadNameLine(int32_t phase, char* rest, CfgParseCtx* ctx) {
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 262, name, kEndOfLine);
    // A known name only moves `current`. The database keeps its users, and also the line number
    // and disabled flag of the NAME line that first opened it.
    if (CfgUserDb* existing = Cfg_FindUserDb(name)) {
        s_store.current = existing;
        return 1;
    }
    auto* db = static_cast<CfgUserDb*>(VChunk_Alloc(&s_store.dbs));
    if (db == nullptr) return Cfg_ErrorNoLine(ctx, 273, kOutOfMemory);
    Str_CopyN(db->name, sizeof db->name, name, sizeof db->name - 1);
    if (!VChunk_Init(&db->users, sizeof(CfgUser), 0)) return Cfg_ErrorNoLine(ctx, 276, kOutOfMemory);
    // VChunk_Alloc has already counted the new record, so its position is count - 1: the first
    // database sees a count of 1 and gets position 0. ReadUserLine later uses this position to
    // pick the set in `userNames`.
    db->position = s_store.dbs.count - 1;
    db->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    db->line = ctx->line;
    // The index reads the name through DbName, so the name must be in the record before this call.
    // The empty set appended next lands at db->position, because each database that gets this far
    // adds exactly one.
    s_store.index.Add(s_store.dbs, s_store.dbs.count - 1);
    s_store.userNames.emplace_back();
    s_store.current = db;
    return 1;
}

int32_t ReadPoolBlock(CfgParseCtx* ctx, char* block, CfgUser* user) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "POOL")) {
            if (!cfgvalue::ReadAddress(ctx, &block, 324, &user->poolAddress, user->poolAddressText)) return 0;
        } else {
            // An unknown word is a warning here and reading goes on with the next word, so a value
            // after a misspelt keyword draws a warning of its own. An unknown word outside the
            // braces ends the line with an error instead.
            cfgvalue::WarnAt(ctx, word, 327, Str_FormatTemp("Unknown IPPOOL parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
    }
    return 1;
}

int32_t ReadRouteBlock(CfgParseCtx* ctx, char* block, CfgUser* user) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "NET")) {
            // ReadSimpleNet moves `block` past the whole expression, so the loop resumes at the
            // word after it, for instance METRIC.
            if (!cfgvalue::ReadSimpleNet(ctx, &block, 341, &user->routeNet)) return 0;
        } else if (Str_EqualNoCase(word, "METRIC")) {
            if (!cfgvalue::ReadNumber(ctx, &block, 345, &user->routeMetric)) return 0;
        } else {
            cfgvalue::WarnAt(ctx, word, 348, Str_FormatTemp("Unknown ROUTE parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
    }
    return 1;
}

// `cut`, when given, tells whether the text was longer than the field holds.
int32_t ReadQuoted(CfgParseCtx* ctx, char** cursor, int32_t site, char (&field)[kCfgUserTextMax + 1],
                   int32_t* cut = nullptr) {
    char* text = Cfg_NextQuoted(cursor);
    if (text == nullptr) return Cfg_Error(ctx, site, nullptr, kExpectedQuoted);
    Str_CopyN(field, sizeof field, text, kCfgUserTextMax);
    // Counting stops one character past the limit, which is enough to tell the cases apart: a text
    // of exactly kCfgUserTextMax characters gives 0, one character more gives 1, and a much longer
    // text is not scanned to its end.
    if (cut != nullptr) *cut = strnlen(text, kCfgUserTextMax + 1) > kCfgUserTextMax ? 1 : 0;
    return 1;
}

int32_t ReadUserLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    CfgUserDb* db = s_store.current;
    // `current` is null when the section starts with no database stored and no NAME line has come
    // yet.
    if (db == nullptr) return Cfg_Error(ctx, 295, token, "Missing NAME!");
    char* cursor = rest;
    char* name = Cfg_NextQuoted(&cursor);
    if (name == nullptr) return Cfg_Error(ctx, 298, nullptr, kExpectedQuoted);
    // This must run before the name goes into the set below, or the user would clash with itself.
    // A duplicate is only warned about: the second user still gets its own record, while the set
    // keeps one entry for the name.
    if (!Cfg_UserNameIsUnique(name, db)) {
        Cfg_Warn(ctx, 303, Str_FormatTemp("Username %s is not unique in database %s!", name, db->name));
    }
    auto* user = static_cast<CfgUser*>(VChunk_Alloc(&db->users));
    if (user == nullptr) return Cfg_ErrorNoLine(ctx, 306, kOutOfMemory);
    Str_CopyN(user->name, sizeof user->name, name, kCfgUserTextMax);
    s_store.userNames[db->position].insert(user->name);
    // Options may come in any order and may repeat. A repeated PASSWORD or GROUPS overwrites the
    // earlier text. Cfg_NextToken gives an empty word at the end of the line, which ends the loop.
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "PASSWORD")) {
            if (!ReadQuoted(ctx, &cursor, 313, user->password, &user->passwordCut)) return 0;
        } else if (Str_EqualNoCase(word, "GROUPS")) {
            if (!ReadQuoted(ctx, &cursor, 355, user->groups)) return 0;
        } else if (Str_EqualNoCase(word, "IPPOOL")) {
            char* block = cfgvalue::ReadBraced(ctx, &cursor, 319);
            if (block == nullptr || !ReadPoolBlock(ctx, block, user)) return 0;
        } else if (Str_EqualNoCase(word, "ROUTE")) {
            char* block = cfgvalue::ReadBraced(ctx, &cursor, 335);
            if (block == nullptr || !ReadRouteBlock(ctx, block, user)) return 0;
        } else {
            return Cfg_Error(ctx, 359, word, "Unknown user option");
        }
    }
    // Without a PASSWORD option the field is still as the allocation left it, so this test counts
    // on VChunk_Alloc handing out zeroed records. An explicitly empty password is warned about as
    // well.
    if (user->password[0] == '\0') {
        Cfg_Warn(ctx, 365, Str_FormatTemp("User %s in database %s has no password!", user->name, db->name));
    }
    user->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    user->line = ctx->line;
    return 1;
}

// Works from the inside out: passwords are overwritten while their records still exist, then each
// user chunk is released, and the database chunk that holds those user chunks goes last. A user
// whose line failed after its password was read is already counted, so the loop wipes that one
// too. Clearing `setUp` makes lookups answer null and a second Free do nothing.
void FreeStore() {
    for (uint32_t i = 0; i < s_store.dbs.count; ++i) {
        CfgUserDb* db = VChunk_At<CfgUserDb>(s_store.dbs, i);
        for (uint32_t u = 0; u < db->users.count; ++u) {
            CfgUser* user = VChunk_At<CfgUser>(db->users, u);
            cfgvalue::WipeText(user->password, sizeof user->password);
        }
        VChunk_Free(&db->users);
    }
    VChunk_Free(&s_store.dbs);
    s_store.index.Clear();
    s_store.userNames.clear();
    s_store.current = nullptr;
    s_store.setUp = false;
}

}  // namespace

// Begin has to come first, since it initialises the chunk and the index that the line phases use.
// Phases without a case of their own are accepted and do nothing.
int32_t CfgSect_UserDb(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_store.index.Init();
        s_store.userNames.clear();
        s_store.current = nullptr;
        s_store.setUp = VChunk_Init(&s_store.dbs, sizeof(CfgUserDb), 0) != 0;
        return s_store.setUp ? 1 : Cfg_ErrorNoLine(ctx, 87, kOutOfMemory);
    case CfgPhase_SectionStart:
        if (!Cfg_HasModule("USERDB")) return Cfg_Error(ctx, 104, nullptr, "This firewall is not configured to support local user db!");
        // A section that starts when databases already exist falls back to the first one, so
        // USERNAME lines ahead of any NAME line go there rather than to the database used last.
        s_store.current = s_store.dbs.count ? VChunk_At<CfgUserDb>(s_store.dbs, 0) : nullptr;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (Str_EqualNoCase(token, "NAME")) return ReadNameLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "USERNAME")) return ReadUserLine(phase, rest, token, ctx);
        return Cfg_Error(ctx, 375, token, "Unknown user specificiation");
    case CfgPhase_Free:
        if (s_store.setUp) FreeStore();
        return 1;
    default:
        return 1;
    }
}

CfgUserDb* Cfg_FindUserDb(const char* name) { return s_store.setUp ? s_store.index.Find(name) : nullptr; }

int32_t Cfg_UserDbExists(const char* name) { return Cfg_FindUserDb(name) ? 1 : 0; }

// Answers for one database at a time, so the same user name may appear in two databases. A null
// argument, or a position with no set behind it, as after the store was freed, counts as unique.
int32_t Cfg_UserNameIsUnique(const char* userName, const CfgUserDb* db) {
    if (userName == nullptr || db == nullptr) return 1;
    if (db->position >= s_store.userNames.size()) return 1;
    return s_store.userNames[db->position].count(userName) ? 0 : 1;
}

uint32_t Cfg_UserDbCount() { return s_store.setUp ? s_store.dbs.count : 0; }

const CfgUserDb* Cfg_UserDbAt(uint32_t index) {
    // The count is 0 while the store is not set up, so this one bound also covers that state and
    // every index then gives null.
    return index < Cfg_UserDbCount() ? VChunk_At<CfgUserDb>(s_store.dbs, index) : nullptr;
}
