/*
 * Seals one payload into a datagram as a run of copies, one per entry of g_sessSuites, and opens
 * such a datagram from the first copy whose suite name is known. A copy is a two-byte big-endian
 * length, the zero-terminated suite name, then an encrypted part holding the MAC, the payload and
 * padding. Sealing computes the MAC over the plain bytes and then encrypts, so opening decrypts
 * first and verifies second. PingReply_Parse needs no keys: it reads tagged fields from plain
 * bytes into buffers the caller supplies.
 */
#include "link/SealedDgram.h"

#include <cstring>
#include <vector>

#include "foundation/Ascii.h"
#include "foundation/ErrorCode.h"
#include "link/Session.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"

namespace {

uint16_t LoadBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Ascii_ToLower(*a) != Ascii_ToLower(*b)) return false;
    return *a == *b;
}

// Names compare ignoring ASCII case; a name without its zero inside the copy is unknown.
const SessSuite* SuiteNamedNoCase(const uint8_t* name, size_t maxLen) {
    // The zero must lie inside the copy, because the comparison below and the strlen in Dgram_Open
    // both run up to it.
    const void* end = std::memchr(name, 0, maxLen);
    if (!end) return nullptr;
    for (const auto& suite : g_sessSuites)
        if (EqualNoCase(suite.name, reinterpret_cast<const char*>(name))) return &suite;
    return nullptr;
}

bool KeysUsable(const LinkKeyBlock* keys) {
    return !Util_IsBadPtr(keys) && keys->encKeyLen <= LINK_KEY_MAX && keys->macKeyLen <= LINK_KEY_MAX;
}

// The MAC of a copy covers the name to the end with the MAC field left out.
bool MacCopy(const SessSuite& suite, const LinkKeyBlock* keys, uint8_t* copy, uint32_t n, uint8_t* field, int verify) {
    MacState state;
    bool ok = Mac_SetKey(&state, keys->macKey, keys->macKeyLen, &suite.mac) == 1 &&
              Mac_Compute(&state, field, SESS_MAC_LEN, copy + 2, n - 2, verify) == 1;
    Mac_Clear(&state);
    return ok;
}

bool CryptCopy(const LinkKeyBlock* keys, uint8_t* bytes, uint32_t len, int encrypt) {
    Cast128Key ks;
    // The chaining value starts at zero for each copy, so a copy can be decrypted without the ones
    // before it.
    uint8_t iv[CAST128_BLOCK_LEN] = {0};
    bool ok = Cast128_SetKey(&ks, keys->encKey, keys->encKeyLen) == 1 &&
              Cast128_CbcCrypt(&ks, bytes, len, bytes, len, iv, encrypt) == 1;
    Secret_Wipe(&ks, sizeof ks);
    return ok;
}

}  // namespace

uint32_t Dgram_Seal(uint8_t* out, uint32_t cap, const uint8_t* payload, uint32_t length, const LinkKeyBlock* keys) {
    if (Util_IsBadPtr(out) || Util_IsBadPtr(payload) || cap <= 3 || length == 0 || !KeysUsable(keys)) return 0;
    uint64_t pos = 0;
    for (const auto& suite : g_sessSuites) {
        const uint32_t k = uint32_t(std::strlen(suite.name));
        // Padding is 1 to 8 bytes, never 0. With a 16-byte MAC a 4-byte payload gets 4 and an
        // 8-byte payload gets a full 8. For the 4-byte payload the two copies take 54 and 52
        // bytes, and the terminator brings the total to 108.
        const uint32_t pad = CAST128_BLOCK_LEN - (SESS_MAC_LEN + length) % CAST128_BLOCK_LEN;
        // Summed in 64 bits so that a huge length cannot wrap round and pass the checks below; the
        // length field itself holds at most 0xFFFF.
        const uint64_t n = 2ull + k + 1 + SESS_MAC_LEN + length + pad;
        if (n > 0xFFFF || pos + n > cap) return 0;
        uint8_t* copy = out + pos;
        copy[0] = uint8_t(n >> 8);
        copy[1] = uint8_t(n);
        std::memcpy(copy + 2, suite.name, k + 1);
        uint8_t* field = copy + k + 3;
        std::memcpy(field + SESS_MAC_LEN, payload, length);
        if (!Rng_FillBytes(field + SESS_MAC_LEN + length, pad)) return 0;
        if (!MacCopy(suite, keys, copy, uint32_t(n), field, 0)) return 0;
        if (!CryptCopy(keys, field, uint32_t(n) - (k + 3), 1)) return 0;
        pos += n;
    }
    if (pos + 2 > cap) return 0;
    out[pos] = 0;
    out[pos + 1] = 0;
    return uint32_t(pos + 2);
}

