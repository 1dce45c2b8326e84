// USERAUTHRULES: one rule a line, in this order: [NAME name] interfaces source [DEST net]
// [LOG | XLOG {...}] agent {...} (DISALLOW | RADIUS {...} | LOCAL {...}) [RADIUS {...}] options.
// Servers, databases, certificates, interfaces and network objects must be defined earlier in
// the text: they are resolved while the rule is read.
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgCertificates.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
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
constexpr const char* kNotSimple = "Expected 'simple' network object";
constexpr const char* kDefaultRealm = "Protected Resources";

// CfgAuthRule records in text order. Rules hold pointers into the server, certificate, interface
// and network stores, so they must not be followed once those stores are freed.
VChunk s_rules;
// True only between a successful Begin phase and the Free phase. s_rules is read or extended only
// while this is set, so the accessors report an empty store outside that span.
bool s_setUp = false;

// The next word, which must exist.
char* NextWord(CfgParseCtx* ctx, char** cursor, int32_t site) {
    // Used where the grammar demands a word. Loops over optional words call Cfg_NextToken directly
    // instead, because there the empty token is the normal end of the block and not an error.
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') {
        Cfg_Error(ctx, site, word, kEndOfLine);
        return nullptr;
    }
    return word;
}

// Reads one network expression and accepts it only in simple form. The target is written only on
// success; when the expression itself cannot be parsed, the function fails without adding a
// message here.
int32_t ReadSimpleNet(CfgParseCtx* ctx, char** cursor, int32_t site, CfgNetValue** target) {
    // Parsing moves the cursor, so the start of the expression is kept for the error position.
    char* at = cfgvalue::SkipBlanks(*cursor);
    CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (value == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, site, at, kNotSimple);
    *target = value;
    return 1;
}

// A quoted text of fewer than `limit` characters, checked before it is copied.
template <size_t N>
int32_t ReadLimitedText(CfgParseCtx* ctx, char** block, int32_t quotedSite, int32_t lengthSite,
                        const char* lengthFormat, char (&field)[N]) {
    // N is deduced from the field, so the limit follows the array size by itself. With the
    // 100-byte realm, a text of 99 characters fits with its terminator and one of 100 is refused
    // with "less than 100". Overlong text is an error here, whereas a rule name is silently cut.
    char* text = Cfg_NextQuoted(block);
    if (text == nullptr) return Cfg_Error(ctx, quotedSite, nullptr, kExpectedQuoted);
    if (std::strlen(text) >= N) return Cfg_ErrorF(ctx, lengthSite, text, lengthFormat, int(N));
    Str_CopyN(field, N, text, N - 1);
    return 1;
}

// The site numbers and texts that differ between the root and the host certificate, so that
// ReadCert can serve both.
struct CertSites {
    int32_t missing, second, unknown;
    const char* secondMessage;
    const char* unknownMessage;
};

// Resolves a certificate name into the target. The target doubles as the "already given" mark, so
// it has to be null before the first call for a rule.
int32_t ReadCert(CfgParseCtx* ctx, char** block, const CertSites& sites, CfgCert** target) {
    char* name = NextWord(ctx, block, sites.missing);
    if (name == nullptr) return 0;
    // Tested before the lookup, so a repeated keyword is reported as a repeat even when the second
    // name is unknown.
    if (*target) return Cfg_Error(ctx, sites.second, name, sites.secondMessage);
    *target = Cfg_FindCert(name);
    if (*target == nullptr) return Cfg_Error(ctx, sites.unknown, name, sites.unknownMessage);
    return 1;
}

