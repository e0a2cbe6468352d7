// Skins: named sets of attachments, each entry keyed by a slot index and a
// name. Entries keep the order they were first added in; adding an entry of
// a slot and name already there replaces its attachment in place.
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

struct SkinEntry {
    int32_t slotIndex;
    KitString name;
    Attachment* attachment;  // held (one reference) by the skin
};

class Skin : public KitObject {
public:
    explicit Skin(std::string_view name) : name_(name) {}
    // Releases every attachment the skin holds.
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    const KitString& Name() const { return name_; }

    // Holds the attachment under (slot index, name), replacing (and
    // releasing) one already there. Null attachments are ignored.
    void SetAttachment(int32_t slotIndex, std::string_view name, Attachment* attachment);
    // The attachment of (slot index, name), or null.
    Attachment* GetAttachment(int32_t slotIndex, std::string_view name) const;
    // Adds every entry of another skin (the other skin is unchanged).
    void AddSkin(const Skin& other);
    // All entries in order.
    const KitVector<SkinEntry>& Entries() const { return entries_; }
    // Appends to out the entries of one slot, in order.
    void EntriesOfSlot(int32_t slotIndex, KitVector<const SkinEntry*>* out) const;

private:
    struct KeyView {
        int32_t slot;
        std::string_view name;
    };
    // Orders (slot, name) keys, stored or looked up.
    struct KeyLess {
        using is_transparent = void;
        static KeyView View(const KeyView& k) { return k; }
        static KeyView View(const std::pair<int32_t, KitString>& k) { return KeyView{k.first, k.second}; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const KeyView x = View(a), y = View(b);
            return x.slot != y.slot ? x.slot < y.slot : x.name < y.name;
        }
    };
    using Key = std::pair<int32_t, KitString>;

    KitString name_;
    KitVector<SkinEntry> entries_;
    // Entry index by (slot, name).
    std::map<Key, int32_t, KeyLess, KitAllocator<std::pair<const Key, int32_t>>> index_;
};

}  // namespace skel
