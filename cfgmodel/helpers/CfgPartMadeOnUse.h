// A part of an entry that its first use makes: a block of what most entries of a large load
// never hold, behind one pointer that stays null for them.
#pragma once

#include <memory>
#include <utility>

template <class Part, class... Args>
Part& CfgPartMadeOnUse(std::unique_ptr<Part>& part, Args&&... args)
{
    if (!part)
        part = std::make_unique<Part>(std::forward<Args>(args)...);
    return *part;
}
