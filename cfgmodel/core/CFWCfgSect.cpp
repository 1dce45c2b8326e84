#include "cfgmodel/core/CFWCfgSect.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgparser/CfgParser.h"
#include "foundation/Ascii.h"

namespace {

constexpr int kWriteNoDescriptions = CFGWRITE_NO_DESCRIPTIONS;
constexpr int kWriteXml = CFGWRITE_XML;
// A guard against a runaway block of comment lines.
constexpr size_t kMaxCommentItems = 100;
// How many inheriting documents a parent's entry is checked against.
constexpr size_t kMaxLaterDocuments = 20;
constexpr size_t kNoSlot = static_cast<size_t>(-1);
// Room the queue of entries to file keeps once they are filed.
constexpr size_t kKeptQueueRoom = 64;

size_t LowBit(size_t i)
{
    return i & (~i + 1);
}

std::string LowerName(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

bool NamesEqual(const char* a, const char* b)
{
    // Every index hit is confirmed here: most are spelled alike (one library compare), the
    // rest are compared in one pass, no lengths taken first.
    a = a ? a : "";
    b = b ? b : "";
    if (std::strcmp(a, b) == 0)
        return true;
    for (; *a && *b; ++a, ++b) {
        if (fl::AsciiLower(*a) != fl::AsciiLower(*b))
            return false;
    }
    return *a == *b;
}

}  // namespace

CFWCfgSect::CFWCfgSect(CFWCfg* document, CFWCfgSect* parentSection)
{
    Init(document, parentSection);
}

CFWCfgSect::~CFWCfgSect()
{
    NoteNamingChange();
    ReleaseReferrers();
    DeleteAllSubSects();
    // Entries go from the front. The list is taken over first, so that no removal
    // has to search or shift it.
    std::vector<CFWCfgItem*> items;
    items.swap(m_items);
    m_chains.Clear();
    m_dottedEntries = 0;
    m_reindexQueue.clear();
    m_holes = 0;
    DropLiveTree();
    for (CFWCfgItem* entry : items) {
        if (!entry)
            continue;
        entry->m_index = CFWCfgItem::IndexState();
        entry->m_nameHash = 0;
        entry->m_queued = 0;
        entry->m_section = nullptr;
    }
    for (CFWCfgItem* entry : items) {
        if (entry)
            entry->DoDelete();
    }
    if (m_ownerGroup)
        m_ownerGroup->DetachSubSect(this);
}

namespace {

std::atomic<uint64_t> g_namingGeneration{0};

}  // namespace

uint64_t CFWCfgSect::NamingGeneration() { return g_namingGeneration.load(std::memory_order_relaxed); }
void CFWCfgSect::NoteNamingChange() { g_namingGeneration.fetch_add(1, std::memory_order_relaxed); }

void CFWCfgSect::Init(CFWCfg* document, CFWCfgSect* parentSection)
{
    NoteNamingChange();
    m_document = document;
    m_parent = parentSection;
    m_sectionName.Empty();
    ClearSubSectError();
    m_description = nullptr;
    m_modified = 0;
    m_flags = kInitValue;
}

int CFWCfgSect::Delete() { return DoDelete(); }
CFWCfgObject* CFWCfgSect::GetOwner() const { return GetParentObject(); }

const char* CFWCfgSect::GetNameSz() const
{
    return IsNamedSubSect() ? static_cast<const char*>(m_subSectName) : nullptr;
}

bool CFWCfgSect::IsGroup() const { return false; }

bool CFWCfgSect::Validate()
{
    m_errorText.Empty();
    return true;
}

bool CFWCfgSect::IsItem() const { return false; }
bool CFWCfgSect::IsAutoCreated() const { return false; }
bool CFWCfgSect::HasPendingError() const { return false; }
CString CFWCfgSect::GetErrorText() const { return m_errorText; }
CFWCfg* CFWCfgSect::GetDocument() const { return m_document; }
bool CFWCfgSect::IsComment() const { return false; }
bool CFWCfgSect::IsDisabled() const { return false; }

void CFWCfgSect::SetModified(int value)
{
    m_modified = static_cast<uint32_t>(value);
    if (value == 1 && GetReferrerCount() > 0) {
        // Only a section something refers to opens a propagation step: one nothing refers to
        // has no one to pass the mark on to (and every value a load stores marks its section).
        PropagationScope scope;
        if (!BeginModifiedVisit())
            return;
        for (const Referral& reg : GetRegistrations())
            reg.referrer->SetModified(1);
    } else if (value == 0) {
        for (CFWCfgSect* subSect : m_subSects)
            subSect->SetModified(0);
        for (CFWCfgItem* entry : m_items) {
            if (entry)
                entry->SetModified(0);
        }
    }
    if (m_document && m_modified) {
        if (CFWCfgSect* owner = GetParentObject())
            owner->SetModified(1);
        else
            m_document->SetModified(1);
    }
}

void CFWCfgSect::FitToEntries()
{
    CompactItems();
    m_items.shrink_to_fit();
    m_liveTree.shrink_to_fit();
    m_reindexQueue.shrink_to_fit();
    m_chains.Fit();
    FitRegistrations();
    for (CFWCfgItem* entry : m_items)
        entry->FitRegistrations();
    for (CFWCfgSect* subSect : m_subSects)
        subSect->FitToEntries();
}

void CFWCfgSect::ClearSectionMarks()
{
    // Touches no entry: each walk over the entries puts their places in order itself.
    m_modified = 0;
    for (CFWCfgSect* subSect : m_subSects)
        subSect->ClearSectionMarks();
}

CFWCfgSect* CFWCfgSect::GetParentObject() const { return m_ownerGroup; }
void CFWCfgSect::OnSubSectRenamed(const CString&) {}

CFWCfgSect* CFWCfgSect::FindByName(const char* name, bool withParents)
{
    if (NamesEqual(m_sectionName, name))
        return this;
    for (CFWCfgSect* subSect : m_subSects) {
        if (CFWCfgSect* found = subSect->FindByName(name, false))
            return found;
    }
    if (withParents && m_parent)
        return m_parent->FindByName(name, true);
    return nullptr;
}

bool CFWCfgSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents && m_parent && m_parent->HasUsedObjects(true, document))
        return true;
    return HasUsedItems(document);
}

