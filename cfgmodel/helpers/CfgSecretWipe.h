// Wiping of the secrets the model holds: texts that held a key or password, and the parser's
// records that carry one.
#pragma once

#include "foundation/SecretWipe.h"
#include "platform/CString.h"

// Overwrites a text that held a key or password, then empties it.
void WipeSecretText(CString& text);

// Wipes a parser record that carries a secret when the loader is done with it.
template <class Rec>
class CfgRecordWipe {
public:
    explicit CfgRecordWipe(Rec* record) : m_record(record) {}
    ~CfgRecordWipe() { Secret_Wipe(m_record, sizeof(Rec)); }
    CfgRecordWipe(const CfgRecordWipe&) = delete;
    CfgRecordWipe& operator=(const CfgRecordWipe&) = delete;

private:
    Rec* m_record;
};