// Reads the inside of CERT {...}. Both certificates are optional and may come in either order, but
// unlike in the surrounding agent block an unknown word is an error.
int32_t ReadCertBlock(CfgParseCtx* ctx, char* block, CfgAuthRule* rule) {
    static const CertSites kRoot = {1554, 1557, 1563, "Only one rootcert per HTTPS userauth rule is allowed!",
                                    "Unknown root certificate"};
    static const CertSites kHost = {1595, 1598, 1603, "Only one hostcert per HTTPS userauth rule is allowed!",
                                    "Unknown host certificate"};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "ROOTCERT")) {
            if (!ReadCert(ctx, &block, kRoot, &rule->rootCert)) return 0;
        } else if (Str_EqualNoCase(word, "HOSTCERT")) {
            // ReadCert consumes the name, so its position is saved for the private key message
            // below.
            char* at = cfgvalue::SkipBlanks(block);
            if (!ReadCert(ctx, &block, kHost, &rule->hostCert)) return 0;
            // The key check applies to the host certificate only; a root certificate without a
            // private key file is accepted.
            if (rule->hostCert->privKeyFile[0] == '\0') return Cfg_Error(ctx, 1608, at, "Host certificate has no private key!");
        } else {
            return Cfg_ErrorF(ctx, 1689, word, "Unknown %s \"%s\"", "CERT parameter", Cfg_EchoWord(ctx, word));
        }
    }
    return 1;
}

// Shared by HTTP and HTTPS; nothing in it depends on which of the two was given, so a CERT block
// is read for both. The defaults are set before the block is read, so an empty block leaves the
// standard realm and the FORM login.
int32_t ReadWebAgent(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    // An unchecked copy is enough because the default is 19 characters long and the field holds
    // 99. A longer default must still fit kCfgRealmMax.
    std::strcpy(rule->realm, kDefaultRealm);
    rule->loginType = 0;
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1452);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "REALM")) {
            if (!ReadLimitedText(ctx, &block, 1458, 1460, "Realm must be less than %d characters", rule->realm)) return 0;
        } else if (Str_EqualNoCase(word, "HTMLDIR")) {
            if (!ReadLimitedText(ctx, &block, 1478, 1480, "The HTML Directory must be less than %d characters",
                                 rule->htmlDir)) {
                return 0;
            }
        } else if (Str_EqualNoCase(word, "LOGINTYPE")) {
            char* type = NextWord(ctx, &block, 1467);
            if (type == nullptr) return 0;
            if (Str_EqualNoCase(type, "BASICAUTH")) {
                rule->loginType = 1;
            } else if (Str_EqualNoCase(type, "FORM")) {
                rule->loginType = 0;
            } else {
                return Cfg_Error(ctx, 1473, type, "Unknown argument to LOGINTYPE");
            }
        } else if (Str_EqualNoCase(word, "CERT")) {
            char* certs = cfgvalue::ReadBraced(ctx, &block, 1542);
            if (certs == nullptr || !ReadCertBlock(ctx, certs, rule)) return 0;
        }
        // Any other word is skipped.
    }
    return 1;
}

// XAUTH and EAP rules are meant for every interface of every kind ("any").
void WarnUnlessAnyIface(CfgParseCtx* ctx, const CfgAuthRule* rule, int32_t namedSite, int32_t kindsSite,
                        const char* message) {
    // Two cases count as not "any": a reference that is not a set of interface kinds at all, and a
    // set of kinds that lacks some of them. Each has its own site number. Both only warn, and the
    // rule is still stored. rule->ifaces must already be resolved when this is called.
    if (rule->ifaces->kind != CfgIfaceSet_Kinds) {
        Cfg_Warn(ctx, namedSite, message);
    } else if (rule->ifaces->value != kCfgIfaceKinds) {
        Cfg_Warn(ctx, kindsSite, message);
    }
}

