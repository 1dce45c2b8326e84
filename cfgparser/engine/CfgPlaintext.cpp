/*
 * Collects the lines of plaintext blocks in a growing array, each block with its own growing text
 * buffer, and keeps a separate index of line numbers and texts. A block has to be opened before
 * lines are appended, and they go to the one opened last. The finished list is either handed to
 * the caller, ended by an item with an empty name, or freed here. The state is file-wide, so there
 * is one list and one index at a time.
 */
#include "cfgparser/engine/CfgPlaintext.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"
#include "foundation/StrBuf.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";

CfgPlaintextSection* s_sections = nullptr;
uint32_t s_sectionCount = 0;
uint32_t s_sectionCapacity = 0;
CfgLineIndex s_index = {};

void FreeSections(CfgPlaintextSection* sections, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) std::free(sections[i].text.data);
    std::free(sections);
}

}  // namespace

int32_t Cfg_BeginPlaintextSection(CfgParseCtx* ctx, const char* name, const char* after) {
    // The array grows by doubling: a text of many blocks must not cost quadratic copying.
    if (s_sectionCount == s_sectionCapacity) {
        uint32_t capacity = s_sectionCapacity ? s_sectionCapacity * 2 : 8;
        auto* grown = static_cast<CfgPlaintextSection*>(
            std::realloc(s_sections, sizeof(CfgPlaintextSection) * capacity));
        // A failed realloc leaves the old array alive and s_sections still points to it, so the
        // blocks collected so far are kept.
        if (grown == nullptr) return Cfg_ErrorNoLine(ctx, 156, kOutOfMemory);
        s_sections = grown;
        s_sectionCapacity = capacity;
    }
    // The block is counted before it has a buffer. Zeroing it gives a null text pointer, which
    // free accepts, so the list can still be released if the allocation below fails.
    CfgPlaintextSection* item = &s_sections[s_sectionCount++];
    std::memset(item, 0, sizeof *item);
    Str_CopyN(item->name, sizeof item->name, name, sizeof item->name - 1);
    Str_CopyN(item->after, sizeof item->after, after, sizeof item->after - 1);
    item->text.data = static_cast<char*>(std::malloc(kCfgPlaintextInitial));
    if (item->text.data == nullptr) return Cfg_ErrorNoLine(ctx, 166, kOutOfMemory);
    item->text.capacity = kCfgPlaintextInitial;
    StrBuf_Clear(&item->text);
    return 1;
}

int32_t Cfg_AppendPlaintextLine(CfgParseCtx* ctx, const char* line) {
    if (s_sectionCount == 0) {
        return Cfg_Error(ctx, 198, nullptr,
                         "Internal error: attempting to spool to a plaintext section, but the "
                         "section never started?!");
    }
    StrBuf* text = &s_sections[s_sectionCount - 1].text;
    int32_t n = int32_t(std::strlen(line));
    // Room is needed for the line, CR LF and the terminator. An empty buffer of 1024 has 1023
    // usable characters, so a line of 1021 fits and one of 1022 doubles the buffer.
    while (text->capacity - text->length - 1 < n + 2) {
        // A block whose first allocation failed has capacity 0 and starts again at the initial
        // size.
        int32_t capacity = text->capacity * 2 < kCfgPlaintextInitial ? kCfgPlaintextInitial
                                                                     : text->capacity * 2;
        if (capacity > kCfgPlaintextMax) {
            return Cfg_ErrorNoLine(ctx, 213, "Spooling >10MB plaintext section?!");
        }
        auto* data = static_cast<char*>(std::realloc(text->data, size_t(capacity)));
        if (data == nullptr) return Cfg_ErrorNoLine(ctx, 215, kOutOfMemory);
        text->data = data;
        text->capacity = capacity;
    }
    StrBuf_AppendN(text, line, n);
    StrBuf_AppendN(text, "\r\n", 2);
    return 1;
}

void Cfg_ResetPlaintextList() {
    s_sections = nullptr;
    s_sectionCount = 0;
    s_sectionCapacity = 0;
}

void Cfg_FreePlaintextList() {
    FreeSections(s_sections, s_sectionCount);
    Cfg_ResetPlaintextList();
}

CfgPlaintextSection* Cfg_TakePlaintextSections() {
    if (s_sectionCount == 0) return nullptr;
    CfgParseCtx ctx = {};
    // The terminating item is made like any block, with a throwaway context because no caller
    // reads its error. Failure may come before or after the item was counted, hence the test of
    // the last item below.
    if (!Cfg_BeginPlaintextSection(&ctx, "", "")) {
        // A half-made terminating item is not handed out; the list stays as it was.
        if (s_sections[s_sectionCount - 1].name[0] == '\0' &&
            s_sections[s_sectionCount - 1].text.data == nullptr) {
            --s_sectionCount;
        }
        return nullptr;
    }
    CfgPlaintextSection* list = s_sections;
    Cfg_ResetPlaintextList();
    return list;
}

void Cfg_FreePlaintextSections(CfgPlaintextSection* sections) {
    if (sections == nullptr) return;
    uint32_t count = 0;
    while (sections[count].name[0] != '\0') ++count;
    // One more than the named blocks, because the terminating item owns a text buffer too.
    FreeSections(sections, count + 1);
}

uint32_t Cfg_AddLineIndex(const char* text, int32_t line) {
    if (line < 0) {
        std::free(s_index.entries);
        s_index = {};
        return 0;
    }
    if (s_index.count == s_index.capacity) {
        uint32_t capacity = s_index.capacity * 2;
        if (capacity < uint32_t(kCfgLineIndexInitial)) capacity = kCfgLineIndexInitial;
        auto* entries = static_cast<CfgLineIndexEntry*>(
            std::realloc(s_index.entries, sizeof(CfgLineIndexEntry) * capacity));
        if (entries == nullptr) return 0;
        s_index.entries = entries;
        s_index.capacity = capacity;
    }
    s_index.entries[s_index.count++] = {line, text};
    // The first entry returns 1, so 0 stays free to mean failure.
    return s_index.count;
}

const CfgLineIndex* Cfg_GetLineIndex() { return &s_index; }

