// The reversible "crypt1:" encoding of local users' passwords: a random block and the
// password enciphered with CAST-128 in CBC mode under the shared encoding key, both in
// base64. The gateway decodes it; we only encode. Every buffer that held the key, the
// password or the cipher text is wiped after use, and the result is a secret too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CString.h"

// The longest password the encoding holds: "crypt1:", the block and ":" take 20 characters of
// the 128-byte output, which must keep 5 free; what is left holds 96 base64 characters, 72
// bytes of cipher text in whole 8-byte blocks.
inline constexpr size_t kEncodedPasswordMax = ((128 - 5 - 20) / 4 * 3) / 8 * 8;

// Encodes with the key of the PasswordEncodingKey setting (16 printable ASCII characters)
// and a block drawn from the process-wide generator. 1, or 0 when there is no generator, no
// valid key, an empty password, or the text does not fit (it must leave 4 bytes free).
int EncryptPassword(char* output, size_t size, const char* password);

// The same with a given key and block.
int EncryptPasswordWith(char* output, size_t size, const char* password, const uint8_t key[16],
                        const uint8_t block[8]);

// True for a key of exactly 16 printable ASCII characters.
bool IsPasswordEncodingKey(const char* key);

// The PasswordEncodingKey setting read once, so that what one write decides of every password
// rests on one reading; the key is wiped with the object.
class PasswordEncodingKey {
public:
    PasswordEncodingKey();
    ~PasswordEncodingKey();
    PasswordEncodingKey(const PasswordEncodingKey&) = delete;
    PasswordEncodingKey& operator=(const PasswordEncodingKey&) = delete;

    bool IsValid() const { return m_valid; }
    // Why a key that is set cannot be used (its length, or a character it may not hold);
    // empty when the key is usable or not set. Never shows the key.
    const CString& GetUnusableReason() const { return m_unusable; }
    // EncryptPassword with this key.
    int Encrypt(char* output, size_t size, const char* password) const;

private:
    uint8_t m_key[16] = {};
    bool m_valid = false;
    CString m_unusable;
};

// True for a text of the encoded form's exact shape: "crypt1:", 12 base64 characters ending
// in one "=", ":", and base64 in groups of four. A clear password that merely begins
// "crypt1:" is no encoding.
bool IsEncodedPassword(const char* text);