// Each AUTHTYPE overwrites the method and number of the one before it, so the last one in the
// block is what the rule keeps. Words other than AUTHTYPE are skipped, and a block without
// AUTHTYPE is accepted.
int32_t ReadEapAgent(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1726);
    if (block == nullptr) return 0;
    WarnUnlessAnyIface(ctx, rule, 1734, 1738, "An EAP UserAuthRule should only be used with the \"any\" interface");
    // The number of the preceding AUTHTYPE, from which the next one counts on when it has none of
    // its own. For "AUTHTYPE MD5 AUTHTYPE MD5 7 AUTHTYPE MD5" the numbers are 1, 7 and 8.
    uint32_t previous = 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (!Str_EqualNoCase(word, "AUTHTYPE")) continue;
        char* method = NextWord(ctx, &block, 1749);
        if (method == nullptr) return 0;
        if (!Cfg_HasModule("IKEV2")) {
            return Cfg_Error(ctx, 1753, method, "This firewall is not configured to support EAP (only supported in IKE v2)");
        }
        if (!Str_EqualNoCase(method, "MD5")) return Cfg_Error(ctx, 1762, method, "Unknown authentication method specified");
        char* numberWord = Cfg_NextToken(&block);
        uint32_t number = 0;
        const char* end = numberWord;
        // The whole word has to be a number: "7" is taken, while "7x" stops before its end and is
        // treated as the next word of the block.
        if (*numberWord && Str_ParseULong(&number, numberWord, -1, &end, 10) && *end == '\0') {
            // An explicit number above 255 is lowered to 255 without a message.
            if (number > 255) number = 255;
        } else {
            // The word was not a number, so it may be the next AUTHTYPE; without putting it back
            // the loop would miss it.
            Cfg_PutBackToken(numberWord, &block);
            number = previous + 1;
        }
        previous = number;
        rule->eapMethod = 4;
        rule->eapMethodNumber = number;
    }
    rule->agent = CfgAuthAgent_Eap;
    return 1;
}

// Collects the allowed methods as bits, so AUTHTYPE may be repeated: "AUTHTYPE PAP AUTHTYPE CHAP"
// gives 2 | 4 = 6. At least one is required, and any word other than AUTHTYPE is an error.
int32_t ReadPppAgent(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1800);
    if (block == nullptr) return 0;
    static const struct {
        const char* word;
        // No entry may use the value 0, since 0 marks an unknown word below. That is why NOAUTH
        // has a bit of its own.
        uint32_t bit;
    } kTypes[] = {{"MSCHAP", 8}, {"MSCHAPV2", 16}, {"PAP", 2}, {"CHAP", 4}, {"NOAUTH", 1}};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (!Str_EqualNoCase(word, "AUTHTYPE")) return Cfg_Error(ctx, 1822, word, "Unknown argument to PPP authentication agent");
        char* type = NextWord(ctx, &block, 1806);
        if (type == nullptr) return 0;
        uint32_t bit = 0;
        for (const auto& t : kTypes) {
            if (Str_EqualNoCase(type, t.word)) bit = t.bit;
        }
        if (bit == 0) return Cfg_Error(ctx, 1819, type, "Unknown authentication method specified");
        rule->pppAuthTypes |= bit;
    }
    rule->agent = CfgAuthAgent_Ppp;
    if (rule->pppAuthTypes == 0) return Cfg_Error(ctx, 1828, block, "No authentication type configured!");
    return 1;
}

// Dispatches on the agent word and reads its block. The agent has to be settled here, before the
// authentication source is read, because ReadRadiusSource chooses its default method and refuses
// AUTHMETHOD according to it.
int32_t ReadAgent(CfgParseCtx* ctx, char* word, char** cursor, CfgAuthRule* rule) {
    if (Str_EqualNoCase(word, "HTTP") || Str_EqualNoCase(word, "HTTPS")) {
        rule->agent = Str_EqualNoCase(word, "HTTP") ? CfgAuthAgent_Http : CfgAuthAgent_Https;
        return ReadWebAgent(ctx, cursor, rule);
    }
    if (Str_EqualNoCase(word, "XAUTH")) {
        WarnUnlessAnyIface(ctx, rule, 1707, 1711, "An XAUTH UserAuthRule should only be used with the \"any\" interface");
        rule->agent = CfgAuthAgent_Xauth;
        // The braces must be present, but what stands between them is not looked at.
        return cfgvalue::ReadBraced(ctx, cursor, 1719) != nullptr;
    }
    if (Str_EqualNoCase(word, "EAP")) return ReadEapAgent(ctx, cursor, rule);
    if (Str_EqualNoCase(word, "PPP")) return ReadPppAgent(ctx, cursor, rule);
    return Cfg_Error(ctx, 1831, word, "Unknown Agent type");
}

// The site numbers and texts by which the authentication and accounting server lists differ.
// fullMessage is a format that receives the slot count.
struct ListSites {
    int32_t empty, unknown, full;
    const char* emptyMessage;
    const char* unknownMessage;
    const char* fullMessage;
};

