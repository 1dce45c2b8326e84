// Database files come from the management product and other programs: any content must
// read without stepping outside its buffers, and values read must write back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/CParamStringParser.h"
#include "mgmtdb/OvkFormat.h"

namespace {

const char* const kFields[] = {"USER", "DATE", "comments", "STATUS", "ENTRYTYPE", "Configuration", "Name"};
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

void ReadAll(const std::string& text, COVKBinding* rows, char (*buffers)[64]) {
    for (int i = 0; i < kFieldCount; ++i) {
        strcpy(rows[i].m_name, kFields[i]);
        rows[i].m_kind = 0;
        rows[i].m_buffer = buffers[i];
        rows[i].m_size = i == 3 ? 5 : 64;   // one small buffer, so cutting is exercised
        memset(buffers[i], 0, 64);
    }
    Ovk_ReadHeaderLines(text.data(), text.size(), rows, kFieldCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    long word = Ovk_FindConfigurationLine(text.data(), text.size());
    if (word >= 0) {
        if (static_cast<size_t>(word) + 13 > size) abort();
        if (Ovk_BodyStart(text.data(), text.size(), word) > size) abort();
    }

    COVKBinding rows[kFieldCount];
    char first[kFieldCount][64], second[kFieldCount][64];
    ReadAll(text, rows, first);
    try {
        std::string header = Ovk_BuildHeader(text.data(), text.size(), rows, kFieldCount);
        COVKBinding again[kFieldCount];
        ReadAll(Ovk_ConvertLineEnds(header.data(), header.size()), again, second);
        for (int i = 0; i < kFieldCount; ++i)
            if (strcmp(first[i], second[i]) != 0) abort();
    } catch (COVKDBException* e) {
        e->Delete();   // a value with a carriage return inside is refused
    }

    CParamStringParser lines, words;
    lines.SetBuffer(text.data(), text.size(), CParamStringParser::copyBuffer);
    for (const char* line = lines.GetLine(true); *line; line = lines.GetLine(true)) {
        words.SetText(line);
        char end = 0;
        while (*words.GetToken(true, (size & 1) ? "=;" : nullptr, &end)) {
        }
    }
    return 0;
}
