// What the certificate entries read out of a certificate or certificate request with OpenSSL 3
// (libcrypto): the subject's texts, the public key's type, the subject-alternative-name
// extension and the printout without key dump and signature. The bytes are decoded from
// memory, DER first, then PEM; an encrypted PEM file is refused, never prompted for.
//
// Result codes: 1 the file cannot be opened, 2 the bytes are no certificate (request), 3 no
// memory I/O object could be made, 4 (requests) more than one extension, 5 done. On a code
// below 5 the fields of the later steps are left as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CString.h"

struct CertificateFields {
    uint32_t rsaKey = 0;
    uint32_t dsaKey = 0;
    CString commonName;          // each subject text at most 254 bytes (UTF-8, whole characters)
    CString organisation;
    CString organisationalUnit;
    CString country;
    CString validFrom;           // certificates only ("Jan  1 00:00:00 2025 GMT")
    CString validTo;
    CString alternativeNames;    // the extension's value as `openssl x509 -ext` prints it
    CString certificateText;     // CR LF lines, ended by "\r\n---\r\n"
};

enum : int {
    kCertReadCannotOpen = 1,
    kCertReadNotCertificate = 2,
    kCertReadNoIoObject = 3,
    kCertReadTooManyExtensions = 4,
    kCertReadDone = 5,
};

// The largest certificate, request or key file read (a larger one is refused).
constexpr size_t kMaxCertificateFileBytes = size_t{1} << 20;

int ReadCertificateData(const unsigned char* data, size_t length, CertificateFields* fields);
int ReadRequestData(const unsigned char* data, size_t length, CertificateFields* fields);

// The text of subject attributes cut to `limit` bytes without splitting a UTF-8 character.
CString CutUtf8(const char* text, size_t length, size_t limit);
