#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgCertificates.h"
#include "foundation/StrNumber.h"

uint32_t Cfg_GetCertCount() { return Cfg_CertCount(); }

int32_t Cfg_GetCert(CfgOrigin* origin, CfgCertRec* record, uint32_t index) {
    if (origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    const CfgCert* cert = Cfg_CertAt(index);
    if (cert == nullptr) return 0;
    origin->disabled = cert->disabled;
    origin->line = cert->line;
    Str_CopyN(record->name, sizeof record->name, cert->name, sizeof record->name - 1);
    Str_CopyN(record->certFile, sizeof record->certFile, cert->certFile, kCfgCertFileMax);
    Str_CopyN(record->privKeyFile, sizeof record->privKeyFile, cert->privKeyFile, kCfgCertFileMax);
    record->trusted = cert->trusted;
    record->noCrls = cert->noCrls;
    return 1;
}
