#include "cfgmodel/core/CFWCfgRef.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "platform/CString.h"

#include <string_view>

static void MarkOwnerModified(CFWCfgObject* owner)
{
    if (owner)
        owner->SetModified(1);
}

// ---- CFWCfgRefHolder ----

int CFWCfgRefHolder::ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget)
{
    return IsList() ? static_cast<CFWCfgRefList*>(this)->ReplaceTarget(oldTarget, newTarget)
                    : static_cast<CFWCfgRef*>(this)->ReplaceTarget(oldTarget, newTarget);
}

void CFWCfgRefHolder::DropTarget(CFWCfgObject* target)
{
    if (IsList())
        static_cast<CFWCfgRefList*>(this)->DropTarget(target);
    else
        static_cast<CFWCfgRef*>(this)->DropTarget(target);
}

void CFWCfgRefHolder::SetOwner(CFWCfgObject* owner)
{
    if (owner == GetOwner())
        return;
    if (IsList())
        static_cast<CFWCfgRefList*>(this)->MoveToOwner(owner);
    else
        static_cast<CFWCfgRef*>(this)->MoveToOwner(owner);
}

// ---- CFWCfgRef ----

CFWCfgRef::~CFWCfgRef()
{
    // The owner is going away with the holder: unregister only, nothing to mark.
    if (m_target)
        Unlink();
}

void CFWCfgRef::Unlink()
{
    if (!m_target->RemoveReferrer(GetOwner(), this))
        m_target->DetachHolder(this);
    m_target = nullptr;
}

void CFWCfgRef::Link(CFWCfgObject* target)
{
    m_target = target;
    if (!target->AddReferrer(GetOwner(), this))
        target->AttachHolder(this);
}

void CFWCfgRef::MoveToOwner(CFWCfgObject* owner)
{
    CFWCfgObject* target = m_target;
    if (target)
        Unlink();
    StoreOwner(owner);
    if (target)
        Link(target);
}

void CFWCfgRef::SetTarget(CFWCfgObject* target)
{
    if (target == m_target)
        return;
    if (m_target)
        Unlink();
    if (target)
        Link(target);
    MarkOwnerModified(GetOwner());
}

int CFWCfgRef::ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget)
{
    if (!oldTarget || !newTarget || m_target != oldTarget)
        return 0;
    if (newTarget == oldTarget)
        return 1;  // already points there: nothing changes, nothing to mark
    Unlink();
    Link(newTarget);
    MarkOwnerModified(GetOwner());
    return 1;
}

void CFWCfgRef::DropTarget(CFWCfgObject* target)
{
    if (!target || m_target != target)
        return;
    Unlink();
    MarkOwnerModified(GetOwner());
}

int CFWCfgRef::SetTargetFoundBy(const char* name, int32_t line, Finder find)
{
    if (IsNoneName(name)) {
        SetTarget(nullptr);
        return 0;
    }
    CFWCfg* document = GetOwner() ? GetOwner()->GetDocument() : nullptr;
    if (!document)
        return 0;
    CFWCfgObject* found = find ? find(*document, name, line, *this) : nullptr;
    if (!found && line > 0)
        document->AddUnconvertedLine(static_cast<uint32_t>(line));
    SetTarget(found);
    return found ? 1 : 0;
}

// The lookups of the typed holders: the document's finder for each kind.

CFWCfgObject* CfgRefFindNetObject(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef&)
{
    // An address expression: a name, a literal or a list. What the model finds for one it
    // cannot represent marks the line (finding nothing marks it in SetTargetByName).
    int status = 1;
    CFWCfgObject* found = document.FindNetObject(name, &status);
    if (found && status == 2 && line > 0)
        document.AddUnconvertedLine(static_cast<uint32_t>(line));
    return found;
}

CFWCfgObject* CfgRefFindIface(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder)
{
    // A text that binds to nothing keeps an entry of its own: the 8.x line keeps the text, and
    // the XML pass writes the holder disabled with an ERROR instead of leaving it wider.
    CFWCfgObject* found = document.FindInterfaceOrGroup(name);
    bool unbound = false;
    if (!found) {
        found = document.BindIfaceText(name);
        unbound = found != nullptr;
    }
    if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(found))
        group->NoteHolderLine(dynamic_cast<const CFWCfgItem*>(holder.GetOwner()), line);
    if (unbound && line > 0)
        document.AddUnconvertedLineOnce(static_cast<uint32_t>(line));
    return found;
}

CFWCfgObject* CfgRefFindEthernet(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return document.FindEthernetIface(name);
}

CFWCfgObject* CfgRefFindLogReceiver(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return document.FindLogHost(name, true);
}

CFWCfgObject* CfgRefFindSchedule(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return document.FindSchedule(name);
}

CFWCfgObject* CfgRefFindService(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return document.FindService(name, true);
}

