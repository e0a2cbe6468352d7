// A random object graph driven against the collector: structs and arrays
// with random links, cycles and drops, changed between frame steps while
// collections are in progress, with a model of the graph that says which
// objects must survive and what they must hold.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/shared_string.h"
#include "tests/core/gc_test_support.h"

class GraphStress {
public:
    static constexpr int kLinks = 5;
    static constexpr int kTreeLinks = 3;  // links 0-2 hold children, 3-4 cross links
    static constexpr int kRoots = 12;
    static constexpr int kWeakRefs = 8;

    GraphStress(ZQObjectBase* root, uint32_t seed) : root_(root), random_(seed) {
        for (int i = 0; i < kLinks; ++i) linkSlots_[i] = GCTest::Slot(GCTest::Numbered("link", i).c_str());
        for (int i = 0; i < kRoots; ++i) rootSlots_[i] = GCTest::Slot(GCTest::Numbered("root", i).c_str());
        for (int i = 0; i < kWeakRefs; ++i) weakSlots_[i] = GCTest::Slot(GCTest::Numbered("weak", i).c_str());
        tagSlot_ = GCTest::Slot("tag");
        nameSlot_ = GCTest::Slot("name");
        roots_.assign(kRoots, -1);
    }

    // From now on weak references are made now and then, to reachable
    // structs and to structs born unreachable, and read back into a root
    // while their target is not freed: the way a script reaches an object
    // that marking found unreachable.
    void UseWeakReferences() { weak_ = true; }

    // From now on arrays are made with padding elements (reals and
    // strings) before their links, so that their links lie past the part a
    // budgeted Mark greys at once; now and then an array's links are
    // reversed in place without the write barrier, as array_delete,
    // array_sort and array_reverse move elements.
    void UseLargeArrays(int32_t padding) { padding_ = padding; }

    // Lets go of the weak references: they are live objects of their own,
    // held by the root and kept by their live targets.
    void DropWeakReferences() {
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        for (int k = 0; k < kWeakRefs; ++k) {
            root_->AddRValue(weakSlots_[k], &undefined, 0);
            weaks_[k] = WeakEntry{};
        }
        for (int32_t id : reachable_) {
            if (nodes_[id].object != nullptr) nodes_[id].object->ClearWeakRefs();
        }
    }

    // One frame of random changes: new objects (some born unreachable) hung
    // on tree links, cross links that make cycles, and dropped links and
    // roots that cut whole subgraphs loose. The live graph grows to about
    // liveTarget objects and then churns around that size.
    void Mutate(int operations, int32_t liveTarget) {
        for (int i = 0; i < operations; ++i) {
            int choice = static_cast<int>(random_() % 100);
            bool large = static_cast<int32_t>(reachable_.size()) > liveTarget;
            if (choice < 40 || reachable_.empty()) {
                int32_t made = Create(random_() % 3 == 0);
                if (random_() % 5 != 0) {
                    Attach(made);
                } else if (weak_ && random_() % 64 == 0) {
                    MakeWeak(made);  // unreachable from birth
                }
            } else if (choice < 75) {
                SetLink(Pick(), kTreeLinks + static_cast<int>(random_() % (kLinks - kTreeLinks)), Pick());
            } else if (choice < 78 && padding_ > 0) {
                Flip(Pick());
            } else if (choice < 85) {
                SetLink(Pick(), kTreeLinks + static_cast<int>(random_() % (kLinks - kTreeLinks)), -1);
            } else if (choice < 98) {
                SetLink(Pick(), static_cast<int>(random_() % kTreeLinks), -1);
            } else {
                // Past the target size a root lets go of its whole subgraph.
                SetRoot(static_cast<int>(random_() % kRoots), large || random_() % 4 == 0 ? -1 : Pick());
            }
            if (weak_ && random_() % 8 == 0) WeakStep();
        }
        // Objects picked from a list older than this frame's changes are
        // still alive: nothing is freed before the frame step.
        Recompute();
    }

