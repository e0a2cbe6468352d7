// The instance R-tree: splits, touching boxes, removal and its retry,
// reinsertion and root collapse, segment searches, early stop, and a long
// random run checked against a plain list.
#include "runner/physics/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int*, float, float, 6, 2>;
using Rect = Tree::Rect;

// The tree stores pointers, and the tests use the addresses of these elements as identities; the
// int values play no part.
int g_items[20000];

// Takes the edges as left, top, right, bottom and regroups them into the two corner arrays
// InsertRect expects.
void InsertBox(Tree& tree, int* item, float l, float t, float r, float b) {
    const float mn[2] = {l, t};
    const float mx[2] = {r, b};
    tree.InsertRect(mn, mx, item);
}

// Returning true lets the search go on to the next match. The context must point to a
// std::set<int*>.
bool Collect(int* item, void* context) {
    static_cast<std::set<int*>*>(context)->insert(item);
    return true;
}

// The set drops duplicates while the tree's count does not, so comparing the two catches an entry
// reported twice.
std::set<int*> SearchBox(Tree& tree, const Rect& r) {
    std::set<int*> found;
    const int count = tree.Search(r.min, r.max, Collect, &found);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    return found;
}

// Every node but the root holds 2 to 6 branches, levels fall by one, and
// every branch box covers its child.
void CheckNode(const Tree::Node* node, bool isRoot, int& entries) {
    // Six is the maximum and two the minimum fill given in the Tree alias; changing those
    // parameters means changing these checks.
    ASSERT_LE(node->count, 6);
    if (!isRoot) {
        ASSERT_GE(node->count, 2);
    }
    for (int i = 0; i < node->count; ++i) {
        if (node->level == 0) {
            // Leaf branches hold items rather than children, so they are counted and not descended
            // into. The caller compares the total with the number of items it inserted.
            ++entries;
            continue;
        }
        const Tree::Node* child = node->branch[i].child;
        ASSERT_EQ(child->level, node->level - 1);
        const Rect cover = Tree::NodeCover(child);
        const Rect& box = node->branch[i].rect;
        // The stored box may be larger than the exact cover of the child. A smaller one would make
        // searches skip entries that are there.
        ASSERT_TRUE(box.min[0] <= cover.min[0] && box.min[1] <= cover.min[1] &&
                    box.max[0] >= cover.max[0] && box.max[1] >= cover.max[1]);
        CheckNode(child, false, entries);
    }
}

// Seven is one more than a node holds, so the last insert forces the split.
TEST(RTree, SevenDisjointBoxesSplitTheRootLeafIntoTwoLeaves) {
    Tree tree;
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
    for (int i = 0; i < 7; ++i) InsertBox(tree, &g_items[i], i * 20.0f, 0, i * 20.0f + 10, 10);
    const Tree::Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(root->branch[i].child->level, 0);
        EXPECT_GE(root->branch[i].child->count, 2);
        // With seven entries and at least two on each side, neither leaf can hold more than five.
        EXPECT_LE(root->branch[i].child->count, 5);
    }
    EXPECT_EQ(root->branch[0].child->count + root->branch[1].child->count, 7);
}

TEST(RTree, BoxesTouchingAlongAnEdgeFindEachOther) {
    Tree tree;
    InsertBox(tree, &g_items[0], 0, 0, 10, 10);
    InsertBox(tree, &g_items[1], 10, 0, 20, 10);
    // Edges count as inside: the query ends at x = 10, where the second box begins, and still
    // finds it.
    EXPECT_EQ(SearchBox(tree, Rect{{0, 0}, {10, 10}}), (std::set<int*>{&g_items[0], &g_items[1]}));
    EXPECT_EQ(SearchBox(tree, Rect{{10, 0}, {20, 10}}), (std::set<int*>{&g_items[0], &g_items[1]}));
    // Starting at 10.5 leaves a real gap to the first box, which ends at 10, so that one drops
    // out.
    EXPECT_EQ(SearchBox(tree, Rect{{10.5f, 0}, {20, 10}}), (std::set<int*>{&g_items[1]}));
}

TEST(RTree, RemovalWithAStaleBoxFailsAndTheRootCoverFindsTheEntry) {
    Tree tree;
    for (int i = 0; i < 30; ++i) InsertBox(tree, &g_items[i], i * 20.0f, 0, i * 20.0f + 10, 10);
    ASSERT_GT(tree.Root()->level, 0);
    // Entry 0 lives near x = 0; a box far away leads to no branch holding it.
    EXPECT_TRUE(tree.Remove(Rect{{5000, 5000}, {5010, 5010}}, &g_items[0]));
    // Remove returns false on success and true when the entry was not found. The root's cover
    // overlaps every branch, so the search for the entry cannot be led astray by a wrong box.
    EXPECT_FALSE(tree.Remove(Tree::NodeCover(tree.Root()), &g_items[0]));
    EXPECT_EQ(SearchBox(tree, Rect{{0, 0}, {10, 10}}), std::set<int*>{});
    // The entry is gone by now, so even the cover of the whole tree finds nothing to remove.
    EXPECT_TRUE(tree.Remove(Tree::NodeCover(tree.Root()), &g_items[0]));
}