bool CFWCfgSect::HasUsedItems(CFWCfg* document)
{
    if (document && document != m_document) {
        for (CFWCfgItem* entry : m_items) {
            if (!entry)
                continue;
            for (const Referral& reg : entry->GetRegistrations()) {
                if (reg.referrer->IsItem() && reg.referrer->GetDocument() == document)
                    return true;
            }
        }
        return false;
    }
    for (CFWCfgItem* entry : m_items) {
        if (entry && !entry->IsAutoCreated())
            return true;
    }
    return false;
}

bool CFWCfgSect::IsUsedByDocument(CFWCfg* document, CFWCfgObject* object)
{
    if (!document || !object)
        return false;
    // Referrer chains may form cycles: every object is looked at once.
    std::unordered_set<CFWCfgObject*> seen;
    std::vector<CFWCfgObject*> pending{object};
    while (!pending.empty()) {
        CFWCfgObject* current = pending.back();
        pending.pop_back();
        if (!seen.insert(current).second)
            continue;
        CFWCfgObject* owner = current->GetOwner();
        if (owner && owner->GetDocument() == document)
            return true;
        for (int i = 0; i < current->GetReferrerCount(); ++i)
            pending.push_back(current->GetReferrer(i));
    }
    return false;
}

bool CFWCfgSect::HasContent() { return true; }

void CFWCfgSect::BeginWrite(int)
{
    const CFWCfg::KeptIfaceTextsScope renaming(m_document);
    PrepareItemsForXml();
}

void CFWCfgSect::EndWrite(int)
{
    const CFWCfg::KeptIfaceTextsScope renaming(m_document);
    RestoreItemsAfterXml();
}

bool CFWCfgSect::Parse() { return true; }
int CFWCfgSect::Link() { return 0; }
bool CFWCfgSect::IsItemUnique(CFWCfgItem*) { return false; }
CFWCfgItem* CFWCfgSect::CreateItem() { return nullptr; }
void CFWCfgSect::OnItemRenaming(CFWCfgItem*, const CString&) {}
void CFWCfgSect::OnItemRenamed(CFWCfgItem*, const CString&) {}
bool CFWCfgSect::WantsComments() { return true; }
void CFWCfgSect::RebuildSectionName() {}

CString CFWCfgSect::GetDescription(int flags) const
{
    if ((flags & kWriteNoDescriptions) || !m_description)
        return CString();
    if (flags & kWriteXml)
        return CString("<!-- ") + XmlCommentText(CString(m_description)) + " -->";
    return CString(m_description);
}

CString CFWCfgSect::GetHeader(int flags) { return GetHeaderNamed(flags, m_sectionName); }

CString CFWCfgSect::GetHeaderNamed(int flags, const CString& name) const
{
    CString header = GetDescription(flags) + "\r\n";
    if (flags & kWriteXml)
        header += CString("<!-- ") + XmlCommentText(name) + " -->";
    else
        header += name;
    header += "\r\n";
    return header;
}

CString CFWCfgSect::GetFooter(int flags)
{
    if (!(flags & kWriteXml))
        return CString("END\r\n\r\n");
    // Framed in the messages' own block: a section that files many (ARP's 700 at 28,000
    // objects, 73 KB) copied them three times, into pages the write's peak then held.
    CString footer = FlushCfgMessages();
    if (!footer.IsEmpty()) {
        footer.Insert(0, "\r\n");
        footer += "\r\n";
    }
    footer += "<!-- END -->\r\n\r\n";
    return footer;
}

bool CFWCfgSect::CanWriteItem(CFWCfgItem* entry, CFWCfg*)
{
    return entry && !entry->IsAutoCreated();
}

bool CFWCfgSect::CollectDependentSections(CStringArray&) { return false; }
void CFWCfgSect::OnItemRemoving(CFWCfgItem*) {}

// ---- entries ----

void CFWCfgSect::AddItem(CFWCfgItem* entry)
{
    if (!entry)
        return;
    entry->m_section = this;
    entry->m_index.position = static_cast<uint32_t>(m_items.size());
    // An entry that comes with a name changed for an XML pass is given back its name by the
    // walk over all entries.
    if (!entry->GetSavedName().IsEmpty())
        m_renamedListed = false;
    if (entry->IsComment())
        m_mayHoldComments = true;
    m_items.push_back(entry);
    if (!m_liveTree.empty())
        AppendToLiveTree();
    QueueReindex(entry);
    SetModified(1);
}

void CFWCfgSect::ReserveItems(size_t count)
{
    // The name index grows by itself: many entries share a name or have none, and growing
    // moves the slots without looking at a name.
    m_items.reserve(m_items.size() + count);
}

void CFWCfgSect::RemoveItem(CFWCfgItem* entry)
{
    if (SlotOf(entry) == kNoSlot)
        return;
    OnItemRemoving(entry);
    // The reaction may have moved entries.
    size_t slot = SlotOf(entry);
    if (slot == kNoSlot)
        return;
    MarkHole(slot);
    Unqueue(entry);
    IndexRemove(entry);
    ForgetNameHints();
    // The list of renamed entries may name this one.
    m_renamedListed = false;
    entry->m_section = nullptr;
    SetModified(1);
}

CFWCfgItem* CFWCfgSect::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    size_t live = static_cast<size_t>(index);
    return m_items[m_holes ? SlotOfLive(live) : live];
}

int CFWCfgSect::IndexOfItem(const CFWCfgItem* entry) const
{
    size_t slot = SlotOf(entry);
    if (slot == kNoSlot)
        return -1;
    return static_cast<int>(m_holes ? LiveBefore(slot) : slot);
}

// ---- entry slots ----

void CFWCfgSect::CompactItems()
{
    if (m_holes == 0)
        return;
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    m_holes = 0;
    DropLiveTree();
    NumberFrom(0);
}

void CFWCfgSect::NumberFrom(size_t slot)
{
    for (size_t i = slot; i < m_items.size(); ++i)
        m_items[i]->m_index.position = static_cast<uint32_t>(i);
}

size_t CFWCfgSect::SlotOf(const CFWCfgItem* entry) const
{
    if (!entry || entry->m_section != this)
        return kNoSlot;
    size_t slot = entry->m_index.position;
    return slot < m_items.size() && m_items[slot] == entry ? slot : kNoSlot;
}

