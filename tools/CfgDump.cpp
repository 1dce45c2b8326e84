// cfgdump: parses an 8.x configuration the way the converter does and prints what the parser
// hands out, for looking at a gateway's configuration and for the tests' outside checks.
//
//   cfgdump [--version N] [--module NAME]... [--raw GROUP|*]... FILE
//
// Output, one JSON object a line: the parse result with the capture, then each settings
// group present with its entries, the network objects, the log receivers and the IPsec objects
// (keys and passwords masked); --raw adds the packed bytes of a group's list in hex with
// the texts its pointers point at. Secrets never appear: the capture masks them, records that
// carry one are printed masked, and setting texts are masked by the capture's own rules (URL
// credentials, and the whole value of a setting whose name calls it secret).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgSecretText.h"
#include "foundation/SecretWipe.h"
#include "link/MgmtSession.h"
#include "platform/CFile.h"

namespace {

// The text as a JSON string: valid UTF-8 passes, other bytes become U+FFFD.
std::string Json(const char* text) {
    // A null text becomes the bare JSON word null, while an empty text becomes a quoted empty
    // string, so a reader of the output can tell a field the parser left out from one that is
    // present but empty. The callers lean on this and pass null on purpose to print null.
    if (text == nullptr) return "null";
    std::string out = "\"";
    // Bytes are read as unsigned so that the range tests below work. With a signed char, a byte
    // such as 0xC3 would be negative and would pass the test for control characters.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++p;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++p;
        } else if (c < 0x80) {
            out += char(c);
            ++p;
        } else {
            // The lead byte tells how many continuation bytes follow: 0xC3 gives 1, 0xE2 gives 2
            // and 0xF0 gives 3. A continuation byte standing where a lead byte belongs, such as
            // 0xA9, matches none of the patterns and gives -1, which makes it invalid on the next
            // line.
            int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
            // 0xC0 and 0xC1 could only start overlong forms of ASCII, and lead bytes above 0xF4
            // would lie past the last Unicode code point, so they are refused although their bit
            // patterns fit the table above.
            bool valid = extra > 0 && c != 0xC0 && c != 0xC1 && c <= 0xF4;
            // The loop stops at the first byte that is no continuation byte. The terminating zero
            // is such a byte, so a text cut off in the middle of a character is not read past its
            // end.
            for (int i = 1; valid && i <= extra; ++i) valid = (p[i] & 0xC0) == 0x80;
            if (valid) {
                out.append(reinterpret_cast<const char*>(p), size_t(extra) + 1);
                p += extra + 1;
            } else {
                // Only the one bad byte is consumed, so the bytes after it get their own chance.
                // For C3 41, the 41 is no continuation byte: C3 becomes the replacement character
                // and the next round prints 41 as the letter A.
                out += "\\ufffd";
                ++p;
            }
        }
    }
    return out + "\"";
}

