// Finding nodes by path: "a/b.Class/2(text)" walked level by level through the child lists.
// A part is "name", "name.Class", "n", "n.Class", "n(text)" or "n(text).Class": the name comes
// first and the class follows it, as the engine writes paths itself ("lan.Ethernet",
// "main.RoutingTable/2(r1).Route").
#include "schemaengine/nodes/NodeCollection.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaCollection.h"

namespace {

// The search state of one path look-up.
struct PathSearch {
    // Each bin keeps at most two nodes: the first is the answer, and a second is enough to prove
    // the bin ambiguous.
    Node* activeExact[2] = {nullptr, nullptr};
    Node* activeLoose[2] = {nullptr, nullptr};
    Node* deletedExact[2] = {nullptr, nullptr};
    Node* deletedLoose[2] = {nullptr, nullptr};
    const NodeClass* classFilter = nullptr;
    bool includeDerived = false;
    // The path's parts; a path without a folder, what most references hold, is its one part
    // as it stands.
    const String* whole = nullptr;
    RefPtr<StringCollection> parts;
    ConditionParser* condition = nullptr;
    // Set together with noNameTextMatch by a strict look-up; exactNamesOnly is also set by a
    // look-up that is not strict but does not allow loose names.
    bool strictParts = false;
    bool exactNamesOnly = false;
    bool noNameTextMatch = false;
    // A part of a form that names nothing (an unknown class, a bad "(text)"): the path is invalid.
    bool invalid = false;
    SchemaCollection* schemas = nullptr;