void CFWCfgSect::MarkHole(size_t slot)
{
    m_items[slot] = nullptr;
    ++m_holes;
    if (!m_liveTree.empty()) {
        for (size_t i = slot + 1; i < m_liveTree.size(); i += LowBit(i))
            --m_liveTree[i];
    }
    while (!m_items.empty() && !m_items.back()) {
        m_items.pop_back();
        --m_holes;
        if (!m_liveTree.empty())
            m_liveTree.pop_back();  // no other node counts the last slot
    }
    if (m_holes == 0)
        DropLiveTree();
    else if (m_holes > m_items.size() / 2)
        CompactItems();  // paid for by the removals that made the holes
    else if (m_liveTree.empty())
        BuildLiveTree();  // the first hole: reads count through the tree from now on
}

// The tree has a slot per entry and is built again when holes come back: its room goes with it.
void CFWCfgSect::DropLiveTree()
{
    std::vector<uint32_t>().swap(m_liveTree);
}

// m_liveTree[i] counts the entries in slots (i - LowBit(i), i], slots numbered from 1.
void CFWCfgSect::BuildLiveTree()
{
    size_t count = m_items.size();
    m_liveTree.assign(count + 1, 0);
    for (size_t i = 1; i <= count; ++i) {
        if (m_items[i - 1])
            ++m_liveTree[i];
        size_t parent = i + LowBit(i);
        if (parent <= count)
            m_liveTree[parent] += m_liveTree[i];
    }
}

void CFWCfgSect::AppendToLiveTree()
{
    // The new last slot holds an entry; its node adds up the nodes below it.
    size_t i = m_items.size();
    uint32_t sum = 1;
    for (size_t step = 1; step < LowBit(i); step <<= 1)
        sum += m_liveTree[i - step];
    m_liveTree.push_back(sum);
}

size_t CFWCfgSect::LiveBefore(size_t slot) const
{
    size_t count = 0;
    for (size_t i = slot; i > 0; i -= LowBit(i))
        count += m_liveTree[i];
    return count;
}

size_t CFWCfgSect::SlotOfLive(size_t index) const
{
    size_t count = m_items.size();
    size_t step = 1;
    while (step * 2 <= count)
        step *= 2;
    // Descend to the last slot before which at most `index` entries lie.
    size_t slot = 0;
    size_t left = index;
    for (; step; step /= 2) {
        if (slot + step <= count && m_liveTree[slot + step] <= left) {
            slot += step;
            left -= m_liveTree[slot];
        }
    }
    return slot;
}

bool CFWCfgSect::MoveItemBefore(CFWCfgItem* entry, CFWCfgItem* next)
{
    if (!entry || entry->IsAutoCreated() || (next && next->IsAutoCreated()))
        return false;
    CompactItems();
    if (m_items.empty())
        return false;
    if (m_items.size() == 1)
        return true;
    if (next) {
        if (next == entry)
            return true;
        int from = IndexOfItem(entry);
        int before = IndexOfItem(next);
        if (from < 0 || before < 0)
            return false;
        std::vector<CFWCfgItem*> copy = m_items;
        copy.erase(copy.begin() + from);
        if (before > from)
            --before;
        copy.insert(copy.begin() + before, entry);
        m_items.swap(copy);
    } else {
        // Only the order changes: the entry stays in the section and in its indexes.
        int from = IndexOfItem(entry);
        if (from < 0)
            return false;
        m_items.erase(m_items.begin() + from);
        m_items.push_back(entry);
    }
    NumberFrom(0);
    m_chainsOrdered = false;
    ++m_orderChanges;
    SetModified(1);
    return true;
}

void CFWCfgSect::DeleteAllItems()
{
    // From the back, so that no removal shifts the list.
    while (!m_items.empty())
        m_items.back()->DoDelete();
}

void CFWCfgSect::DeleteItems(const std::vector<CFWCfgItem*>& entries)
{
    if (entries.empty())
        return;
    std::unordered_set<CFWCfgItem*> doomed;
    for (CFWCfgItem* entry : entries) {
        if (entry && entry->m_section == this)
            doomed.insert(entry);
    }
    // Out of the list and the name index first, so that deleting them searches nothing.
    CompactItems();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](CFWCfgItem* entry) { return doomed.count(entry) != 0; }),
                  m_items.end());
    NumberFrom(0);
    ForgetNameHints();
    for (CFWCfgItem* entry : entries) {
        if (!doomed.count(entry))
            continue;
        OnItemRemoving(entry);
        Unqueue(entry);
        IndexRemove(entry);
        entry->m_section = nullptr;
    }
    SetModified(1);
    for (CFWCfgItem* entry : entries) {
        if (doomed.erase(entry))
            entry->DoDelete();
    }
    // The deletions may have taken referrers of the section with them.
    CompactItems();
}

// ---- name index ----

void CFWCfgSect::QueueReindex(CFWCfgItem* entry)
{
    CFWCfgItem::IndexState& state = entry->m_index;
    if (entry->m_queued)
        return;
    entry->m_queued = 1;
    state.queuePos = static_cast<uint32_t>(m_reindexQueue.size());
    m_reindexQueue.push_back(entry);
}

void CFWCfgSect::Unqueue(CFWCfgItem* entry)
{
    CFWCfgItem::IndexState& state = entry->m_index;
    if (!entry->m_queued)
        return;
    CFWCfgItem* last = m_reindexQueue.back();
    m_reindexQueue[state.queuePos] = last;
    last->m_index.queuePos = state.queuePos;
    m_reindexQueue.pop_back();
    entry->m_queued = 0;
}

// The key of a name: the name in lower case, hashed (FNV-1a) without a copy. The slots
// are picked by the low bits, which FNV-1a alone mixes poorly: the bits are stirred last.
uint32_t CFWCfgSect::HashNameKey(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const char* p = name ? name : ""; *p; ++p) {
        hash ^= static_cast<uint32_t>(Ascii_ToLower(*p));
        hash *= 16777619u;
    }
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

CFWCfgItem* CFWCfgSect::EarlierInChain(const CFWCfgItem* entry)
{
    CFWCfgItem* prev = entry->m_index.prevSameName;
    return prev && prev->m_index.nextSameName == entry ? prev : nullptr;
}

