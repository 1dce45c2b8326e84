/*
 * Builds and opens the sealed forms of the protocol: key blocks, records and datagrams. The three
 * work alike: a 16-byte MAC over the plain text goes in front of the body, and both are then
 * encrypted together with Cast5Cbc, while a short head stays readable. Opening decrypts a copy,
 * recomputes the MAC and fills the outputs only once it matches. The halves carried by two key
 * blocks meet in DeriveKeys, whose result keys the record functions; datagrams take their keys
 * straight from the caller.
 */
#include "GwCrypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <mutex>
#include <strings.h>

namespace gwsim {

const Suite kSuites[2] = {
    {"cast-128-cbc-sha1-128-128-2", MacKind::Hmac},
    {"cast-128-cbc-sha1-128-128", MacKind::Older},
};

namespace {

// Fetched once and kept for the life of the process. CAST5 lives in the legacy provider, and
// loading a provider by hand stops OpenSSL from loading the default one by itself, hence the
// second load.
EVP_CIPHER* Cast5() {
    static EVP_CIPHER* cipher = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "CAST5-CBC", nullptr);
    }();
    return cipher;
}

void PutBe16(Bytes& b, size_t at, uint16_t v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

uint16_t GetBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

uint8_t* U(Bytes& b) { return reinterpret_cast<uint8_t*>(b.data()); }

}  // namespace

const Suite* FindSuite(const std::string& name) {
    for (const auto& s : kSuites)
        if (name == s.name) return &s;
    return nullptr;
}

Bytes RandomBytes(size_t n) {
    Bytes b(n, '\0');
    if (n) RAND_bytes(U(b), int(n));
    return b;
}

bool Cast5Cbc(const Bytes& key, uint8_t* data, size_t len, bool encrypt) {
    if (len % 8) return false;
    if (len == 0) return true;
    EVP_CIPHER* cipher = Cast5();
    if (!cipher) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char iv[8] = {0};
    int n1 = 0, n2 = 0;
    // The key length has to be set between the two inits, before the key is read; the -1 keeps the
    // direction given first. With padding off the output is as long as the input, which the
    // in-place use relies on.
    bool ok = EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) &&
              EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) &&
              EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv, -1, nullptr) &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) && EVP_CipherUpdate(ctx, data, &n1, data, int(len)) &&
              EVP_CipherFinal_ex(ctx, data + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    return ok && size_t(n1 + n2) == len;
}

Bytes Mac16(MacKind kind, const Bytes& key, const uint8_t* a, size_t alen, const uint8_t* b, size_t blen) {
    unsigned char out[EVP_MAX_MD_SIZE];
    if (kind == MacKind::Hmac) {
        Bytes msg(reinterpret_cast<const char*>(a), alen);
        msg.append(reinterpret_cast<const char*>(b), blen);
        unsigned int len = 0;
        HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out,
             &len);
    } else {
        unsigned char block[64] = {0};
        if (key.size() > 64)
            SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block);
        else
            std::memcpy(block, key.data(), key.size());
        for (auto& c : block) c ^= 0x5C;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned int len = 0;
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        EVP_DigestUpdate(ctx, block, sizeof block);
        EVP_DigestUpdate(ctx, a, alen);
        EVP_DigestUpdate(ctx, b, blen);
        EVP_DigestFinal_ex(ctx, out, &len);
        EVP_MD_CTX_free(ctx);
    }
    return Bytes(reinterpret_cast<char*>(out), 16);
}

