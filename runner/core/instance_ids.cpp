// A chained hash of 512 buckets keyed by id & 511; each bucket keeps head and
// tail so that entries stay in insertion order within a bucket.
#include "runner/core/instance_ids.h"

#include "runner/core/instance.h"

namespace {

// Finds instances by id through 512 singly linked buckets. New and rekeyed entries go to a
// bucket's tail and lookup walks from the head, so among equal ids the one appended first wins.
// Removal matches the instance pointer, but only inside the bucket its id selects, so after an id
// change Rekey must run before Remove can find the entry. The table owns its nodes, not the
// instances.
struct IdNode {
    IdNode* next;
    int32_t id;
    CInstance* instance;
};

struct IdBucket {
    IdNode* head = nullptr;
    IdNode* tail = nullptr;
};

constexpr int32_t kBucketCount = 512;
IdBucket g_buckets[kBucketCount];
int32_t g_count = 0;

// Ids 100000 and 100512 both land in bucket 160. The unsigned cast keeps a negative id in range:
// -1 gives 511.
IdBucket& BucketOf(int32_t id) { return g_buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)]; }

// Takes the instance's node out of the bucket of id; null when absent.
IdNode* Unlink(CInstance* instance, int32_t id) {
    IdBucket& bucket = BucketOf(id);
    IdNode* previous = nullptr;
    for (IdNode* node = bucket.head; node != nullptr; previous = node, node = node->next) {
        if (node->instance != instance) continue;
        if (previous != nullptr) {
            previous->next = node->next;
        } else {
            bucket.head = node->next;
        }
        // For a sole node previous is null, so head and tail both end up null.
        if (bucket.tail == node) bucket.tail = previous;
        // Rekey appends this node as another bucket's tail, where a leftover link would lead into
        // the old chain.
        node->next = nullptr;
        return node;
    }
    return nullptr;
}

void Append(IdNode* node) {
    IdBucket& bucket = BucketOf(node->id);
    if (bucket.tail != nullptr) {
        bucket.tail->next = node;
    } else {
        bucket.head = node;
    }
    bucket.tail = node;
}

}  // namespace

void InstanceIds_Add(CInstance* instance) {
    if (instance == nullptr) return;
    Append(new IdNode{nullptr, instance->id, instance});
    ++g_count;
}

void InstanceIds_Remove(CInstance* instance) {
    if (instance == nullptr) return;
    if (IdNode* node = Unlink(instance, instance->id)) {
        delete node;
        --g_count;
    }
}

void InstanceIds_Rekey(CInstance* instance, int32_t previousId) {
    if (instance == nullptr || previousId == instance->id) return;
    // The instance already carries its new id, so the node is sought under the old one. It is
    // reused, which leaves g_count unchanged.
    IdNode* node = Unlink(instance, previousId);
    if (node == nullptr) return;
    node->id = instance->id;
    Append(node);
}

void InstanceIds_Clear() {
    for (IdBucket& bucket : g_buckets) {
        for (IdNode* node = bucket.head; node != nullptr;) {
            // The link is read before the node that holds it is deleted.
            IdNode* next = node->next;
            delete node;
            node = next;
        }
        bucket = IdBucket{};
    }
    g_count = 0;
}

int32_t InstanceIds_Count() { return g_count; }

CInstance* Instance_FindById(int32_t id) {
    if (id < 0) return nullptr;
    for (IdNode* node = BucketOf(id).head; node != nullptr; node = node->next) {
        if (node->id == id) return node->instance;
    }
    return nullptr;
}
