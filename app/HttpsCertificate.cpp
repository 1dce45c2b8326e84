/*
 * Makes an RSA key and a certificate signed with that same key, and keeps both as Base64 text of
 * their DER encoding. Make drops the previous pair first, then generates the key, fills in the
 * certificate, signs it and encodes the two. When it returns false, error holds the reason and
 * both texts are empty. Smart pointers free the library's objects on every return path; the
 * encoded buffers are freed by hand.
 */
#include "app/HttpsCertificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>
#include <vector>

#include "cfgmodel/helpers/CfgBase64.h"
#include "link/crypto/CryptoUtil.h"

namespace {

constexpr int kKeyBits = 2048;
// Both ends of the validity are fixed, so they do not depend on the local clock when the
// certificate is made.
constexpr time_t kNotBefore = 1199228400;   // 2008-01-01 23:00:00 UTC
constexpr time_t kNotAfter = 2051305200;    // 2035-01-01 23:00:00 UTC

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Freer<X509_NAME, X509_NAME_free>>;
using TimePtr = std::unique_ptr<ASN1_TIME, Freer<ASN1_TIME, ASN1_TIME_free>>;
using BigPtr = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using IntPtr = std::unique_ptr<ASN1_INTEGER, Freer<ASN1_INTEGER, ASN1_INTEGER_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// Reports the oldest queued library error, then empties the queue so that a later failure cannot
// show a stale reason.
CString LibraryError(const char* what) {
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    CString text;
    text.Format("%s: %s", what, reason);
    return text;
}

// Base64 of DER bytes, one line.
CString Base64Of(const unsigned char* der, int length) {
    // Four characters for each full group of 3 bytes, with 8 spare for a partial last group: 10
    // bytes need 16 characters and get 20.
    std::vector<char> text(size_t(length) / 3 * 4 + 8);
    const int written = Base64Encode(text.data(), text.size(), der, length);
    CString out(text.data(), written > 0 ? written : 0);
    // The buffer holds the private key's text when Make encodes the key, so it is wiped before the
    // vector frees it.
    Secret_Wipe(text.data(), text.size());
    return out;
}

// The certificate stands as both issuer and subject in the context because it is self-signed.
// X509_add_ext stores a copy, so ext is still freed here.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

HttpsCertificate::~HttpsCertificate() { Clear(); }

void HttpsCertificate::Clear() {
    // The characters are overwritten before the string gives up its buffer; emptying alone could
    // leave the key in freed memory.
    if (!m_privateKey.IsEmpty()) {
        const int length = m_privateKey.GetLength();
        Secret_Wipe(m_privateKey.GetBuffer(length), size_t(length));
        m_privateKey.ReleaseBuffer(0);
    }
    m_privateKey.Empty();
    m_certificate.Empty();
}

bool HttpsCertificate::Make(const char* dottedAddress, const char* name, CString& error) {
    Clear();
    in_addr parsed{};
    const bool hasAddress = dottedAddress && inet_pton(AF_INET, dottedAddress, &parsed) == 1 && parsed.s_addr != 0;
    const char* commonName = hasAddress ? dottedAddress : (name && *name ? name : "Wardhollow");

    KeyPtr key(EVP_RSA_gen(kKeyBits));
    // The comma expression sets error first and then returns false; the later failures use the
    // same form.
    if (!key) return error = LibraryError("RSA key generation failed"), false;
    CertPtr cert(X509_new());
    unsigned char serialBytes[16];
    if (!cert || RAND_bytes(serialBytes, sizeof serialBytes) != 1) return error = LibraryError("Certificate"), false;
    // A first byte of 0xFF becomes 0x7F and 0x00 becomes 0x40, so the serial number keeps its full
    // 16 bytes.
    serialBytes[0] = static_cast<unsigned char>((serialBytes[0] & 0x7F) | 0x40);   // positive, never zero
    BigPtr serialNumber(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
    IntPtr serial(serialNumber ? BN_to_ASN1_INTEGER(serialNumber.get(), nullptr) : nullptr);
    TimePtr notBefore(ASN1_TIME_set(nullptr, kNotBefore)), notAfter(ASN1_TIME_set(nullptr, kNotAfter));
    NamePtr subject(X509_NAME_new());
    const auto* cn = reinterpret_cast<const unsigned char*>(commonName);
    const auto* org = reinterpret_cast<const unsigned char*>("Ferry Lift");
    // The chain stops at the first failure, so no setter sees a null object. Version value 2 means
    // X.509 v3, which extensions require.
    bool ok = serial && notBefore && notAfter && subject && X509_set_version(cert.get(), 2) == 1 &&
              X509_set_serialNumber(cert.get(), serial.get()) == 1 &&
              X509_set1_notBefore(cert.get(), notBefore.get()) == 1 &&
              X509_set1_notAfter(cert.get(), notAfter.get()) == 1 &&
              X509_NAME_add_entry_by_txt(subject.get(), "CN", MBSTRING_ASC, cn, -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(subject.get(), "O", MBSTRING_ASC, org, -1, -1, 0) == 1 &&
              X509_set_subject_name(cert.get(), subject.get()) == 1 &&
              X509_set_issuer_name(cert.get(), subject.get()) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1 &&
              AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    if (ok && hasAddress) {
        CString alternative;
        alternative.Format("IP:%s", dottedAddress);
        ok = AddExtension(cert.get(), NID_subject_alt_name, alternative);
    }
    // Signing comes last because the signature covers all the fields and extensions set above. The
    // call returns the signature's size, hence the test for more than 0.
    ok = ok && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) return error = LibraryError("Certificate"), false;

    unsigned char* der = nullptr;
    // With der null the library allocates the buffer itself; der is set back to null before the
    // key is encoded, or that call would write through a freed pointer.
    const int certLength = i2d_X509(cert.get(), &der);
    if (certLength <= 0) return error = LibraryError("Certificate encoding"), false;
    m_certificate = Base64Of(der, certLength);
    OPENSSL_free(der);
    // The traditional form of an RSA key is PKCS #1 RSAPrivateKey.
    der = nullptr;
    const int keyLength = i2d_PrivateKey(key.get(), &der);
    if (keyLength <= 0) {
        // The certificate is already stored by now, so it is dropped rather than left without its
        // key.
        Clear();
        return error = LibraryError("Key encoding"), false;
    }
    m_privateKey = Base64Of(der, keyLength);
    // Wipes the unencrypted key bytes as it frees them, which the plain free used for the public
    // certificate does not do.
    OPENSSL_clear_free(der, size_t(keyLength));
    return true;
}