// The inside of a SERVER block: names separated by commas, each put into the next free slot.
template <class Find, class Add>
int32_t ReadServerList(CfgParseCtx* ctx, char* list, char* blockStart, const ListSites& sites, Find find, Add add) {
    // Names are cut out in place by writing a terminator into the block's text. For "a, b c" the
    // names a and b are added; after b comes a blank and then no comma, so reading ends
    // successfully and c is ignored.
    char* p = cfgvalue::SkipBlanks(list);
    for (;;) {
        char* name = p;
        while (*p && *p != ',' && !(static_cast<unsigned char>(*p) <= 32)) ++p;
        // An empty name arises from an empty block, a doubled comma or a trailing comma as in
        // "a,". All are errors, reported at the start of the block because there is no name to
        // point at.
        if (p == name) return Cfg_Error(ctx, sites.empty, blockStart, sites.emptyMessage);
        char stop = *p;
        *p = '\0';
        // The order matters: find leaves the server it found in a variable of the caller, and add
        // then stores that server.
        if (!find(name)) return Cfg_Error(ctx, sites.unknown, name, sites.unknownMessage);
        if (!add(name)) return Cfg_ErrorF(ctx, sites.full, name, sites.fullMessage, int(kCfgRuleServerSlots));
        // Must come before the step forward, or p would pass the end of the text.
        if (stop == '\0') return 1;
        ++p;
        // The name ended at a blank, so a comma may still follow, as in "a ,b".
        if (stop != ',') {
            p = cfgvalue::SkipBlanks(p);
            if (*p != ',') return 1;  // the rest of the block is not read
            ++p;
        }
        p = cfgvalue::SkipBlanks(p);
    }
}

// Slots fill across the whole rule, so several SERVER blocks add up and share the same limit of
// three servers. Servers are matched against those stored so far, which is why they have to be
// defined earlier in the text.
int32_t ReadAuthServers(CfgParseCtx* ctx, char** block, CfgAuthRule* rule) {
    char* at = cfgvalue::SkipBlanks(*block);
    char* list = cfgvalue::ReadBraced(ctx, block, 1897);
    if (list == nullptr) return 0;
    static const ListSites kSites = {1904, 1917, 1923, "No UserAuth server specified", "The given UserAuth Server is incorrect",
                                     "The maximum allowed number of RADIUS servers are %d"};
    // Carries the result from the find step to the add step, so the name is looked up only once.
    const CfgAuthServer* found = nullptr;
    return ReadServerList(
        ctx, list, at, kSites, [&](const char* name) { return (found = Cfg_FindAuthServer(name, CfgServerType_Radius)) != nullptr; },
        [&](const char*) { return Cfg_AuthRuleAddAuthServer(rule, found) != 0; });
}

// The accounting counterpart of ReadAuthServers: it looks in the separate accounting store and
// fills the rule's other slot group, which has its own limit of three.
int32_t ReadAcctServers(CfgParseCtx* ctx, char** block, CfgAuthRule* rule) {
    char* at = cfgvalue::SkipBlanks(*block);
    char* list = cfgvalue::ReadBraced(ctx, block, 2015);
    if (list == nullptr) return 0;
    static const ListSites kSites = {2022, 2035, 2041, "No Accounting server specified",
                                     "The given Accounting server is incorrect",
                                     "The maximum allowed number of Accounting servers are %d"};
    const CfgAcctServer* found = nullptr;
    return ReadServerList(
        ctx, list, at, kSites, [&](const char* name) { return (found = Cfg_FindAcctServer(name, CfgServerType_Radius)) != nullptr; },
        [&](const char*) { return Cfg_AuthRuleAddAcctServer(rule, found) != 0; });
}