    // False stops the search (a second exact active match).
    bool AddCandidate(Node* node, bool exact) {
        // The filter and the condition see only nodes reached by the path's last part, so the
        // nodes above them may be of other classes. A rejected node returns true, because its
        // siblings may still match.
        if (classFilter != nullptr &&
            !(node->get_NodeClass() == classFilter ||
              (includeDerived && classFilter->IsBaseOf(node->get_NodeClass())))) {
            return true;
        }
        if (condition != nullptr && !condition->Filter(node)) {
            return true;
        }
        const bool deleted = node->get_State() == kStateDeleted;
        Node** bin = deleted ? (exact ? deletedExact : deletedLoose) : (exact ? activeExact : activeLoose);
        if (bin[0] == nullptr) {
            bin[0] = node;
        } else if (bin[1] == nullptr) {
            bin[1] = node;
            // Only a second exact active match settles the result, since no other bin outranks
            // that one. A second match elsewhere must let the search go on: a better bin may still
            // fill. Later matches for a full bin are dropped.
            return !(bin == activeExact);
        }
        return true;
    }
    int PartCount() const { return parts != nullptr ? parts->get_Count() : 1; }
    String* Part(int k) const {
        return parts != nullptr ? parts->get_Item(k) : const_cast<String*>(whole);
    }
};

// The text of the node's "Name" property in the selected instance; null when the node has no such
// property or its value is null or DBNull.
RefPtr<String> NameTextOf(const Node* node) {
    const int property = node->IndexOfProperty(String::FromLiteral("Name"));
    if (property < 0 || property >= node->get_PropertyCount()) {
        return nullptr;
    }
    RefPtr<Object> value = node->GetPropertyValueAtIndex(property, kSelectedInstance, 0);
    if (value == nullptr || value.Get() == DBNull::Value) {
        return nullptr;
    }
    return value->ToString();
}

bool SearchPart(PathSearch* search, const NodeCollection* collection, int k, bool exactSoFar);

// A candidate on the last part is recorded; on other parts the search goes below it.
bool Take(PathSearch* search, Node* node, int k, bool exact) {
    if (k == search->PartCount() - 1) {
        return search->AddCandidate(node, exact);
    }
    const NodeCollection* children = node->get_Children();
    // A node without children is a dead end for this branch only, so true lets the search try the
    // next candidate.
    if (children == nullptr || children->get_Count() == 0) {
        return true;
    }
    return SearchPart(search, children, k + 1, exact);
}

// Matches part k among the collection's children, by position first and then by name, and goes
// down through Take, which calls back here for part k + 1. False ends the whole search, either
// because a part is malformed or because AddCandidate has seen enough. exactSoFar tells whether
// the names matched on the way down were all exact.
bool SearchPart(PathSearch* search, const NodeCollection* collection, int k, bool exactSoFar) {
    String* part = search->Part(k);
    RefPtr<String> name = part;
    RefPtr<String> inner;
    const NodeClass* partClass = nullptr;
    auto invalid = [&] {
        search->invalid = true;
        return false;
    };
    int32_t position = -1;
    RefPtr<String> numberText;
    // Only the first character is tested here; whether the text really is a number is decided by
    // TryParse below.
    const bool numeric = part->get_Length() > 0 && Char::IsDigit(part->get_Text()[0]);
    int classAt = -1;
    const bool withText = numeric && part->IndexOf('(') >= 0;
    // For "2(r1).Route", open is 1 and close is 4, so inner is "r1", numberText is "2" and classAt
    // is 5, which leaves "Route" as the class. The text ends at the first ")" and may not be
    // empty, and only a "." may follow it.
    if (withText) {
        const int open = part->IndexOf('(');
        const int close = part->IndexOf(")", open);
        if (close < 0 || close == open + 1) {
            return invalid();
        }
        inner = part->Substring(open + 1, close - open - 1);
        numberText = part->Substring(0, open);
        if (close + 1 < part->get_Length()) {
            if (part->get_Text()[close + 1] != '.') {
                return invalid();
            }
            classAt = close + 1;
        }
        name = numberText;
    } else {
        // The first dot splits the part, so everything after it, further dots included, is taken
        // as the class name.
        classAt = part->IndexOf('.');
    }
    if (classAt >= 0) {
        RefPtr<String> className = part->Substring(classAt + 1);
        partClass = search->schemas != nullptr
                        ? search->schemas->FindNodeClass(className, nullptr, false)
                        : nullptr;
        // Without schemas no class can be found, so a part that names one makes the path invalid.
        if (partClass == nullptr) {
            return invalid();
        }
    }
    if (!withText) {
        // The name is cut off only once the class is known: a literal address ("10.0.0.1")
        // names no class and ends here.
        if (classAt >= 0) {
            name = part->Substring(0, classAt);
        }
        numberText = numeric ? name : nullptr;
    }
    if (numberText != nullptr) {
        int32_t number = 0;
        // Paths count from 1 and positions from 0: "2" gives position 1. A "0" or a text that is
        // no number leaves position at -1, and the part is then matched by name only.
        if (Int32::TryParse(numberText, &number) && number >= 1) {
            position = number - 1;
        }
    }
    auto passes = [&](const Node* node) {
        // The class must be the very one named; a derived class does not pass, unlike in the final
        // class filter.
        if (partClass != nullptr && node->get_NodeClass() != partClass) {
            return false;
        }
        return !(search->strictParts && partClass == nullptr &&
                 node->get_NodeClass()->get_Kind() != kClassSingular);
    };
    if (position >= 0) {
        RefPtr<ArrayList> candidates = collection->GetPositionCandidates(position);
        for (int i = 0; candidates != nullptr && i < candidates->get_Count(); ++i) {
            Node* node = static_cast<Node*>(candidates->get_Item(i));
            if (!passes(node)) {
                continue;
            }
            if (inner != nullptr && String::Compare(NameTextOf(node), inner, true) != 0) {
                continue;
            }
            // A match by position compares no name exactly, so it hands on the exactness reached
            // so far unchanged.
            if (!Take(search, node, k, exactSoFar)) {
                return false;
            }
        }
    }
    // The entry under the name: one node, or a list of the nodes that share it.
    RefPtr<Object> named = collection->GetNamed(name);
    Node* single = Node::Cast(named.Get());
    const ArrayList* many = single == nullptr ? ArrayList::Cast(named.Get()) : nullptr;
    const int count = single != nullptr ? 1 : many != nullptr ? many->get_Count() : 0;
    for (int i = 0; i < count; ++i) {
        Node* node = single != nullptr ? single : static_cast<Node*>(many->get_Item(i));
        if (!passes(node)) {
            continue;
        }
        RefPtr<String> candidateName;
        // An indexed child is compared by its "Name" text, other children by their node name.
        if (node->get_NodeClass()->get_Kind() == kClassIndexed) {
            if (search->noNameTextMatch) {
                continue;
            }
            candidateName = NameTextOf(node);
            if (candidateName == nullptr) {
                continue;
            }
        } else {
            candidateName = node->get_Name();
        }
        // The table ignores letter case, so this comparison decides exactness. One loose name
        // makes everything below it loose: with loose names allowed, "A/b" reaching a child "a"
        // files "b" as a loose match.
        const bool exact = exactSoFar && String::Compare(candidateName, name, false) == 0;
        if (!exact && search->exactNamesOnly) {
            continue;
        }
        if (!Take(search, node, k, exact)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The position counts from 0 and must not be negative, as only the upper bound is checked. Slots
// that hold no Index, or one too short, add nothing.
RefPtr<ArrayList> NodeCollection::GetPositionCandidates(int position) const {
    RefPtr<ArrayList> found = new ArrayList();
    for (int s = 0; found != nullptr && s < m_slots->get_Count(); ++s) {
        const Index* index = Index::Cast(m_slots->get_Item(s));
        if (index != nullptr && index->get_Count() > position) {
            found->Add(index->get_Item(position));
        }
    }
    return found;
}

Object* NodeCollection::GetNamed(const String* name) const {
    // One look-up counts as one step, however many nodes share the name.
    ++s_work;
    return m_names->Get(name);
}

RefPtr<Node> NodeCollection::FindByPath(const String* path, const NodeClass* classFilter,
                                        bool includeDerived, ConditionParser* condition,
                                        bool strict, bool looseNames, RefPtr<Error>* error,
                                        bool* namesNothing) const {
    // Most texts that name nothing are literals that become inline objects, and nobody reads
    // their InvalidPath: the caller that asks for it is told instead, and builds it when read.
    auto namesNone = [&] {
        if (namesNothing != nullptr) {
            *namesNothing = true;
            return;
        }
        Fail(error, [&] { return ErrorInvalidPath(path); });
    };
    PathSearch search;
    search.classFilter = classFilter;
    search.includeDerived = includeDerived;
    search.condition = condition;
    search.strictParts = strict;
    search.noNameTextMatch = strict;
    search.exactNamesOnly = strict || !looseNames;
    const NodeSet* document = m_owner != nullptr ? m_owner->get_Document() : nullptr;
    // An owner without a document leaves this null; paths without classes can still be resolved.
    search.schemas = document != nullptr ? document->get_Schemas() : nullptr;
    if (path != nullptr && path->IndexOf('/') < 0) {
        search.whole = path;
    } else {
        search.parts = path != nullptr ? path->Split('/') : nullptr;
    }
    if (search.whole == nullptr && (search.parts == nullptr || search.parts->get_Count() == 0)) {
        namesNone();
        return nullptr;
    }
    // The result is not needed: the bins and the invalid mark hold the outcome.
    SearchPart(&search, this, 0, true);
    if (search.invalid) {
        namesNone();
        return nullptr;
    }
    // Bins are tried from best to worst: active before deleted, and exact before loose within
    // each. Ambiguity is judged inside the first bin that is filled, so one exact active match
    // wins over two loose ones.
    for (Node** bin : {search.activeExact, search.activeLoose, search.deletedExact, search.deletedLoose}) {
        if (bin[0] == nullptr) {
            continue;
        }
        if (bin[1] != nullptr) {
            Fail(error, [&] { return ErrorAmbiguousPath(path, bin[0], bin[1]); });
            return nullptr;
        }
        return bin[0];
    }
    namesNone();
    return nullptr;
}
