// Random and mutated 8.x configurations through the whole parser, and the cursor functions
// over the same bytes. The first byte picks the target version, so PLAINTEXT blocks are
// reachable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"

namespace {

void CutWithTheTokenizer(const uint8_t* data, size_t size) {
    std::string copy(reinterpret_cast<const char*>(data), size);
    char* cursor = copy.data();
    int32_t value = 0, mantissa = 0, exponent = 0;
    for (int steps = 0; *cursor && steps < 4096; ++steps) {
        char* before = cursor;
        switch (steps % 5) {
        case 0: Cfg_ParseBool(Cfg_NextToken(&cursor), &value); break;
        case 1: Cfg_NextQuoted(&cursor); break;
        case 2: Cfg_NextBraced(&cursor); break;
        case 3: Cfg_NextIdentList(&cursor); break;
        default: Cfg_ParseDecimal(&mantissa, &exponent, Cfg_NextToken(&cursor)); break;
        }
        if (cursor == before && *cursor) ++cursor;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Cfg_SetVersion(data[0] & 1 ? 8400000 : 8000000);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Cfg_ParseBuffer(text.c_str(), text.size())) {
        CfgOrigin origin;
        CfgCertRec cert;
        for (uint32_t i = 0; i < Cfg_GetCertCount(); ++i) Cfg_GetCert(&origin, &cert, i);
        CfgNetObjectRec object;
        for (uint32_t i = 0; i < Cfg_GetNetObjectCount(); ++i) Cfg_GetNetObject(&origin, &object, i);
        CfgLogReceiverRec receiver;
        for (uint32_t i = 0; i < Cfg_GetLogReceiverCount(); ++i) {
            if (!Cfg_GetLogReceiver(&origin, &receiver, i)) continue;
            for (const CfgLogIdFilter* f = receiver.messageFilters; f; f = f->next) (void)f->id;
            Cfg_FreeLogReceiver(&receiver);
        }
        const CfgLineIndex* index = Cfg_GetLineIndex();
        for (uint32_t i = 0; i < index->count; ++i) Cfg_CommentText(index->entries[i].text);
        Cfg_FreePlaintextSections(Cfg_TakePlaintextSections());
        Cfg_Cleanup();
    }
    Cfg_TakeOutput();
    CutWithTheTokenizer(data, size);
    return 0;
}