    // Every reachable object is registered and holds what the model says.
    void Verify() {
        for (int32_t id : reachable_) {
            const Node& node = nodes_[id];
            ASSERT_TRUE(GCTest::Registered(Object(node))) << "reachable node " << id << " was freed";
            ASSERT_EQ(Tag(node), id) << "node " << id << " lost its contents";
            for (int k = 0; k < kLinks; ++k) {
                const RValue* held = LinkCell(node, k);
                int32_t target = node.links[k];
                if (target < 0) {
                    ASSERT_TRUE(held == nullptr || (RValue_Kind(held) != VALUE_OBJECT && RValue_Kind(held) != VALUE_ARRAY));
                } else if (nodes_[target].array != nullptr) {
                    ASSERT_EQ(RValue_Kind(held), VALUE_ARRAY);
                    ASSERT_EQ(held->arr, nodes_[target].array);
                } else {
                    ASSERT_EQ(RValue_Kind(held), VALUE_OBJECT);
                    ASSERT_EQ(held->obj, nodes_[target].object);
                }
            }
        }
    }

    // Objects marking did not reach, stored into a root during a sweep.
    int32_t UnmarkedRevived() const { return unmarkedRevived_; }
    int32_t ReachableCount() const { return static_cast<int32_t>(reachable_.size()); }
    int32_t Created() const { return static_cast<int32_t>(nodes_.size()); }

private:
    struct Node {
        ZQObjectBase* object;  // a struct, or null for an array
        ValueArray* array;     // an array, or null for a struct
        std::vector<int32_t> links;
        int32_t base = 1;      // array index of the first link
        bool flipped = false;  // the links lie in reverse order
    };

    static int32_t LinkIndex(const Node& node, int k) {
        return node.base + (node.flipped ? kLinks - 1 - k : k);
    }

    // Reverses an array's links in place, moving the 16-byte records
    // without reference changes or write barrier.
    void Flip(int32_t id) {
        Node& node = nodes_[id];
        if (node.array == nullptr || node.array->length < node.base + kLinks) return;
        RValue* links = node.array->items + node.base;
        for (int k = 0; k < kLinks / 2; ++k) std::swap(links[k], links[kLinks - 1 - k]);
        node.flipped = !node.flipped;
    }

    static ZQObjectBase* Object(const Node& node) {
        return node.array != nullptr ? node.array->owner : node.object;
    }

    RValue ValueOf(int32_t id) const {
        RValue value{};
        if (nodes_[id].array != nullptr) {
            value.kind = VALUE_ARRAY;
            value.arr = nodes_[id].array;
        } else {
            RValue_InitObject(&value, nodes_[id].object);
        }
        return value;
    }

    int32_t Tag(const Node& node) const {
        const RValue* tag = node.array != nullptr ? (node.array->length > 0 ? &node.array->items[0] : nullptr)
                                                  : node.object->FindMember(tagSlot_);
        return tag != nullptr && RValue_Kind(tag) == VALUE_REAL ? static_cast<int32_t>(tag->real) : -1;
    }

    const RValue* LinkCell(const Node& node, int k) const {
        if (node.array == nullptr) return node.object->FindMember(linkSlots_[k]);
        const int32_t index = LinkIndex(node, k);
        return index < node.array->length ? &node.array->items[index] : nullptr;
    }

    int32_t Create(bool array) {
        auto id = static_cast<int32_t>(nodes_.size());
        Node node{nullptr, nullptr, std::vector<int32_t>(kLinks, -1)};
        if (array) {
            node.array = ValueArray_Create();
            RValue tag{};
            RValue_InitReal(&tag, id);
            RValue view{};
            view.kind = VALUE_ARRAY;
            view.arr = node.array;
            Array_SetElementNoCopy(&view, &tag, nullptr, 0);
            for (int32_t i = 1; i <= padding_; ++i) {
                RValue pad{};
                if (i % 2 == 0) {
                    RValue_InitReal(&pad, i);
                } else {
                    RValue_InitUndefined(&pad);
                    Value_SetString(&pad, "pad");
                }
                Array_SetElementNoCopy(&view, &pad, nullptr, i);
                RValue_Free(&pad);
            }
            node.base = 1 + padding_;
            if (padding_ > 0) {
                // Every link position exists, so that a flip moves them all.
                RValue undefined{};
                RValue_InitUndefined(&undefined);
                Array_SetElementNoCopy(&view, &undefined, nullptr, node.base + kLinks - 1);
            }
        } else {
            node.object = GCTest::NewStruct();
            node.object->AddReal(tagSlot_, id, 0);
            node.object->AddString(nameSlot_, "node", 0);
        }
        nodes_.push_back(node);
        return id;
    }

