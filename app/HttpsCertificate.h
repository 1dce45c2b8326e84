// The certificate of a gateway's web interface (HTTPS): a fresh 2048-bit RSA key pair and a
// self-signed X.509 certificate for it, made when a configuration first asks for one, so that
// no two gateways serve the same key. The program holds no certificate or key of its own.
#pragma once

#include "platform/CString.h"

class HttpsCertificate {
public:
    HttpsCertificate() = default;
    ~HttpsCertificate();
    HttpsCertificate(const HttpsCertificate&) = delete;
    HttpsCertificate& operator=(const HttpsCertificate&) = delete;

    // Version 3, a random positive serial, sha256WithRSAEncryption, valid from 2008-01-01
    // 23:00:00 to 2035-01-01 23:00:00 UTC (a gateway with an unset clock accepts it), subject
    // and issuer CN = the dotted address (the name when there is no address) and O = "Ferry
    // Lift", basicConstraints critical CA:FALSE and, with an address, subjectAltName IP. False
    // with the reason in `error` when the library fails.
    bool Make(const char* dottedAddress, const char* name, CString& error);
    bool IsMade() const { return !m_certificate.IsEmpty(); }

    // Base64 (one line) of the certificate's DER form, and of the private key's DER PKCS #1
    // RSAPrivateKey form. The key text is wiped when the object goes.
    const CString& GetCertificateData() const { return m_certificate; }
    const CString& GetPrivateKey() const { return m_privateKey; }

private:
    void Clear();

    CString m_certificate;
    CString m_privateKey;
};