TEST(RTree, UnderfullLeafIsReinsertedAndASingleChildRootCollapses) {
    Tree tree;
    for (int i = 0; i < 7; ++i) InsertBox(tree, &g_items[i], i * 20.0f, 0, i * 20.0f + 10, 10);
    ASSERT_EQ(tree.Root()->level, 1);
    // Three nodes at this point: the root and its two leaves.
    const int nodes = tree.NodesInUse();
    // Empty the smaller leaf down to one entry: that entry moves to the other
    // leaf, the emptied leaf returns to the pool and the root, left with one
    // child, is replaced by it.
    const Tree::Node* small =
        tree.Root()->branch[0].child->count <= tree.Root()->branch[1].child->count
            ? tree.Root()->branch[0].child
            : tree.Root()->branch[1].child;
    // The item pointers are copied first because the removals below change this leaf and finally
    // release it.
    std::vector<int*> inSmall;
    for (int i = 0; i < small->count; ++i) inSmall.push_back(small->branch[i].data);
    // Stops one short, leaving a single entry, which is below the minimum of two. The smaller leaf
    // holds 2 or 3 of the seven, so this makes one or two removals.
    for (size_t i = 0; i + 1 < inSmall.size(); ++i) {
        EXPECT_FALSE(tree.Remove(Tree::NodeCover(tree.Root()), inSmall[i]));
    }
    EXPECT_EQ(tree.Root()->level, 0);
    // Starting from a leaf of 2, one removal leaves 6 entries; from a leaf of 3, two removals
    // leave 5. Either number fits in one leaf.
    EXPECT_EQ(tree.Root()->count, 7 - static_cast<int>(inSmall.size()) + 1);
    // The emptied leaf and the old root are both released, so three nodes become one.
    EXPECT_EQ(tree.NodesInUse(), nodes - 2);
    // The entry that was left over must have survived the move to the other leaf.
    EXPECT_EQ(SearchBox(tree, Tree::NodeCover(tree.Root())).count(inSmall.back()), 1u);
}

