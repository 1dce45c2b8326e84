// A PLAINTEXT block of the 8.x text, kept as its raw lines so that writing the document
// gives the block back in its place. It has no entries and is never found by name.
#pragma once

#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgPlainTextSect : public CFWCfgSect {
public:
    CFWCfgPlainTextSect(CFWCfg* document, const char* name, const char* after, const char* text);
    ~CFWCfgPlainTextSect() override;

    CFWCfgSect* FindByName(const char* name, bool withParents) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CString GetHeader(int flags) override;

    const CString& GetAfter() const { return m_after; }
    const CString& GetText() const { return m_text; }

private:
    CString m_after;
    CString m_text;
};
