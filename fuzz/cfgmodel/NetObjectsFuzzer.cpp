// Random address expressions over a NETOBJECTS section of random named hosts, networks and
// groups, through SetAddress and ResolveAddress. Checked after every input: no object reaches
// itself through its members, and every member has its group registered as referrer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

namespace {

void Check(CFWCfgNetObjectsSect* section)
{
    for (int i = 0; i < section->GetItemCount(); ++i) {
        auto* object = static_cast<CFWCfgNetObject*>(section->GetItem(i));
        for (int m = 0; m < object->GetMemberCount(); ++m) {
            CFWCfgNetObject* member = object->GetMember(m);
            if (member == object || member->Reaches(object) || !member->IsReferrer(object))
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CfgConversion conversion;   // each input is a conversion of its own
    CfgConversion::Scope installed(conversion);
    if (size < 2)
        return 0;
    CFWCfg doc;
    auto* section = new CFWCfgNetObjectsSect(&doc, nullptr);
    doc.AddSection(section);
    // The first byte picks how many objects the section starts with.
    const char* seeds[] = {"10.0.0.1", "10.0.0.2", "10.0.0.0/24", "10.0.0.5 - 10.0.0.9", "n0, n1", "n2, -n0"};
    int count = data[0] % 12;
    for (int i = 0; i < count; ++i) {
        auto* object = static_cast<CFWCfgNetObject*>(section->CreateItem());
        object->SetName(("n" + std::to_string(i)).c_str());
        object->SetAddress(seeds[i % 6]);
    }
    // The rest: expressions separated by newlines, alternately given to an existing object
    // and resolved as a reference.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    int turn = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string expression = text.substr(at, end - at);
        at = end + 1;
        if (turn++ % 2 == 0 && section->GetItemCount() > 0) {
            auto* object = static_cast<CFWCfgNetObject*>(section->GetItem(turn % section->GetItemCount()));
            object->SetAddress(expression.c_str());
        } else {
            int status = 0;
            section->ResolveAddress(expression.c_str(), &status);
            section->FindOrCreateHost(expression.c_str());
        }
        Check(section);
    }
    return 0;
}