void CFWCfgSect::FileInChain(CFWCfgItem* entry)
{
    CFWCfgItem::IndexState& state = entry->m_index;
    bool added = false;
    ChainSlot& slot = m_chains.Insert(entry->m_nameHash, &added);
    if (added) {
        state.prevSameName = entry;
        state.nextSameName = nullptr;
        slot.first = entry;
        slot.hash = entry->m_nameHash;
        return;
    }
    CFWCfgItem* first = slot.first;
    CFWCfgItem* last = first->m_index.prevSameName;
    // Behind the last entry that stands before it; an appended entry goes to the end at once.
    CFWCfgItem* before = last;
    while (before && before->m_index.position > state.position)
        before = EarlierInChain(before);
    if (!before) {
        state.prevSameName = last;
        state.nextSameName = first;
        first->m_index.prevSameName = entry;
        slot.first = entry;
        return;
    }
    state.prevSameName = before;
    state.nextSameName = before->m_index.nextSameName;
    if (state.nextSameName)
        state.nextSameName->m_index.prevSameName = entry;
    else
        first->m_index.prevSameName = entry;  // the new last
    before->m_index.nextSameName = entry;
}

void CFWCfgSect::IndexRemove(CFWCfgItem* entry)
{
    CFWCfgItem::IndexState& state = entry->m_index;
    if (!state.IsFiled())
        return;
    if (state.dotted)
        --m_dottedEntries;
    CFWCfgItem* next = state.nextSameName;
    if (CFWCfgItem* prev = EarlierInChain(entry)) {
        prev->m_index.nextSameName = next;
        if (next) {
            next->m_index.prevSameName = prev;
        } else {
            if (ChainSlot* slot = m_chains.Find(entry->m_nameHash))
                slot->first->m_index.prevSameName = prev;  // the new last
        }
    } else {
        ChainSlot* slot = m_chains.Find(entry->m_nameHash);
        if (slot && slot->first == entry) {
            if (next) {
                next->m_index.prevSameName = state.prevSameName;  // the last, or itself
                slot->first = next;
            } else {
                m_chains.Erase(slot);
            }
        }
    }
    state.prevSameName = nullptr;
    state.nextSameName = nullptr;
    state.dotted = false;
    state.hasDot = false;
}

void CFWCfgSect::RefreshIndex()
{
    if (m_reindexQueue.empty())
        return;
    if (!m_chainsOrdered)
        OrderChains();
    for (CFWCfgItem* entry : m_reindexQueue) {
        CFWCfgItem::IndexState& state = entry->m_index;
        entry->m_queued = 0;
        const char* name = entry->GetNameSz();
        if (!name)
            name = "";
        uint32_t hash = HashNameKey(name);
        if (state.IsFiled()) {
            // A name of the same hash keeps the entry's place in its chain (a change of case
            // among them).
            if (hash == entry->m_nameHash) {
                bool dotted = TakesDotFreeName(name);
                m_dottedEntries = m_dottedEntries - state.dotted + dotted;
                state.dotted = dotted;
                state.hasDot = std::strchr(name, '.') != nullptr;
                continue;
            }
            if (!state.hasDot)
                ForgetNameHints();  // a dot-free name came free
            IndexRemove(entry);
        }
        if (!*name)
            continue;  // unnamed entries are not filed
        entry->m_nameHash = hash;
        state.dotted = TakesDotFreeName(name);
        state.hasDot = std::strchr(name, '.') != nullptr;
        FileInChain(entry);
        if (state.dotted)
            ++m_dottedEntries;
    }
    // A bulk of new entries (a load's) leaves room for all of them: only a little is kept.
    if (m_reindexQueue.capacity() > kKeptQueueRoom)
        std::vector<CFWCfgItem*>().swap(m_reindexQueue);
    else
        m_reindexQueue.clear();
}

// Chains every filed entry again in list order (after a move).
void CFWCfgSect::OrderChains()
{
    const size_t chains = m_chains.GetCount();
    m_chains.Clear();
    m_chains.Reserve(chains);
    // Each entry is chained anew at its chain's end; what it linked to before is not read.
    for (CFWCfgItem* entry : m_items) {
        if (entry && entry->m_index.IsFiled())
            FileInChain(entry);
    }
    m_chainsOrdered = true;
}

// Clearing an unordered_map wipes all its buckets even when it holds nothing, and a
// large XML pass leaves many: removals and renames would pay for that each time.
void CFWCfgSect::ForgetNameHints()
{
    if (!m_nameHints.empty())
        m_nameHints.clear();
}

CFWCfgItem* CFWCfgSect::FindIndexed(const char* name, const CFWCfgItem* except, bool skipAutoCreated)
{
    RefreshIndex();
    if (!name || !*name) {
        // Unnamed entries are not filed.
        for (CFWCfgItem* entry : m_items) {
            if (entry && entry != except && !(skipAutoCreated && entry->IsAutoCreated()) &&
                entry->GetName().IsEmpty())
                return entry;
        }
        return nullptr;
    }
    return FindIndexedHashed(name, HashNameKey(name), except, skipAutoCreated);
}

CFWCfgItem* CFWCfgSect::FindIndexedHashed(const char* name, uint32_t hash, const CFWCfgItem* except,
                                          bool skipAutoCreated)
{
    RefreshIndex();
    if (!name || !*name)
        return FindIndexed(name, except, skipAutoCreated);
    if (!m_chainsOrdered)
        OrderChains();
    const ChainSlot* slot = m_chains.Find(hash);
    if (!slot)
        return nullptr;
    // The chain is in list order: the first entry that answers is the first in the list.
    CFWCfgItem* best = nullptr;
    std::vector<CFWCfgItem*> stale;
    for (CFWCfgItem* entry = slot->first; entry; entry = entry->m_index.nextSameName) {
        if (!NamesEqual(entry->GetNameSz(), name)) {
            stale.push_back(entry);  // renamed without telling the section, or another name of the hash
            continue;
        }
        if (entry == except || (skipAutoCreated && entry->IsAutoCreated()))
            continue;
        best = entry;
        break;
    }
    for (CFWCfgItem* entry : stale)
        QueueReindex(entry);
    return best;
}

void CFWCfgSect::GetItemsNamed(const char* name, std::vector<CFWCfgItem*>& out)
{
    RefreshIndex();
    if (!name || !*name)
        return;
    const ChainSlot* slot = m_chains.Find(HashNameKey(name));
    if (!slot)
        return;
    for (CFWCfgItem* entry = slot->first; entry; entry = entry->m_index.nextSameName) {
        if (NamesEqual(entry->GetNameSz(), name))
            out.push_back(entry);
    }
}

CFWCfgItem* CFWCfgSect::FindItem(const char* name)
{
    return FindIndexed(name, nullptr, false);
}

