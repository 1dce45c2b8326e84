// Entries, sections and the modified mark; referrers and reference holders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgStringItem.h"
#include "cfgmodel/helpers/CfgInlineList.h"

namespace {

// Checks how entries, sections and the document pass on the modified mark, and how targets and the
// holders that point to them stay in step. A holder registers its owner with the target; a change
// then travels from the target to its referrers, and a deletion empties the holders. The fixture
// gives a document with two sections, so that effects on the changed section can be told from
// effects on the other. Later tests tear down whole documents, use entries that have only a name,
// and compare the small in-place list with std::vector.
class ObjectModelTest : public ::testing::Test {
protected:
    // Resets the document and both sections between steps. The tests call it once the entries and
    // references are set up, because setting those up leaves marks too.
    void ClearMarks()
    {
        doc.SetModified(0);
        rules->SetModified(0);
        objects->SetModified(0);
    }

    // Has to stay above the sections: members are initialised in declaration order, and both
    // sections take the address of doc.
    CFWCfg doc;
    TestSect* rules = new TestSect(&doc, "RULES");
    TestSect* objects = new TestSect(&doc, "NETOBJECTS");
};

TEST_F(ObjectModelTest, SettersStoreOnlyChangedValuesAndMarkUpToTheDocument)
{
    TestItem* item = objects->Add("host");
    // The rows build on each other through the same item, so their order counts. A setter answers
    // 1 when it stored a value and 0 when the value was already there. For the text the steps are:
    // stored as "a b", the same after trimming, stored as "A B" because case counts, stored as
    // empty, still empty, stored as "A B" again, and the same after trimming a vertical tab.
    struct Case {
        const char* what;
        std::function<int()> set;
        int stored;
    };
    const Case cases[] = {
        {"byte unchanged", [&] { return item->SetByte(item->byteField, 0); }, 0},
        {"byte changed", [&] { return item->SetByte(item->byteField, 7); }, 1},
        {"short changed", [&] { return item->SetShort(item->shortField, 0x1234); }, 1},
        {"dword unchanged", [&] { return item->SetDword(item->dwordField, 0u); }, 0},
        {"dword changed", [&] { return item->SetDword(item->dwordField, 5u); }, 1},
        {"pair unchanged", [&] { return item->SetPair(item->pairA, item->pairB, 0, 0); }, 0},
        {"pair second changed", [&] { return item->SetPair(item->pairA, item->pairB, 0, 9); }, 1},
        {"string changed", [&] { return item->SetString(item->text, "  a b \t"); }, 1},
        {"string same with blanks", [&] { return item->SetString(item->text, " a b  "); }, 0},
        {"string differs in case", [&] { return item->SetString(item->text, "A B"); }, 1},
        {"string of blanks only", [&] { return item->SetString(item->text, " \t\r\n "); }, 1},
        {"string empty again", [&] { return item->SetString(item->text, ""); }, 0},
        {"string blank at one end", [&] { return item->SetString(item->text, "A B\t"); }, 1},
        {"string same inside", [&] { return item->SetString(item->text, "\vA B"); }, 0},
    };
    for (const Case& c : cases) {
        // Clearing before each row ties the marks seen afterwards to that row's setter.
        ClearMarks();
        item->SetModified(0);
        EXPECT_EQ(c.stored, c.set()) << c.what;
        // The same yes or no is expected on three levels: the entry, its section and the document.
        // The other section must stay unmarked throughout.
        EXPECT_EQ(c.stored != 0, item->IsModified()) << c.what;
        EXPECT_EQ(c.stored != 0, objects->IsModified()) << c.what;
        EXPECT_EQ(c.stored != 0, doc.IsModified()) << c.what;
        EXPECT_FALSE(rules->IsModified()) << c.what;
    }
    // The value left by the last storing row, without the tab it was given with.
    EXPECT_STREQ("A B", item->text);
}

TEST_F(ObjectModelTest, SecretsAreStoredExactlyAsGiven)
{
    TestItem* item = objects->Add("vpn");
    // Trimming a secret would change it, so SetSecret skips the trimming that SetString does. The
    // second call shows that an unchanged value is still recognised, and the third that case
    // counts.
    EXPECT_EQ(1, item->SetSecret(item->text, " pass word\t"));
    EXPECT_STREQ(" pass word\t", item->text);
    EXPECT_EQ(0, item->SetSecret(item->text, " pass word\t"));
    EXPECT_EQ(1, item->SetSecret(item->text, " PASS word\t"));
}

TEST_F(ObjectModelTest, ModifiedMarkReachesReferrersAndSurvivesReferenceCycles)
{
    TestItem* a = objects->Add("a");
    TestItem* b = objects->Add("b");
    TestItem* c = rules->Add("");
    // Sets up a longer cycle, which registers normally; it is only two objects referring directly
    // to each other that are refused, as another test below shows.
    a->m_ref.SetTarget(b);  // a refers to b
    b->m_ref.SetTarget(c);
    c->m_ref.SetTarget(a);  // a cycle of three
    ClearMarks();
    a->SetModified(0);
    b->SetModified(0);
    c->SetModified(0);
    // The counter is read after the marks are cleared, so the clearing does not count.
    int before = a->modifiedCalls;

    // The change runs against the references: from c to b, which refers to it, then to a, and from
    // a back to c. There it has to stop, or it would go round forever.
    c->SetModified(1);
    EXPECT_TRUE(b->IsModified());  // b refers to c
    EXPECT_TRUE(a->IsModified());  // a refers to b
    EXPECT_TRUE(rules->IsModified());
    EXPECT_TRUE(objects->IsModified());
    // One call for one change: the mark came to a by a single visit.
    EXPECT_EQ(before + 1, a->modifiedCalls);

    // Clearing a section clears its entries.
    rules->SetModified(0);
    EXPECT_FALSE(c->IsModified());
}

// Each entry of a ring whose entries each have two referrers takes one change once, whether
// the change visits few entries or many; the next change visits them all again.
TEST_F(ObjectModelTest, AChangeVisitsEachEntryOnceInRingsOfAnySize)
{
    for (int size : {5, 16, 17, 40}) {
        std::vector<TestItem*> ring;
        for (int i = 0; i < size; ++i)
            ring.push_back(objects->Add(("r" + std::to_string(size) + "_" + std::to_string(i)).c_str()));
        // Each entry refers to the next two, so a change can reach an entry from two sides. In a
        // ring of 5, entry 0 is the target of entries 4 and 3.
        for (int i = 0; i < size; ++i) {
            ring[i]->m_ref.SetTarget(ring[(i + 1) % size]);
            ring[i]->m_second.SetTarget(ring[(i + 2) % size]);
        }
        // The second round starts at another entry and shows that the record of visited entries
        // does not carry over from the first.
        for (int change = 1; change <= 2; ++change) {
            ClearMarks();
            std::vector<int> before;
            for (TestItem* entry : ring) {
                entry->SetModified(0);
                // Read after SetModified(0), so the comparison below counts just the calls caused
                // by the change.
                before.push_back(entry->modifiedCalls);
            }
            ring[change]->SetModified(1);
            for (int i = 0; i < size; ++i) {
                EXPECT_TRUE(ring[i]->IsModified()) << size << " " << i;
                EXPECT_EQ(before[i] + 1, ring[i]->modifiedCalls) << size << " change " << change << " " << i;
            }
        }
    }
}

// A section passes its mark on only to what refers to it; one nothing refers to is marked with
// the document and passes nothing on.
TEST_F(ObjectModelTest, ASectionsMarkReachesWhatRefersToTheSection)
{
    TestItem* host = objects->Add("host");
    TestItem* rule = rules->Add("");
    ClearMarks();
    host->SetModified(0);
    rule->SetModified(0);
    // Nothing refers to host or to its section yet, so the mark goes up to the document and stays
    // out of the other section.
    EXPECT_EQ(1, host->SetDword(host->dwordField, 3u));
    EXPECT_TRUE(objects->IsModified());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(rule->IsModified());
    EXPECT_FALSE(rules->IsModified());

    // A section can be a target like an entry.
    rule->m_ref.SetTarget(objects);  // the rule refers to the section itself
    ClearMarks();
    host->SetModified(0);
    rule->SetModified(0);
    const int before = rule->modifiedCalls;
    // Now the mark goes from host up to its section, from there to the rule that refers to the
    // section, and from the rule to its own section.
    EXPECT_EQ(1, host->SetDword(host->dwordField, 4u));
    EXPECT_TRUE(objects->IsModified());
    EXPECT_TRUE(rule->IsModified());
    EXPECT_TRUE(rules->IsModified());
    EXPECT_TRUE(doc.IsModified());
    // The rule is reached once, although the change passes through two levels before it.
    EXPECT_EQ(before + 1, rule->modifiedCalls);
}

TEST_F(ObjectModelTest, AutoCreatedEntriesAreNotMarked)
{
    TestItem* item = objects->Add("auto");
    // The value below is still stored; what the flag suppresses is the mark on the section, and
    // the entry is no longer editable.
    item->SetAutoCreated(1);
    item->SetModified(0);
    ClearMarks();
    item->SetDword(item->dwordField, 3u);
    EXPECT_EQ(3u, item->dwordField);
    EXPECT_FALSE(objects->IsModified());
    EXPECT_FALSE(item->IsEditable());
}

TEST_F(ObjectModelTest, MutualRegistrationIsRefusedButThePointerIsKept)
{
    TestItem* a = objects->Add("a");
    TestItem* b = objects->Add("b");
    // b now lists a as a referrer, which is what makes the opposite registration below impossible.
    a->m_ref.SetTarget(b);
    ASSERT_TRUE(b->IsReferrer(a));
    // Registering b with a would make the two refer to each other. The holder still points to a,
    // so a count of referrers can be lower than the number of holders in use.
    b->m_ref.SetTarget(a);
    EXPECT_EQ(a, b->m_ref.GetTarget());
    EXPECT_FALSE(a->IsReferrer(b));
    EXPECT_EQ(0, a->GetReferrerCount());

    // An object cannot be its own referrer, and null is ignored; both calls leave the count alone.
    a->AddReferrer(a, nullptr);
    a->AddReferrer(nullptr, nullptr);
    EXPECT_EQ(0, a->GetReferrerCount());

    // Deleting a empties b's holder although b never got registered.
    a->DoDelete();
    EXPECT_EQ(nullptr, b->m_ref.GetTarget());
}

TEST_F(ObjectModelTest, AnUnregisteredHolderIsKeptBesideAnyNumberOfRegistrations)
{
    // A refused registration's holder is kept with none, one or many registrations beside
    // it, while they all leave and new ones come; deleting the target empties it, and once
    // it is let go the registrations start afresh.
    for (int count : {0, 1, 3, 20}) {
        for (bool deleteTarget : {true, false}) {
            SCOPED_TRACE(testing::Message() << count << " registrations, target deleted " << deleteTarget);
            TestItem* target = objects->Add("t");
            TestItem* mutual = objects->Add("m");
            // Set first, so that the later reference from mutual back to target is the one
            // refused.
            target->m_ref.SetTarget(mutual);
            std::vector<TestItem*> referrers;
            for (int i = 0; i < count; ++i) {
                referrers.push_back(rules->Add(""));
                referrers.back()->m_ref.SetTarget(target);
            }
            mutual->m_ref.SetTarget(target);  // refused: target refers to mutual
            ASSERT_EQ(target, mutual->m_ref.GetTarget());
            EXPECT_FALSE(target->IsReferrer(mutual));
            // The refused holder does not appear in the count or in the list; the others keep the
            // order in which they came.
            ASSERT_EQ(count, target->GetReferrerCount());
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(referrers[static_cast<size_t>(i)], target->GetReferrer(i));
            // Takes away all registrations while the refused holder stays, so whatever keeps that
            // holder must not depend on there being a registration.
            for (TestItem* referrer : referrers)
                referrer->m_ref.SetTarget(nullptr);
            EXPECT_EQ(0, target->GetReferrerCount());
            // In the other variant the holder lets go here, and target is left with nothing at all
            // before new referrers come.
            if (!deleteTarget)
                mutual->m_ref.SetTarget(nullptr);
            // Three new referrers must start at index 0, without gaps from those that left.
            std::vector<TestItem*> later = {rules->Add(""), rules->Add(""), rules->Add("")};
            for (TestItem* referrer : later)
                referrer->m_ref.SetTarget(target);
            ASSERT_EQ(3, target->GetReferrerCount());
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(later[static_cast<size_t>(i)], target->GetReferrer(i));
            if (deleteTarget) {
                // Deletion empties the refused holder as well. If it were forgotten, mutual would
                // keep a pointer to a deleted object.
                target->DoDelete();
                EXPECT_EQ(nullptr, mutual->m_ref.GetTarget());
                for (TestItem* referrer : later)
                    EXPECT_EQ(nullptr, referrer->m_ref.GetTarget());
            } else {
                // Removing the middle one of three moves the last from index 2 to index 1.
                later[1]->m_ref.SetTarget(nullptr);
                EXPECT_EQ(2, target->GetReferrerCount());
                EXPECT_EQ(later[2], target->GetReferrer(1));
            }
        }
    }
}

TEST_F(ObjectModelTest, OneRegistrationPerHolderAndMovingOneLeavesTheOther)
{
    TestItem* net = objects->Add("net");
    TestItem* other = objects->Add("other");
    TestItem* rule = rules->Add("");
    rule->m_ref.SetTarget(net);
    rule->m_second.SetTarget(net);
    // The rule counts twice because registrations belong to holders, not to referrers.
    EXPECT_EQ(2, net->GetReferrerCount());
    // Moves one holder to other. The registration through m_second has to remain, so net still
    // knows the rule.
    rule->m_ref.SetTarget(other);
    EXPECT_EQ(1, net->GetReferrerCount());
    EXPECT_TRUE(net->IsReferrer(rule));
    EXPECT_EQ(rule, other->GetReferrer(0));
    // An index outside the list gives null on both sides instead of reading past it.
    EXPECT_EQ(nullptr, other->GetReferrer(1));
    EXPECT_EQ(nullptr, other->GetReferrer(-1));

    ClearMarks();
    rule->SetModified(0);
    // Setting the same target again is no change and must not mark the rule; letting go of it
    // below is one.
    rule->m_ref.SetTarget(other);  // unchanged
    EXPECT_FALSE(rule->IsModified());
    rule->m_ref.SetTarget(nullptr);
    EXPECT_TRUE(rule->IsModified());
    rule->SetModified(0);
    rule->m_ref.SetTarget(nullptr);  // already empty
    EXPECT_FALSE(rule->IsModified());
}

// A registration names its referrer through the holder: a holder given to another owner
// while it points somewhere is registered under the new owner, with few referrers beside it
// and with many (looked up through the referrer index), single or list; a registration
// through a holder that another object owns is refused, and the holder kept for emptying.
TEST_F(ObjectModelTest, AHolderGivenToAnotherOwnerIsRegisteredUnderIt)
{
    // Twenty other referrers are enough to bring in the referrer index; with none, the
    // registration is looked up without it.
    for (int others : {0, 20}) {
        for (bool list : {false, true}) {
            SCOPED_TRACE(testing::Message() << others << " other referrers, list " << list);
            TestItem* target = objects->Add("t");
            std::vector<TestItem*> bystanders;
            for (int i = 0; i < others; ++i) {
                bystanders.push_back(rules->Add(""));
                bystanders.back()->m_ref.SetTarget(target);
            }
            TestItem* first = rules->Add("first");
            TestItem* second = rules->Add("second");
            // Single holder and list share this base, so the change of owner below is the same
            // call for both.
            CFWCfgRefHolder& holder = list ? static_cast<CFWCfgRefHolder&>(first->m_list) : first->m_ref;
            if (list)
                first->m_list.Add(target);
            else
                first->m_ref.SetTarget(target);
            ASSERT_TRUE(target->IsReferrer(first));  // files the index with many

            // The target has to move the registration from first to second in its list and, with
            // many referrers, in the index.
            holder.SetOwner(second);
            EXPECT_EQ(others + 1, target->GetReferrerCount());
            EXPECT_FALSE(target->IsReferrer(first));
            EXPECT_TRUE(target->IsReferrer(second));
            // The registration keeps its place at the end, behind the others; it is not removed
            // and added again elsewhere.
            EXPECT_EQ(second, target->GetReferrer(others));
            // The holder is still a member of first, but letting go must now remove the
            // registration under second. Looking for first would find nothing and leave a stale
            // entry.
            if (list)
                first->m_list.RemoveAll();
            else
                first->m_ref.SetTarget(nullptr);
            EXPECT_EQ(others, target->GetReferrerCount());
            EXPECT_FALSE(target->IsReferrer(second));

            // The holder named here belongs to second, so registering first through it is refused
            // with 0 and the count stays.
            EXPECT_EQ(0, target->AddReferrer(first, &second->m_ref));
            EXPECT_EQ(others, target->GetReferrerCount());
            // The same holder can afterwards be used in the normal way and registers its real
            // owner.
            second->m_ref.SetTarget(target);
            EXPECT_TRUE(target->IsReferrer(second));
            EXPECT_FALSE(target->IsReferrer(first));
            target->DoDelete();
            EXPECT_EQ(nullptr, second->m_ref.GetTarget());
            // Empties the section for the next combination of count and holder kind.
            rules->DeleteAllItems();
        }
    }
}

TEST_F(ObjectModelTest, DeletingATargetTellsEachReferrerOnceAndEmptiesItsHolders)
{
    TestItem* net = objects->Add("net");
    TestItem* r1 = rules->Add("r1");
    TestItem* r2 = rules->Add("r2");
    TestItem* group = objects->Add("group");
    r1->m_ref.SetTarget(net);
    // r1 points to net twice and so has two registrations, yet it may be told of the deletion only
    // once.
    r1->m_second.SetTarget(net);
    r2->m_list.Add(net);
    group->m_list.Add(r1);
    // net stands between two other members, so its removal has to close a gap in the list.
    group->m_list.Add(net);
    group->m_list.Add(r2);

    net->DoDelete();
    // Counts the notices per referrer, not per holder.
    EXPECT_EQ(1, r1->toldDeleted);
    EXPECT_EQ(1, r2->toldDeleted);
    EXPECT_EQ(1, group->toldDeleted);
    EXPECT_EQ(nullptr, r1->m_ref.GetTarget());
    EXPECT_EQ(nullptr, r1->m_second.GetTarget());
    EXPECT_EQ(0, r2->m_list.GetCount());
    // The neighbours r1 and r2 move together and keep their order.
    ASSERT_EQ(2, group->m_list.GetCount());
    EXPECT_EQ(r1, group->m_list.GetAt(0));
    EXPECT_EQ(r2, group->m_list.GetAt(1));
    // Referrers that hold the target through a holder live on with the holder emptied. Only net
    // itself is gone, which leaves group alone in its section.
    EXPECT_EQ(2, rules->GetItemCount());
    EXPECT_EQ(1, objects->GetItemCount());
}

TEST_F(ObjectModelTest, AReferrerRegisteredWithoutHolderGoesWithItsTarget)
{
    TestItem* target = objects->Add("t");
    TestItem* follower = rules->Add("f");
    TestItem* bystander = rules->Add("b");
    // Without a holder there is nothing to empty, so such a referrer is deleted together with its
    // target. bystander is not registered and stays.
    target->AddReferrer(follower, nullptr);
    target->DoDelete();
    ASSERT_EQ(1, rules->GetItemCount());
    EXPECT_EQ(bystander, rules->GetItem(0));
}

// Followers registered without a holder go with their target however many there are, also
// when earlier removals left holes before them and the deletions compact the list meanwhile.
TEST_F(ObjectModelTest, EveryFollowerGoesWithItsTargetThroughHolesAndCompaction)
{
    // Goes from two followers to a hundred, so that small and large referrer lists both take this
    // path.
    for (int count : {2, 17, 40, 100}) {
        TestItem* target = objects->Add(("t" + std::to_string(count)).c_str());
        std::vector<TestItem*> kept;
        for (int i = 0; i < count; ++i) {
            TestItem* follower = rules->Add("");
            target->AddReferrer(follower, nullptr);
            // Each fourth follower, starting with the first, is unregistered again before the
            // deletion. With 17 followers these are 0, 4, 8, 12 and 16, so 5 stay and 12 go.
            if (i % 4 == 0)
                kept.push_back(follower);
        }
        for (TestItem* follower : kept)
            target->RemoveReferrer(follower);
        ASSERT_EQ(count - static_cast<int>(kept.size()), target->GetReferrerCount()) << count;
        // Each follower's own deletion takes it out of the list that is being walked, so the walk
        // must not skip the next one.
        target->DoDelete();
        ASSERT_EQ(static_cast<int>(kept.size()), rules->GetItemCount()) << count;
        // Also checks the order of those that stay.
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i], rules->GetItem(static_cast<int>(i))) << count;
        rules->DeleteAllItems();
    }
}

