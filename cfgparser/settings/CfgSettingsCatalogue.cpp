// The settings catalogue: the groups present for the target version and modules, and one
// packed, self-describing list per group for the configuration model.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgTarget.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/StrNumber.h"

namespace {

// Starting room for a list's bytes. Append doubles it as entries arrive, giving 1024, 2048, 4096
// and so on, or goes straight to the needed size when one entry is larger than that. It is
// allocated even for a list that ends up with no entries.
constexpr size_t kInitialBytes = 1024;
// Entries keep 32-bit sizes; a list never comes near this.
constexpr size_t kMaxEntryBytes = std::numeric_limits<uint32_t>::max();

// The list's bytes while they are built: appends grow it, and entries are written at their
// offset, since the data moves when it grows.
class EntryBuffer {
public:
    // Frees the bytes on each early return of Cfg_GetSettingsList. After Release the pointer is
    // null, and free does nothing with it.
    ~EntryBuffer() { std::free(data_); }
    bool Init() {
        data_ = static_cast<uint8_t*>(std::malloc(kInitialBytes));
        capacity_ = data_ ? kInitialBytes : 0;
        return data_ != nullptr;
    }
    // Room for one more entry of `size` bytes, or null (too large, or no memory).
    uint8_t* Append(size_t size) {
        // The second test keeps length_ + size from wrapping; a wrapped sum would look as if it
        // fitted, and the entry would be written past the end.
        if (size > kMaxEntryBytes || size > std::numeric_limits<size_t>::max() - length_) {
            return nullptr;
        }
        size_t needed = length_ + size;
        if (needed > capacity_) {
            // With 1024 bytes of room, 1000 used and an entry of 3000, needed is 4000; doubling
            // gives only 2048, so 4000 is taken.
            size_t grown = capacity_ > std::numeric_limits<size_t>::max() / 2 ? needed
                                                                               : capacity_ * 2;
            if (grown < needed) grown = needed;
            // The result goes into a separate pointer because a failed realloc leaves the old
            // block alive, and data_ must still own it for the destructor.
            auto* moved = static_cast<uint8_t*>(std::realloc(data_, grown));
            if (moved == nullptr) return nullptr;
            data_ = moved;
            capacity_ = grown;
        }
        // Good only until the next Append, which may move the block, so an entry is written out in
        // full before another is asked for.
        uint8_t* entry = data_ + length_;
        length_ = needed;
        return entry;
    }
    // Hands the block to the caller, who must release it with free. The sizes are not reset, so
    // nothing may be appended afterwards.
    uint8_t* Release() {
        uint8_t* data = data_;
        data_ = nullptr;
        return data;
    }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
    size_t length_ = 0;
};

// Works in two passes over the type: the first finds the entry's size, the second fills the room
// that Append gave. Both must agree for each type, or the writers would leave the entry's bounds.
// An unknown type fails before anything is appended.
bool AppendSetting(EntryBuffer* buffer, const CfgSettingDef& def, uint32_t index) {
    const CfgSettingSlot* slot = Cfg_SettingSlot(CfgSettingIndex(index));
    size_t size = 0;
    switch (def.type) {
    case CfgSettingType_Number: size = cfgdesc::kNumberSize; break;
    case CfgSettingType_Bool: size = cfgdesc::kBoolSize; break;
    case CfgSettingType_Short: size = cfgdesc::kShortSize; break;
    case CfgSettingType_Enum: size = CfgSettingDesc_EnumSize(def.keywordCount); break;
    case CfgSettingType_Text:
        size = CfgSettingDesc_TextSize(std::strlen(Cfg_SettingText(CfgSettingIndex(index))), true,
                                       std::strlen(def.defaultText));
        break;
    default: return false;
    }
    uint8_t* e = buffer->Append(size);
    if (e == nullptr) return false;
    CfgSettingDesc_WriteHeader(e, uint32_t(slot->isSet), uint32_t(slot->dynamic), def.name,
                               def.description, def.type, uint32_t(size));
    switch (def.type) {
    case CfgSettingType_Number:
        CfgSettingDesc_WriteNumber(e, def.min, def.max, slot->value);
        break;
    case CfgSettingType_Bool:
        CfgSettingDesc_WriteBool(e, slot->value);
        break;
    case CfgSettingType_Short:
        CfgSettingDesc_WriteShort(e, uint16_t(def.min), uint16_t(def.max), uint16_t(slot->value));
        break;
    case CfgSettingType_Enum:
        CfgSettingDesc_WriteEnum(e, def.defaultValue, slot->value, def.keywordCount);
        // The size above was taken from the same keywordCount, so exactly that many keywords fit.
        for (uint32_t k = 0; k < def.keywordCount; ++k) {
            const CfgKeywordDef& kw = def.keywords[k];
            CfgSettingDesc_WriteKeyword(e, k, {kw.keyword, kw.number, kw.description});
        }
        break;
    // Only text settings get here, since the first switch has turned away the types it does not
    // know. The lengths must be the ones the size was computed from.
    default: {
        const char* text = Cfg_SettingText(CfgSettingIndex(index));
        CfgSettingDesc_WriteText(e, text, std::strlen(text), def.defaultText,
                                 std::strlen(def.defaultText), def.maxLength);
        break;
    }
    }
    return true;
}

// Writes each kept line as a text entry that is marked set and not dynamic, with an empty
// description and no default. A failure part way leaves count raised, which does no harm because
// the caller then drops the whole list.
bool AppendUnknownSettings(EntryBuffer* buffer, uint32_t* count) {
    const VChunk* store = Cfg_UnknownSettings();
    const CfgBuf* text = Cfg_UnknownSettingsText();
    for (uint32_t i = 0; i < store->count; ++i) {
        const auto* item = VChunk_At<CfgUnknownSetting>(*store, i);
        const char* name = text->data + item->nameOffset;
        const char* rest = text->data + item->textOffset;
        size_t restLength = std::strlen(rest);
        // No default text is counted here, which matches the null default passed to
        // CfgSettingDesc_WriteText below.
        size_t size = CfgSettingDesc_TextSize(restLength, false, 0);
        uint8_t* e = buffer->Append(size);
        if (e == nullptr) return false;
        CfgSettingDesc_WriteHeader(e, 1, 0, name, "", CfgSettingType_Text, uint32_t(size));
        CfgSettingDesc_WriteText(e, rest, restLength, nullptr, 0, -1);
        ++*count;
    }
    return true;
}

const CfgSettingsGroupDef* FindPresentGroup(const char* name) {
    if (name == nullptr) return nullptr;
    for (const CfgSettingsGroupDef& group : kCfgSettingsGroups) {
        // A row whose condition fails is passed over, so it cannot hide a later row with the same
        // short name.
        if (Cfg_ConditionHolds(&group.condition) && Str_EqualNoCase(group.shortName, name)) {
            return &group;
        }
    }
    return nullptr;
}

}  // namespace