CFWCfgItem* CFWCfgSect::FindItemInherited(const char* name, bool withParents)
{
    if (!name || !*name)
        return nullptr;
    for (CFWCfgSect* section = this; section; section = withParents ? section->m_parent : nullptr) {
        if (CFWCfgItem* found = section->FindItem(name))
            return found;
    }
    return nullptr;
}

CFWCfgItem* CFWCfgSect::FindItemBeforeXmlPass(const char* name, bool withParents)
{
    if (!name || !*name)
        return nullptr;
    // Only a dotted name, or a plain one the section gave up, is given up for the pass, and
    // only this document's: the parent sections keep their names. Entries that keep a dotted
    // name (literal addresses) are found by it below.
    if (m_plainNameGivenUp || std::strchr(name, '.')) {
        if (CFWCfgItem* found = FindRenamedForXml(name))
            return found;
    }
    for (CFWCfgSect* section = this; section; section = withParents ? section->m_parent : nullptr) {
        CFWCfgItem* found = section->FindItem(name);
        if (found && !found->IsRenamedForXml())
            return found;
    }
    return nullptr;
}

CFWCfgItem* CFWCfgSect::FindRenamedForXml(const char* name)
{
    auto named = [name](const CFWCfgItem* entry) {
        return entry && entry->IsRenamedForXml() && entry->GetSavedName().CompareNoCase(name) == 0;
    };
    if (!m_renamedListed) {
        // Entries went or came with a changed name during the pass: the walk answers.
        auto found = std::find_if(m_items.begin(), m_items.end(), named);
        return found != m_items.end() ? *found : nullptr;
    }
    if (m_renamedForXml.empty())
        return nullptr;
    // Filed in the list's order, so the first entry of a name answers, as the walk would.
    for (; m_renamedIndexed < m_renamedForXml.size(); ++m_renamedIndexed) {
        CFWCfgItem* entry = m_renamedForXml[m_renamedIndexed];
        m_renamedBySavedName.emplace(LowerName(entry->GetSavedName()), entry);
    }
    auto found = m_renamedBySavedName.find(LowerName(name));
    return found != m_renamedBySavedName.end() && named(found->second) ? found->second : nullptr;
}

bool CFWCfgSect::IsNameUsed(const char* name, bool withParents, const CFWCfgItem* except)
{
    CString trimmed(name ? name : "");
    trimmed.Trim();
    for (CFWCfgSect* section = this; section; section = withParents ? section->m_parent : nullptr) {
        if (section->FindIndexed(trimmed, except, false))
            return true;
    }
    return false;
}

template <class Taken>
CString CFWCfgSect::FirstFreeName(const CString& base, long& next, Taken taken)
{
    if (!taken(base))
        return base;
    CString candidate;
    for (;; ++next) {
        candidate.Format("%s%ld", static_cast<const char*>(base), next);
        if (!taken(candidate))
            break;
    }
    ++next;
    return candidate;
}

const std::vector<CFWCfgSect*>& CFWCfgSect::XmlNameSpace(std::vector<CFWCfgSect*>& local)
{
    std::vector<CFWCfgSect*>& space = m_inXmlPass ? m_xmlNameSpace : local;
    if (space.empty()) {
        if (m_document)
            m_document->GetXmlNameSpace(this, space);
        else
            space.assign(1, this);
    }
    return space;
}

bool CFWCfgSect::IsTakenIn(const std::vector<CFWCfgSect*>& space, const char* name)
{
    // Each section holds its entries under the names they hold now: in the pass, the pass names
    // of those its pass has renamed, the 8.x names of the rest.
    for (CFWCfgSect* section : space) {
        if (section->ReservesItemName(name) || section->FindItemInherited(name, true))
            return true;
    }
    return false;
}

bool CFWCfgSect::IsXmlNameTaken(const char* name)
{
    std::vector<CFWCfgSect*> local;
    return IsTakenIn(XmlNameSpace(local), name);
}

CString CFWCfgSect::MakeFreeName(const CString& base)
{
    std::string hintKey = LowerName(base);
    auto hint = m_nameHints.find(hintKey);
    long next = hint != m_nameHints.end() ? hint->second : 1;
    // Earlier candidates were all taken during this pass; names only come free
    // through removals and renames, which forget the hints.
    const long first = next;
    std::vector<CFWCfgSect*> local;
    const std::vector<CFWCfgSect*>& space = XmlNameSpace(local);
    CString name = FirstFreeName(base, next, [&space](const CString& candidate) { return IsTakenIn(space, candidate); });
    if (next != first)
        m_nameHints[hintKey] = next;
    return name;
}

bool CFWCfgSect::CheckUniqueName(CFWCfgItem* entry)
{
    if (!entry)
        return true;
    CString name = entry->GetName();
    // Unnamed entries (rules, comment lines) never clash with each other.
    if (name.IsEmpty())
        return true;
    if (CFWCfgItem* other = FindIndexed(name, entry, true))
        ThrowCfgItemError(CFGERR_DUPLICATE_NAME, entry, other, nullptr);
    return true;
}

bool CFWCfgSect::ValidateItem(CFWCfgItem* entry)
{
    if (!entry)
        return true;
    entry->ClearPendingError();
    if (!CheckUniqueName(entry))
        return false;
    CStringArray names;
    if (CollectDependentSections(names) && m_document &&
        !m_document->ValidateItemInSections(entry, names))
        return false;
    if (m_parent)
        return m_parent->ValidateItem(entry);
    return true;
}

// ---- named sub-sections ----

void CFWCfgSect::RenameSubSect(const CString& newName)
{
    CString oldName = m_subSectName;
    SetString(m_subSectName, newName);
    OnSubSectRenamed(oldName);
}

void CFWCfgSect::SetSubSectError(const CFWCfgSubSectException* exception)
{
    if (!exception || !IsNamedSubSect() || !m_document)
        return;
    m_pending.Record(exception->m_code, exception->m_text, exception->m_other);
    m_document->SetHasErrors(1);
}

void CFWCfgSect::ClearSubSectError()
{
    m_pending.Clear();
}

void CFWCfgSect::AddSubSect(CFWCfgSect* subSect)
{
    if (!IsGroupSect() || !subSect || subSect == this)
        return;
    if (subSect->m_ownerGroup)
        subSect->m_ownerGroup->DetachSubSect(subSect);
    subSect->m_ownerGroup = this;
    m_subSects.push_back(subSect);
    NoteNamingChange();
    SetModified(1);
}