TEST_F(ObjectModelTest, ReplacingTargetsThroughTheReferrers)
{
    TestItem* p1 = objects->Add("p1");
    TestItem* p2 = objects->Add("p2");
    TestItem* p3 = objects->Add("p3");
    TestItem* p4 = objects->Add("p4");
    TestItem* rule = rules->Add("");
    rule->m_list.Add(p1);
    rule->m_list.Add(p2);
    rule->m_list.Add(p3);
    // Registered after the list, so the rule now has two registrations with p1 and the list's
    // comes first.
    rule->m_ref.SetTarget(p1);

    // A null replacement is answered with 0 and changes nothing; letting go of a target is done
    // with SetTarget or by deleting it.
    EXPECT_EQ(0, p1->NotifyReferrer(rule, nullptr));  // null replacement refused
    EXPECT_EQ(p1, rule->m_ref.GetTarget());
    EXPECT_EQ(0, rule->m_ref.ReplaceTarget(p1, nullptr));

    // The list answers first (registered first): p1 leaves, p4 goes to the end.
    EXPECT_EQ(1, p1->NotifyReferrer(rule, p4));
    ASSERT_EQ(3, rule->m_list.GetCount());
    EXPECT_EQ(p2, rule->m_list.GetAt(0));
    EXPECT_EQ(p3, rule->m_list.GetAt(1));
    EXPECT_EQ(p4, rule->m_list.GetAt(2));
    EXPECT_EQ(p1, rule->m_ref.GetTarget());
    // One call replaces the target in one holder. The list has let go of p1, so the second call
    // reaches the single holder.
    EXPECT_EQ(1, p1->NotifyReferrer(rule, p2));
    EXPECT_EQ(p2, rule->m_ref.GetTarget());
    EXPECT_EQ(0, p1->GetReferrerCount());

    // A replacement already held is not added twice.
    EXPECT_EQ(1, rule->m_list.ReplaceTarget(p3, p2));
    EXPECT_EQ(2, rule->m_list.GetCount());
}

