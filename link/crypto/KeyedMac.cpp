/*
 * Computes or checks a truncated SHA-1 MAC over a message that may contain its own MAC field.
 * Mac_SetKey turns the key into two padded blocks, and Mac_Compute starts the hash afresh from
 * them on each call, so one state serves many messages. It also writes the state's hash context,
 * so two threads must not use one state at the same time.
 */
#include "link/crypto/KeyedMac.h"

#include <cstring>

#include "foundation/ErrorCode.h"
#include "link/crypto/CryptoUtil.h"

int Mac_SetKey(MacState* mac, const uint8_t* key, size_t keyLen, const MacDesc* desc)
{
    if (Util_IsBadPtr(mac) || Util_IsBadPtr(desc) || (keyLen != 0 && Util_IsBadPtr(key))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (desc->blockSize != SHA1_BLOCK_LEN || desc->digestLen != SHA1_DIGEST_LEN ||
        desc->construction > MAC_KEYED_SHA1) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    mac->construction = desc->construction;
    mac->digestLen = desc->digestLen;
    mac->blockSize = desc->blockSize;

    uint8_t hashed[SHA1_DIGEST_LEN];
    // From here key may point at the local digest, which is why that buffer is wiped only after
    // the pads are built.
    if (keyLen > SHA1_BLOCK_LEN) {
        Sha1_Digest(key, keyLen, hashed);
        key = hashed;
        keyLen = sizeof hashed;
    }
    // Filling with the pad first and then XORing the key in treats a short key as zero-extended. A
    // key byte 0x01 gives 0x37 inside and 0x5D outside; positions past the key keep the bare pad.
    memset(mac->inner, 0x36, sizeof mac->inner);
    memset(mac->outer, 0x5C, sizeof mac->outer);
    for (size_t i = 0; i < keyLen; ++i) {
        mac->inner[i] ^= key[i];
        mac->outer[i] ^= key[i];
    }
    Secret_Wipe(hashed, sizeof hashed);
    return 1;
}

int Mac_Compute(MacState* mac, uint8_t* field, size_t macLen, const uint8_t* covered, size_t coveredLen,
                int verify)
{
    if (Util_IsBadPtr(mac) || Util_IsBadPtr(field) || (coveredLen != 0 && Util_IsBadPtr(covered))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    // An empty field would verify whatever the bytes hold.
    if (macLen == 0 || macLen > mac->digestLen || macLen > SHA1_DIGEST_LEN) {
        return 0;
    }
    // Where the field lies relative to the covered bytes, by address.
    const uintptr_t start = reinterpret_cast<uintptr_t>(covered);
    const uintptr_t end = start + coveredLen;
    const uintptr_t fieldStart = reinterpret_cast<uintptr_t>(field);
    const uintptr_t fieldEnd = fieldStart + macLen;
    size_t before = coveredLen;
    size_t afterOffset = coveredLen;
    // With 100 covered bytes and a 10-byte field at offset 20, before is 20 and afterOffset 30, so
    // 20 and then 70 bytes are hashed. A field wholly outside leaves both at 100, and the second
    // part is empty.
    if (fieldStart >= start && fieldEnd <= end) {
        before = fieldStart - start;
        afterOffset = fieldEnd - start;
    } else if (fieldStart < end && fieldEnd > start) {
        return 0;
    }

    uint8_t digest[SHA1_DIGEST_LEN];
    Sha1Context* h = &mac->hash;
    if (mac->construction == MAC_HMAC_SHA1) {
        Sha1_Init(h);
        Sha1_Update(h, mac->inner, sizeof mac->inner);
        Sha1_Update(h, covered, before);
        Sha1_Update(h, covered + afterOffset, coveredLen - afterOffset);
        Sha1_Final(h, digest);
        Sha1_Init(h);
        Sha1_Update(h, mac->outer, sizeof mac->outer);
        // The inner digest is absorbed here before Sha1_Final overwrites the same buffer with the
        // outer one.
        Sha1_Update(h, digest, sizeof digest);
        Sha1_Final(h, digest);
    } else {
        Sha1_Init(h);
        Sha1_Update(h, mac->outer, sizeof mac->outer);
        Sha1_Update(h, covered, before);
        Sha1_Update(h, covered + afterOffset, coveredLen - afterOffset);
        Sha1_Final(h, digest);
    }
    int result = 1;
    if (verify) {
        result = Crypto_EqualConst(field, digest, macLen);
    } else {
        memcpy(field, digest, macLen);
    }
    Secret_Wipe(digest, sizeof digest);
    return result;
}

void Mac_Clear(MacState* mac)
{
    if (!Util_IsBadPtr(mac)) {
        Secret_Wipe(mac, sizeof *mac);
    }
}