TEST(RTree, SegmentsCountBoxesDownToBottomPlusOne) {
    Tree tree;
    InsertBox(tree, &g_items[0], 10, 10, 20, 20);
    struct Case {
        float x, y, w, h;
        int expected;
    };
    // Each case gives a start point and an extent, not an end point: {0, 40, 40, -40} runs from
    // (0, 40) to (40, 0). The box spans 10 to 20 on both axes, and its right and bottom sides
    // reach up to, but not including, 21.
    const Case cases[] = {
        {0, 20.5f, 40, 0, 1},  // bottom + 0.5 still crosses
        {0, 21, 40, 0, 0},     // bottom + 1 does not
        {0, 9.5f, 40, 0, 0},   // above the top
        {20.5f, 0, 0, 40, 1},  // vertical at right + 0.5
        {21, 0, 0, 40, 0},     // vertical at right + 1
        {0, 0, 40, 40, 1},     // diagonal through the box
        {0, 40, 40, -40, 1},   // rising diagonal
        {0, 0, 5, 30, 0},      // ends before the left edge
        {0, 0, 12, 2, 0},      // clipped ends both above the top
    };
    for (const Case& c : cases) {
        // Without a callback the search just counts the crossings.
        EXPECT_EQ(tree.SearchSegment(c.x, c.y, c.w, c.h, nullptr, nullptr), c.expected)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(RTree, CallbackStoppingOnTheFirstEntryCountsOneAndTheLockCoversCallbacks) {
    Tree tree;
    // All forty boxes are the same, so each one matches the query and a count of one can come only
    // from the callback's stop.
    for (int i = 0; i < 40; ++i) InsertBox(tree, &g_items[i], 0, 0, 10, 10);
    struct Ctx {
        Tree* tree;
        bool lockedInside = false;
    } ctx{&tree};
    const float mn[2] = {0, 0};
    const float mx[2] = {10, 10};
    const int count = tree.Search(
        mn, mx,
        [](int*, void* c) {
            auto* x = static_cast<Ctx*>(c);
            // Records the lock from inside the callback, since after Search returns it is released
            // again.
            x->lockedInside = x->tree->Locked();
            return false;
        },
        &ctx);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(ctx.lockedInside);
    // Stopping early must release the lock just as a full search does.
    EXPECT_FALSE(tree.Locked());
    EXPECT_EQ(tree.Search(mn, mx, nullptr, nullptr), 40);
    EXPECT_EQ(tree.SearchSegment(
                  0, 5, 10, 0, [](int*, void*) { return false; }, nullptr),
              1);
}

TEST(RTree, RandomInsertsMovesAndRemovalsMatchAPlainList) {
    // The fixed seed makes the engine produce the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> pos(-500.0f, 3000.0f);
    std::uniform_real_distribution<float> size(0.0f, 120.0f);
    std::uniform_int_distribution<int> op(0, 9);
    Tree tree;
    // The plain list the tree is compared with: boxes[i] is the box last inserted for item i,
    // present[i] tells whether it is in the tree, and live lists the present indexes without order
    // or duplicates. The three must change together with the tree.
    std::vector<Rect> boxes(std::size(g_items));
    std::vector<bool> present(std::size(g_items), false);
    std::vector<int> live;
    auto randomBox = [&] {
        const float l = pos(rng);
        const float t = pos(rng);
        return Rect{{l, t}, {l + size(rng), t + size(rng)}};
    };
    // Compares box and segment searches with a walk over the live items. Both sides use the tree's
    // own Overlap and SegmentCrosses, so this checks that the descent loses or adds no entry, not
    // the geometry itself.
    auto checkQueries = [&] {
        for (int q = 0; q < 20; ++q) {
            Rect r = randomBox();
            // Widens the query by up to 480 pixels so that it tends to match more items.
            r.max[0] += size(rng) * 4;
            std::set<int*> expected;
            for (int i : live) {
                if (Tree::Overlap(r, boxes[i])) expected.insert(&g_items[i]);
            }
            ASSERT_EQ(SearchBox(tree, r), expected);
            float x = pos(rng);
            float y = pos(rng);
            // The width is clamped at zero, so segments run rightward or straight up and down,
            // while the height may have either sign.
            float w = std::max(0.0f, pos(rng) - x);
            float h = pos(rng) - y;
            // Of each four queries one is forced horizontal and the next vertical, shapes that
            // random numbers would seldom give exactly.
            if (q % 4 == 0) h = 0;
            if (q % 4 == 1) w = 0;
            std::set<int*> expectedSeg;
            for (int i : live) {
                if (Tree::SegmentCrosses(boxes[i], x, y, w, h)) expectedSeg.insert(&g_items[i]);
            }
            std::set<int*> foundSeg;
            const int count = tree.SearchSegment(x, y, w, h, Collect, &foundSeg);
            ASSERT_EQ(count, static_cast<int>(foundSeg.size()));
            ASSERT_EQ(foundSeg, expectedSeg) << "segment " << x << "," << y << " " << w << "x" << h;
        }
    };
    for (int step = 0; step < 12000; ++step) {
        const int o = op(rng);
        // Half the steps insert. Below ten live items a step always inserts, so the removal branch
        // has something to choose from.
        if (o < 5 || live.size() < 10) {
            int i = static_cast<int>(rng() % std::size(g_items));
            // An item may be in the tree once at most, so a step that draws a present one is
            // skipped.
            if (present[i]) continue;
            boxes[i] = randomBox();
            tree.InsertRect(boxes[i].min, boxes[i].max, &g_items[i]);
            present[i] = true;
            live.push_back(i);
        } else {
            const size_t k = rng() % live.size();
            const int i = live[k];
            // Now and then remove with a stale box, as the index does after a
            // box changed under a locked search.
            const bool stale = (o == 9);
            const Rect key = stale ? randomBox() : boxes[i];
            // A stale box may still overlap the right branches and succeed. If it fails, the retry
            // with the root's cover must work; with the exact box a failure is an error.
            if (tree.Remove(key, &g_items[i])) {
                ASSERT_TRUE(stale);
                ASSERT_FALSE(tree.Remove(Tree::NodeCover(tree.Root()), &g_items[i]));
            }
            // Values 5 to 7 put the item back with a new box, which is a move; 8 and 9 take it out
            // for good.
            if (o < 8) {
                boxes[i] = randomBox();
                tree.InsertRect(boxes[i].min, boxes[i].max, &g_items[i]);
            } else {
                present[i] = false;
                // Fills the gap with the last index, which avoids shifting the vector; the order
                // of live does not matter.
                live[k] = live.back();
                live.pop_back();
            }
        }
        if (step % 400 == 0) {
            int entries = 0;
            CheckNode(tree.Root(), true, entries);
            ASSERT_EQ(entries, static_cast<int>(live.size()));
            checkQueries();
        }
    }
    // Draining with the recorded boxes shows that each one still leads to its entry after the long
    // run.
    while (!live.empty()) {
        const int i = live.back();
        live.pop_back();
        ASSERT_FALSE(tree.Remove(boxes[i], &g_items[i]));
    }
    EXPECT_EQ(tree.Root()->count, 0);
    // An empty tree keeps its root leaf; a higher number would mean nodes were not given back.
    EXPECT_EQ(tree.NodesInUse(), 1);
}

}  // namespace