TEST_F(ObjectModelTest, ReplacingATargetByItselfChangesNothing)
{
    // A list can hold a target once or several times, depending on its setting, and both have to
    // survive the exchange with itself.
    enum Kind { kSingle, kList, kListWithRepeats };
    const struct {
        Kind kind;
        bool throughReferrer;  // NotifyReferrer on the target, or the holder's ReplaceTarget
    } cases[] = {
        {kSingle, false}, {kSingle, true},          {kList, false},
        {kList, true},    {kListWithRepeats, false}, {kListWithRepeats, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " via referrer " << c.throughReferrer);
        TestItem* a = objects->Add("a");
        TestItem* b = objects->Add("b");
        TestItem* rule = rules->Add("");
        // Spells the holder's content as letters, so that order and repeats can be compared in one
        // string.
        auto contents = [&] {
            std::string s;
            if (c.kind == kSingle)
                return std::string(rule->m_ref.GetTarget() == a ? "a" : "?");
            for (int i = 0; i < rule->m_list.GetCount(); ++i)
                s += rule->m_list.GetAt(i) == a ? 'a' : rule->m_list.GetAt(i) == b ? 'b' : '?';
            return s;
        };
        std::string expected = "a";
        if (c.kind == kSingle) {
            rule->m_ref.SetTarget(a);
        } else {
            // The same three additions give aba when repeats are allowed and ab when they are not.
            rule->m_list.SetAllowDuplicates(c.kind == kListWithRepeats);
            rule->m_list.Add(a);
            rule->m_list.Add(b);
            rule->m_list.Add(a);
            expected = c.kind == kListWithRepeats ? "aba" : "ab";
        }
        ASSERT_EQ(expected, contents());
        // Taken before the exchange; removing and adding the target again could lose a
        // registration or add one.
        int referrers = a->GetReferrerCount();
        ClearMarks();
        rule->SetModified(0);

        int answer = c.throughReferrer ? a->NotifyReferrer(rule, a)
                     : c.kind == kSingle ? rule->m_ref.ReplaceTarget(a, a)
                                         : rule->m_list.ReplaceTarget(a, a);
        // The answer 1 means that the target was found, not that anything changed; the marks below
        // stay clear.
        EXPECT_EQ(1, answer);
        EXPECT_EQ(expected, contents());
        EXPECT_EQ(referrers, a->GetReferrerCount());
        EXPECT_FALSE(rule->IsModified());
        EXPECT_FALSE(rules->IsModified());

        // A target the holder no longer holds is not found.
        if (c.kind == kSingle) {
            rule->m_ref.SetTarget(b);
            EXPECT_EQ(0, rule->m_ref.ReplaceTarget(a, a));
        } else {
            // Drops each copy of a, so that aba becomes b, and a later exchange of a finds
            // nothing.
            rule->m_list.DropTarget(a);
            EXPECT_EQ(0, rule->m_list.ReplaceTarget(a, a));
            EXPECT_EQ("b", contents());
        }
        // The next case creates its own three entries.
        rule->DoDelete();
        a->DoDelete();
        b->DoDelete();
    }
}

