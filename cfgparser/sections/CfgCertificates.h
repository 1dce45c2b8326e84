// The certificate store of the CERTIFICATES section (the IPSEC section adds its CERT lines).
#pragma once

#include <cstdint>

enum : int32_t {
    kCfgCertNameMax = 31,
    kCfgCertFileMax = 36,
};

struct CfgCert {
    char name[kCfgCertNameMax + 1];
    char certFile[kCfgCertFileMax + 1];
    char privKeyFile[kCfgCertFileMax + 1];  // empty: no private key
    int32_t trusted;
    int32_t noCrls;
    int32_t disabled;
    int32_t line;
    CfgCert* hashNext;  // chain of the store's name index
};

// The certificate of that name (any case), or null.
CfgCert* Cfg_FindCert(const char* name);
// Certificates in definition order, for the accessors.
uint32_t Cfg_CertCount();
const CfgCert* Cfg_CertAt(uint32_t index);