// Needs rule->agent to be final. A SERVER with at least one known name is mandatory; unknown words
// in the block are skipped.
int32_t ReadRadiusSource(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    rule->authSource = CfgAuthSource_Radius;
    // The default when no AUTHMETHOD is given: EAP for the EAP agent, PAP for the others. The EAP
    // and PPP agents refuse AUTHMETHOD, so for them this value stands.
    rule->radiusMethod = rule->agent == CfgAuthAgent_Eap ? 4 : 0;
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1864);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "AUTHMETHOD")) {
            if (rule->agent == CfgAuthAgent_Ppp) {
                return Cfg_Error(ctx, 1871, word,
                                 "Cannot specify RADIUS server authentication method with PPP agent. PPP agent controls "
                                 "RADIUS method.");
            }
            if (rule->agent == CfgAuthAgent_Eap) {
                return Cfg_Error(ctx, 1874, word,
                                 "Cannot specify RADIUS server authentication method with EAP agent. RADIUS server "
                                 "controls EAP method(s).");
            }
            char* method = NextWord(ctx, &block, 1876);
            if (method == nullptr) return 0;
            if (Str_EqualNoCase(method, "PAP")) {
                rule->radiusMethod = 0;
            } else if (Str_EqualNoCase(method, "CHAP")) {
                rule->radiusMethod = 1;
            } else {
                return Cfg_Error(ctx, 1882, method, "Expected a valid authentication method (PAP or CHAP)");
            }
        } else if (Str_EqualNoCase(word, "CHALLENGEEXPIRE")) {
            if (!cfgvalue::ReadNumber(ctx, &block, 1887, &rule->challengeExpire)) return 0;
        } else if (Str_EqualNoCase(word, "SERVER")) {
            if (!ReadAuthServers(ctx, &block, rule)) return 0;
        }
    }
    // Slots are taken from the first one on, so a null address in slot 0 means that no server was
    // added.
    if (rule->radiusServers[0].address == nullptr) {
        return Cfg_Error(ctx, 1937, block, "Missing keyword SERVER and server specification");
    }
    return 1;
}

// Unlike the RADIUS block, an unknown word is an error here. DBNAME may be repeated: each name has
// to exist, and the last one is kept.
int32_t ReadLocalSource(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    rule->authSource = CfgAuthSource_Local;
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1942);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (!Str_EqualNoCase(word, "DBNAME")) return Cfg_Error(ctx, 1956, word, "Unknown local user database argument");
        char* name = NextWord(ctx, &block, 1949);
        if (name == nullptr) return 0;
        Str_CopyN(rule->localDb, sizeof rule->localDb, name, sizeof rule->localDb - 1);
        // The lookup uses the stored copy, which is cut to 31 characters, so the name that was
        // checked is exactly the one the rule keeps.
        if (!Cfg_UserDbExists(rule->localDb)) {
            return Cfg_ErrorF(ctx, 1953, name, "Local user database %s not found!", Cfg_EchoWord(ctx, name));
        }
    }
    return 1;
}

// Reads the second RADIUS block of a rule, the one for accounting. Statistics are flags in any
// order: "BYTESSENT SESSIONTIME DOINTERIM" gives 1 | 16 | 32 = 49. A server is mandatory, while
// missing statistics only cause a warning.
int32_t ReadAccounting(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    rule->accounting = 1;
    rule->acctStatistics = 0;
    char* block = cfgvalue::ReadBraced(ctx, cursor, 1981);
    if (block == nullptr) return 0;
    static const struct {
        const char* word;
        uint32_t bit;
    } kStatistics[] = {{"BYTESSENT", 1},   {"BYTESRECV", 2},    {"PACKETSSENT", 4},
                       {"PACKETSRECV", 8}, {"SESSIONTIME", 16}, {"DOINTERIM", 32}};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool statistic = false;
        for (const auto& s : kStatistics) {
            if (Str_EqualNoCase(word, s.word)) {
                rule->acctStatistics |= s.bit;
                statistic = true;
            }
        }
        // Statistic words take no argument, so nothing more is read for them.
        if (statistic) continue;
        if (Str_EqualNoCase(word, "INTERIMINTERVAL")) {
            char* at = cfgvalue::SkipBlanks(block);
            if (!cfgvalue::ReadNumber(ctx, &block, 1999, &rule->interimInterval)) return 0;
            // 30 is refused, 300 is kept with a warning, and 600 passes silently. The check runs
            // even when DOINTERIM is absent and the value is dropped later.
            if (rule->interimInterval < 60) return Cfg_Error(ctx, 2001, at, "Interim intervall must be atleast 60 seconds");
            if (rule->interimInterval < 600) {
                Cfg_Warn(ctx, 2004, "Interim intervall should not be set lower than 600 seconds. Using configured value anyway");
            }
        } else if (Str_EqualNoCase(word, "SERVER")) {
            if (!ReadAcctServers(ctx, &block, rule)) return 0;
        }
    }
    if (rule->acctServers[0].address == nullptr) {
        return Cfg_Error(ctx, 2055, block, "Missing keyword SERVER and server specification");
    }
    // Bit 32 is DOINTERIM. The interval is dropped only after the whole block has been read, so
    // INTERIMINTERVAL may stand before or after DOINTERIM.
    if (!(rule->acctStatistics & 32)) rule->interimInterval = 0;
    if (rule->acctStatistics == 0) {
        Cfg_Warn(ctx, 2063, "No Accounting statistic has been specified. Accounting will NOT be enabled for this UserAuth Rule");
    }
    return 1;
}