TEST_F(ObjectModelTest, ListIndexesOutOfRangeAndRepeats)
{
    TestItem* a = objects->Add("a");
    TestItem* rule = rules->Add("");
    // Null, the list's own owner and a member already held are refused with 0 and leave the list
    // as it is.
    EXPECT_EQ(0, rule->m_list.Add(nullptr));
    EXPECT_EQ(0, rule->m_list.Add(rule));
    EXPECT_EQ(1, rule->m_list.Add(a));
    EXPECT_EQ(0, rule->m_list.Add(a));
    EXPECT_EQ(nullptr, rule->m_list.GetAt(-1));
    EXPECT_EQ(nullptr, rule->m_list.GetAt(1));
    // Indexes outside the list are ignored, so the count below is still 1.
    rule->m_list.RemoveAt(5);
    rule->m_list.RemoveAt(-1);
    EXPECT_EQ(1, rule->m_list.GetCount());

    // The second argument allows repeats. Being a second holder of the same rule, this list
    // registers beside m_list.
    CFWCfgIfaceRefList repeats(rule, 1);
    repeats.Add(a);
    repeats.Add(a);
    EXPECT_EQ(2, repeats.GetCount());
    // One registration from m_list and two from the list with repeats.
    EXPECT_EQ(3, a->GetReferrerCount());
    // Deleting the target removes both copies from the list with repeats, not just the first.
    a->DoDelete();
    EXPECT_EQ(0, repeats.GetCount());
    EXPECT_EQ(0, rule->m_list.GetCount());
}