CFWCfgObject* CfgRefFindRoutingTable(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return document.FindPbrTable(name);
}

namespace {

CFWCfgObject* FindInSection(CFWCfg& document, const char* section, const char* name)
{
    CFWCfgSect* found = document.FindSection(section);
    return found ? found->FindItemInherited(name, true) : nullptr;
}

}  // namespace

CFWCfgObject* CfgRefFindIPPool(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return FindInSection(document, "IPPOOL", name);
}

CFWCfgObject* CfgRefFindNATPool(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    return FindInSection(document, "NATPOOL", name);
}

bool CFWCfgRef::IsNoneName(const char* name)
{
    if (!name)
        return true;
    while (*name == ' ' || *name == '\t')
        ++name;
    // Asked for every name a loaded row holds: compared where it stands, without a copy.
    const std::string_view text(name);
    if (text.empty())
        return true;
    if (text.size() != 4 && text.size() != 6)
        return false;  // a real name: no comparison needed
    return fl::CompareNoCase(text, "none") == 0 || fl::CompareNoCase(text, "(none)") == 0;
}

// ---- CFWCfgRefList ----

CFWCfgRefList::~CFWCfgRefList()
{
    for (CFWCfgObject* target : m_targets)
        Unlink(target);
}

void CFWCfgRefList::Unlink(CFWCfgObject* target)
{
    if (!target->RemoveReferrer(GetOwner(), this))
        target->DetachHolder(this);
}

void CFWCfgRefList::Link(CFWCfgObject* target)
{
    if (!target->AddReferrer(GetOwner(), this))
        target->AttachHolder(this);
}

void CFWCfgRefList::MoveToOwner(CFWCfgObject* owner)
{
    for (CFWCfgObject* target : m_targets)
        Unlink(target);
    StoreOwner(owner);
    for (CFWCfgObject* target : m_targets)
        Link(target);
}

int CFWCfgRefList::Find(const CFWCfgObject* target) const
{
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i] == target)
            return static_cast<int>(i);
    }
    return -1;
}

CFWCfgObject* CFWCfgRefList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_targets[static_cast<size_t>(index)];
}

int CFWCfgRefList::Add(CFWCfgObject* target)
{
    if (!target || target == GetOwner())
        return 0;
    if (!m_allowDuplicates && Contains(target))
        return 0;
    MarkOwnerModified(GetOwner());
    Link(target);
    m_targets.push_back(target);
    return 1;
}

void CFWCfgRefList::RemoveAt(int index)
{
    CFWCfgObject* target = GetAt(index);
    if (!target)
        return;
    Unlink(target);
    m_targets.erase(static_cast<size_t>(index));
    MarkOwnerModified(GetOwner());
}

void CFWCfgRefList::RemoveAll()
{
    if (m_targets.empty())
        return;
    TargetList targets;
    targets.swap(m_targets);
    for (CFWCfgObject* target : targets)
        Unlink(target);
    MarkOwnerModified(GetOwner());
}

int CFWCfgRefList::ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget)
{
    if (!oldTarget || !newTarget || m_targets.empty())
        return 0;
    // Replacing a target by itself changes nothing; the walk below would find the
    // appended copy again and never end.
    if (newTarget == oldTarget)
        return Contains(oldTarget) ? 1 : 0;
    int found = 0;
    // The element after a removed one moves into its place, so the walk looks at the
    // same index again; repeated copies of the old target are all replaced.
    for (size_t i = 0; i < m_targets.size();) {
        if (m_targets[i] != oldTarget) {
            ++i;
            continue;
        }
        found = 1;
        Unlink(oldTarget);
        m_targets.erase(i);
        MarkOwnerModified(GetOwner());
        if (newTarget == GetOwner())
            continue;
        if (!m_allowDuplicates && Contains(newTarget))
            continue;
        MarkOwnerModified(GetOwner());
        Link(newTarget);
        m_targets.push_back(newTarget);
    }
    return found;
}

void CFWCfgRefList::DropTarget(CFWCfgObject* target)
{
    if (!target || m_targets.empty())
        return;
    size_t count = m_targets.size();
    int dropped = 0;
    if (!m_allowDuplicates) {
        // Targets are usually deleted in list order: look where the last one was.
        size_t start = m_dropHint < count ? m_dropHint : 0;
        for (size_t k = 0; k < count; ++k) {
            size_t i = (start + k) % count;
            if (m_targets[i] == target) {
                Unlink(target);
                m_targets.erase(i);
                m_dropHint = static_cast<uint32_t>(i);
                dropped = 1;
                break;
            }
        }
    } else {
        for (size_t i = 0; i < m_targets.size();) {
            if (m_targets[i] == target) {
                Unlink(target);
                m_targets.erase(i);
                dropped = 1;
            } else {
                ++i;
            }
        }
    }
    if (dropped)
        MarkOwnerModified(GetOwner());
}
