/*
 * Turns a clear password into the "crypt1:" text and recognises texts of that shape.
 * PasswordEncodingKey reads the setting and judges the key, its Encrypt draws a new block, and
 * EncryptPasswordWith builds the text from key, block and password. EncryptPassword runs this
 * whole path for a single password. Local buffers with secret bytes are paired with a guard that
 * wipes them, so early returns do so too.
 */
#include "cfgmodel/helpers/CfgPassword.h"

#include <cstring>

#include "cfgmodel/helpers/CfgBase64.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "link/crypto/Cast128.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"
#include "link/crypto/SeedFile.h"
#include "platform/Settings.h"
#include "foundation/SecretWipe.h"

namespace {

constexpr size_t kBufferSize = 128;
constexpr size_t kMaxPassword = 127;
constexpr size_t kKeyLength = 16;
constexpr char kPrefix[] = "crypt1:";

// Wipes a buffer when the scope ends, however it ends.
struct WipeOnExit {
    void* p;
    size_t n;
    ~WipeOnExit() { Secret_Wipe(p, n); }
};

// The key's text from the setting, wiped when done.
struct KeySetting {
    CString text = fl::GetSettingString(fl::kSettingPasswordEncodingKey, "");
    ~KeySetting()
    {
        WipeSecretText(text);
    }
};

}  // namespace

bool IsPasswordEncodingKey(const char* key)
{
    if (!key || std::strlen(key) != kKeyLength)
        return false;
    for (size_t i = 0; i < kKeyLength; ++i) {
        // A byte above 0x7F fails whether char is signed or not: it is negative in one case and
        // above 0x7E in the other.
        if (key[i] < 0x20 || key[i] > 0x7E)
            return false;
    }
    return true;
}

PasswordEncodingKey::PasswordEncodingKey()
{
    const KeySetting key;
    m_valid = IsPasswordEncodingKey(key.text);
    if (m_valid) {
        for (size_t i = 0; i < kKeyLength; ++i)
            m_key[i] = static_cast<uint8_t>(key.text[static_cast<int>(i)]);
    } else if (const int length = key.text.GetLength(); length == 0) {
        // Not set: nothing to say here.
    } else if (static_cast<size_t>(length) != kKeyLength) {
        m_unusable.Format("it has %d characters, and the encoding takes a key of exactly %zu", length, kKeyLength);
    } else {
        m_unusable.Format("it holds a character that is not printable ASCII, and the encoding takes a key of "
                          "%zu printable ASCII characters",
                          kKeyLength);
    }
}

PasswordEncodingKey::~PasswordEncodingKey() { Secret_Wipe(m_key, sizeof m_key); }

int PasswordEncodingKey::Encrypt(char* output, size_t size, const char* password) const
{
    RngContext* generator = Seed_Generator();
    if (!generator || !m_valid)
        return 0;
    uint8_t block[8];
    WipeOnExit wipeBlock{block, sizeof block};
    if (!Rng_GetBytes(generator, block, sizeof block))
        return 0;
    return EncryptPasswordWith(output, size, password, m_key, block);
}

namespace {

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// True for base64 in groups of four, with "=" padding only at the end of the last group.
bool IsBase64Groups(const char* text, size_t length)
{
    if (length == 0 || length % 4 != 0)
        return false;
    size_t padding = 0;
    // At most two "=" count as padding, so "====" fails below on its first character. The length
    // test above keeps the index from going under 0.
    while (padding < 2 && text[length - 1 - padding] == '=')
        ++padding;
    for (size_t i = 0; i < length - padding; ++i) {
        if (!IsBase64Char(text[i]))
            return false;
    }
    return true;
}

}  // namespace

bool IsEncodedPassword(const char* text)
{
    // "crypt1:", the 8-byte block in base64 (12 characters, the last "="), ":", the cipher text.
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    constexpr size_t kBlockLength = 12;
    if (!text || std::strncmp(text, kPrefix, kPrefixLength) != 0)
        return false;
    const char* block = text + kPrefixLength;
    // strnlen looks at 13 characters at most and stops a short text before the fixed positions are
    // read. Eight bytes are two groups of three and a rest of two, hence one "=" at index 11 and
    // none at 10.
    if (strnlen(block, kBlockLength + 1) < kBlockLength + 1 || block[kBlockLength] != ':' ||
        block[kBlockLength - 1] != '=' || block[kBlockLength - 2] == '=' || !IsBase64Groups(block, kBlockLength))
        return false;
    const char* cipher = block + kBlockLength + 1;
    return IsBase64Groups(cipher, std::strlen(cipher));
}

// The output is complete only on 1; after 0 it may hold the beginning of a text.
int EncryptPasswordWith(char* output, size_t size, const char* password, const uint8_t key[16],
                        const uint8_t block[8])
{
    if (!output || size == 0 || !password || !key || !block)
        return 0;
    output[0] = '\0';
    size_t used = sizeof kPrefix - 1;
    if (size <= used)
        return 0;
    std::memcpy(output, kPrefix, used);
    int written = Base64Encode(output + used, size - used, block, 8);
    if (written < 0)
        return 0;
    used += static_cast<size_t>(written);
    if (used + 1 >= size)
        return 0;
    output[used++] = ':';

    Cast128Key schedule;
    uint8_t plain[kBufferSize] = {};
    uint8_t cipher[kBufferSize] = {};
    uint8_t iv[8];
    // Declared after the buffers, the guards run while these still exist; declared before the key
    // is set, they also cover a failure from here on.
    WipeOnExit wipeSchedule{&schedule, sizeof schedule};
    WipeOnExit wipePlain{plain, sizeof plain};
    WipeOnExit wipeCipher{cipher, sizeof cipher};
    WipeOnExit wipeIv{iv, sizeof iv};
    if (!Cast128_SetKey(&schedule, key, kKeyLength))
        return 0;
    // The cap of 127 keeps the padding in bounds: 127 pads to 128, the size of plain. A 9-byte
    // password becomes 16 bytes, an 8-byte one gets no padding.
    size_t n = strnlen(password, kMaxPassword);
    if (n == 0)
        return 0;
    std::memcpy(plain, password, n);
    while (n % 8 != 0)
        plain[n++] = 0;
    std::memcpy(iv, block, sizeof iv);
    if (!Cast128_CbcCrypt(&schedule, cipher, sizeof cipher, plain, n, iv, 1))
        return 0;
    written = Base64Encode(output + used, size - used, cipher, static_cast<long>(n));
    if (written < 0)
        return 0;
    used += static_cast<size_t>(written);
    // The text and its terminator must leave four bytes of the buffer free.
    if (used + 1 + 4 > size)
        return 0;
    output[used] = '\0';
    return 1;
}

int EncryptPassword(char* output, size_t size, const char* password)
{
    // The temporary lives to the end of this statement, so the key is read anew for each call and
    // wiped on return.
    return PasswordEncodingKey().Encrypt(output, size, password);
}
