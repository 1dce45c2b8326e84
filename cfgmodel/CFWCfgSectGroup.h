// A section that holds named sub-sections and writes them.
#pragma once

#include "cfgmodel/CFWCfgSect.h"

class CFWCfgSectGroup : public CFWCfgSect {
public:
    CFWCfgSectGroup(CFWCfg* document, CFWCfgSect* parentSection, int32_t value);

    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool WantsComments() override;
    virtual bool IsSubSectUnique(CFWCfgSect* subSect);

    int32_t GetGroupValue() const { return m_value; }

private:
    int32_t m_value;
};
