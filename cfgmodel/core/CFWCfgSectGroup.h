// A section that holds named sub-sections and writes them.
#pragma once

#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgSectGroup : public CFWCfgSect {
public:
    CFWCfgSectGroup(CFWCfg* document, CFWCfgSect* parentSection, int32_t value);

    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool WantsComments() override;
    // The sub-sections in order; a group of another document writes only those that one of
    // the documents after it uses.
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    virtual bool IsSubSectUnique(CFWCfgSect* subSect);

    int32_t GetGroupValue() const { return m_value; }

private:
    int32_t m_value;
};