// Many referrers go through the target's referrer index: registrations in order, each
// holder's own registration removed, holes compacted, the index rebuilt and shrunk to none.
TEST_F(ObjectModelTest, ManyReferrersStayFoundThroughMovesAndRemovals)
{
    TestItem* targets[2] = {objects->Add("t0"), objects->Add("t1")};
    std::vector<TestItem*> rules_;
    for (int i = 0; i < 400; ++i)
        rules_.push_back(rules->Add(""));
    // The registrations each target should hold, in order: (referrer, holder).
    using Reg = std::pair<CFWCfgObject*, CFWCfgRefHolder*>;
    // A plain model of what each target should list. The holder is part of the pair because a rule
    // can be registered twice with the same target.
    std::vector<Reg> expected[2];
    // Changes the holder and the model together. An unchanged target returns early, since the
    // registration then keeps its place; a changed one leaves its old place and goes to the end of
    // the new target's list.
    auto point = [&](TestItem* rule, CFWCfgIfaceRef& holder, int target) {
        CFWCfgObject* before = holder.GetTarget();
        if (before == (target < 0 ? nullptr : targets[target]))
            return;
        for (auto& regs : expected)
            regs.erase(std::remove(regs.begin(), regs.end(), Reg{rule, &holder}), regs.end());
        holder.SetTarget(target < 0 ? nullptr : targets[target]);
        if (target >= 0)
            expected[target].push_back({rule, &holder});
    };
    // Compares count, order and membership for all 400 rules. An ASSERT in a lambda ends just the
    // lambda, so a failing step is followed by the next one.
    auto check = [&](const char* step) {
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(static_cast<int>(expected[t].size()), targets[t]->GetReferrerCount()) << step;
            for (size_t i = 0; i < expected[t].size(); ++i)
                ASSERT_EQ(expected[t][i].first, targets[t]->GetReferrer(static_cast<int>(i))) << step << " " << i;
            for (TestItem* rule : rules_) {
                bool registered = std::any_of(expected[t].begin(), expected[t].end(),
                                              [&](const Reg& reg) { return reg.first == rule; });
                ASSERT_EQ(registered, targets[t]->IsReferrer(rule)) << step;
            }
        }
    };
    // The steps start from what the one before left. The first puts 400 registrations and 134
    // second ones on t0, 534 together; after "most leave t0" it has 40 and t1 has 200; the last
    // leaves t1 with 58 + 80 = 138.
    const struct {
        const char* step;
        std::function<int(size_t)> first, second;  // target of each holder by rule number, -1 none
    } steps[] = {
        {"all to t0, every third twice", [](size_t) { return 0; }, [](size_t i) { return i % 3 == 0 ? 0 : -1; }},
        {"odd ones move to t1", [](size_t i) { return i % 2 ? 1 : 0; }, [](size_t i) { return i % 3 == 0 ? 0 : -1; }},
        {"second holders leave", [](size_t i) { return i % 2 ? 1 : 0; }, [](size_t) { return -1; }},
        {"most leave t0", [](size_t i) { return i % 2 ? 1 : (i % 10 == 0 ? 0 : -1); }, [](size_t) { return -1; }},
        {"all back, second holders to t1", [](size_t) { return 0; }, [](size_t) { return 1; }},
        {"all leave", [](size_t) { return -1; }, [](size_t) { return -1; }},
        {"some return", [](size_t i) { return i % 7 == 0 ? 1 : -1; }, [](size_t i) { return i % 5 == 0 ? 1 : -1; }},
    };
    for (const auto& step : steps) {
        for (size_t i = 0; i < rules_.size(); ++i)
            point(rules_[i], rules_[i]->m_ref, step.first(i));
        // The second holders change in reverse order, so removals hit both ends.
        for (size_t i = rules_.size(); i-- > 0;)
            point(rules_[i], rules_[i]->m_second, step.second(i));
        // Fitted as after a load, holes and index kept; the next step grows them again.
        objects->FitToEntries();
        check(step.step);
    }
    // A holder's own registration goes; the rule's other holder keeps it registered.
    TestItem* rule = rules_[35];  // 35 % 7 == 0 and 35 % 5 == 0: both holders on t1
    ASSERT_EQ(targets[1], rule->m_ref.GetTarget());
    ASSERT_EQ(targets[1], rule->m_second.GetTarget());
    // Only the registration of this holder may go. A search by referrer alone could remove the one
    // that m_ref still needs.
    point(rule, rule->m_second, -1);
    check("one holder of two left");
    EXPECT_TRUE(targets[1]->IsReferrer(rule));
}

