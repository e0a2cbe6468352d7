// A two-dimensional R-tree over ordered single-precision boxes: the index
// that keeps the bounding boxes of the instances that take part in collision
// (Guttman's tree with the quadratic split). Nodes come from a pool of
// zero-filled blocks and are recycled through a free list. Main thread only;
// the lock flag marks a search in progress, it is not a thread lock.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
    static_assert(TMAXNODES > TMINNODES && TMINNODES > 0);

public:
    // A box: min is (left, top), max is (right, bottom); always ordered.
    struct Rect {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };
    struct Node;
    // A box with a child node (internal nodes) or an entry (leaves).
    struct Branch {
        Rect rect;
        Node* child;
        DATATYPE data;
    };
    struct Node {
        int32_t count;
        int32_t level;  // 0 for a leaf; the root has the highest level
        Branch branch[TMAXNODES];
    };
    // Called on every entry found; returning false stops the search.
    using Callback = bool (*)(DATATYPE data, void* context);

    static constexpr int kPoolBlockNodes = 1024;

    RTree() {
        root_ = AllocNode();
        root_->level = 0;
    }
    virtual ~RTree() {
        for (Node* block : blocks_) delete[] block;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Inserts a branch at the given level (0: an entry into a leaf).
    void Insert(const Branch& branch, int level) {
        Node* sibling = nullptr;
        if (InsertRec(branch, root_, &sibling, level)) {
            Node* newRoot = AllocNode();
            newRoot->level = root_->level + 1;
            Branch b{};
            b.rect = NodeCover(root_);
            b.child = root_;
            AddBranch(b, newRoot, nullptr);
            b.rect = NodeCover(sibling);
            b.child = sibling;
            AddBranch(b, newRoot, nullptr);
            root_ = newRoot;
        }
    }

    // Inserts an entry with the box (min x, min y, max x, max y).
    void InsertRect(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data) {
        Branch b{};
        b.rect.min[0] = min[0];
        b.rect.min[1] = min[1];
        b.rect.max[0] = max[0];
        b.rect.max[1] = max[1];
        b.data = data;
        Insert(b, 0);
    }

    // Removes the entry of `data`, descending only through branches that
    // overlap `rect`. True when the entry was not found that way.
    bool Remove(const Rect& rect, const DATATYPE& data) {
        reinsert_.clear();
        if (RemoveRec(rect, data, root_)) return true;
        // Most recently listed first.
        while (!reinsert_.empty()) {
            Node* node = reinsert_.back();
            reinsert_.pop_back();
            for (int i = 0; i < node->count; ++i) Insert(node->branch[i], node->level);
            FreeNode(node);
        }
        if (root_->count == 1 && root_->level > 0) {
            Node* child = root_->branch[0].child;
            FreeNode(root_);
            root_ = child;
        }
        return false;
    }

    // Calls `callback` on every entry whose box overlaps (touching counts) the
    // box; returns the number of overlapping entries met.
    int Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* context) {
        Rect r{{min[0], min[1]}, {max[0], max[1]}};
        locked_ = true;
        int found = 0;
        SearchRec(root_, r, found, callback, context);
        locked_ = false;
        return found;
    }

    // The same walk for the segment from (x, y) with width w >= 0 and a
    // height h of either sign.
    int SearchSegment(ELEMTYPE x, ELEMTYPE y, ELEMTYPE w, ELEMTYPE h, Callback callback,
                      void* context) {
        locked_ = true;
        int found = 0;
        SegmentRec(root_, x, y, w, h, found, callback, context);
        locked_ = false;
        return found;
    }

    // Whether the segment crosses the box; boxes reach to right + 1 and
    // bottom + 1 here.
    static bool SegmentCrosses(const Rect& b, ELEMTYPE x, ELEMTYPE y, ELEMTYPE w, ELEMTYPE h) {
        const ELEMTYPE right1 = b.max[0] + 1;
        const ELEMTYPE bottom1 = b.max[1] + 1;
        if (x >= right1 || x + w < b.min[0]) return false;
        if (std::min(y, y + h) >= bottom1 || b.min[1] > std::max(y, y + h)) return false;
        ELEMTYPE y0 = y;
        ELEMTYPE y1 = y + h;
        if (w > 0) {
            if (x < b.min[0]) y0 = y + (b.min[0] - x) * h / w;
            if (b.max[0] < x + w) y1 = y + (b.max[0] - x) * h / w;
        }
        if (y0 < b.min[1] && y1 < b.min[1]) return false;
        if (y0 >= bottom1 && y1 >= bottom1) return false;
        return true;
    }

    // The smallest box holding every branch of the node.
    // The cover of an empty node is the zero box.
    static Rect NodeCover(const Node* node) {
        if (node->count == 0) return Rect{{0, 0}, {0, 0}};
        Rect r = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
        return r;
    }

    static bool Overlap(const Rect& a, const Rect& b) {
        return !(a.min[0] > b.max[0] || b.min[0] > a.max[0] || a.min[1] > b.max[1] ||
                 b.min[1] > a.max[1]);
    }

    Node* Root() const { return root_; }
    bool Locked() const { return locked_; }
    // Nodes handed out and not released (for tests and diagnostics).
    int NodesInUse() const { return inUse_; }

