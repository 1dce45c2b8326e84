/*
 * Reads an X.509 certificate or a certificate request from memory with OpenSSL and fills a
 * CertificateFields with subject texts, key type, alternative names and a shortened printout, plus
 * the validity dates for a certificate. Both entry points try DER first and then PEM, and share
 * the helpers for everything after that. The key type has to be known before the printout is
 * finished, because it selects what is cut. Fields are filled one after another, so a return after
 * the subject was read can leave them partly filled, while data that does not parse leaves them
 * untouched.
 */
#include "cfgmodel/certs/CertificateReader.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <memory>
#include <string>

namespace {

// Counted in bytes of UTF-8, not in characters.
constexpr size_t kMaxSubjectText = 254;

// With these deleters every early return of the readers frees the OpenSSL objects it holds.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct ReqFree {
    void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
// Frees the elements along with the stack, since X509_REQ_get_extensions hands the caller a stack
// of its own.
struct ExtsFree {
    void operator()(STACK_OF(X509_EXTENSION)* s) const { sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free); }
};

// An encrypted PEM block is refused without asking anybody for a pass phrase.
int RefusePassPhrase(char*, int, int, void*) { return -1; }

// The BIO reads the caller's bytes in place, so data must outlive it. A length above INT_MAX is
// refused because it could turn negative in the cast, and OpenSSL takes a negative length to mean
// zero-terminated text.
BIO* MemoryReader(const unsigned char* data, size_t length)
{
    if (length > static_cast<size_t>(INT_MAX))
        return nullptr;
    return BIO_new_mem_buf(data, static_cast<int>(length));
}

// What a memory BIO written to holds.
std::string Drain(BIO* bio)
{
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
    char* text = nullptr;
    long length = BIO_get_mem_data(bio, &text);
    return length > 0 && text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

CString SubjectText(X509_NAME* name, int nid)
{
    // Starting at -1 searches from the beginning, and only the first entry found is used: of the
    // units "Sales" and "Support", in that order, "Sales" is returned.
    int index = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    if (index < 0)
        return CString();
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // Converts whichever ASN.1 string type the entry uses. OpenSSL allocates the result, which
    // must go back through OPENSSL_free once CutUtf8 has made the text from it.
    int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
    if (length < 0)
        return CString();
    CString text = CutUtf8(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length), kMaxSubjectText);
    OPENSSL_free(utf8);
    return text;
}

void ReadSubject(X509_NAME* name, CertificateFields* fields)
{
    fields->commonName = SubjectText(name, NID_commonName);
    fields->organisation = SubjectText(name, NID_organizationName);
    fields->organisationalUnit = SubjectText(name, NID_organizationalUnitName);
    fields->country = SubjectText(name, NID_countryName);
}

void ReadKeyType(EVP_PKEY* key, CertificateFields* fields)
{
    // A key OpenSSL cannot decode comes as null and sets neither flag, just like an elliptic-curve
    // key.
    const int type = key ? EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
    fields->rsaKey = type == EVP_PKEY_RSA ? 1 : 0;
    fields->dsaKey = type == EVP_PKEY_DSA ? 1 : 0;
}

// The extension's value as printed, or false without a memory object.
bool PrintExtension(X509_EXTENSION* extension, CString* out)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return false;
    // A missing extension and one OpenSSL cannot print both give an empty text and still count as
    // success.
    if (extension && X509V3_EXT_print(bio.get(), extension, 0, 0) == 1)
        *out = CString(std::string_view(Drain(bio.get())));
    else
        out->Empty();
    return true;
}

// The end of the line holding `at` (the position of its line feed, or the end).
size_t LineEnd(const std::string& text, size_t at)
{
    size_t end = text.find('\n', at);
    return end == std::string::npos ? text.size() : end;
}

// The printout without the public key's numbers and without the signature: a key dump says
// nothing an administrator reads, and the signature block is long.
void EditPrintout(std::string& text, bool rsa)
{
    if (rsa) {
        // If either marker is missing, the printout stays whole, signature included.
        size_t modulus = text.find("Modulus");
        if (modulus == std::string::npos)
            return;
        size_t exponent = text.find("Exponent:", modulus);
        if (exponent == std::string::npos)
            return;
        text.erase(modulus, exponent - modulus);
        // After the erase, modulus is the position where "Exponent:" now begins. Searching from
        // there passes over the "Signature Algorithm:" line that a certificate prints above its
        // key and finds the one that opens the signature block.
        size_t signature = text.find("Signature Algorithm:", modulus);
        if (signature != std::string::npos)
            text.erase(signature);
        return;
    }
    // OpenSSL 3 prints a DSA key as "Public-Key:", then "pub:", "P:", "Q:" and "G:", each
    // followed by lines of hex bytes; every line of a number but its last ends with ':'.
    size_t key = text.find("Public-Key:");
    if (key == std::string::npos)
        return;
    size_t at = key;
    // Each marker is searched from the previous hit, so they must appear in this order; if one is
    // missing, nothing is cut.
    for (const char* marker : {"pub:", "P:", "Q:", "G:"}) {
        at = text.find(marker, at);
        if (at == std::string::npos)
            return;
    }
    size_t lineEnd = LineEnd(text, at);
    // Starts at the end of the "G:" line and takes in the lines of its number. After "aa:bb:" the
    // loop goes on; "cc:dd" has no colon at its end, so it is the last line, and lineEnd has
    // already moved past it.
    while (lineEnd < text.size()) {
        size_t next = LineEnd(text, lineEnd + 1);
        std::string line = text.substr(lineEnd + 1, next - lineEnd - 1);
        // Blanks and carriage returns at the end would hide the colon that the test below looks
        // for.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        lineEnd = next;
        if (line.empty() || line.back() != ':')
            break;
    }
    // The line feed at lineEnd stays, so the text after the key still starts on a new line.
    text.erase(key, lineEnd - key);
    size_t signature = text.find("Signature Algorithm:", key);
    if (signature != std::string::npos)
        text.erase(signature);
}