void CFWCfgSect::DetachSubSect(CFWCfgSect* subSect)
{
    int index = IndexOfSubSect(subSect);
    if (index < 0)
        return;
    m_subSects.erase(m_subSects.begin() + index);
    subSect->m_ownerGroup = nullptr;
    NoteNamingChange();
    SetModified(1);
}

int CFWCfgSect::RemoveSubSect(CFWCfgSect* subSect)
{
    int index = IndexOfSubSect(subSect);
    if (index < 0)
        return 0;
    subSect->DoDelete();
    index = IndexOfSubSect(subSect);
    if (index >= 0)
        m_subSects.erase(m_subSects.begin() + index);
    NoteNamingChange();
    SetModified(1);
    return 1;
}

void CFWCfgSect::DeleteAllSubSects()
{
    while (!m_subSects.empty()) {
        CFWCfgSect* subSect = m_subSects.front();
        subSect->DoDelete();
        // DoDelete detaches through the owner; make sure it is gone in any case.
        if (!m_subSects.empty() && m_subSects.front() == subSect)
            m_subSects.erase(m_subSects.begin());
    }
    NoteNamingChange();
}

CFWCfgSect* CFWCfgSect::GetSubSect(int index) const
{
    if (!IsGroupSect() || index < 0 || index >= static_cast<int>(m_subSects.size()))
        return nullptr;
    return m_subSects[static_cast<size_t>(index)];
}

int CFWCfgSect::IndexOfSubSect(const CFWCfgSect* subSect) const
{
    if (!subSect)
        return -1;
    for (size_t i = 0; i < m_subSects.size(); ++i) {
        if (m_subSects[i] == subSect)
            return static_cast<int>(i);
    }
    return -1;
}

int CFWCfgSect::GetSubSectCount() const
{
    return IsGroupSect() ? static_cast<int>(m_subSects.size()) : 0;
}

CFWCfgSect* CFWCfgSect::FindSubSect(const char* name, bool withParents) const
{
    if (!IsGroupSect())
        return nullptr;
    for (CFWCfgSect* subSect : m_subSects) {
        if (NamesEqual(subSect->GetSubSectNameAsRead(), name))
            return subSect;
    }
    return withParents && m_parent ? m_parent->FindSubSect(name, true) : nullptr;
}

CFWCfgItem* CFWCfgSect::FindInSubSects(const char* name, bool alsoParents) const
{
    if (!name)
        return nullptr;
    // The settings have a hundred groups: the name is hashed once for all of them.
    const uint32_t hash = HashNameKey(name);
    for (const CFWCfgSect* section = this; section; section = alsoParents ? section->m_parent : nullptr) {
        for (CFWCfgSect* subSect : section->m_subSects) {
            if (CFWCfgItem* found = subSect->FindItemHashed(name, hash))
                return found;
        }
    }
    return nullptr;
}

bool CFWCfgSect::CheckUniqueSubSect(CFWCfgSect* subSect)
{
    if (!IsGroupSect() || !subSect || !subSect->IsNamedSubSect())
        return false;
    subSect->ClearSubSectError();
    for (CFWCfgSect* other : m_subSects) {
        if (other != subSect && NamesEqual(other->m_subSectName, subSect->m_subSectName))
            ThrowCfgSubSectError(CFGERR_DUPLICATE_NAME, subSect, other, nullptr);
    }
    return m_parent ? m_parent->CheckUniqueSubSect(subSect) : true;
}

int CFWCfgSect::DoDelete()
{
    if (CFWCfgSect* owner = GetParentObject())
        owner->DetachSubSect(this);
    else if (m_document && !m_ownerGroup)
        m_document->DetachSection(this);
    delete this;
    return 1;
}

// ---- the XML pass ----