private:
    static Rect Combine(const Rect& a, const Rect& b) {
        return Rect{{std::min(a.min[0], b.min[0]), std::min(a.min[1], b.min[1])},
                    {std::max(a.max[0], b.max[0]), std::max(a.max[1], b.max[1])}};
    }
    static ELEMTYPEREAL Area(const Rect& r) {
        return static_cast<ELEMTYPEREAL>(r.max[0] - r.min[0]) *
               static_cast<ELEMTYPEREAL>(r.max[1] - r.min[1]);
    }

    Node* AllocNode() {
        Node* node;
        if (freeList_ != nullptr) {
            node = freeList_;
            freeList_ = node->branch[0].child;
        } else {
            if (blocks_.empty() || usedInBlock_ == kPoolBlockNodes) {
                blocks_.push_back(new Node[kPoolBlockNodes]());
                usedInBlock_ = 0;
            }
            node = &blocks_.back()[usedInBlock_++];
        }
        node->count = 0;
        node->level = -1;
        ++inUse_;
        return node;
    }
    void FreeNode(Node* node) {
        node->branch[0].child = freeList_;
        freeList_ = node;
        --inUse_;
    }

    // True when `node` split; *sibling is then the new node.
    bool InsertRec(const Branch& branch, Node* node, Node** sibling, int level) {
        assert(node->level >= level);
        if (node->level > level) {
            const int i = PickBranch(branch.rect, node);
            Node* other = nullptr;
            if (!InsertRec(branch, node->branch[i].child, &other, level)) {
                node->branch[i].rect = Combine(branch.rect, node->branch[i].rect);
                return false;
            }
            node->branch[i].rect = NodeCover(node->branch[i].child);
            Branch b{};
            b.child = other;
            b.rect = NodeCover(other);
            return AddBranch(b, node, sibling);
        }
        return AddBranch(branch, node, sibling);
    }

    // Adds the branch, splitting a full node. True when it split.
    bool AddBranch(const Branch& branch, Node* node, Node** sibling) {
        if (node->count < TMAXNODES) {
            node->branch[node->count++] = branch;
            return false;
        }
        assert(sibling != nullptr);
        SplitNode(node, branch, sibling);
        return true;
    }

    static int PickBranch(const Rect& rect, const Node* node) {
        int best = 0;
        bool first = true;
        ELEMTYPEREAL bestIncr = 0;
        ELEMTYPEREAL bestArea = 0;
        for (int i = 0; i < node->count; ++i) {
            const ELEMTYPEREAL area = Area(node->branch[i].rect);
            const ELEMTYPEREAL incr = Area(Combine(rect, node->branch[i].rect)) - area;
            if (first || incr < bestIncr || (incr == bestIncr && area < bestArea)) {
                best = i;
                bestIncr = incr;
                bestArea = area;
                first = false;
            }
        }
        return best;
    }

    void SplitNode(Node* node, const Branch& branch, Node** sibling) {
        constexpr int kTotal = TMAXNODES + 1;
        Branch buf[kTotal];
        for (int i = 0; i < TMAXNODES; ++i) buf[i] = node->branch[i];
        buf[TMAXNODES] = branch;
        Rect cover = buf[0].rect;
        for (int i = 1; i < kTotal; ++i) cover = Combine(cover, buf[i].rect);
        const ELEMTYPEREAL coverArea = Area(cover);
        ELEMTYPEREAL areas[kTotal];
        for (int i = 0; i < kTotal; ++i) areas[i] = Area(buf[i].rect);

        const int level = node->level;
        node->count = 0;
        Node* other = AllocNode();
        other->level = level;

        int group[kTotal];
        for (int& g : group) g = -1;
        int count[2] = {0, 0};
        Rect groupCover[2]{};
        ELEMTYPEREAL groupArea[2] = {0, 0};
        auto classify = [&](int i, int g) {
            assert(group[i] == -1);
            group[i] = g;
            groupCover[g] = count[g] == 0 ? buf[i].rect : Combine(buf[i].rect, groupCover[g]);
            groupArea[g] = Area(groupCover[g]);
            ++count[g];
        };

        int seed0 = 0;
        int seed1 = 1;
        bool chosen = false;
        ELEMTYPEREAL worst = -coverArea - 1;
        for (int i = 0; i < kTotal - 1; ++i) {
            for (int j = i + 1; j < kTotal; ++j) {
                const ELEMTYPEREAL waste =
                    Area(Combine(buf[i].rect, buf[j].rect)) - areas[i] - areas[j];
                if (waste > worst || (!chosen && waste == worst)) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                    chosen = true;
                }
            }
        }
        classify(seed0, 0);
        classify(seed1, 1);

        constexpr int kFillCap = kTotal - TMINNODES;
        while (count[0] + count[1] < kTotal && count[0] < kFillCap && count[1] < kFillCap) {
            ELEMTYPEREAL biggestDiff = -1;
            int chosenIndex = -1;
            int chosenGroup = 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] != -1) continue;
                const ELEMTYPEREAL growth0 =
                    Area(Combine(buf[i].rect, groupCover[0])) - groupArea[0];
                const ELEMTYPEREAL growth1 =
                    Area(Combine(buf[i].rect, groupCover[1])) - groupArea[1];
                ELEMTYPEREAL diff = growth1 - growth0;
                int g = 0;
                if (diff < 0) {
                    diff = -diff;
                    g = 1;
                }
                // The first entry is taken whatever its growths: boxes of
                // NaN or infinite sides give NaN, which no comparison picks.
                if (diff > biggestDiff || chosenIndex < 0) {
                    biggestDiff = diff;
                    chosenIndex = i;
                    chosenGroup = g;
                } else if (diff == biggestDiff && count[g] < count[chosenGroup]) {
                    chosenIndex = i;
                    chosenGroup = g;
                }
            }
            assert(chosenIndex >= 0);
            classify(chosenIndex, chosenGroup);
        }
        if (count[0] + count[1] < kTotal) {
            const int g = count[0] >= kFillCap ? 1 : 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] == -1) classify(i, g);
            }
        }
        for (int i = 0; i < kTotal; ++i) {
            Node* target = group[i] == 0 ? node : other;
            target->branch[target->count++] = buf[i];
        }
        *sibling = other;
    }

    static void DisconnectBranch(Node* node, int i) {
        node->branch[i] = node->branch[node->count - 1];
        --node->count;
    }

    // True when not found.
    bool RemoveRec(const Rect& rect, const DATATYPE& data, Node* node) {
        if (node->level > 0) {
            for (int i = 0; i < node->count; ++i) {
                if (!Overlap(rect, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (RemoveRec(rect, data, child)) continue;
                if (child->count >= TMINNODES) {
                    node->branch[i].rect = NodeCover(child);
                } else {
                    reinsert_.push_back(child);
                    DisconnectBranch(node, i);
                }
                return false;
            }
            return true;
        }
        for (int i = 0; i < node->count; ++i) {
            if (node->branch[i].data == data) {
                DisconnectBranch(node, i);
                return false;
            }
        }
        return true;
    }

    // False when a callback stopped the search.
    static bool SearchRec(const Node* node, const Rect& rect, int& found, Callback callback,
                          void* context) {
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            if (node->level > 0) {
                if (!SearchRec(node->branch[i].child, rect, found, callback, context)) return false;
            } else {
                ++found;
                if (callback != nullptr && !callback(node->branch[i].data, context)) return false;
            }
        }
        return true;
    }

    static bool SegmentRec(const Node* node, ELEMTYPE x, ELEMTYPE y, ELEMTYPE w, ELEMTYPE h,
                           int& found, Callback callback, void* context) {
        for (int i = 0; i < node->count; ++i) {
            if (!SegmentCrosses(node->branch[i].rect, x, y, w, h)) continue;
            if (node->level > 0) {
                if (!SegmentRec(node->branch[i].child, x, y, w, h, found, callback, context))
                    return false;
            } else {
                ++found;
                if (callback != nullptr && !callback(node->branch[i].data, context)) return false;
            }
        }
        return true;
    }

    bool locked_ = false;
    Node* root_ = nullptr;
    std::vector<Node*> blocks_;
    int usedInBlock_ = 0;
    Node* freeList_ = nullptr;
    int inUse_ = 0;
    std::vector<Node*> reinsert_;
};
