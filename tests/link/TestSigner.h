// A 2048-bit RSA key pair made by OpenSSL for the tests, and raw (unpadded)
// signing with it: the independent peer of our public operation.
#pragma once

#include <string>

namespace fltest {

class TestSigner {
public:
    // The process's one key, generated on first use.
    static const TestSigner& Get();

    const std::string& ModulusHex() const { return modulusHex_; }   // upper-case digits
    const std::string& ExponentHex() const { return exponentHex_; }  // "10001"
    const std::string& PrivateExponentHex() const { return privateHex_; }
    // OpenSSL's PKCS #1 v1.5 decryption (type-2 padding) of a block.
    std::string DecryptPkcs1(const std::string& block) const;
    // The raw RSA private operation on a number given as big-endian bytes of the
    // modulus's length (openssl pkeyutl -sign, padding none).
    std::string SignRaw(const std::string& block) const;
    // The raw signature of a SHA-1 digest: the digest right-aligned in zero bytes.
    std::string SignDigest(const std::string& digest20) const;

private:
    TestSigner();
    std::string dir_;
    std::string keyPath_;
    std::string modulusHex_;
    std::string exponentHex_;
    std::string privateHex_;
};

}  // namespace fltest
