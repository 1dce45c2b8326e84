// The IDS group file on random bytes (long lines, unbalanced quotes, CR without LF, bytes
// above 127, NULs): every group and entry read is walked, and a second read of the same bytes
// must give the same groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/ids/CFWCfgIDSGroups.h"

namespace {

std::string Dump(const CFWCfgIDSGroupsSect& groups)
{
    std::string dump;
    for (int g = 0; g < groups.GetSubSectCount(); ++g) {
        CFWCfgSect* group = groups.GetSubSect(g);
        if (group->GetName().Str() != "IDSGROUP_" + group->GetSubSectName().Str())
            std::abort();
        dump += group->GetSubSectName().Str() + '\n';
        for (int i = 0; i < group->GetItemCount(); ++i) {
            auto* entry = static_cast<CFWCfgIDSGroupEntry*>(group->GetItem(i));
            // Pieces are at most 1022 characters, and a name is one token of a piece.
            if (entry->GetName().GetLength() > 1022 || entry->GetSignature().GetLength() > 1022)
                std::abort();
            dump += entry->GetName().Str() + '=' + entry->GetSignature().Str() + '\n';
        }
    }
    return dump;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CfgConversion conversion;   // each input is a conversion of its own
    CfgConversion::Scope installed(conversion);
    CFWCfg document;
    CFWCfgIDSGroupsSect groups(&document);
    groups.ReadGroups(reinterpret_cast<const char*>(data), size);
    const std::string first = Dump(groups);
    groups.DeleteAllSubSects();
    groups.ReadGroups(reinterpret_cast<const char*>(data), size);
    if (Dump(groups) != first)
        std::abort();
    return 0;
}