TEST(ReferenceNames, NoneNamesMeanNoObject)
{
    // Leading blanks and case are ignored, but a trailing blank is not: "nonE " counts as a real
    // name. Null, empty and blank names mean no object.
    const struct {
        const char* name;
        bool none;
    } cases[] = {
        {nullptr, true}, {"", true},      {" \t", true},    {"none", true},  {"NoNe", true},
        {"(NONE)", true}, {"\t(none)", true}, {"none1", false}, {"nonE ", false}, {"lan", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.none, CFWCfgRef::IsNoneName(c.name)) << (c.name ? c.name : "(null)");
}

TEST(DocumentTeardown, ManyEntriesReferringToOneTarget)
{
    // Either order of the sections: the target dies first, or its referrers do.
    for (int targetFirst = 0; targetFirst < 2; ++targetFirst) {
        // Created on the heap so that the teardown happens at the delete below, inside the loop.
        auto* doc = new CFWCfg;
        TestSect* first = new TestSect(doc, "A");
        TestSect* second = new TestSect(doc, "B");
        TestSect* targets = targetFirst ? first : second;
        TestSect* rules = targetFirst ? second : first;
        TestItem* target = targets->Add("t");
        // With 20000 referrers, a search through the list for each one that leaves would add up to
        // about 200 million steps, so the teardown has to do without it.
        for (int i = 0; i < 20000; ++i)
            rules->Add("")->m_ref.SetTarget(target);
        EXPECT_EQ(20000, target->GetReferrerCount());
        // Nothing is checked afterwards: reaching the end without touching a deleted entry is the
        // expected result.
        delete doc;
    }
}

TEST(DocumentTeardown, MarksOnlyWhatOutlivesTheDocument)
{
    // A gateway's entries refer to an entry of the global document and to each other. The
    // global document's teardown marks the gateway's referrer (its holder lets the target
    // go); the gateway's own teardown marks nothing on the way and leaves nothing behind.
    auto* global = new CFWCfg;
    auto* gateway = new CFWCfg;
    auto* shared = new TestSect(global, "A");
    auto* own = new TestSect(gateway, "A");
    TestItem* target = shared->Add("t");
    TestItem* local = own->Add("l");
    TestItem* referrer = own->Add("r");
    // One holder points into the other document and one stays inside its own, so the two can be
    // told apart after the first delete.
    referrer->m_ref.SetTarget(target);
    referrer->m_second.SetTarget(local);
    // Gives referrer many referrers of its own, which the loss of its target must not disturb.
    for (int i = 0; i < 100; ++i)
        own->Add("")->m_ref.SetTarget(referrer);
    // The marks from setting up are cleared, so that a mark seen later comes from the deletion of
    // global.
    referrer->SetModified(0);
    local->SetModified(0);
    ASSERT_FALSE(referrer->IsModified());
    delete global;
    EXPECT_EQ(nullptr, referrer->m_ref.GetTarget());
    EXPECT_EQ(local, referrer->m_second.GetTarget());
    EXPECT_TRUE(referrer->IsModified());
    // A mark goes from a target to its referrers and not the other way, so local, which referrer
    // points to, stays clear.
    EXPECT_FALSE(local->IsModified());
    EXPECT_EQ(100, referrer->GetReferrerCount());
    delete gateway;
}

// A section of name-only entries, as certificates and pre-shared keys use.
class StringSect : public TestSect {
public:
    using TestSect::TestSect;
    // Passing the section to the entry is enough to make it findable there; the tests cast the
    // returned base pointer back to the string entry.
    CFWCfgItem* CreateItem() override { return new CFWCfgStringItem(this); }
};

TEST(StringItem, NameIsTrimmedStoredOnChangeAndFoundUnderItsNewName)
{
    CFWCfg doc;
    auto* section = new StringSect(&doc, "CERTIFICATES");
    auto* entry = static_cast<CFWCfgStringItem*>(section->CreateItem());
    // Blanks at both ends are cut before the name is stored, and the section is searched without
    // regard to case.
    entry->SetName("  gw-cert\t");
    EXPECT_STREQ("gw-cert", entry->GetName());
    EXPECT_STREQ("gw-cert", entry->GetNameSz());
    EXPECT_EQ(entry, section->FindItem("GW-CERT"));

    // The name goes from gw-cert to GW-Cert to other. A change of case alone is a change and is
    // reported with the old name; a name that differs just by blanks at its ends is not.
    const struct {
        const char* name;
        bool marks;
        const char* renamedFrom;  // what the section is told, null when it is told nothing
    } steps[] = {
        {" gw-cert ", false, nullptr},
        {"GW-Cert", true, "gw-cert"},
        {"other", true, "GW-Cert"},
        {"other\r\n", false, nullptr},
    };
    for (const auto& s : steps) {
        entry->SetModified(0);
        section->SetModified(0);
        // A marker value that stays in place if the section is told nothing.
        section->renamedFrom = "(none)";
        entry->SetName(s.name);
        EXPECT_EQ(s.marks, entry->IsModified()) << s.name;
        EXPECT_EQ(s.marks, section->IsModified()) << s.name;
        EXPECT_STREQ(s.renamedFrom ? s.renamedFrom : "(none)", section->renamedFrom) << s.name;
    }
    // The old name has to leave the lookup with the renaming.
    EXPECT_EQ(nullptr, section->FindItem("gw-cert"));
    EXPECT_EQ(entry, section->FindItem("OTHER"));

    // Nothing of its own to write or check.
    EXPECT_STREQ("", entry->GetCfgText());
    EXPECT_STREQ("", entry->GetDescription(0x100));
    EXPECT_TRUE(entry->Validate());

    // Outside a section the name is still stored, trimmed.
    CFWCfgStringItem loose(nullptr);
    loose.SetName(" k1 ");
    EXPECT_STREQ("k1", loose.GetName());
}

TEST(StringItem, EqualOnlyWithTheSameNameInTheSameCaseAndTheSameBaseState)
{
    CFWCfg doc;
    auto* section = new StringSect(&doc, "PSK");
    // The entries stay in the section, several with the same name; comparing them is independent
    // of any lookup by name.
    auto make = [&](const char* name, bool disabled) {
        auto* entry = static_cast<CFWCfgStringItem*>(section->CreateItem());
        entry->SetName(name);
        entry->SetDisabled(disabled);
        return entry;
    };
    CFWCfgStringItem* key = make("key1", false);
    // " key1 " is equal because its blanks are cut on storing, while KEY1 differs although a
    // lookup would find it. The last row has the same name and differs just in the disabled state.
    const struct {
        const char* name;
        bool disabled;
        bool equal;
    } cases[] = {
        {"key1", false, true},
        {" key1 ", false, true},
        {"KEY1", false, false},
        {"key2", false, false},
        {"key1", true, false},
    };
    for (const auto& c : cases) {
        CFWCfgStringItem* other = make(c.name, c.disabled);
        // Asked in both directions, since the answer must not depend on which entry does the
        // comparing.
        EXPECT_EQ(c.equal, key->IsEqual(other)) << c.name << (c.disabled ? " disabled" : "");
        EXPECT_EQ(c.equal, other->IsEqual(key)) << c.name;
    }
    // Null is equal to nothing and must not be followed.
    EXPECT_FALSE(key->IsEqual(nullptr));
}

}  // namespace

