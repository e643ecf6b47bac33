/*
 * Tests PList, a growable list of void* that never dereferences its entries, and PPtrList<T>,
 * which deletes elements as they leave it while autodelete is on. Item supplies distinct addresses
 * from a static array. Contents reads a list back in index order. Counted counts destructor calls,
 * so the tests can check how many deletions happened and when.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PList.h"
#include "PPtrList.h"

namespace {

// Distinct addresses to store; PList never dereferences them.
int g_Items[64];
void* Item(int i) { return &g_Items[i]; }

std::vector<void*> Contents(const PList& list)
{
    std::vector<void*> out;
    for (unsigned int i = 0; i < list.GetCount(); i++)
        out.push_back(list.GetIndex(i));
    return out;
}

// Each destruction increments the counter it was given, so a double delete shows as an extra
// count.
struct Counted
{
    explicit Counted(int* deletions) : m_p_Deletions(deletions) {}
    ~Counted() { (*m_p_Deletions)++; }
    int* m_p_Deletions;
};

} // namespace

// The capacity starts at 10 and doubles on the add where count + 1 reaches it. Nine adds keep 10;
// the tenth sees 9 + 1 = 10 and grows to 20; the twentieth grows it to 40.
TEST(PList, GrowsAsSoonAsCountPlusOneReachesCapacity)
{
    // Capacity seen after the n-th AddTail.
    struct { unsigned int adds, capacity; } cases[] = {
        {1, 10}, {9, 10}, {10, 20}, {19, 20}, {20, 40}, {39, 40}, {40, 80},
    };
    for (auto& c : cases) {
        PList list;
        for (unsigned int i = 0; i < c.adds; i++)
            list.AddTail(Item(i));
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.adds << " adds";
        ASSERT_EQ(list.GetCount(), c.adds);
        for (unsigned int i = 0; i < c.adds; i++)
            EXPECT_EQ(list.GetIndex(i), Item(i));
    }
}

TEST(PList, AddHeadInsertsInFrontAndGrowsLikeAddTail)
{
    PList list;
    list.AddHead(Item(0));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetIndex(0), Item(0));
    for (int i = 1; i < 10; i++)
        list.AddHead(Item(i));
    // Ten AddHead calls reach capacity 20, as ten AddTail calls do.
    EXPECT_EQ(list.GetCapacity(), 20u);
    std::vector<void*> expected;
    for (int i = 9; i >= 0; i--)
        expected.push_back(Item(i));
    EXPECT_EQ(Contents(list), expected);
}

TEST(PList, ReadsOutOfRangeGiveNull)
{
    PList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetIndex(0), nullptr);
    list.AddTail(Item(0));
    list.AddTail(Item(1));
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetIndex(1), Item(1));
    EXPECT_EQ(list.GetIndex(2), nullptr);
    EXPECT_EQ(list.GetIndex(9), nullptr);
    // The largest unsigned index must still give null rather than wrap around.
    EXPECT_EQ(list.GetIndex(0xFFFFFFFFu), nullptr);
}

TEST(PList, RemovalKeepsOrderAndIgnoresWhatIsNotThere)
{
    PList list;
    for (int i : {0, 1, 2, 1, 3})
        list.AddTail(Item(i));

    // Removing by pointer drops the first match only and shifts the later entries down.
    list.Remove(Item(1)); // only the first of the two
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(2), Item(1), Item(3)}));

    list.Remove(Item(7));         // absent
    list.Remove((void*)nullptr);  // null
    // The u suffix selects the removal by index; an index at or past the count is ignored.
    list.Remove(4u);              // index == count
    list.Remove(100u);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(2), Item(1), Item(3)}));

    list.Remove(0u);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(2), Item(1), Item(3)}));
    list.Remove(2u);
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(2), Item(1)}));

    unsigned int capacity = list.GetCapacity();
    // Remove with no argument empties the list but keeps its storage.
    list.Remove();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCapacity(), capacity);
    list.Remove(Item(2)); // empty list
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(PList, ResizeKeepsLeadingEntriesAndGrowthStillWorks)
{
    PList list;
    for (int i = 0; i < 5; i++)
        list.AddTail(Item(i));
    // Resize(0) leaves capacity 10 and all five entries.
    list.Resize(0); // ignored
    EXPECT_EQ(list.GetCapacity(), 10u);
    EXPECT_EQ(list.GetCount(), 5u);

    // Shrinking to capacity 1 cuts the count to 1, keeping only the leading entry.
    list.Resize(1); // count follows the smaller capacity
    EXPECT_EQ(list.GetCapacity(), 1u);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetIndex(0), Item(0));

    list.AddTail(Item(1));
    list.AddHead(Item(2));
    EXPECT_EQ(Contents(list), (std::vector<void*>{Item(2), Item(0), Item(1)}));
    // The list must still grow from capacity 1, including through AddHead.
    EXPECT_GT(list.GetCapacity(), list.GetCount());
}

TEST(PPtrList, DeletesEachElementOnceAndOnlyWhenAutodeleteIsOn)
{
    int deletions = 0;
    {
        PPtrList<Counted> list;
        list.SetAutodelete(true);
        Counted* a = new Counted(&deletions);
        Counted* b = new Counted(&deletions);
        Counted* c = new Counted(&deletions);
        for (Counted* p : {a, b, c})
            list.AddTail(p);
        for (int i = 0; i < 4; i++)
            list.AddTail(new Counted(&deletions));
        // Null entries are stored, but are skipped when the list deletes its elements.
        list.AddTail(nullptr); // null entries are skipped when deleting

        list.Remove(b);
        EXPECT_EQ(deletions, 1);
        list.Remove(0u); // a
        EXPECT_EQ(deletions, 2);
        EXPECT_EQ(list.GetIndex(0), c);

        // Taking an element out without deleting it, as the object lists do.
        list.SetAutodelete(false);
        list.Remove(c);
        list.SetAutodelete(true);
        EXPECT_EQ(deletions, 2);
        delete c;
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(list.GetCount(), 5u);
    }
    // a, b and c make three deletions; the four unnamed elements go when the list is destroyed,
    // for 7 in all, and the null entry is skipped.
    EXPECT_EQ(deletions, 7); // the other four went with the list

    deletions = 0;
    {
        PPtrList<Counted> list;
        list.SetAutodelete(true);
        list.AddTail(new Counted(&deletions));
        list.AddTail(new Counted(&deletions));
        // Remove deletes both elements now, and the count stays 2 after the scope, so the list
        // does not delete them again.
        list.Remove();
        EXPECT_EQ(deletions, 2);
        EXPECT_EQ(list.GetCount(), 0u);
    }
    EXPECT_EQ(deletions, 2);
}

TEST(PPtrList, WithoutAutodeleteTheElementsAreLeftAlone)
{
    int deletions = 0;
    // Stack objects: a list without autodelete must never delete them.
    Counted a(&deletions), b(&deletions);
    {
        PPtrList<Counted> list;
        list.AddTail(&a);
        list.AddTail(&b);
        list.Remove(&a);
        list.Remove();
        list.AddTail(&b);
    }
    EXPECT_EQ(deletions, 0);
}