    // Hangs a new object on a free tree link of a reachable object (or,
    // failing that, on a root).
    void Attach(int32_t id) {
        for (int attempt = 0; attempt < 4 && !reachable_.empty(); ++attempt) {
            int32_t parent = Pick();
            int k = static_cast<int>(random_() % kTreeLinks);
            if (nodes_[parent].links[k] < 0) {
                SetLink(parent, k, id);
                reachable_.push_back(id);
                return;
            }
        }
        SetRoot(static_cast<int>(random_() % kRoots), id);
        reachable_.push_back(id);  // reachable until the next recompute at least
    }

    int32_t Pick() { return reachable_[random_() % reachable_.size()]; }

    // A weak reference to a struct node, held by the root in the next of its
    // weak slots.
    void MakeWeak(int32_t id) {
        ZQObjectBase* target = nodes_[id].object;
        if (target == nullptr) return;
        auto* weak = new CWeakRef();
        weak->SetTarget(target);
        target->AddWeakRef(weak);
        int k = nextWeak_++ % kWeakRefs;
        root_->AddObject(weakSlots_[k], weak, 0);
        weaks_[k] = WeakEntry{weak, id};
    }

    // Now and then makes a weak reference to a reachable struct; more often
    // stores the target of one into a root while it is not freed yet.
    void WeakStep() {
        const uint32_t choice = random_() % 256;
        if (choice == 0) {
            MakeWeak(Pick());
            return;
        }
        // Read back mostly while a sweep is in progress, so that a target
        // often died before the collection began.
        if (choice > 40 || (GC_State().state != GC_STATE_SWEEPING && choice > 2)) return;
        // During a sweep one whose target was lost is preferred.
        size_t k = random_() % kWeakRefs;
        for (size_t n = 0; n < kWeakRefs && GC_State().state == GC_STATE_SWEEPING; ++n) {
            const WeakEntry& candidate = weaks_[(k + n) % kWeakRefs];
            if (candidate.weak != nullptr && candidate.weak->target != nullptr && WasLost(candidate.id)) {
                k = (k + n) % kWeakRefs;
                break;
            }
        }
        const WeakEntry& entry = weaks_[k];
        if (entry.weak == nullptr || entry.weak->target == nullptr) return;
        if (entry.weak->target != nodes_[entry.id].object) {
            ADD_FAILURE() << "a weak reference reads another object than node " << entry.id;
            return;
        }
        const GCCollector& gc = GC_State();
        const ZQObjectBase* target = entry.weak->target;
        if (gc.state == GC_STATE_SWEEPING && target->markStamp != gc.collectionNumber &&
            target->birthStamp != gc.collectionNumber && target->generation <= gc.collectedGeneration) {
            ++unmarkedRevived_;
        }
        SetRoot(static_cast<int>(random_() % kRoots), entry.id);
    }

    void SetLink(int32_t owner, int k, int32_t target) {
        Node& node = nodes_[owner];
        RValue value{};
        if (target >= 0) {
            value = ValueOf(target);
        } else {
            RValue_InitUndefined(&value);
        }
        if (node.array != nullptr) {
            RValue view{};
            view.kind = VALUE_ARRAY;
            view.arr = node.array;
            Array_SetElementNoCopy(&view, &value, nullptr, LinkIndex(node, k));
        } else {
            node.object->AddRValue(linkSlots_[k], &value, 0);
        }
        node.links[k] = target;
    }

    void SetRoot(int r, int32_t target) {
        RValue value{};
        if (target >= 0) {
            value = ValueOf(target);
        } else {
            RValue_InitUndefined(&value);
        }
        root_->AddRValue(rootSlots_[r], &value, 0);
        roots_[r] = target;
    }

