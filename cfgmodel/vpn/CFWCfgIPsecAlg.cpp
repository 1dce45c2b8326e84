/*
 * Builds a cipher object from its table row and derives its name from the current key sizes.
 */
#include "cfgmodel/vpn/CFWCfgIPsecAlg.h"

CFWCfgCipherAlg::CFWCfgCipherAlg(int32_t id, const char* name)
    : CFWCfgIPsecAlg(GetAlgCfgName(id, CfgAlgTable::Ciphers), id),
      m_defaultKeySize(GetCipherDefaultKeySize(id)),
      m_minKeySize(GetCipherMinKeySize(id)),
      m_maxKeySize(GetCipherMaxKeySize(id)),
      m_name(name)
{
}

CString CFWCfgCipherAlg::GetName() const
{
    CString key;
    // Short name X with default 128, minimum 128 and maximum 256 gives C_X_128_128_256.
    key.Format("C_%s_%u_%u_%u", static_cast<const char*>(GetShortName()), m_defaultKeySize, m_minKeySize,
               m_maxKeySize);
    return key;
}