CString FinishPrintout(std::string text, bool rsa)
{
    EditPrintout(text, rsa);
    std::string out;
    // Room for one added carriage return per 32 characters plus the 7 closing ones: 3200
    // characters reserve 3308. With shorter lines the string simply grows.
    out.reserve(text.size() + text.size() / 32 + 8);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    out += "\r\n---\r\n";
    return CString(std::string_view(out));
}

// Gives a text such as "Jan  1 00:00:00 2030 GMT", or an empty one on failure, which Validate then
// reports as a missing date.
CString TimeText(const ASN1_TIME* time)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !time || ASN1_TIME_print(bio.get(), time) != 1)
        return CString();
    return CString(std::string_view(Drain(bio.get())));
}

}  // namespace

CString CutUtf8(const char* text, size_t length, size_t limit)
{
    if (!text)
        return CString();
    // text[length] is the first byte dropped. With a limit of 254 and a two-byte character at
    // offsets 253 and 254, the byte at 254 is a continuation, so the length drops to 253 and the
    // whole character goes.
    if (length > limit) {
        length = limit;
        // Back off continuation bytes so that no character is cut in two.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return CString(std::string_view(text, length));
}

int ReadCertificateData(const unsigned char* data, size_t length, CertificateFields* fields)
{
    if (!fields)
        return kCertReadNoIoObject;
    BioPtr der(MemoryReader(data, length));
    if (!der)
        return kCertReadNoIoObject;
    std::unique_ptr<X509, X509Free> cert(d2i_X509_bio(der.get(), nullptr));
    if (!cert) {
        // Not DER: the failure is expected and leaves nothing behind in the error queue.
        ERR_clear_error();
        // The DER attempt has consumed the first BIO, so PEM gets a new one over the same bytes.
        BioPtr pem(MemoryReader(data, length));
        if (!pem)
            return kCertReadNoIoObject;
        cert.reset(PEM_read_bio_X509(pem.get(), nullptr, RefusePassPhrase, nullptr));
        if (!cert) {
            ERR_clear_error();
            return kCertReadNotCertificate;
        }
    }
    ReadSubject(X509_get_subject_name(cert.get()), fields);
    BioPtr print(BIO_new(BIO_s_mem()));
    if (!print)
        return kCertReadNoIoObject;
    X509_print(print.get(), cert.get());
    std::string printout = Drain(print.get());
    // A negative index means there is no such extension and leads to an empty text. The extension
    // fetched by index still belongs to the certificate and is not freed here.
    int index = X509_get_ext_by_NID(cert.get(), NID_subject_alt_name, -1);
    if (!PrintExtension(index >= 0 ? X509_get_ext(cert.get(), index) : nullptr, &fields->alternativeNames))
        return kCertReadNoIoObject;
    // Must come before FinishPrintout, which is given rsaKey to choose between the two ways of
    // cutting.
    ReadKeyType(X509_get0_pubkey(cert.get()), fields);
    fields->validFrom = TimeText(X509_get0_notBefore(cert.get()));
    fields->validTo = TimeText(X509_get0_notAfter(cert.get()));
    fields->certificateText = FinishPrintout(std::move(printout), fields->rsaKey != 0);
    // OpenSSL's error queue belongs to the thread; an entry left by a printing step could be taken
    // for the failure of a later call.
    ERR_clear_error();
    return kCertReadDone;
}

// Takes the same course as ReadCertificateData, but leaves validFrom and validTo alone, since a
// request carries no validity period.
int ReadRequestData(const unsigned char* data, size_t length, CertificateFields* fields)
{
    if (!fields)
        return kCertReadNoIoObject;
    BioPtr der(MemoryReader(data, length));
    if (!der)
        return kCertReadNoIoObject;
    std::unique_ptr<X509_REQ, ReqFree> request(d2i_X509_REQ_bio(der.get(), nullptr));
    if (!request) {
        ERR_clear_error();
        BioPtr pem(MemoryReader(data, length));
        if (!pem)
            return kCertReadNoIoObject;
        request.reset(PEM_read_bio_X509_REQ(pem.get(), nullptr, RefusePassPhrase, nullptr));
        if (!request) {
            ERR_clear_error();
            return kCertReadNotCertificate;
        }
    }
    ReadSubject(X509_REQ_get_subject_name(request.get()), fields);
    BioPtr print(BIO_new(BIO_s_mem()));
    if (!print)
        return kCertReadNoIoObject;
    X509_REQ_print(print.get(), request.get());
    std::string printout = Drain(print.get());
    std::unique_ptr<STACK_OF(X509_EXTENSION), ExtsFree> extensions(X509_REQ_get_extensions(request.get()));
    // A request without extensions may give a null stack, which counts as zero and leads to an
    // empty text.
    const int count = extensions ? sk_X509_EXTENSION_num(extensions.get()) : 0;
    // A single extension is printed into alternativeNames without a look at its type. With two or
    // more the read ends here, when the subject is filled but key type and printout are not.
    if (count > 1) {
        ERR_clear_error();
        return kCertReadTooManyExtensions;
    }
    if (!PrintExtension(count == 1 ? sk_X509_EXTENSION_value(extensions.get(), 0) : nullptr,
                        &fields->alternativeNames))
        return kCertReadNoIoObject;
    ReadKeyType(X509_REQ_get0_pubkey(request.get()), fields);
    fields->certificateText = FinishPrintout(std::move(printout), fields->rsaKey != 0);
    ERR_clear_error();
    return kCertReadDone;
}