// Reads the rest of the line. Options may come in any order, a repeated one overrides the earlier
// value, and unknown words are skipped. rule->authSource must already be set, as it decides
// whether server timeouts are possible.
int32_t ReadOptions(CfgParseCtx* ctx, char** cursor, CfgAuthRule* rule) {
    rule->multipleLogins = 1;
    rule->useServerTimeouts = 0;
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        if (Str_EqualNoCase(word, "USESERVERTIMEOUT")) {
            // The option is ignored with a warning, since a local database has no server that
            // could send timeouts.
            if (rule->authSource == CfgAuthSource_Local) {
                Cfg_Warn(ctx, 2086, "Timeouts can not be received from the local authentication database");
            } else {
                rule->useServerTimeouts = 1;
            }
        } else if (Str_EqualNoCase(word, "IDLETIMEOUT")) {
            if (!cfgvalue::ReadNumber(ctx, cursor, 2093, &rule->idleTimeout)) return 0;
        } else if (Str_EqualNoCase(word, "SESSIONTIMEOUT")) {
            if (!cfgvalue::ReadNumber(ctx, cursor, 2097, &rule->sessionTimeout)) return 0;
        } else if (Str_EqualNoCase(word, "REPLACEIDLETIMEOUT")) {
            if (!cfgvalue::ReadNumber(ctx, cursor, 2105, &rule->replaceIdleTimeout)) return 0;
        } else if (Str_EqualNoCase(word, "ONEUSERNAMELOGIN")) {
            rule->multipleLogins = 0;
        }
    }
    return 1;
}