Bytes SealKeyBlock(const std::string& name, MacKind kind, const Bytes& ltEnc, const Bytes& ltMac, const Bytes& encHalf,
                   const Bytes& macHalf, bool corruptMac) {
    // With the 27-character name of the first suite the sealed part starts at 30 (2 length bytes,
    // name, NUL); two 16-byte halves make a body of 48, no padding and a block of 78 bytes.
    size_t sealedFrom = name.size() + 3;
    size_t body = 16 + encHalf.size() + macHalf.size();
    size_t pad = (8 - body % 8) % 8;
    size_t n = sealedFrom + body + pad;
    Bytes b(n, '\0');
    PutBe16(b, 0, uint16_t(n));
    std::memcpy(&b[2], name.c_str(), name.size() + 1);
    b.replace(sealedFrom + 16, encHalf.size(), encHalf);
    b.replace(sealedFrom + 16 + encHalf.size(), macHalf.size(), macHalf);
    b.replace(sealedFrom + body, pad, RandomBytes(pad));
    // The MAC covers the readable head and what follows the MAC field, but not the field itself,
    // so it is computed after the padding is in and before the encryption.
    Bytes mac = Mac16(kind, ltMac, U(b), sealedFrom, U(b) + sealedFrom + 16, n - sealedFrom - 16);
    if (corruptMac) mac[0] = char(mac[0] ^ 1);
    b.replace(sealedFrom, 16, mac);
    Cast5Cbc(ltEnc, U(b) + sealedFrom, n - sealedFrom, true);
    return b;
}

bool OpenKeyBlock(const uint8_t* block, size_t n, const Suite& suite, const Bytes& ltEnc, const Bytes& ltMac,
                  Bytes* encHalf, Bytes* macHalf) {
    size_t sealedFrom = std::strlen(suite.name) + 3;
    if (n < sealedFrom + 48 || (n - sealedFrom) % 8) return false;
    Bytes b(reinterpret_cast<const char*>(block), n);
    if (!Cast5Cbc(ltEnc, U(b) + sealedFrom, n - sealedFrom, false)) return false;
    Bytes mac = Mac16(suite.mac, ltMac, U(b), sealedFrom, U(b) + sealedFrom + 16, n - sealedFrom - 16);
    if (mac != b.substr(sealedFrom, 16)) return false;
    *encHalf = b.substr(sealedFrom + 16, 16);
    *macHalf = b.substr(sealedFrom + 32, 16);
    return true;
}

// Both ends must pass the halves in the same roles: the acceptor's half encrypts the opener's, and
// the MAC key is the acceptor's half followed by the opener's. Swapping them gives other keys.
RecordKeys DeriveKeys(MacKind kind, const Bytes& aEnc, const Bytes& aMac, const Bytes& oEnc, const Bytes& oMac) {
    RecordKeys k;
    k.kind = kind;
    k.enc = oEnc;
    Cast5Cbc(aEnc, U(k.enc), k.enc.size(), true);
    k.mac = aMac + oMac;
    return k;
}

Bytes SealRecord(const RecordKeys& keys, uint16_t type, uint32_t seq, const Bytes& payload, bool corruptMac) {
    // The encrypted part starts at 4 and must be a multiple of 8. A 5-byte payload gives 35 % 8 =
    // 3, so 5 bytes of padding and a record of 44, of which 40 are encrypted.
    size_t pad = (8 - (30 + payload.size()) % 8) % 8;
    size_t len = 34 + payload.size() + pad;
    Bytes r(len, '\0');
    PutBe16(r, 0, type);
    PutBe16(r, 2, uint16_t(len));
    // The chaining value is always zero, so these random bytes are what makes a repeated record
    // look different: they change the MAC, which is encrypted first.
    r.replace(20, 8, RandomBytes(8));
    r[28] = char(seq >> 24);
    r[29] = char(seq >> 16);
    r[30] = char(seq >> 8);
    r[31] = char(seq);
    PutBe16(r, 32, uint16_t(payload.size()));
    r.replace(34, payload.size(), payload);
    r.replace(34 + payload.size(), pad, RandomBytes(pad));
    Bytes mac = Mac16(keys.kind, keys.mac, U(r), 4, U(r) + 20, len - 20);
    if (corruptMac) mac[5] = char(mac[5] ^ 0x40);
    r.replace(4, 16, mac);
    Cast5Cbc(keys.enc, U(r) + 4, len - 4, true);
    return r;
}