// The in-place list behind registrations and holders: the same answers as std::vector
// across the step from the elements in place to heap memory, in both directions of a move.
TEST(InlineList, KeepsElementsInOrderAcrossGrowthMovesAndErasures)
{
    using List = CfgInlineList<uint64_t, 2>;
    // Two elements fit in place, so the counts lie around that step and well beyond it. Zero
    // covers the empty list.
    for (size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 40u}) {
        SCOPED_TRACE(count);
        List list;
        std::vector<uint64_t> expected;
        for (size_t i = 0; i < count; ++i) {
            // Gives 1, 8, 15 and so on, so that a lost or swapped element is noticed.
            list.push_back(i * 7 + 1);
            expected.push_back(i * 7 + 1);
        }
        if (count > 0) {
            // The argument refers to an element inside the list. With two elements the list is
            // full in place and has to grow in this very call, so the value must be taken before
            // the old room is given up.
            list.push_back(list[0]);  // a value taken from the list itself, also when it grows
            expected.push_back(expected[0]);
        }
        auto same = [](const List& l, const std::vector<uint64_t>& v) {
            return std::vector<uint64_t>(l.begin(), l.end()) == v;
        };
        ASSERT_TRUE(same(list, expected));

        List copy(list);
        List moved(std::move(copy));
        // Reading the list after the move is intended: being empty afterwards is a promise of this
        // type.
        EXPECT_TRUE(copy.empty());
        EXPECT_TRUE(same(moved, expected));

        List small;
        small.push_back(99);
        // One side holds a single element in place and the other may have its elements on the
        // heap, so the swap has to handle different kinds of storage.
        small.swap(moved);
        EXPECT_TRUE(same(small, expected));
        EXPECT_TRUE(same(moved, {99}));

        // With the extra element there are at least three here. For a count of 2, the list 1, 8, 1
        // becomes 1, 1 after the first erasure and 1 after the second.
        if (count > 1) {
            small.erase(1);
            expected.erase(expected.begin() + 1);
            small.erase(small.size() - 1);
            expected.pop_back();
            EXPECT_TRUE(same(small, expected));
        }
        // Assigns over a list that already holds 99, which must not remain.
        moved = small;
        EXPECT_TRUE(same(moved, expected));
        // Shrinks to the front half; the elements that stay must be the first ones, in order.
        moved.resize(moved.size() / 2);
        expected.resize(expected.size() / 2);
        EXPECT_TRUE(same(moved, expected));
        // A cleared list has to be usable again, whichever storage it had before.
        moved.clear();
        moved.push_back(5);
        EXPECT_TRUE(same(moved, {5}));
    }
}