// Reads one rule straight into a new record of the store, left to right, so each part may rely on
// those before it: the agent reader on the interfaces, the source on the agent, the options on the
// source. The first failing part ends the line with 0.
int32_t ReadRule(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // Later steps take null certificates, null slot addresses and empty bit sets to mean "not
    // given yet", and options that are absent are not written, so the record has to start out
    // zeroed.
    auto* rule = s_setUp ? static_cast<CfgAuthRule*>(VChunk_Alloc(&s_rules)) : nullptr;
    if (rule == nullptr) return Cfg_ErrorNoLine(ctx, 1346, kOutOfMemory);
    // Stays in force when the line has neither LOG nor XLOG.
    rule->logOptions = Cfg_DefaultLogOptions();
    char* cursor = rest;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = NextWord(ctx, &cursor, 1353);
        if (name == nullptr) return 0;
        Str_CopyN(rule->name, sizeof rule->name, name, sizeof rule->name - 1);
    } else {
        // NAME is optional, so the first token may already belong to the interface reference and
        // has to be readable again.
        Cfg_PutBackToken(token, &cursor);
    }
    rule->ifaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (rule->ifaces == nullptr) return 0;
    if (!ReadSimpleNet(ctx, &cursor, 1372, &rule->source)) return 0;
    char* word = NextWord(ctx, &cursor, 1375);
    if (word == nullptr) return 0;
    if (Str_EqualNoCase(word, "DEST")) {
        if (!ReadSimpleNet(ctx, &cursor, 1384, &rule->dest)) return 0;
        if ((word = NextWord(ctx, &cursor, 1385)) == nullptr) return 0;
    }
    if (Str_EqualNoCase(word, "LOG")) {
        rule->ownLog = {5, Cfg_AllLogReceivers()};
        // The pointer leads into this same record, so a rule must not be copied or moved while its
        // log options are in use.
        rule->logOptions = &rule->ownLog;
        if ((word = NextWord(ctx, &cursor, 1406)) == nullptr) return 0;
    } else if (Str_EqualNoCase(word, "XLOG")) {
        // The parser hands back the new reading position, or null on failure, so the cursor must
        // be tested before the next word is read.
        cursor = Cfg_ParseLogOptions(cursor, &rule->ownLog, ctx);
        if (cursor == nullptr) return 0;
        rule->logOptions = &rule->ownLog;
        if ((word = NextWord(ctx, &cursor, 1413)) == nullptr) return 0;
    }
    if (!ReadAgent(ctx, word, &cursor, rule)) return 0;
    if ((word = NextWord(ctx, &cursor, 1834)) == nullptr) return 0;
    int32_t ok = 0;
    if (Str_EqualNoCase(word, "DISALLOW")) {
        rule->authSource = CfgAuthSource_Disallow;
        // DISALLOW ends the rule: the rest of the line is not read and the option defaults are not
        // applied. The closing fields therefore have to be set here as well as at the normal end.
        rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
        rule->line = ctx->line;
        return 1;
    } else if (Str_EqualNoCase(word, "RADIUS")) {
        ok = ReadRadiusSource(ctx, &cursor, rule);
    } else if (Str_EqualNoCase(word, "LOCAL")) {
        ok = ReadLocalSource(ctx, &cursor, rule);
    } else {
        return Cfg_Error(ctx, 1962, word, "Unknown Authentication Database specificiation");
    }
    if (!ok) return 0;
    // After a RADIUS or LOCAL block at least one more word is required, be it the accounting block
    // or an option.
    if ((word = NextWord(ctx, &cursor, 1968)) == nullptr) return 0;
    // At this position RADIUS means accounting; the authentication block was consumed above. So
    // "RADIUS {...} RADIUS {...}" names first the authentication and then the accounting servers.
    if (Str_EqualNoCase(word, "RADIUS")) {
        if (!ReadAccounting(ctx, &cursor, rule)) return 0;
    } else {
        // The word is an option, and ReadOptions has to see it again.
        Cfg_PutBackToken(word, &cursor);
    }
    if (!ReadOptions(ctx, &cursor, rule)) return 0;
    // A REM line goes through the same checks as an active one and is stored too, marked disabled,
    // so readers of the store must look at this flag.
    rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    rule->line = ctx->line;
    return 1;
}

}  // namespace

// Entry point for each phase of the section. Begin has to succeed before any line can be stored,
// and Free ends the life of every pointer that Cfg_AuthRuleAt handed out. Unhandled phases succeed
// without doing anything.
int32_t CfgSect_UserAuthRules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_setUp = VChunk_Init(&s_rules, sizeof(CfgAuthRule), 0) != 0;
        return s_setUp ? 1 : Cfg_ErrorNoLine(ctx, 700, kOutOfMemory);
    case CfgPhase_SectionStart:
        // Checked when the section starts and not in Begin, so a configuration without this
        // section needs no USERAUTH module.
        if (!Cfg_HasModule("USERAUTH")) {
            return Cfg_Error(ctx, 718, nullptr, "This firewall is not configured to support user authentication");
        }
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadRule(phase, rest, token, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_rules);
        s_setUp = false;
        return 1;
    default:
        return 1;
    }
}

// Counts disabled rules as well.
uint32_t Cfg_AuthRuleCount() { return s_setUp ? s_rules.count : 0; }

// Null for an index past the end, and for any index while the store is not set up, because the
// count is then 0.
const CfgAuthRule* Cfg_AuthRuleAt(uint32_t index) {
    return index < Cfg_AuthRuleCount() ? VChunk_At<CfgAuthRule>(s_rules, index) : nullptr;
}