bool OpenRecord(const RecordKeys& keys, Bytes r, uint16_t* type, uint32_t* seq, Bytes* payload) {
    size_t len = r.size();
    if (len < 36 || len > 4096 || (len - 4) % 8 || GetBe16(U(r) + 2) != len) return false;
    if (!Cast5Cbc(keys.enc, U(r) + 4, len - 4, false)) return false;
    Bytes mac = Mac16(keys.kind, keys.mac, U(r), 4, U(r) + 20, len - 20);
    if (mac != r.substr(4, 16)) return false;
    size_t m = GetBe16(U(r) + 32);
    if (m > len - 34) return false;
    *type = GetBe16(U(r));
    const uint8_t* s = U(r) + 28;
    *seq = uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
    *payload = r.substr(34, m);
    return true;
}

Bytes SealDatagramCopy(const std::string& name, MacKind kind, const Bytes& enc, const Bytes& mac, const Bytes& payload) {
    // Unlike in a record, the padding is 1 to 8 bytes: an 8-byte payload gives 24 % 8 = 0 and gets
    // 8. No payload length is stored, so the opener gets the padding too.
    size_t pad = 8 - (16 + payload.size()) % 8;
    size_t n = 2 + name.size() + 1 + 16 + payload.size() + pad;
    Bytes c(n, '\0');
    PutBe16(c, 0, uint16_t(n));
    std::memcpy(&c[2], name.c_str(), name.size() + 1);
    size_t field = name.size() + 3;
    c.replace(field + 16, payload.size(), payload);
    c.replace(field + 16 + payload.size(), pad, RandomBytes(pad));
    Bytes m = Mac16(kind, mac, U(c) + 2, field - 2, U(c) + field + 16, n - field - 16);
    c.replace(field, 16, m);
    Cast5Cbc(enc, U(c) + field, n - field, true);
    return c;
}

Bytes SealDatagram(const Bytes& enc, const Bytes& mac, const Bytes& payload) {
    Bytes d;
    for (const auto& s : kSuites) d += SealDatagramCopy(s.name, s.mac, enc, mac, payload);
    return d + Bytes(2, '\0');
}

// A copy with an unknown name is skipped by its length, but the first one with a known name
// decides: if it does not open, later copies are not tried. The zero terminator reads as a length
// below 3 and ends the search as a failure.
bool OpenDatagram(const Bytes& d, const Bytes& enc, const Bytes& mac, Bytes* out) {
    size_t pos = 0;
    for (int copies = 0; copies < 100 && pos + 2 <= d.size(); ++copies) {
        size_t n = GetBe16(reinterpret_cast<const uint8_t*>(d.data()) + pos);
        if (n < 3 || pos + n > d.size()) return false;
        Bytes c = d.substr(pos, n);
        size_t zero = c.find('\0', 2);
        const Suite* suite = nullptr;
        if (zero != Bytes::npos)
            for (const auto& s : kSuites)
                if (strcasecmp(s.name, c.c_str() + 2) == 0) suite = &s;
        if (!suite) {
            pos += n;
            continue;
        }
        size_t field = zero + 1;
        if (n < field + 17 || (n - field) % 8) return false;
        Cast5Cbc(enc, U(c) + field, n - field, false);
        Bytes m = Mac16(suite->mac, mac, U(c) + 2, field - 2, U(c) + field + 16, n - field - 16);
        if (m != c.substr(field, 16)) return false;
        *out = c.substr(field + 16);
        return true;
    }
    return false;
}

// The one-byte length counts the 3-byte head, so a value may have at most 252 bytes; a 4-byte
// value is stored with length 7.
Bytes ReplyField(uint16_t tag, const Bytes& value) {
    Bytes f(3, '\0');
    PutBe16(f, 0, tag);
    f[2] = char(value.size() + 3);
    return f + value;
}

}  // namespace gwsim