// Returns how many groups are present, not how many were stored: with 12 present and a capacity of
// 10, the first 10 are stored and 12 is returned. Either array may be null. The names point into
// the group table and are not copies.
uint32_t Cfg_GetSettingsGroups(const char** shortNames, const char** longNames,
                               uint32_t capacity) {
    uint32_t present = 0;
    for (const CfgSettingsGroupDef& group : kCfgSettingsGroups) {
        if (!Cfg_ConditionHolds(&group.condition)) continue;
        if (present < capacity) {
            if (shortNames) shortNames[present] = group.shortName;
            if (longNames) longNames[present] = group.longName;
        }
        ++present;
    }
    return present;
}

uint32_t Cfg_GetSettingsGroupCount() { return Cfg_GetSettingsGroups(nullptr, nullptr, 0); }

// Null for an unknown or absent group and for any failure on the way; a partial list is never
// returned. The caller owns the result and gives it back through Cfg_FreeSettingsList.
CfgSettingsList* Cfg_GetSettingsList(const char* name) {
    const CfgSettingsGroupDef* group = FindPresentGroup(name);
    if (group == nullptr) return nullptr;
    EntryBuffer buffer;
    if (!buffer.Init()) return nullptr;
    uint32_t count = 0;
    // A group is an unbroken run of rows: first 10 and count 3 cover rows 10, 11 and 12. The row
    // number also serves as the setting's index in the store, so both must keep the same order.
    for (uint32_t i = group->first; i < group->first + group->count; ++i) {
        const CfgSettingDef& def = kCfgSettingDefs[i];
        if (!Cfg_ConditionHolds(&def.condition)) continue;
        if (!AppendSetting(&buffer, def, i)) return nullptr;
        ++count;
    }
    if (group->condition.needsUnknownSettings && !AppendUnknownSettings(&buffer, &count)) {
        return nullptr;
    }
    // Allocated before Release, so that on failure the buffer still owns the bytes and frees them.
    auto* list = static_cast<CfgSettingsList*>(std::malloc(sizeof(CfgSettingsList)));
    if (list == nullptr) return nullptr;
    list->count = count;
    list->entries = buffer.Release();
    return list;
}

void Cfg_FreeSettingsList(CfgSettingsList* list) {
    if (list == nullptr) return;
    std::free(list->entries);
    std::free(list);
}