// Writes two lowercase digits a byte, high half first, so 0x3A becomes 3a and a zero byte becomes
// 00. The bytes stay in memory order, so a multi-byte number in the output has to be read with the
// machine's byte order in mind.
std::string Hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Gives the address as a decimal number in text form, and 0 for a null pointer. PrintRaw uses it
// as the JSON key of a text, so matching a key with a pointer in the hex dump means converting one
// of the two and allowing for byte order. A 64-bit address has at most 20 digits, which fits the
// buffer.
std::string Pointer(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

// Masks the list's texts in place as the parser's capture would show them, before the JSON
// view or the raw bytes print them: URL credentials and quoted insides, and the whole value
// when the setting's name calls it secret (an unknown setting keeps its line as written).
void MaskSettingTexts(CfgSettingsList* list) {
    // The entries are packed one after another with differing sizes, so they cannot be indexed.
    // The walk starts at the first one and steps by the size each entry's view reports; PrintRaw
    // and the loop in main walk the list in the same way.
    uint8_t* e = list->entries;
    for (uint32_t i = 0; i < list->count; ++i) {
        CfgSettingView v = CfgSettingDesc_Read(e);
        if (v.type == CfgSettingType_Text) {
            // Both the current value and the default are masked, since either can hold a
            // credential and PrintEntry prints both. Either can be null, and a null text has
            // nothing to mask.
            for (const char* text : {v.text, v.defaultText}) {
                if (text == nullptr) continue;
                // The view hands out const pointers into the entry's own bytes. The text's offset
                // from the start of the entry is added to the writable entry pointer, so a text 24
                // bytes into the entry gives e + 24. This holds only while the texts are stored
                // inside the list's block, as the masking in place needs anyway.
                char* writable = reinterpret_cast<char*>(e) + (text - reinterpret_cast<const char*>(e));
                if (Cfg_NameMarksSecret(v.name)) {
                    // The span is the text up to its terminator, so the terminator itself stays
                    // and the text can still be printed as a string afterwards.
                    Secret_MaskSpan(writable, std::strlen(writable));
                } else {
                    Cfg_MaskHiddenSpans(writable);
                }
            }
        }
        e += v.size;
    }
}

// Prints one settings entry as one JSON line: the fields common to all types first, then those of
// its type, then the closing brace. The entry's texts are printed as they stand, so
// MaskSettingTexts must have run over the list before this is called.
void PrintEntry(const char* group, const uint8_t* e) {
    CfgSettingView v = CfgSettingDesc_Read(e);
    std::printf("{\"kind\":\"setting\",\"group\":%s,\"name\":%s,\"description\":%s,\"type\":%u,"
                "\"isSet\":%u,\"dynamic\":%u,\"size\":%u",
                Json(group).c_str(), Json(v.name).c_str(), Json(v.description).c_str(),
                unsigned(v.type), v.isSet, v.dynamic, v.size);
    // Each case adds its fields with a leading comma, because the common part has already been
    // written. A type without a case adds nothing and still gives a complete object, since the
    // brace is closed after the switch.
    switch (v.type) {
    case CfgSettingType_Number:
    case CfgSettingType_Short:
        std::printf(",\"min\":%d,\"max\":%d,\"value\":%d", v.min, v.max, v.value);
        break;
    case CfgSettingType_Bool:
        std::printf(",\"value\":%d", v.value);
        break;
    case CfgSettingType_Text:
        std::printf(",\"text\":%s,\"default\":%s,\"maxLength\":%d", Json(v.text).c_str(),
                    Json(v.defaultText).c_str(), v.maxLength);
        break;
    case CfgSettingType_Enum: {
        std::printf(",\"defaultValue\":%d,\"value\":%d,\"keywords\":[", v.defaultValue, v.value);
        for (uint32_t k = 0; k < v.keywordCount; ++k) {
            // Keywords are not part of the view; they are fetched by index from the same entry,
            // from 0 up to keywordCount. Each prints as an array of keyword, number and
            // description, and an enum without keywords prints an empty array.
            CfgSettingKeyword kw = CfgSettingDesc_Keyword(e, k);
            std::printf("%s[%s,%d,%s]", k ? "," : "", Json(kw.keyword).c_str(), kw.number,
                        Json(kw.description).c_str());
        }
        std::printf("]");
        break;
    }
    default:
        break;
    }
    std::printf("}\n");
}

// The list's bytes and, for every pointer in them, the text it points at.
void PrintRaw(const char* group, const CfgSettingsList* list) {
    // The map is keyed by address text, so a string shared by several entries is listed once, and
    // a null pointer is listed under the key 0 with the value null. The keys sort as text, not as
    // numbers: 1000 comes before 999.
    std::map<std::string, const char*> texts;
    const uint8_t* e = list->entries;
    for (uint32_t i = 0; i < list->count; ++i) {
        CfgSettingView v = CfgSettingDesc_Read(e);
        texts[Pointer(v.name)] = v.name;
        texts[Pointer(v.description)] = v.description;
        // The type test stands in the loop condition, so entries of other types contribute their
        // name and description only. Setting texts and defaults are not collected here, as they
        // are in the entry's own bytes and show up in the hex.
        for (uint32_t k = 0; v.type == CfgSettingType_Enum && k < v.keywordCount; ++k) {
            CfgSettingKeyword kw = CfgSettingDesc_Keyword(e, k);
            texts[Pointer(kw.keyword)] = kw.keyword;
            texts[Pointer(kw.description)] = kw.description;
        }
        e += v.size;
    }
    // After the walk, e points just past the last entry, so its distance from the start is the
    // byte length of the whole list. An empty list gives length 0 and an empty hex string. The
    // setting texts inside these bytes are already masked when main calls this.
    std::printf("{\"kind\":\"raw\",\"group\":%s,\"count\":%u,\"bytes\":\"%s\",\"texts\":{",
                Json(group).c_str(), list->count,
                Hex(list->entries, size_t(e - list->entries)).c_str());
    bool first = true;
    for (const auto& [address, text] : texts) {
        std::printf("%s\"%s\":%s", first ? "" : ",", address.c_str(), Json(text).c_str());
        first = false;
    }
    std::printf("}}\n");
}

// Adds one member with a leading comma to an object that is already open and has at least one
// member. The key goes out unescaped, so it must be a plain literal. Fields are padded with zeros,
// so 5 March 2024 at 7:08 prints as 2024-03-05T07:08:00.
void PrintDateTime(const char* key, const CfgDateTime& t) {
    std::printf(",\"%s\":\"%04u-%02u-%02uT%02u:%02u:%02u\"", key, unsigned(t.year), unsigned(t.month),
                unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
}

void PrintSchedules() {
    static const char* const kDays[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    CfgOrigin origin;
    CfgScheduleRec rec;
    // Most printers here share this loop: the getter fills the origin and the record for index i
    // and returns zero when there is no such entry, which ends the loop. No count is needed, and a
    // section without entries prints nothing. Origin holds the line number and the disabled flag
    // that go into the output.
    for (uint32_t i = 0; Cfg_GetSchedule(&origin, &rec, i); ++i) {
        std::printf("{\"kind\":\"schedule\",\"name\":%s,\"line\":%d,\"disabled\":%d,\"inline\":%d",
                    Json(rec.name).c_str(), origin.line, origin.disabled, rec.isInline);
        PrintDateTime("start", rec.start);
        PrintDateTime("stop", rec.stop);
        for (int d = 0; d < 7; ++d) {
            std::printf(",\"%s\":[", kDays[d]);
            // The count is checked against the size of the ranges array as well, so a count larger
            // than the array can hold does not read past it. A day without ranges prints an empty
            // array, and all seven days appear in each schedule.
            for (uint32_t r = 0; r < rec.days[d].count && r < kCfgTimespecRanges; ++r) {
                std::printf("%s[%u,%u]", r ? "," : "", unsigned(rec.days[d].ranges[r].start),
                            unsigned(rec.days[d].ranges[r].end));
            }
            std::printf("]");
        }
        std::printf("}\n");
    }
}

void PrintAlgs() {
    CfgOrigin origin;
    CfgAlgRec rec;
    for (uint32_t i = 0; Cfg_GetAlg(&origin, &rec, i); ++i) {
        std::printf("{\"kind\":\"alg\",\"name\":%s,\"type\":%s,\"line\":%d,\"disabled\":%d,"
                    "\"settings\":%s}\n",
                    Json(rec.name).c_str(), Json(rec.type).c_str(), origin.line, origin.disabled,
                    Json(rec.settings).c_str());
    }
}

// Returns a masked copy and leaves the record as it is. The text must not be null: unlike Json,
// the std::string constructor has no answer for that. Callers wrap the result in Json again,
// because the masked text still has to be quoted for the output.
std::string Masked(const char* text) {
    std::string masked(text);
    Secret_MaskSpan(masked.data(), masked.size());
    return masked;
}

// Packet rates and bit rates of the totals and the eight precedences, as two arrays.
std::string PipeLimitsJson(const CfgPipeLimitsRec& limits) {
    std::string out = "[[";
    // Index 0 is written without a comma and the other eight with one. Converting through
    // std::to_string picks the right conversion for the field's type, so no printf format has to
    // be kept in step with it.
    for (int i = 0; i < 9; ++i) out += (i ? "," : "") + std::to_string(limits.packetRates[i]);
    out += "],[";
    for (int i = 0; i < 9; ++i) out += (i ? "," : "") + std::to_string(limits.bitRates[i]);
    return out + "]]";
}

void PrintNetObjects() {
    CfgOrigin origin;
    CfgNetObjectRec r;
    // The userAuth text goes through Json, so an object without one prints either null or an empty
    // string, depending on what the parser hands out.
    for (uint32_t i = 0; Cfg_GetNetObject(&origin, &r, i); ++i) {
        std::printf("{\"kind\":\"netobject\",\"name\":%s,\"address\":%s,\"userAuth\":%s,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(r.name).c_str(), Json(r.address).c_str(), Json(r.userAuth).c_str(), origin.line,
                    origin.disabled);
    }
}

// The community is a secret: only its length shows.
void PrintLogReceivers() {
    CfgOrigin origin;
    CfgLogReceiverRec r;
    for (uint32_t i = 0; i < Cfg_GetLogReceiverCount(); ++i) {
        // A receiver that cannot be fetched is skipped and the loop goes on to the next index,
        // which is why the count is asked for instead of stopping at the first failure as the
        // other printers do. Nothing is freed for a skipped index.
        if (!Cfg_GetLogReceiver(&origin, &r, i)) continue;
        // The object is left open inside its filters array; the two loops below and the closing
        // printf finish the line. The port or alarm level is cast to a signed 32-bit number for
        // %d, so a stored 0xFFFFFFFF prints as -1.
        std::printf("{\"kind\":\"logreceiver\",\"type\":%d,\"name\":%s,\"port\":%u,\"address\":%s,"
                    "\"routingTable\":%s,\"facility\":%s,\"facilityOrPort\":%u,\"portOrAlarmLevel\":%d,"
                    "\"community\":%s,\"repeat\":%u,\"defaultFilter\":%d,\"severityFilter\":%u,\"line\":%d,"
                    "\"disabled\":%d,\"filters\":[",
                    r.kind, Json(r.name).c_str(), unsigned(r.port), Json(r.address).c_str(),
                    Json(r.routingTable).c_str(), Json(r.facility).c_str(), r.facilityOrPort,
                    int32_t(r.portOrAlarmLevel), Json(Masked(r.community).c_str()).c_str(), r.repeat,
                    r.defaultFilter, r.severityFilter, origin.line, origin.disabled);
        // The filters form a linked list that ends with null, so there is no index to decide on
        // the comma. Comparing with the head of the list does it instead: the first filter gets
        // none. An empty list prints an empty array.
        for (const CfgLogIdFilter* f = r.messageFilters; f; f = f->next) {
            std::printf("%s[%u,%d,%d,%s]", f == r.messageFilters ? "" : ",", f->id, f->include, f->severity,
                        Json(f->comment).c_str());
        }
        std::printf("],\"members\":[");
        // The members pointer is tested before it is used, so a receiver without a member array
        // prints an empty list whatever its count says.
        for (uint32_t m = 0; r.members && m < r.memberCount; ++m) {
            std::printf("%s%s", m ? "," : "", Json(r.members[m]).c_str());
        }
        std::printf("]}\n");
        // Releases what the getter attached to the record. It has to stay after both loops,
        // because the filters and members they print belong to the record, and it must run before
        // the next round fills the record again.
        Cfg_FreeLogReceiver(&r);
    }
}

void PrintIpsec() {
    CfgOrigin origin;
    CfgProposalListRec list;
    // Runs twice, for the IKE lists with 1 and then for the IPsec lists with 0. The counter has to
    // be signed: it ends the loop by reaching -1, and an unsigned one would wrap round to a large
    // number and go on.
    for (int32_t ike = 1; ike >= 0; --ike) {
        for (uint32_t i = 0; Cfg_SummarizeProposalList(&origin, &list, i, ike); ++i) {
            // Each key size array holds the minimum, the maximum and the preferred size, in that
            // order. The ciphers and hashes print as the numbers the summary gives, so the line
            // shows what a list amounts to and not its single proposals.
            std::printf("{\"kind\":\"proposallist\",\"ike\":%d,\"name\":%s,\"aes\":%d,\"blowfish\":%d,"
                        "\"twofish\":%d,\"cast128\":%d,\"3des\":%d,\"des\":%d,\"null\":%d,"
                        "\"aesKeys\":[%u,%u,%u],\"blowfishKeys\":[%u,%u,%u],\"twofishKeys\":[%u,%u,%u],"
                        "\"sha1\":%d,\"md5\":%d,\"xcbc\":%d,\"lifeSeconds\":%u,\"lifeKilobytes\":%u,"
                        "\"mode\":%d,\"firstLine\":%d,\"line\":%d}\n",
                        ike, Json(list.name).c_str(), list.aes, list.blowfish, list.twofish, list.cast128, list.des3,
                        list.des, list.nullCipher, list.aesKeys.minimum, list.aesKeys.maximum,
                        list.aesKeys.preferred, list.blowfishKeys.minimum, list.blowfishKeys.maximum,
                        list.blowfishKeys.preferred, list.twofishKeys.minimum, list.twofishKeys.maximum,
                        list.twofishKeys.preferred, list.sha1, list.md5, list.xcbc, list.lifeSeconds,
                        list.lifeKilobytes, list.mode, list.firstLine, origin.line);
        }
    }
    CfgIdListRec idList;
    CfgIdRec id;
    for (uint32_t i = 0; Cfg_GetIdList(&origin, &idList, i); ++i) {
        std::printf("{\"kind\":\"idlist\",\"name\":%s,\"members\":[", Json(idList.name).c_str());
        // The members are looked up by the name of their list. The inner getter gets the same
        // origin variable, so after this loop origin no longer describes the list; the list's line
        // would have to be printed before it.
        for (uint32_t m = 0; Cfg_GetId(&origin, &id, idList.name, m); ++m) {
            std::printf("%s{\"type\":%d,\"name\":%s,\"value\":%s,\"connId\":%d,\"remoteId\":%d}", m ? "," : "",
                        id.type, Json(id.name).c_str(), Json(id.value).c_str(), id.connId, id.remoteId);
        }
        std::printf("]}\n");
    }
    CfgLdapRec ldap;
    for (uint32_t i = 0; Cfg_GetLdap(&origin, &ldap, i); ++i) {
        std::printf("{\"kind\":\"ldap\",\"addressKind\":%d,\"server\":%s,\"port\":%u,\"bindName\":%s,"
                    "\"password\":%s}\n",
                    ldap.addressKind, Json(ldap.server).c_str(), unsigned(ldap.port), Json(ldap.bindName).c_str(),
                    Json(Masked(ldap.password).c_str()).c_str());
    }
    // The record has static storage, so it takes no stack space, and the one instance is filled
    // again in each round. The same is done with the psk record below and with the rule records of
    // other printers. Such a function must not run on two threads at once.
    static CfgRemoteIdRec remote;
    for (uint32_t i = 0; Cfg_GetRemoteId(&origin, &remote, i); ++i) {
        // The key is masked whether it is a text or a hex key, and hexKey tells which form was
        // configured. The same holds for the psk lines below.
        std::printf("{\"kind\":\"remoteid\",\"idType\":%d,\"idValue\":%s,\"hexKey\":%d,\"key\":%s}\n",
                    remote.idType, Json(remote.idValue).c_str(), remote.hexKey,
                    Json(Masked(remote.key).c_str()).c_str());
    }
    static CfgPskRec psk;
    for (uint32_t i = 0; Cfg_GetPsk(&origin, &psk, i); ++i) {
        std::printf("{\"kind\":\"psk\",\"name\":%s,\"hexKey\":%d,\"key\":%s}\n", Json(psk.name).c_str(),
                    psk.hexKey, Json(Masked(psk.key).c_str()).c_str());
    }
}

// Null prints as null and an empty text as a quoted empty string, the same result Json gives. It
// is used for fields that can be missing from a record.
std::string JsonOrNull(const char* text) { return text ? Json(text) : "null"; }

// Tunnels with the XAUTH client password masked, then the config-mode pool.
void PrintTunnels() {
    CfgOrigin origin;
    CfgTunnelRec t;
    for (uint32_t i = 0; Cfg_GetTunnel(&origin, &t, i); ++i) {
        // The format ends inside the rootCerts array, which itself lies inside the auth object.
        // The fields from kind to idList therefore belong to auth, and the line is only complete
        // after the last printf of this loop. When adding a field, put its argument at the
        // matching place, as printf pairs them by position alone.
        std::printf("{\"kind\":\"tunnel\",\"name\":%s,\"ikeProposalList\":%s,\"ipsecProposalList\":%s,"
                    "\"gatewayByDns\":%d,\"gatewayDns\":%s,\"gateway\":%s,\"localNet\":%s,\"remoteNet\":%s,"
                    "\"localIp\":%s,\"slaveLocalIp\":%s,\"sharedLocalIp\":%s,\"mtu\":%u,\"routingTable\":%s,"
                    "\"encapsulation\":%d,\"saGranularity\":%d,\"natTraversal\":%d,\"aggressiveMode\":%d,"
                    "\"pfs\":%d,\"pfsGroup\":%d,\"ikeGroup\":%d,\"keepalive\":%d,\"keepaliveSource\":%s,"
                    "\"keepaliveDest\":%s,\"xauth\":%d,\"xauthClient\":%d,\"xauthUser\":%s,\"xauthPassword\":%s,"
                    "\"configMode\":%d,\"eap\":%d,\"auth\":{\"kind\":%d,\"entry\":%s,\"hostCert\":%s,"
                    "\"localIdType\":%d,\"localId\":%s,\"idList\":%s,\"rootCerts\":[",
                    Json(t.name).c_str(), Json(t.ikeProposalList).c_str(), Json(t.ipsecProposalList).c_str(),
                    t.gatewayByDns, Json(t.gatewayDns).c_str(), JsonOrNull(t.gateway).c_str(),
                    JsonOrNull(t.localNet).c_str(), JsonOrNull(t.remoteNet).c_str(), Json(t.localIp).c_str(),
                    Json(t.slaveLocalIp).c_str(), Json(t.sharedLocalIp).c_str(), t.mtu,
                    JsonOrNull(t.routingTable).c_str(), t.encapsulation, t.saGranularity, t.natTraversal,
                    t.aggressiveMode, t.pfs, t.pfsGroup, t.ikeGroup, t.keepalive, Json(t.keepaliveSource).c_str(),
                    Json(t.keepaliveDest).c_str(), t.xauth, t.xauthClient, Json(t.xauthUser).c_str(),
                    Json(Masked(t.xauthPassword).c_str()).c_str(), t.configMode, t.eap, t.auth.kind,
                    Json(t.auth.entryName).c_str(), Json(t.auth.hostCert).c_str(), t.auth.localIdType,
                    Json(t.auth.localIdValue).c_str(), Json(t.auth.idList).c_str());
        // The array pointer is checked before the count is used, so a tunnel without root
        // certificates prints an empty array.
        for (uint32_t k = 0; t.auth.rootCerts && k < t.auth.rootCertCount; ++k) {
            std::printf("%s%s", k ? "," : "", Json(t.auth.rootCerts[k]).c_str());
        }
        // Closes the array and the auth object first, so that line and disabled become members of
        // the tunnel itself.
        std::printf("]},\"line\":%d,\"disabled\":%d}\n", origin.line, origin.disabled);
        // Takes the auth part of the record, not the record. It must follow the loop over
        // rootCerts, which reads memory this call gives back, and it runs for each tunnel before
        // the record is filled again.
        Cfg_FreeTunnel(&t.auth);
    }
    CfgConfigModePoolRec pool;
    if (Cfg_GetConfigModePool(&origin, &pool) && origin.line) {
        std::printf("{\"kind\":\"cfgmodepool\",\"ipPool\":%s,\"pool\":%s,\"netmask\":%s,\"subnets\":%s,"
                    "\"dhcp\":%s,\"dns\":%s,\"nbns\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(pool.ipPoolName).c_str(), JsonOrNull(pool.pool).c_str(), Json(pool.netmask).c_str(),
                    JsonOrNull(pool.subnets).c_str(), Json(pool.dhcpServer).c_str(), Json(pool.dnsServer).c_str(),
                    Json(pool.nbnsServer).c_str(), origin.line, origin.disabled);
    }
}

// Servers with their secrets masked, databases with their users (passwords masked), rules.
void PrintUserAuth() {
    CfgOrigin origin;
    CfgAuthServerRec server;
    for (uint32_t i = 0; Cfg_GetAuthServer(&origin, &server, i); ++i) {
        // The server's address can be null and prints as null then. The secret goes through Masked
        // first and through Json second, in that order, so the quotes around it are not masked
        // with it.
        std::printf("{\"kind\":\"authserver\",\"name\":%s,\"type\":%u,\"port\":%u,\"retryTime\":%u,\"secret\":%s,"
                    "\"routingTable\":%s,\"address\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(server.name).c_str(), unsigned(server.type), unsigned(server.port), unsigned(server.retryTime),
                    Json(Masked(server.secret).c_str()).c_str(), Json(server.routingTable).c_str(),
                    JsonOrNull(server.address).c_str(), origin.line, origin.disabled);
    }
    CfgAcctServerRec acct;
    for (uint32_t i = 0; Cfg_GetAcctServer(&origin, &acct, i); ++i) {
        std::printf("{\"kind\":\"acctserver\",\"name\":%s,\"type\":%u,\"port\":%u,\"retryTime\":%u,\"secret\":%s,"
                    "\"routingTable\":%s,\"address\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(acct.name).c_str(), unsigned(acct.type), unsigned(acct.port), unsigned(acct.retryTime),
                    Json(Masked(acct.secret).c_str()).c_str(), Json(acct.routingTable).c_str(),
                    Json(acct.address).c_str(), origin.line, origin.disabled);
    }
    CfgUserDbRec db;
    for (uint32_t i = 0; Cfg_GetUserDb(&origin, &db, i); ++i) {
        std::printf("{\"kind\":\"userdb\",\"name\":%s,\"line\":%d,\"disabled\":%d,\"users\":[", Json(db.name).c_str(),
                    origin.line, origin.disabled);
        // Users get their own origin, so the origin of the database stays intact while its users
        // are read. The user's line and disabled flag come from this one.
        CfgOrigin userOrigin;
        CfgUserRec user;
        // Users are found by the name of their database and are printed inside its users array, so
        // a database without users gives an empty array. The password is masked as in the other
        // records.
        for (uint32_t u = 0; Cfg_GetUser(&userOrigin, &user, db.name, u); ++u) {
            std::printf("%s{\"name\":%s,\"password\":%s,\"groups\":%s,\"pool\":%s,\"routeNet\":%s,\"metric\":%u,"
                        "\"line\":%d,\"disabled\":%d}",
                        u ? "," : "", Json(user.name).c_str(), Json(Masked(user.password).c_str()).c_str(),
                        Json(user.groups).c_str(), Json(user.poolAddress).c_str(), JsonOrNull(user.routeNet).c_str(),
                        user.routeMetric, userOrigin.line, userOrigin.disabled);
        }
        std::printf("]}\n");
    }
    static CfgAuthRuleRec rule;
    // A rule's server lists and its local database are printed as texts, just as the record has
    // them. They can be matched by name with the authserver, acctserver and userdb lines printed
    // before.
    for (uint32_t i = 0; Cfg_GetAuthRule(&origin, &rule, i); ++i) {
        std::printf("{\"kind\":\"authrule\",\"name\":%s,\"ifaces\":%s,\"source\":%s,\"dest\":%s,\"agent\":%d,"
                    "\"authSource\":%d,\"radiusMethod\":%d,\"loginType\":%d,\"realm\":%s,\"htmlDir\":%s,"
                    "\"hostCert\":%s,\"rootCert\":%s,\"idleTimeout\":%u,\"sessionTimeout\":%u,"
                    "\"useServerTimeouts\":%d,\"multipleLogins\":%d,\"radiusServers\":%s,\"acctServers\":%s,"
                    "\"acctStatistics\":%u,\"interimInterval\":%u,\"pppAuthTypes\":%u,\"eapMethod\":%d,"
                    "\"eapMethodNumber\":%u,\"localDb\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(rule.name).c_str(), JsonOrNull(rule.ifaces).c_str(), JsonOrNull(rule.source).c_str(),
                    JsonOrNull(rule.dest).c_str(), rule.agent, rule.authSource, rule.radiusMethod, rule.loginType,
                    Json(rule.realm).c_str(), Json(rule.htmlDir).c_str(), Json(rule.hostCert).c_str(),
                    Json(rule.rootCert).c_str(), rule.idleTimeout, rule.sessionTimeout, rule.useServerTimeouts,
                    rule.multipleLogins, Json(rule.radiusServers).c_str(), Json(rule.acctServers).c_str(),
                    rule.acctStatistics, rule.interimInterval, rule.pppAuthTypes, rule.eapMethod, rule.eapMethodNumber,
                    Json(rule.localDb).c_str(), origin.line, origin.disabled);
    }
}

// Adds one nested object to an interface line that is already open, under a key that goes out
// unescaped and so must be a plain literal. PrintIfaces calls it twice, for the attach and the
// slave part, and the same fields appear in both.
void PrintKind(const char* key, const CfgIfaceKindRec& k) {
    // The object is left open here, and each of the two ways out of this function has to close it.
    // The temporary strings made in the argument list live until printf returns, which is why
    // c_str() on them can be passed, also for the GRE key. That key prints as null when it is not
    // set, which keeps it apart from a key of 0.
    std::printf(",\"%s\":{\"type\":%d,\"name\":%s,\"busType\":%d,\"irq\":%u,\"port\":%u,\"slot\":%u,"
                "\"bus\":%u,\"media\":%s,\"duplex\":%s,\"physIface\":%s,\"recvMcast\":%d,"
                "\"greRemote\":%s,\"greLocal\":%s,\"greChecksum\":%d,\"greKey\":%s,"
                "\"greOuterPbr\":%s,\"userName\":%s,\"password\":%s",
                key, k.type, Json(k.kindName).c_str(), k.busType, unsigned(k.irq), unsigned(k.port),
                unsigned(k.slot), unsigned(k.bus), Json(k.media).c_str(), Json(k.duplex).c_str(),
                Json(k.physIface).c_str(), k.recvMcast, Json(k.greRemoteIp).c_str(),
                Json(k.greLocalIp).c_str(), k.greChecksum,
                k.greKeySet ? std::to_string(k.greKey).c_str() : "null", Json(k.greOuterPbr).c_str(),
                Json(k.userName).c_str(), Json(Masked(k.password).c_str()).c_str());
    // Only the types 7, 9 and 10 go on to the longer group of fields below. For example, type 3
    // ends here with its brace, while type 7 skips this block and is closed by the brace at the
    // end of the second format.
    if (k.type != 7 && k.type != 9 && k.type != 10) {
        std::printf("}");
        return;
    }
    std::printf(",\"ipName\":%s,\"dnsName1\":%s,\"authTypes\":%u,\"mppe\":%u,\"demandDial\":%d,"
                "\"activitySensing\":%u,\"idleTimeout\":%u,\"serviceName\":%s,\"remoteGw\":%s,"
                "\"remoteGwDns\":%s,\"server\":%d,\"serverLocalIp\":%s,\"ipPool\":%s,\"poolDns1\":%s,"
                "\"useUserAuth\":%d,\"serverMppe\":%u,\"srcIface\":%s,\"proxyArp\":%s,\"allowedRoutes\":%s}",
                Json(k.ipName).c_str(), Json(k.dnsName1).c_str(), k.authTypes, unsigned(k.mppe), k.demandDial,
                unsigned(k.activitySensing), unsigned(k.idleTimeout), Json(k.serviceName).c_str(),
                Json(k.remoteGw).c_str(), Json(k.remoteGwDns).c_str(), k.server, Json(k.serverLocalIp).c_str(),
                Json(k.ipPool).c_str(), Json(k.poolDns1).c_str(), k.useUserAuth, unsigned(k.serverMppe),
                Json(k.srcIface).c_str(), Json(k.proxyArp).c_str(), Json(k.allowedRoutes).c_str());
}

void PrintIfaces() {
    CfgOrigin origin;
    CfgIfaceRec r;
    for (uint32_t i = 0; Cfg_GetIface(&origin, &r, i); ++i) {
        // Opens the interface object and does not close it. The two PrintKind calls and the dhcp
        // object follow in this order, each starting with a comma, and the last printf closes both
        // dhcp and the interface and ends the line. Returning early in between would leave broken
        // JSON.
        std::printf("{\"kind\":\"iface\",\"name\":%s,\"ip\":%s,\"broadcast\":%s,\"slaveIp\":%s,"
                    "\"sharedIp\":%s,\"mtu\":%u,\"routingTable\":%s,\"flags\":%u,\"log\":%d,"
                    "\"severity\":%s,\"receiver\":%s,\"line\":%d,\"disabled\":%d",
                    Json(r.name).c_str(), Json(r.ip).c_str(), Json(r.broadcast).c_str(),
                    Json(r.slaveIp).c_str(), Json(r.sharedIp).c_str(), r.mtu, Json(r.routingTable).c_str(),
                    unsigned(r.flags), r.log, Json(r.logOptions.severity).c_str(),
                    Json(r.logOptions.receiver).c_str(), origin.line, origin.disabled);
        PrintKind("attach", r.kind);
        PrintKind("slave", r.slaveKind);
        const CfgDhcpClientRec& d = r.dhcpClient;
        std::printf(",\"dhcp\":{\"enabled\":%d,\"ipName\":%s,\"netName\":%s,\"brName\":%s,"
                    "\"gwName\":%s,\"prefIp\":%s,\"prefLeaseTime\":%d,\"leaseFilter\":%s,"
                    "\"serverFilter\":%s}}\n",
                    d.enabled, Json(d.ipName).c_str(), Json(d.netName).c_str(), Json(d.brName).c_str(),
                    Json(d.gwName).c_str(), Json(d.prefIp).c_str(), d.prefLeaseTime,
                    Json(d.leaseFilter).c_str(), Json(d.serverFilter).c_str());
    }
}

void PrintVlans() {
    CfgOrigin origin;
    CfgVlanRec r;
    for (uint32_t i = 0; Cfg_GetVlan(&origin, &r, i); ++i) {
        std::printf("{\"kind\":\"vlan\",\"name\":%s,\"parent\":%s,\"id\":%u,\"ip\":%s,\"broadcast\":%s,"
                    "\"slaveIp\":%s,\"sharedIp\":%s,\"routingTable\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(r.name).c_str(), Json(r.parent).c_str(), unsigned(r.vlanId), Json(r.ip).c_str(),
                    Json(r.broadcast).c_str(), Json(r.slaveIp).c_str(), Json(r.sharedIp).c_str(),
                    Json(r.routingTable).c_str(), origin.line, origin.disabled);
    }
}

void PrintRoutes() {
    CfgOrigin origin;
    CfgRouteTableRec table;
    for (uint32_t t = 0; Cfg_GetRouteTable(&origin, &table, t); ++t) {
        // The table's line is written before its routes are read, because the route getter below
        // uses the same origin variable and would overwrite the table's line number.
        std::printf("{\"kind\":\"routetable\",\"name\":%s,\"ordering\":%d,\"noIfaceRoutes\":%d,\"line\":%d}\n",
                    Json(table.name).c_str(), table.ordering, table.noIfaceRoutes, origin.line);
        CfgRouteRec r;
        // The count is asked for once for each table, and the loop stops at this count or at the
        // first route that cannot be fetched, whichever comes first. The table's name is the key
        // for both calls.
        uint32_t count = Cfg_GetRouteCount(table.name);
        for (uint32_t i = 0; i < count && Cfg_GetRoute(&origin, &r, table.name, i); ++i) {
            // Each route is a JSON line of its own that names its table, instead of being nested
            // in the table's line. The two intervals print as null when they are not set, so a
            // default is not mistaken for a configured value. The object stays open for the hosts
            // array.
            std::printf("{\"kind\":\"route\",\"table\":%s,\"iface\":%s,\"network\":%s,\"gateway\":%s,"
                        "\"localIp\":%s,\"proxyArp\":%s,\"metric\":%u,\"monitor\":%u,\"arpInterval\":%s,"
                        "\"pingInterval\":%s,\"gracePeriod\":%d,\"reqReachable\":%d,\"switched\":%s,"
                        "\"line\":%d,\"disabled\":%d,\"hosts\":[",
                        Json(table.name).c_str(), Json(r.iface).c_str(), Json(r.network).c_str(),
                        Json(r.gateway).c_str(), Json(r.localIp).c_str(), Json(r.proxyArp).c_str(), r.metric,
                        r.monitor, r.arpIntervalSet ? std::to_string(r.arpInterval).c_str() : "null",
                        r.pingIntervalSet ? std::to_string(r.pingInterval).c_str() : "null", r.gracePeriod,
                        r.reqReachable, Json(r.switched).c_str(), origin.line, origin.disabled);
            for (uint32_t h = 0; h < r.hostCount; ++h) {
                // The record holds an array of pointers to hosts, so each element is followed
                // once. The pointers are not tested, so all of the first hostCount entries must be
                // set.
                const CfgRouteHost& m = *r.hosts[h];
                // The user name is masked here as well as the password. Both must be non-null
                // because they pass through Masked, while the other texts go straight to Json and
                // may be null.
                std::printf("%s{\"address\":%s,\"protocol\":%u,\"port\":%u,\"required\":%u,\"interval\":%u,"
                            "\"sample\":%u,\"maxLoss\":%u,\"maxLatency\":%u,\"user\":%s,\"password\":%s,"
                            "\"host\":%s,\"path\":%s,\"query\":%s,\"responseData\":%s}",
                            h ? "," : "", Json(m.addressText).c_str(), m.protocol, m.port, m.required, m.interval,
                            m.sample, m.maxLoss, m.maxLatency, Json(Masked(m.user).c_str()).c_str(),
                            Json(Masked(m.password).c_str()).c_str(), Json(m.host).c_str(), Json(m.path).c_str(),
                            Json(m.query).c_str(), Json(m.responseData).c_str());
            }
            std::printf("]}\n");
        }
    }
}

// Prints the fields the rule sections share, so rules of five sections come out in one form and
// are told apart by section and table. The ports array holds source low, source high, destination
// low and destination high. Of the forward chain only the number of entries is shown.
void PrintRule(const char* section, const char* table, const CfgOrigin& origin, const CfgRuleRec& r) {
    std::printf("{\"kind\":\"rule\",\"section\":%s,\"table\":%s,\"name\":%s,\"action\":%s,\"srcIface\":%s,"
                "\"srcNet\":%s,\"dstIface\":%s,\"dstNet\":%s,\"service\":%s,\"ports\":[%u,%u,%u,%u],"
                "\"ipProtocol\":%u,\"translationSide\":%d,\"newAddress\":%s,\"newPort\":%u,\"satMethod\":%u,"
                "\"natPool\":%s,\"fwdChain\":%d,\"schedule\":%s,\"gotoTable\":%s,\"line\":%d,\"disabled\":%d}\n",
                Json(section).c_str(), Json(table).c_str(), Json(r.name).c_str(), Json(r.action).c_str(),
                Json(r.srcIface).c_str(), Json(r.srcNet).c_str(), Json(r.dstIface).c_str(), Json(r.dstNet).c_str(),
                Json(r.service).c_str(), unsigned(r.srcPortLow), unsigned(r.srcPortHigh), unsigned(r.dstPortLow),
                unsigned(r.dstPortHigh), unsigned(r.ipProtocol), r.translationSide, Json(r.newAddress).c_str(),
                unsigned(r.newPort), unsigned(r.satMethod), Json(r.natPool).c_str(), r.fwdChainCount,
                Json(r.scheduleName).c_str(), Json(r.gotoTable).c_str(), origin.line, origin.disabled);
}

void PrintRules() {
    CfgOrigin origin;
    static CfgRuleRec r;
    // The main rule set has the empty name, which serves as the key for the count and for the
    // getter. It is printed first, and then each named table follows with its name in the table
    // field.
    for (uint32_t i = 0; i < Cfg_GetRuleCount("") && Cfg_GetRule(&origin, &r, "", i); ++i) PrintRule("RULES", "", origin, r);
    CfgRuleTableRec table;
    // Here too the count limits the loop along with the getter's own result. The rule getter
    // overwrites origin, which does no harm, as no line is printed for the table itself.
    for (uint32_t t = 0; Cfg_GetRuleTable(&origin, &table, t); ++t) {
        uint32_t count = Cfg_GetRuleCount(table.name);
        for (uint32_t i = 0; i < count && Cfg_GetRule(&origin, &r, table.name, i); ++i) {
            PrintRule("RULES", table.name, origin, r);
        }
    }
    for (uint32_t i = 0; Cfg_GetPbrRule(&origin, &r, i); ++i) PrintRule("PBRRULES", "", origin, r);
    for (uint32_t i = 0; Cfg_GetPipeRule(&origin, &r, i); ++i) PrintRule("PIPERULES", "", origin, r);
    static CfgRuleActionRec a;
    for (uint32_t i = 0; Cfg_GetIdRule(&origin, &r, i); ++i) {
        PrintRule("IDRULES", "", origin, r);
        // The actions are looked up by the index of the rule and their own index, and they come
        // out directly after their rule. The rule must be printed first, because this getter is
        // given the same origin; the line shown for an action is the one it stored there.
        for (uint32_t k = 0; Cfg_GetIdRuleAction(&origin, &a, i, k); ++k) {
            // The rule field is the index of the rule in its section, counted from 0, which ties
            // the action to its rule even if rules share a name. The threshold actions below do
            // the same but print a limit in place of signatures and severity.
            std::printf("{\"kind\":\"ruleaction\",\"section\":\"IDRULES\",\"rule\":%u,\"action\":%d,"
                        "\"signatures\":%s,\"severity\":%u,\"line\":%d}\n",
                        i, a.action, Json(a.signatures).c_str(), a.severity, origin.line);
        }
    }
    for (uint32_t i = 0; Cfg_GetThreshRule(&origin, &r, i); ++i) {
        PrintRule("THRESHRULES", "", origin, r);
        for (uint32_t k = 0; Cfg_GetThreshRuleAction(&origin, &a, i, k); ++k) {
            std::printf("{\"kind\":\"ruleaction\",\"section\":\"THRESHRULES\",\"rule\":%u,\"action\":%d,"
                        "\"limit\":[%d,%d,%u],\"line\":%d}\n",
                        i, a.action, a.limitKind, a.limitFilter, a.limitValue, origin.line);
        }
    }
}

void PrintIfaceGroups() {
    CfgOrigin origin;
    CfgIfaceGroupRec r;
    for (uint32_t i = 0; Cfg_GetIfaceGroup(&origin, &r, i); ++i) {
        std::printf("{\"kind\":\"ifacegroup\",\"name\":%s,\"flags\":%u,\"members\":%s,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(r.name).c_str(), unsigned(r.flags), Json(r.members).c_str(), origin.line,
                    origin.disabled);
    }
}

void PrintDynRouting() {
    CfgOrigin origin;
    CfgDynRoutingPolicyRec p;
    for (uint32_t i = 0; Cfg_GetDynRoutingPolicy(&origin, &p, i); ++i) {
        std::printf("{\"kind\":\"drpolicy\",\"name\":%s,\"source\":%s,\"fromTable\":%d,\"destIface\":%s,"
                    "\"destNet\":%s,\"destNetExactly\":%s,\"tag\":[%u,%u],\"metric\":[%u,%u],\"routeType\":%u,"
                    "\"nextHop\":%s,\"routerId\":%s,\"log\":[%s,%s],\"line\":%d,\"disabled\":%d,\"actions\":[",
                    Json(p.name).c_str(), Json(p.source).c_str(), p.fromTable, Json(p.destIface).c_str(),
                    Json(p.destNet).c_str(), Json(p.destNetExactly).c_str(), p.tagLow, p.tagHigh, p.metricLow,
                    p.metricHigh, p.routeType, Json(p.nextHop).c_str(), Json(p.routerId).c_str(),
                    Json(p.log.severity).c_str(), Json(p.log.receiver).c_str(), origin.line, origin.disabled);
        CfgDrpAddRouteRec add;
        // One separator serves both loops below, since the two kinds of actions share a single
        // array. It is empty until the first action has been printed. With no addroute and two
        // exports the output is still one element, a comma and one element; testing the index
        // instead would miss the comma when the second loop starts again at 0.
        const char* comma = "";
        // The handle of the policy, not its name, finds its actions. Setting the comma in the step
        // part of the loop means it changes only after an action has really been printed.
        for (uint32_t a = 0; Cfg_GetDrpAddRoute(&origin, &add, p.handle, a); ++a, comma = ",") {
            std::printf("%s{\"addroute\":%s,\"offsMetric\":%d,\"offsMetricType2\":%d,\"limitMetric\":[%u,%u],"
                        "\"overrideStatic\":%d,\"allowDefault\":%d,\"proxyArp\":%s}",
                        comma, Json(add.table).c_str(), add.offsMetric, add.offsMetricType2, add.limitMetricLow,
                        add.limitMetricHigh, add.overrideStatic, add.allowDefault, Json(add.proxyArp).c_str());
        }
        CfgDrpExportOspfRec exp;
        for (uint32_t a = 0; Cfg_GetDrpExportOspf(&origin, &exp, p.handle, a); ++a, comma = ",") {
            std::printf("%s{\"exportOspf\":%s,\"setTag\":%u,\"setRouteType\":%u,\"offsMetric\":%d,"
                        "\"limitMetric\":[%u,%u],\"setForward\":%s}",
                        comma, Json(exp.process).c_str(), exp.setTag, exp.setRouteType, exp.offsMetric,
                        exp.limitMetricLow, exp.limitMetricHigh, Json(exp.setForward).c_str());
        }
        std::printf("]}\n");
    }
}

void PrintServices() {
    CfgOrigin origin;
    CfgServiceRec r;
    for (uint32_t i = 0; Cfg_GetService(&origin, &r, i); ++i) {
        // The details are in a separate definition that the record points at. It is used without a
        // test, so the getter has to supply one for each service it returns.
        const CfgServiceDef* d = r.definition;
        std::printf("{\"kind\":\"service\",\"name\":%s,\"type\":%u,\"tcp\":%u,\"udp\":%u,\"icmpRet\":%u,"
                    "\"synRelay\":%u,\"alg\":%s,\"algMaxSessions\":%u,\"timeouts\":[%d,%u,%u,%u],\"ports\":[",
                    Json(r.name).c_str(), unsigned(d->type), unsigned(d->tcp), unsigned(d->udp),
                    unsigned(d->icmpRet), unsigned(d->synRelay), Json(d->alg).c_str(), d->algMaxSessions,
                    d->timeoutsGiven, d->initial, d->establish, d->closing);
        // A service with plain ports prints exactly two pairs, source and then destination. One
        // with port lists prints all its pairs in the order they are stored, so srcCount 1 and
        // destCount 2 give three pairs. Any other type leaves the array empty.
        if (d->type == CfgService_Ports) {
            std::printf("[%u,%u],[%u,%u]", d->src.low, d->src.high, d->dest.low, d->dest.high);
        } else if (d->type == CfgService_PortLists) {
            // Source and destination pairs lie in one array, and the sum of the two counts is its
            // length.
            for (int p = 0; p < d->srcCount + d->destCount; ++p) {
                std::printf("%s[%u,%u]", p ? "," : "", d->pairs[p].low, d->pairs[p].high);
            }
        }
        std::printf("],\"icmp\":[");
        for (uint32_t b = 0; b < d->icmpLength; ++b) std::printf("%s%u", b ? "," : "", d->icmp[b]);
        // A service without a member text prints an empty string here, not null, because the null
        // is replaced before Json sees it.
        std::printf("],\"members\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(d->memberText ? d->memberText : "").c_str(), origin.line, origin.disabled);
    }
}

void PrintAccess() {
    CfgOrigin origin;
    CfgAccessRec r;
    // An access rule prints its log options as two plain members, severity and receiver, whereas
    // the OSPF, routing policy and IGMP lines put the same pair into a log array.
    for (uint32_t i = 0; Cfg_GetAccess(&origin, &r, i); ++i) {
        std::printf("{\"kind\":\"access\",\"name\":%s,\"action\":%s,\"iface\":%s,\"network\":%s,"
                    "\"severity\":%s,\"receiver\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(r.name).c_str(), Json(r.action).c_str(), Json(r.iface).c_str(), Json(r.network).c_str(),
                    Json(r.logOptions.severity).c_str(), Json(r.logOptions.receiver).c_str(), origin.line,
                    origin.disabled);
    }
}

void PrintNatPools() {
    CfgOrigin origin;
    CfgNatPoolRec r;
    for (uint32_t i = 0; Cfg_GetNatPool(&origin, &r, i); ++i) {
        std::printf("{\"kind\":\"natpool\",\"name\":%s,\"ipPool\":%s,\"range\":%s,\"count\":%u,"
                    "\"flags\":%u,\"expire\":%u,\"maxStates\":%u,\"proxyArp\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(r.name).c_str(), Json(r.ipPoolName).c_str(), Json(r.addressRange).c_str(),
                    unsigned(r.count), unsigned(r.flags), unsigned(r.expire), r.maxStates,
                    Json(r.proxyArp).c_str(), origin.line, origin.disabled);
    }
}

void PrintAddressLists() {
    for (int list = 0; list < 2; ++list) {
        CfgOrigin origin;
        CfgListEntryRec r;
        // The same record and the same format serve both lists. In the first round list is 0 and
        // the blacklist is read, in the second it is 1 and the whitelist is read; the kind in the
        // output follows the same test, so the two must be changed together.
        for (uint32_t i = 0; list ? Cfg_GetWhitelist(&origin, &r, i) : Cfg_GetBlacklist(&origin, &r, i); ++i) {
            std::printf("{\"kind\":\"%s\",\"address\":%s,\"service\":%s,\"protocol\":%d,\"port\":%u,"
                        "\"schedule\":%s,\"inlineSchedule\":%d,\"line\":%d,\"disabled\":%d}\n",
                        list ? "whitelist" : "blacklist", Json(r.address).c_str(), Json(r.service).c_str(),
                        r.protocol, r.port, Json(r.scheduleName).c_str(), r.schedule.isInline, origin.line,
                        origin.disabled);
        }
    }
}

void PrintOspf() {
    CfgOrigin origin;
    CfgOspfProcessRec p;
    for (uint32_t i = 0; Cfg_GetOspfProcess(&origin, &p, i); ++i) {
        // The process line is finished before the areas are read, and they follow as lines of
        // their own that name the process. The getters below reuse origin, so the process's line
        // number has to be printed here. The authentication key is masked here, for interfaces and
        // for virtual links.
        std::printf("{\"kind\":\"ospfprocess\",\"name\":%s,\"routerId\":%s,\"referenceBandwidth\":%llu,"
                    "\"authType\":%d,\"authKey\":%s,\"authGiven\":%d,\"log\":[%s,%s],\"line\":%d}\n",
                    Json(p.name).c_str(), Json(p.routerId).c_str(), static_cast<unsigned long long>(p.referenceBandwidth),
                    p.authType, Json(Masked(p.authKey).c_str()).c_str(), p.authGiven, Json(p.log.severity).c_str(),
                    Json(p.log.receiver).c_str(), origin.line);
        CfgOspfAreaRec area;
        for (uint32_t a = 0; Cfg_GetOspfArea(&origin, &area, p.name, a); ++a) {
            // The area's line stays open while four arrays are filled: aggregates, ifaces,
            // neighbors and vlinks. Each printf between the loops closes one array and opens the
            // next, so moving a loop means moving its printf too.
            std::printf("{\"kind\":\"ospfarea\",\"process\":%s,\"name\":%s,\"id\":%s,\"stub\":%d,\"summarize\":%d,"
                        "\"stubMetric\":%u,\"nssa\":%d,\"external\":%s,\"interArea\":%s,\"aggregates\":[",
                        Json(p.name).c_str(), Json(area.name).c_str(), Json(area.id).c_str(), area.stub, area.summarize,
                        area.stubMetric, area.nssa, Json(area.externalFilter).c_str(), Json(area.interAreaFilter).c_str());
            CfgOspfAggregateRec g;
            // Everything inside an area is looked up by the process name together with the area
            // name, so the area name alone is not taken to be unique. This goes for all four loops
            // here.
            for (uint32_t k = 0; Cfg_GetOspfAggregate(&origin, &g, p.name, area.name, k); ++k) {
                std::printf("%s[%s,%d]", k ? "," : "", Json(g.network).c_str(), g.advertise);
            }
            std::printf("],\"ifaces\":[");
            CfgOspfIfaceRec o;
            for (uint32_t k = 0; Cfg_GetOspfIface(&origin, &o, p.name, area.name, k); ++k) {
                // The bandwidth is cast to match %llu, so the format stays right whichever 64-bit
                // type the field has on the platform.
                std::printf("%s{\"name\":%s,\"metric\":%u,\"bandwidth\":%llu,\"hello\":%u,\"dead\":%u,\"wait\":%u,"
                            "\"type\":%d,\"network\":%s,\"authKey\":%s,\"authGiven\":%d}",
                            k ? "," : "", Json(o.name).c_str(), unsigned(o.metric),
                            static_cast<unsigned long long>(o.bandwidth), unsigned(o.helloInterval), o.rtrDeadInterval,
                            o.waitInterval, o.ifaceType, Json(o.network).c_str(), Json(Masked(o.authKey).c_str()).c_str(),
                            o.authGiven);
            }
            std::printf("],\"neighbors\":[");
            CfgOspfNeighborRec n;
            for (uint32_t k = 0; Cfg_GetOspfNeighbor(&origin, &n, p.name, area.name, k); ++k) {
                std::printf("%s[%s,%s,%u]", k ? "," : "", Json(n.iface).c_str(), Json(n.ip).c_str(), n.metric);
            }
            std::printf("],\"vlinks\":[");
            CfgOspfVlinkRec v;
            for (uint32_t k = 0; Cfg_GetOspfVlink(&origin, &v, p.name, area.name, k); ++k) {
                std::printf("%s[%s,%s,%s]", k ? "," : "", Json(v.name).c_str(), Json(v.neighborId).c_str(),
                            Json(Masked(v.authKey).c_str()).c_str());
            }
            std::printf("]}\n");
        }
    }
}

void PrintMonitors() {
    CfgOrigin origin;
    CfgIpPoolRec pool;
    for (uint32_t i = 0; Cfg_GetIpPool(&origin, &pool, i); ++i) {
        // The interface is replaced by null when the pool has none, and Json turns that into null.
        // Whatever the iface field holds in that case is not shown.
        std::printf("{\"kind\":\"ippool\",\"name\":%s,\"iface\":%s,\"server\":%s,\"routingTable\":%s,"
                    "\"recvIface\":%s,\"senderIp\":%s,\"prefetch\":%u,\"maxFree\":%u,\"maxClients\":%u,"
                    "\"ipFilter\":%s,\"serverFilter\":%s,\"mac\":[%s,%s],\"line\":%d,\"disabled\":%d}\n",
                    Json(pool.name).c_str(), Json(pool.hasIface ? pool.iface : nullptr).c_str(),
                    Json(pool.server).c_str(), Json(pool.routingTable).c_str(), Json(pool.recvIface).c_str(),
                    Json(pool.senderIp).c_str(), pool.prefetch, pool.maxFree, pool.maxClients,
                    Json(pool.ipFilter).c_str(), Json(pool.serverFilter).c_str(), Json(pool.macLow).c_str(),
                    Json(pool.macHigh).c_str(), origin.line, origin.disabled);
    }
    CfgLinkMonRec link;
    for (uint32_t i = 0; Cfg_GetLinkMon(&origin, &link, i); ++i) {
        std::printf("{\"kind\":\"linkmon\",\"hosts\":%s,\"useSharedIp\":%d,\"lossBeforeDown\":%u,"
                    "\"initGracePeriod\":%u,\"pingInterval\":%u,\"action\":%d,\"routingTable\":%s,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(link.hosts).c_str(), link.useSharedIp, link.lossBeforeDown, link.initGracePeriod,
                    link.pingInterval, link.action, Json(link.routingTable).c_str(), origin.line, origin.disabled);
    }
    CfgHwmSensorRec sensor;
    for (uint32_t i = 0; Cfg_GetHwmSensor(&origin, &sensor, i); ++i) {
        // Only the lowest bit of the flags is printed as enabled: flags 3 gives 1, flags 2 gives
        // 0. The limits min and max are texts in the record and so are printed as strings.
        std::printf("{\"kind\":\"sensor\",\"name\":%s,\"unit\":%s,\"number\":%u,\"type\":%u,\"min\":%s,"
                    "\"max\":%s,\"enabled\":%u,\"line\":%d,\"disabled\":%d}\n",
                    Json(sensor.name).c_str(), Json(sensor.unit).c_str(), unsigned(sensor.number),
                    unsigned(sensor.type), Json(sensor.min).c_str(), Json(sensor.max).c_str(), sensor.flags & 1u,
                    origin.line, origin.disabled);
    }
    CfgArpRec arp;
    for (uint32_t i = 0; Cfg_GetArp(&origin, &arp, i); ++i) {
        std::printf("{\"kind\":\"arp\",\"type\":%s,\"iface\":%s,\"address\":%s,\"mac\":%s,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(arp.type).c_str(), Json(arp.iface).c_str(), Json(arp.address).c_str(), Json(arp.mac).c_str(),
                    origin.line, origin.disabled);
    }
    // The SNMP community is a secret: only its length shows.
    CfgRemoteRec remote;
    for (uint32_t i = 0; Cfg_GetRemote(&origin, &remote, i); ++i) {
        std::printf("{\"kind\":\"remote\",\"type\":%s,\"iface\":%s,\"network\":%s,\"community\":%s,"
                    "\"log\":%d,\"severity\":%s,\"receiver\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(remote.kind).c_str(), Json(remote.iface).c_str(), Json(remote.network).c_str(),
                    Json(Masked(remote.community).c_str()).c_str(), remote.log,
                    Json(remote.logOptions.severity).c_str(), Json(remote.logOptions.receiver).c_str(), origin.line,
                    origin.disabled);
    }
    CfgDhcpRelayRec relay;
    for (uint32_t i = 0; Cfg_GetDhcpRelay(&origin, &relay, i); ++i) {
        std::printf("{\"kind\":\"dhcprelay\",\"name\":%s,\"action\":%d,\"iface\":%s,\"servers\":%s,"
                    "\"offerFilter\":%s,\"severity\":%s,\"receiver\":%s,\"addRoute\":%d,\"localIp\":%s,"
                    "\"gateway\":%s,\"proxyArp\":%s,\"table\":%s,\"maxPerIface\":%u,\"agentIp\":%d,"
                    "\"allowNullOffers\":%d,\"line\":%d,\"disabled\":%d}\n",
                    Json(relay.name).c_str(), relay.action, Json(relay.srcIface).c_str(), Json(relay.servers).c_str(),
                    Json(relay.offerFilter).c_str(), Json(relay.logOptions.severity).c_str(),
                    Json(relay.logOptions.receiver).c_str(), relay.addRoute, Json(relay.localIp).c_str(),
                    Json(relay.gateway).c_str(), Json(relay.proxyArp).c_str(),
                    relay.routingTable ? Json(relay.routingTable).c_str() : "null", relay.maxPerIface, relay.agentIp,
                    relay.allowNullOffers, origin.line, origin.disabled);
    }
    CfgDhcpServerRec server;
    for (uint32_t i = 0; Cfg_GetDhcpServer(&origin, &server, i); ++i) {
        // The options and the static hosts are built as finished JSON arrays before the server's
        // line is printed, since they come from linked lists and go into the middle of a single
        // format. They are inserted with %s and must not pass through Json again.
        std::string options = "[";
        for (const CfgDhcpCustomOption* o = server.customOptions; o; o = o->next) {
            std::string hex;
            for (uint32_t b = 0; b < o->length; ++b) {
                char pair[3];
                // Two digits and the terminator fill the three bytes. The padding keeps leading
                // zeros, so each byte of the value stays two digits wide and the text can be split
                // again.
                std::snprintf(pair, sizeof pair, "%02x", o->value[b]);
                hex += pair;
            }
            // The string starts as a single bracket, so a size above 1 means an option has already
            // been added and a comma is due. An option with code 43, type 1 and the bytes 0A FF
            // becomes [43,1,"0aff"]. The hosts below use the same test.
            options += (options.size() > 1 ? ",[" : "[") + std::to_string(o->code) + "," + std::to_string(o->type) +
                       ",\"" + hex + "\"]";
        }
        options += "]";
        std::string hosts = "[";
        // A server without a pool starts the loop with null, so it does not run and the hosts
        // print as an empty array. The pool name is then printed as null further down.
        for (const CfgDhcpStaticHost* h = server.pool ? server.pool->hosts : nullptr; h; h = h->next) {
            // Six pairs of digits, five dashes and the terminator make exactly 18 bytes.
            char mac[18];
            std::snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", h->mac[0], h->mac[1], h->mac[2], h->mac[3],
                          h->mac[4], h->mac[5]);
            hosts += (hosts.size() > 1 ? ",[" : "[") + Json(h->addressText) + "," + Json(mac) + "]";
        }
        hosts += "]";
        std::printf("{\"kind\":\"dhcpserver\",\"name\":%s,\"iface\":%s,\"network\":%s,\"netmask\":%s,"
                    "\"severity\":%s,\"receiver\":%s,\"gateway\":%s,\"dns\":[%s,%s],\"nbns\":[%s,%s],"
                    "\"nextServer\":%s,\"leaseTime\":%u,\"domain\":%s,\"tftpServer\":%s,\"bootFile\":%s,"
                    "\"pool\":%s,\"staticHosts\":%s,\"custom\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(server.name).c_str(), Json(server.iface).c_str(), Json(server.network).c_str(),
                    Json(server.netmask).c_str(), Json(server.logOptions.severity).c_str(),
                    Json(server.logOptions.receiver).c_str(), Json(server.gateway).c_str(), Json(server.dns1).c_str(),
                    Json(server.dns2).c_str(), Json(server.nbns1).c_str(), Json(server.nbns2).c_str(),
                    Json(server.nextServer).c_str(), server.leaseTime, Json(server.domain).c_str(),
                    Json(server.tftpServer).c_str(), Json(server.bootFile).c_str(),
                    server.pool ? Json(server.pool->name).c_str() : "null", hosts.c_str(), options.c_str(),
                    origin.line, origin.disabled);
    }
    CfgPipeRec pipe;
    for (uint32_t i = 0; Cfg_GetPipe(&origin, &pipe, i); ++i) {
        // The two limits arguments are complete JSON arrays from PipeLimitsJson and so go in
        // unquoted. Each has the packet rates first and the bit rates second.
        std::printf("{\"kind\":\"pipe\",\"name\":%s,\"precedences\":[%s,%s,%s],\"grouping\":%s,\"netSize\":%s,"
                    "\"dynamic\":%d,\"limits\":%s,\"userLimits\":%s,\"line\":%d,\"disabled\":%d}\n",
                    Json(pipe.name).c_str(), Json(pipe.minPrecedence).c_str(), Json(pipe.defPrecedence).c_str(),
                    Json(pipe.maxPrecedence).c_str(), Json(pipe.grouping).c_str(), Json(pipe.netSize).c_str(),
                    pipe.dynamicBalancing, PipeLimitsJson(pipe.limits).c_str(),
                    PipeLimitsJson(pipe.userLimits).c_str(), origin.line, origin.disabled);
    }
    CfgIgmpSettingRec igmp;
    for (uint32_t i = 0; Cfg_GetIgmpSetting(&origin, &igmp, i); ++i) {
        std::printf("{\"kind\":\"igmpsetting\",\"interfaces\":%s,\"lowest\":%u,\"router\":%u,\"maxReqs\":%u,"
                    "\"robustness\":%u,\"queryInterval\":%u,\"queryResponse\":%u,\"startupInterval\":%u,"
                    "\"startupCount\":%u,\"lastMember\":%u,\"unsolicited\":%u,\"reactToOwn\":%u,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(igmp.interfaces).c_str(), igmp.lowestCompatibleVersion, igmp.routerVersion,
                    igmp.maxRequestsPerSecond, igmp.robustnessVariable, igmp.queryInterval,
                    igmp.queryResponseInterval, igmp.startupQueryInterval, igmp.startupQueryCount,
                    igmp.lastMemberQueryInterval, igmp.unsolicitedReportInterval, igmp.reactToOwnQueries,
                    origin.line, origin.disabled);
    }
    static CfgRuleRec igmpRule;
    for (uint32_t i = 0; Cfg_GetIgmpRule(&origin, &igmpRule, i); ++i) {
        // A short name for the static record, so the long argument list stays readable. It refers
        // to the record and makes no copy, so each round sees what the getter has just filled in.
        const CfgRuleRec& r = igmpRule;
        // IGMP rules use the general rule record but print their own set of fields, not those of
        // PrintRule. The setGroup and setSource addresses print as null when the translation is
        // off, whatever the address fields hold then.
        std::printf("{\"kind\":\"igmprule\",\"name\":%s,\"action\":%s,\"type\":%d,\"srcIface\":%s,\"srcNet\":%s,"
                    "\"dstIface\":%s,\"dstNet\":%s,\"groups\":%s,\"sources\":%s,\"relay\":%s,\"filter\":%d,"
                    "\"setGroup\":%s,\"groupAllToOne\":%d,\"setSource\":%s,\"sourceAllToOne\":%d,"
                    "\"log\":[%s,%s],\"line\":%d,\"disabled\":%d}\n",
                    Json(r.name).c_str(), Json(r.action).c_str(), r.igmp.type, Json(r.srcIface).c_str(),
                    Json(r.srcNet).c_str(), Json(r.dstIface).c_str(), Json(r.dstNet).c_str(),
                    Json(r.igmp.groups).c_str(), Json(r.igmp.sources).c_str(), Json(r.igmp.relayIface).c_str(),
                    r.igmp.filter, Json(r.igmp.groupTranslation ? r.igmp.groupAddress : nullptr).c_str(),
                    r.igmp.groupAllToOne, Json(r.igmp.sourceTranslation ? r.igmp.sourceAddress : nullptr).c_str(),
                    r.igmp.sourceAllToOne, Json(r.logOptions.severity).c_str(), Json(r.logOptions.receiver).c_str(),
                    origin.line, origin.disabled);
    }
    CfgDevMonitorRec monitor;
    for (uint32_t i = 0; Cfg_GetDevMonitor(&origin, &monitor, i); ++i) {
        std::printf("{\"kind\":\"devicemonitor\",\"name\":%s,\"messageId\":%u,\"messageIdGiven\":%u,"
                    "\"high\":%u,\"low\":%u,\"sampleTime\":%u,\"backoff\":%u,\"flags\":%u,\"line\":%d,"
                    "\"disabled\":%d}\n",
                    Json(monitor.name).c_str(), monitor.messageId, monitor.messageIdGiven, monitor.highThreshold,
                    monitor.lowThreshold, monitor.sampleTime, monitor.backoffSeconds, monitor.flags, origin.line,
                    origin.disabled);
    }
}

// Prints the usage on stderr, so it does not mix with the JSON on stdout, and returns the exit
// code 2 for main to pass on. Failures to read or parse give 1, so a script can tell a wrong call
// from a bad configuration.
int Usage() {
    std::fprintf(stderr,
                 "usage: cfgdump [--version N] [--module NAME]... [--raw GROUP|*]... FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> modules;
    std::set<std::string> raw;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option counts as such only if another argument follows. When it comes last it falls
        // through to the branches below, where its leading dash leads to the usage text. The value
        // is taken as it stands, even if it starts with a dash.
        if ((arg == "--version" || arg == "--module" || arg == "--raw") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--version") {
                char* end = nullptr;
                unsigned long version = std::strtoul(value, &end, 10);
                // At least one character must have been converted and nothing may be left over, so
                // an empty value and 8x are both refused. The upper bound is the largest number
                // the 32-bit version can hold, so the cast on the next line loses nothing.
                if (end == value || *end || version > 0xFFFFFFFFul) return Usage();
                Cfg_SetVersion(uint32_t(version));
            } else if (arg == "--module") {
                // Modules and the version are handed to the parser while the arguments are being
                // read, so both are set before it is started and before it parses.
                Cfg_SetModule(value, 1);
            } else {
                // The names are kept in a set, so giving a group twice has no further effect. They
                // are compared with the short group names after the parse; one that matches no
                // group has no effect and causes no message.
                raw.insert(value);
            }
        } else if (path == nullptr && !arg.empty() && arg[0] != '-') {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (path == nullptr) return Usage();
    // Read as the wizard reads a configuration: a regular file (a pipe is never waited on)
    // of at most the largest file a transfer takes.
    std::string text;
    CFileException error;
    // The file is read before the parser is started, so a file that cannot be read needs no
    // shutdown and leaves stdout empty.
    if (!CFile::ReadWholeFile(path, text, XFER_MAX_FILE_SIZE, &error)) {
        // A file over the limit gets a message of its own, recognised by the generic cause
        // together with the system error EFBIG. The shift by 20 turns bytes into MiB, so 4194304
        // would print as 4. All other failures use the text of the exception.
        if (error.m_cause == CFileException::genericException && error.m_lOsError == EFBIG)
            std::fprintf(stderr, "cfgdump: %s: the file is larger than %u MiB, the largest configuration read\n", path,
                         unsigned(XFER_MAX_FILE_SIZE >> 20));
        else
            std::fprintf(stderr, "cfgdump: cannot read %s\n", error.GetErrorMessage().GetString());
        return 1;
    }

    if (!Cfg_GlobalInit()) {
        std::fprintf(stderr, "cfgdump: the parser did not start: %s\n", Cfg_TakeOutput());
        return 1;
    }
    // The result decides the rest: zero skips all the printing below except the parse line, and it
    // also becomes exit code 1.
    int32_t ok = Cfg_ParseBuffer(text.c_str(), text.size());
    // This line is printed for a failed parse too, so the messages the parser captured reach the
    // reader in either case. The output is taken after the parse has returned, so it covers all of
    // the parse.
    std::printf("{\"kind\":\"parse\",\"result\":%d,\"version\":%u,\"capture\":%s}\n", ok,
                Cfg_GetVersion(), Json(Cfg_TakeOutput()).c_str());
    if (ok) {
        const char* shortNames[64];
        const char* longNames[64];
        uint32_t groups = Cfg_GetSettingsGroups(shortNames, longNames, 64);
        // The arrays hold 64 names, which is also the limit passed to the getter. The second test
        // in the loop keeps it inside the arrays even if the returned number is larger; groups
        // past the 64th would not be printed.
        for (uint32_t g = 0; g < groups && g < 64; ++g) {
            std::printf("{\"kind\":\"group\",\"short\":%s,\"long\":%s}\n",
                        Json(shortNames[g]).c_str(), Json(longNames[g]).c_str());
            // The group's own line is already out by now, so a group without a list still shows up
            // by its names. There is nothing to free for it.
            CfgSettingsList* list = Cfg_GetSettingsList(shortNames[g]);
            if (list == nullptr) continue;
            // This has to come before the first PrintEntry and before PrintRaw, as both print the
            // bytes of this list as they are. It changes the list in place, so one pass covers
            // both views.
            MaskSettingTexts(list);
            const uint8_t* e = list->entries;
            for (uint32_t i = 0; i < list->count; ++i) {
                PrintEntry(shortNames[g], e);
                e += CfgSettingDesc_Read(e).size;
            }
            // A star asks for all groups and is compared like a name. The raw line comes after the
            // group's entries and before the list is freed, because the dump reads the list's
            // memory.
            if (raw.count(shortNames[g]) || raw.count("*")) PrintRaw(shortNames[g], list);
            Cfg_FreeSettingsList(list);
        }
        // These printers only read what the parse left behind, and their order sets the order of
        // the lines in the output. They all have to run before Cfg_Cleanup.
        PrintNetObjects();
        PrintLogReceivers();
        PrintSchedules();
        PrintAlgs();
        PrintIfaces();
        PrintVlans();
        PrintIfaceGroups();
        PrintRoutes();
        PrintRules();
        PrintServices();
        PrintAccess();
        PrintNatPools();
        PrintAddressLists();
        PrintMonitors();
        PrintIpsec();
        PrintTunnels();
        PrintUserAuth();
        PrintDynRouting();
        PrintOspf();
        // Runs only after a successful parse and after the last getter, while the shutdown below
        // runs for a failed parse as well.
        Cfg_Cleanup();
    }
    Cfg_GlobalShutdown();
    return ok ? 0 : 1;
}