uint32_t Dgram_Open(const uint8_t* datagram, uint32_t length, uint8_t* out, uint32_t cap, const LinkKeyBlock* keys) {
    if (Util_IsBadPtr(datagram) || Util_IsBadPtr(out) || !KeysUsable(keys)) return 0;
    uint32_t pos = 0;
    for (uint32_t copies = 0; copies < DGRAM_MAX_COPIES; ++copies) {
        if (pos + 2 > length) return 0;
        uint32_t n = LoadBe16(datagram + pos);
        if (n == 0) return 0;
        if (n < 3 || n > length - pos) return 0;
        const SessSuite* suite = SuiteNamedNoCase(datagram + pos + 2, n - 2);
        if (!suite) {
            pos += n;
            continue;
        }
        const uint32_t sealedFrom = uint32_t(std::strlen(reinterpret_cast<const char*>(datagram + pos + 2))) + 3;
        if (n < sealedFrom + SESS_MAC_LEN + 1 || (n - sealedFrom) % CAST128_BLOCK_LEN != 0) return 0;
        // Decryption works in place, so it runs on a private copy: the caller's datagram stays as
        // it came, and the plain bytes are wiped whether or not the MAC matched.
        std::vector<uint8_t> copy(datagram + pos, datagram + pos + n);
        uint8_t* field = copy.data() + sealedFrom;
        uint32_t result = 0;
        if (CryptCopy(keys, field, n - sealedFrom, 0) && MacCopy(*suite, keys, copy.data(), n, field, 1)) {
            // The padding length is not recorded in the copy, so the padding is returned too: an
            // 8-byte payload comes back as 16 bytes.
            uint32_t body = n - sealedFrom - SESS_MAC_LEN;
            result = body < cap ? body : cap;
            std::memcpy(out, field + SESS_MAC_LEN, result);
        }
        Secret_Wipe(copy.data(), copy.size());
        return result;
    }
    return 0;
}

// Fields are stored as they are read. A repeated tag overwrites the earlier value, an absent tag
// leaves its member untouched, and fields ahead of a malformed one stay written although the
// result is 0.
int PingReply_Parse(const uint8_t* bytes, uint32_t length, PingReply* reply) {
    if (Util_IsBadPtr(reply) || (length && Util_IsBadPtr(bytes))) return 0;
    uint32_t pos = 0;
    while (length - pos >= 3) {
        uint16_t tag = LoadBe16(bytes + pos);
        if (tag == 0) return 1;
        uint32_t flen = bytes[pos + 2];
        // The length counts its own three-byte head. A length of 0 would keep pos from moving and
        // the loop from ending.
        if (flen < 3 || flen > length - pos) return 0;
        const uint8_t* value = bytes + pos + 3;
        uint32_t vlen = flen - 3;
        switch (tag) {
            case 1:
            case 3:
            case 6:
            case 7: {
                if (flen != 7) return 0;
                uint32_t v = Crypto_LoadBe32(value);
                if (tag == 1) reply->field1 = v;
                if (tag == 3) reply->address3 = v;
                if (tag == 6) reply->field6 = v;
                if (tag == 7) reply->field7 = v;
                break;
            }
            case 2:
            case 4: {
                if (flen < 4) return 0;
                char* text = tag == 2 ? reply->text2 : reply->text4;
                uint32_t textCap = tag == 2 ? reply->text2Cap : reply->text4Cap;
                if (text && textCap > 0) {
                    // With a capacity of 16, a 20-byte value is cut to 15 bytes plus the zero.
                    uint32_t n = vlen < textCap - 1 ? vlen : textCap - 1;
                    std::memcpy(text, value, n);
                    text[n] = '\0';
                }
                break;
            }
            case 5:
                if (flen < 4) return 0;
                if (reply->bytes5 && reply->bytes5Cap > 0) {
                    uint32_t n = vlen < reply->bytes5Cap ? vlen : reply->bytes5Cap;
                    std::memcpy(reply->bytes5, value, n);
                    reply->bytes5Len = n;
                }
                break;
            default:
                break;
        }
        pos += flen;
    }
    return 1;
}