    void Recompute() {
        std::vector<char> seen(nodes_.size(), 0);
        std::vector<int32_t> stack;
        for (int32_t r : roots_) {
            if (r >= 0 && !seen[r]) {
                seen[r] = 1;
                stack.push_back(r);
            }
        }
        reachable_.clear();
        while (!stack.empty()) {
            int32_t id = stack.back();
            stack.pop_back();
            reachable_.push_back(id);
            for (int32_t next : nodes_[id].links) {
                if (next >= 0 && !seen[next]) {
                    seen[next] = 1;
                    stack.push_back(next);
                }
            }
        }
        seen_ = std::move(seen);
    }

    // True when the node was unreachable at the end of the last frame.
    bool WasLost(int32_t id) const { return static_cast<size_t>(id) < seen_.size() && seen_[static_cast<size_t>(id)] == 0; }

    ZQObjectBase* root_;
    std::mt19937 random_;
    int32_t linkSlots_[kLinks];
    int32_t rootSlots_[kRoots];
    int32_t weakSlots_[kWeakRefs];
    struct WeakEntry {
        CWeakRef* weak = nullptr;
        int32_t id = -1;
    };
    WeakEntry weaks_[kWeakRefs];
    int nextWeak_ = 0;
    int32_t unmarkedRevived_ = 0;
    bool weak_ = false;
    int32_t padding_ = 0;
    int32_t tagSlot_;
    int32_t nameSlot_;
    std::vector<Node> nodes_;
    std::vector<int32_t> roots_;
    std::vector<int32_t> reachable_;
    std::vector<char> seen_;  // by node: reachable at the last recompute
};

// Runs frames of mutation and collector steps, verifying along the way, then
// collects everything and checks that exactly the reachable objects remain.
// With anyGeneration, each collection the steps start is of a random
// generation, so the older collections with their promotions and slot
// compactions run incrementally too. With weakRefs, weak references are read
// back into roots between steps (GraphStress::UseWeakReferences). With
// padding, arrays are that much larger and their links move
// (GraphStress::UseLargeArrays).
inline void RunGraphStress(ZQObjectBase* root, uint32_t seed, int frames, int operations, int32_t liveTarget,
                           bool anyGeneration = false, bool weakRefs = false, int32_t padding = 0) {
    GCCollector& gc = GC_State();
    GC_CollectAll();
    int32_t baseline = GCTest::LiveObjects();
    GraphStress graph(root, seed);
    if (weakRefs) graph.UseWeakReferences();
    if (padding > 0) graph.UseLargeArrays(padding);
    std::mt19937 random(seed + 1);
    // With weak references, frames go on (up to twelve times as many) until
    // a revival during a sweep has been seen: with the collector thread, and
    // with the frame budgets in microseconds, when sweeps line up with the
    // read-backs depends on timing, and a loaded machine needs more frames.
    for (int frame = 0; frame < frames || (weakRefs && graph.UnmarkedRevived() == 0 && frame < 12 * frames);
         ++frame) {
        graph.Mutate(operations, liveTarget);
        // Mostly small budgets, so that collections span many frames.
        gc.targetFrameTime = frame % 50 == 49 ? 5000 : static_cast<int64_t>(random() % 40);
        if (frame % 97 == 96) {
            GC_FrameStep(static_cast<int32_t>(random() % 5));
        } else {
            if (anyGeneration && gc.state == GC_STATE_IDLE) gc.nextGeneration = static_cast<int32_t>(random() % 5);
            GC_FrameStep(-1);
        }
        if (frame % 25 == 0) {
            graph.Verify();
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    graph.Verify();
    graph.DropWeakReferences();
    GC_CollectAll();
    graph.Verify();
    EXPECT_EQ(GCTest::LiveObjects(), baseline + graph.ReachableCount())
        << "every unreachable object is freed; " << graph.Created() << " objects were made";
    if (weakRefs) {
        EXPECT_GT(graph.UnmarkedRevived(), 0) << "no object marking left was stored during a sweep";
    }
}