namespace {

// Pass numbers are drawn from one counter for all sections, so that an entry moved to
// another section never finds its old pass number there.
std::atomic<uint32_t> g_commentPasses{0};

uint32_t NextCommentPass() { return g_commentPasses.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

bool CFWCfgSect::TakesDotFreeName(const char* name)
{
    return name && ((*name >= 'A' && *name <= 'Z') || (*name >= 'a' && *name <= 'z')) && std::strchr(name, '.');
}

bool CFWCfgSect::NeedsXmlWalk() const
{
    if (m_mayHoldComments || m_dottedEntries)
        return true;
    // Entries waiting to be filed may have taken a dotted name since (or be filed under one,
    // which the count holds).
    for (const CFWCfgItem* entry : m_reindexQueue) {
        if (TakesDotFreeName(entry->GetNameSz()))
            return true;
    }
    return false;
}

void CFWCfgSect::ForgetRenamedIndex()
{
    // A map that filed nothing has nothing to give back; one that did gives back its buckets.
    if (m_renamedIndexed)
        std::unordered_map<std::string, CFWCfgItem*>().swap(m_renamedBySavedName);
    m_renamedIndexed = 0;
}

void CFWCfgSect::GiveSubSectsDotFreeNames()
{
    // The names held in any case where the load's duplicate check looks (this group and those
    // of the parent documents), gathered at the first dotted name, and the next number to try
    // per dot-free name: a group of many dotted names stays linear.
    std::unordered_set<std::string> held;
    std::unordered_map<std::string, long> hints;
    bool gathered = false;
    // The name is set in place: a rename (RenameSubSect) would rewrite the texts that name the
    // sub-section and mark the document changed. Section names stay, so lookups by them too.
    for (CFWCfgSect* subSect : m_subSects) {
        if (!subSect->IsNamedSubSect() || subSect->IsSubSectRenamedForXml() ||
            !TakesDotFreeName(subSect->m_subSectName))
            continue;
        if (!gathered) {
            for (const CFWCfgSect* group = this; group; group = group->m_parent) {
                for (const CFWCfgSect* other : group->m_subSects)
                    held.insert(LowerName(other->m_subSectName));
            }
            gathered = true;
        }
        CString dotFree = subSect->m_subSectName;
        dotFree.Remove('.');
        const std::string key = LowerName(dotFree);
        auto hint = hints.find(key);
        long next = hint != hints.end() ? hint->second : 1;
        const CString name = FirstFreeName(dotFree, next, [&](const CString& candidate) {
            return ReservesSubSectName(candidate) || held.count(LowerName(candidate)) != 0;
        });
        hints[key] = next;
        held.insert(LowerName(name));
        subSect->m_savedSubSectName = subSect->m_subSectName;
        subSect->m_subSectName = name;
    }
}

void CFWCfgSect::GiveBackSubSectName()
{
    if (m_savedSubSectName.IsEmpty())
        return;
    m_subSectName = m_savedSubSectName;
    m_savedSubSectName.Empty();
}

void CFWCfgSect::PrepareItemsForXml()
{
    m_nameHints.clear();
    m_renamedForXml.clear();
    ForgetRenamedIndex();
    m_xmlNameSpace.clear();
    m_renamedListed = true;
    m_inXmlPass = true;
    m_plainNameGivenUp = false;
    m_mayGiveUpNames = MayGiveUpNamesForXml();
    m_commentPass = NextCommentPass();
    // Without dotted names, names to give up and comment entries the walk would change
    // nothing: every entry keeps its name, and comment state of an earlier pass answers empty
    // and 0 as merged state of no comment would. After a large load the entries are cold, so
    // the walk is skipped then.
    if (m_mayGiveUpNames || NeedsXmlWalk()) {
        // Merging comments uses nothing of the names: each entry takes both steps at once.
        CFWCfgItem* previous = nullptr;
        // A renamed entry leaves the chain of its old name, whose slot lies anywhere in a
        // large table: it is fetched a few entries ahead.
        constexpr size_t kFetchAhead = 8;
        const size_t count = m_items.size();
        for (size_t i = 0; i < count; ++i) {
            CFWCfgItem* entry = m_items[i];
            if (i + kFetchAhead < count && m_items[i + kFetchAhead])
                m_chains.Prefetch(m_items[i + kFetchAhead]->m_nameHash);
            if (!entry)
                continue;
            if (entry->MakeUniqueName())
                m_renamedForXml.push_back(entry);
            entry->MergeCommentInPass(previous, m_commentPass);
            previous = entry;
        }
    }
    GiveSubSectsDotFreeNames();
    for (CFWCfgSect* subSect : m_subSects)
        subSect->PrepareItemsForXml();
}

void CFWCfgSect::RestoreItemsAfterXml()
{
    if (m_renamedListed) {
        // Last renamed first: those are the entries still in the cache.
        for (auto it = m_renamedForXml.rbegin(); it != m_renamedForXml.rend(); ++it)
            (*it)->ReapplyName();
    } else {
        for (CFWCfgItem* entry : m_items) {
            if (entry)
                entry->ReapplyName();
        }
    }
    m_renamedForXml.clear();
    m_renamedForXml.shrink_to_fit();
    ForgetRenamedIndex();
    m_xmlNameSpace.clear();
    m_renamedListed = false;
    m_inXmlPass = false;
    m_mayGiveUpNames = false;
    m_plainNameGivenUp = false;
    // Every entry's merged comment and group end with the pass.
    m_commentPass = NextCommentPass();
    for (CFWCfgSect* subSect : m_subSects) {
        subSect->RestoreItemsAfterXml();
        subSect->GiveBackSubSectName();
    }
    m_nameHints.clear();
}

// ---- comment lines of the 8.x text ----

int CFWCfgSect::GetCommentLines(int32_t line, CString& text, int startIndex)
{
    text.Empty();
    const CfgLineIndex* index = Cfg_GetLineIndex();
    if (!index || !index->entries || startIndex < 0 || static_cast<uint32_t>(startIndex) >= index->count)
        return -1;
    const CfgLineIndexEntry* entries = index->entries;
    if (line >= entries[index->count - 1].line)
        return -1;
    if (line == 0)
        return startIndex;
    // The records are in ascending line order: search after the start. Rows are asked for in
    // line order, so the row is mostly a few records on: the search widens from the start
    // until it passes the line, then halves.
    const CfgLineIndexEntry* low = entries + startIndex + 1;
    const CfgLineIndexEntry* last = entries + index->count;
    size_t span = 1;
    while (static_cast<size_t>(last - low) > span && low[span - 1].line < line) {
        low += span;
        span *= 2;
    }
    const CfgLineIndexEntry* high = static_cast<size_t>(last - low) > span ? low + span : last;
    const CfgLineIndexEntry* row = std::lower_bound(
        low, high, line, [](const CfgLineIndexEntry& e, int32_t wanted) { return e.line < wanted; });
    if (row == last || row->line != line)
        return -1;
    int rowIndex = static_cast<int>(row - entries);
    if (rowIndex > 0 && entries[rowIndex - 1].text)
        text = Cfg_CommentText(entries[rowIndex - 1].text);
    return rowIndex;
}

int CFWCfgSect::AttachComments(CFWCfgItem* entry, int32_t line, CString& text, int startIndex)
{
    int rowIndex = GetCommentLines(line, text, startIndex);
    if (entry)
        entry->SetComment(text);
    if (m_document)
        m_document->TakeIfaceAnswers(entry, line);
    if (rowIndex == -1)
        return 0;
    // An object the parser made itself has no line and no comments; the comment lines
    // before the start record belong to the row before.
    if (line != 0 && entry)
        AddCommentItems(entry, rowIndex, true);
    return rowIndex;
}

int CFWCfgSect::AttachTrailingComments(CFWCfgItem* lastEntry, int index, size_t limit)
{
    if (!lastEntry || index == 0)
        return 0;
    return AddCommentItems(lastEntry, index, false, limit) ? 1 : 0;
}

bool CFWCfgSect::AddCommentItems(CFWCfgItem* anchor, int rowIndex, bool before, size_t limit)
{
    limit = std::min(limit, kMaxCommentItems);
    if (rowIndex <= 0 || !m_document)
        return false;
    if (!WantsComments())
        return true;
    if (!anchor)
        return false;
    const CfgLineIndex* index = Cfg_GetLineIndex();
    if (!index || static_cast<uint32_t>(rowIndex) >= index->count)
        return false;
    const CfgLineIndexEntry* entries = index->entries;
    std::vector<const char*> lines;  // nearest to the row first
    if (before) {
        if (!entries[rowIndex - 1].text)
            return false;  // the row has no comment: nothing before it either
        for (int i = rowIndex - 2; i >= 0 && entries[i].text && lines.size() < limit; --i)
            lines.push_back(entries[i].text);
    } else {
        for (uint32_t i = static_cast<uint32_t>(rowIndex) + 1;
             i < index->count && entries[i].text && lines.size() < limit; ++i)
            lines.push_back(entries[i].text);
    }
    if (lines.empty())
        return true;
    CompactItems();  // the list is rearranged by slot below
    size_t firstNew = m_items.size();
    for (const char* raw : lines) {
        CFWCfgItem* entry = CreateItem();
        if (!entry)
            return false;
        entry->SetComment(CString(Cfg_CommentText(raw)));
        entry->SetCommentFlag(1);
    }
    if (!before)
        return m_items.size() == firstNew + lines.size();
    // The new entries stand at the end, nearest line first. Put them in file order in front
    // of the anchor; when the anchor is the entry just before them (as while loading) that
    // is one rotation of the tail, otherwise one move each.
    int anchorIndex = IndexOfItem(anchor);
    if (anchorIndex < 0 || m_items.size() != firstNew + lines.size())
        return false;
    if (static_cast<size_t>(anchorIndex) + 1 == firstNew) {
        std::reverse(m_items.begin() + static_cast<std::ptrdiff_t>(firstNew), m_items.end());
        std::rotate(m_items.begin() + anchorIndex, m_items.begin() + anchorIndex + 1, m_items.end());
        NumberFrom(static_cast<size_t>(anchorIndex));
        SetModified(1);
        return true;
    }
    std::vector<CFWCfgItem*> made(m_items.begin() + static_cast<std::ptrdiff_t>(firstNew), m_items.end());
    CFWCfgItem* next = anchor;
    for (CFWCfgItem* entry : made) {
        if (!MoveItemBefore(entry, next))
            return false;
        next = entry;
    }
    return true;
}

int CFWCfgSect::AttachSubSectComments(CFWCfgSect* subSect, int32_t line, CString& text, int startIndex)
{
    if (!IsGroupSect())
        return 0;
    int rowIndex = GetCommentLines(line, text, startIndex);
    if (rowIndex == -1)
        return 0;
    if (subSect)
        subSect->SetSubSectComment(text);
    return rowIndex;
}

// ---- writing ----

CFWCfg* CFWCfgSect::JoinWrittenDocuments(CFWCfgDocList& documents) const
{
    if (std::find(documents.begin(), documents.end(), m_document) == documents.end())
        documents.insert(documents.begin(), m_document);
    return documents.back();
}

bool CFWCfgSect::IsUsedByLaterDocument(const CFWCfgDocList& documents, CFWCfgObject* object) const
{
    auto own = std::find(documents.begin(), documents.end(), m_document);
    if (own == documents.end())
        return false;
    size_t looked = 0;
    for (auto it = own + 1; it != documents.end() && looked < kMaxLaterDocuments; ++it, ++looked) {
        if (IsUsedByDocument(*it, object))
            return true;
    }
    return false;
}

bool CFWCfgSect::IsLaterDocument(const CFWCfgDocList& documents, const CFWCfg* document) const
{
    auto own = std::find(documents.begin(), documents.end(), m_document);
    if (own == documents.end() || !document)
        return false;
    size_t looked = 0;
    for (auto it = own + 1; it != documents.end() && looked < kMaxLaterDocuments; ++it, ++looked) {
        if (*it == document)
            return true;
    }
    return false;
}

bool CFWCfgSect::WriteCommentGroup(CFWCfgItem* entry, CString& out, int& commentState, int flags)
{
    if (!entry)
        return false;
    CString line;  // the 8.x comment line; the XML has none
    const bool text = !(flags & kWriteXml);
    bool isComment = entry->IsComment();
    if (isComment) {
        if (WantsComments() && text)
            line = CString("  # ") + entry->GetOwnComment();
        commentState = 1;
    } else if (!entry->GetOwnComment().IsEmpty() || commentState == 1) {
        commentState = 0;
        if (text)
            line = CString("  # ") + entry->GetOwnComment();
    }
    if (text) {
        if (!line.IsEmpty())
            out += line + "\r\n";
        return isComment;
    }
    long group = entry->GetCommentGroup();
    if (isComment && group != 0 && m_document) {
        CString object;
        object.Format("<CommentGroup Description=\"%s\" %s />\r\n", static_cast<const char*>(entry->GetComment()),
                      group % 2 == 0 ? "Color=\"B3B3B3\"" : "");
        AddAutoXmlObject(m_document, object);
    }
    return isComment;
}

bool CFWCfgSect::WriteSubSects(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!m_document)
        return true;
    JoinWrittenDocuments(documents);
    for (CFWCfgSect* subSect : m_subSects)
        subSect->Write(out, documents, flags);
    return true;
}

bool CFWCfgSect::ParseSubSects()
{
    bool parsed = true;
    for (int i = 0; i < GetSubSectCount(); ++i)
        parsed = GetSubSect(i)->Parse() && parsed;
    return parsed;
}

bool CFWCfgSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!m_document)
        return false;
    CFWCfg* written = JoinWrittenDocuments(documents);
    bool own = m_document == written;
    if (own)
        out += GetHeader(flags);
    if (m_parent)
        m_parent->Write(out, documents, flags);
    int commentState = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        CFWCfgItem* entry = m_items[i];
        if (!entry || !CanWriteItem(entry, written))
            continue;
        if (!own && (entry->GetReferrerCount() == 0 || !IsUsedByLaterDocument(documents, entry)))
            continue;
        CString text;
        // An entry without an 8.x line writes no comment line either: the comment would
        // belong to the next row when the text is read again.
        if (!(flags & kWriteXml) && !entry->IsComment()) {
            CfgWritingItemScope writing(entry);
            text = entry->GetCfgText();
            if (text.IsEmpty())
                continue;
        }
        if (WriteCommentGroup(entry, out, commentState, flags))
            continue;
        if (flags & kWriteXml) {
            // Appended in place behind its indent; an entry without XML takes the indent back.
            CfgWritingItemScope writing(entry);
            const int start = out.GetLength();
            out += std::string_view("  ");
            entry->AppendXml(out, flags);
            if (out.GetLength() == start + 2)
                out.Delete(start, 2);
            continue;
        }
        if (text.IsEmpty())
            continue;
        out += "  ";
        if (entry->IsDisabled() && !(flags & kWriteXml) && WritesRemPrefix())
            out += "REM ";
        out += text;
    }
    if (own)
        out += GetFooter(flags);
    return true;
}
